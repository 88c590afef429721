#pragma once
// Deep copy of an object tree, shared by instantiation and by templates nested in authored files.

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw::detail {

/// Originals to copies; references to anything outside the copied tree stay as they are.
class CloneMap : public CopyContext {
public:
    EngineObject* Remap(EngineObject* original) const override {
        auto it = map.find(original);
        return it == map.end() ? original : it->second;
    }
    std::unordered_map<EngineObject*, EngineObject*> map;
    std::vector<std::pair<Component*, const Component*>> components;
};

/// Copies `src` and its live descendants with their components into a detached, inactive tree,
/// without their fields yet. `ok` turns false (after logging) when a component cannot be copied.
std::unique_ptr<SceneObject> CloneTree(World& world, const SceneObject& src, CloneMap& map, bool& ok);

/// Copies the registered fields of every component `CloneTree` made, remapping references.
void CopyClonedFields(const CloneMap& map);

}  // namespace ironpaw::detail
