// Objects made from a template nested in an authored file: the copy, its ids seen from the outer
// file ("instance/inner"), objects parented inside it, and per-id overrides.

#include "assets_internal.h"
#include "clone_tree.h"

namespace ironpaw::assets {

namespace {

/// "Spine/Head" from `root` down to `o` ("" for the root itself).
std::string PathBelow(const SceneObject& o, const SceneObject& root) {
    std::string path;
    // Climbs from `o` and puts each name in front of what is collected so far: Head first, then
    // Spine before it. If `root` is not above `o`, the climb ends at the top of the tree and the
    // path holds every name.
    for (const SceneObject* at = &o; at && at != &root; at = at->Parent())
        path = path.empty() ? at->Name() : at->Name() + "/" + path;
    return path;
}

}  // namespace

// Returns a detached copy that the caller owns, with the template's own field values but not yet
// the overrides. A failure still returns an object and sets `templateFailed`, which makes
// `NestedParent` and `ApplyOverrides` leave this entry alone instead of reporting follow-on
// errors.
std::unique_ptr<SceneObject> ObjectBuild::CreateInstance(ObjectEntry& s, const std::string& idOfEntry) {
    ctx_.PushField("template");
    std::shared_ptr<Template> tmpl = ctx_.LoadTemplate(*s.templateNode);  // reports, cycles included
    ctx_.PopField();
    const DataNode* name = s.node->Find("name");
    if (!tmpl) {
        s.templateFailed = true;
        return world_.CreateDetached(s.name);  // stands in, so that the rest of the file is checked
    }
    s.templatePath = tmpl->Path();
    detail::CloneMap map;
    bool ok = true;
    std::unique_ptr<SceneObject> copy = detail::CloneTree(world_, tmpl->Root(), map, ok);
    if (!ok) {
        ctx_.ErrorAt(s.templateNode->line, "template",
                     "the template '" + tmpl->Path() + "' holds a component that cannot be copied");
        s.templateFailed = true;
    }
    // Has to follow the whole tree copy: a field may refer to an object or component copied later,
    // and only the finished map can turn that reference into its copy.
    detail::CopyClonedFields(map);
    if (name && name->IsScalar()) copy->SetName(name->scalar);

    for (auto& [inner, target] : tmpl->Ids()) {
        EngineObject* mine = map.Remap(target);
        // Filled even when the entry has no id of its own, since overrides and `parent:
        // instance/inner` look the inner id up here. Only the file-wide names below need the outer
        // id.
        s.nested.emplace(inner, mine);
        if (idOfEntry.empty()) continue;
        // Seen from this file: "hero/head"; the instance's own id already names the root.
        FileContext::IdTarget& id = ctx_.ids[idOfEntry + "/" + inner];
        id.target = mine;
        id.line = s.templateNode->line;
        id.isObject = dynamic_cast<SceneObject*>(mine) != nullptr;
        // Pointer arithmetic gives the entry's index, so `s` must be an element of `objects_`
        // itself, not a copy of one.
        id.entry = static_cast<int>(&s - objects_.data());
    }
    return copy;
}

// Finds the object that `s` is to hang under; the parent entry must have been created before. An
// unknown inner id, or one that names a component, is reported, and the instance's root is used so
// that building can go on.
SceneObject& ObjectBuild::NestedParent(ObjectEntry& s) {
    ObjectEntry& parent = objects_[s.parent];
    if (s.nestedParent.empty() || parent.templateFailed) return *parent.object;
    auto it = parent.nested.find(s.nestedParent);
    if (auto* inner = it == parent.nested.end() ? nullptr : dynamic_cast<SceneObject*>(it->second))
        return *inner;
    ctx_.SetObjectPath(s.path);
    ctx_.ErrorAt(s.parentRef->line, "parent",
                 "parent: the template '" + parent.templatePath + "' has no object with the id '" +
                     s.nestedParent + "'");
    return *parent.object;
}

void ObjectBuild::ApplyOverrides(ObjectEntry& s) {
    const DataNode* overrides = s.node->Find("overrides");
    if (!overrides || overrides->IsNull() || s.templateFailed) return;
    ctx_.SetObjectPath(s.path);
    if (!overrides->IsMap()) {
        ctx_.ErrorAt(overrides->line, "overrides",
                     "overrides: a map from ids inside the template to the values they change");
        return;
    }
    for (auto& [id, values] : overrides->entries) {
        // Reset in each round, because the previous override may have left the path pointing at an
        // inner object.
        ctx_.SetObjectPath(s.path);
        auto it = s.nested.find(id);
        if (it == s.nested.end()) {
            ctx_.ErrorAt(values.line, "overrides." + id,
                         "overrides: the template '" + s.templatePath +
                             "' has no object or component with the id '" + id + "'");
            continue;
        }
        if (!values.IsMap()) {
            ctx_.ErrorAt(values.line, "overrides." + id, "an override is a map of the values it changes");
            continue;
        }
        if (auto* object = dynamic_cast<SceneObject*>(it->second)) {
            std::string below = PathBelow(*object, *s.object);
            // For an instance at "Level/Hero" and an inner object "Spine/Head" below its root,
            // errors name "Level/Hero/Spine/Head".
            ctx_.SetObjectPath(below.empty() ? s.path : s.path + "/" + below);
            ApplyObjectKeys(*object, values, true);
            continue;
        }
        auto* component = dynamic_cast<Component*>(it->second);
        const TypeInfo* type = component ? TypeRegistry::Instance().OfObject(*component) : nullptr;
        if (!type) continue;  // every component of a loaded template is registered
        std::string below = PathBelow(component->Object(), *s.object);
        ctx_.SetObjectPath(below.empty() ? s.path : s.path + "/" + below);
        for (auto& [key, value] : values.entries)
            if (key == "type" || key == "id")
                ctx_.ErrorAt(value.line, key, "an override changes fields; it cannot change '" + key + "'");
        // Runs even after a refused `type` or `id`, so mistakes in the other fields are reported
        // in the same load. The last argument lets an override set `enabled` too.
        SetComponentFields(*component, *type, values, true);
    }
    ctx_.SetObjectPath(s.path);
}

}  // namespace ironpaw::assets
