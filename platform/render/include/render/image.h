#pragma once
/// RGBA8 images: loading PNG files for textures and writing screenshots.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/result.h"

namespace ironpaw {

/// Pixels in RGBA8, rows from the top of the picture down.
struct Image {
    int width = 0;
    int height = 0;
    /// width * height * 4 bytes.
    std::vector<uint8_t> rgba;

    bool Empty() const { return width <= 0 || height <= 0; }
    /// Pixel at column `x`, row `y` from the top; bounds are not checked.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// Largest image file read (32 MiB); larger ones are refused before they are read. A picture may
/// also be at most 8192 pixels a side, checked before its pixels are decoded.
inline constexpr uint64_t kMaxImageFileBytes = 32ull << 20;

/// Reads an image file (PNG; the other formats stb_image knows work too). On failure the error
/// says why (without the path; callers name the file).
Result<Image> LoadImageFile(const std::string& path);
/// Decodes an image file held in memory; fails as `LoadImageFile`.
Result<Image> DecodeImage(const uint8_t* data, size_t size);
/// Writes a PNG file. False (and `error`) when the image is empty or the file cannot be written.
bool SavePngFile(const std::string& path, const Image& image, std::string& error);
/// The texture shown in place of one that could not be loaded: solid magenta, 2 x 2.
Image FallbackImage();

}  // namespace ironpaw
