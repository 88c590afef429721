#pragma once
/// Base of everything the world owns (scene objects, components) and the weak reference to it.
///
/// The world owns every `EngineObject`. Everyone else holds a `Ref<T>`, which becomes empty the
/// moment its target is destroyed (at the end of the frame in which `Destroy` was called), so
/// nothing can dangle.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace ironpaw {

class EngineObject;

namespace detail {
struct Lifecycle;
/// Shared between an object and every reference to it; cleared when the object dies.
struct Life {
    EngineObject* target = nullptr;
};
}  // namespace detail

class EngineObject {
public:
    virtual ~EngineObject();
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    /// Unique for the whole run, never reused.
    uint64_t InstanceId() const { return id_; }
    /// True once Destroy was requested (the object lives on until the end of the frame).
    bool IsDestroying() const { return destroying_; }

    /// Token shared with references; internal to `Ref`.
    const std::shared_ptr<detail::Life>& LifeToken() const { return life_; }

protected:
    EngineObject();
    void MarkDestroying() { destroying_ = true; }
    friend class World;
    friend struct detail::Lifecycle;

private:
    std::string name_;
    uint64_t id_;
    bool destroying_ = false;
    std::shared_ptr<detail::Life> life_;
};

/// A reference that becomes empty when its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target) life_ = static_cast<const EngineObject*>(target)->LifeToken();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    /// The target, or nullptr once it has been destroyed (or was never set).
    T* Get() const { return life_ && life_->target ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() {
        life_.reset();
        ptr_ = nullptr;
    }

private:
    std::shared_ptr<detail::Life> life_;
    T* ptr_ = nullptr;
};

/// Casts a reference to a derived type; empty when the target is of another type.
template <class To, class From>
Ref<To> RefCast(const Ref<From>& from) {
    return Ref<To>(dynamic_cast<To*>(from.Get()));
}

}  // namespace ironpaw
