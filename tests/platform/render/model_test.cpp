// Model files: the generator's models import with their tree, colours and facing; malformed and
// hostile files fail with the file's name; a ModelAsset shows its model in a world.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "render/components.h"
#include "render/model.h"
#include "runtime/runtime.h"

namespace ironpaw {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Puts the importer through two kinds of input, the project's own .glb files and small glTF texts
// built in memory, then shows imported models in a world. Triangle() yields a valid one-triangle
// file and the failure cases each alter it, so a refusal comes from that change. ModelFiles
// supplies a temporary folder for tests that need real files. ModelWorld extends it with asset
// records, a camera and a log sink, and its Place() takes a record through loading to an active
// object. The tests then read render counts after a tick.
const fs::path kModels = fs::path(IRONPAW_SOURCE_DIR) / "assets" / "models";

// Records a failure but returns an empty model, because the ASSERT macros cannot be used in a
// function that returns a value. The calling test goes on, so it must check for parts or nodes
// before it indexes them.
ModelData MustImport(const fs::path& path) {
    Result<ModelData> r = ImportModel(path.string());
    if (!r) ADD_FAILURE() << r.GetError().message;
    return r ? std::move(r).Get() : ModelData{};
}

// The pointer leads into m.nodes and lasts only as long as that vector is neither changed nor
// destroyed. With duplicate names the first node wins, and an unknown name gives null.
const ModelData::Node* FindNode(const ModelData& m, const std::string& name) {
    for (const ModelData::Node& n : m.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

TEST(ModelImport, EveryGeneratedModelImportsWithOutwardFacingTriangles) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kModels)) {
        if (entry.path().extension() != ".glb") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        ModelData m = MustImport(entry.path());
        ASSERT_FALSE(m.parts.empty());
        for (const ModelData::Part& part : m.parts) {
            ASSERT_TRUE(part.mesh->IsValid());
            // After the change of axes each triangle still winds about its own normal.
            const auto& v = part.mesh->vertices;
            const auto& ix = part.mesh->indices;
            for (size_t i = 0; i < ix.size(); i += 3) {
                // The cross product of two edges from the first corner points to the side set by
                // the winding order, and its length is twice the triangle's area.
                const Vector3 face = Vector3::Cross(v[ix[i + 1]].position - v[ix[i]].position,
                                                    v[ix[i + 2]].position - v[ix[i]].position);
                // A squared length under 1e-12 means a cross product shorter than 1e-6. The
                // direction of such a sliver is mostly rounding error, so its sign would prove
                // nothing.
                if (face.SqrMagnitude() < 1e-12f) continue;
                // A positive dot product puts the face direction and the first corner's normal
                // less than 90 degrees apart. Smooth normals may lean away from the face, so
                // equality is not asked for. Dividing i by 3 turns the index offset into a
                // triangle number.
                ASSERT_GT(Vector3::Dot(face, v[ix[i]].normal), 0) << "triangle " << i / 3;
            }
        }
    }
    // Without a minimum count the test would pass on a folder with no .glb files, as the loop
    // would check nothing.
    EXPECT_GT(files, 30);
}

