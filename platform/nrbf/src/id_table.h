#pragma once
// A flat hash table from object ids to positions, for the reader. Ids come from the file, so a fixed hash
// would let a crafted file pick ids that all land in one slot and make every lookup walk the whole
// table; each table therefore mixes ids with a seed of its own, unknown to whoever wrote the file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ironpaw::nrbf {

class IdTable {
public:
    IdTable()
        : seed_(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<std::uintptr_t>(this)) {}

    // Adds `id` -> `value` [Limit: id != 0]. Returns false, leaving the table as it was, when `id` is
    // already present; `existing` then holds its value.
    bool Insert(std::int32_t id, std::size_t value, std::size_t& existing) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Slot& slot = Probe(id);
        if (slot.id == id) {
            existing = slot.value;
            return false;
        }
        slot = {id, static_cast<std::uint32_t>(value)};
        ++count_;
        return true;
    }
    // The value of `id`, or false when absent.
    bool Find(std::int32_t id, std::size_t& value) const {
        if (slots_.empty() || id == 0) return false;
        const Slot& slot = const_cast<IdTable*>(this)->Probe(id);
        if (slot.id != id) return false;
        value = slot.value;
        return true;
    }
    bool Contains(std::int32_t id) const {
        std::size_t ignored = 0;
        return Find(id, ignored);
    }

private:
    struct Slot {
        std::int32_t id = 0;  // 0: free (the format never uses id 0)
        std::uint32_t value = 0;
    };

    Slot& Probe(std::int32_t id) {
        const std::size_t mask = slots_.size() - 1;
        // Runs of eight consecutive ids share a cache line; only the runs are scattered.
        const auto bits = static_cast<std::uint32_t>(id);
        std::size_t at = static_cast<std::size_t>((Mix(bits >> 3) << 3) | (bits & 7)) & mask;
        while (slots_[at].id != 0 && slots_[at].id != id)
            at = (at + 1) & mask;
        return slots_[at];
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.id != 0) Probe(slot.id) = slot;
        }
    }

    // The finalizer of a well-known 64-bit hash: every bit of the result depends on every bit of the input.
    std::uint64_t Mix(std::uint64_t value) const {
        value ^= seed_;
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        value *= 0xC4CEB9FE1A85EC53ull;
        value ^= value >> 33;
        return value;
    }

    std::uint64_t seed_;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace ironpaw::nrbf
