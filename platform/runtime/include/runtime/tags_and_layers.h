#pragma once
/// The project's named layers and tags, from the build list (`build.yaml` under the asset root):
/// ```
/// layers:             # index: name, for indices 1 to 31
///   8: Player
///   9: Enemy
/// tags: [Enemy, Checkpoint]
/// ```
/// Built in, whatever the file says: the layers Default (0), Ignore Raycast (1) and UI (2), and
/// the tags Untagged, MainCamera, Player, Respawn and Finish. Authored files name layers and
/// tags from this table, and a name missing from it is a load error. Get the table of a run
/// from `World::Layers()`.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data_node.h"
#include "runtime/math.h"

namespace ironpaw {

class TagsAndLayers {
public:
    static constexpr int kLayerCount = 32;

    /// The built-in layers and tags only.
    TagsAndLayers();
    /// A shared copy of the built-in table.
    static const TagsAndLayers& BuiltIn();

    /// The index of the layer named `name`, or -1 when no layer has that name.
    int NameToLayer(std::string_view name) const;
    /// The name of layer `index`; "" for an unnamed layer or an index outside 0..31.
    const std::string& LayerToName(int index) const;
    /// The mask of the named layers. A name that is no layer is logged as an error and left out.
    LayerMask GetMask(std::initializer_list<std::string_view> names) const;
    /// The named layers, "Default, Ignore Raycast, ..." (for messages).
    std::string LayerNames() const;

    bool IsTag(std::string_view tag) const;
    const std::vector<std::string>& Tags() const { return tags_; }
    /// "Untagged, MainCamera, ..." (for messages).
    std::string TagNames() const;

    struct Problem {
        int line = 0;
        std::string field;  // "layers" or "tags"
        std::string message;
    };
    /// Adds the `layers:` and `tags:` of a parsed build list; a bad entry is reported and skipped.
    /// Returns every problem found (none: the table is complete).
    std::vector<Problem> Read(const DataNode& buildList);

private:
    std::string layers_[kLayerCount];
    std::vector<std::string> tags_;
};

}  // namespace ironpaw
