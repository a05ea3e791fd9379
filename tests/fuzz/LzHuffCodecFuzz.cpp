// The block codec: any bytes as a coded block, and any bytes through a round trip.
#include "FuzzEntry.h"
#include "shared/datafile/LzHuffCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    LzHuffDecompress(data, size, out);

    const std::vector<uint8_t> coded = LzHuffCompress(data, size);
    std::vector<uint8_t> back;
    if (!LzHuffDecompress(coded.data(), coded.size(), back)) std::abort();
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
