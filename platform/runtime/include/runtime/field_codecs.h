#pragma once
/// Field codecs for the engine's value types: numbers, strings, vectors, rotations, colours,
/// enums, references, records, templates, lists and registered structs.
///
/// Authored forms:
/// - numbers, bools, strings: scalars (`5`, `0.5`, `true`, `"text"`); a number the field cannot
///   hold (an `int32_t` of 4294967297, a `float` of 1e39) is an error, never wrapped or made infinite;
/// - `Vector2`/`Vector3`: `[x, y]` / `[x, y, z]`; `Vector2Int`: `[x, y]` of integers; `Quaternion`: Euler
/// degrees `[x, y, z]` or `[x, y, z, w]`;
/// - `Color`: `[r, g, b]`, `[r, g, b, a]` (0..1) or `"#RRGGBB"` / `"#RRGGBBAA"`;
/// - `LayerMask`: a list of layer names (`[Enemy, Ground]`; `[]` is empty), `Everything`, `Nothing`,
///   or an integer bit mask; names are checked against the layer table (tags_and_layers.h);
/// - enums: the value's name (`Robot`);
/// - `Ref<T>`: `{ref: id}` of an object or component of the same file, or `null`;
/// - `std::shared_ptr<R>` of a record: a path under the asset root (`levels/campaign.asset`);
/// - `std::shared_ptr<Template>`: a path to a template file;
/// - `std::vector<T>`: a sequence; registered structs: a map of their fields.

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "runtime/asset_record.h"
#include "runtime/math.h"
#include "runtime/scene_references.h"
#include "runtime/type_registry.h"

