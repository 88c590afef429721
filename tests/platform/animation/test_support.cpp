/*
 * Gives the animation tests a recording state behaviour, a small skeleton, a sliding clip and a
 * load context that collects errors. Each state callback bumps its counter, stores the normalized
 * time and passes through one helper that appends a line to the journal. The journal is a
 * function-local static shared by all behaviours in the process, so its lines stay until a test
 * clears them.
 */
#include "test_support.h"

namespace anim_test {

IRONPAW_REFLECT(RecordingBehaviour, "test.anim.RecordingBehaviour")
    .Base<StateBehaviour>()
    .Field("label", &RecordingBehaviour::label);

std::vector<std::string>& Journal() {
    static std::vector<std::string> lines;
    return lines;
}

std::string JournalText() {
    std::string out;
    // The separator goes in only once there is text, so two lines read "Walk.enter Walk.exit" with
    // no leading space.
    for (const auto& l : Journal())
        out += (out.empty() ? "" : " ") + l;
    return out;
}

namespace {
void Note(const RecordingBehaviour& b, const char* what, const AnimatorStateInfo& info, int layer) {
    // An unlabelled behaviour is journalled under its state's name. Layer 0 gets no suffix: Walk
    // gives "Walk.enter" there and "Walk.enter@1" on layer 1.
    std::string who = b.label.empty() ? info.name : b.label;
    Journal().push_back(who + "." + what + (layer ? "@" + std::to_string(layer) : std::string()));
}
}  // namespace

void RecordingBehaviour::OnStateEnter(Animator&, const AnimatorStateInfo& info, int layer) {
    ++enters;
    lastNormalizedTime = info.normalizedTime;
    Note(*this, "enter", info, layer);
}
void RecordingBehaviour::OnStateUpdate(Animator&, const AnimatorStateInfo& info, int layer) {
    ++updates;
    lastNormalizedTime = info.normalizedTime;
    Note(*this, "update", info, layer);
}
void RecordingBehaviour::OnStateExit(Animator&, const AnimatorStateInfo& info, int layer) {
    ++exits;
    lastNormalizedTime = info.normalizedTime;
    Note(*this, "exit", info, layer);
}

Body::Body(World& world, const std::string& name) {
    root = &world.CreateObject(name);
    pelvis = &world.CreateObject("Pelvis", root);
    // Positions are local to the parent, so the head ends up 1 + 0.3 + 0.4 = 1.7 above the root.
    pelvis->SetLocalPosition({0, 1, 0});
    spine = &world.CreateObject("Spine", pelvis);
    spine->SetLocalPosition({0, 0.3f, 0});
    head = &world.CreateObject("Head", spine);
    head->SetLocalPosition({0, 0.4f, 0});
    animator = &root->AddComponent<Animator>();
}

std::shared_ptr<AnimationClip> SlideClip(float x0, float x1, float length, bool loop,
                                         const std::string& name) {
    auto clip = std::make_shared<AnimationClip>();
    clip->SetName(name);
    clip->length = length;
    clip->loop = loop;
    clip->AddTrack("Pelvis").position.x = AnimationCurve::Linear(0, x0, length, x1);
    return clip;
}

void TestLoadContext::Error(const DataNode& at, const std::string& message) {
    errors.push_back("line " + std::to_string(at.line) + ": " + FieldPath() + ": " + message);
}

}  // namespace anim_test
