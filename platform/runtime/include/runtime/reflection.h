#pragma once
/// The reflection registry: every component, record and plain struct type registers its
/// namespace-qualified name, its authored fields and the public operations event lists may call.
///
/// Registration is one statement beside the class, in its .cpp:
/// ```
/// IRONPAW_REFLECT(Door, "KRTOOLS.Gameplay.Door")
///     .Base<Interactable>()
///     .Field("openAngle", &Door::openAngle)
///     .Op("Open", &Door::Open)            // no argument
///     .Op("SetLocked", &Door::SetLocked);  // one argument: int, float, bool, string, object,
///                                          // component, record, or any type an EventList passes
/// ```
/// Loading is strict: a field's codec (`FieldCodec<T>`) reports every mismatch through the
/// `LoadContext`, which names the file, line, object path and field. Modules add codecs for their
/// own value types by specialising `FieldCodec`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/asset_record.h"
#include "runtime/component.h"
#include "runtime/data_node.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/scene_object.h"

namespace ironpaw {

class SceneObject;
class Template;
struct TypeInfo;

/// Static argument of an authored event-list call.
using Value = std::variant<std::monostate, int, float, bool, std::string, Ref<EngineObject>,
                           std::shared_ptr<AssetRecord>>;

enum class ArgKind { None, Int, Float, Bool, String, Object, Component, Record, Typed };
const char* ArgKindName(ArgKind kind);

/// Services a field codec needs while loading; implemented by the asset loader.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// Reports an error at `at`; the context adds file, object path and field.
    virtual void Error(const DataNode& at, const std::string& message) = 0;
    /// Resolves `{ref: id}` (or a bare id) to an object or component of the same file; reports and
    /// returns nullptr when it dangles. A null node gives nullptr without error.
    virtual EngineObject* ResolveReference(const DataNode& node) = 0;
    /// Loads the record named by a path (`levels/campaign.asset`), checking it is a `expected`.
    virtual std::shared_ptr<AssetRecord> LoadRecord(const DataNode& node, const TypeInfo& expected) = 0;
    virtual std::shared_ptr<Template> LoadTemplate(const DataNode& node) = 0;
    /// The field being loaded, for messages ("levels[2].template").
    void PushField(const std::string& name) { fieldPath_.push_back(name); }
    void PopField() { fieldPath_.pop_back(); }
    std::string FieldPath() const;

private:
    std::vector<std::string> fieldPath_;
};

/// Maps originals to copies while instantiating; references outside the copied tree stay.
class CopyContext {
public:
    virtual ~CopyContext() = default;
    virtual EngineObject* Remap(EngineObject* original) const = 0;
};

/// How a value type is read from an authored node and copied into an instance.
/// The primary template handles registered plain structs; specialisations handle the rest.
template <class T, class Enable = void>
struct FieldCodec;

struct FieldInfo {
    std::string name;
    std::function<void(void* self, const DataNode& node, LoadContext& ctx)> load;
    std::function<void(void* dst, const void* src, const CopyContext& ctx)> copy;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    /// C++ type of the argument (for typed dynamic arguments).
    std::type_index argType = std::type_index(typeid(void));
    /// Calls with a static argument (already of the right kind).
    std::function<void(EngineObject& target, const Value& arg)> invoke;
    /// Calls with a dynamic argument of exactly `argType` (event lists that pass a value).
    std::function<void(EngineObject& target, const void* arg)> invokeTyped;
    /// Turns a resolved reference into the argument the operation wants (for Object/Component
    /// arguments: the object itself, or its component of the wanted type); nullptr when it has none.
    std::function<EngineObject*(EngineObject*)> adaptReference;
    /// Reads a static argument; false (after reporting) when it is of the wrong kind.
    std::function<bool(const DataNode&, Value&, LoadContext&)> loadArgument;
};

struct TypeInfo {
    enum class Kind { Component, Record, Struct, SceneObject };
    std::string name;
    Kind kind = Kind::Struct;
    std::type_index cppType = std::type_index(typeid(void));
    std::vector<std::type_index> bases;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    /// Pointer to this type inside an object of a derived type (dynamic_cast), or nullptr.
    std::function<void*(EngineObject*)> cast;
    std::function<std::unique_ptr<Component>()> createComponent;
    uint32_t hookMask = 0;
    std::function<std::shared_ptr<AssetRecord>()> createRecord;
    /// For structs: constructs into / copies between raw storage of the type.
    std::function<void(void* dst, const void* src)> assign;

    /// Searches this type and its bases.
    const FieldInfo* FindField(std::string_view field, const TypeInfo** declaring = nullptr) const;
    const OpInfo* FindOp(std::string_view op) const;
    bool IsA(const TypeInfo& other) const;
    /// Every field of this type and its bases, bases first, with the type declaring each.
    std::vector<std::pair<const TypeInfo*, const FieldInfo*>> AllFields() const;
};

struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
};

