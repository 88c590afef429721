/*
 * Turns an animator controller, built in code or loaded from data nodes, into an index-based
 * CompiledController. The codecs at the end fill parameters, conditions, loop settings and
 * behaviour lists, and the Add methods build the same structures by hand. Compiled() then runs
 * Compiler once and caches the result: parameters come first, then the layers, whose conditions
 * look those parameters up. Names become indexes and hashes along the way, and parts that cannot
 * be resolved are logged and left out, so one bad transition does not stop the rest of the
 * controller from compiling.
 */
#include "animation/animator_controller.h"

#include <cmath>
#include <sstream>
#include <typeinfo>

#include "compiled_controller.h"
#include "runtime/log.h"

namespace ironpaw {

IRONPAW_REFLECT_ENUM(AnimatorParameterType, "ironpaw.AnimatorParameterType",
                     {{"Float", AnimatorParameterType::Float},
                      {"Int", AnimatorParameterType::Int},
                      {"Bool", AnimatorParameterType::Bool},
                      {"Trigger", AnimatorParameterType::Trigger}});

IRONPAW_REFLECT_ENUM(AnimatorConditionMode, "ironpaw.AnimatorConditionMode",
                     {{"If", AnimatorConditionMode::If},
                      {"IfNot", AnimatorConditionMode::IfNot},
                      {"Greater", AnimatorConditionMode::Greater},
                      {"Less", AnimatorConditionMode::Less},
                      {"Equals", AnimatorConditionMode::Equals},
                      {"NotEqual", AnimatorConditionMode::NotEqual}});

// The quoted names are independent of the C++ members, so a member can be renamed without changing
// the name it is registered under.
IRONPAW_REFLECT(AnimatorTransition, "ironpaw.AnimatorTransition")
    .Field("to", &AnimatorTransition::to)
    .Field("conditions", &AnimatorTransition::conditions)
    .Field("exitTime", &AnimatorTransition::exitTime)
    .Field("duration", &AnimatorTransition::duration)
    .Field("offset", &AnimatorTransition::offset)
    .Field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);

// The loop and behaviours fields have types of their own, StateLoop and StateBehaviourList, whose
// codecs are at the end.
IRONPAW_REFLECT(AnimatorState, "ironpaw.AnimatorState")
    .Field("name", &AnimatorState::name)
    .Field("tag", &AnimatorState::tag)
    .Field("clip", &AnimatorState::clip)
    .Field("speed", &AnimatorState::speed)
    .Field("loop", &AnimatorState::loop)
    .Field("behaviours", &AnimatorState::behaviours)
    .Field("transitions", &AnimatorState::transitions);

IRONPAW_REFLECT(AnimatorLayer, "ironpaw.AnimatorLayer")
    .Field("name", &AnimatorLayer::name)
    .Field("weight", &AnimatorLayer::weight)
    .Field("defaultState", &AnimatorLayer::defaultState)
    .Field("states", &AnimatorLayer::states)
    .Field("anyStateTransitions", &AnimatorLayer::anyStateTransitions);

IRONPAW_REFLECT(AnimatorController, "ironpaw.AnimatorController")
    .Field("parameters", &AnimatorController::parameters)
    .Field("layers", &AnimatorController::layers);

// Registered without fields so that the behaviour list codec can look this type up as the base and
// test a named type against it with IsA.
IRONPAW_REFLECT(StateBehaviour, "ironpaw.StateBehaviour");

namespace animation_detail {

const char* ParameterTypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Float:
            return "Float";
        case AnimatorParameterType::Int:
            return "Int";
        case AnimatorParameterType::Bool:
            return "Bool";
        case AnimatorParameterType::Trigger:
            return "Trigger";
    }
    // Reached only when the value matches no enumerator, for example after a cast from an
    // arbitrary integer.
    return "?";
}

int HashName(std::string_view name) {
    // FNV-1a, 32 bits: stable across runs and platforms.
    uint32_t h = 2166136261u;
    // Reading the bytes as unsigned matters for names outside ASCII: a signed char of 0x80 or
    // above would be sign-extended and flip the upper 24 bits of the hash in the xor.
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    // Ids are plain ints, so about half of all names hash to a negative value. A negative id is
    // therefore not a sign of an error.
    return static_cast<int>(h);
}

}  // namespace animation_detail

