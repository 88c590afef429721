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
    void OnCreate() override {
        if (Instance() != static_cast<T*>(this)) {
            detail::LogDuplicate();
            GetWorld().Destroy(Object());
            return;
        }
        if (!destroyOnLoad) GetWorld().KeepAcrossLoads(Object());
    }

    /// True when this component removed itself as a duplicate in its creation step.
    bool IsDuplicate() const { return Object().IsDestroying(); }

private:
    // One remembered instance per class: the documented service this base provides. It empties
    // itself when the instance is destroyed, so a dead instance is never handed out.
    static ironpaw::Ref<T>& Remembered() {
        static ironpaw::Ref<T> instance;
        return instance;
    }
};

}  // namespace KRTOOLS::Core
