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

}  // namespace zarn