using namespace animation_detail;

// Accepts the bare state name by comparing text, or the layer-qualified name by comparing hashes.
// With a layer "Base" and a state "Run", both "Run" and "Base.Run" match, because CompileLayer
// hashes the layer name, a dot and the state name into fullPathHash.
bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    // An info with no name and a zero hash describes no state. Without this test an empty
    // stateName would equal the empty name and be reported as a match.
    if (nameHash == 0 && name.empty()) return false;
    return stateName == name || HashName(stateName) == fullPathHash;
}

namespace {

// Copy context for Clone that maps an engine object to itself, so references that pass through
// Remap keep pointing at the same object as in the prototype instead of at a duplicate.
class IdentityCopy : public CopyContext {
public:
    EngineObject* Remap(EngineObject* original) const override { return original; }
};

}  // namespace

// Builds a new object of the dynamic type through the type registry and then copies the registered
// fields into it. Fields that are not registered keep the values the new object was created with.
// Returns null after logging an error when the type is unknown, has no createRecord or does not
// yield a StateBehaviour, so callers must check the result.
std::shared_ptr<StateBehaviour> StateBehaviour::Clone() const {
    const TypeInfo* type = TypeRegistry::Instance().OfObject(*this);
    std::shared_ptr<StateBehaviour> copy;
    if (type && type->createRecord) copy = std::dynamic_pointer_cast<StateBehaviour>(type->createRecord());
    if (!copy) {
        Log::Error(std::string("State behaviour of unregistered type '") + typeid(*this).name() +
                   "' cannot be copied for an animator; it is left out");
        return nullptr;
    }
    // The copy can be non-null only if the type was found, which is why type is dereferenced here
    // without another test.
    CopyRegisteredFields(*copy, *this, *type, IdentityCopy());
    copy->SetName(Name());
    return copy;
}

// Returns the transition itself so that calls can be chained. Nothing is checked here: whether the
// parameter exists and suits the mode is decided in CompileCondition, and one condition that fails
// there drops the whole transition.
AnimatorTransition& AnimatorTransition::When(AnimatorConditionMode mode, std::string parameter,
                                             float threshold) {
    conditions.push_back({mode, std::move(parameter), threshold});
    return *this;
}

// The target is stored by name, so it may refer to a state that is added later. The returned
// reference is to the element just appended; finish setting it up before adding another
// transition, since growing the container can move its elements.
AnimatorTransition& AnimatorState::AddTransition(std::string to, float duration) {
    transitions.push_back(AnimatorTransition{});
    transitions.back().to = std::move(to);
    transitions.back().duration = duration;
    return transitions.back();
}

AnimatorState& AnimatorLayer::AddState(std::string name, std::shared_ptr<AnimationClip> clip) {
    states.push_back(AnimatorState{});
    states.back().name = std::move(name);
    states.back().clip = std::move(clip);
    return states.back();
}

AnimatorTransition& AnimatorLayer::AddAnyStateTransition(std::string to, float duration) {
    anyStateTransitions.push_back(AnimatorTransition{});
    anyStateTransitions.back().to = std::move(to);
    anyStateTransitions.back().duration = duration;
    return anyStateTransitions.back();
}

// One float supplies the default for all the types, so the field that matches the type is filled
// whichever type is chosen. A default of 2.5 gives the float 2.5, the int 3 (lround rounds halves
// away from zero) and the bool true; 0.4 gives the int 0 but still the bool true.
AnimatorController& AnimatorController::AddParameter(std::string name, AnimatorParameterType type,
                                                     float defaultValue) {
    AnimatorParameter p;
    p.name = std::move(name);
    p.type = type;
    p.defaultFloat = defaultValue;
    p.defaultInt = static_cast<int>(std::lround(defaultValue));
    p.defaultBool = defaultValue != 0;
    parameters.push_back(std::move(p));
    return *this;
}

// The weight is stored as given and limited to 0..1 only when the layer is compiled. The returned
// reference follows the same rule as the one from AddTransition.
AnimatorLayer& AnimatorController::AddLayer(std::string name, float weight) {
    layers.push_back(AnimatorLayer{});
    layers.back().name = std::move(name);
    layers.back().weight = weight;
    return layers.back();
}

