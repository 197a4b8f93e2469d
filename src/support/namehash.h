// Hash tables keyed by names. Keys are string views into storage that
// outlives the table (the contract, a file buffer), so building an index
// copies no text; NameHash reads eight bytes at a step, which suits the
// short identifiers contracts are made of.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zarn {

struct NameHash {
    using is_transparent = void;

    std::size_t operator()(std::string_view s) const noexcept {
        const char* p = s.data();
        std::size_t n = s.size();
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
        while (n > 8) {
            h = mix(h ^ read64(p), 0xa0761d6478bd642full);
            p += 8;
            n -= 8;
        }
        std::uint64_t tail = 0;
        if (n >= 4) {
            tail = (static_cast<std::uint64_t>(read32(p)) << 32) | read32(p + n - 4);
        } else if (n > 0) {
            auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
            tail = (byte(0) << 16) | (byte(n >> 1) << 8) | byte(n - 1);
        }
        return static_cast<std::size_t>(mix(h ^ tail, 0xe7037ed1a0b428dbull));
    }

private:
    static std::uint64_t read64(const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static std::uint32_t read32(const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // mix folds the full 128-bit product, so every input bit reaches the low
    // bits the table uses for its bucket.
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
        unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
    }
};

// NameMap and NameSet look up by any string type without building a key.
template <typename V>
using NameMap = std::unordered_map<std::string_view, V, NameHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string_view, NameHash, std::equal_to<>>;

// NameIndex maps names to small values (pointers, indexes) in one array of
// slots with open addressing: no allocation per entry, and a lookup is one
// hash and, nearly always, one comparison. The first value given for a name
// stays, as with emplace.
template <typename V>
class NameIndex {
public:
    void reserve(std::size_t n) {
        std::size_t cap = 16;
        while (cap < 2 * n) cap *= 2;
        if (cap > slots_.size()) rehash(cap);
    }

    // emplace adds the name unless it is there already; it tells whether
    // it was added.
    bool emplace(std::string_view key, V value) {
        if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        const std::size_t h = NameHash{}(key);
        Slot& s = slots_[slotOf(key, h)];
        if (s.used) return false;
        s = {key, h, value, true};
        ++size_;
        return true;
    }

    // operator[] gives the name's value, adding the name with a value
    // made by V{} when it is not there yet. The reference holds until the
    // next name is added.
    V& operator[](std::string_view key) {
        if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        const std::size_t h = NameHash{}(key);
        Slot& s = slots_[slotOf(key, h)];
        if (!s.used) {
            s = {key, h, V{}, true};
            ++size_;
        }
        return s.value;
    }

    // find gives the name's value, or null.
    const V* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const Slot& s = slots_[slotOf(key, NameHash{}(key))];
        return s.used ? &s.value : nullptr;
    }

private:
    struct Slot {
        std::string_view key;
        std::size_t hash = 0;
        V value{};
        bool used = false;
    };

    // slotOf gives the key's slot, or the free slot where it would go.
    std::size_t slotOf(std::string_view key, std::size_t h) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].used && !(slots_[i].hash == h && slots_[i].key == key)) i = (i + 1) & mask;
        return i;
    }

    void rehash(std::size_t cap) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(cap, Slot{});
        for (const Slot& s : old) {
            if (!s.used) continue;
            std::size_t i = s.hash & (cap - 1);
            while (slots_[i].used) i = (i + 1) & (cap - 1);
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t size_ = 0;
};

}  // namespace zarn
