// Scenery of the campaign's places: the ground of each level, and the buildings, trees and rocks
// that stand on it. Every piece stands on y = 0 (a ground's top surface is y = 0) so that a level
// places it by its foot; the colliders are authored in the levels beside each piece.

#include "catalogue.h"

namespace modelgen {

namespace {

const Paint kMeadow{"Meadow", {0.4f, 0.64f, 0.32f, 1}};
const Paint kMeadowDark{"MeadowDark", {0.32f, 0.54f, 0.27f, 1}};
const Paint kDirt{"Dirt", {0.6f, 0.48f, 0.32f, 1}};
const Paint kAsphalt{"Asphalt", {0.24f, 0.25f, 0.27f, 1}};
const Paint kLine{"RoadLine", {0.95f, 0.9f, 0.6f, 1}};
const Paint kKerb{"Kerb", {0.75f, 0.74f, 0.7f, 1}};
const Paint kSand{"Sand", {0.82f, 0.7f, 0.48f, 1}};
const Paint kSandDark{"SandDark", {0.72f, 0.6f, 0.4f, 1}};
const Paint kRock{"Rock", {0.55f, 0.45f, 0.38f, 1}};
const Paint kRockDark{"RockDark", {0.45f, 0.36f, 0.3f, 1}};
const Paint kPlaster{"Plaster", {0.88f, 0.84f, 0.74f, 1}};
const Paint kRoof{"Roof", {0.7f, 0.28f, 0.2f, 1}};
const Paint kWindow{"Window", {0.3f, 0.5f, 0.7f, 1}};
const Paint kTimber{"Timber", {0.5f, 0.34f, 0.2f, 1}};
const Paint kBark{"Bark", {0.42f, 0.3f, 0.2f, 1}};
const Paint kLeaves{"Leaves", {0.22f, 0.5f, 0.24f, 1}};
const Paint kMetal{"Metal", {0.55f, 0.58f, 0.62f, 1}};
const Paint kBeacon{"Beacon", {0.3f, 1.0f, 0.55f, 1}};
const Paint kBrick{"Brick", {0.62f, 0.36f, 0.28f, 1}};

// 40 x 60 m of meadow (x -20..20, z -10..50) with a dirt path up the middle and darker patches.
MeshBuilder Meadow() {
    MeshBuilder m;
    m.Box(kMeadow, {0, -0.25f, 20}, {40, 0.5f, 60});
    m.Box(kDirt, {0, 0.005f, 20}, {3, 0.01f, 56});
    for (int i = 0; i < 6; ++i) {
        const float x = (i % 2 ? 1.0f : -1.0f) * (7.0f + static_cast<float>(i % 3) * 3.0f);
        m.Box(kMeadowDark, {x, 0.004f, static_cast<float>(i) * 8.0f}, {4, 0.008f, 5});
    }
    return m;
}

// A straight road 10 m wide and 220 m long (z -10..210) between grass verges, a dashed centre
// line and kerbs; the verges end at x = +-12, where the ground drops away.
MeshBuilder Road() {
    MeshBuilder m;
    m.Box(kMeadow, {0, -0.25f, 100}, {24, 0.5f, 220});
    m.Box(kAsphalt, {0, 0.005f, 100}, {10, 0.01f, 220});
    m.Box(kKerb, {-5.1f, 0.06f, 100}, {0.2f, 0.12f, 220});
    m.Box(kKerb, {5.1f, 0.06f, 100}, {0.2f, 0.12f, 220});
    for (int i = 0; i < 44; ++i)
        m.Box(kLine, {0, 0.012f, -8.0f + static_cast<float>(i) * 5.0f}, {0.2f, 0.01f, 2.5f});
    return m;
}

// A canyon floor of sand 30 m wide and 110 m long (x -15..15, z -10..100) with darker drifts.
MeshBuilder Canyon() {
    MeshBuilder m;
    m.Box(kSand, {0, -0.25f, 45}, {30, 0.5f, 110});
    for (int i = 0; i < 8; ++i) {
        const float x = (i % 2 ? 1.0f : -1.0f) * (3.0f + static_cast<float>(i % 4) * 2.5f);
        m.Box(kSandDark, {x, 0.004f, static_cast<float>(i) * 12.0f}, {5, 0.008f, 6});
    }
    return m;
}

// A small house, 6 x 5 m, 3 m to the eaves, with a pitched roof, door and windows on -z.
MeshBuilder House() {
    MeshBuilder m;
    m.Box(kPlaster, {0, 1.5f, 0}, {6, 3, 5});
    m.Box(kRoof, {0, 3.8f, -1.3f}, {6.4f, 0.2f, 3.0f}, {-30, 0, 0});
    m.Box(kRoof, {0, 3.8f, 1.3f}, {6.4f, 0.2f, 3.0f}, {30, 0, 0});
    // The gable under the roof: two wedges rising to the ridge from the eaves.
    m.Wedge(kPlaster, {0, 3.675f, -1.25f}, {5.98f, 1.35f, 2.5f});
    m.Wedge(kPlaster, {0, 3.675f, 1.25f}, {5.98f, 1.35f, 2.5f}, {0, 180, 0});
    m.Box(kTimber, {0, 1.0f, -2.51f}, {1.0f, 2.0f, 0.04f});
    m.Box(kWindow, {-2.0f, 1.7f, -2.51f}, {0.9f, 0.8f, 0.04f});
    m.Box(kWindow, {2.0f, 1.7f, -2.51f}, {0.9f, 0.8f, 0.04f});
    m.Box(kWindow, {-3.01f, 1.7f, 0}, {0.04f, 0.8f, 1.2f});
    m.Box(kWindow, {3.01f, 1.7f, 0}, {0.04f, 0.8f, 1.2f});
    return m;
}

// A brick warehouse, 10 x 8 m and 5 m high, with a flat roof and a roller door on -z.
MeshBuilder Warehouse() {
    MeshBuilder m;
    m.Box(kBrick, {0, 2.5f, 0}, {10, 5, 8});
    m.Box(kMetal, {0, 5.1f, 0}, {10.4f, 0.2f, 8.4f});
    m.Box(kMetal, {0, 1.6f, -4.01f}, {3.5f, 3.2f, 0.04f});
    for (float x : {-3.5f, 3.5f})
        m.Box(kWindow, {x, 3.2f, -4.01f}, {1.6f, 1.0f, 0.04f});
    return m;
}

// The goal beacon: a metal mast 6 m high on a round plinth, a glowing lamp on top.
MeshBuilder Beacon() {
    MeshBuilder m;
    m.Cylinder(kMetal, {0, 0.15f, 0}, 1.0f, 0.3f, 12);
    m.Cylinder(kMetal, {0, 3.0f, 0}, 0.12f, 5.6f, 8);
    m.Sphere(kBeacon, {0, 5.9f, 0}, {0.4f, 0.4f, 0.4f}, 10, 6);
    return m;
}

// A tree of the campaign's meadows.
MeshBuilder Tree() {
    MeshBuilder m;
    Conifer(m, kBark, kLeaves, 0.2f);
    return m;
}

// A boulder about 2.4 m across and 1.6 m high.
MeshBuilder Rock() {
    MeshBuilder m;
    m.Sphere(kRock, {0, 0.6f, 0}, {1.2f, 1.0f, 1.0f}, 7, 4);
    m.Sphere(kRockDark, {0.5f, 0.4f, 0.4f}, {0.7f, 0.6f, 0.6f}, 6, 3);
    return m;
}

// A cliff wall 10 m long (along z), 6 m high and 2 m thick, foot at y = 0.
MeshBuilder Cliff() {
    MeshBuilder m;
    m.Box(kRock, {0, 3, 0}, {2, 6, 10});
    m.Box(kRockDark, {0.3f, 5.0f, -2.0f}, {2.2f, 2.0f, 3.0f});
    m.Box(kRockDark, {-0.2f, 1.2f, 2.5f}, {2.3f, 2.4f, 3.5f});
    return m;
}

// A fence section 4 m long along x, 1 m high: two posts and two rails.
MeshBuilder Fence() {
    MeshBuilder m;
    for (float x : {-1.9f, 1.9f})
        m.Box(kTimber, {x, 0.5f, 0}, {0.15f, 1.0f, 0.15f});
    m.Box(kTimber, {0, 0.75f, 0}, {4, 0.1f, 0.06f});
    m.Box(kTimber, {0, 0.4f, 0}, {4, 0.1f, 0.06f});
    return m;
}

}  // namespace

void AddScenery(std::vector<Output>& out) {
    out.push_back(SingleMesh("level/meadow.glb", Meadow()));
    out.push_back(SingleMesh("level/road.glb", Road()));
    out.push_back(SingleMesh("level/canyon.glb", Canyon()));
    out.push_back(SingleMesh("level/house.glb", House()));
    out.push_back(SingleMesh("level/warehouse.glb", Warehouse()));
    out.push_back(SingleMesh("level/beacon.glb", Beacon()));
    out.push_back(SingleMesh("level/tree.glb", Tree()));
    out.push_back(SingleMesh("level/rock.glb", Rock()));
    out.push_back(SingleMesh("level/cliff.glb", Cliff()));
    out.push_back(SingleMesh("level/fence.glb", Fence()));
}

}  // namespace modelgen
