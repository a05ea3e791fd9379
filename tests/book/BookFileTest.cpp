/*
 * Exercises saving, loading and merging of book files through the public book calls, using files
 * in a temporary folder. Books are built with AddBookLine, written by SaveBook, then read back
 * either as raw payload bytes or through LoadBook and LoadOrMergeBook. Other tests assemble the
 * bytes by hand: a header, then 4-byte records in depth-first order with 0xFF closing the child
 * list of a record that has children. The expected codes are 1 or 0 from SaveBook, and from the
 * loaders 0 for success, -1 for a refused file, -2 for a password problem and -3 for a prohibited
 * merge. The default file form and g_BookOptions are shared state, so a test must set them before
 * the save or load that depends on them.
 */
#include "game/book/BookFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/book/BookServices.h"
#include "platform/base/CodePage.h"
#include "shared/engine/MoveGen.h"
#include "shared/datafile/DataFile.h"
#include "tests/book/BookTestSupport.h"

using namespace booktest;

namespace {

// Gives a test its own folder and a plain default file form. The byte helpers go through
// CDataFile, so they work on the payload inside the container, while tests that care about the
// container itself open the file with std::ifstream.
class BookFile : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/book_file_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Must be read before the next line changes the setting, which outlives the fixture object
        // and would otherwise leak into later tests.
        savedCompression = DefaultDataFileForm();
        SetDefaultDataFileForm(DataFileForm::Plain);
    }
    // GoogleTest runs this even when SetUp ended in a fatal failure, so it has to cope with a
    // half-prepared fixture. The base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        SetDefaultDataFileForm(savedCompression);
        std::filesystem::remove_all(dir);
        BookTest::TearDown();
    }
    // The string is returned by value, so a pointer from Path(...).c_str() lasts only until the
    // end of the full expression. Use it directly as a call argument; store the string first if it
    // is needed longer, as the compression test does.
    std::u16string Path(const char* name) const { return platform::Utf8ToUtf16(dir + "/" + name); }

    // A data file holding the given payload.
    void WritePayload(const char* name, const std::vector<uint8_t>& payload) {
        // The ASSERT macros return from the current function, so they need a void helper, and a
        // failure here leaves the helper but not the calling test.
        CDataFile f;
        ASSERT_TRUE(f.OpenWrite(Path(name).c_str(), kDataFileBlockSize));
        if (!payload.empty()) {
            ASSERT_EQ(f.Write(payload.data(), static_cast<int32_t>(payload.size())),
                      static_cast<int32_t>(payload.size()));
        }
        ASSERT_TRUE(f.Close());
    }
    // Collects the payload in pieces of up to 4096 bytes until Read returns zero or less. A file
    // that cannot be opened gives an empty vector, the same result as an empty payload.
    std::vector<uint8_t> ReadPayload(const char* name) {
        CDataFile f;
        std::vector<uint8_t> out;
        if (!f.OpenRead(Path(name).c_str())) return out;
        uint8_t buffer[4096];
        for (int32_t n; (n = f.Read(buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + n);
        return out;
    }
    // Builds a header as raw bytes for hand-made files; the defaults describe an acceptable,
    // editable book, and a test swaps the magic to get a refused one.
    static std::vector<uint8_t> Header(const char* magic = "ZK_Book_____102", int32_t editAllowed = 1) {
        // Value initialisation zeroes the struct. The copy below leaves out the terminator of the
        // magic, so the zero after its 15 characters comes from here.
        BookFileHeader h{};
        std::memcpy(h.magic, magic, std::strlen(magic));
        h.editAllowed = editAllowed;
        h.leafCount = 1;
        std::vector<uint8_t> out(sizeof h);
        std::memcpy(out.data(), &h, sizeof h);
        return out;
    }
    std::string dir;
    // This initial value is what TearDown sets if SetUp stops before reading the real setting.
    DataFileForm savedCompression = DataFileForm::Compressed;
};

TEST_F(BookFile, RootOnlyBookIsOneRecord) {
    ASSERT_EQ(SaveBook(0, Path("root.zkb").c_str(), nullptr, 1, nullptr), 1);
    const std::vector<uint8_t> payload = ReadPayload("root.zkb");
    // 164 bytes are the header of 160 and one record of 4. A root without children has no closing
    // 0xFF, which would have made it 165.
    ASSERT_EQ(payload.size(), 164u);
    // 16 bytes are the 15 characters of the magic and its terminating zero.
    EXPECT_EQ(std::memcmp(payload.data(), "ZK_Book_____102", 16), 0);
    EXPECT_EQ(payload[160], 0);
    EXPECT_EQ(payload[161], 0);
    // Grows the book to three positions after the save, so the count of 1 below can only come from
    // the load replacing them.
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    ASSERT_EQ(LoadBook(0, Path("root.zkb").c_str(), nullptr), 0);
    EXPECT_EQ(Nodes(), 1);
}

TEST_F(BookFile, SaveAndLoadKeepTreeMarksAndTexts) {
    AddBookLine(0, 1500, Line("f5d6c3d3c4").data(), 0);
    AddBookLine(0, -750, Line("f5d6c5").data(), 0);
    AddBookLine(0, 251, Line("f5f6e6f4").data(), 0);
    AddBookLine(0, 3, Line("f5f4").data(), 0);
    // Both kinds of node get marks because they are treated differently: f5f4 has no children,
    // while f5d6 has c3 and c5 below it.
    const uint32_t leaf = Find("f5f4"), inner = Find("f5d6");
    SetBookNodeFlags(leaf, kBookTranspositionMark);
    SetBookNodeFlags(inner,
                     static_cast<uint8_t>(ReadBookNode(0, inner).flags | kBookTranspositionMark | kBookVisitMark));
    // The evaluated mark shares a byte with the move, so it is or-ed in to keep the square.
    SetBookNodeMove(Find("f5d6c5"), static_cast<uint8_t>(ReadBookNode(0, Find("f5d6c5")).move | kBookMoveEvaluated));
    std::u16string name = u"定石集 book";
    // std::copy writes no terminator. The comparisons after loading rely on the rest of the name
    // and comment arrays being zero.
    std::copy(name.begin(), name.end(), GetBookInfo(0).name);
    const std::u16string comment = u"作者: test";
    std::copy(comment.begin(), comment.end(), GetBookInfo(0).comment);
    GetBookInfo(0).createdTime = 1234567;

    ASSERT_EQ(SaveBook(0, Path("b.zkb").c_str(), nullptr, 1, nullptr), 1);
    ASSERT_EQ(LoadBook(1, Path("b.zkb").c_str(), nullptr), 0);
    // The visit mark is not stored; a leaf's transposition mark is not restored.
    EXPECT_EQ(ReadBookNode(1, Find("f5f4", 1)).flags, 0);
    EXPECT_EQ(ReadBookNode(1, Find("f5d6", 1)).flags & (kBookTranspositionMark | kBookVisitMark),
              kBookTranspositionMark);
    EXPECT_NE(ReadBookNode(1, Find("f5d6c5", 1)).move & kBookMoveEvaluated, 0);
    // The unary plus turns the field into a temporary int, so the macro does not bind a reference
    // to the field itself.
    EXPECT_EQ(+ReadBookNode(1, Find("f5d6c3d3c4", 1)).value, 1500);
    EXPECT_EQ(+ReadBookNode(1, Find("f5f6e6f4", 1)).value, 251);
    EXPECT_EQ(std::u16string(GetBookInfo(1).name), name);
    EXPECT_EQ(std::u16string(GetBookInfo(1).comment), comment);
    EXPECT_EQ(std::u16string(GetBookInfo(1).format), u"ZK_Book_____102");
    EXPECT_EQ(GetBookInfo(1).createdTime, 1234567);
    int32_t internal, leaves;
    GetBookCounts(1, &internal, &leaves);
    EXPECT_EQ(internal + leaves, Nodes(0));
    EXPECT_EQ(Nodes(1), Nodes(0));
    // Saved again, the loaded book gives the bytes of the original without the marks
    // that are not kept.
    ASSERT_EQ(SaveBook(1, Path("c.zkb").c_str(), nullptr, 1, nullptr), 1);
    // Brings book 0 to the state that survived the round trip. The inner node keeps its
    // transposition mark and f5d6c5 its evaluated mark, since both are stored and restored;
    // clearing them too would make the files differ.
    SetBookNodeFlags(leaf, 0);
    SetBookNodeFlags(inner, static_cast<uint8_t>(ReadBookNode(0, inner).flags & ~kBookVisitMark));
    ASSERT_EQ(SaveBook(0, Path("d.zkb").c_str(), nullptr, 1, nullptr), 1);
    EXPECT_EQ(ReadPayload("c.zkb"), ReadPayload("d.zkb"));
}

TEST_F(BookFile, OlderMagicLoadsAndShowsItsFormat) {
    std::vector<uint8_t> payload = Header("ZK_Book_____100");
    // A record is flags with the child count, move, then the value with its low byte first. The
    // root announces one child; the child's move is square 37, f5 counted from a1 = 0 along the
    // rows (4 * 8 + 5), with 0x80 for a black move. Its bytes 0x10 0x00 give the value 16 expected
    // below.
    payload.insert(payload.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x80 | 37, 0x10, 0x00, 0xFF});
    WritePayload("old.zkb", payload);
    ASSERT_EQ(LoadBook(0, Path("old.zkb").c_str(), nullptr), 0);
    EXPECT_EQ(std::u16string(GetBookInfo(0).format), u"ZK_Book_____100");
    EXPECT_EQ(ValueOf("f5"), 16);
}