// Name used to identify the controller in log messages: its own name, else its asset path, else a
// fixed text, so it is not empty.
std::string AnimatorController::DisplayName() const {
    if (!Name().empty()) return Name();
    if (!AssetPath().empty()) return AssetPath();
    return "(unnamed)";
}

// ---------------------------------------------------------------------------------------------
// Checking and indexing.

namespace {

// Fills one CompiledController from one source controller. It holds references to both, so they
// must outlive it, and it expects an empty output because indexes are taken from the current sizes
// of the output lists.
class Compiler {
public:
    Compiler(const AnimatorController& source, CompiledController& out) : src_(source), out_(out) {}

    void Run() {
        // Set before anything else because Error and Warning put out_.name at the front of their
        // messages.
        out_.name = src_.DisplayName();
        for (const AnimatorParameter& p : src_.parameters) {
            if (p.name.empty()) {
                Error("a parameter has no name; it is left out");
                continue;
            }
            if (out_.parameterByName.count(p.name)) {
                Error("parameter '" + p.name + "' is declared twice; the second is left out");
                continue;
            }
            // The index is the size before the push below, and entries that are left out take no
            // index. With "A", "A", "B" declared, A gets 0 and B gets 1.
            const int index = static_cast<int>(out_.parameters.size());
            out_.parameterByName.emplace(p.name, index);
            auto [at, fresh] = out_.parameterById.emplace(HashName(p.name), index);
            if (!fresh) {
                Warning("parameters '" + out_.parameters[static_cast<size_t>(at->second)].name + "' and '" +
                        p.name + "' share an id; calls by that id do nothing");
                at->second = -2;
            }
            out_.parameters.push_back({p.name, p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
        }
        // Layers must follow the parameters: CompileCondition looks parameter names up in the
        // finished table and would reject them all if it were still empty.
        for (const AnimatorLayer& layer : src_.layers)
            CompileLayer(layer);
    }

private:
    void Error(const std::string& message) const {
        Log::Error("AnimatorController '" + out_.name + "': " + message);
    }
    void Warning(const std::string& message) const {
        Log::Warning("AnimatorController '" + out_.name + "': " + message);
    }

    // Returns the index of the clip in out_.clips, compiling it on first use. Clips are matched by
    // pointer, so states that share a clip share one entry, while two clips with equal names stay
    // separate. The clip must not be null; CompileLayer tests that before calling.
    int ClipIndex(const std::shared_ptr<AnimationClip>& clip) {
        for (size_t i = 0; i < out_.clips.size(); ++i)
            if (out_.clips[i].clip.get() == clip.get()) return static_cast<int>(i);
        CompiledClip c;
        c.clip = clip;
        c.length = clip->Length();
        c.hasRootMotion = clip->HasRootMotion();
        std::string clipName = clip->Name().empty() ? clip->AssetPath() : clip->Name();
        if (std::isnan(clip->length)) Error("clip '" + clipName + "' has a length that is not a number");
        // Finds or creates the two records for a bone path: the slot shared by all clips of the
        // controller, and this clip's own entry for that slot. If a first clip animates "Hips" and
        // "Spine" they get slots 0 and 1; a second one with "Spine" and "Head" reuses 1 and adds
        // 2. The returned reference points into c.slots and may be invalidated by the next call,
        // so it is used up before then.
        auto slotFor = [&](const std::string& path) -> SlotTracks& {
            int slot = -1;
            for (size_t s = 0; s < out_.slots.size(); ++s)
                if (out_.slots[s].path == path) slot = static_cast<int>(s);
            if (slot < 0) {
                slot = static_cast<int>(out_.slots.size());
                // clipName records the clip that introduced the path. Channels start at 0 and are
                // merged in once the whole clip has been examined.
                out_.slots.push_back({path, clipName, 0});
            }
            for (SlotTracks& st : c.slots)
                if (st.slot == slot) return st;
            c.slots.push_back(SlotTracks{});
            c.slots.back().slot = slot;
            return c.slots.back();
        };
        for (size_t t = 0; t < clip->tracks.size(); ++t) {
            const BoneTrack& track = clip->tracks[t];
            if (!track.rotation.Empty() && track.eulerRotation.Any())
                Warning("clip '" + clipName + "', track '" + track.path +
                        "' has both rotation and eulerRotation; eulerRotation is ignored");
            // Tracks with the same path share one entry, so position, rotation and scale may come
            // from different tracks. If two of them animate the same channel, the later index
            // replaces the earlier one.
            SlotTracks& st = slotFor(track.path);
            int index = static_cast<int>(t);
            if (track.AnimatesPosition()) {
                st.position = index;
                st.channels |= kPosition;
            }
            if (track.AnimatesRotation()) {
                st.rotation = index;
                st.channels |= kRotation;
            }
            if (track.AnimatesScale()) {
                st.scale = index;
                st.channels |= kScale;
            }
        }
        // Root motion marks the root bone's slot even if no ordinary track names that bone. The
        // channels are added without a track index, since the curves are in the clip's root fields
        // and not in its track list.
        if (c.hasRootMotion && !clip->rootBone.empty()) {
            SlotTracks& st = slotFor(clip->rootBone);
            st.root = true;
            if (clip->rootPosition.Any()) st.channels |= kPosition;
            if (clip->rootRotation.Any()) st.channels |= kRotation;
        }
        // Runs after the root bone is handled so that its channels are included. The shared slot
        // ends up with the union over the clips: position from one and rotation from another leave
        // both bits set.
        for (const SlotTracks& st : c.slots)
            out_.slots[st.slot].channels |= st.channels;
        out_.clips.push_back(std::move(c));
        return static_cast<int>(out_.clips.size() - 1);
    }

    // Resolves the parameter to an index and checks that the mode suits its type. On failure t may
    // already hold earlier conditions, so the caller must discard it.
    bool CompileCondition(const AnimatorCondition& c, CompiledTransition& t, const std::string& where) {
        int p = out_.FindParameter(c.parameter);
        if (p < 0) {
            Error(where + ": parameter '" + c.parameter + "' does not exist; the transition is left out");
            return false;
        }
        AnimatorParameterType type = out_.parameters[p].type;
        bool isFlag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        bool ok = false;
        // If accepts Bool and Trigger, IfNot accepts Bool alone, and the four comparisons in the
        // default branch need Float or Int. A Trigger tested with IfNot is therefore rejected.
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = isFlag;
                break;
            case AnimatorConditionMode::IfNot:
                ok = type == AnimatorParameterType::Bool;
                break;
            default:
                ok = !isFlag;
                break;
        }
        if (!ok) {
            Error(where + ": a condition of this mode cannot test " + ParameterTypeName(type) +
                  " parameter '" + c.parameter + "'; the transition is left out");
            return false;
        }
        t.conditions.push_back({c.mode, p, c.threshold});
        // Triggers are also listed by index in consumes, apart from the conditions, so code
        // handling the transition can find them without looking at parameter types again.
        if (type == AnimatorParameterType::Trigger) t.consumes.push_back(p);
        return true;
    }

    // Requires layer.stateByName to be complete, as the target is looked up there. Returns false
    // after logging when the transition cannot be used; out may then be partly filled and must be
    // dropped.
    bool CompileTransition(const AnimatorTransition& src, const CompiledLayer& layer, const std::string& from,
                           CompiledTransition& out) {
        std::string where = "layer '" + layer.name + "', " + from + ", transition to '" + src.to + "'";
        auto it = layer.stateByName.find(src.to);
        if (it == layer.stateByName.end()) {
            Error(where + ": no such state; the transition is left out");
            return false;
        }
        out.to = it->second;
        if (src.conditions.empty() && !src.HasExitTime()) {
            Error(where + ": it has neither conditions nor an exit time; the transition is left out");
            return false;
        }
        for (const AnimatorCondition& c : src.conditions)
            if (!CompileCondition(c, out, where)) return false;
        // Unusable numbers are replaced instead of dropping the transition: a non-finite exit time
        // becomes -1, and a non-finite duration or offset becomes 0. A negative duration is also
        // raised to 0, so -0.25 gives 0.
        out.exitTime = std::isfinite(src.exitTime) ? src.exitTime : -1;
        out.duration = std::isfinite(src.duration) && src.duration > 0 ? src.duration : 0;
        out.offset = std::isfinite(src.offset) ? src.offset : 0;
        out.canTransitionToSelf = src.canTransitionToSelf;
        return true;
    }

    // Works in two passes, first the states and then the transitions, so that a transition can
    // target a state declared further down or its own state.
    void CompileLayer(const AnimatorLayer& src) {
        CompiledLayer layer;
        layer.name = src.name;
        // A weight of 1.5 becomes 1 and -0.5 becomes 0. Non-finite values are caught first and
        // count as full weight.
        layer.weight = std::isfinite(src.weight) ? Mathf::Clamp01(src.weight) : 1.0f;
        // Source states that were kept, in step with layer.states. Since duplicates are skipped,
        // source positions can differ: for "A", "A", "B" the compiled B is at 1 but its source is
        // at 2. The second pass relies on kept[i] and layer.states[i] being the same state.
        std::vector<const AnimatorState*> kept;
        for (const AnimatorState& s : src.states) {
            if (layer.stateByName.count(s.name)) {
                Error("layer '" + src.name + "': state '" + s.name +
                      "' is declared twice; the second is left out");
                continue;
            }
            layer.stateByName.emplace(s.name, static_cast<int>(layer.states.size()));
            CompiledState st;
            st.name = s.name;
            st.tag = s.tag;
            st.nameHash = HashName(s.name);
            st.fullPathHash = HashName(src.name + "." + s.name);
            st.speed = std::isfinite(s.speed) ? s.speed : 1.0f;
            if (s.clip) {
                st.clip = ClipIndex(s.clip);
                st.length = out_.clips[st.clip].length;
                st.loop = s.clip->loop;
            } else {
                Warning("layer '" + src.name + "': state '" + s.name +
                        "' has no clip; it holds the pose and lasts 1 second");
                st.length = 1;
            }
            // Comes after the clip so that an explicit setting on the state wins. A negative value
            // means unset and keeps the clip's loop flag; 0 turns looping off and 1 turns it on.
            if (s.loop.value >= 0) st.loop = s.loop.value != 0;
            // The prototypes are passed on as they are, without Clone, and null entries are
            // dropped.
            for (const auto& b : s.behaviours.prototypes)
                if (b) st.behaviours.push_back(b);
            layer.states.push_back(std::move(st));
            kept.push_back(&s);
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            for (const AnimatorTransition& t : kept[i]->transitions) {
                CompiledTransition ct;
                if (CompileTransition(t, layer, "state '" + kept[i]->name + "'", ct))
                    layer.states[i].transitions.push_back(std::move(ct));
            }
        }
        for (const AnimatorTransition& t : src.anyStateTransitions) {
            CompiledTransition ct;
            if (CompileTransition(t, layer, "any state", ct)) layer.anyState.push_back(std::move(ct));
        }
        // An empty or unknown name leaves layer.defaultState at its initial value. The lookup uses
        // the map of kept states, so the index refers to layer.states and not to the source list.
        if (!src.defaultState.empty()) {
            auto it = layer.stateByName.find(src.defaultState);
            if (it == layer.stateByName.end()) {
                Error("layer '" + src.name + "': default state '" + src.defaultState +
                      "' does not exist; the first state is used");
            } else {
                layer.defaultState = it->second;
            }
        }
        if (layer.states.empty()) Warning("layer '" + src.name + "' has no states; it does nothing");
        // Layers without states are added too, which keeps compiled layer indexes equal to the
        // positions in the source controller.
        out_.layers.push_back(std::move(layer));
    }

    const AnimatorController& src_;
    CompiledController& out_;
};

}  // namespace

// Compiles on the first call and returns the same object while compiled_ is set, so later edits to
// parameters or layers do not show up in it. The result is shared and const: callers can hold it
// independently of the controller but cannot change it.
std::shared_ptr<const CompiledController> AnimatorController::Compiled() const {
    if (!compiled_) {
        auto compiled = std::make_shared<CompiledController>();
        Compiler(*this, *compiled).Run();
        compiled_ = std::move(compiled);
    }
    return compiled_;
}

// ---------------------------------------------------------------------------------------------
// Field codecs.

void FieldCodec<AnimatorParameter>::Load(const DataNode& n, AnimatorParameter& out, LoadContext& ctx) {
    // A node that is not a map leaves out untouched. Other problems are reported through ctx, and
    // the parameter is still stored with whatever could be read.
    if (!n.IsMap()) {
        ctx.Error(n, "expected a parameter {name: ..., type: Float|Int|Bool|Trigger, default: ...}");
        return;
    }
    AnimatorParameter p;
    const DataNode* defaultNode = nullptr;
    bool named = false;
    for (const auto& [key, value] : n.entries) {
        ctx.PushField(key);
        if (key == "name") {
            named = codec::LoadString(value, p.name, ctx);
        } else if (key == "type") {
            int v = 0;
            if (codec::LoadEnum(value, std::type_index(typeid(AnimatorParameterType)), v, ctx))
                p.type = static_cast<AnimatorParameterType>(v);
        } else if (key == "default") {
            // Kept for later because its meaning depends on the type, and entries can come in any
            // order. In {default: 3, type: Int} the type is not yet known when the default is met.
            defaultNode = &value;
        } else {
            ctx.Error(value, "unknown parameter entry '" + key + "' (expected name, type, default)");
        }
        ctx.PopField();
    }
    if (!named || p.name.empty()) ctx.Error(n, "a parameter needs a name");
    if (defaultNode) {
        ctx.PushField("default");
        // Unlike AddParameter, this fills just the default field that belongs to the type; the
        // others keep their initial values.
        switch (p.type) {
            case AnimatorParameterType::Float: {
                double v = 0;
                if (codec::LoadFloat(*defaultNode, v, ctx)) p.defaultFloat = static_cast<float>(v);
                break;
            }
            case AnimatorParameterType::Int: {
                long long v = 0;
                // The range check comes before the narrowing cast, so the value is known to fit in
                // 32 bits.
                if (codec::LoadIntInRange(*defaultNode, v, INT32_MIN, INT32_MAX, ctx))
                    p.defaultInt = static_cast<int>(v);
                break;
            }
            case AnimatorParameterType::Bool:
            case AnimatorParameterType::Trigger:
                codec::LoadBool(*defaultNode, p.defaultBool, ctx);
                break;
        }
        ctx.PopField();
    }
    out = std::move(p);
}

namespace {

// Splits on whitespace and decides by word count: one word is a flag test, three are a comparison.
// The operator needs spaces around it, since "Speed>0.5" is a single word and is taken as a
// parameter name. Names containing spaces need the map form. On failure out may be partly changed,
// so the caller passes a temporary.
bool ParseConditionText(const std::string& text, AnimatorCondition& out, std::string& error) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.size() == 1) {
        const std::string& w = words[0];
        // Extraction with >> yields no empty words, so w[0] exists. A lone "!" leaves an empty
        // parameter name, which is caught below.
        if (w[0] == '!') {
            out.mode = AnimatorConditionMode::IfNot;
            out.parameter = w.substr(1);
        } else {
            out.mode = AnimatorConditionMode::If;
            out.parameter = w;
        }
        if (out.parameter.empty()) {
            error = "a condition names no parameter";
            return false;
        }
        return true;
    }
    if (words.size() == 3) {
        const std::string& op = words[1];
        if (op == ">")
            out.mode = AnimatorConditionMode::Greater;
        else if (op == "<")
            out.mode = AnimatorConditionMode::Less;
        else if (op == "==")
            out.mode = AnimatorConditionMode::Equals;
        else if (op == "!=")
            out.mode = AnimatorConditionMode::NotEqual;
        else {
            error = "unknown comparison '" + op + "' (expected >, <, ==, !=)";
            return false;
        }
        out.parameter = words[0];
        size_t used = 0;
        try {
            out.threshold = std::stof(words[2], &used);
        } catch (...) {
            // stof throws on text that is no number or is out of range. Zero cannot equal the
            // length of a non-empty word, so the test below then rejects it.
            used = 0;
        }
        // Comparing lengths rejects trailing characters: for "0.5x" stof reads 3 of 4. The finite
        // test is needed as well because stof accepts "nan" and "inf".
        if (used != words[2].size() || !std::isfinite(out.threshold)) {
            error = "'" + words[2] + "' is not a number";
            return false;
        }
        return true;
    }
    error = "expected 'Name', '!Name' or 'Name > 0.5' (with >, <, ==, !=)";
    return false;
}

}  // namespace

