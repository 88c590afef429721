// glTF 2.0 import: the file is parsed by tinygltf with our own file access and image decoding
// (confined, size-capped), then every accessor is checked against its buffer before it is read.

#include <sys/stat.h>

#include <tiny_gltf.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "file_util.h"
#include "render/model.h"

namespace ironpaw {

namespace fs = std::filesystem;

// Counts each part once, however many nodes show it; a part without a mesh adds nothing.
size_t ModelData::TriangleCount() const {
    size_t n = 0;
    for (const Part& p : parts)
        n += p.mesh ? p.mesh->TriangleCount() : 0;
    return n;
}

namespace {

// Nesting deeper than this is refused before the JSON parser (which recurses) sees it.
constexpr int kMaxJsonDepth = 64;

// What one import may still read from disk. A pointer to it travels through tinygltf as the user
// data of the file callbacks, so all external files of a model draw on the same budget.
struct FileAccess {
    fs::path confine;  // empty: no external file may be read
    uint64_t budget = kMaxModelFileBytes;
};

// Both paths are made canonical first, which resolves `..` and symbolic links, and are then
// compared component by component. With folder /a/model, the file /a/model/t.png matches both
// names, while /a/model2/t.png differs at the second one although the text begins alike. A folder
// counts as inside itself, and a path that cannot be resolved counts as outside.
bool Inside(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    // The weak form accepts a path whose last components do not exist, so a missing file is still
    // judged by where it would lie.
    const fs::path a = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto [end, rest] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return end == a.end();
}

// Applies the same confinement as ReadExternal, so a file outside the folder is reported as
// absent, just like one that does not exist.
bool ExternalExists(const std::string& path, void* user) {
    auto* access = static_cast<FileAccess*>(user);
    std::error_code ec;
    return !access->confine.empty() && Inside(access->confine, path) && fs::is_regular_file(path, ec);
}

// Returning the path as it is keeps `~` and environment variables in a file's URI from being
// expanded.
std::string NoExpansion(const std::string& path, void*) {
    return path;
}

bool ReadExternal(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* access = static_cast<FileAccess*>(user);
    if (access->confine.empty() || !Inside(access->confine, path)) {
        if (err) *err += "'" + path + "' lies outside the model's folder; it is not read\n";
        return false;
    }
    // The file source refuses a file over what the model has left before reading it.
    std::string error;
    // The limit passed is what is left rather than the whole allowance: after a 10 MiB model and a
    // 20 MiB buffer, the next file may take the maximum less 30 MiB. The error text is searched
    // for "too big" to tell this case from other read errors, so the two wordings must stay in
    // step.
    if (!render_detail::ReadWholeFile(path, *out, error, access->budget)) {
        if (err)
            *err += error.find("too big") != std::string::npos
                        ? "'" + path + "' would take the model over " +
                              std::to_string(kMaxModelFileBytes >> 20) + " MiB\n"
                        : error + "\n";
        return false;
    }
    // The read was limited to the budget, so this unsigned subtraction does not wrap.
    access->budget -= out->size();
    return true;
}

// tinygltf takes a write callback along with the others; importing has no use for one, so it
// refuses.
bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Replaces tinygltf's own image decoding, so that textures pass the same side limit as other
// images. An error here makes the whole load fail, with the image index in the message.
bool DecodeTexture(tinygltf::Image* out, const int index, std::string* err, std::string*, int, int,
                   const unsigned char* bytes, int size, void*) {
    // A negative size becomes 0, which DecodeImage refuses; a plain cast would turn it into a huge
    // length.
    Result<Image> image = DecodeImage(bytes, size > 0 ? static_cast<size_t>(size) : 0);
    if (!image) {
        if (err) *err += "image " + std::to_string(index) + ": " + image.GetError().message + "\n";
        return false;
    }
    Image decoded = std::move(image).Get();
    out->width = decoded.width;
    out->height = decoded.height;
    // DecodeImage yields four 8-bit channels, and Converter::Images accepts just this layout.
    out->component = 4;
    out->bits = 8;
    out->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    out->image = std::move(decoded.rgba);
    return true;
}

// Depth of the deepest array or object in JSON text (strings skipped).
int JsonDepth(const char* text, size_t size) {
    // `{"a":[1,"]"]}` gives 2: the bracket inside the string is not counted.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The JSON text of a .glb, or nullptr when the header or chunk is malformed.
bool GlbJson(const std::vector<uint8_t>& bytes, const char*& text, size_t& size) {
    // A .glb opens with a 12-byte file header, followed by the first chunk's 4-byte length and
    // 4-byte type, so the JSON text starts at byte 20.
    if (bytes.size() < 20) return false;
    uint32_t chunkLength;
    std::memcpy(&chunkLength, bytes.data() + 12, 4);
    // The size is at least 20 here, so the subtraction cannot wrap; adding 20 to chunkLength
    // instead could overflow its 32 bits.
    if (chunkLength > bytes.size() - 20) return false;
    // The text is not copied: it points into `bytes`, which must outlive it. Both outputs are
    // written only on success.
    text = reinterpret_cast<const char*>(bytes.data() + 20);
    size = chunkLength;
    return true;
}

// Turns a parsed glTF model into ModelData. Images come first, then the node tree is walked from
// its roots; each node pulls in its mesh, and each mesh its primitives and materials, so a mesh
// that no reached node uses is neither read nor checked. Steps return false after recording a
// reason, which Run hands to the caller. The engine's x axis is the file's mirrored, so positions,
// normals, rotations, matrices and windings are all converted here and must stay consistent with
// one another.
class Converter {
public:
    explicit Converter(const tinygltf::Model& model) : m_(model) {}

    // On false, `out` may be partly filled and must be dropped. An object serves one run, since
    // the vertex total, the mesh cache and the first error are not reset.
    bool Run(ModelData& out, std::string& error) {
        try {
            if (!Images(out) || !Nodes(out)) {
                error = error_;
                return false;
            }
            return true;
        } catch (const std::bad_alloc&) {
            error = "out of memory while reading the model";
        }
        return false;
    }

private:
    // Returns false so that a check can fail in one statement. The first reason is kept, since it
    // is the closest to the cause.
    bool Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    // Makes exactly one output image for each file image, in the same order, so an image index
    // from the file is valid in `out.images` as well. Material() relies on this.
    bool Images(ModelData& out) {
        for (size_t i = 0; i < m_.images.size(); ++i) {
            const tinygltf::Image& src = m_.images[i];
            auto img = std::make_shared<Image>();
            // Fields and pixel count are checked together, so the copied image has as many bytes
            // as its width and height promise.
            if (src.width > 0 && src.height > 0 && src.component == 4 && src.bits == 8 &&
                src.image.size() == static_cast<size_t>(src.width) * src.height * 4) {
                img->width = src.width;
                img->height = src.height;
                img->rgba = src.image;
            } else {
                *img = FallbackImage();  // an image the file does not hold shows magenta
            }
            out.images.push_back(std::move(img));
        }
        return true;
    }

    // Nodes form a tree: each has at most one parent and none is its own ancestor.
    bool Nodes(ModelData& out) {
        const size_t count = m_.nodes.size();
        if (count > kMaxModelNodes)
            return Fail(std::to_string(count) + " nodes; at most " + std::to_string(kMaxModelNodes));
        // -1 means that no parent has been seen yet.
        std::vector<int> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (int c : m_.nodes[i].children) {
                if (c < 0 || static_cast<size_t>(c) >= count)
                    return Fail("node " + std::to_string(i) + " names child " + std::to_string(c) +
                                ", which does not exist");
                // This also refuses a node that lists the same child twice. If nodes 0 and 1 both
                // list node 2, the second finds parent[2] == 0 and fails.
                if (parent[static_cast<size_t>(c)] >= 0 || static_cast<size_t>(c) == i)
                    return Fail("node " + std::to_string(c) + " has more than one parent");
                parent[static_cast<size_t>(c)] = static_cast<int>(i);
            }
        std::vector<int> roots;
        if (!m_.scenes.empty()) {
            // A file with scenes but no default one shows its first scene.
            const size_t s = m_.defaultScene >= 0 ? static_cast<size_t>(m_.defaultScene) : 0;
            if (s >= m_.scenes.size())
                return Fail("the default scene " + std::to_string(s) + " does not exist");
            for (int n : m_.scenes[s].nodes) {
                if (n < 0 || static_cast<size_t>(n) >= count)
                    return Fail("the scene names node " + std::to_string(n) + ", which does not exist");
                // A root with a parent could be reached twice, once from the scene and once
                // through that parent.
                if (parent[static_cast<size_t>(n)] >= 0)
                    return Fail("the scene names node " + std::to_string(n) + ", which has a parent");
                roots.push_back(n);
            }
        } else {
            // Without scenes, each node that has no parent becomes a root.
            for (size_t i = 0; i < count; ++i)
                if (parent[i] < 0) roots.push_back(static_cast<int>(i));
        }
        // Every node reached from a root is read once; a cycle is never reached from a root, since
        // each member has a parent, so it is left out like any node outside the scene.
        std::vector<std::pair<int, int>> stack;  // (file node, parent in out or -1)
        // Roots and children are pushed in reverse so that they are popped in file order. The
        // explicit stack also keeps a long chain of nodes from using up the call stack.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            stack.push_back({*it, -1});
        while (!stack.empty()) {
            auto [n, outParent] = stack.back();
            stack.pop_back();
            // The node's index in `out`, which can differ from its index in the file. If root 0
            // lists children 2 and 1, then file node 2 becomes 1 and file node 1 becomes 2. A
            // parent is stored before its children, so its index is the smaller one.
            const int index = static_cast<int>(out.nodes.size());
            ModelData::Node node;
            if (!Node(m_.nodes[static_cast<size_t>(n)], n, node, out)) return false;
            out.nodes.push_back(std::move(node));
            // The parent is reached by index, not by a kept reference, because appending nodes can
            // move the vector's storage.
            if (outParent >= 0)
                out.nodes[static_cast<size_t>(outParent)].children.push_back(index);
            else
                out.roots.push_back(index);
            const auto& children = m_.nodes[static_cast<size_t>(n)].children;
            for (auto c = children.rbegin(); c != children.rend(); ++c)
                stack.push_back({*c, index});
        }
        return true;
    }

    // Fills name, transform and parts of one node. A 16-element matrix takes precedence over
    // separate translation, rotation and scale; whichever of those is absent keeps the default of
    // ModelData::Node.
    bool Node(const tinygltf::Node& src, int index, ModelData::Node& node, ModelData& out) {
        node.name = src.name.empty() ? "Node " + std::to_string(index) : src.name;
        if (src.matrix.size() == 16) {
            if (!Matrix(src.matrix, node)) return Fail("node " + std::to_string(index) + " has a bad matrix");
        } else {
            // Mirroring x negates the x of a position.
            if (src.translation.size() == 3)
                node.position = {-static_cast<float>(src.translation[0]),
                                 static_cast<float>(src.translation[1]),
                                 static_cast<float>(src.translation[2])};
            // Under the x mirror a rotation keeps x and w and negates y and z. A quarter turn
            // about y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707): the same turn seen in
            // a mirror. Scale has no direction, so it is copied unchanged.
            if (src.rotation.size() == 4) {
                Quaternion q{static_cast<float>(src.rotation[0]), -static_cast<float>(src.rotation[1]),
                             -static_cast<float>(src.rotation[2]), static_cast<float>(src.rotation[3])};
                node.rotation = q.Normalized();
            }
            if (src.scale.size() == 3)
                node.scale = {static_cast<float>(src.scale[0]), static_cast<float>(src.scale[1]),
                              static_cast<float>(src.scale[2])};
        }
        // Narrowing a large double to float can give infinity, so the check is made on the
        // converted values.
        if (!Finite(node.position) || !Finite(node.scale) || !std::isfinite(node.rotation.w))
            return Fail("node " + std::to_string(index) + " has a transform that is not finite");
        if (src.mesh >= 0) {
            if (static_cast<size_t>(src.mesh) >= m_.meshes.size())
                return Fail("node " + std::to_string(index) + " names mesh " + std::to_string(src.mesh) +
                            ", which does not exist");
            if (!Mesh(static_cast<size_t>(src.mesh), out, node.parts)) return false;
        }
        return true;
    }

    static bool Finite(const Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    // A column-major matrix split into position, rotation and scale (shear is lost).
    static bool Matrix(const std::vector<double>& m, ModelData::Node& node) {
        // Column c starts at element c * 4; the translation is column 3, elements 12 to 14. The
        // bottom row is not read.
        auto col = [&](int c) {
            return Vector3{static_cast<float>(m[c * 4]), static_cast<float>(m[c * 4 + 1]),
                           static_cast<float>(m[c * 4 + 2])};
        };
        Vector3 x = col(0), y = col(1), z = col(2), t = col(3);
        // Mirror the x axis of the file into the engine's.
        auto mirror = [](Vector3 v) { return Vector3{-v.x, v.y, v.z}; };
        // For an identity matrix, (1, 0, 0) is mirrored to (-1, 0, 0) and negated back to (1, 0,
        // 0), so identity stays identity. In general x keeps its first component and changes the
        // sign of the other two.
        x = mirror(x) * -1.0f;  // the x column is itself negated by the change of basis
        y = mirror(y);
        z = mirror(z);
        node.position = mirror(t);
        node.scale = {x.Magnitude(), y.Magnitude(), z.Magnitude()};
        // Written as a negated test so that NaN fails too. A zero length would be divided by
        // below.
        if (!(node.scale.x > 0 && node.scale.y > 0 && node.scale.z > 0)) return false;
        // A rotation cannot hold a reflection, so its sign goes into the x scale. For a file scale
        // of (-1, 1, 1) the columns are (-1, 0, 0), (0, 1, 0), (0, 0, 1); cross(x, y) is (0, 0,
        // -1), its dot with z is -1, and the scale becomes (-1, 1, 1) again.
        if (Vector3::Dot(Vector3::Cross(x, y), z) < 0) node.scale.x = -node.scale.x;
        // z and y alone fix the rotation; the x column has given its length and, through the test
        // above, its sign.
        node.rotation = Quaternion::LookRotation(z / node.scale.z, y / node.scale.y);
        return Finite(node.position) && Finite(node.scale);
    }

    // Converts a mesh on first use and remembers its part indices, so nodes that share a mesh
    // share its parts, and its vertices count once towards the limit. `parts` is expected to be
    // empty on entry, because new indices are appended and the whole list is then cached.
    bool Mesh(size_t meshIndex, ModelData& out, std::vector<int>& parts) {
        if (auto it = meshParts_.find(meshIndex); it != meshParts_.end()) {
            parts = it->second;
            return true;
        }
        const tinygltf::Mesh& mesh = m_.meshes[meshIndex];
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive& prim = mesh.primitives[p];
            const std::string where = "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(p);
            // tinygltf leaves the mode at -1 when none is given, and glTF's default is triangles.
            // Strips and fans are skipped here as well.
            if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) continue;  // points and lines
            ModelData::Part part;
            auto data = std::make_shared<MeshData>();
            if (!Primitive(prim, where, *data)) return false;
            part.mesh = std::move(data);
            if (!Material(prim.material, where, part)) return false;
            parts.push_back(static_cast<int>(out.parts.size()));
            out.parts.push_back(std::move(part));
        }
        // A mesh without any triangle primitive is cached too, with an empty list.
        meshParts_[meshIndex] = parts;
        return true;
    }

    // Copies the name, base colour and base colour image of a material. A primitive without a
    // material keeps the part's defaults.
    bool Material(int index, const std::string& where, ModelData::Part& part) {
        if (index < 0) return true;
        if (static_cast<size_t>(index) >= m_.materials.size())
            return Fail(where + " names material " + std::to_string(index) + ", which does not exist");
        const tinygltf::Material& mat = m_.materials[static_cast<size_t>(index)];
        part.material = mat.name;
        const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
        // Each factor is clamped to 0..1, and one that is not finite counts as 1: (2, NaN, 0.5, 1)
        // becomes (1, 1, 0.5, 1).
        if (f.size() == 4) {
            float c[4];
            for (int i = 0; i < 4; ++i)
                c[i] = std::isfinite(f[i]) ? Mathf::Clamp01(static_cast<float>(f[i])) : 1.0f;
            part.color = {c[0], c[1], c[2], c[3]};
        }
        const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        if (tex >= 0) {
            if (static_cast<size_t>(tex) >= m_.textures.size())
                return Fail(where + ": its material names texture " + std::to_string(tex) +
                            ", which does not exist");
            // A texture without a usable image source is not an error; the part just keeps its
            // default image value.
            const int source = m_.textures[static_cast<size_t>(tex)].source;
            if (source >= 0 && static_cast<size_t>(source) < m_.images.size()) part.image = source;
        }
        return true;
    }

    // Where an accessor's elements lie; false (with the reason) unless all of them are inside
    // their buffer.
    bool Locate(int index, int type, std::vector<int> componentTypes, const std::string& what,
                const uint8_t*& first, size_t& stride, size_t& count, int& componentType) {
        // On success `first` points into the model's buffer, so it is good only as long as the
        // model is. Element i then starts at first + i * stride, for i below `count`.
        if (index < 0 || static_cast<size_t>(index) >= m_.accessors.size())
            return Fail(what + " accessor " + std::to_string(index) + " does not exist");
        const tinygltf::Accessor& acc = m_.accessors[static_cast<size_t>(index)];
        const std::string name = what + " accessor " + std::to_string(index);
        if (acc.type != type) return Fail(name + " has the wrong element type");
        // The caller names the component types it can read; others are refused rather than
        // converted.
        if (std::find(componentTypes.begin(), componentTypes.end(), acc.componentType) ==
            componentTypes.end())
            return Fail(name + " has an unsupported component type " + std::to_string(acc.componentType));
        if (acc.sparse.isSparse) return Fail(name + " is sparse, which is not supported");
        if (acc.bufferView < 0 || static_cast<size_t>(acc.bufferView) >= m_.bufferViews.size())
            return Fail(name + " names no buffer view");
        const tinygltf::BufferView& view = m_.bufferViews[static_cast<size_t>(acc.bufferView)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m_.buffers.size())
            return Fail(name + ": its buffer view names no buffer");
        const std::vector<unsigned char>& buffer = m_.buffers[static_cast<size_t>(view.buffer)].data;
        const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
        const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
        if (componentSize <= 0 || components <= 0) return Fail(name + " has an unknown layout");
        const size_t element = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
        // A stride of 0 means the elements are packed, so the element size is used: 12 bytes for
        // three floats.
        stride = view.byteStride ? view.byteStride : element;
        count = acc.count;
        componentType = acc.componentType;
        if (stride < element) return Fail(name + ": its stride is smaller than an element");
        // Caps the count before callers allocate for it. Indices use this function too, so the cap
        // is three times the vertex limit.
        if (count > kMaxModelVertices * 3) return Fail(name + " holds too many elements");
        // Overflow-free: every term is checked against the buffer's size before it is added.
        const size_t size = buffer.size();
        // The offset is tested first, so the subtraction after it cannot wrap.
        if (view.byteOffset > size || view.byteLength > size - view.byteOffset)
            return Fail(name + ": its buffer view lies outside its buffer");
        if (acc.byteOffset > view.byteLength) return Fail(name + " starts outside its buffer view");
        const size_t room = view.byteLength - acc.byteOffset;
        // The last element needs only its own bytes, not a full stride. With room 36, element 12
        // and stride 16, (36 - 12) / 16 is 1, so two elements pass; a third would end at 2 * 16 +
        // 12 = 44 and is refused. A count of 0 skips the test, which would otherwise compute 0 -
        // 1.
        if (count > 0 && (room < element || (count - 1) > (room - element) / stride))
            return Fail(name + " reads past the end of its buffer view");
        first = buffer.data() + view.byteOffset + acc.byteOffset;
        return true;
    }

    // Copies a float accessor into `out` without gaps, `width` values per element. `width` must be
    // the component count of `type`, since Locate checked the bounds for `type`.
    bool Floats(int index, int type, int width, const std::string& what, std::vector<float>& out) {
        const uint8_t* p;
        size_t stride, count;
        int ct;
        if (!Locate(index, type, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what, p, stride, count, ct)) return false;
        out.resize(count * static_cast<size_t>(width));
        // memcpy is used because the file's offsets and stride need not leave the floats aligned.
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&out[i * static_cast<size_t>(width)], p + i * stride,
                        sizeof(float) * static_cast<size_t>(width));
        // A NaN or infinity would spread into normals and bounds, so one bad value refuses the
        // model.
        for (float f : out)
            if (!std::isfinite(f))
                return Fail(what + " accessor " + std::to_string(index) +
                            " holds a value that is not finite");
        return true;
    }

