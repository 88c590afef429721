#pragma once
// The seal a save file carries after its message: 16 bytes that let a load tell a damaged file from a
// good one, even where a flipped bit would still parse (a coin count, a position). The platform's
// reader stops at the message's end, so a sealed file still reads there; a file without a seal (an
// older save, or one the platform wrote) is read as it is.
//
//   "IPWSEAL1"   8 bytes
//   length       4 bytes, little-endian: bytes of the message before the seal
//   checksum     4 bytes, little-endian: CRC-32C of those bytes

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ironpaw::nrbf::seal {

inline constexpr std::size_t kBytes = 16;

// CRC-32C (Castagnoli) of `bytes`.
std::uint32_t Crc32c(std::span<const std::uint8_t> bytes);

// Appends the seal of `message` to it.
void Append(std::vector<std::uint8_t>& message);

struct Split {
    std::span<const std::uint8_t> message;
    bool sealed = false;  // a seal was found and matches
    std::string damage;   // a seal was found that does not match: why
};
// Finds the seal at the end of `file` and checks it against the bytes before it.
Split Check(std::span<const std::uint8_t> file);

}  // namespace ironpaw::nrbf::seal
