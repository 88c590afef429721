#pragma once
// Test media made on demand: the tests generate their sounds and videos rather than ship them.

#include <cstdint>
#include <string>
#include <vector>

namespace ironpaw::test_media {

/// The folder media are written to (made when missing).
std::string Folder();
/// Runs `ffmpeg <arguments> <output>` once per build tree and returns the output's path, or ""
/// when the command fails. Safe when several test processes ask for the same file at once.
std::string Make(const std::string& name, const std::string& arguments);
/// A film as the game plays them (VP8 in an IVF file): ten pictures of a test pattern with a
/// counter, 64 x 48, at 10 a second, a key picture every tenth; "" when ffmpeg fails.
std::string CountingFilm();
/// Writes `bytes` to the file `name` in the media folder; returns its path.
std::string Write(const std::string& name, const std::vector<uint8_t>& bytes);
/// A 16-bit PCM WAV file holding `samples` (interleaved).
std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, int channels, int rate);
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace ironpaw::test_media
