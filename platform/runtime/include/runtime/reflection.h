#pragma once
/// Registration of types with the reflection registry (type_registry.h): every component, record
/// and plain struct type registers its namespace-qualified name, its authored fields and the
/// public operations event lists may call.
///
/// Registration is one statement beside the class, in its .cpp:
/// ```
/// IRONPAW_REFLECT(Door, "KRTOOLS.Gameplay.Door")
///     .Base<Interactable>()
///     .Field("openAngle", &Door::openAngle)
///     .TagField("openerTag", &Door::openerTag)      // a string that must name a tag
///     .Op("Open", &Door::Open)                      // no argument
///     .Op("SetLocked", &Door::SetLocked)            // one argument
///     .Op("Swing", &Door::Swing);                   // several: Swing(float angle, int steps)
/// ```
/// A parameter takes an int, float, bool, string, scene object, component or record pointer;
/// an operation of one parameter may also take any type an EventList passes. Return values are
/// ignored. Loading is strict: a field's codec (`FieldCodec<T>`, field_codecs.h) reports every
/// mismatch through the `LoadContext`, which names the file, line, object path and field.
/// Modules add codecs for their own value types by specialising `FieldCodec`.
///
/// The registry sits below the scene model: nothing here includes component.h or scene_object.h
/// (what it needs of them is in scene_references.h).

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "runtime/asset_record.h"
#include "runtime/component_hooks.h"
#include "runtime/field_codecs.h"
#include "runtime/scene_references.h"
#include "runtime/type_registry.h"

namespace ironpaw {

namespace detail {

template <class A>
using Bare = std::remove_cvref_t<A>;
template <class A>
using Pointee = std::remove_cv_t<std::remove_pointer_t<Bare<A>>>;

template <class A>
constexpr ArgKind ArgKindOf() {
    using B = Bare<A>;
    if constexpr (std::is_same_v<B, int>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<B, float>)
        return ArgKind::Float;
    else if constexpr (std::is_same_v<B, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<B, std::string>)
        return ArgKind::String;
    else if constexpr (std::is_pointer_v<B> && std::is_same_v<Pointee<A>, SceneObject>)
        return ArgKind::Object;
    else if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Component, Pointee<A>>)
        return ArgKind::Component;
    else if constexpr (std::is_pointer_v<B> && std::is_base_of_v<AssetRecord, Pointee<A>>)
        return ArgKind::Record;
    else
        return ArgKind::Typed;
}

template <class M>
struct MethodTraits;
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...)> {
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...) const> {
    using Args = std::tuple<A...>;
};

/// Reads a static argument of `kind`; object and component references go through `adapt`.
std::function<bool(const DataNode&, Value&, LoadContext&)> MakeArgumentLoader(
    ArgKind kind, const std::string& opName, EngineObject* (*adapt)(EngineObject*),
    std::type_index recordType);

template <class P>
EngineObject* AdaptToComponent(EngineObject* o) {
    return ComponentOf(o, &IsOf<P>, true);
}

template <class A>
ParamInfo MakeParam(const std::string& opName) {
    constexpr ArgKind kind = ArgKindOf<A>();
    ParamInfo p;
    p.kind = kind;
    p.type = std::type_index(typeid(Bare<A>));
    EngineObject* (*adapt)(EngineObject*) = nullptr;  // for objects the loader finds the object itself
    std::type_index recordType = std::type_index(typeid(void));
    if constexpr (kind == ArgKind::Component) adapt = &AdaptToComponent<Pointee<A>>;
    if constexpr (kind == ArgKind::Record) recordType = std::type_index(typeid(Pointee<A>));
    if constexpr (kind != ArgKind::Typed) p.load = MakeArgumentLoader(kind, opName, adapt, recordType);
    return p;
}

/// Whether a static argument can be passed as `A` (a reference or record may be empty).
template <class A>
bool Holds(const Value& v) {
    constexpr ArgKind kind = ArgKindOf<A>();
    if constexpr (kind == ArgKind::Int || kind == ArgKind::Float || kind == ArgKind::Bool ||
                  kind == ArgKind::String)
        return std::holds_alternative<Bare<A>>(v);
    else if constexpr (kind == ArgKind::Object || kind == ArgKind::Component)
        return std::holds_alternative<Ref<EngineObject>>(v) || std::holds_alternative<std::monostate>(v);
    else if constexpr (kind == ArgKind::Record)
        return std::holds_alternative<std::shared_ptr<AssetRecord>>(v) ||
               std::holds_alternative<std::monostate>(v);
    else
        return false;
}

