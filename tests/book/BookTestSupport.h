#pragma once
// Shared set-up of the book tests: the board tables and both books once, then an
// empty book 0 and default options for every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/book/ReversiBook.h"
#include "shared/engine/ReversiBoard.h"

namespace booktest {

inline void StartBooksOnce() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        InitBooks(nullptr);
        return true;
    }();
    (void)done;
}

// "f5d6c3" -> coloured move bytes ended by 255 (the line must be legal).
inline std::vector<uint8_t> Line(const std::string& text) {
    std::vector<uint8_t> squares;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        squares.push_back(static_cast<uint8_t>((text[i] | 0x20) - 'a' + (text[i + 1] - '1') * 8));
    squares.push_back(255);
    std::vector<uint8_t> out(65, 255);
    EXPECT_TRUE(ReplayAndColourMoves(squares.data(), out.data())) << text;
    return out;
}

inline uint64_t Bit(int square) { return 1ull << square; }

class BookTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartBooksOnce();
        g_BookOptions = BookOptions{};
        g_BookLineLimit = 64;
        ClearBook(0);
        ClearBook(1);
    }
    void TearDown() override {
        g_BookOptions = BookOptions{};
        g_BookLineLimit = 64;
        ClearBook(0);
        ClearBook(1);
    }
    static int32_t Nodes(int n = 0) {
        int32_t internal = 0, leaves = 0;
        CountBookNodes(n, &internal, &leaves);
        return internal + leaves;
    }
    static uint32_t Find(const std::string& text, int n = 0) { return FindBookNode(n, nullptr, Line(text).data()); }
    static int16_t ValueOf(const std::string& text) { return +ReadBookNode(0, Find(text)).value; }
};

} // namespace booktest
