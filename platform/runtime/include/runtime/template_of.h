#pragma once
/// `TemplateOf<T>`: a reference to a template whose root object carries a `T` (a `Controller`
/// body, a `Projectile`). Authored like any template reference, as the template's path
/// (`body: bodies/robot.template`); loading checks the root and refuses a template without a `T`
/// on it. `World::Instantiate` of one returns the copy's `T`.

#include <memory>
#include <string>
#include <typeinfo>

#include "runtime/assets.h"
#include "runtime/field_codecs.h"
#include "runtime/scene_object.h"

namespace ironpaw {

template <class T>
class TemplateOf {
public:
    TemplateOf() = default;
    /// Holds `source` [Limit: its root carries a T, or instantiating it fails with an error].
    explicit TemplateOf(std::shared_ptr<Template> source) : template_(std::move(source)) {}

    const std::shared_ptr<Template>& Get() const { return template_; }
    const Template& operator*() const { return *template_; }
    const Template* operator->() const { return template_.get(); }
    explicit operator bool() const { return template_ != nullptr; }
    bool operator==(const TemplateOf& other) const { return template_ == other.template_; }
    /// The `T` of the template's own root (template storage: read it, do not change it), or nullptr.
    const T* RootComponent() const {
        return template_ ? template_->Root().template GetComponent<T>() : nullptr;
    }

private:
    std::shared_ptr<Template> template_;
};

namespace detail {
/// The registered name of a type, or its C++ name, for messages.
std::string TypeNameForMessages(const std::type_info& type);
}  // namespace detail

template <class T>
struct FieldCodec<TemplateOf<T>> : TrivialCopy<TemplateOf<T>> {
    static void Load(const DataNode& n, TemplateOf<T>& out, LoadContext& ctx) {
        if (n.IsNull()) {
            out = TemplateOf<T>();
            return;
        }
        std::shared_ptr<Template> loaded = ctx.LoadTemplate(n);
        if (!loaded) return;  // reported
        if (!loaded->Root().template GetComponent<T>()) {
            ctx.Error(n, "the template '" + loaded->Path() + "' has no " +
                             detail::TypeNameForMessages(typeid(T)) + " on its root object");
            return;
        }
        out = TemplateOf<T>(std::move(loaded));
    }
};

}  // namespace ironpaw
