#pragma once
// The ".zkb" book file: the payload of a data-file container that starts with this
// 160-byte header and continues with the tree in pre-order, 4 bytes per node (flags
// without the visit mark, move byte, value), each child list closed by one byte 255.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct BookFileHeader {
    char magic[16];   // "ZK_Book_____102" written; 100, 101 and 102 read alike
    char name[64];    // ANSI, NUL-terminated
    char comment[64]; // ANSI, NUL-terminated
    int32_t editAllowed;
    int32_t internalCount;
    int32_t leafCount;
    int32_t createdTime;
};
#pragma pack(pop)
static_assert(sizeof(BookFileHeader) == 160);
static_assert(offsetof(BookFileHeader, name) == 16 && offsetof(BookFileHeader, comment) == 80);
static_assert(offsetof(BookFileHeader, editAllowed) == 144 && offsetof(BookFileHeader, internalCount) == 148);
static_assert(offsetof(BookFileHeader, leafCount) == 152 && offsetof(BookFileHeader, createdTime) == 156);

constexpr int32_t kBookFileBufferSize = 65536;
constexpr uint8_t kBookFileCloseByte = 255;

// True for the three magics a book file may carry.
bool IsBookMagic(const char magic[16]);
