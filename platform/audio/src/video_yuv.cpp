/*
 * Converts pictures row by row with integer arithmetic, sharing each chroma sample among up to
 * four pixels.
 */
#include "video_yuv.h"

#include <algorithm>

namespace ironpaw::audio_detail {

namespace {

// BT.601, limited range, in 16.16 fixed point: 255/219 for Y', 255/224 * the matrix for chroma.
constexpr int kY = 76309;      // 1.164383
constexpr int kVToR = 104597;  // 1.596027
constexpr int kUToG = 25675;   // 0.391762
constexpr int kVToG = 53279;   // 0.812968
constexpr int kUToB = 132201;  // 2.017232
// Half of one unit in 16.16, so the shift in `Clamp` rounds to nearest.
constexpr int kRound = 1 << 15;

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v >> 16, 0, 255));
}

}  // namespace

void YuvToRgba(const YuvPlanes& in, int width, int height, uint8_t* rgba) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = in.y + static_cast<long>(row) * in.yStride;
        // Halving rounds down, so a width of 5 reads chroma columns 0, 0, 1, 1, 2.
        const uint8_t* u = in.u + static_cast<long>(row / 2) * in.uStride;
        const uint8_t* v = in.v + static_cast<long>(row / 2) * in.vStride;
        uint8_t* out = rgba + static_cast<long>(row) * width * 4;
        for (int x = 0; x < width; ++x) {
            // 16 gives 0 and 235 gives 255 when chroma is neutral at 128; values outside that
            // range are caught by `Clamp`. The sums stay far within 32 bits.
            const int luma = kY * (y[x] - 16) + kRound;
            const int cb = u[x / 2] - 128;
            const int cr = v[x / 2] - 128;
            out[0] = Clamp(luma + kVToR * cr);
            out[1] = Clamp(luma - kUToG * cb - kVToG * cr);
            out[2] = Clamp(luma + kUToB * cb);
            out[3] = 255;
            out += 4;
        }
    }
}

}  // namespace ironpaw::audio_detail
