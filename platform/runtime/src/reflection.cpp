/*
 * Keeps the process-wide registry of types and enums, and answers lookups of fields and operations
 * through base types. TypeInfo stores its bases as type indices and resolves them through the
 * registry on each query, so a base may be registered after the types that derive from it; until
 * then it is skipped. The field walk also drives CopyRegisteredFields, which copies registered
 * state between two objects.
 */
#include "runtime/type_registry.h"

#include <algorithm>

#include "runtime/log.h"

namespace ironpaw {

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "none";
        case ArgKind::Int:
            return "int";
        case ArgKind::Float:
            return "float";
        case ArgKind::Bool:
            return "bool";
        case ArgKind::String:
            return "string";
        case ArgKind::Object:
            return "object";
        case ArgKind::Component:
            return "component";
        case ArgKind::Record:
            return "record";
        case ArgKind::Typed:
            return "value passed by the event";
        case ArgKind::Several:
            return "several";
    }
    return "?";
}

std::string OpInfo::Signature() const {
    std::string out = "(";
    for (size_t i = 0; i < params.size(); ++i)
        out += (i ? ", " : "") + std::string(ArgKindName(params[i].kind));
    return out + ")";
}

std::string LoadContext::FieldPath() const {
    std::string out;
    for (const auto& part : fieldPath_) {
        // Index parts attach without a dot: "items", "[2]", "name" becomes "items[2].name".
        if (!out.empty() && !part.empty() && part[0] != '[') out += '.';
        out += part;
    }
    return out;
}

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::Add(TypeInfo info) {
    auto it = byName_.find(info.name);
    if (it != byName_.end()) {
        // Registered twice (the same library linked into two places): keep the first.
        return *it->second;
    }
    // Each TypeInfo has its own heap allocation, so the pointers in byType_ and the returned
    // reference stay valid as the maps grow.
    auto owned = std::make_unique<TypeInfo>(std::move(info));
    TypeInfo& ref = *owned;
    byType_[ref.cppType] = &ref;
    byName_.emplace(ref.name, std::move(owned));
    return ref;
}

void TypeRegistry::AddEnum(std::type_index type, EnumInfo info) {
    // emplace leaves an existing entry alone, so the first registration of an enum wins here too.
    enums_.emplace(type, std::move(info));
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const EnumInfo* TypeRegistry::FindEnum(std::type_index type) const {
    auto it = enums_.find(type);
    return it == enums_.end() ? nullptr : &it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : byName_)
        out.push_back(info.get());
    // Sorting by name makes the result independent of the map's iteration order.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}

// Own fields come first, then bases depth-first in declared order, so a derived field hides a base
// field of the same name. On success declaring receives the type that owns the field; on failure
// it is not written.
const FieldInfo* TypeInfo::FindField(std::string_view field, const TypeInfo** declaring) const {
    for (const auto& f : fields)
        if (f.name == field) {
            if (declaring) *declaring = this;
            return &f;
        }
    for (auto b : bases)
        if (const TypeInfo* base = TypeRegistry::Instance().Find(b))
            if (const FieldInfo* f = base->FindField(field, declaring)) return f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view op) const {
    for (const auto& o : ops)
        if (o.name == op) return &o;
    for (auto b : bases)
        if (const TypeInfo* base = TypeRegistry::Instance().Find(b))
            if (const OpInfo* o = base->FindOp(op)) return o;
    // Every component has the operations of the component base (SetEnabled, ...).
    // (By name: the registry does not know the component class itself.)
    static constexpr std::string_view kComponentBase = "ironpaw.Component";
    // The name check stops the component base from looking itself up forever when an operation is
    // missing.
    if (kind == Kind::Component && name != kComponentBase)
        if (const TypeInfo* base = TypeRegistry::Instance().Find(kComponentBase)) return base->FindOp(op);
    return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    // Identity is by address, which works because the registry keeps one TypeInfo per name.
    if (this == &other) return true;
    for (auto b : bases)
        if (const TypeInfo* base = TypeRegistry::Instance().Find(b))
            if (base->IsA(other)) return true;
    return false;
}

// Base fields precede own fields. Nothing is merged: a hidden field is listed beside the one
// hiding it, and a base reached by two routes appears twice.
std::vector<std::pair<const TypeInfo*, const FieldInfo*>> TypeInfo::AllFields() const {
    std::vector<std::pair<const TypeInfo*, const FieldInfo*>> out;
    for (auto b : bases)
        if (const TypeInfo* base = TypeRegistry::Instance().Find(b))
            for (auto& p : base->AllFields())
                out.push_back(p);
    for (const auto& f : fields)
        out.emplace_back(this, &f);
    return out;
}

void CopyRegisteredFields(EngineObject& dst, const EngineObject& src, const TypeInfo& type,
                          const CopyContext& ctx) {
    for (auto& [declaring, field] : type.AllFields()) {
        if (!declaring->cast) continue;
        // Each field's copy works on a pointer to the type that declares it, so both objects are
        // cast to that type first; if either cast gives null the field is skipped.
        void* d = declaring->cast(&dst);
        void* s = declaring->cast(const_cast<EngineObject*>(&src));
        if (d && s) field->copy(d, s, ctx);
    }
}

}  // namespace ironpaw
