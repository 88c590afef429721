#include "catalogue.h"

namespace modelgen {

namespace {

const Paint kPlaster{"Plaster", {0.86f, 0.8f, 0.68f, 1}};
const Paint kRoof{"RoofTiles", {0.62f, 0.24f, 0.16f, 1}};
const Paint kWindow{"Window", {0.3f, 0.45f, 0.62f, 1}};
const Paint kTrimDark{"Timber", {0.35f, 0.24f, 0.15f, 1}};
const Paint kMetal{"Steel", {0.45f, 0.48f, 0.52f, 1}};
const Paint kRust{"Rust", {0.55f, 0.32f, 0.18f, 1}};
const Paint kHandle{"LeverKnob", {0.9f, 0.15f, 0.1f, 1}};
const Paint kBark{"Bark", {0.4f, 0.27f, 0.16f, 1}};
const Paint kLeaves{"Leaves", {0.24f, 0.5f, 0.22f, 1}};
const Paint kRock{"Rock", {0.5f, 0.5f, 0.52f, 1}};
const Paint kBoard{"SignBoard", {0.92f, 0.86f, 0.66f, 1}};
const Paint kAsphalt{"Asphalt", {0.24f, 0.25f, 0.27f, 1}};
const Paint kLine{"RoadLine", {0.95f, 0.9f, 0.55f, 1}};
const Paint kBrick{"Brick", {0.6f, 0.36f, 0.28f, 1}};

// A house: 6 m wide (x), 5 m deep (z), walls 3.2 m high, a gabled roof, windows on every side and
// a door on the front (-z). Foot at y = 0, centred on the origin.
MeshBuilder House() {
    MeshBuilder m;
    m.Box(kPlaster, {0, 1.6f, 0}, {6, 3.2f, 5});
    m.Box(kTrimDark, {0, 0.15f, 0}, {6.1f, 0.3f, 5.1f});
    // The roof: two slabs meeting over the ridge along x.
    m.Box(kRoof, {0, 3.85f, -1.3f}, {6.4f, 0.2f, 3.1f}, {-32, 0, 0});
    m.Box(kRoof, {0, 3.85f, 1.3f}, {6.4f, 0.2f, 3.1f}, {32, 0, 0});
    m.Wedge(kPlaster, {-2.9f, 3.95f, -1.25f}, {0.2f, 1.5f, 2.5f});
    m.Wedge(kPlaster, {-2.9f, 3.95f, 1.25f}, {0.2f, 1.5f, 2.5f}, {0, 180, 0});
    m.Wedge(kPlaster, {2.9f, 3.95f, -1.25f}, {0.2f, 1.5f, 2.5f});
    m.Wedge(kPlaster, {2.9f, 3.95f, 1.25f}, {0.2f, 1.5f, 2.5f}, {0, 180, 0});
    for (float x : {-1.8f, 1.8f}) {
        m.Box(kWindow, {x, 1.9f, -2.51f}, {1.0f, 0.9f, 0.04f});
        m.Box(kWindow, {x, 1.9f, 2.51f}, {1.0f, 0.9f, 0.04f});
        m.Box(kTrimDark, {x, 1.4f, -2.55f}, {1.2f, 0.1f, 0.1f});
    }
    for (float z : {-1.2f, 1.2f}) {
        m.Box(kWindow, {-3.01f, 1.9f, z}, {0.04f, 0.9f, 1.0f});
        m.Box(kWindow, {3.01f, 1.9f, z}, {0.04f, 0.9f, 1.0f});
    }
    m.Box(kTrimDark, {0, 1.05f, -2.52f}, {1.1f, 2.1f, 0.06f});
    m.Box(kBrick, {1.8f, 4.4f, 1.0f}, {0.6f, 1.2f, 0.6f});
    return m;
}

// A warehouse: 10 m wide (x), 8 m deep (z), 5 m high, a flat roof with a parapet, a big shutter on
// the front (-z) and a row of high windows. Foot at y = 0, centred on the origin.
MeshBuilder Warehouse() {
    MeshBuilder m;
    m.Box(kBrick, {0, 2.5f, 0}, {10, 5, 8});
    m.Box(kMetal, {0, 5.15f, 0}, {10.3f, 0.3f, 8.3f});
    m.Box(kRust, {0, 1.6f, -4.02f}, {4, 3.2f, 0.06f});
    for (float y : {0.6f, 1.2f, 1.8f, 2.4f, 3.0f})
        m.Box(kMetal, {0, y, -4.06f}, {4, 0.06f, 0.04f});
    for (float x : {-4.0f, -2.7f, 2.7f, 4.0f})
        m.Box(kWindow, {x, 3.9f, -4.02f}, {0.8f, 0.6f, 0.04f});
    for (float z : {-2.5f, 0.0f, 2.5f}) {
        m.Box(kWindow, {-5.02f, 3.9f, z}, {0.04f, 0.6f, 1.2f});
        m.Box(kWindow, {5.02f, 3.9f, z}, {0.04f, 0.6f, 1.2f});
    }
    return m;
}

// A lever: a 0.6 m base box and a handle leaning forward (+z) from a pivot 0.3 m up. The handle is a
// separate file so that it can be turned on its own object.
MeshBuilder LeverBase() {
    MeshBuilder m;
    m.Box(kMetal, {0, 0.3f, 0}, {0.6f, 0.6f, 0.4f});
    m.Box(kRust, {0, 0.62f, 0}, {0.5f, 0.04f, 0.3f});
    return m;
}
MeshBuilder LeverHandle() {  // pivot at the origin, 0.8 m up along y
    MeshBuilder m;
    m.Cylinder(kMetal, {0, 0.4f, 0}, 0.04f, 0.8f, 8);
    m.Sphere(kHandle, {0, 0.82f, 0}, {0.09f, 0.09f, 0.09f}, 8, 5);
    return m;
}

MeshBuilder Tree() {  // a conifer of the town's colours, a little stouter
    MeshBuilder m;
    Conifer(m, kBark, kLeaves, 0.22f);
    return m;
}

MeshBuilder Rock() {  // about 2 x 1.2 x 1.6 m, resting on y = 0
    MeshBuilder m;
    m.Sphere(kRock, {0, 0.5f, 0}, {1.0f, 0.7f, 0.8f}, 7, 4, {0, 20, 0});
    m.Sphere(kRock, {0.5f, 0.35f, 0.3f}, {0.5f, 0.4f, 0.45f}, 6, 3);
    return m;
}

MeshBuilder Signpost() {  // a post and a 1 x 0.7 m board facing -z, its centre 1.2 m up
    MeshBuilder m;
    m.Box(kTrimDark, {0, 0.6f, 0.08f}, {0.1f, 1.2f, 0.1f});
    m.Box(kBoard, {0, 1.2f, 0}, {1.0f, 0.7f, 0.06f});
    m.Box(kTrimDark, {0, 1.57f, 0}, {1.06f, 0.05f, 0.08f});
    return m;
}

MeshBuilder RoadSegment() {  // 8 m wide (x), 10 m long (z), top at y = 0, centre line dashed
    MeshBuilder m;
    m.Box(kAsphalt, {0, -0.05f, 0}, {8, 0.1f, 10});
    for (float z : {-3.5f, 0.5f})
        m.Box(kLine, {0, 0.002f, z + 1.5f}, {0.2f, 0.01f, 2.5f});
    m.Box(kPlaster, {-3.9f, 0.002f, 0}, {0.15f, 0.01f, 10});
    m.Box(kPlaster, {3.9f, 0.002f, 0}, {0.15f, 0.01f, 10});
    return m;
}

}  // namespace

void AddTown(std::vector<Output>& out) {
    out.push_back(SingleMesh("town/house.glb", House()));
    out.push_back(SingleMesh("town/warehouse.glb", Warehouse()));
    out.push_back(SingleMesh("town/lever_base.glb", LeverBase()));
    out.push_back(SingleMesh("town/lever_handle.glb", LeverHandle()));
    out.push_back(SingleMesh("town/tree.glb", Tree()));
    out.push_back(SingleMesh("town/rock.glb", Rock()));
    out.push_back(SingleMesh("town/signpost.glb", Signpost()));
    out.push_back(SingleMesh("town/road.glb", RoadSegment()));
}

}  // namespace modelgen
