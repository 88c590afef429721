#pragma once
// Single-instance services: the one instance of a component class is found lazily, later
// duplicates remove themselves, and by default the instance survives scene loads.

#include <string>
#include <typeinfo>

#include "runtime/runtime.h"

namespace KRTOOLS::Core {

namespace detail {
/// The registered, namespace-qualified name of a type ("KRTOOLS.Core.GameManager").
std::string FullTypeName(const std::type_info& type);
void LogNoInstance(const std::type_info& type);
void LogDuplicate();
/// Destroys `object` in the frame's destruction pass without marking it first, so that the hooks
/// of its subtree still run until then.
void DestroyAtEndOfFrame(ironpaw::SceneObject& object);
}  // namespace detail

template <class T>
class Singleton : public ironpaw::Component {
public:
    /// false: the accepted instance's object is kept across scene loads; true: it goes with its scene.
    bool destroyOnLoad = false;

    /// The one instance: the remembered one while it lives, else the first active T in the loaded
    /// scenes (remembered). Logs an error and returns nullptr when there is none; a later read
    /// searches again.
    static T* Instance() {
        ironpaw::Ref<T>& remembered = Remembered();
        if (T* alive = remembered.Get()) return alive;
        ironpaw::World* world = ironpaw::World::Current();
        remembered = world ? ironpaw::Ref<T>(world->FindFirstObjectByType<T>()) : ironpaw::Ref<T>();
        if (!remembered) detail::LogNoInstance(typeid(T));
        return remembered.Get();
    }

    /// The duplicate check; deriving classes that override it call this first.
    ///
    /// A duplicate's whole object is scheduled for destruction at the end of the frame, and until
    /// then its hooks and those of its children still run: the copy of the root object that a newly
    /// loaded scene brings loads the save file when its game-data owner is activated and saves it
    /// when it goes.
    ///
    /// The accepted instance is kept across loads with its whole root tree (the runtime keeps
    /// roots): a service authored as a child, such as the toolkit scene manager under the root
    /// object, rides along with everything under that root.
    void OnCreate() override {
        if (Instance() != static_cast<T*>(this)) {
            detail::LogDuplicate();
            duplicate_ = true;
            detail::DestroyAtEndOfFrame(Object());
            return;
        }
        if (!destroyOnLoad) GetWorld().KeepAcrossLoads(Object());
    }

    /// True when this component found another instance in its creation step and is on its way out.
    bool IsDuplicate() const { return duplicate_ || Object().IsDestroying(); }

private:
    bool duplicate_ = false;

    // One remembered instance per class: the documented service this base provides. It empties
    // itself when the instance is destroyed, so a dead instance is never handed out.
    static ironpaw::Ref<T>& Remembered() {
        static ironpaw::Ref<T> instance;
        return instance;
    }
};

}  // namespace KRTOOLS::Core