/// The static argument as `A` (after `Holds`); texts by reference, so nothing is copied.
template <class A>
decltype(auto) ArgumentFrom(const Value& v) {
    constexpr ArgKind kind = ArgKindOf<A>();
    if constexpr (kind == ArgKind::Int || kind == ArgKind::Float || kind == ArgKind::Bool ||
                  kind == ArgKind::String) {
        return std::get<Bare<A>>(v);
    } else if constexpr (kind == ArgKind::Object) {
        auto* r = std::get_if<Ref<EngineObject>>(&v);
        return r ? SceneObjectOf(r->Get(), false) : static_cast<SceneObject*>(nullptr);
    } else if constexpr (kind == ArgKind::Component) {
        auto* r = std::get_if<Ref<EngineObject>>(&v);
        return r ? dynamic_cast<Bare<A>>(r->Get()) : static_cast<Bare<A>>(nullptr);
    } else {
        static_assert(kind == ArgKind::Record, "this parameter cannot take a static argument");
        auto* r = std::get_if<std::shared_ptr<AssetRecord>>(&v);
        return r ? dynamic_cast<Bare<A>>(r->get()) : static_cast<Bare<A>>(nullptr);
    }
}

template <class T, class M, class... A, size_t... I>
void CallWith(T& target, M method, const std::vector<Value>& args, std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) return;
    if (!(Holds<A>(args[I]) && ...)) return;
    (target.*method)(ArgumentFrom<A>(args[I])...);
}

template <class T, class M, class... A>
OpInfo MakeOpOf(std::string name, M method, std::tuple<A...>*) {
    OpInfo op;
    op.name = std::move(name);
    (op.params.push_back(MakeParam<A>(op.name)), ...);
    if constexpr (sizeof...(A) > 1)
        static_assert(((ArgKindOf<A>() != ArgKind::Typed) && ...),
                      "an operation of several parameters takes only ints, floats, bools, strings, scene "
                      "objects, components and records");
    if constexpr (((ArgKindOf<A>() != ArgKind::Typed) && ...))
        op.invokeWith = [method](EngineObject& target, const std::vector<Value>& args) {
            if (auto* t = dynamic_cast<T*>(&target))
                CallWith<T, M, A...>(*t, method, args, std::index_sequence_for<A...>{});
        };
    if constexpr (sizeof...(A) == 0) {
        op.arg = ArgKind::None;
        op.invoke = [method](EngineObject& target, const Value&) {
            if (auto* t = dynamic_cast<T*>(&target)) (t->*method)();
        };
    } else if constexpr (sizeof...(A) == 1) {
        using A0 = std::tuple_element_t<0, std::tuple<A...>>;
        using B = Bare<A0>;
        op.arg = ArgKindOf<A0>();
        op.argType = std::type_index(typeid(B));
        op.invokeTyped = [method](EngineObject& target, const void* arg) {
            if (auto* t = dynamic_cast<T*>(&target)) (t->*method)(*static_cast<const B*>(arg));
        };
        if constexpr (ArgKindOf<A0>() != ArgKind::Typed)
            op.invoke = [method](EngineObject& target, const Value& v) {
                auto* t = dynamic_cast<T*>(&target);
                if (t && Holds<A0>(v)) (t->*method)(ArgumentFrom<A0>(v));
            };
    } else {
        op.arg = ArgKind::Several;
    }
    return op;
}

template <class T, class M>
OpInfo MakeOp(std::string name, M method) {
    return MakeOpOf<T>(std::move(name), method, static_cast<typename MethodTraits<M>::Args*>(nullptr));
}

}  // namespace detail

