#pragma once
/// An operation that completes over several frames (a scene load or unload, an object-group load).

#include <functional>
#include <memory>
#include <vector>

namespace ironpaw {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    /// 0..1. A scene load held by `SetAllowActivation(false)` stops at 0.9 until allowed.
    float Progress() const { return progress_; }
    bool IsDone() const { return done_; }
    /// False after the operation failed (it is then done, with the reason logged).
    bool Succeeded() const { return succeeded_; }
    bool AllowActivation() const { return allowActivation_; }
    void SetAllowActivation(bool allow) { allowActivation_ = allow; }
    /// Called once, on the main thread, when the operation is done (at once when it already is).
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

    // Engine side.
    void SetProgress(float p) { progress_ = p; }
    void Complete(bool succeeded = true);

private:
    float progress_ = 0;
    bool done_ = false;
    bool succeeded_ = true;
    bool allowActivation_ = true;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace ironpaw
