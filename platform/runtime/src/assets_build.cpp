// The two passes that turn an object file (scene or template) into a staged, inactive tree.

#include <algorithm>
#include <climits>

#include "assets_internal.h"

namespace ironpaw::assets {

namespace {

// Walk reports every key that is not in this list, so a new object key has to be added here as
// well as where it is read.
const char* const kObjectKeys[] = {"id",        "name",     "active",   "tag",      "layer",
                                   "hideFlags", "position", "rotation", "scale",    "components",
                                   "children",  "parent",   "template", "overrides"};

bool IsObjectKey(const std::string& key) {
    return std::find(std::begin(kObjectKeys), std::end(kObjectKeys), key) != std::end(kObjectKeys);
}

// Create reads these three keys itself, so SetComponentFields passes over them instead of looking
// them up as fields of the type.
bool IsComponentKey(const std::string& key) {
    return key == "type" || key == "id" || key == "enabled";
}

}  // namespace

// The entries built by Plan keep raw pointers to nodes inside parsed_, so the tree is moved in
// here and must stay unchanged for as long as the build is used.
ObjectBuild::ObjectBuild(World& world, AssetDatabase& db, const std::vector<std::string>& loading,
                         std::string file, DataNode parsed, bool singleRoot)
    : world_(world),
      ctx_(db, loading, std::move(file), errors_),
      parsed_(std::move(parsed)),
      singleRoot_(singleRoot) {}

// Turns the parsed tree into the flat list objects_, links the parents and works out order_. No
// engine object is made here. Errors are collected and planning goes on, so one load can report
// several of them. It must run before Step, which works through order_.
void ObjectBuild::Plan() {
    const DataNode* objects = nullptr;
    if (parsed_.IsMap()) {
        for (auto& [key, value] : parsed_.entries) {
            if (key == "objects")
                objects = &value;
            else
                ctx_.ErrorAt(value.line, key, "unknown key '" + key + "' (an object file holds 'objects')");
        }
        // An empty or cut-short file must not pass as an empty scene: the list is required, and
        // an empty scene says so with `objects: []`.
        if (!objects)
            ctx_.ErrorAt(parsed_.line, "objects",
                         "the file has no 'objects: [...]' (an empty one is 'objects: []')");
    } else if (parsed_.IsNull()) {
        ctx_.ErrorAt(parsed_.line, "objects", "the file is empty (an empty object file is 'objects: []')");
    } else {
        ctx_.ErrorAt(parsed_.line, "", "an object file is a map with 'objects: [...]'");
    }
    if (objects) {
        if (objects->IsSequence())
            Walk(*objects, -1, "");
        else
            ctx_.ErrorAt(objects->line, "objects", "'objects' is a list of objects (an empty one is '[]')");
    }
    // This has to wait for the whole walk: a 'parent' may name an object listed further down,
    // whose id is only in the table once Walk is done.
    ResolveParents();

    if (singleRoot_) {
        // Reported at the second root, the one to move or remove.
        const ObjectEntry* second = nullptr;
        // Roots are counted after the parents are resolved, since a top-level object with a valid
        // 'parent' is not a root. With A, B (parent: A) and C at top level, the count is 2 and the
        // second root is C.
        int roots = 0;
        for (auto& s : objects_)
            if (s.parent < 0 && ++roots == 2) second = &s;
        ctx_.SetObjectPath(second ? second->name : "");
        // Zero roots means that no object was listed, because ResolveParents cuts each loop and so
        // leaves a root. The line reported is then that of the list, or of the file's top node
        // when there is no list.
        if (roots != 1)
            ctx_.ErrorAt(second    ? second->node->line
                         : objects ? objects->line
                                   : parsed_.line,
                         "objects", "a template holds exactly one root object, not " + std::to_string(roots));
    }

    // Creation order: parents before children, siblings in file order.
    std::vector<std::vector<int>> children(objects_.size());
    // Going by index keeps siblings in file order, whether they were nested under the parent or
    // joined it through 'parent'.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].parent >= 0) children[objects_[i].parent].push_back(static_cast<int>(i));
    // A depth-first walk with its own stack. Pushing in reverse makes the first sibling pop first:
    // for roots A(0) and D(3), where A has children B(1) and C(2), the stack goes [3,0], then
    // [3,2,1], and the order is 0,1,2,3. If object 0 names object 1 as its parent, the order is
    // 1,0.
    std::vector<int> stack;
    for (size_t i = objects_.size(); i-- > 0;)
        if (objects_[i].parent < 0) stack.push_back(static_cast<int>(i));
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        ObjectEntry& s = objects_[i];
        // A parent is popped before its children are pushed, so its path is already final here.
        // This path follows resolved parents, unlike the one Walk used for its messages.
        s.path = s.parent < 0 ? s.name : objects_[s.parent].path + "/" + s.name;
        order_.push_back(i);
        for (auto it = children[i].rbegin(); it != children[i].rend(); ++it)
            stack.push_back(*it);
    }
}

