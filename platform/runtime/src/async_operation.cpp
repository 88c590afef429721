/*
 * Hands a finished operation to its callbacks: those registered before completion wait in a list
 * and run in order, later ones run inside `OnCompleted` itself.
 */
#include "runtime/async_operation.h"

namespace ironpaw {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (done_) {
        callback(*this);
        return;
    }
    completed_.push_back(std::move(callback));
}

void AsyncOperation::Complete(bool succeeded) {
    if (done_) return;
    // Set before the callbacks run, so that one registered from inside another runs at once.
    done_ = true;
    succeeded_ = succeeded;
    if (succeeded) progress_ = 1.0f;
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& cb : callbacks)
        cb(*this);
}

}  // namespace ironpaw