// Accepts the short text form or a map. A text that fails to parse leaves out unchanged, while a
// map is stored even if some of its entries were reported as errors.
void FieldCodec<AnimatorCondition>::Load(const DataNode& n, AnimatorCondition& out, LoadContext& ctx) {
    AnimatorCondition c;
    if (n.IsScalar()) {
        std::string text, error;
        if (!codec::LoadString(n, text, ctx)) return;
        if (!ParseConditionText(text, c, error)) {
            ctx.Error(n, "condition '" + text + "': " + error);
            return;
        }
        out = std::move(c);
        return;
    }
    if (!n.IsMap()) {
        ctx.Error(n, "expected a condition 'Name', '!Name', 'Name > 0.5' or {mode, parameter, threshold}");
        return;
    }
    for (const auto& [key, value] : n.entries) {
        ctx.PushField(key);
        if (key == "mode") {
            int v = 0;
            if (codec::LoadEnum(value, std::type_index(typeid(AnimatorConditionMode)), v, ctx))
                c.mode = static_cast<AnimatorConditionMode>(v);
        } else if (key == "parameter") {
            codec::LoadString(value, c.parameter, ctx);
        } else if (key == "threshold") {
            double v = 0;
            if (codec::LoadFloat(value, v, ctx)) c.threshold = static_cast<float>(v);
        } else {
            ctx.Error(value, "unknown condition entry '" + key + "' (expected mode, parameter, threshold)");
        }
        ctx.PopField();
    }
    if (c.parameter.empty()) ctx.Error(n, "a condition needs a parameter");
    out = std::move(c);
}

