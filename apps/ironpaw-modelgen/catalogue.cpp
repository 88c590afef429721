/*
 * Wraps one finished mesh, with its images, as a model of its own.
 */
#include "catalogue.h"

#include <utility>

namespace modelgen {

Output SingleMesh(const std::string& path, MeshBuilder mesh, std::vector<TextureImage> images) {
    Output o;
    o.path = path;
    // Without a slash, npos + 1 wraps to 0 and the length still comes out right, so a bare file
    // name works.
    const std::string name = path.substr(path.rfind('/') + 1, path.rfind('.') - path.rfind('/') - 1);
    o.model.AddNode(name, {}, -1, o.model.AddMesh(std::move(mesh)));
    o.model.images = std::move(images);
    return o;
}

}  // namespace modelgen
