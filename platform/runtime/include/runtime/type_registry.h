#pragma once
/// The type registry: what the engine knows of every registered component, record and plain
/// struct type (its name, fields and operations), and the services a field needs while loading.
///
/// This is the bottom of reflection: it knows engine objects, data nodes and the layer table,
/// not the scene model. Types register through `IRONPAW_REFLECT` (reflection.h); value types
/// are read by field codecs (field_codecs.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/data_node.h"
#include "runtime/object.h"
#include "runtime/tags_and_layers.h"

namespace ironpaw {

class AssetRecord;
class Component;
class Template;
struct TypeInfo;

/// Static argument of an authored event-list call.
using Value = std::variant<std::monostate, int, float, bool, std::string, Ref<EngineObject>,
                           std::shared_ptr<AssetRecord>>;

/// What an operation parameter takes. `Typed`: a value of its own C++ type, only ever the one an
/// event list passes; `Several`: the operation has more than one parameter (see `OpInfo::params`).
enum class ArgKind { None, Int, Float, Bool, String, Object, Component, Record, Typed, Several };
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
    /// The layers and tags names are checked against (the built-in table unless overridden).
    virtual const TagsAndLayers& Layers() const { return TagsAndLayers::BuiltIn(); }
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

/// One parameter of an operation.
struct ParamInfo {
    ArgKind kind = ArgKind::None;
    /// The parameter's C++ type without reference or const.
    std::type_index type = std::type_index(typeid(void));
    /// Reads a static argument; false (after reporting) when it is of the wrong kind.
    std::function<bool(const DataNode&, Value&, LoadContext&)> load;
};

struct OpInfo {
    std::string name;
    /// The kind of the only parameter: None without parameters, Several with more than one.
    ArgKind arg = ArgKind::None;
    /// C++ type of the only parameter (for typed dynamic arguments).
    std::type_index argType = std::type_index(typeid(void));
    /// Every parameter, in order.
    std::vector<ParamInfo> params;
    /// Calls an operation of no or one parameter with a static argument (of the right kind).
    std::function<void(EngineObject& target, const Value& arg)> invoke;
    /// Calls with one static argument per parameter; nothing happens on a wrong count or kind.
    std::function<void(EngineObject& target, const std::vector<Value>& args)> invokeWith;
    /// Calls an operation of one parameter with a dynamic argument of exactly `argType` (event
    /// lists that pass a value).
    std::function<void(EngineObject& target, const void* arg)> invokeTyped;

    /// "(number, integer, number)", for messages.
    std::string Signature() const;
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

}  // namespace ironpaw
