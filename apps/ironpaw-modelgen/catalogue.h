#pragma once
// The models the generator writes: a path under the output folder and the model.

#include <string>
#include <vector>

#include "glb_writer.h"

namespace modelgen {

struct Output {
    std::string path;
    Model model;
};

/// A model of one node named after the file (`town/house.glb` holds "house") carrying `mesh`.
Output SingleMesh(const std::string& path, MeshBuilder mesh, std::vector<TextureImage> images = {});

/// The robot and lion bodies: one file per part (pivot at its bone's origin) and the assembled
/// body. `partsDoc` receives the part list in Markdown.
void AddBodies(std::vector<Output>& out, std::string& partsDoc);
/// Vehicles, enemies, pick-ups, props and level pieces.
void AddProps(std::vector<Output>& out);
/// Buildings, trees, rocks, signs, levers and road pieces of the later campaign levels.
void AddTown(std::vector<Output>& out);
/// The campaign's scenery: grounds, buildings, trees and rocks.
void AddScenery(std::vector<Output>& out);

}  // namespace modelgen
