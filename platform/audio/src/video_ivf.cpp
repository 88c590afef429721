/*
 * Reads an IVF film front to back, one frame at a time, and refuses sizes that do not fit the file
 * or the limits. `Open` checks the file header and has `Rewind` place the reader at the first
 * frame; `Next` and `Skip` then both go through `NextHeader` and move on by one frame. `offset_`
 * stays at a frame's header until that frame has been passed completely, so after a failed read
 * the file position is put back there.
 */
#include "video_ivf.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace ironpaw::audio_detail {

namespace {

constexpr uint32_t kFileHeaderBytes = 32;
constexpr uint32_t kFrameHeaderBytes = 12;

// Joining the bytes by shifts gives the same value on any processor and needs no alignment of `p`:
// the bytes 0x40 0x01 give 0x0140, or 320.
uint32_t U16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}
uint64_t U64(const uint8_t* p) {
    return uint64_t{U32(p)} | uint64_t{U32(p + 4)} << 32;
}

// The four-letter code as text, with anything unprintable shown as '?'.
std::string Printable(const uint8_t* p) {
    std::string s(reinterpret_cast<const char*>(p), 4);
    for (char& c : s)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return s;
}

}  // namespace

bool FilmFileAllowed(bool regularFile, uint64_t bytes, std::string& error) {
    if (!regularFile) {
        error = "not a file";
        return false;
    }
    // A file of exactly the limit still passes. The shift by 30 turns bytes into GiB for the
    // message, here 2.
    if (bytes > kMaxVideoFileBytes) {
        error = std::to_string(bytes) + " bytes; at most " + std::to_string(kMaxVideoFileBytes >> 30) +
                " GiB is played";
        return false;
    }
    return true;
}

std::unique_ptr<IvfReader> IvfReader::Open(const std::string& path, std::string& error) {
    std::unique_ptr<IvfReader> r(new IvfReader());
    r->file_.reset(std::fopen(path.c_str(), "rb"));
    if (!r->file_) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // When `fstat` fails the size counts as 0 and the file as not regular, so the refusal below
    // reads "not a file".
    const bool statted = ::fstat(fileno(r->file_.get()), &st) == 0;
    r->fileBytes_ = statted ? static_cast<uint64_t>(st.st_size) : 0;
    if (!FilmFileAllowed(statted && S_ISREG(st.st_mode), r->fileBytes_, error)) return nullptr;
    uint8_t h[kFileHeaderBytes];
    if (r->fileBytes_ < kFileHeaderBytes || std::fread(h, 1, sizeof h, r->file_.get()) != sizeof h) {
        error = "not an IVF film: " + std::to_string(r->fileBytes_) + " bytes, shorter than its header";
        return nullptr;
    }
    if (std::memcmp(h, "DKIF", 4) != 0) {
        error = "not an IVF film (no DKIF signature)";
        return nullptr;
    }
    if (const uint32_t version = U16(h + 4); version != 0) {
        error = "IVF version " + std::to_string(version) + " is not played";
        return nullptr;
    }
    IvfHeader& hd = r->header_;
    // The header states its own size, and the frames start there rather than at a fixed 32: with
    // 40 stated, the first frame header is at byte 40.
    hd.headerBytes = U16(h + 6);
    hd.fourcc = Printable(h + 8);
    hd.width = static_cast<int>(U16(h + 12));
    hd.height = static_cast<int>(U16(h + 14));
    hd.rate = U32(h + 16);
    hd.scale = U32(h + 20);
    // The upper bound keeps `fileBytes_ - offset_` in `NextHeader` from wrapping below zero. A
    // header as long as the whole file is accepted: the first `Next` then returns kEnd.
    if (hd.headerBytes < kFileHeaderBytes || hd.headerBytes > r->fileBytes_) {
        error = "damaged IVF header: it states " + std::to_string(hd.headerBytes) + " header bytes";
        return nullptr;
    }
    // Both sides come from 16-bit fields, so they are 0 to 65535 and the lower test catches just
    // 0.
    if (hd.width <= 0 || hd.height <= 0 || hd.width > kMaxVideoSide || hd.height > kMaxVideoSide) {
        error = "the picture is " + std::to_string(hd.width) + " x " + std::to_string(hd.height) +
                " pixels; at least 1 and at most " + std::to_string(kMaxVideoSide) + " a side is played";
        return nullptr;
    }
    // Timestamps count in units of scale / rate seconds: a zero rate would divide by zero, a zero
    // scale would put every frame at time 0.
    if (hd.rate == 0 || hd.scale == 0) {
        error = "damaged IVF header: its time base is " + std::to_string(hd.scale) + "/" +
                std::to_string(hd.rate);
        return nullptr;
    }
    // The read above stopped after 32 bytes; this moves on to the stated header size and sets
    // `offset_`.
    if (!r->Rewind()) {
        error = std::strerror(errno);
        return nullptr;
    }
    return r;
}

