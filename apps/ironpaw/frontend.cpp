#include "frontend.h"

#include "runtime/log.h"

namespace ironpaw {

Frontend HeadlessFrontend() {
    return {};
}

Frontend WindowFrontend() {
    Log::Warning("This build has no window yet: running without one");
    return {};
}

}  // namespace ironpaw
