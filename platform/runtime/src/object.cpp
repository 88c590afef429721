/*
 * Gives each object a process-unique id and a shared life record that loses its target on
 * destruction.
 */
#include "runtime/object.h"

#include <atomic>

namespace ironpaw {

namespace {
std::atomic<uint64_t> nextInstanceId{1};
}

EngineObject::EngineObject() : id_(nextInstanceId++), life_(std::make_shared<detail::Life>()) {
    life_->target = this;
}

EngineObject::~EngineObject() {
    life_->target = nullptr;
}

}  // namespace ironpaw
