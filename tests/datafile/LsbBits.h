#pragma once
// Bits appended least significant first, written one at a time by the tests,
// independently of the coder's and the codec's own stores.
#include <cstdint>
#include <vector>

namespace datafiletest {

struct LsbBits {
    std::vector<uint8_t> bytes;
    uint64_t n = 0;
    void Put(uint32_t v, int count) {
        for (int i = 0; i < count; ++i, ++n) {
            if (n % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1u) bytes.back() = static_cast<uint8_t>(bytes.back() | (1u << (n % 8)));
        }
    }
};

} // namespace datafiletest
