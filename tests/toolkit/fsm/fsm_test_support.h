#pragma once
// Drives state behaviours by hand: a body (see body_test_support.h), a controller with a list of
// actions, and the three moments of a state at a chosen normalized time.

#include <memory>
#include <string>
#include <vector>

#include "body_test_support.h"
#include "toolkit/fsm/fsm.h"

namespace fsm_test {

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::FSM;
using body_test::MakeBody;
using body_test::QuietLog;

/// A state's behaviour with `actions`, run against `body`'s animator.
struct StateRun {
    CharacterControl& body;
    StateMachineBehaviourController behaviour;

    StateRun(CharacterControl& b, int mode, std::vector<std::shared_ptr<StateMachineActionData>> actions)
        : body(b) {
        behaviour.executionMode = static_cast<StateMachineBehaviourExecutionMode>(mode);
        behaviour.actionsData = std::move(actions);
    }
    static AnimatorStateInfo At(float normalizedTime) {
        AnimatorStateInfo info;
        info.normalizedTime = normalizedTime;
        return info;
    }
    void Enter(float t = 0) { behaviour.OnStateEnter(*body.animator, At(t), 0); }
    void Update(float t = 0.5f) { behaviour.OnStateUpdate(*body.animator, At(t), 0); }
    void Exit(float t = 1) { behaviour.OnStateExit(*body.animator, At(t), 0); }
};

template <class T>
std::shared_ptr<T> Make() {
    return std::make_shared<T>();
}

}  // namespace fsm_test