// Registers an id in the one table that objects and components share. The entry is the index of
// the object, or of the object that owns the component. Walk passes a null target, which Create
// fills in later.
void ObjectBuild::AddId(const DataNode& idNode, const std::string& objectPath, EngineObject* target,
                        bool isObject, int entry) {
    ctx_.SetObjectPath(objectPath);
    if (!idNode.IsScalar() || idNode.scalar.empty()) {
        ctx_.ErrorAt(idNode.line, "id", "id: expected a name");
        return;
    }
    if (idNode.scalar.find('/') != std::string::npos) {
        ctx_.ErrorAt(idNode.line, "id",
                     "id: '/' separates the ids of a nested template; it cannot be part of one");
        return;
    }
    // On a duplicate try_emplace leaves the table as it was, so the first holder keeps the id and
    // its line can be named in the message.
    auto [it, inserted] = ctx_.ids.try_emplace(idNode.scalar);
    if (!inserted) {
        ctx_.ErrorAt(idNode.line, "id",
                     "duplicate id '" + idNode.scalar + "' (first used on line " +
                         std::to_string(it->second.line) + ")");
        return;
    }
    it->second.target = target;
    it->second.line = idNode.line;
    it->second.isObject = isObject;
    it->second.entry = entry;
}

// Appends the listed objects to objects_ in file order, each one before its nested children. A
// parent of -1 marks the top level. An item that is not a map is reported and gets no entry.
void ObjectBuild::Walk(const DataNode& list, int parent, const std::string& parentPath) {
    for (const DataNode& item : list.items) {
        if (!item.IsMap()) {
            ctx_.SetObjectPath(parentPath);
            ctx_.ErrorAt(item.line, "", "an object is a map of its keys");
            continue;
        }
        // The index is fixed before the entry is pushed, and ids are registered under it. Nothing
        // may be added to objects_ between here and the push_back below.
        const int index = static_cast<int>(objects_.size());
        ObjectEntry entry;
        entry.node = &item;
        entry.parent = parent;
        const DataNode* name = item.Find("name");
        const DataNode* id = item.Find("id");
        // The name falls back to the id and then to "Object", so an item with only 'id: door' is
        // called "door".
        entry.name = name && name->IsScalar() ? name->scalar : id && id->IsScalar() ? id->scalar : "Object";
        const std::string path = parentPath.empty() ? entry.name : parentPath + "/" + entry.name;
        ctx_.SetObjectPath(path);
        for (auto& [key, value] : item.entries)
            if (!IsObjectKey(key)) ctx_.ErrorAt(value.line, key, "unknown key '" + key + "' of an object");
        if (name && !name->IsScalar()) ctx_.ErrorAt(name->line, "name", "name: expected a text");
        if (const DataNode* p = item.Find("parent"); p && !p->IsNull()) {
            if (parent >= 0)
                ctx_.ErrorAt(p->line, "parent", "a nested object cannot also name a parent");
            else
                entry.parentRef = p;
        }
        if (id) AddId(*id, path, nullptr, true, index);
        if (const DataNode* t = item.Find("template"); t && !t->IsNull()) entry.templateNode = t;
        if (const DataNode* o = item.Find("overrides"); o && !o->IsNull() && !entry.templateNode)
            ctx_.ErrorAt(o->line, "overrides", "overrides belong to an object made from a 'template'");

        if (const DataNode* comps = item.Find("components"); comps && !comps->IsNull()) {
            if (!comps->IsSequence()) {
                ctx_.ErrorAt(comps->line, "components", "components: expected a list");
            } else {
                for (const DataNode& c : comps->items) {
                    ComponentEntry ce;
                    ce.node = &c;
                    ctx_.SetObjectPath(path);
                    if (!c.IsMap()) {
                        ctx_.ErrorAt(c.line, "components", "a component is a map with 'type' and its fields");
                    } else if (const DataNode* cid = c.Find("id")) {
                        AddId(*cid, path, nullptr, false, index);
                    }
                    // An entry is kept even for an item that is not a map, so that positions still
                    // match the file when Create builds names such as components[2].type.
                    entry.components.push_back(ce);
                }
            }
        }
        // The entry is stored before the children are walked, which gives it the promised index.
        // The recursion may reallocate objects_, so it gets the index and not a reference to the
        // entry.
        objects_.push_back(std::move(entry));
        if (const DataNode* kids = item.Find("children"); kids && !kids->IsNull()) {
            if (kids->IsSequence()) {
                Walk(*kids, index, path);
            } else {
                ctx_.SetObjectPath(path);
                ctx_.ErrorAt(kids->line, "children", "children: expected a list of objects");
            }
        }
    }
}

