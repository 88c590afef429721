#pragma once
// A table from object ids to positions, for the reader.
//
// The serializer numbers objects from 1 upwards (and value types from -1 downwards), so the ids of a real
// save are dense: those go into two plain arrays indexed by the id, which take a quarter of the memory of
// a hash table and keep lookups in cache (a hashed table of a large save is several times the cache, and
// the reader's time then swings with whatever else loads the machine). An id far beyond the number of
// ids seen so far goes to a flat hash table instead, so a crafted file cannot make the arrays large.
// Ids come from the file, so a fixed hash would let a crafted file pick ids that all land in one slot and
// make every lookup walk the whole table; the hash table therefore mixes ids with a seed of its own,
// unknown to whoever wrote the file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ironpaw::nrbf {

// The hashed part: any id, each table with its own seed.
class HashedIdTable {
public:
    HashedIdTable()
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
        const Slot& slot = const_cast<HashedIdTable*>(this)->Probe(id);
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

// Ids to positions: dense ids in arrays, the rest hashed.
class IdTable {
public:
    // Adds `id` -> `value` [Limit: id != 0]. Returns false, leaving the table as it was, when `id` is
    // already present; `existing` then holds its value.
    bool Insert(std::int32_t id, std::size_t value, std::size_t& existing) {
        std::vector<std::uint32_t>& dense = id > 0 ? positive_ : negative_;
        const std::uint64_t at = Magnitude(id);
        if (at < dense.size() && dense[at] != 0) {
            existing = dense[at] - 1;
            return false;
        }
        if (at >= dense.size() && at <= 2 * count_ + kDenseSlack) dense.resize(at + at / 2 + 16, 0);
        if (at < dense.size()) {
            // An id filed in the hash table before the arrays grew over it stays there.
            if (hashed_.Find(id, existing)) return false;
            dense[at] = static_cast<std::uint32_t>(value + 1);
            ++count_;
            return true;
        }
        if (!hashed_.Insert(id, value, existing)) return false;
        ++count_;
        return true;
    }
    // The value of `id`, or false when absent.
    bool Find(std::int32_t id, std::size_t& value) const {
        if (id == 0) return false;
        const std::vector<std::uint32_t>& dense = id > 0 ? positive_ : negative_;
        const std::uint64_t at = Magnitude(id);
        if (at < dense.size() && dense[at] != 0) {
            value = dense[at] - 1;
            return true;
        }
        return hashed_.Find(id, value);
    }
    bool Contains(std::int32_t id) const {
        std::size_t ignored = 0;
        return Find(id, ignored);
    }

private:
    // How far past twice the ids seen so far an id still goes into the arrays.
    static constexpr std::uint64_t kDenseSlack = 4096;
    static std::uint64_t Magnitude(std::int32_t id) {
        return id > 0 ? static_cast<std::uint64_t>(id)
                      : static_cast<std::uint64_t>(-static_cast<std::int64_t>(id));
    }
    std::vector<std::uint32_t> positive_, negative_;  // position + 1; 0: free
    HashedIdTable hashed_;
    std::size_t count_ = 0;
};

}  // namespace ironpaw::nrbf
