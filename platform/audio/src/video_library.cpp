/*
 * Loads the VP8 decoder at run time and shares one function table among all who hold it.
 * `AcquireVpx` keeps just a weak reference, so the last holder to let go runs the destructor,
 * which unloads the library; pointers taken from the table must not be used after that.
 */
#include "video_library.h"

#include <dlfcn.h>
#include <malloc.h>

#include <mutex>
#include <type_traits>

namespace ironpaw::audio_detail {

VpxApi::~VpxApi() {
    if (!handle_) return;
    dlclose(handle_);
    // The decoder's picture buffers are free now; give the free pages back, so the menu after a
    // film holds no more than before it.
    malloc_trim(0);
}

std::shared_ptr<const VpxApi> AcquireVpx(std::string& error) {
    static std::mutex mutex;
    static std::weak_ptr<const VpxApi> loaded;
    static std::string failure;
    // Held through the load as well, so a second caller waits and then shares the first one's
    // table.
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    if (auto api = loaded.lock()) return api;

    auto api = std::make_shared<VpxApi>();
    // RTLD_NOW makes unresolved symbols fail here, with a reason, instead of at a first call in
    // the middle of a film.
    api->handle_ = dlopen(IRONPAW_VPX_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!api->handle_) {
        const char* why = dlerror();
        failure = error =
            std::string("the video library is not installed (") + (why ? why : IRONPAW_VPX_SONAME) + ")";
        return nullptr;
    }
    bool ok = true;
    auto lookup = [&](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(api->handle_, name));
        // Only the first missing function is reported; the later lookups still run but leave the
        // message alone.
        if (!slot && ok) {
            failure = error = std::string("the video library lacks ") + name;
            ok = false;
        }
    };
    lookup("vpx_codec_vp8_dx", api->vp8_dx);
    lookup("vpx_codec_dec_init_ver", api->dec_init_ver);
    lookup("vpx_codec_decode", api->decode);
    lookup("vpx_codec_get_frame", api->get_frame);
    lookup("vpx_codec_destroy", api->destroy);
    lookup("vpx_codec_error", api->error);
    if (!ok) return nullptr;  // closed again with `api`
    loaded = api;
    return api;
}

}  // namespace ironpaw::audio_detail