// Turns each 'parent' reference into an index in objects_, then breaks loops. A reference that
// cannot be resolved is reported and the object stays a root.
void ObjectBuild::ResolveParents() {
    for (size_t i = 0; i < objects_.size(); ++i) {
        ObjectEntry& s = objects_[i];
        if (!s.parentRef) continue;
        ctx_.SetObjectPath(s.name);
        std::string id = ReferenceId(*s.parentRef);
        // "instance/inner": an object inside a nested template, found once the instance exists.
        std::string inner;
        // Only the first slash splits: "lamp/bulb" gives id "lamp" and inner "bulb", and "a/b/c"
        // gives "a" and "b/c".
        if (size_t slash = id.find('/'); slash != std::string::npos) {
            inner = id.substr(slash + 1);
            id = id.substr(0, slash);
        }
        auto it = id.empty() ? ctx_.ids.end() : ctx_.ids.find(id);
        // Components share the id table, so an id that belongs to a component is refused as a
        // parent.
        if (it == ctx_.ids.end() || !it->second.isObject) {
            ctx_.ErrorAt(s.parentRef->line, "parent",
                         "parent: no object has the id '" + id + "' in this file");
            continue;
        }
        if (!inner.empty() && !objects_[it->second.entry].templateNode) {
            ctx_.ErrorAt(
                s.parentRef->line, "parent",
                "parent: '" + id + "' is not an instance of a template, so it has no '" + inner + "'");
            continue;
        }
        // For a nested reference the parent index is that of the instance itself. This places the
        // instance earlier in order_, so it exists when Create asks NestedParent for the object to
        // attach to.
        s.parent = it->second.entry;
        s.nestedParent = inner;
    }
    // An object listed as its own ancestor: walk up from each object; a walk longer than the file
    // has objects went round a loop. The loop is cut so that the rest of the load can go on.
    for (size_t i = 0; i < objects_.size(); ++i) {
        int at = static_cast<int>(i);
        size_t steps = 0;
        // Only a walk that comes back to its own start is reported. If A and B name each other and
        // C hangs under A, the walk from C circles until the step limit and C is skipped. The
        // limit is what ends such a walk.
        while (at >= 0 && steps <= objects_.size()) {
            at = objects_[at].parent;
            ++steps;
            if (at == static_cast<int>(i)) break;
        }
        if (at != static_cast<int>(i)) continue;
        std::string chain = objects_[i].name;
        for (int p = objects_[i].parent; p != static_cast<int>(i); p = objects_[p].parent)
            chain += " -> " + objects_[p].name;
        chain += " -> " + objects_[i].name;
        ctx_.SetObjectPath(objects_[i].name);
        ctx_.ErrorAt(objects_[i].parentRef ? objects_[i].parentRef->line : objects_[i].node->line, "parent",
                     "cyclic parenting: " + chain);
        // The chain text above needs the link, so it is cut last. The object becomes a root, which
        // lets Plan reach it and those below it, and walks from other members of the loop now end
        // at -1, so the loop is reported once.
        objects_[i].parent = -1;
    }
}