class TypeRegistry {
public:
    static TypeRegistry& Instance();
    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    template <class T>
    const TypeInfo* Of() const {
        return Find(std::type_index(typeid(T)));
    }
    /// The registered type of an object's dynamic type, or nullptr.
    const TypeInfo* OfObject(const EngineObject& object) const {
        return Find(std::type_index(typeid(object)));
    }
    const EnumInfo* FindEnum(std::type_index type) const;
    std::vector<const TypeInfo*> All() const;

    TypeInfo& Add(TypeInfo info);
    void AddEnum(std::type_index type, EnumInfo info);

private:
    std::unordered_map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::unordered_map<std::type_index, EnumInfo> enums_;
};

/// Copies every registered field of `src` into `dst` (same dynamic type), remapping references.
void CopyRegisteredFields(EngineObject& dst, const EngineObject& src, const TypeInfo& type,
                          const CopyContext& ctx);

namespace detail {

template <class A>
using Bare = std::remove_cvref_t<A>;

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
    else if constexpr (std::is_pointer_v<B> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<B>>, SceneObject>)
        return ArgKind::Object;
    else if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Component, std::remove_pointer_t<B>>)
        return ArgKind::Component;
    else if constexpr (std::is_pointer_v<B> && std::is_base_of_v<AssetRecord, std::remove_pointer_t<B>>)
        return ArgKind::Record;
    else
        return ArgKind::Typed;
}

template <class M>
struct MethodTraits;
template <class R, class C>
struct MethodTraits<R (C::*)()> {
    using Class = C;
    using Arg = void;
};
template <class R, class C, class A>
struct MethodTraits<R (C::*)(A)> {
    using Class = C;
    using Arg = A;
};

void FillArgumentLoader(OpInfo& op, const std::function<EngineObject*(EngineObject*)>& adapt,
                        std::type_index recordType);

template <class T, class M>
OpInfo MakeOp(std::string name, M method) {
    using Traits = MethodTraits<M>;
    using A = typename Traits::Arg;
    OpInfo op;
    op.name = std::move(name);
    if constexpr (std::is_void_v<A>) {
        op.arg = ArgKind::None;
        op.invoke = [method](EngineObject& target, const Value&) {
            if (auto* t = dynamic_cast<T*>(&target)) (t->*method)();
        };
    } else {
        using B = Bare<A>;
        constexpr ArgKind kind = ArgKindOf<A>();
        op.arg = kind;
        op.argType = std::type_index(typeid(B));
        op.invokeTyped = [method](EngineObject& target, const void* arg) {
            if (auto* t = dynamic_cast<T*>(&target)) (t->*method)(*static_cast<const B*>(arg));
        };
        if constexpr (kind == ArgKind::Int || kind == ArgKind::Float || kind == ArgKind::Bool ||
                      kind == ArgKind::String) {
            op.invoke = [method](EngineObject& target, const Value& v) {
                auto* t = dynamic_cast<T*>(&target);
                if (!t) return;
                if (auto* p = std::get_if<B>(&v)) (t->*method)(*p);
            };
        } else if constexpr (kind == ArgKind::Object || kind == ArgKind::Component) {
            using P = std::remove_pointer_t<B>;
            op.adaptReference = [](EngineObject* o) -> EngineObject* {
                if (!o) return nullptr;
                if (auto* direct = dynamic_cast<P*>(o)) return direct;
                if constexpr (std::is_base_of_v<Component, P>) {
                    if (auto* so = dynamic_cast<SceneObject*>(o)) return so->template GetComponent<P>();
                    if (auto* c = dynamic_cast<Component*>(o)) return c->Object().template GetComponent<P>();
                } else {
                    if (auto* c = dynamic_cast<Component*>(o)) return &c->Object();
                }
                return nullptr;
            };
            op.invoke = [method](EngineObject& target, const Value& v) {
                auto* t = dynamic_cast<T*>(&target);
                if (!t) return;
                P* arg = nullptr;
                if (auto* r = std::get_if<Ref<EngineObject>>(&v)) arg = dynamic_cast<P*>(r->Get());
                (t->*method)(arg);
            };
        } else if constexpr (kind == ArgKind::Record) {
            using P = std::remove_pointer_t<B>;
            op.invoke = [method](EngineObject& target, const Value& v) {
                auto* t = dynamic_cast<T*>(&target);
                if (!t) return;
                P* arg = nullptr;
                if (auto* r = std::get_if<std::shared_ptr<AssetRecord>>(&v)) arg = dynamic_cast<P*>(r->get());
                (t->*method)(arg);
            };
        }
        std::type_index recordType = std::type_index(typeid(void));
        if constexpr (kind == ArgKind::Record) recordType = std::type_index(typeid(std::remove_pointer_t<B>));
        FillArgumentLoader(op, op.adaptReference, recordType);
    }
    return op;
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
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.load = [member](void* self, const DataNode& node, LoadContext& ctx) {
            FieldCodec<F>::Load(node, static_cast<T*>(self)->*member, ctx);
        };
        f.copy = [member](void* dst, const void* src, const CopyContext& ctx) {
            FieldCodec<F>::Copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, ctx);
        };
        info_->fields.push_back(std::move(f));
        return *this;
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

#include "runtime/field_codecs.h"
