/*
 * Builds two jointed bodies from simple solids and describes them in Markdown. Constant tables
 * list the bones, and one function per body turns a part name into a mesh around the bone's pivot.
 * AddBody walks a table from top to bottom: the first bone that uses a part writes it as a file of
 * its own and adds its mesh to the assembled model, and later bones reuse that mesh index. The
 * part names tie tables and functions together, so a name changed in one must change in the other.
 */
#include <cmath>
#include <cstdio>
#include <map>

#include "catalogue.h"

namespace modelgen {

namespace {

// A bone of a body: where it sits on its parent and which part file rides on it.
struct Bone {
    // Becomes the node's name and the key by which child bones find it, so it must be unique
    // within its table.
    const char* name;
    const char* parent;  // "" for the root
    Vec3 offset;         // from the parent's origin, in the parent's axes (no bone is rotated)
    const char* part;    // file name without extension; mirrored bones share one part
};

// Humanoid robot, facing +z, its left at -x. Standing, the feet touch y = 0.
const Bone kRobotBones[] = {
    {"pelvis", "", {0, 0.94f, 0}, "pelvis"},
    {"spine", "pelvis", {0, 0.08f, 0}, "spine"},
    {"spine1", "spine", {0, 0.1f, 0}, "spine"},
    {"spine2", "spine1", {0, 0.1f, 0}, "spine"},
    {"chest", "spine2", {0, 0.1f, 0}, "chest"},
    {"neck", "chest", {0, 0.3f, 0}, "neck"},
    {"head", "neck", {0, 0.08f, 0}, "head"},
    {"upperArm_L", "chest", {-0.28f, 0.25f, 0}, "upper_arm"},
    {"lowerArm_L", "upperArm_L", {0, -0.3f, 0}, "lower_arm"},
    {"hand_L", "lowerArm_L", {0, -0.27f, 0}, "hand"},
    {"upperArm_R", "chest", {0.28f, 0.25f, 0}, "upper_arm"},
    {"lowerArm_R", "upperArm_R", {0, -0.3f, 0}, "lower_arm"},
    {"hand_R", "lowerArm_R", {0, -0.27f, 0}, "hand"},
    {"upperLeg_L", "pelvis", {-0.1f, -0.06f, 0}, "upper_leg"},
    {"lowerLeg_L", "upperLeg_L", {0, -0.42f, 0}, "lower_leg"},
    {"foot_L", "lowerLeg_L", {0, -0.4f, 0}, "foot"},
    {"upperLeg_R", "pelvis", {0.1f, -0.06f, 0}, "upper_leg"},
    {"lowerLeg_R", "upperLeg_R", {0, -0.42f, 0}, "lower_leg"},
    {"foot_R", "lowerLeg_R", {0, -0.4f, 0}, "foot"},
};

// Lion on all fours, facing +z, its left at -x. The spine runs forwards; the arms are the front
// legs and the legs the hind legs. Standing, the paws touch y = 0.
const Bone kLionBones[] = {
    {"pelvis", "", {0, 0.82f, -0.5f}, "pelvis"},
    {"spine", "pelvis", {0, 0.02f, 0.2f}, "spine"},
    {"spine1", "spine", {0, 0, 0.22f}, "spine"},
    {"spine2", "spine1", {0, 0, 0.22f}, "spine"},
    {"chest", "spine2", {0, 0.03f, 0.22f}, "chest"},
    {"neck", "chest", {0, 0.12f, 0.34f}, "neck"},
    {"head", "neck", {0, 0.12f, 0.2f}, "head"},
    {"upperArm_L", "chest", {-0.16f, -0.17f, 0.18f}, "upper_arm"},
    {"lowerArm_L", "upperArm_L", {0, -0.32f, 0}, "lower_arm"},
    {"hand_L", "lowerArm_L", {0, -0.3f, 0}, "hand"},
    {"upperArm_R", "chest", {0.16f, -0.17f, 0.18f}, "upper_arm"},
    {"lowerArm_R", "upperArm_R", {0, -0.32f, 0}, "lower_arm"},
    {"hand_R", "lowerArm_R", {0, -0.3f, 0}, "hand"},
    {"upperLeg_L", "pelvis", {-0.15f, -0.12f, -0.05f}, "upper_leg"},
    {"lowerLeg_L", "upperLeg_L", {0, -0.32f, 0}, "lower_leg"},
    {"foot_L", "lowerLeg_L", {0, -0.3f, 0}, "foot"},
    {"upperLeg_R", "pelvis", {0.15f, -0.12f, -0.05f}, "upper_leg"},
    {"lowerLeg_R", "upperLeg_R", {0, -0.32f, 0}, "lower_leg"},
    {"foot_R", "lowerLeg_R", {0, -0.3f, 0}, "foot"},
};

// Triangles are grouped by paint name and the writer makes one material per name, so paints used
// in the same body need distinct names. The fourth number is alpha; a value below 1 would make the
// material blend.
const Paint kSteel{"Steel", {0.56f, 0.62f, 0.7f, 1}};
const Paint kJoint{"Joint", {0.18f, 0.2f, 0.24f, 1}};
const Paint kAccent{"Accent", {0.95f, 0.55f, 0.12f, 1}};
const Paint kVisor{"Visor", {0.25f, 0.9f, 1.0f, 1}};

const Paint kFur{"Fur", {0.86f, 0.64f, 0.33f, 1}};
const Paint kBelly{"Belly", {0.95f, 0.82f, 0.58f, 1}};
const Paint kMane{"Mane", {0.55f, 0.28f, 0.1f, 1}};
const Paint kNose{"Nose", {0.16f, 0.1f, 0.08f, 1}};

// Coordinates are metres from the bone's pivot, and limb parts hang down along -y towards the next
// bone. Parts shared by left and right must stay symmetric in x, as the mesh is reused without
// mirroring. A name with no branch here returns a mesh without triangles.
MeshBuilder RobotPart(const std::string& part) {
    MeshBuilder m;
    if (part == "pelvis") {
        m.Box(kSteel, {0, 0, 0}, {0.34f, 0.16f, 0.22f});
        m.Box(kAccent, {0, 0.06f, 0}, {0.36f, 0.04f, 0.24f});
    } else if (part == "spine") {
        // Spans y = 0.005 to 0.095, so blocks on spine bones 0.1 apart show a 1 cm gap between
        // them.
        m.Box(kJoint, {0, 0.05f, 0}, {0.22f, 0.09f, 0.16f});
    } else if (part == "chest") {
        m.Box(kSteel, {0, 0.15f, 0}, {0.44f, 0.3f, 0.26f});
        m.Box(kAccent, {0, 0.17f, 0.135f}, {0.22f, 0.12f, 0.02f});
        m.Box(kSteel, {-0.22f, 0.25f, 0}, {0.1f, 0.1f, 0.2f});
        m.Box(kSteel, {0.22f, 0.25f, 0}, {0.1f, 0.1f, 0.2f});
    } else if (part == "neck") {
        m.Cylinder(kJoint, {0, 0.04f, 0}, 0.05f, 0.08f, 8);
    } else if (part == "head") {
        m.Box(kSteel, {0, 0.12f, 0}, {0.26f, 0.24f, 0.26f});
        m.Box(kVisor, {0, 0.14f, 0.13f}, {0.2f, 0.06f, 0.02f});
        m.Cylinder(kJoint, {0.08f, 0.28f, -0.04f}, 0.012f, 0.08f, 6);
        m.Sphere(kAccent, {0.08f, 0.33f, -0.04f}, {0.025f, 0.025f, 0.025f}, 6, 4);
    } else if (part == "upper_arm") {
        // A ball centred on the pivot keeps its place however the bone turns, so it bridges the
        // joint. The box ends at y = -0.28, and the ball of the next bone, at -0.3 with radius
        // 0.055, reaches up to -0.245.
        m.Sphere(kJoint, {0, 0, 0}, {0.07f, 0.07f, 0.07f}, 8, 5);
        m.Box(kSteel, {0, -0.15f, 0}, {0.1f, 0.26f, 0.1f});
    } else if (part == "lower_arm") {
        m.Sphere(kJoint, {0, 0, 0}, {0.055f, 0.055f, 0.055f}, 8, 5);
        m.Box(kSteel, {0, -0.14f, 0}, {0.09f, 0.24f, 0.09f});
        m.Box(kAccent, {0, -0.2f, 0}, {0.095f, 0.04f, 0.095f});
    } else if (part == "hand") {
        m.Box(kJoint, {0, -0.06f, 0}, {0.1f, 0.12f, 0.07f});
    } else if (part == "upper_leg") {
        m.Sphere(kJoint, {0, 0, 0}, {0.08f, 0.08f, 0.08f}, 8, 5);
        m.Box(kSteel, {0, -0.21f, 0}, {0.14f, 0.36f, 0.14f});
    } else if (part == "lower_leg") {
        m.Sphere(kJoint, {0, 0, 0}, {0.065f, 0.065f, 0.065f}, 8, 5);
        m.Box(kSteel, {0, -0.2f, 0}, {0.12f, 0.34f, 0.12f});
        m.Box(kAccent, {0, -0.08f, 0.065f}, {0.08f, 0.1f, 0.02f});
    } else if (part == "foot") {
        // The ankle stands at 0.94 - 0.06 - 0.42 - 0.4 = 0.06 and this box reaches 0.06 below it,
        // which puts the sole on y = 0. A changed leg offset needs a matching change of the pelvis
        // height.
        m.Box(kJoint, {0, -0.03f, 0.05f}, {0.14f, 0.06f, 0.24f});
    }
    return m;
}

// Takes the same part names as RobotPart, but the limbs have no joint balls: the upper blocks run
// 1 cm past the next pivot instead.
MeshBuilder LionPart(const std::string& part) {
    MeshBuilder m;
    if (part == "pelvis") {
        m.Box(kFur, {0, 0, 0}, {0.42f, 0.38f, 0.4f});
        // The tail rises backwards from the rump and ends in a dark tuft.
        m.Cylinder(kFur, {0, 0.08f, -0.38f}, 0.03f, 0.4f, 6, {-60, 0, 0});
        // Turned by -60 degrees about x, the tail's far end, 0.2 from its centre, lands at y =
        // 0.08 + 0.2 * cos 60 = 0.18 and z = -0.38 - 0.2 * sin 60 = -0.55, so the tuft has to sit
        // there.
        m.Sphere(kMane, {0, 0.2f, -0.56f}, {0.06f, 0.06f, 0.08f}, 6, 4);
    } else if (part == "spine") {
        // 0.23 long on bones 0.22 apart, so neighbouring blocks overlap by 1 cm and the back has
        // no gaps at rest.
        m.Box(kFur, {0, 0, 0.11f}, {0.4f, 0.36f, 0.23f});
        m.Box(kBelly, {0, -0.17f, 0.11f}, {0.3f, 0.04f, 0.22f});
    } else if (part == "chest") {
        m.Box(kFur, {0, 0, 0.18f}, {0.46f, 0.46f, 0.36f});
        m.Box(kBelly, {0, -0.22f, 0.18f}, {0.34f, 0.04f, 0.3f});
    } else if (part == "neck") {
        m.Box(kMane, {0, 0.05f, 0.04f}, {0.56f, 0.56f, 0.3f});
    } else if (part == "head") {
        m.Sphere(kMane, {0, 0.02f, 0.0f}, {0.34f, 0.34f, 0.16f}, 10, 6);
        m.Box(kFur, {0, 0, 0.12f}, {0.32f, 0.3f, 0.28f});
        m.Box(kBelly, {0, -0.06f, 0.3f}, {0.2f, 0.14f, 0.14f});
        m.Box(kNose, {0, -0.01f, 0.375f}, {0.08f, 0.05f, 0.02f});
        m.Box(kNose, {-0.08f, 0.06f, 0.265f}, {0.04f, 0.04f, 0.02f});
        m.Box(kNose, {0.08f, 0.06f, 0.265f}, {0.04f, 0.04f, 0.02f});
        m.Box(kFur, {-0.13f, 0.17f, 0.08f}, {0.07f, 0.07f, 0.04f});
        m.Box(kFur, {0.13f, 0.17f, 0.08f}, {0.07f, 0.07f, 0.04f});
    } else if (part == "upper_arm") {
        m.Box(kFur, {0, -0.16f, 0}, {0.14f, 0.34f, 0.16f});
    } else if (part == "lower_arm") {
        m.Box(kFur, {0, -0.15f, 0}, {0.11f, 0.3f, 0.12f});
    } else if (part == "hand") {
        m.Box(kBelly, {0, -0.04f, 0.03f}, {0.15f, 0.08f, 0.2f});
    } else if (part == "upper_leg") {
        m.Box(kFur, {0, -0.16f, 0}, {0.16f, 0.34f, 0.22f});
    } else if (part == "lower_leg") {
        m.Box(kFur, {0, -0.15f, 0}, {0.11f, 0.3f, 0.12f});
    } else if (part == "foot") {
        // The hind ankle is at 0.82 - 0.12 - 0.32 - 0.3 = 0.08 and the front one at 0.87 - 0.17 -
        // 0.32 - 0.3 = 0.08, which is how far a paw reaches below its pivot.
        m.Box(kBelly, {0, -0.04f, 0.03f}, {0.15f, 0.08f, 0.2f});
    }
    return m;
}

std::string Format(Vec3 v) {
    char buf[96];
    // Adding 0.0f turns a negative zero into a plain one, which would otherwise print as -0.00.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x + 0.0f, v.y + 0.0f, v.z + 0.0f);
    return buf;
}

// The box holding every vertex of a mesh, as "min .. max".
std::string Extent(const MeshBuilder& m) {
    // Starts inside out, so that the first vertex sets both corners; a mesh without vertices keeps
    // these values.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Primitive& p : m.Primitives())
        for (size_t i = 0; i < p.positions.size(); i += 3) {
            lo = {std::fmin(lo.x, p.positions[i]), std::fmin(lo.y, p.positions[i + 1]),
                  std::fmin(lo.z, p.positions[i + 2])};
            hi = {std::fmax(hi.x, p.positions[i]), std::fmax(hi.y, p.positions[i + 1]),
                  std::fmax(hi.z, p.positions[i + 2])};
        }
    return Format(lo) + " .. " + Format(hi);
}

// N is deduced from the array, so a table can grow with no count to update. The robot's 19 bones
// share 11 parts, which gives 12 outputs.
template <size_t N>
void AddBody(const std::string& folder, const Bone (&bones)[N], MeshBuilder (*makePart)(const std::string&),
             std::vector<Output>& out, std::string& doc) {
    Model assembled;
    std::map<std::string, int> meshOfPart, nodeOfBone;
    doc += "| bone | parent | offset from parent (m) | part file | part extent about the pivot (m) |\n";
    doc += "|---|---|---|---|---|\n";
    for (const Bone& b : bones) {
        std::string part = b.part;
        if (!meshOfPart.count(part)) {
            // The part's own file gets a copy first; the move into the assembled body comes last,
            // because it gives the mesh away.
            MeshBuilder mesh = makePart(part);
            Output single;
            single.path = folder + "/" + part + ".glb";
            single.model.AddNode(part, {}, -1, single.model.AddMesh(mesh));
            out.push_back(std::move(single));
            meshOfPart[part] = assembled.AddMesh(std::move(mesh));
        }
        // An empty parent makes a root. For a parent that has no node yet, at() throws, so parents
        // must stand above their children in the table.
        const int parent = *b.parent ? nodeOfBone.at(b.parent) : -1;
        nodeOfBone[b.name] = assembled.AddNode(b.name, b.offset, parent, meshOfPart[part]);
        // The extent is read back from the assembled model, as the local mesh exists only for the
        // first bone of a part. The model may therefore be moved out only after the loop.
        doc += std::string("| ") + b.name + " | " + (*b.parent ? b.parent : "-") + " | " + Format(b.offset) +
               " | " + folder + "/" + part + ".glb | " +
               Extent(assembled.meshes[static_cast<size_t>(meshOfPart[part])]) + " |\n";
    }
    // "bodies/robot" gives "robot"; a folder without a slash is used whole, since npos + 1 wraps
    // to 0.
    const std::string name = folder.substr(folder.rfind('/') + 1);
    out.push_back({folder + "/" + name + ".glb", std::move(assembled)});
}

}  // namespace

// Each heading goes in before its AddBody call, which appends the table straight after it. The
// blank line that ends the heading text is needed for Markdown to see a table.
void AddBodies(std::vector<Output>& out, std::string& doc) {
    doc += "## Robot (`bodies/robot/`)\n\nA humanoid about 1.96 m tall, standing on y = 0.\n\n";
    AddBody("bodies/robot", kRobotBones, RobotPart, out, doc);
    doc +=
        "\n## Lion (`bodies/lion/`)\n\nOn all fours, about 1.2 m to the top of the mane, 1.9 m long; the "
        "spine "
        "bones run forwards (+z), the arms are the front legs and the legs the hind legs.\n\n";
    AddBody("bodies/lion", kLionBones, LionPart, out, doc);
}

}  // namespace modelgen