// First pass for one object: makes it with its components, but leaves the component fields to
// SetFields. Its parent must have been created already, which order_ ensures.
void ObjectBuild::Create(int index) {
    ObjectEntry& s = objects_[index];
    const DataNode& n = *s.node;
    ctx_.SetObjectPath(s.path);
    ctx_.SetOwner("");
    std::string ownId;
    // The id counts as this object's own only if the table entry points back to it. An object
    // whose id was refused as a duplicate gets an empty ownId and does not overwrite the first
    // holder's target.
    if (const DataNode* id = n.Find("id"))
        if (auto it = ctx_.ids.find(id->IsScalar() ? id->scalar : std::string());
            it != ctx_.ids.end() && it->second.entry == index && it->second.isObject)
            ownId = id->scalar;
    std::unique_ptr<SceneObject> owned =
        s.templateNode ? CreateInstance(s, ownId) : world_.CreateDetached(s.name);
    // The reference stays valid after the unique_ptr is moved below, since the move passes on
    // ownership and not the object itself.
    SceneObject& o = *owned;
    s.object = &o;
    if (!ownId.empty()) ctx_.ids[ownId].target = &o;
    ApplyObjectKeys(o, n, false);

    const TypeRegistry& registry = TypeRegistry::Instance();
    for (size_t ci = 0; ci < s.components.size(); ++ci) {
        ComponentEntry& ce = s.components[ci];
        if (!ce.node->IsMap()) continue;  // reported while planning
        const DataNode* cid = ce.node->Find("id");
        auto idIt = cid && cid->IsScalar() ? ctx_.ids.find(cid->scalar) : ctx_.ids.end();
        // An id held by an object, or by a component of a different object, is treated as no id,
        // so that the other holder's target and failed mark are left alone.
        if (idIt != ctx_.ids.end() && (idIt->second.isObject || idIt->second.entry != index))
            idIt = ctx_.ids.end();
        // Each 'continue' below leaves this mark set, and TakeIds then leaves the id out.
        if (idIt != ctx_.ids.end()) idIt->second.failed = true;  // until the component exists

        const DataNode* typeNode = ce.node->Find("type");
        const std::string field = "components[" + std::to_string(ci) + "].type";
        if (!typeNode || !typeNode->IsScalar()) {
            ctx_.ErrorAt(ce.node->line, field, "a component needs 'type: Type.Name'");
            continue;
        }
        const TypeInfo* type = registry.Find(typeNode->scalar);
        if (!type) {
            ctx_.ErrorAt(typeNode->line, field, "unknown component type '" + typeNode->scalar + "'");
            continue;
        }
        if (type->kind != TypeInfo::Kind::Component || !type->createComponent) {
            ctx_.ErrorAt(typeNode->line, field,
                         "'" + type->name + "' is not a component type that can be made");
            continue;
        }
        Component& c = o.AttachComponent(type->createComponent(), type->hookMask);
        ce.type = type;
        ce.component = &c;
        if (idIt != ctx_.ids.end()) {
            idIt->second.target = &c;
            idIt->second.failed = false;
        }
        // The enabled state is set in this pass, so SetFields later calls SetComponentFields with
        // withEnabled false.
        if (const DataNode* en = ce.node->Find("enabled"); en && !en->IsNull()) {
            ctx_.SetOwner(type->name);
            ctx_.PushField("enabled");
            bool enabled = true;
            if (codec::LoadBool(*en, enabled, ctx_)) c.SetEnabled(enabled);
            ctx_.PopField();
            ctx_.SetOwner("");
        }
    }

    // Roots are owned by roots_ until TakeRoots; any other object is handed to its parent here.
    if (s.parent < 0)
        roots_.push_back(std::move(owned));
    else
        NestedParent(s).AdoptChild(std::move(owned));
}

