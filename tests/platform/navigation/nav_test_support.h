#pragma once
// Small levels shared by the navigation tests. All floors lie at y = 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "navigation/nav_mesh.h"
#include "runtime/math.h"
#include "runtime/result.h"

namespace navtest {

using namespace ironpaw;

/// The mesh of a result, or nullptr with a test failure that names the error.
inline std::unique_ptr<NavMesh> MeshOf(Result<std::unique_ptr<NavMesh>> result) {
    if (!result) {
        ADD_FAILURE() << result.GetError().message;
        return nullptr;
    }
    return std::move(result).Get();
}

/// The error text of a failed result, or "" for a good one (for failure messages).
template <class R>
std::string Why(const R& result) {
    return result ? std::string() : result.GetError().message;
}

/// A 20 x 20 floor around the origin.
inline void AddFloor(NavMeshGeometry& g, Vector3 center = {}, Vector3 size = {20, 0, 20}, int area = 0) {
    g.AddPlane(Matrix4x4::Identity(), center, size, area);
}

/// A not-walkable wall along z = 0 from x = -10 to x = 6, leaving a gap at the +x end.
inline void AddWall(NavMeshGeometry& g) {
    g.AddBox(Matrix4x4::Identity(), {-2, 1, 0}, {16, 2, 0.5f}, NavMeshAreas::NotWalkable);
}

inline NavMeshGeometry FloorWithWall() {
    NavMeshGeometry g;
    AddFloor(g);
    AddWall(g);
    return g;
}

/// The 20 x 20 floor and a 6 x 6 island whose centre is 30 units along +x.
inline NavMeshGeometry FloorAndIsland() {
    NavMeshGeometry g;
    AddFloor(g);
    AddFloor(g, {30, 0, 0}, {6, 0, 6});
    return g;
}

/// A fresh, empty folder under the build's temporary directory.
inline std::string TempFolder(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ironpaw-navtest-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace navtest
