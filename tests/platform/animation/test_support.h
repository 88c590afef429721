#pragma once
// Shared by the animation tests: a body with a small skeleton, clip builders, a recording state
// behaviour, and a load context for codec tests.

#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "runtime/runtime.h"

namespace anim_test {

using namespace ironpaw;

/// Everything the recording behaviours saw, in order ("Walk.enter@0").
std::vector<std::string>& Journal();
std::string JournalText();

class RecordingBehaviour : public StateBehaviour {
public:
    std::string label;  // authored
    int enters = 0, updates = 0, exits = 0;
    float lastNormalizedTime = -1;

    void OnStateEnter(Animator&, const AnimatorStateInfo& info, int layer) override;
    void OnStateUpdate(Animator&, const AnimatorStateInfo& info, int layer) override;
    void OnStateExit(Animator&, const AnimatorStateInfo& info, int layer) override;
};

/// Body
///  └ Pelvis (0, 1, 0)
///     └ Spine (0, 0.3, 0)
///        └ Head (0, 0.4, 0)
struct Body {
    explicit Body(World& world, const std::string& name = "Body");
    SceneObject* root;
    SceneObject* pelvis;
    SceneObject* spine;
    SceneObject* head;
    Animator* animator;
};

/// A clip of `length` seconds moving the pelvis along x from `x0` to `x1`.
std::shared_ptr<AnimationClip> SlideClip(float x0, float x1, float length = 1, bool loop = true,
                                         const std::string& name = "Slide");

/// Records every error a codec reports.
class TestLoadContext : public LoadContext {
public:
    std::vector<std::string> errors;
    void Error(const DataNode& at, const std::string& message) override;
    EngineObject* ResolveReference(const DataNode&) override { return nullptr; }
    std::shared_ptr<AssetRecord> LoadRecord(const DataNode&, const TypeInfo&) override { return nullptr; }
    std::shared_ptr<Template> LoadTemplate(const DataNode&) override { return nullptr; }
};

/// Parses YAML text and loads it with the field codec of T.
template <class T>
T LoadText(const std::string& text, TestLoadContext& ctx) {
    T out{};
    auto node = ParseDataText(text);
    if (!node) {
        ctx.errors.push_back("parse: " + node.GetError().message);
        return out;
    }
    FieldCodec<T>::Load(node.Get(), out, ctx);
    return out;
}

}  // namespace anim_test