TEST_F(BookFile, DamagedAndHostileStreamsAreRefused) {
    // Builds a single line of play: depth records with one child each, a leaf, and one 0xFF for
    // each opened list. The root is the first of those records, so the leaf lies exactly depth
    // moves deep and the tree has depth + 1 nodes.
    auto chain = [](int depth) {
        std::vector<uint8_t> t;
        // Alternating squares keep the bytes simple; the reader does not replay moves.
        for (int d = 0; d < depth; ++d) t.insert(t.end(), {0x01, static_cast<uint8_t>(d == 0 ? 0 : (d & 63)), 0, 0});
        t.insert(t.end(), {0x00, 0x05, 0, 0});
        t.insert(t.end(), static_cast<size_t>(depth), 0xFF);
        return t;
    };
    // Each tree breaks one rule of the stream. The low bits of the first byte announce the
    // children, so 0x02 promises two and 0x41 is one child plus the bit 0x40. The name is printed
    // on failure to tell the rows apart.
    struct Row {
        const char* name;
        std::vector<uint8_t> tree;
    } rows[] = {
        {"no tree at all", {}},
        {"fewer children than announced", {0x02, 0, 0, 0, 0x00, 37 | 0x80, 0, 0, 0xFF}},
        {"more children than announced", {0x01, 0, 0, 0, 0x00, 37 | 0x80, 0, 0, 0x00, 44 | 0x80, 0, 0, 0xFF}},
        {"ends inside a child list", {0x01, 0, 0, 0, 0x00, 37 | 0x80, 0, 0}},
        {"ends inside a record", {0x01, 0, 0, 0, 0x00, 37 | 0x80}},
        {"closing byte first", {0xFF, 0x01, 0, 0, 0}},
        {"data after the root's list", {0x01, 0, 0, 0, 0x00, 37 | 0x80, 0, 0, 0xFF, 0x00, 0, 0, 0}},
        {"visit mark in a record", {0x41, 0, 0, 0, 0x00, 37 | 0x80, 0, 0, 0xFF}},
        {"deeper than sixty moves", chain(61)},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> payload = Header();
        payload.insert(payload.end(), r.tree.begin(), r.tree.end());
        WritePayload("bad.zkb", payload);
        // Refills the book for each row, because the previous refusal left a bare root. Without
        // this the count of 1 would hold even if LoadBook had done nothing.
        AddBookLine(0, 0, Line("f5d6").data(), 0);
        // A bad tree is found after the header was accepted, and the old content is gone by then:
        // the book ends as a lone root, with its counters and root lookup agreeing.
        EXPECT_EQ(LoadBook(0, Path("bad.zkb").c_str(), nullptr), -1) << r.name;
        EXPECT_EQ(Nodes(), 1) << r.name;
        int32_t internal, leaves;
        GetBookCounts(0, &internal, &leaves);
        EXPECT_EQ(internal + leaves, 1) << r.name;
        EXPECT_EQ(Find(""), GetBookRoot(0)) << r.name;
    }
    // Sixty moves deep is a whole game and is taken.
    std::vector<uint8_t> payload = Header();
    // Root, 59 inner nodes and a leaf make the 61 nodes expected below; chain(61) above is one
    // move longer and refused.
    const auto deep = chain(60);
    payload.insert(payload.end(), deep.begin(), deep.end());
    WritePayload("deep.zkb", payload);
    EXPECT_EQ(LoadBook(0, Path("deep.zkb").c_str(), nullptr), 0);
    EXPECT_EQ(Nodes(), 61);
}