/// Builder returned by `IRONPAW_REFLECT`; registers on construction.
template <class T>
class Reflect {
public:
    explicit Reflect(std::string name) {
        TypeInfo info;
        info.name = std::move(name);
        info.cppType = std::type_index(typeid(T));
        if constexpr (std::is_base_of_v<Component, T>) {
            info.kind = TypeInfo::Kind::Component;
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
                info.createComponent = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
                info.hookMask = detail::HookMaskOf<T>();
            }
        } else if constexpr (std::is_base_of_v<AssetRecord, T>) {
            info.kind = TypeInfo::Kind::Record;
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                info.createRecord = [] { return std::shared_ptr<AssetRecord>(std::make_shared<T>()); };
        } else if constexpr (std::is_same_v<T, SceneObject>) {
            info.kind = TypeInfo::Kind::SceneObject;
        } else {
            info.kind = TypeInfo::Kind::Struct;
            if constexpr (std::is_copy_assignable_v<T>)
                info.assign = [](void* dst, const void* src) {
                    *static_cast<T*>(dst) = *static_cast<const T*>(src);
                };
        }
        if constexpr (std::is_base_of_v<EngineObject, T>)
            info.cast = [](EngineObject* o) -> void* { return dynamic_cast<T*>(o); };
        info_ = &TypeRegistry::Instance().Add(std::move(info));
    }

    template <class B>
    Reflect& Base() {
        static_assert(std::is_base_of_v<B, T>);
        info_->bases.push_back(std::type_index(typeid(B)));
        return *this;
    }

    template <class C, class F>
    Reflect& Field(std::string name, F C::*member) {
        return FieldWith<FieldCodec<F>>(std::move(name), member);
    }
    /// A field read and copied by `Codec` (static `Load` and `Copy`) instead of its type's codec.
    template <class Codec, class C, class F>
    Reflect& FieldWith(std::string name, F C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.load = [member](void* self, const DataNode& node, LoadContext& ctx) {
            Codec::Load(node, static_cast<T*>(self)->*member, ctx);
        };
        f.copy = [member](void* dst, const void* src, const CopyContext& ctx) {
            Codec::Copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, ctx);
        };
        info_->fields.push_back(std::move(f));
        return *this;
    }

    /// A string field that must name a tag of the layer table.
    template <class C>
    Reflect& TagField(std::string name, std::string C::*member) {
        return FieldWith<TagName>(std::move(name), member);
    }
    /// An int field that holds a layer, authored by name (or index).
    template <class C>
    Reflect& LayerField(std::string name, int C::*member) {
        return FieldWith<LayerIndex>(std::move(name), member);
    }

    template <class M>
    Reflect& Op(std::string name, M method) {
        info_->ops.push_back(detail::MakeOp<T>(std::move(name), method));
        return *this;
    }

private:
    TypeInfo* info_;
};

/// Registers an enum's authored names.
template <class E>
void ReflectEnum(std::string name, std::vector<std::pair<std::string, E>> values) {
    EnumInfo info;
    info.name = std::move(name);
    for (auto& [n, v] : values)
        info.values.emplace_back(n, static_cast<int>(v));
    TypeRegistry::Instance().AddEnum(std::type_index(typeid(E)), std::move(info));
}

/// Holds nothing: lets a registration chain be a static initialiser.
struct ReflectToken {
    template <class T>
    ReflectToken(const Reflect<T>&) {}
};

#define IRONPAW_CONCAT_INNER(a, b) a##b
#define IRONPAW_CONCAT(a, b) IRONPAW_CONCAT_INNER(a, b)
/// Registers a type beside its class; chain `.Base<B>()`, `.Field(...)`, `.Op(...)`.
#define IRONPAW_REFLECT(Type, Name)                                                                   \
    [[maybe_unused]] static const ::ironpaw::ReflectToken IRONPAW_CONCAT(ironpawReflect_, __LINE__) = \
        ::ironpaw::Reflect<Type>(Name)
/// Registers an enum beside its declaration's .cpp: IRONPAW_REFLECT_ENUM(Mode, "Mode", {{"A", Mode::A}}).
#define IRONPAW_REFLECT_ENUM(Type, Name, ...)                                          \
    [[maybe_unused]] static const bool IRONPAW_CONCAT(ironpawReflectEnum_, __LINE__) = \
        (::ironpaw::ReflectEnum<Type>(Name, std::vector<std::pair<std::string, Type>> __VA_ARGS__), true)

}  // namespace ironpaw