TEST(ModelImport, BodiesKeepTheirBonesSidesAndColours) {
    ModelData robot = MustImport(kModels / "bodies/robot/robot.glb");
    for (const char* bone : {"pelvis", "spine", "spine1", "spine2", "chest", "neck", "head", "upperArm_L",
                             "lowerArm_L", "hand_L", "upperArm_R", "upperLeg_L", "lowerLeg_R", "foot_R"})
        EXPECT_NE(FindNode(robot, bone), nullptr) << bone;
    // Fatal, because the next line reads roots[0]. Roots and children are stored as indices into
    // nodes, not as pointers.
    ASSERT_EQ(robot.roots.size(), 1u);
    EXPECT_EQ(robot.nodes[static_cast<size_t>(robot.roots[0])].name, "pelvis");
    // The body's left is at -x in the engine's axes.
    EXPECT_LT(FindNode(robot, "upperArm_L")->position.x, 0);
    // Both arms are checked so that a mirrored x axis, which would swap left and right, cannot
    // pass.
    EXPECT_GT(FindNode(robot, "upperArm_R")->position.x, 0);
    EXPECT_NEAR(FindNode(robot, "pelvis")->position.y, 0.94f, 1e-5f);
    // Stays false when no part uses the material, so a lost material name fails as surely as a
    // wrong colour. If several parts carry the name, the last one decides.
    bool steel = false;
    for (const ModelData::Part& p : robot.parts)
        if (p.material == "Steel") steel = std::fabs(p.color.r - 0.56f) < 1e-4f && p.color.a == 1;
    EXPECT_TRUE(steel);

    // The car's headlamps are at its front (+z), the tail lamps at its back.
    ModelData car = MustImport(kModels / "vehicles/car_body.glb");
    for (const ModelData::Part& p : car.parts) {
        if (p.material != "Lamp" && p.material != "TailLamp") continue;
        // The first vertex stands for the whole part, which is enough to tell front from back when
        // a lamp lies on one side of z = 0.
        const float z = p.mesh->vertices[0].position.z;
        // Comparing two booleans covers both directions at once: a Lamp must have z above 0, and a
        // TailLamp must not.
        EXPECT_EQ(z > 0, p.material == "Lamp") << p.material;
    }
}

TEST(ModelImport, TurretAndDoorKeepTheirMovingNodes) {
    ModelData turret = MustImport(kModels / "enemies/turret.glb");
    const ModelData::Node* head = FindNode(turret, "Head");
    ASSERT_NE(head, nullptr);
    // The barrel must hang under the head, so that turning the head node carries it along. A
    // flattened tree would leave this list empty.
    ASSERT_EQ(head->children.size(), 1u);
    EXPECT_EQ(turret.nodes[static_cast<size_t>(head->children[0])].name, "Barrel");
    EXPECT_NE(FindNode(turret, "Muzzle"), nullptr);
    ModelData door = MustImport(kModels / "props/door.glb");
    ASSERT_NE(FindNode(door, "Panel"), nullptr);
    // The offset has to remain on the node itself. If it were baked into the vertices the node
    // would sit at x = 0 and fail here.
    EXPECT_NEAR(FindNode(door, "Panel")->position.x, -0.5f, 1e-5f);
}

TEST(ModelImport, EmbeddedTextureComesWithItsPart) {
    ModelData crate = MustImport(kModels / "props/crate.glb");
    // With exactly one image, 0 is the only valid index a part can hold, which is what the loop
    // below looks for.
    ASSERT_EQ(crate.images.size(), 1u);
    EXPECT_EQ(crate.images[0]->width, 64);
    bool textured = false;
    for (const ModelData::Part& p : crate.parts)
        if (p.image == 0) textured = true;
    EXPECT_TRUE(textured);
}

// ---- Malformed and hostile files ----------------------------------------------------------

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each three bytes form a 24-bit number that is cut into four 6-bit digits, and a short last
    // group is padded with '='. The single byte 77 gives digits 19 and 16, so the output is
    // "TQ==". The 44-byte triangle buffer leaves a group of two and ends in one '='.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// One triangle: positions (36 bytes) then three 16-bit indices, in an embedded buffer.
std::vector<uint8_t> TriangleBuffer(float firstX = 0) {
    const float pos[9] = {firstX, 0, 0, 1, 0, 0, 0, 1, 0};
    // Only three indices are used. The fourth fills the buffer up to 44 bytes, while the index
    // view in Triangle() covers just 6 bytes from offset 36.
    const uint16_t idx[4] = {0, 1, 2, 0};
    std::vector<uint8_t> b(44);
    // Values are copied in the machine's own byte order. glTF buffers are little-endian, so this
    // fits a little-endian host.
    std::memcpy(b.data(), pos, 36);
    std::memcpy(b.data() + 36, idx, 8);
    return b;
}

// Returns editable JSON rather than text, so a test can break one field before dumping it. The
// views and accessors expect the layout of TriangleBuffer(): 36 bytes of positions, then the
// indices.
Json Triangle(const std::vector<uint8_t>& buffer = TriangleBuffer()) {
    Json j = Json::parse(R"({
      "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "tri", "mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0, 1]}}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
         "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                      {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
      "buffers": [{"byteLength": 44}]
    })");
    // Replaces the placeholder entry as a whole, so the declared length always equals the number
    // of bytes encoded in the URI.
    j["buffers"][0] = Json{{"byteLength", buffer.size()},
                           {"uri", "data:application/octet-stream;base64," + Base64(buffer)}};
    return j;
}