namespace ironpaw {

namespace codec {
/// Each reports a wrong or out-of-range value at its line and leaves `out` alone.
bool LoadInt(const DataNode& n, long long& out, LoadContext& ctx);
bool LoadIntInRange(const DataNode& n, long long& out, long long lowest, long long highest, LoadContext& ctx);
/// A number of at most `largest` in magnitude (float fields: FLT_MAX).
bool LoadFloat(const DataNode& n, double& out, LoadContext& ctx,
               double largest = static_cast<double>(std::numeric_limits<float>::max()));
bool LoadBool(const DataNode& n, bool& out, LoadContext& ctx);
bool LoadString(const DataNode& n, std::string& out, LoadContext& ctx);
bool LoadFloats(const DataNode& n, float* out, int minCount, int maxCount, int& count, LoadContext& ctx);
bool LoadEnum(const DataNode& n, std::type_index type, int& out, LoadContext& ctx);
void LoadStruct(const DataNode& n, std::type_index type, void* self, LoadContext& ctx);
void CopyStruct(std::type_index type, void* dst, const void* src, const CopyContext& ctx);
const TypeInfo* RequireType(std::type_index type, const DataNode& at, LoadContext& ctx);
/// A layer by name (or index 0..31), checked against the context's table.
bool LoadLayer(const DataNode& n, int& out, LoadContext& ctx);
/// A tag, checked against the context's table.
bool LoadTag(const DataNode& n, std::string& out, LoadContext& ctx);
bool LoadLayerMask(const DataNode& n, LayerMask& out, LoadContext& ctx);
}  // namespace codec

template <class T>
struct TrivialCopy {
    static void Copy(T& dst, const T& src, const CopyContext&) { dst = src; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : TrivialCopy<T> {
    static void Load(const DataNode& n, T& out, LoadContext& ctx) {
        long long v;
        // A value the field cannot hold is an error, never wrapped into another value.
        constexpr long long lowest =
            std::is_signed_v<T> ? static_cast<long long>(std::numeric_limits<T>::min()) : 0;
        constexpr long long highest = sizeof(T) < sizeof(long long) || std::is_signed_v<T>
                                          ? static_cast<long long>(std::numeric_limits<T>::max())
                                          : std::numeric_limits<long long>::max();
        if (codec::LoadIntInRange(n, v, lowest, highest, ctx)) out = static_cast<T>(v);
    }
};
template <>
struct FieldCodec<bool> : TrivialCopy<bool> {
    static void Load(const DataNode& n, bool& out, LoadContext& ctx) { codec::LoadBool(n, out, ctx); }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> : TrivialCopy<T> {
    static void Load(const DataNode& n, T& out, LoadContext& ctx) {
        double v;
        if (codec::LoadFloat(n, v, ctx, static_cast<double>(std::numeric_limits<T>::max())))
            out = static_cast<T>(v);
    }
};
template <>
struct FieldCodec<std::string> : TrivialCopy<std::string> {
    static void Load(const DataNode& n, std::string& out, LoadContext& ctx) {
        codec::LoadString(n, out, ctx);
    }
};
template <>
struct FieldCodec<Vector2> : TrivialCopy<Vector2> {
    static void Load(const DataNode& n, Vector2& out, LoadContext& ctx) {
        float f[2];
        int count;
        if (codec::LoadFloats(n, f, 2, 2, count, ctx)) out = {f[0], f[1]};
    }
};
template <>
struct FieldCodec<Vector2Int> : TrivialCopy<Vector2Int> {
    static void Load(const DataNode& n, Vector2Int& out, LoadContext& ctx) {
        if (!n.IsSequence() || n.items.size() != 2) {
            ctx.Error(n, "expected a list of 2 integers");
            return;
        }
        long long x, y;
        if (codec::LoadIntInRange(n.items[0], x, INT32_MIN, INT32_MAX, ctx) &&
            codec::LoadIntInRange(n.items[1], y, INT32_MIN, INT32_MAX, ctx))
            out = {static_cast<int>(x), static_cast<int>(y)};
    }
};
template <>
struct FieldCodec<Vector3> : TrivialCopy<Vector3> {
    static void Load(const DataNode& n, Vector3& out, LoadContext& ctx) {
        float f[3];
        int count;
        if (codec::LoadFloats(n, f, 3, 3, count, ctx)) out = {f[0], f[1], f[2]};
    }
};
template <>
struct FieldCodec<Quaternion> : TrivialCopy<Quaternion> {
    static void Load(const DataNode& n, Quaternion& out, LoadContext& ctx) {
        float f[4];
        int count;
        if (!codec::LoadFloats(n, f, 3, 4, count, ctx)) return;
        out = count == 3 ? Quaternion::Euler(f[0], f[1], f[2])
                         : Quaternion{f[0], f[1], f[2], f[3]}.Normalized();
    }
};
template <>
struct FieldCodec<Color> : TrivialCopy<Color> {
    static void Load(const DataNode& n, Color& out, LoadContext& ctx);
};
template <>
struct FieldCodec<LayerMask> : TrivialCopy<LayerMask> {
    static void Load(const DataNode& n, LayerMask& out, LoadContext& ctx) {
        codec::LoadLayerMask(n, out, ctx);
    }
};
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : TrivialCopy<E> {
    static void Load(const DataNode& n, E& out, LoadContext& ctx) {
        int v;
        if (codec::LoadEnum(n, std::type_index(typeid(E)), v, ctx)) out = static_cast<E>(v);
    }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static void Load(const DataNode& n, Ref<T>& out, LoadContext& ctx) {
        if (n.IsNull()) {
            out.Reset();
            return;
        }
        EngineObject* o = ctx.ResolveReference(n);
        if (!o) return;
        Ref<T> found;
        if constexpr (std::is_same_v<T, SceneObject>) {
            found = detail::SceneObjectRefOf(o, true);  // a component stands for its object
        } else if constexpr (std::is_base_of_v<Component, T>) {
            // An object stands for its component of the field's type.
            found = Ref<T>(dynamic_cast<T*>(detail::ComponentOf(o, &detail::IsOf<T>, false)));
        } else {
            found = Ref<T>(dynamic_cast<T*>(o));
        }
        if (!found) {
            ctx.Error(n, "reference is not of the field's type");
            return;
        }
        out = found;
    }
    static void Copy(Ref<T>& dst, const Ref<T>& src, const CopyContext& ctx) {
        if constexpr (std::is_same_v<T, SceneObject>) {
            dst = detail::RemapSceneObject(src, ctx);
        } else {
            T* original = src.Get();
            dst = original ? Ref<T>(dynamic_cast<T*>(ctx.Remap(original))) : Ref<T>();
        }
    }
};

template <class R>
struct FieldCodec<std::shared_ptr<R>, std::enable_if_t<std::is_base_of_v<AssetRecord, R>>>
    : TrivialCopy<std::shared_ptr<R>> {
    static void Load(const DataNode& n, std::shared_ptr<R>& out, LoadContext& ctx) {
        if (n.IsNull()) {
            out.reset();
            return;
        }
        const TypeInfo* expected = codec::RequireType(std::type_index(typeid(R)), n, ctx);
        if (!expected) return;
        auto record = ctx.LoadRecord(n, *expected);
        if (record) out = std::dynamic_pointer_cast<R>(record);
    }
};

template <>
struct FieldCodec<std::shared_ptr<Template>> : TrivialCopy<std::shared_ptr<Template>> {
    static void Load(const DataNode& n, std::shared_ptr<Template>& out, LoadContext& ctx) {
        if (n.IsNull()) {
            out.reset();
            return;
        }
        out = ctx.LoadTemplate(n);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Load(const DataNode& n, std::vector<T>& out, LoadContext& ctx) {
        if (n.IsNull()) {
            out.clear();
            return;
        }
        if (!n.IsSequence()) {
            ctx.Error(n, "expected a list");
            return;
        }
        out.clear();
        out.resize(n.items.size());
        for (size_t i = 0; i < n.items.size(); ++i) {
            ctx.PushField("[" + std::to_string(i) + "]");
            FieldCodec<T>::Load(n.items[i], out[i], ctx);
            ctx.PopField();
        }
    }
    static void Copy(std::vector<T>& dst, const std::vector<T>& src, const CopyContext& ctx) {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            FieldCodec<T>::Copy(dst[i], src[i], ctx);
    }
};

/// A string field that must name a tag (`Reflect::TagField`).
struct TagName : TrivialCopy<std::string> {
    static void Load(const DataNode& n, std::string& out, LoadContext& ctx) { codec::LoadTag(n, out, ctx); }
};
/// An int field that holds a layer, authored by name (`Reflect::LayerField`).
struct LayerIndex : TrivialCopy<int> {
    static void Load(const DataNode& n, int& out, LoadContext& ctx) { codec::LoadLayer(n, out, ctx); }
};

/// Registered plain structs (the primary template).
template <class T, class Enable>
struct FieldCodec {
    static_assert(std::is_class_v<T>, "no field codec for this type");
    static void Load(const DataNode& n, T& out, LoadContext& ctx) {
        codec::LoadStruct(n, std::type_index(typeid(T)), &out, ctx);
    }
    static void Copy(T& dst, const T& src, const CopyContext& ctx) {
        codec::CopyStruct(std::type_index(typeid(T)), &dst, &src, ctx);
    }
};

}  // namespace ironpaw