// Shared by an object's own keys and by overrides. A key that is absent or null calls no setter,
// so the object keeps the value it has. The name is set only for overrides, as Create already
// passes it on when it makes a plain object.
void ObjectBuild::ApplyObjectKeys(SceneObject& o, const DataNode& n, bool isOverride) {
    if (isOverride) {
        for (auto& [key, value] : n.entries)
            if (key != "name" && key != "active" && key != "tag" && key != "layer" && key != "hideFlags" &&
                key != "position" && key != "rotation" && key != "scale")
                ctx_.ErrorAt(value.line, key,
                             "an object override sets name, active, tag, layer, hideFlags, "
                             "position, rotation or scale, not '" +
                                 key + "'");
        if (const DataNode* name = n.Find("name")) {
            if (name->IsScalar())
                o.SetName(name->scalar);
            else
                ctx_.ErrorAt(name->line, "name", "name: expected a text");
        }
    }
    // Pushes the key as the current field around the load, so apply may return early without
    // upsetting the push and pop pairs.
    auto objectKey = [&](const char* key, auto apply) {
        if (const DataNode* v = n.Find(key); v && !v->IsNull()) {
            ctx_.PushField(key);
            apply(*v);
            ctx_.PopField();
        }
    };
    objectKey("active", [&](const DataNode& v) {
        bool active = true;
        if (codec::LoadBool(v, active, ctx_)) o.SetActive(active);
    });
    objectKey("tag", [&](const DataNode& v) {
        std::string tag;
        if (codec::LoadTag(v, tag, ctx_)) o.SetTag(tag);
    });
    objectKey("layer", [&](const DataNode& v) {
        int layer = 0;
        if (codec::LoadLayer(v, layer, ctx_)) o.SetLayer(layer);
    });
    objectKey("hideFlags", [&](const DataNode& v) {
        long long flags = 0;
        if (!codec::LoadInt(v, flags, ctx_)) return;
        // The range is checked before the cast, which would otherwise wrap: 4294967296 would turn
        // into 0.
        if (flags < 0 || flags > UINT32_MAX)
            ctx_.Error(v, "hide flags are a 32-bit mask");
        else
            o.SetHideFlags(static_cast<uint32_t>(flags));
    });
    objectKey("position", [&](const DataNode& v) {
        Vector3 p;
        FieldCodec<Vector3>::Load(v, p, ctx_);
        o.SetLocalPosition(p);
    });
    objectKey("rotation", [&](const DataNode& v) {
        Quaternion q;
        FieldCodec<Quaternion>::Load(v, q, ctx_);
        o.SetLocalRotation(q);
    });
    objectKey("scale", [&](const DataNode& v) {
        // Starts at one on each axis, so an axis that Load does not write stays at 1.
        Vector3 sc = Vector3::One();
        FieldCodec<Vector3>::Load(v, sc, ctx_);
        o.SetLocalScale(sc);
    });
}

