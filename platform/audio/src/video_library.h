#pragma once
// The VP8 decoding library, opened when the first film plays (dlopen) and closed again when the
// last one closes: most runs play no film, and a phone's build has none.

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <memory>
#include <string>

namespace ironpaw::audio_detail {

struct VpxApi {
    decltype(&::vpx_codec_vp8_dx) vp8_dx = nullptr;
    decltype(&::vpx_codec_dec_init_ver) dec_init_ver = nullptr;
    decltype(&::vpx_codec_decode) decode = nullptr;
    decltype(&::vpx_codec_get_frame) get_frame = nullptr;
    decltype(&::vpx_codec_destroy) destroy = nullptr;
    decltype(&::vpx_codec_error) error = nullptr;

    VpxApi() = default;
    VpxApi(const VpxApi&) = delete;
    VpxApi& operator=(const VpxApi&) = delete;
    ~VpxApi();

private:
    friend std::shared_ptr<const VpxApi> AcquireVpx(std::string& error);
    void* handle_ = nullptr;
};

/// The library while anyone holds the result; loaded again when needed after the last let go
/// (thread-safe). nullptr with `error` set when it is not installed; a failure is remembered, as
/// libraries do not appear during a run.
std::shared_ptr<const VpxApi> AcquireVpx(std::string& error);

}  // namespace ironpaw::audio_detail