TEST_F(BookFile, RefusedHeadersLeaveTheBookAlone) {
    // Root, f5 and f5d6 are the 3 nodes that must survive. Unlike a bad tree, a bad header or a
    // missing file is refused before the book is touched, so one fill serves all the rows.
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    } rows[] = {
        {"short header", std::vector<uint8_t>(100, 0)},
        {"foreign magic", Header("ZK_Base_____100")},
        {"unknown version", Header("ZK_Book_____103")},
    };
    for (const Row& r : rows) {
        WritePayload("h.zkb", r.payload);
        EXPECT_EQ(LoadBook(0, Path("h.zkb").c_str(), nullptr), -1) << r.name;
        EXPECT_EQ(Nodes(), 3) << r.name;
    }
    EXPECT_EQ(LoadBook(0, Path("missing.zkb").c_str(), nullptr), -1);
    EXPECT_EQ(Nodes(), 3);
}

TEST_F(BookFile, FailedOrCancelledSaveKeepsTheOldFile) {
    AddBookLine(0, 500, Line("f5d6c3").data(), 0);
    ASSERT_EQ(SaveBook(0, Path("keep.zkb").c_str(), nullptr, 1, nullptr), 1);
    const std::vector<uint8_t> before = ReadPayload("keep.zkb");
    // Makes the book differ from the saved file, so a save that went through despite the cancel
    // flag would change the payload.
    AddBookLine(0, 500, Line("f5f6").data(), 0);
    // Already set when the save begins, so the save has to give up and return 0.
    int cancel = 1;
    EXPECT_EQ(SaveBook(0, Path("keep.zkb").c_str(), nullptr, 1, &cancel), 0);
    EXPECT_EQ(ReadPayload("keep.zkb"), before);
    // Nothing but the old file is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A target whose folder does not exist is also reported as 0.
    EXPECT_EQ(SaveBook(0, Path("no/such/folder/b.zkb").c_str(), nullptr, 1, nullptr), 0);
}

