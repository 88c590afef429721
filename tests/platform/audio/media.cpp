/*
 * Makes and stores the media files that tests play: films encoded by the ffmpeg command line tool,
 * and raw byte buffers written as they are. Each file lands in one folder, which `Folder` creates
 * on use. `Make` treats a finished file as a cache entry, while `Write` replaces what is there.
 */
#include "media.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ironpaw::test_media {

namespace fs = std::filesystem;

std::string Folder() {
    fs::create_directories(IRONPAW_TEST_MEDIA);
    return IRONPAW_TEST_MEDIA;
}

std::string Make(const std::string& name, const std::string& arguments) {
    // The name alone is the cache key. Changed arguments have no effect while a file of that name
    // exists, so they need a new name or an emptied folder.
    const fs::path out = fs::path(Folder()) / name;
    if (fs::exists(out)) return out.string();
    // Written under a name of this process, then renamed: a reader never sees half a file.
    const fs::path temp = fs::path(Folder()) / (std::to_string(getpid()) + "-" + name);
    // Single quotes let the path hold spaces, but a quote inside it would end the argument early.
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + temp.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::error_code ec;
    fs::rename(temp, out, ec);
    return ec ? "" : out.string();
}

std::string CountingFilm() {
    return Make("count.ivf",
                "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libvpx -b:v 1M -g 10 -auto-alt-ref 0 "
                "-threads 1 -pix_fmt yuv420p -f ivf");
}

std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path out = fs::path(Folder()) / name;
    // The stream is a temporary, closed when the statement ends, so the file is complete before
    // its path is returned.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.string();
}

std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, int channels, int rate) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(t[i]));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // Counts what follows this field: 36 header bytes plus the samples. Four mono samples give 36
    // + 8 = 44.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : samples)
        u16(static_cast<uint16_t>(s));
    return b;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ironpaw::test_media
