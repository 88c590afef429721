#pragma once
// The frames of an IVF file, the container of the game's films: a 32-byte file header (signature
// "DKIF", version, header size, the pictures' four-letter code, width, height, time base, frame
// count), then for each frame a 12-byte header (size and timestamp, little-endian) and the
// compressed picture. Every size read is checked against the file and the limits before anything
// is allocated or read, so a damaged file gives a reason, never a crash.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ironpaw::audio_detail {

/// Largest video file opened (2 GiB); pictures may be at most `kMaxVideoSide` pixels a side.
inline constexpr uint64_t kMaxVideoFileBytes = 2ull << 30;
inline constexpr int kMaxVideoSide = 8192;
/// Largest compressed picture read: the size of the largest picture played, uncompressed.
inline constexpr uint32_t kMaxVideoFrameBytes = uint32_t{kMaxVideoSide} * kMaxVideoSide * 3 / 2;

/// What a film's file must be before it is read: a regular file of at most `kMaxVideoFileBytes`.
/// False with `error` set.
bool FilmFileAllowed(bool regularFile, uint64_t bytes, std::string& error);

struct IvfHeader {
    std::string fourcc;  // "VP80" for VP8 pictures
    int width = 0;
    int height = 0;
    uint32_t rate = 0;  // the time base is scale / rate seconds
    uint32_t scale = 0;
    uint32_t headerBytes = 0;
};

class IvfReader {
public:
    /// Opens `path` and checks its file header; nullptr with `error` set when the file cannot be
    /// read or is not an IVF film of a playable picture size.
    static std::unique_ptr<IvfReader> Open(const std::string& path, std::string& error);

    enum class Result { kFrame, kEnd, kDamaged };
    /// Reads the next frame into `data` and its timestamp into `pts`. kEnd at the end of the file;
    /// kDamaged, with `error` saying where and why, for a cut or oversized frame or a read error
    /// (the reader then stays at that frame).
    Result Next(std::vector<uint8_t>& data, uint64_t& pts, std::string& error);
    /// Like `Next`, but steps over the picture instead of reading it.
    Result Skip(uint64_t& pts, std::string& error);
    /// Back to the first frame. False when the file cannot seek.
    bool Rewind();

    const IvfHeader& Header() const { return header_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    IvfReader() = default;
    Result NextHeader(uint32_t& size, uint64_t& pts, std::string& error);

    std::unique_ptr<std::FILE, Closer> file_;
    IvfHeader header_;
    uint64_t fileBytes_ = 0;
    uint64_t offset_ = 0;  // of the next frame header
};

}  // namespace ironpaw::audio_detail