TEST_F(BookFile, EditProhibitedSavesAreCompressedAndRefuseMerging) {
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    // The fourth argument is stored as editAllowed; 0 prohibits editing.
    ASSERT_EQ(SaveBook(0, Path("locked.zkb").c_str(), nullptr, 0, nullptr), 1);
    // Read past CDataFile on purpose: the first four bytes belong to the container and show its
    // form, FQ00 for plain and FQ01 for compressed.
    std::ifstream raw(dir + "/locked.zkb", std::ios::binary);
    char magic[4] = {};
    raw.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "FQ01");
    EXPECT_EQ(DefaultDataFileForm(), DataFileForm::Plain); // the general option is untouched
    // Book 0 holds positions, so this is a real merge and is refused with -3. A plain load of the
    // same file is allowed and carries the prohibition into book 1.
    EXPECT_EQ(LoadOrMergeBook(0, Path("locked.zkb").c_str(), nullptr, nullptr), -3);
    EXPECT_EQ(LoadBook(1, Path("locked.zkb").c_str(), nullptr), 0);
    EXPECT_EQ(GetBookInfo(1).editAllowed, 0);
}

TEST_F(BookFile, CompressionChoiceAppliesToTheDefaultBookOnly) {
    auto magicOf = [&](const char* name) {
        std::ifstream raw(dir + "/" + name, std::ios::binary);
        char magic[4] = {};
        raw.read(magic, 4);
        return std::string(magic, 4);
    };
    const std::u16string basic = Path("Book0.zkb");
    // The choice applies when the saved path matches this one, so the rows saving Book0.zkb use
    // the same Path result. No terminator is copied; the array must be zero beyond the text.
    std::copy(basic.begin(), basic.end(), g_BookOptions.defaultBookPath);
    // A choice of 0 forces plain, 1 forces compressed and 2 follows the general switch. In the
    // first two rows choice and switch disagree, so the magic shows which one won. In the last row
    // the choice says plain but the file is not the default book, and the switch gives FQ01.
    struct Row {
        const char* name;
        const char* file;
        int choice, switchOn;
        const char* magic;
    } rows[] = {
        {"default book, choice plain", "Book0.zkb", 0, 1, "FQ00"},
        {"default book, choice compressed", "Book0.zkb", 1, 0, "FQ01"},
        {"default book, switch as set", "Book0.zkb", 2, 1, "FQ01"},
        {"another file follows the switch", "Other.zkb", 0, 1, "FQ01"},
    };
    for (const Row& r : rows) {
        g_BookOptions.compression = r.choice;
        SetDefaultDataFileForm(static_cast<DataFileForm>(r.switchOn));
        ASSERT_EQ(SaveBook(0, Path(r.file).c_str(), nullptr, 1, nullptr), 1) << r.name;
        EXPECT_EQ(magicOf(r.file), r.magic) << r.name;
        // The save may override the form for its own file but must leave the general switch as the
        // row set it.
        EXPECT_EQ(DefaultDataFileForm(), static_cast<DataFileForm>(r.switchOn)) << r.name;
    }
}

