#pragma once
// The book editor tests' set-up: the board tables and both books once, an empty
// book 0 per test, lines by text, and a flat listing of book 0 (every stored line
// with its value and evaluated mark) to compare books and files by.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/book/ReversiBook.h"
#include "game/book/ui/BookEditTree.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/ReversiBoard.h"

namespace bookuitest {

inline void StartBooksOnce() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        InitBooks(nullptr);
        return true;
    }();
    (void)done;
}

// "f5d6c3" (either case) -> coloured move bytes.
inline MoveList Line(const std::string& text) {
    MoveList line;
    const std::u16string wide(text.begin(), text.end());
    EXPECT_TRUE(bookui::ParsePositionText(wide, line)) << text;
    return line;
}

inline int AddLine(const std::string& text, int value, int evaluate = 0) {
    return AddBookLine(0, value, Line(text).data(), evaluate);
}

inline std::string Text(const MoveList& line) {
    const std::u16string t = bookui::FormatLine(line);
    return std::string(t.begin(), t.end());
}

// Every node of book 0 below the root: its stored line -> value and evaluated mark.
inline std::map<std::string, std::pair<int, int>> Listing() {
    std::map<std::string, std::pair<int, int>> out;
    const uint32_t root = GetBookRoot(0);
    if (!root) return out;
    std::vector<uint32_t> stack{root};
    uint32_t kids[64];
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const int k = GetBookChildren(0, id, kids);
        for (int i = 0; i < k; ++i) {
            MoveList line = bookui::EmptyLine();
            GetBookNodeLine(0, kids[i], line.data());
            const BookNode n = ReadBookNode(0, kids[i]);
            out[Text(line)] = {int(n.value), (n.move & kBookMoveEvaluated) ? 1 : 0};
            stack.push_back(kids[i]);
        }
    }
    return out;
}

class BookUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartBooksOnce();
        g_BookOptions = BookOptions{};
        g_BookLineLimit = 64;
        ClearBook(0);
        ui::test::ClearModalScript();
        ui::test::ShownMessages().clear();
    }
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::ClearModalScript();
        ClearBook(0);
        g_BookOptions = BookOptions{};
    }
};

} // namespace bookuitest
