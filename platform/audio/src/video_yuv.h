#pragma once
// Pictures as the decoder gives them (8-bit Y'CbCr 4:2:0, three planes) into 8-bit RGBA.

#include <cstdint>

namespace ironpaw::audio_detail {

struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
};

/// Converts a `width` x `height` picture (chroma at half size each way, rounded up) into `rgba`,
/// `width` * 4 bytes a row, top row first, opaque. BT.601 colours in the limited range (Y' 16 to
/// 235), as video encoders write them; each chroma sample covers its 2 x 2 pixels.
void YuvToRgba(const YuvPlanes& in, int width, int height, uint8_t* rgba);

}  // namespace ironpaw::audio_detail
