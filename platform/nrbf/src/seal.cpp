/*
 * Builds and checks the 16-byte trailer at the end of a byte buffer. Append computes length and
 * checksum over the bytes present, then adds the magic and both numbers; Check reads them back
 * from the last 16 bytes and runs Crc32c over what precedes them. Split.message is a view into the
 * caller's bytes, which must outlive it. When neither sealed nor damage is set, no magic was found
 * and the message is the whole input.
 */
#include "seal.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ironpaw::nrbf::seal {

namespace {

constexpr std::string_view kMagic = "IPWSEAL1";

// Eight tables, so that the checksum takes eight bytes per step (about 2 GB/s), not one.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the checksum step for one byte. Table s is table s - 1 advanced by one zero byte, so
// it gives the effect of a byte with s more bytes after it.
constexpr Tables MakeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t s = 1; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

std::uint32_t Load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        // The running checksum overlaps only the first four bytes. p[0] has seven bytes after it
        // in this step, hence table 7; p[7] has none, hence table 0.
        const std::uint32_t lo = Load32(p) ^ crc;
        const std::uint32_t hi = Load32(p + 4);
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    }
    for (; n > 0; ++p, --n)
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
    return ~crc;
}

void Append(std::vector<std::uint8_t>& message) {
    // Both values must be taken before the insert below makes the message longer.
    const std::uint32_t checksum = Crc32c(message);
    const auto length = static_cast<std::uint32_t>(message.size());
    message.insert(message.end(), kMagic.begin(), kMagic.end());
    Put32(message, length);
    Put32(message, checksum);
}

Split Check(std::span<const std::uint8_t> file) {
    Split split;
    split.message = file;
    if (file.size() < kBytes) return split;
    const std::span<const std::uint8_t> tail = file.last(kBytes);
    if (!std::equal(kMagic.begin(), kMagic.end(), tail.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        return split;  // no seal: the whole file is the message
    }
    split.message = file.first(file.size() - kBytes);
    const std::uint32_t length = Load32(tail.data() + 8);
    const std::uint32_t checksum = Load32(tail.data() + 12);
    if (length != split.message.size()) {
        split.damage = "its seal gives a length of " + std::to_string(length) + " bytes, but " +
                       std::to_string(split.message.size()) + " come before it";
    } else if (checksum != Crc32c(split.message)) {
        split.damage = "its contents do not match the checksum in its seal";
    } else {
        split.sealed = true;
    }
    return split;
}

}  // namespace ironpaw::nrbf::seal