    // Reads one primitive into `mesh`. The raw attributes and indices are checked in full before
    // any vertex is built; the conversion to the engine's axes comes last.
    bool Primitive(const tinygltf::Primitive& prim, const std::string& where, MeshData& mesh) {
        // -1 stands for an absent attribute. POSITION is required, the others are optional.
        auto attr = [&](const char* name) {
            auto it = prim.attributes.find(name);
            return it == prim.attributes.end() ? -1 : it->second;
        };
        const int posIndex = attr("POSITION");
        if (posIndex < 0) return Fail(where + " has no POSITION");
        std::vector<float> pos, nrm, uv;
        if (!Floats(posIndex, TINYGLTF_TYPE_VEC3, 3, where + ": the POSITION", pos)) return false;
        const size_t vertexCount = pos.size() / 3;
        // The total runs over all primitives of the model, so many small meshes cannot add up past
        // the limit.
        vertexTotal_ += vertexCount;
        if (vertexTotal_ > kMaxModelVertices)
            return Fail("more than " + std::to_string(kMaxModelVertices) + " vertices");
        if (attr("NORMAL") >= 0) {
            if (!Floats(attr("NORMAL"), TINYGLTF_TYPE_VEC3, 3, where + ": the NORMAL", nrm)) return false;
            // Vertices are built with one index into all three arrays, so their counts must agree.
            if (nrm.size() != pos.size()) return Fail(where + ": NORMAL and POSITION counts differ");
        }
        if (attr("TEXCOORD_0") >= 0) {
            if (!Floats(attr("TEXCOORD_0"), TINYGLTF_TYPE_VEC2, 2, where + ": the TEXCOORD_0", uv))
                return false;
            if (uv.size() / 2 != vertexCount) return Fail(where + ": TEXCOORD_0 and POSITION counts differ");
        }
        std::vector<uint32_t> indices;
        if (prim.indices >= 0) {
            const uint8_t* p;
            size_t stride, count;
            int ct;
            if (!Locate(prim.indices, TINYGLTF_TYPE_SCALAR,
                        {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                         TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                        where + ": the index", p, stride, count, ct))
                return false;
            indices.resize(count);
            for (size_t i = 0; i < count; ++i) {
                // The three index widths are all widened to 32 bits. Wider ones go through memcpy,
                // as they may not be aligned.
                const uint8_t* e = p + i * stride;
                uint32_t v = 0;
                if (ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                    v = *e;
                } else if (ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    uint16_t s;
                    std::memcpy(&s, e, 2);
                    v = s;
                } else {
                    std::memcpy(&v, e, 4);
                }
                // Later steps, SmoothNormals among them, index the vertices without checking
                // again.
                if (v >= vertexCount)
                    return Fail(where + ": index " + std::to_string(v) + " is past its " +
                                std::to_string(vertexCount) + " vertices");
                indices[i] = v;
            }
        } else {
            // Without an index accessor, each three vertices in a row form a triangle: 0, 1, 2,
            // then 3, 4, 5.
            indices.resize(vertexCount);
            for (size_t i = 0; i < vertexCount; ++i)
                indices[i] = static_cast<uint32_t>(i);
        }
        // The loops below take indices three at a time and would run past the end on a remainder.
        if (indices.size() % 3 != 0) return Fail(where + ": the index count is not a multiple of three");
        if (indices.empty()) return Fail(where + " has no triangles");

        mesh.vertices.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i) {
            MeshVertex& v = mesh.vertices[i];
            v.position = {-pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
            if (!nrm.empty()) v.normal = Vector3{-nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]}.Normalized();
            // Texture rows are counted from the other end: a v of 0.25 in the file becomes 0.75.
            if (!uv.empty()) v.uv = {uv[2 * i], 1 - uv[2 * i + 1]};
        }
        // Mirroring x turns the windings over.
        for (size_t i = 0; i < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
        mesh.indices = std::move(indices);
        // Must follow the mirroring and the swap of windings, because the normals are computed
        // from the final positions and index order.
        if (nrm.empty()) SmoothNormals(mesh);
        return true;
    }

    // Gives each vertex the direction of the summed face normals around it. Only triangles that
    // share an index are blended; vertices that merely share a position stay separate.
    static void SmoothNormals(MeshData& mesh) {
        std::vector<Vector3> sum(mesh.vertices.size());
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            const Vector3 a = mesh.vertices[mesh.indices[i]].position,
                          b = mesh.vertices[mesh.indices[i + 1]].position,
                          c = mesh.vertices[mesh.indices[i + 2]].position;
            // The cross product is left unnormalized: its length is twice the triangle's area, so
            // large faces weigh more than small ones.
            const Vector3 n = Vector3::Cross(b - a, c - a);
            for (int k = 0; k < 3; ++k)
                sum[mesh.indices[i + static_cast<size_t>(k)]] += n;
        }
        // A vertex that no triangle uses, or whose faces cancel out or have no area, has no
        // direction to normalize and gets the up vector.
        for (size_t i = 0; i < sum.size(); ++i)
            mesh.vertices[i].normal = sum[i].SqrMagnitude() > 0 ? sum[i].Normalized() : Vector3::Up();
    }

