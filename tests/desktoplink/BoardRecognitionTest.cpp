/*
 * Checks the reading of board pictures, numbered game records and printed digits against known
 * answers. Stored PNG files and pictures built in memory become a Picture, go through the
 * recogniser, and come back as 64 cell values compared as text. The record tests also check the
 * move list and what is left after a failed reading. The glyph tests go one level lower and feed
 * small ink patterns straight to the splitting, digit and flood-fill steps.
 */
#include "game/desktoplink/BoardRecognition.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "shared/engine/ReversiBoard.h"

using namespace desktoplink;

namespace {

// Copies row by row from the top, so pixel (x, y) ends up at index y * width + x, the layout
// FillCircle relies on. A file that cannot be loaded gives a null QImage and so a Picture of 0 by
// 0 with no pixels.
Picture Load(const std::string& name) {
    const QImage image = QImage(QString::fromStdString(std::string(KS_TEST_DATA_DIR) + "/desktoplink/" + name))
                             .convertToFormat(QImage::Format_RGB32);
    Picture p;
    p.width = image.width();
    p.height = image.height();
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        // Format_RGB32 keeps 0xFF in the top byte; the mask removes it, leaving the 0xRRGGBB form
        // of the colours written out in the tests.
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(row[x] & 0xFFFFFF);
    }
    return p;
}

// Rows top-down: '-' empty, 'X' black, 'O' white.
BoardCells Cells(const char* rows) {
    // Reads 64 characters without looking for the end of the string, so a shorter literal would be
    // read past its end. Index 0 is a1, index 63 is h8.
    BoardCells c{};
    for (int sq = 0; sq < 64; ++sq) c[sq] = rows[sq] == 'X' ? 1 : rows[sq] == 'O' ? 2 : 0;
    return c;
}

std::string Text(const BoardCells& c) {
    std::string s;
    // A value above 2 is shown as '-', which keeps the index inside "-XO" but makes such a cell
    // look empty in a comparison.
    for (int sq = 0; sq < 64; ++sq) s += "-XO"[c[sq] < 3 ? c[sq] : 0];
    return s;
}

// There is no clipping: the whole circle must lie inside the picture. Centre 375 with radius 19
// touches pixels 356 to 394, within the eighth 50-pixel cell (350 to 399).
void FillCircle(Picture& p, int cx, int cy, int r, uint32_t colour) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) p.pixels[size_t(y) * p.width + x] = colour;
}

const char* const kStart = "--------"
                           "--------"
                           "--------"
                           "---OX---"
                           "---XO---"
                           "--------"
                           "--------"
                           "--------";

const char* const kMidgame = "OX------"
                             "-O------"
                             "-XOXXX--"
                             "--XXX---"
                             "---XO---"
                             "--------"
                             "--------"
                             "--------";

// The game drawn in record-9.png and record-24.png (black first).
const char* const kGame = "d3 c3 b3 b2 b1 e3 f3 a1 c4 g3 h3 e2 f5 a3 e1 d6 c2 d2 a2 c1 d7 g6 d1 c5";

int Square(const std::string& move) { return (move[1] - '1') * 8 + (move[0] - 'a'); }

class RecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CReversiBoard::InitTables(); }
};

TEST_F(RecognitionTest, BoardPicturesReadSquareBySquare) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"board-start.png", kStart},
        {"board-midgame.png", kMidgame},
        {"board-empty.png", "----------------------------------------------------------------"},
        // The same midgame drawn with cells of six pixels, the smallest accepted.
        {"board-small.png", kMidgame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Picture p = Load(c.file);
        BoardCells out{};
        ASSERT_TRUE(RecognizeBoardPicture(p, CellSize(p.width), CellSize(p.height), out));
        EXPECT_EQ(Text(out), Text(Cells(c.expected)));
    }
}

TEST_F(RecognitionTest, CellSizeDecidesWhetherABoardIsReadable) {
    // 47 pixels give cells of 6 (an eighth rounded), 39 pixels cells of 5.
    EXPECT_EQ(CellSize(47), 6);
    // 47 / 8 is 5.875 and 39 / 8 is 4.875; cutting off the fraction would give 5 and 4, so both
    // expectations depend on rounding.
    EXPECT_EQ(CellSize(39), 5);
    const Picture p = Load("board-small.png");
    BoardCells out{};
    EXPECT_TRUE(RecognizeBoardPicture(p, 6, 6, out));
    EXPECT_FALSE(RecognizeBoardPicture(p, 5, 5, out));
    EXPECT_FALSE(RecognizeBoardPicture(p, 6, 5, out));
    // A picture smaller than the grid it is read with is refused, not read past.
    EXPECT_FALSE(RecognizeBoardPicture(p, 7, 7, out));
}

