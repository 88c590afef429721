/*
 * Keeps the names of layers and tags, starting with a built-in set that Read extends from the
 * build list. A layer's slot index is also its bit number in a LayerMask, while tags are a plain
 * list in which Read adds no repeats. Lookups of an unknown name give -1 or false. Read hands its
 * problems back to the caller instead of logging them, and names it adds can be found only after
 * it has run.
 */
#include "runtime/tags_and_layers.h"

#include <algorithm>

#include "runtime/log.h"

namespace ironpaw {

namespace {

// LayerToName returns a reference, so its answer for a bad index has to be a string that outlives
// the call.
const std::string kNoName;

// Read refuses these words as layer names even though no slot holds them.
bool IsMaskWord(std::string_view name) {
    return name == "Everything" || name == "Nothing";
}

}  // namespace

TagsAndLayers::TagsAndLayers() {
    layers_[0] = "Default";
    layers_[1] = "Ignore Raycast";
    layers_[2] = "UI";
    tags_ = {"Untagged", "MainCamera", "Player", "Respawn", "Finish"};
}

const TagsAndLayers& TagsAndLayers::BuiltIn() {
    static const TagsAndLayers table;
    return table;
}

int TagsAndLayers::NameToLayer(std::string_view name) const {
    // Unnamed slots hold empty strings, so without this test an empty name would match the first
    // free slot.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (layers_[i] == name) return i;
    return -1;
}

const std::string& TagsAndLayers::LayerToName(int index) const {
    return index >= 0 && index < kLayerCount ? layers_[index] : kNoName;
}

LayerMask TagsAndLayers::GetMask(std::initializer_list<std::string_view> names) const {
    LayerMask mask = LayerMask::Nothing();
    for (std::string_view name : names) {
        // An unknown name is logged and adds no bit, while the other names still count. With the
        // built-in table, Default and UI set bits 0 and 2.
        int layer = NameToLayer(name);
        if (layer < 0)
            Log::Error("No layer is named '" + std::string(name) + "' (layers: " + LayerNames() + ")");
        else
            mask.value |= 1u << layer;
    }
    return mask;
}

std::string TagsAndLayers::LayerNames() const {
    std::string out;
    for (const std::string& name : layers_)
        if (!name.empty()) out += (out.empty() ? "" : ", ") + name;
    return out;
}

bool TagsAndLayers::IsTag(std::string_view tag) const {
    return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

std::string TagsAndLayers::TagNames() const {
    std::string out;
    for (const std::string& tag : tags_)
        out += (out.empty() ? "" : ", ") + tag;
    return out;
}

// Good entries are stored even when others are faulty, so a returned problem does not mean that
// the table was left unchanged.
std::vector<TagsAndLayers::Problem> TagsAndLayers::Read(const DataNode& buildList) {
    std::vector<Problem> problems;
    if (!buildList.IsMap()) return problems;  // the build list reader reports that
    if (const DataNode* layers = buildList.Find("layers"); layers && !layers->IsNull()) {
        if (!layers->IsMap()) {
            problems.push_back({layers->line, "layers", "layers: a map of index: name (8: Player)"});
        } else {
            for (auto& [key, value] : layers->entries) {
                // Map keys are plain text, so the key is wrapped in a scalar node to be parsed by
                // AsInteger.
                DataNode index;
                index.kind = DataNode::Kind::Scalar;
                index.scalar = key;
                auto at = index.AsInteger();
                if (!at || *at < 0 || *at >= kLayerCount) {
                    problems.push_back(
                        {value.line, "layers", "layers: '" + key + "' is not a layer index (0 to 31)"});
                } else if (!value.IsScalar() || value.scalar.empty()) {
                    problems.push_back({value.line, "layers", "layers: layer " + key + " needs a name"});
                } else if (const int i = static_cast<int>(*at); layers_[i] == value.scalar) {
                    continue;  // a built-in layer written out again
                } else if (!layers_[i].empty()) {
                    problems.push_back(
                        {value.line, "layers", "layers: layer " + key + " is already '" + layers_[i] + "'"});
                } else if (NameToLayer(value.scalar) >= 0 || IsMaskWord(value.scalar)) {
                    problems.push_back(
                        {value.line, "layers", "layers: the name '" + value.scalar + "' is taken"});
                } else {
                    layers_[i] = value.scalar;
                }
            }
        }
    }
    if (const DataNode* tags = buildList.Find("tags"); tags && !tags->IsNull()) {
        if (!tags->IsSequence()) {
            problems.push_back({tags->line, "tags", "tags: a list of names"});
        } else {
            // A tag that is already known is passed over without a problem, so built-in tags may
            // be listed again.
            for (const DataNode& tag : tags->items) {
                if (!tag.IsScalar() || tag.scalar.empty())
                    problems.push_back({tag.line, "tags", "tags: a tag is a name"});
                else if (!IsTag(tag.scalar))
                    tags_.push_back(tag.scalar);
            }
        }
    }
    return problems;
}

}  // namespace ironpaw
