/*
 * Collects meshes and nodes in a Model and turns them into the bytes of a binary glTF file.
 * WriteGlb fills two things side by side: a JSON tree and one binary buffer, to which images,
 * vertex data and indices are appended. The helpers link them by index, each returning the
 * position of the entry it has just pushed. Coordinates stay in the engine's axes until the writer
 * mirrors copies of them, so the model itself is left unchanged. The JSON can be dumped only once
 * the buffer is complete, because it states the buffer's length.
 */
#include "glb_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace modelgen {

using Json = nlohmann::ordered_json;

// The parent must have been added already, since its index is used at once. Each new node goes
// into exactly one list, its parent's children or the roots, and indices stay valid because nodes
// are only appended here.
int Model::AddNode(const std::string& name, Vec3 translation, int parent, int mesh, Vec3 euler) {
    Node n;
    n.name = name;
    n.translation = translation;
    n.euler = euler;
    n.mesh = mesh;
    nodes.push_back(n);
    const int index = static_cast<int>(nodes.size() - 1);
    if (parent >= 0)
        nodes[static_cast<size_t>(parent)].children.push_back(index);
    else
        roots.push_back(index);
    return index;
}

int Model::AddMesh(MeshBuilder mesh) {
    meshes.push_back(std::move(mesh));
    return static_cast<int>(meshes.size() - 1);
}

// Counts each stored mesh once, however many nodes show it: an arm mesh shared by left and right
// adds its triangles a single time.
size_t Model::TriangleCount() const {
    size_t n = 0;
    for (const MeshBuilder& m : meshes)
        n += m.TriangleCount();
    return n;
}