// Maps the data to three states: null gives -1 (use the clip's setting), false gives 0 and true
// gives 1. A value that is not a bool leaves out as it was.
void FieldCodec<StateLoop>::Load(const DataNode& n, StateLoop& out, LoadContext& ctx) {
    if (n.IsNull()) {
        out.value = -1;
        return;
    }
    bool v = false;
    if (codec::LoadBool(n, v, ctx)) out.value = v ? 1 : 0;
}

void FieldCodec<StateBehaviourList>::Load(const DataNode& n, StateBehaviourList& out, LoadContext& ctx) {
    // Clearing first means that loading replaces the list instead of adding to it, and that null
    // gives an empty list.
    out.prototypes.clear();
    if (n.IsNull()) return;
    if (!n.IsSequence()) {
        ctx.Error(n, "expected a list of behaviours [{type: ..., field: value}, ...]");
        return;
    }
    const TypeInfo* base = TypeRegistry::Instance().Of<StateBehaviour>();
    for (size_t i = 0; i < n.items.size(); ++i) {
        const DataNode& item = n.items[i];
        ctx.PushField("[" + std::to_string(i) + "]");
        const DataNode* typeNode = item.IsMap() ? item.Find("type") : nullptr;
        std::string typeName;
        if (!typeNode || !codec::LoadString(*typeNode, typeName, ctx)) {
            if (!typeNode) ctx.Error(item, "a behaviour needs a type");
            // The early exit has to pop the index pushed above, or later messages would carry the
            // wrong field path.
            ctx.PopField();
            continue;
        }
        const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
        std::shared_ptr<StateBehaviour> behaviour;
        if (!type) {
            // A bad type skips this item alone; the loop goes on with the remaining ones.
            ctx.Error(*typeNode, "unknown type '" + typeName + "'");
        } else if (!base || !type->IsA(*base) || !type->createRecord) {
            ctx.Error(*typeNode, "type '" + typeName + "' is not a state behaviour");
        } else {
            behaviour = std::dynamic_pointer_cast<StateBehaviour>(type->createRecord());
        }
        if (behaviour) {
            for (const auto& [key, value] : item.entries) {
                // "type" is reserved for choosing the class, so a behaviour field registered under
                // that name cannot be set from here.
                if (key == "type") continue;
                const TypeInfo* declaring = nullptr;
                const FieldInfo* field = type->FindField(key, &declaring);
                if (!field || !declaring || !declaring->cast) {
                    ctx.Error(value, "type '" + typeName + "' has no field '" + key + "'");
                    continue;
                }
                ctx.PushField(key);
                // The field may be declared in a base type. The cast turns the StateBehaviour
                // pointer into one to the declaring type, which is the object the field's loader
                // works on.
                field->load(declaring->cast(behaviour.get()), value, ctx);
                ctx.PopField();
            }
            // A behaviour is kept even if some of its fields were unknown; those were reported and
            // retain their initial values.
            out.prototypes.push_back(std::move(behaviour));
        }
        ctx.PopField();
    }
}

}  // namespace ironpaw
