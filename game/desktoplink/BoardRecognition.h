#pragma once
// Reading reversi positions out of pictures that other programs show: a board
// picture (every square empty, black or white) and a game-record diagram (plain
// start discs, every played disc carrying its move number).
//
// A picture is cut into an 8 x 8 grid of cells of cw x ch pixels starting at its
// top-left corner; cell (column i, row j) covers x in [i*cw, i*cw + cw) and y in
// [j*ch, j*ch + ch). Colour comparisons use the squared distance over the three
// 8-bit channels; two colours are "the same" when it is below kSameColor.
#include <array>
#include <cstdint>
#include <vector>

#include "shared/engine/BoardTypes.h"

namespace desktoplink {

// Words 0x00RRGGBB (the channel order never matters here), rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

constexpr int kSameColor = 3072;
// Cells smaller than this on either axis are too small to read a board from.
constexpr int kMinBoardCell = 6;

int ColorDistance(uint32_t a, uint32_t b);
bool NearerToWhite(uint32_t colour);

// Cell size of an 8 x 8 grid over a length: an eighth, rounded to the nearest pixel.
int CellSize(int length);

// Mean of the pixels of the 3 x 3 block around (x, y) that lie in the picture
// (per channel, integer division); black when none does.
uint32_t MeanColor3x3(const Picture& picture, int x, int y);

// Mean colour of the centred square of side max(1, 3*cw/5) of a cell.
uint32_t SampleCellColor(const Picture& picture, int cw, int ch, int column, int row);

// A board picture of at least 8cw x 8ch pixels. False when a cell is smaller than
// kMinBoardCell, or when the disc colours cannot be told apart (four or more colour
// groups, or three with no plain empty cell).
bool RecognizeBoardPicture(const Picture& picture, int cw, int ch, BoardCells& out);

// The reading of one square of a record diagram.
struct RecordCellResult {
    int cellClass = 0;   // 0 empty, 1 black, 2 white
    int glyphCount = -1; // -1 empty square, 0 disc without digits, 1 or 2 digits
    int glyphHeight = 0;
    int tensWidth = 0;
    int unitsWidth = 0;
    std::vector<uint8_t> tensImage;
    std::vector<uint8_t> unitsImage;
    int number = -100; // -100 empty square, -200 disc without digits, else 0..99
};

// Values of a glyph image (width x glyphHeight bytes with a one-pixel border).
enum GlyphPixel : uint8_t { kGlyphInk = 0, kGlyphEnclosed = 1, kGlyphOutside = 2 };

// Classes of the pixels of a record cell once the ink is separated from its disc.
enum InkClass : uint8_t { kNoDisc = 0, kOutsideDisc = 1, kDiscPixel = 2, kInkPixel = 3 };

struct RecordReading {
    std::array<RecordCellResult, 64> cells;
    // True once every cell was read: then the cells hold a partial reading even when
    // the record could not be completed.
    bool cellsValid = false;
    BoardCells start{};
    int firstSide = 0; // 1 black, 2 white
    MoveList moves{};
    int moveCount = 0;
};

// A record diagram of 8cw x 8ch pixels. True with start, firstSide, moves and
// moveCount set; false with cellsValid telling whether cells hold a partial reading.
bool RecognizeRecordPicture(const Picture& picture, int cw, int ch, RecordReading& out);

// The steps of the record reading, exposed for their tests.

// 4-neighbour fill from (x, y) turning connected pixels of value 1 into newValue;
// adds one to count per pixel. Nothing when the start pixel does not hold 1.
void FloodFill(std::vector<uint8_t>& image, int w, int h, int x, int y, uint8_t newValue, int& count);

// Splits the ink of a cell's class image (cw x ch InkClass values) into at most two
// glyph images. Sets glyphCount, glyphHeight, the widths and the images.
void SegmentGlyphs(const std::vector<uint8_t>& cell, int cw, int ch, RecordCellResult& result);

// The digit a glyph image (w x h GlyphPixel values) shows, 0..9.
int ClassifyDigit(const std::vector<uint8_t>& image, int w, int h);

} // namespace desktoplink