namespace {

constexpr float kPi = 3.14159265358979f;

// The file format is right-handed with +x to the model's left; the engine is left-handed with +x to
// its right. Mirroring x maps one onto the other; triangle windings and rotations follow.
struct Quat {
    float x, y, z, w;
};
// The product turns by b first and then by a, which is why FromEuler puts the z turn innermost.
Quat Mul(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Quat FromEuler(Vec3 e) {
    auto axis = [](float deg, int which) {
        // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives h = 0.785 and
        // a sine of 0.707.
        const float h = deg * kPi / 360;
        Quat q{0, 0, 0, std::cos(h)};
        (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(h);
        return q;
    };
    return Mul(axis(e.y, 1), Mul(axis(e.x, 0), axis(e.z, 2)));  // z first, then x, then y
}

class BinaryBuffer {
public:
    // Appends bytes aligned to 4 and returns the buffer view's index.
    int Add(const void* data, size_t size, Json& views, int target) {
        // Padding goes in before the data and is not part of any view's length. After 6 bytes of
        // indices, two zeros follow and the next view starts at offset 8.
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Json view{{"buffer", 0}, {"byteOffset", bytes_.size()}, {"byteLength", size}};
        // Images pass 0 and get no target, as glTF defines targets only for vertex and index data.
        if (target) view["target"] = target;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        views.push_back(view);
        return static_cast<int>(views.size() - 1);
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;

// Values are stored one vertex after another, so the count is the number of floats divided by the
// width: 12 floats of a VEC3 make 4 vertices.
int AddFloatAccessor(const std::vector<float>& values, int width, const char* type, bool bounds,
                     BinaryBuffer& bin, Json& gltf) {
    const int view = bin.Add(values.data(), values.size() * sizeof(float), gltf["bufferViews"], kArrayBuffer);
    Json acc{{"bufferView", view},
             {"componentType", kFloat},
             {"count", values.size() / static_cast<size_t>(width)},
             {"type", type}};
    // glTF requires min and max for positions. The remainder picks the component: value 4 of a
    // VEC3 is the y of the second vertex, as 4 % 3 = 1.
    if (bounds) {
        std::vector<float> lo(static_cast<size_t>(width), 1e30f), hi(static_cast<size_t>(width), -1e30f);
        for (size_t i = 0; i < values.size(); ++i) {
            lo[i % width] = std::min(lo[i % width], values[i]);
            hi[i % width] = std::max(hi[i % width], values[i]);
        }
        acc["min"] = lo;
        acc["max"] = hi;
    }
    gltf["accessors"].push_back(acc);
    return static_cast<int>(gltf["accessors"].size() - 1);
}

int AddIndexAccessor(const std::vector<uint32_t>& indices, size_t vertexCount, BinaryBuffer& bin,
                     Json& gltf) {
    int view;
    int type;
    // With 65535 vertices the highest index is 65534. One vertex more would need 65535, which glTF
    // forbids as a 16-bit index because it is the primitive restart value.
    if (vertexCount <= 65535) {
        std::vector<uint16_t> narrow(indices.begin(), indices.end());
        view = bin.Add(narrow.data(), narrow.size() * 2, gltf["bufferViews"], kElementArrayBuffer);
        type = kUnsignedShort;
    } else {
        view = bin.Add(indices.data(), indices.size() * 4, gltf["bufferViews"], kElementArrayBuffer);
        type = kUnsignedInt;
    }
    gltf["accessors"].push_back(
        Json{{"bufferView", view}, {"componentType", type}, {"count", indices.size()}, {"type", "SCALAR"}});
    return static_cast<int>(gltf["accessors"].size() - 1);
}

// The encoder hands over its output through a callback, and the sink appends it to the vector
// passed as context. The picture must hold width * height * 4 bytes, with no padding between rows.
std::vector<uint8_t> EncodePng(const TextureImage& image) {
    std::vector<uint8_t> out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        auto* p = static_cast<const uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return out;
}

// The name alone decides: a second paint of the same name gets the first one's material, whatever
// its colour or texture. The map lasts for one file, so meshes of a model share materials.
int MaterialFor(const Paint& paint, std::map<std::string, int>& materials, Json& gltf) {
    auto it = materials.find(paint.name);
    if (it != materials.end()) return it->second;
    // Metalness is written out because glTF takes a missing value as 1, fully metallic.
    Json pbr{{"baseColorFactor", {paint.rgba[0], paint.rgba[1], paint.rgba[2], paint.rgba[3]}},
             {"metallicFactor", 0.0},
             {"roughnessFactor", 0.8}};
    if (paint.texture >= 0) pbr["baseColorTexture"] = Json{{"index", paint.texture}};
    Json m{{"name", paint.name}, {"pbrMetallicRoughness", pbr}};
    // Without this the default mode is opaque and the alpha would be ignored.
    if (paint.rgba[3] < 1) m["alphaMode"] = "BLEND";
    gltf["materials"].push_back(m);
    const int index = static_cast<int>(gltf["materials"].size() - 1);
    materials[paint.name] = index;
    return index;
}

Json MeshJson(const MeshBuilder& mesh, std::map<std::string, int>& materials, BinaryBuffer& bin, Json& gltf) {
    Json primitives = Json::array();
    for (const Primitive& p : mesh.Primitives()) {
        std::vector<float> positions = p.positions, normals = p.normals;
        for (size_t i = 0; i < positions.size(); i += 3) {
            positions[i] = -positions[i];
            normals[i] = -normals[i];
        }
        std::vector<uint32_t> indices = p.indices;
        // Mirroring x turns each triangle inside out, and swapping two corners turns it back. For
        // (0,0,0), (1,0,0), (0,1,0) the normal is +z; with x negated it becomes -z, and after the
        // swap +z again.
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
        // Texture coordinates run from the top of the image in the file.
        std::vector<float> uvs = p.uvs;
        for (size_t i = 1; i < uvs.size(); i += 2)
            uvs[i] = 1 - uvs[i];
        Json attributes{{"POSITION", AddFloatAccessor(positions, 3, "VEC3", true, bin, gltf)},
                        {"NORMAL", AddFloatAccessor(normals, 3, "VEC3", false, bin, gltf)}};
        if (p.paint.texture >= 0)
            attributes["TEXCOORD_0"] = AddFloatAccessor(uvs, 2, "VEC2", false, bin, gltf);
        primitives.push_back(Json{{"attributes", attributes},
                                  {"indices", AddIndexAccessor(indices, positions.size() / 3, bin, gltf)},
                                  {"material", MaterialFor(p.paint, materials, gltf)},
                                  {"mode", 4}});
    }
    return Json{{"primitives", primitives}};
}

}  // namespace

bool WriteGlb(const Model& model, const std::string& path, std::string& error) {
    // The ordered JSON type keeps keys in the order they are set, so the order of these statements
    // shows in the file's bytes.
    Json gltf;
    gltf["asset"] = Json{{"version", "2.0"}, {"generator", "ironpaw-modelgen"}};
    gltf["scene"] = 0;
    gltf["scenes"] = Json::array({Json{{"nodes", model.roots}}});
    gltf["accessors"] = Json::array();
    gltf["bufferViews"] = Json::array();
    gltf["materials"] = Json::array();
    BinaryBuffer bin;
    std::map<std::string, int> materials;

    // Texture i always points to image i, so a paint's texture number is simply an index into the
    // model's images.
    for (size_t i = 0; i < model.images.size(); ++i) {
        const std::vector<uint8_t> png = EncodePng(model.images[i]);
        const int view = bin.Add(png.data(), png.size(), gltf["bufferViews"], 0);
        gltf["images"].push_back(Json{{"bufferView", view}, {"mimeType", "image/png"}});
        gltf["textures"].push_back(Json{{"source", static_cast<int>(i)}, {"sampler", 0}});
    }
    if (!model.images.empty())
        gltf["samplers"] = Json::array({Json{{"magFilter", 9729}, {"minFilter", 9987}}});

    // Meshes and nodes are written in the model's own order, so the indices held in roots,
    // children and each node's mesh are valid in the file as they are.
    Json meshes = Json::array();
    for (const MeshBuilder& mesh : model.meshes)
        meshes.push_back(MeshJson(mesh, materials, bin, gltf));
    gltf["meshes"] = meshes;

    Json nodes = Json::array();
    for (const Node& n : model.nodes) {
        Json node{{"name", n.name}};
        if (n.translation.x != 0 || n.translation.y != 0 || n.translation.z != 0)
            node["translation"] = {-n.translation.x, n.translation.y, n.translation.z};
        if (n.euler.x != 0 || n.euler.y != 0 || n.euler.z != 0) {
            const Quat q = FromEuler(n.euler);
            // Under a mirrored x a turn about x keeps its sense, while turns about y and z
            // reverse. A yaw of 90 degrees, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707).
            node["rotation"] = {q.x, -q.y, -q.z, q.w};
        }
        if (n.mesh >= 0) node["mesh"] = n.mesh;
        if (!n.children.empty()) node["children"] = n.children;
        nodes.push_back(node);
    }
    gltf["nodes"] = nodes;

    std::vector<uint8_t> binary = bin.Bytes();
    // Chunks must be multiples of 4 bytes long. The buffer is padded before its length goes into
    // the JSON, and the JSON is padded with spaces so that it still parses.
    while (binary.size() % 4)
        binary.push_back(0);
    gltf["buffers"] = Json::array({Json{{"byteLength", binary.size()}}});
    std::string text = gltf.dump();
    while (text.size() % 4)
        text.push_back(' ');

    // Writes the lowest byte first, as the format demands, whatever the byte order of the machine.
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> file;
    u32(file, 0x46546C67);  // "glTF"
    u32(file, 2);
    // The total covers the 12-byte header and an 8-byte head per chunk: 1000 bytes of text and 600
    // of binary give 1628.
    u32(file, static_cast<uint32_t>(12 + 8 + text.size() + 8 + binary.size()));
    u32(file, static_cast<uint32_t>(text.size()));
    u32(file, 0x4E4F534A);  // "JSON"
    file.insert(file.end(), text.begin(), text.end());
    u32(file, static_cast<uint32_t>(binary.size()));
    u32(file, 0x004E4942);  // "BIN\0"
    file.insert(file.end(), binary.begin(), binary.end());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    // Checked after close, so that a failed open, a short write and a failed final flush all end
    // up here. The folder must exist, as the stream does not create it.
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace modelgen