// Copies by iterator and not through a C string, so zero bytes inside the text survive. The
// damaged binary header below depends on that.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(ModelImport, AMinimalTextFileImportsItsTriangleAndColour) {
    Result<ModelData> r = ImportModelBytes("tri.gltf", Bytes(Triangle().dump()));
    ASSERT_TRUE(r) << r.GetError().message;
    ASSERT_EQ(r.Get().parts.size(), 1u);
    EXPECT_EQ(r.Get().parts[0].mesh->TriangleCount(), 1u);
    EXPECT_FLOAT_EQ(r.Get().parts[0].color.g, 0.5f);
    // The file has no normals: they are made from the triangle, which lies in the xy plane.
    EXPECT_NEAR(std::fabs(r.Get().parts[0].mesh->vertices[0].normal.z), 1, 1e-5f);
}

TEST(ModelImport, MalformedFilesFailNamingTheFile) {
    // JSON has no way to write NaN, so this value travels in the binary buffer as the first
    // vertex's x, while the accessor's declared min and max stay ordinary numbers.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<std::string()> file;
        const char* reason;
    };
    // Wraps a change into a function that builds its file when called. Both arguments are captured
    // by value, since they are gone by the time the loop runs the function.
    auto edit = [](std::function<void(Json&)> change, std::vector<uint8_t> buffer = TriangleBuffer()) {
        return [change, buffer] {
            Json j = Triangle(buffer);
            change(j);
            return j.dump();
        };
    };
    // The brackets balance, so this is well-formed JSON. Only a limit on depth can refuse it, and
    // that limit must lie below these 200 levels.
    std::string deep =
        R"({"asset": {"version": "2.0"}, "extras": )" + std::string(200, '[') + std::string(200, ']') + "}";
    const Case cases[] = {
        {"not JSON", [] { return std::string("this is not a model"); }, ""},
        {"accessor past its view", edit([](Json& j) { j["accessors"][0]["count"] = 1000; }), ""},
        {"view past its buffer", edit([](Json& j) { j["bufferViews"][0]["byteLength"] = 4000; }), ""},
        {"missing buffer view", edit([](Json& j) { j["accessors"][0]["bufferView"] = 9; }), ""},
        {"stride below the element", edit([](Json& j) { j["bufferViews"][0]["byteStride"] = 4; }), "stride"},
        {"index past the vertices", edit([](Json& j) {
             // Reads the position floats as 32-bit indices. Offset 12 skips the first vertex, so
             // the first index is the bit pattern of 1.0f, 1065353216, far beyond 3 vertices. The
             // 12 bytes read end at 24 of 36, so the accessor itself stays within its view and
             // only the index values are wrong.
             j["accessors"][1] = Json{{"bufferView", 0},
                                      {"byteOffset", 12},
                                      {"componentType", 5125},
                                      {"count", 3},
                                      {"type", "SCALAR"}};
         }),
         "past its 3 vertices"},
        {"positions as integers", edit([](Json& j) { j["accessors"][0]["componentType"] = 5123; }), ""},
        {"missing child", edit([](Json& j) { j["nodes"][0]["children"] = {5}; }), "does not exist"},
        {"own child", edit([](Json& j) { j["nodes"][0]["children"] = {0}; }), "more than one parent"},
        {"cycle of nodes", edit([](Json& j) {
             // Each node has exactly one parent here, so counting parents finds nothing wrong. The
             // expected message instead concerns a scene root, node 0, that is also somebody's
             // child.
             j["nodes"] = Json::parse(R"([{"children": [1]}, {"children": [0], "mesh": 0}])");
         }),
         "has a parent"},
        {"missing mesh", edit([](Json& j) { j["nodes"][0]["mesh"] = 4; }), ""},
        {"missing material", edit([](Json& j) { j["meshes"][0]["primitives"][0]["material"] = 3; }), ""},
        {"position not finite", edit([](Json&) {}, TriangleBuffer(nan)), "not finite"},
        {"lines only", edit([](Json& j) { j["meshes"][0]["primitives"][0]["mode"] = 1; }), "no triangles"},
        {"deep nesting", [deep] { return deep; }, "nests deeper"},
        {"damaged binary header",
         [] {
             // A header whose JSON chunk claims 2 GiB.
             static const char bytes[] =
                 "glTF\x02\0\0\0\x16\0\0\0\xff\xff\xff\x7f"
                 "JSON{}";
             // The explicit size keeps the zeros inside the header and drops only the terminator.
             // The total length field, 0x16, is the true 22 bytes, so the chunk length is the one
             // false value. Adding even the header size to 0x7fffffff would overflow a signed
             // 32-bit number.
             return std::string(bytes, sizeof bytes - 1);
         },
         "binary header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case goes in under a .gltf name, the binary one included, so the binary form has
        // to be recognised by its content.
        Result<ModelData> r = ImportModelBytes("bad.gltf", Bytes(c.file()));
        // Fatal, because the error may be read only from a failed result. It also ends the loop,
        // so later cases do not run after a file that was wrongly accepted.
        ASSERT_FALSE(r);
        EXPECT_NE(r.GetError().message.find("model 'bad.gltf': "), std::string::npos) << r.GetError().message;
        EXPECT_NE(r.GetError().message.find(c.reason), std::string::npos) << r.GetError().message;
    }
}

