#pragma once
// Small helpers shared by the reader, the writer and the dump.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ironpaw::nrbf {

// Bucket count of the platform's dictionary after `count` additions to an empty one ("HashSize").
std::int32_t HashSizeAfterAdding(std::size_t count);

namespace util {

// `text` in double quotes for an error message: printable ASCII as is, every other byte as \xNN, cut
// after 60 bytes, so a hostile key cannot flood or garble the log.
std::string Quote(std::string_view text);

}  // namespace util
}  // namespace ironpaw::nrbf