// Second pass for one object. A component that could not be made has a null pointer and is
// skipped. Overrides come after the fields of the components listed on the object itself.
void ObjectBuild::SetFields(int index) {
    ObjectEntry& s = objects_[index];
    ctx_.SetObjectPath(s.path);
    for (ComponentEntry& ce : s.components)
        if (ce.component) SetComponentFields(*ce.component, *ce.type, *ce.node, false);
    if (s.templateNode) ApplyOverrides(s);
}

void ObjectBuild::SetComponentFields(Component& c, const TypeInfo& type, const DataNode& n,
                                     bool withEnabled) {
    ctx_.SetOwner(type.name);
    for (auto& [key, value] : n.entries) {
        if (key == "enabled" && withEnabled) {
            ctx_.PushField(key);
            bool enabled = true;
            if (codec::LoadBool(value, enabled, ctx_)) c.SetEnabled(enabled);
            ctx_.PopField();
            continue;
        }
        if (IsComponentKey(key)) continue;
        ctx_.PushField(key);
        const TypeInfo* declaring = nullptr;
        // The field may be declared by another type than the component's own. The declaring type's
        // cast gives the pointer that the field's load expects, so the component's address must
        // not be passed to load directly.
        const FieldInfo* f = type.FindField(key, &declaring);
        void* self = f && declaring->cast ? declaring->cast(&c) : nullptr;
        if (!f)
            ctx_.Error(value, "unknown field of " + type.name);
        else if (!self)
            ctx_.Error(value, "the field's type cannot be set on this component");
        else
            f->load(self, value, ctx_);
        ctx_.PopField();
    }
    ctx_.SetOwner("");
}

// Does up to budget units of work, one unit being one Create or one SetFields; zero or less means
// all that is left. With 3 objects and a budget of 2, the calls do 2 creates, then 1 create and 1
// fill, then 2 fills, and the third returns true.
bool ObjectBuild::Step(int budget) {
    size_t left = budget > 0 ? static_cast<size_t>(budget) : SIZE_MAX;
    while (left > 0 && created_ < order_.size()) {
        Create(order_[created_++]);
        --left;
    }
    // Filling starts only when each planned object has been through Create, so the targets of ids
    // further down the file are already set when fields load.
    while (left > 0 && created_ == order_.size() && filled_ < order_.size()) {
        SetFields(order_[filled_++]);
        --left;
    }
    return filled_ == order_.size();
}

// Finds the entry that made the target and gives the line of the field's value, or the line of the
// object or component when the file does not set that field. The result is 0 if no entry made the
// target.
int ObjectBuild::LineOf(const EngineObject& target, const std::string& field) const {
    auto lineIn = [&field](const DataNode& owner) {
        const DataNode* value = owner.Find(field);
        return value ? value->line : owner.line;
    };
    for (const ObjectEntry& s : objects_) {
        if (s.object == &target) return lineIn(*s.node);
        for (const ComponentEntry& ce : s.components)
            if (ce.component == &target) return lineIn(*ce.node);
    }
    return 0;
}

float ObjectBuild::Progress() const {
    // Avoids dividing by zero when there is nothing to build.
    if (order_.empty()) return filled_ == order_.size() ? 1.0f : 0.0f;
    // Each object counts twice, once for each pass: with 4 objects, 3 created and none filled,
    // this is 3/8.
    return static_cast<float>(created_ + filled_) / static_cast<float>(2 * order_.size());
}

// Copies out the ids that have a live target. The pointers do not own anything; the objects belong
// to the trees that TakeRoots hands over.
std::unordered_map<std::string, EngineObject*> ObjectBuild::TakeIds() const {
    std::unordered_map<std::string, EngineObject*> out;
    for (auto& [id, t] : ctx_.ids)
        if (t.target && !t.failed) out.emplace(id, t.target);
    return out;
}

std::vector<std::unique_ptr<SceneObject>> ObjectBuild::TakeRoots() {
    // A failed build gives up its whole tree here, which destroys the objects, so pointers from
    // TakeIds must not be used after that.
    if (Failed()) roots_.clear();
    return std::move(roots_);
}

}  // namespace ironpaw::assets