class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the folder
        // after each.
        dir = fs::temp_directory_path() / ("ironpaw-model-" + std::to_string(getpid()));
        fs::create_directories(dir / "assets" / "models");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const fs::path& relative, const std::string& text) {
        const fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps buffer bytes from being altered as line ends.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir;
};

TEST_F(ModelFiles, ExternalFilesMustStayInsideTheModelsFolder) {
    const std::vector<uint8_t> buffer = TriangleBuffer();
    Write("assets/models/tri.bin", std::string(buffer.begin(), buffer.end()));
    // Holds the same valid bytes as the inner file, so a refusal can only be due to where the file
    // lies.
    Write("outside.bin", std::string(buffer.begin(), buffer.end()));
    // Overwrites the same tri.gltf on every call, with only the URI changed. The declared length
    // still fits, as both .bin files have the size of the embedded buffer.
    auto withUri = [&](const std::string& uri) {
        Json j = Triangle();
        j["buffers"][0]["uri"] = uri;
        return Write("assets/models/tri.gltf", j.dump());
    };
    const fs::path root = dir / "assets";
    Result<ModelData> inside = ImportModel(withUri("tri.bin").string(), root.string());
    EXPECT_TRUE(inside) << inside.GetError().message;
    // All three lead to the same existing file: by climbing two folders from assets/models, by an
    // absolute path, and by climbing with each dot written as %2e. The last shows that the check
    // must apply to the decoded path.
    for (const std::string& uri : std::vector<std::string>{
             "../../outside.bin", (dir / "outside.bin").string(), "%2e%2e/%2e%2e/outside.bin"}) {
        SCOPED_TRACE(uri);
        Result<ModelData> r = ImportModel(withUri(uri).string(), root.string());
        ASSERT_FALSE(r);
        EXPECT_NE(r.GetError().message.find("tri.gltf"), std::string::npos) << r.GetError().message;
    }
}

TEST_F(ModelFiles, AFileOverTheCapIsRefusedBeforeItIsRead) {
    const fs::path big = dir / "assets/models/big.glb";
    std::ofstream(big).close();
    // One byte over the cap is the smallest size that must fail.
    fs::resize_file(big, kMaxModelFileBytes + 1);  // sparse: nothing is written
    Result<ModelData> r = ImportModel(big.string());
    ASSERT_FALSE(r);
    EXPECT_NE(r.GetError().message.find("big.glb"), std::string::npos);
    EXPECT_NE(r.GetError().message.find("at most 64 MiB"), std::string::npos);
    // A folder can be named where a file is expected, and must come back as an error too.
    Result<ModelData> folder = ImportModel((dir / "assets").string());
    EXPECT_FALSE(folder);
}

