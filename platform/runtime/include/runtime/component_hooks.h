#pragma once
// Which per-frame hooks a component type overrides, found at compile time so that the world only
// dispatches to components that do something. Needs only the declaration of `Component`.

#include <cstdint>
#include <type_traits>

namespace ironpaw {

class Component;

namespace detail {

enum HookBits : uint32_t {
    kHookUpdate = 1u << 0,
    kHookLateUpdate = 1u << 1,
    kHookFixedUpdate = 1u << 2,
};

template <class T>
constexpr uint32_t HookMaskOf() {
    uint32_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnUpdate), void (Component::*)()>) mask |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnLateUpdate), void (Component::*)()>) mask |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnFixedUpdate), void (Component::*)()>)
        mask |= kHookFixedUpdate;
    return mask;
}

}  // namespace detail
}  // namespace ironpaw