    // Only referenced, so the parsed model must outlive the converter.
    const tinygltf::Model& m_;
    std::string error_;
    // Mesh index in the file to part indices in the output.
    std::unordered_map<size_t, std::vector<int>> meshParts_;
    size_t vertexTotal_ = 0;
};

// Shared by both ways in: checks the nesting depth, lets tinygltf parse, then converts. `access`
// is taken by value, so each import spends a budget of its own.
Result<ModelData> Parse(const std::string& name, const std::vector<uint8_t>& bytes, const fs::path& baseDir,
                        FileAccess access) {
    auto fail = [&](const std::string& why) { return Error{"model '" + name + "': " + why, 0, ""}; };
    // A .glb is recognised by its first four bytes, not by its file name; anything else is treated
    // as JSON text.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    const char* json = reinterpret_cast<const char*>(bytes.data());
    size_t jsonSize = bytes.size();
    if (binary && !GlbJson(bytes, json, jsonSize)) return fail("the binary header is damaged");
    if (JsonDepth(json, jsonSize) > kMaxJsonDepth)
        return fail("the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    try {
        tinygltf::TinyGLTF loader;
        // The loader keeps the address of `access`, which outlives it because both are local to
        // this call.
        loader.SetFsCallbacks({&ExternalExists, &NoExpansion, &ReadExternal, &NoWrite, &access});
        loader.SetImageLoader(&DecodeTexture, nullptr);
        tinygltf::Model model;
        std::string err, warn;
        const std::string base = baseDir.string();
        const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                             static_cast<unsigned int>(bytes.size()), base)
                               : loader.LoadASCIIFromString(&model, &err, &warn, json,
                                                            static_cast<unsigned int>(jsonSize), base);
        if (!ok) {
            // Messages gathered by the callbacks end in a newline, which would be out of place at
            // the end of a sentence.
            while (!err.empty() && err.back() == '\n')
                err.pop_back();
            return fail(err.empty() ? "not a glTF 2.0 file" : err);
        }
        ModelData out;
        std::string error;
        if (!Converter(model).Run(out, error)) return fail(error);
        // Also catches a model whose triangles hang only on nodes that the chosen scene does not
        // reach.
        if (out.parts.empty()) return fail("it holds no triangles");
        return out;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and give a
        // less helpful message.
        return fail("out of memory while reading it");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

// Checks type and size before reading, then works out which folder the model may draw external
// files from. That is the model's own folder, provided it lies within `confineTo`; an empty
// `confineTo` sets no such condition.
Result<ModelData> ImportModel(const std::string& path, const std::string& confineTo) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Error{"model '" + path + "': " + std::strerror(errno), 0, ""};
    if (!S_ISREG(st.st_mode)) return Error{"model '" + path + "': not a regular file", 0, ""};
    if (static_cast<uint64_t>(st.st_size) > kMaxModelFileBytes)
        return Error{"model '" + path + "': " + std::to_string(st.st_size) + " bytes; at most " +
                         std::to_string(kMaxModelFileBytes >> 20) + " MiB is read",
                     0, ""};
    std::vector<uint8_t> bytes;
    std::string error;
    // The limit is passed again because the file can grow after the check above.
    if (!render_detail::ReadWholeFile(path, bytes, error, kMaxModelFileBytes))
        return Error{"model '" + path + "': " + error, 0, ""};
    const fs::path folder = fs::path(path).parent_path();
    FileAccess access;
    // A bare file name has no parent path, and an empty `confine` would forbid external files, so
    // the current folder is named explicitly.
    access.confine = folder.empty() ? fs::path(".") : folder;
    // The model file counts towards the same allowance as its buffers and textures.
    access.budget = kMaxModelFileBytes - bytes.size();
    // Clearing the folder turns external files off but does not fail the import: a model that
    // holds all its data itself still loads.
    if (!confineTo.empty() && !Inside(confineTo, access.confine)) access.confine.clear();
    return Parse(path, bytes, folder, access);
}

// Bytes in memory have no folder, so `confine` is empty and the budget 0: a model that refers to
// external files does not get them, and one with embedded data needs none. `name` serves only for
// error messages.
Result<ModelData> ImportModelBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (bytes.size() > kMaxModelFileBytes)
        return Error{"model '" + name + "': " + std::to_string(bytes.size()) + " bytes; at most " +
                         std::to_string(kMaxModelFileBytes >> 20) + " MiB is read",
                     0, ""};
    return Parse(name, bytes, {}, FileAccess{{}, 0});
}

}  // namespace ironpaw
