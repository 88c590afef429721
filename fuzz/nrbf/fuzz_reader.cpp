// Feeds arbitrary bytes to the save-file reader. Besides the sanitizers' checks, every input that reads
// must write, read back to the same tree and write the same bytes again.

#include <cstdint>
#include <cstdlib>

#include <nrbf/nrbf.h>

using namespace ironpaw::nrbf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadLimits limits;
    limits.maxMemoryBytes = 32u << 20;  // keeps each run short; the bound itself is what is tested
    const Result<Map> tree = Read(std::span(data, size), limits);
    if (!tree) {
        const Error& error = tree.GetError();
        if (error.message.empty() || error.offset > size) std::abort();
        return 0;
    }
    (void)ToJson(tree.Get());

    const Result<std::vector<std::uint8_t>> bytes = Write(tree.Get());
    if (!bytes) std::abort();
    // A file of shared references expands into a tree the re-read holds as separate objects.
    ReadLimits again = limits;
    again.maxInputBytes = bytes.Get().size();
    again.maxMemoryBytes = 16 * limits.maxMemoryBytes;
    const Result<Map> back = Read(bytes.Get(), again);
    if (!back || !(back.Get() == tree.Get())) std::abort();
    const Result<std::vector<std::uint8_t>> rewritten = Write(back.Get());
    if (!rewritten || rewritten.Get() != bytes.Get()) std::abort();
    return 0;
}
