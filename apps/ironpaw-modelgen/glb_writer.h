#pragma once
// A model as a node tree of meshes, written as one binary glTF 2.0 file (.glb).

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_builder.h"

namespace modelgen {

/// An RGBA8 picture embedded in the file (rows from the top).
struct TextureImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct Node {
    std::string name;
    Vec3 translation;
    /// Euler degrees, z then x then y.
    Vec3 euler;
    /// Index into `Model::meshes`, or -1 for an empty node (a pivot).
    int mesh = -1;
    std::vector<int> children;
};

struct Model {
    std::vector<MeshBuilder> meshes;
    std::vector<Node> nodes;
    std::vector<int> roots;
    std::vector<TextureImage> images;

    /// Adds a node (under `parent` unless it is -1) and returns its index.
    int AddNode(const std::string& name, Vec3 translation, int parent = -1, int mesh = -1, Vec3 euler = {});
    int AddMesh(MeshBuilder mesh);
    size_t TriangleCount() const;
};

/// Writes `model` to `path`; false with `error` on failure. The output is the same for the same
/// model, byte for byte.
bool WriteGlb(const Model& model, const std::string& path, std::string& error);

}  // namespace modelgen
