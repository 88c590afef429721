#pragma once
// The checked, index-based form of an AnimatorController that animators run. Built once per
// controller (on first use) and shared by every animator playing it; it holds its own copies of
// everything it needs, so later edits of the authored lists cannot leave it pointing at nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation/animator_controller.h"

namespace ironpaw::animation_detail {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, int, StringHash, std::equal_to<>>;

enum Channel : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };

struct CompiledCondition {
    AnimatorConditionMode mode;
    int parameter;
    float threshold;
};

struct CompiledTransition {
    int to = -1;
    std::vector<CompiledCondition> conditions;
    /// Parameters (triggers) to reset when the transition starts.
    std::vector<int> consumes;
    float exitTime = -1;
    float duration = 0;
    float offset = 0;
    bool canTransitionToSelf = false;
};

/// Which tracks of a clip drive one bone slot, per channel (-1: none).
struct SlotTracks {
    int slot = -1;
    int position = -1;
    int rotation = -1;
    int scale = -1;
    /// This slot is the clip's root bone (shows root motion when it is not applied).
    bool root = false;
    uint8_t channels = 0;
};

struct CompiledClip {
    std::shared_ptr<const AnimationClip> clip;
    std::vector<SlotTracks> slots;
    float length = 1;
    bool hasRootMotion = false;
};

struct CompiledState {
    std::string name;
    std::string tag;
    int nameHash = 0;
    int fullPathHash = 0;
    /// Index into CompiledController::clips, or -1.
    int clip = -1;
    float length = 1;
    float speed = 1;
    bool loop = false;
    std::vector<CompiledTransition> transitions;
    std::vector<std::shared_ptr<StateBehaviour>> behaviours;
};

struct CompiledLayer {
    std::string name;
    float weight = 1;
    int defaultState = 0;
    std::vector<CompiledState> states;
    std::vector<CompiledTransition> anyState;
    NameIndex stateByName;
};

struct CompiledParameter {
    std::string name;
    AnimatorParameterType type;
    float defaultFloat;
    int defaultInt;
    bool defaultBool;
};

/// A bone the controller's clips animate, by path under the animated object.
struct BoneSlot {
    std::string path;
    /// First clip naming it, for messages.
    std::string clipName;
    uint8_t channels = 0;
};

struct CompiledController {
    std::string name;
    std::vector<CompiledParameter> parameters;
    NameIndex parameterByName;
    /// Parameters by `HashName` of their names; two names with one hash map to -2 (ambiguous).
    std::unordered_map<int, int> parameterById;
    std::vector<CompiledLayer> layers;
    std::vector<CompiledClip> clips;
    std::vector<BoneSlot> slots;
    /// Warnings already given about misused parameter names (once per name and kind of misuse).
    mutable std::unordered_set<std::string> warned;

    int FindParameter(std::string_view name) const {
        auto it = parameterByName.find(name);
        return it == parameterByName.end() ? -1 : it->second;
    }
    int FindParameter(int id) const {
        auto it = parameterById.find(id);
        return it == parameterById.end() ? -1 : it->second;
    }
};

const char* ParameterTypeName(AnimatorParameterType type);
int HashName(std::string_view name);

}  // namespace ironpaw::animation_detail
