#pragma once
/// RGBA8 images: loading PNG files for textures and writing screenshots.

#include <cstdint>
#include <string>
#include <vector>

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

/// Reads an image file (PNG; the other formats stb_image knows work too). On failure returns false
/// with `error` saying why, and leaves `out` empty.
bool LoadImageFile(const std::string& path, Image& out, std::string& error);
/// Decodes an image file held in memory.
bool DecodeImage(const uint8_t* data, size_t size, Image& out, std::string& error);
/// Writes a PNG file. False (and `error`) when the image is empty or the file cannot be written.
bool SavePngFile(const std::string& path, const Image& image, std::string& error);
/// The texture shown in place of one that could not be loaded: solid magenta, 2 x 2.
Image FallbackImage();

}  // namespace ironpaw