TEST_F(RecognitionTest, BoardWithoutPlainCellsOrWithTooManyColoursIsRefused) {
    // Every cell striped (no cell is uniform) in one of three colours: three colour
    // groups and no empty reference.
    const int cw = 10;
    const uint32_t colours[] = {0x202020, 0xE0E0E0, 0x00A000, 0xC00000};
    auto striped = [&](int kinds) {
        Picture p{8 * cw, 8 * cw, std::vector<uint32_t>(size_t(64 * cw * cw))};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int sq = (y / cw) * 8 + x / cw;
                // Odd pixel columns carry the cell's colour and even ones the shared 0x0000FF,
                // five of each in a 10-pixel cell. With three kinds, cells 0 to 3 get colours 0,
                // 1, 2, 0. The number of kinds may not exceed 4, the length of the colour array.
                p.pixels[size_t(y) * p.width + x] = (x % 2) ? colours[sq % kinds] : 0x0000FF;
            }
        return p;
    };
    BoardCells out{};
    EXPECT_FALSE(RecognizeBoardPicture(striped(3), cw, cw, out));
    EXPECT_FALSE(RecognizeBoardPicture(striped(4), cw, cw, out));
    // Two kinds read: no group is made empty, so the cells read as black and white.
    ASSERT_TRUE(RecognizeBoardPicture(striped(2), cw, cw, out));
    // Cell 0 has the dark stripe 0x202020 and cell 1 the light 0xE0E0E0, so the darker group must
    // come out as black.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
}

TEST_F(RecognitionTest, PlainStartRecordHasNoMoves) {
    RecordReading r;
    ASSERT_TRUE(RecognizeRecordPicture(Load("record-start.png"), 50, 50, r));
    EXPECT_EQ(Text(r.start), Text(Cells(kStart)));
    EXPECT_EQ(r.moveCount, 0);
    EXPECT_EQ(r.firstSide, COLOR_BLACK);
    EXPECT_EQ(r.moves[0], kMoveListEnd);
}

TEST_F(RecognitionTest, NumberedRecordsGiveTheMovesInOrder) {
    for (const auto& [file, count] : {std::pair{"record-9.png", 9}, std::pair{"record-24.png", 24}}) {
        SCOPED_TRACE(file);
        RecordReading r;
        ASSERT_TRUE(RecognizeRecordPicture(Load(file), 50, 50, r));
        EXPECT_TRUE(r.cellsValid);
        EXPECT_EQ(Text(r.start), Text(Cells(kStart)));
        EXPECT_EQ(r.firstSide, COLOR_BLACK);
        ASSERT_EQ(r.moveCount, count);
        // A move takes two characters and a space, so move i starts at 3 * i: i = 4 gives offset
        // 12, "b1".
        std::string moves(kGame);
        for (int i = 0; i < count; ++i) {
            const std::string m = moves.substr(size_t(i) * 3, 2);
            EXPECT_EQ(r.moves[i] & 0x7F, Square(m)) << "move " << i + 1;
            // Bit 0x80 marks a black move and the low seven bits hold the square, so black's d3 is
            // 0x80 + 19 = 147. Testing for an even index works only because nobody passes in these
            // moves.
            EXPECT_EQ((r.moves[i] & 0x80) != 0, i % 2 == 0) << "move " << i + 1;
        }
        EXPECT_EQ(r.moves[count], kMoveListEnd);
        for (const RecordCellResult& cell : r.cells) EXPECT_TRUE(cell.unitsImage.empty() && cell.tensImage.empty());
    }
}

TEST_F(RecognitionTest, ThirdPlainColourFailsWithoutPartialReading) {
    Picture p = Load("record-9.png");
    FillCircle(p, 7 * 50 + 25, 7 * 50 + 25, 19, 0xC02020); // H8: a red disc
    RecordReading r;
    EXPECT_FALSE(RecognizeRecordPicture(p, 50, 50, r));
    // False means the cells must not be used, unlike the missing-number case below, which also
    // fails but keeps them.
    EXPECT_FALSE(r.cellsValid);
}

TEST_F(RecognitionTest, MissingNumberLeavesAPartialReading) {
    // The disc numbered 5 (B1) painted over plainly: numbers 1-4 and 6-8 remain.
    Picture p = Load("record-9.png");
    // Taking the colour from the picture puts the painted disc in the same group as the real black
    // discs; another shade could count as a third colour.
    const uint32_t black = p.At(3 * 50 + 25, 4 * 50 + 25); // D5, a plain black start disc
    FillCircle(p, 1 * 50 + 25, 0 * 50 + 25, 19, black);
    RecordReading r;
    EXPECT_FALSE(RecognizeRecordPicture(p, 50, 50, r));
    ASSERT_TRUE(r.cellsValid);
    // The number field has separate codes: -200 for a disc with no number on it, -100 for an empty
    // square such as h8. The class is still known, so b1 stays black (1).
    EXPECT_EQ(r.cells[Square("b1")].number, -200);
    EXPECT_EQ(r.cells[Square("b1")].cellClass, 1);
    EXPECT_EQ(r.cells[Square("d3")].number, 1);
    EXPECT_EQ(r.cells[Square("c4")].number, 9);
    EXPECT_EQ(r.cells[Square("c4")].cellClass, 1);
    EXPECT_EQ(r.cells[Square("h8")].number, -100);
}

