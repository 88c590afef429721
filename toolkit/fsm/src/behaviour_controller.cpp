/*
 * Turns the animator's enter, update and exit calls into runs over a state's action list, and
 * reads the execution mode from authored data. Each callback passes the controller itself to a
 * virtual run method, which tests its mode bit and then calls the matching moment on the actions
 * in order. The actions use that controller to reach the body through GetCharacterControl, which
 * caches the result. The loader at the end builds the mode bits those tests depend on.
 */
#include <cerrno>
#include <cstdlib>

#include "toolkit/fsm/fsm.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::FSM {

void StateMachineBehaviourController::OnStateEnter(Animator& animator, const AnimatorStateInfo& stateInfo,
                                                   int layerIndex) {
    StartAllActions(*this, animator, stateInfo, layerIndex);
}

void StateMachineBehaviourController::OnStateUpdate(Animator& animator, const AnimatorStateInfo& stateInfo,
                                                    int layerIndex) {
    PerfromAllActions(*this, animator, stateInfo, layerIndex);
}

void StateMachineBehaviourController::OnStateExit(Animator& animator, const AnimatorStateInfo& stateInfo,
                                                  int layerIndex) {
    EndAllActions(*this, animator, stateInfo, layerIndex);
}

void StateMachineBehaviourController::StartAllActions(StateMachineBehaviourController& controller,
                                                      Animator& animator, const AnimatorStateInfo& stateInfo,
                                                      int layerIndex) {
    // With mode 5 (OnEnter 1 + OnExit 4) this test passes, the OnUpdate test fails as 5 & 2 is 0,
    // and the OnExit test passes. Mode 0 runs nothing.
    if (!HasMode(executionMode, StateMachineBehaviourExecutionMode::OnEnter)) return;
    for (const auto& action : actionsData)
        if (action) action->OnActionStarted(controller, animator, stateInfo, layerIndex);
}

void StateMachineBehaviourController::PerfromAllActions(StateMachineBehaviourController& controller,
                                                        Animator& animator,
                                                        const AnimatorStateInfo& stateInfo, int layerIndex) {
    if (!HasMode(executionMode, StateMachineBehaviourExecutionMode::OnUpdate)) return;
    for (const auto& action : actionsData)
        if (action) action->PerformAction(controller, animator, stateInfo, layerIndex);
}

void StateMachineBehaviourController::EndAllActions(StateMachineBehaviourController& controller,
                                                    Animator& animator, const AnimatorStateInfo& stateInfo,
                                                    int layerIndex) {
    if (!HasMode(executionMode, StateMachineBehaviourExecutionMode::OnExit)) return;
    for (const auto& action : actionsData)
        if (action) action->OnActionEnded(controller, animator, stateInfo, layerIndex);
}

// A failed lookup leaves the field empty, so the next call searches again; callers must handle
// nullptr.
CharacterControl* StateMachineBehaviourController::GetCharacterControl(Animator& animator) {
    // Kept once found: a later change of the object's components is not seen by this instance.
    if (!characterControl) characterControl = animator.Object().GetComponent<CharacterControl>();
    return characterControl.Get();
}

IRONPAW_REFLECT(StateMachineActionData, "KRTOOLS.Gameplay.FSM.StateMachineActionData")
    .Field("duration", &StateMachineActionData::duration);

// `characterControl` is left out because it is filled at run time, not from data.
IRONPAW_REFLECT(StateMachineBehaviourController, "KRTOOLS.Gameplay.FSM.StateMachineBehaviourController")
    .Base<StateBehaviour>()
    .Field("executionMode", &StateMachineBehaviourController::executionMode)
    .Field("actionsData", &StateMachineBehaviourController::actionsData);

}  // namespace KRTOOLS::Gameplay::FSM

namespace ironpaw {

using KRTOOLS::Gameplay::FSM::StateMachineBehaviourExecutionMode;

void FieldCodec<StateMachineBehaviourExecutionMode, void>::Load(const DataNode& n,
                                                                StateMachineBehaviourExecutionMode& out,
                                                                LoadContext& ctx) {
    // Adds one named bit, or returns false without reporting, so the caller can choose between an
    // error and the numeric form.
    auto flag = [&](const DataNode& item, int& bits) {
        if (!item.IsScalar()) return false;
        if (item.scalar == "OnEnter")
            bits |= 1;
        else if (item.scalar == "OnUpdate")
            bits |= 2;
        else if (item.scalar == "OnExit")
            bits |= 4;
        else
            return false;
        return true;
    };
    int bits = 0;
    // A list holds names only: [OnEnter, OnExit] gives 1 | 4 = 5, a repeated name changes nothing,
    // an empty list gives 0, and a number inside it is an error.
    if (n.IsSequence()) {
        for (const DataNode& item : n.items) {
            if (!flag(item, bits)) {
                ctx.Error(item, "expected OnEnter, OnUpdate or OnExit");
                return;
            }
        }
    } else if (!flag(n, bits)) {
        // A single value that is not a known name is tried as an integer.
        long long v = 0;
        if (!codec::LoadInt(n, v, ctx)) return;
        if (v < 0 || v > 7) {
            ctx.Error(n, "an execution mode is 0 to 7 (OnEnter 1, OnUpdate 2, OnExit 4)");
            return;
        }
        bits = static_cast<int>(v);
    }
    // Written last, so the early returns above leave `out` as it was.
    out = static_cast<StateMachineBehaviourExecutionMode>(bits);
}

}  // namespace ironpaw