// ---- In a world ---------------------------------------------------------------------------------

class ModelWorld : public ModelFiles {
protected:
    void SetUp() override {
        // Must come first, since it creates the folder that the copies and records below go into.
        ModelFiles::SetUp();
        Log::SetConsoleEnabled(false);
        fs::copy_file(kModels / "props/crate.glb", dir / "assets/models/crate.glb");
        Write("assets/models/crate.asset", "type: ironpaw.ModelAsset\nfile: models/crate.glb\n");
        Write("assets/models/broken.glb", "glTF but not really");
        Write("assets/models/broken.asset", "type: ironpaw.ModelAsset\nfile: models/broken.glb\n");
        // Asset paths are relative to this root, both the record names given to Place() and the
        // file entries inside the records.
        world.Assets().SetRoot((dir / "assets").string());
        world.CreateScene("test");
        const Vector3 eye{0, 3, -6};
        system.SetCamera(Matrix4x4::View(eye, Quaternion::LookRotation(-eye)),
                         Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 100));
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        ModelFiles::TearDown();
    }
    // The object stays inactive until the model is set, so activation finds the component
    // complete. The world owns the object, and the returned reference is good only while it
    // exists.
    ModelInstance& Place(const std::string& record) {
        std::vector<LoadError> errors;
        auto model = world.Assets().Load<ModelAsset>(record, &errors);
        // This must hold for the broken record as well: a bad .glb does not show up among the
        // record's load errors, but in the log.
        EXPECT_TRUE(model && errors.empty());
        SceneObject& o = world.CreateObject("holder");
        o.SetActive(false);
        auto& instance = o.AddComponent<ModelInstance>();
        instance.model = model;
        o.SetActive(true);
        return instance;
    }
    World world;
    // Declared after world because it refers into it. Likewise guard follows sink, so that on
    // destruction the guard goes before the sink it was given.
    RenderSystem& system = world.GetSystem<RenderSystem>();
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

TEST_F(ModelWorld, AnInstanceShowsEveryPartWithItsTexture) {
    // Uploads are compared as a difference, so anything the renderer uploaded earlier does not
    // count.
    const uint64_t uploads = system.GetRenderer().TextureUploads();
    ModelInstance& crate = Place("models/crate.asset");
    ASSERT_TRUE(crate.instance);
    EXPECT_EQ(crate.instance->Name(), "crate");
    ASSERT_EQ(crate.instance->ChildCount(), 1u);
    // The file's two parts, planks and posts, become two renderers on a single child object.
    EXPECT_EQ(crate.instance->Child(0).GetComponents<ModelMeshRenderer>().size(), 2u);
    world.Tick(1.0f / 60);
    EXPECT_EQ(system.Stats().meshesSubmitted, 2);
    EXPECT_EQ(system.Stats().opaqueDrawCalls, 2);  // planks (textured) and posts
    EXPECT_EQ(system.GetRenderer().TextureUploads(), uploads + 1);

    // A second crate and a copy of the first share the meshes and the picture.
    Place("models/crate.asset");
    SceneObject* copy = world.Instantiate(crate.Object(), {3, 0, 0}, Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ChildCount(), 1u);  // the copy keeps the model it holds and makes no other
    world.Tick(1.0f / 60);
    // Three crates of two parts each give 6 meshes, still in 2 draws, because instances of the
    // same part are drawn together.
    EXPECT_EQ(system.Stats().meshesSubmitted, 6);
    EXPECT_EQ(system.Stats().opaqueDrawCalls, 2);
    EXPECT_EQ(system.GetRenderer().TextureUploads(), uploads + 1);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
}

TEST_F(ModelWorld, ABrokenModelLogsItsFileOnceAndShowsNothing) {
    ModelInstance& a = Place("models/broken.asset");
    // The second placement must find the failure remembered. Importing again would log a second
    // error and break the count below.
    Place("models/broken.asset");
    EXPECT_FALSE(a.instance);
    world.Tick(1.0f / 60);
    EXPECT_EQ(system.Stats().meshesSubmitted, 0);
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "broken.glb"));
}

}  // namespace
}  // namespace ironpaw
