/*
 * Moves images between encoded bytes, files and 8-bit RGBA pixels in memory. Loading reads a file
 * under a size cap and passes its bytes to the decoder, which checks the dimensions in the header
 * before it decodes. Saving encodes the PNG in memory and opens the target only once that has
 * worked, so an encoding failure leaves an existing file untouched. Failures reach the caller as a
 * message; nothing is logged here.
 */
#include "render/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "file_util.h"

namespace ironpaw {

namespace {
// The largest side a texture may have; anything larger is refused before its pixels are decoded.
constexpr int kMaxImageSide = 8192;
}  // namespace

Result<Image> DecodeImage(const uint8_t* data, size_t size) {
    auto fail = [](std::string why) { return Error{std::move(why), 0, ""}; };
    if (!data || size == 0) return fail("the file is empty");
    // stb takes the length as an int, so a larger size would not survive the casts below.
    if (size > static_cast<size_t>(INT32_MAX)) return fail("the file is too large");
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        const char* reason = stbi_failure_reason();
        return fail(std::string("not a readable image (") + (reason ? reason : "unknown reason") + ")");
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return fail("the image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
                    std::to_string(kMaxImageSide) + " a side is allowed");
    // Asking for four channels makes stb expand grey or RGB data to RGBA, so the size is width *
    // height * 4 whatever the file held; at 8192 x 8192 that is 268435456 bytes.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return fail(std::string("not a readable image (") + (reason ? reason : "unknown reason") + ")");
    }
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return out;
}

Result<Image> LoadImageFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!render_detail::ReadWholeFile(path, bytes, error, kMaxImageFileBytes)) return Error{error, 0, ""};
    return DecodeImage(bytes.data(), bytes.size());
}

bool SavePngFile(const std::string& path, const Image& image, std::string& error) {
    if (image.Empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "the image is empty";
        return false;
    }
    std::vector<uint8_t> encoded;
    // stb may deliver the PNG in several pieces, so each call appends.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        auto* p = static_cast<const uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &encoded, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        error = "the image could not be encoded";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open '" + path + "' for writing";
        return false;
    }
    file.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    // Closing flushes buffered bytes, so a write that fails only then still shows in the stream
    // state tested next.
    file.close();
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

Image FallbackImage() {
    Image img;
    img.width = 2;
    img.height = 2;
    img.rgba.clear();
    for (int i = 0; i < 4; ++i)
        img.rgba.insert(img.rgba.end(), {255, 0, 255, 255});
    return img;
}

}  // namespace ironpaw
