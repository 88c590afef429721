// Animated bodies of 15 bones, each running a two-state controller (idle and walk, cross-fading
// every half second), updated through World::Tick at 60 frames per second. The bare loop samples
// the same walk curves and writes the same bones with no state machine, blending or bookkeeping:
// the ratio of the two is the animator's overhead, and "per_body" is what one body costs a frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

// Parent index and name of each bone; paths are built from the chain.
struct BoneDef {
    int parent;
    const char* name;
};
constexpr BoneDef kBones[] = {
    {-1, "Pelvis"},  {0, "Spine"},     {1, "Chest"},      {2, "Neck"},       {3, "Head"},
    {2, "LeftArm"},  {5, "LeftHand"},  {2, "RightArm"},   {7, "RightHand"},  {0, "LeftThigh"},
    {9, "LeftShin"}, {10, "LeftFoot"}, {0, "RightThigh"}, {12, "RightShin"}, {13, "RightFoot"},
};
constexpr int kBoneCount = static_cast<int>(sizeof(kBones) / sizeof(kBones[0]));
constexpr float kFrame = 1.0f / 60.0f;

std::vector<std::string> BonePaths() {
    std::vector<std::string> paths(kBoneCount);
    for (int i = 0; i < kBoneCount; ++i)
        paths[i] = kBones[i].parent < 0 ? kBones[i].name : paths[kBones[i].parent] + "/" + kBones[i].name;
    return paths;
}

// Every bone swings about x; the pelvis also bobs. Four keys per curve.
std::shared_ptr<AnimationClip> MakeClip(float amplitude, float length) {
    auto clip = std::make_shared<AnimationClip>();
    clip->length = length;
    clip->loop = true;
    for (const std::string& path : BonePaths()) {
        BoneTrack& t = clip->AddTrack(path);
        AnimationCurve& x = t.eulerRotation.x;
        x.AddKey(0, 0);
        x.AddKey(length * 0.25f, amplitude);
        x.AddKey(length * 0.75f, -amplitude);
        x.AddKey(length, 0);
        SmoothTangents(x, std::vector<bool>(4, true));
        if (path == "Pelvis") t.position.y = AnimationCurve::EaseInOut(0, 1, length, 1.05f);
    }
    return clip;
}

std::shared_ptr<AnimatorController> MakeController() {
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddParameter("Move", AnimatorParameterType::Bool);
    auto& layer = ctrl->AddLayer("Base");
    layer.AddState("Idle", MakeClip(5, 2))
        .AddTransition("Walk", 0.2f)
        .When(AnimatorConditionMode::If, "Move");
    layer.AddState("Walk", MakeClip(30, 1))
        .AddTransition("Idle", 0.2f)
        .When(AnimatorConditionMode::IfNot, "Move");
    return ctrl;
}

struct Scene {
    World world;
    std::vector<Animator*> animators;
    std::vector<std::vector<SceneObject*>> bones;

    explicit Scene(int bodies, bool withAnimators) {
        auto ctrl = MakeController();
        for (int b = 0; b < bodies; ++b) {
            SceneObject& root = world.CreateObject("Body" + std::to_string(b));
            root.SetPosition({static_cast<float>(b), 0, 0});
            std::vector<SceneObject*> made;
            for (const BoneDef& d : kBones) {
                SceneObject* parent = d.parent < 0 ? &root : made[static_cast<size_t>(d.parent)];
                made.push_back(&world.CreateObject(d.name, parent));
                made.back()->SetLocalPosition({0, 0.2f, 0});
            }
            bones.push_back(made);
            if (withAnimators) {
                auto& a = root.AddComponent<Animator>();
                a.controller = ctrl;
                animators.push_back(&a);
            }
        }
    }
};

void Report(benchmark::State& state, int bodies) {
    state.counters["per_body"] = benchmark::Counter(
        bodies, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AnimatorBodies(benchmark::State& state) {
    const int bodies = static_cast<int>(state.range(0));
    Scene scene(bodies, true);
    long frame = 0;
    for (auto _ : state) {
        // Half the bodies change their mind every 30 frames, so cross-fades are always running.
        if (frame % 30 == 0)
            for (int b = 0; b < bodies; b += 2)
                scene.animators[static_cast<size_t>(b)]->SetBool("Move", (frame / 30) % 2 == 0);
        scene.world.Tick(kFrame);
        ++frame;
    }
    Report(state, bodies);
}
BENCHMARK(BM_AnimatorBodies)->Arg(10)->Arg(100)->Arg(1000);

// The same bones and walk curves, sampled and written by hand inside the same frame loop.
class BareSampler : public Component {
public:
    std::shared_ptr<AnimationClip> clip;
    std::vector<SceneObject*> bones;
    float time = 0;
    void OnUpdate() override {
        time += GetWorld().Time().deltaTime;
        float t = Mathf::Repeat(time, clip->length);
        for (size_t i = 0; i < bones.size(); ++i) {
            const BoneTrack& track = clip->tracks[i];
            bones[i]->SetLocalRotation(Quaternion::Euler(track.eulerRotation.Evaluate(t, Vector3::Zero())));
            if (track.position.Any())
                bones[i]->SetLocalPosition(track.position.Evaluate(t, bones[i]->LocalPosition()));
        }
    }
};

void BM_BareSampling(benchmark::State& state) {
    const int bodies = static_cast<int>(state.range(0));
    Scene scene(bodies, false);
    auto clip = MakeClip(30, 1);
    for (auto& bones : scene.bones) {
        auto& s = bones[0]->Parent()->AddComponent<BareSampler>();
        s.clip = clip;
        s.bones = bones;
    }
    for (auto _ : state)
        scene.world.Tick(kFrame);
    Report(state, bodies);
}
BENCHMARK(BM_BareSampling)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