// ---- glyphs ----------------------------------------------------------------------

// A cell class image from rows of '#' (ink) and '.' (disc).
std::vector<uint8_t> InkCell(const std::vector<std::string>& rows, int& w, int& h) {
    // Adds two disc pixels on each side, so the ink never touches the edge of the cell. The width
    // comes from the first row, so all rows need the same length.
    w = static_cast<int>(rows[0].size()) + 4;
    h = static_cast<int>(rows.size()) + 4;
    std::vector<uint8_t> cell(size_t(w) * h, kDiscPixel);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') cell[(y + 2) * w + x + 2] = kInkPixel;
    return cell;
}

TEST(GlyphTest, HandMadeDigitsAreRead) {
    const std::vector<std::pair<int, std::vector<std::string>>> digits = {
        {0, {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {1, {".#", "##", ".#", ".#", ".#", ".#", ".#"}},
        {2, {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {3, {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {4, {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {5, {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {6, {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
        {7, {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {8, {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {9, {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    };
    for (const auto& [digit, rows] : digits) {
        SCOPED_TRACE(digit);
        int w = 0, h = 0;
        const std::vector<uint8_t> cell = InkCell(rows, w, h);
        RecordCellResult r;
        SegmentGlyphs(cell, w, h, r);
        ASSERT_EQ(r.glyphCount, 1);
        // One blank pixel is kept around the glyph: seven inked rows give 9, five columns give 7,
        // and the two-column 1 gives 4.
        EXPECT_EQ(r.glyphHeight, 9);
        EXPECT_EQ(r.unitsWidth, static_cast<int>(rows[0].size()) + 2);
        EXPECT_EQ(ClassifyDigit(r.unitsImage, r.unitsWidth, r.glyphHeight), digit);
    }
}

TEST(GlyphTest, GlyphsAreSplitAtAnEmptyColumnOnly) {
    int w = 0, h = 0;
    // "10" with a free column between the digits: two glyphs.
    const std::vector<uint8_t> apart =
        InkCell({".#..###.", "##.#...#", ".#.#...#", ".#.#...#", ".#.#...#", ".#.#...#", ".#..###."}, w, h);
    RecordCellResult r;
    SegmentGlyphs(apart, w, h, r);
    ASSERT_EQ(r.glyphCount, 2);
    EXPECT_EQ(r.tensWidth, 4);
    EXPECT_EQ(ClassifyDigit(r.tensImage, r.tensWidth, r.glyphHeight), 1);
    EXPECT_EQ(ClassifyDigit(r.unitsImage, r.unitsWidth, r.glyphHeight), 0);

    // Touching digits read as one glyph.
    const std::vector<uint8_t> touching =
        InkCell({".#.###.", "####..#", ".##...#", ".##...#", ".##...#", ".##...#", ".#.###."}, w, h);
    RecordCellResult t;
    SegmentGlyphs(touching, w, h, t);
    EXPECT_EQ(t.glyphCount, 1);

    // No ink: a plain disc.
    const std::vector<uint8_t> none = InkCell({"....", "...."}, w, h);
    RecordCellResult n;
    SegmentGlyphs(none, w, h, n);
    EXPECT_EQ(n.glyphCount, 0);
}

TEST(GlyphTest, FloodFillTurnsOnlyConnectedBackground) {
    // 1 background, 0 ink: the ring's inside is not reached from the corner.
    std::vector<uint8_t> image = {
        1, 1, 1, 1, 1, //
        1, 0, 0, 0, 1, //
        1, 0, 1, 0, 1, //
        1, 0, 0, 0, 1, //
        1, 1, 1, 1, 1, //
    };
    int count = 0;
    FloodFill(image, 5, 5, 0, 0, 2, count);
    // The border of a 5 by 5 image is 25 - 9 = 16 pixels. The centre, index 2 * 5 + 2 = 12, is
    // closed in by ink and keeps its 1.
    EXPECT_EQ(count, 16);
    EXPECT_EQ(image[12], 1);
    // A start pixel that is not background changes nothing.
    FloodFill(image, 5, 5, 1, 1, 2, count);
    // The corner already holds 2 from the first fill, so it is no longer background. A fill that
    // does nothing leaves the count at 16 and does not reset it.
    FloodFill(image, 5, 5, 0, 0, 2, count);
    EXPECT_EQ(count, 16);
}

} // namespace