bool IvfReader::Rewind() {
    if (std::fseek(file_.get(), static_cast<long>(header_.headerBytes), SEEK_SET) != 0) return false;
    offset_ = header_.headerBytes;
    return true;
}

// On kFrame the file stands at the picture's first byte while `offset_` still names the header;
// the caller must pass the picture and then advance `offset_`.
IvfReader::Result IvfReader::NextHeader(uint32_t& size, uint64_t& pts, std::string& error) {
    const uint64_t left = fileBytes_ - offset_;
    if (left == 0) return Result::kEnd;
    const std::string where = " at byte " + std::to_string(offset_);
    uint8_t h[kFrameHeaderBytes];
    if (left < kFrameHeaderBytes) {
        error = "the frame header" + where + " is cut off";
        return Result::kDamaged;
    }
    if (std::fread(h, 1, sizeof h, file_.get()) != sizeof h) {
        error = "cannot read the frame header" + where;
        std::fseek(file_.get(), static_cast<long>(offset_), SEEK_SET);
        return Result::kDamaged;
    }
    size = U32(h);
    pts = U64(h + 4);
    // The subtraction below cannot wrap, as a whole frame header is known to be left. With 100
    // bytes left, a picture may state at most 88.
    if (size > kMaxVideoFrameBytes) {
        error = "the frame" + where + " states " + std::to_string(size) + " bytes; at most " +
                std::to_string(kMaxVideoFrameBytes) + " are read";
    } else if (size > left - kFrameHeaderBytes) {
        error = "the frame" + where + " is cut off: it states " + std::to_string(size) + " bytes, " +
                std::to_string(left - kFrameHeaderBytes) + " follow";
    } else {
        return Result::kFrame;
    }
    std::fseek(file_.get(), static_cast<long>(offset_), SEEK_SET);
    return Result::kDamaged;
}

IvfReader::Result IvfReader::Next(std::vector<uint8_t>& data, uint64_t& pts, std::string& error) {
    uint32_t size = 0;
    if (Result r = NextHeader(size, pts, error); r != Result::kFrame) return r;
    // Sized only after `NextHeader` has bounded `size`, so a damaged length cannot cause a huge
    // allocation. A picture of 0 bytes is still a frame and leaves `data` empty.
    data.resize(size);
    if (size > 0 && std::fread(data.data(), 1, size, file_.get()) != size) {
        error = "cannot read the frame at byte " + std::to_string(offset_);
        std::fseek(file_.get(), static_cast<long>(offset_), SEEK_SET);
        return Result::kDamaged;
    }
    offset_ += kFrameHeaderBytes + size;
    return Result::kFrame;
}

IvfReader::Result IvfReader::Skip(uint64_t& pts, std::string& error) {
    uint32_t size = 0;
    if (Result r = NextHeader(size, pts, error); r != Result::kFrame) return r;
    // A seek beyond the end of a file can succeed, so it is the size check in `NextHeader` that
    // finds a cut picture here.
    if (std::fseek(file_.get(), static_cast<long>(size), SEEK_CUR) != 0) {
        error = "cannot read the frame at byte " + std::to_string(offset_);
        std::fseek(file_.get(), static_cast<long>(offset_), SEEK_SET);
        return Result::kDamaged;
    }
    offset_ += kFrameHeaderBytes + size;
    return Result::kFrame;
}

}  // namespace ironpaw::audio_detail