TEST_F(BookFile, PasswordIsAskedFor) {
    AddBookLine(0, 0, Line("f5d6").data(), 0);
    ASSERT_EQ(SaveBook(0, Path("pw.zkb").c_str(), u"secret", 1, nullptr), 1);
    // A missing password and a wrong one give the same code, distinct from the -1 of a damaged
    // file, so a caller can ask and try again.
    EXPECT_EQ(LoadBook(1, Path("pw.zkb").c_str(), nullptr), -2);
    EXPECT_EQ(LoadBook(1, Path("pw.zkb").c_str(), u"wrong"), -2);
    EXPECT_EQ(LoadBook(1, Path("pw.zkb").c_str(), u"secret"), 0);
    EXPECT_EQ(Nodes(1), 3);
}

TEST_F(BookFile, MergeAddsOnlyMissingPositionsAndKeepsStoredValues) {
    AddBookLine(0, 1000, Line("f5d6c3").data(), 0);
    AddBookLine(0, 2000, Line("f5f6e6").data(), 0);
    ASSERT_EQ(SaveBook(0, Path("other.zkb").c_str(), nullptr, 1, nullptr), 1);
    // Book 0 wrote the file and is now rebuilt with different content. The two share root, f5,
    // f5d6 and f5d6c3; c5 is only in the book, f6 and e6 only in the file, which makes the 7 nodes
    // below.
    ClearBook(0);
    AddBookLine(0, -500, Line("f5d6c3").data(), 0);
    AddBookLine(0, 250, Line("f5d6c5").data(), 0);
    EXPECT_EQ(LoadOrMergeBook(0, Path("other.zkb").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Nodes(), 7);
    // Present on both sides with different values: the book's -500 wins over the file's 1000.
    EXPECT_EQ(ValueOf("f5d6c3"), -500);
    EXPECT_EQ(ValueOf("f5f6e6"), 2000);
    // The larger of the children's -500 and 250. Had the file's 1000 been taken for c3, this would
    // be 1000.
    EXPECT_EQ(ValueOf("f5d6"), 250); // propagated after the merge
    int32_t internal, leaves;
    GetBookCounts(0, &internal, &leaves);
    EXPECT_EQ(internal + leaves, 7);
    // Into an empty book the file is loaded.
    ClearBook(0);
    EXPECT_EQ(LoadOrMergeBook(0, Path("other.zkb").c_str(), nullptr, nullptr), 0);
    // The file's own 6 positions, without f5d6c5, and c3 now has the file's value since there was
    // nothing to keep.
    EXPECT_EQ(Nodes(), 6);
    EXPECT_EQ(ValueOf("f5d6c3"), 1000);
}

// Without a position index the lookups walk the tree; a book loaded in that mode must
// answer every lookup exactly as it does with the index.
TEST_F(BookFile, BookLoadedWithoutIndexAnswersAsWithIt) {
    AddBookLine(0, 1234, Line("f5d6c3d3c4").data(), 0);
    AddBookLine(0, -750, Line("f5d6c3d3c4f4").data(), 0);
    AddBookLine(0, 1000, Line("f5f6e6").data(), 0);
    AddBookLine(0, 2250, Line("f5f4e3f6e6").data(), 0);
    AddBookLine(0, -3100, Line("f5d6c5f4e3").data(), 0);
    // Marks one position with black moving last and one with white moving last, so the evaluated
    // lookup is compared for both.
    SetBookNodeMove(Find("f5d6c3"), static_cast<uint8_t>(ReadBookNode(0, Find("f5d6c3")).move | kBookMoveEvaluated));
    SetBookNodeMove(Find("f5d6"), static_cast<uint8_t>(ReadBookNode(0, Find("f5d6")).move | kBookMoveEvaluated));
    ASSERT_EQ(SaveBook(0, Path("modes.zkb").c_str(), nullptr, 1, nullptr), 1);

    // Every lookup as text: the found node's line and value, the evaluated answer and the
    // book moves (all legal moves) with the evaluated-leaf cut off and on.
    const char* const games[] = {
        "",                 // the root
        "f5",               // black moved last
        "f5d6",             // white moved last
        "f5d6c3",           // black, evaluated
        "f5d6c3d3",         // white
        "f5d6c3d3c4",       // black, a leaf
        "f5d6c3d3c4f4",     // white, a leaf
        "c4e3",             // rotated by 180 degrees
        "e6f4c3",           // reflected in the A1-H8 diagonal
        "d3c5f6f5",         // reflected in the H1-A8 diagonal
        "f5f6e6f4e3",       // stored through f5 f4 e3 f6 e6
        "d3c3c4e3f4",       // the same, reflected
        "f5d6c5f4e3",       // black, a leaf
        "f5f6",             // white
        "f5d6c4",           // absent
        "f5f6e6f4",         // absent (only its transposition's parent is stored)
        "f5f4e3f6d3",       // absent
        "c4e3f5",           // absent (rotated f5 d6 c4)
    };
    // Writes the results for all games into one string, so the two modes can be compared with a
    // single check. It reads whatever book 0 holds and leaves evaluatedLeafCut at 1.
    auto answers = [&] {
        std::string out;
        for (const char* game : games) {
            const std::vector<uint8_t> line = Line(game);
            out += std::string(game) + ":";
            // Zero means not found. For a hit, the line of the found node is printed too, so a
            // mirrored or rotated game also shows which stored node answered, not just its value.
            const uint32_t node = FindBookNode(0, nullptr, line.data());
            if (node) {
                uint8_t path[65];
                const int k = GetBookNodeLine(0, node, path);
                for (int i = 0; i < k; ++i) out += " " + std::to_string(path[i]);
                out += " =" + std::to_string(ReadBookNode(0, node).value);
            } else {
                out += " none";
            }
            out += " eval " + std::to_string(IsEvaluatedBookPosition(0, nullptr, line.data()));
            MoveList list;
            std::copy(line.begin(), line.begin() + 64, list.data());
            BoardPlanes planes;
            MovesToPlanes(list, planes);
            // Two characters make one move, so size / 2 - 1 is the index of the last one. After f5
            // that is entry 0, which has 0x80 set for black, so white is to move; after f5d6 it is
            // entry 1 without the bit, so black is.
            int side = std::string(game).empty() || (line[std::string(game).size() / 2 - 1] & 0x80) ? COLOR_WHITE
                                                                                                       : COLOR_BLACK;
            uint8_t candidates[64];
            int count = side == COLOR_BLACK ? GetMoveList(candidates, &planes.black, &planes.white)
                                            : GetMoveList(candidates, &planes.white, &planes.black);
            // The side to move has to pass, so the moves are taken for the opponent. 3 - side
            // swaps the colours because the two constants add up to 3.
            if (count == 0) {
                side = 3 - side;
                count = side == COLOR_BLACK ? GetMoveList(candidates, &planes.black, &planes.white)
                                            : GetMoveList(candidates, &planes.white, &planes.black);
            }
            for (int cut = 0; cut < 2; ++cut) {
                g_BookOptions.evaluatedLeafCut = cut;
                int16_t values[64];
                uint8_t marks[64];
                // A recognisable start value: an entry that GetBookMoves leaves alone prints as 7
                // in both runs instead of as leftover stack content.
                std::fill(marks, marks + 64, 7);
                CReversiBook::GetBookMoves(0, nullptr, line.data(), candidates, count, side, values, marks);
                out += " |";
                for (int i = 0; i < count; ++i)
                    out += " " + std::to_string(candidates[i]) + ":" + std::to_string(values[i]) + "/" +
                           std::to_string(marks[i]);
            }
            out += "\n";
        }
        return out;
    };

    ASSERT_EQ(LoadBook(0, Path("modes.zkb").c_str(), nullptr), 0);
    const std::string withIndex = answers();
    // The index answers are the reference: the stored and transposed positions are found.
    for (const char* game : {"f5", "f5d6", "f5d6c3", "f5d6c3d3", "c4e3", "e6f4c3", "d3c5f6f5", "f5f6e6f4e3",
                             "d3c3c4e3f4", "f5d6c5f4e3"})
        EXPECT_NE(FindBookNode(0, nullptr, Line(game).data()), 0u) << game;
    // Together with the hits above this anchors the reference. Otherwise two modes that both found
    // nothing, or both found too much, would still compare equal.
    for (const char* game : {"f5d6c4", "f5f6e6f4", "c4e3f5"})
        EXPECT_EQ(FindBookNode(0, nullptr, Line(game).data()), 0u) << game;

    // Has to precede the load, which decides whether the index is built; the book is therefore
    // loaded again from the same file.
    g_BookOptions.indexOn = 0;
    ASSERT_EQ(LoadBook(0, Path("modes.zkb").c_str(), nullptr), 0);
    // Proves that there is no index now. If one were still there, the last comparison would only
    // set the index against itself.
    ASSERT_EQ(GetBucketCount(0), 0u);
    EXPECT_EQ(answers(), withIndex);
}

} // namespace
