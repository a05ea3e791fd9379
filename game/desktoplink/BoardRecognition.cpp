/*
 * Turns pixels into reversi positions along two paths that share one grid and one colour measure.
 * The board path averages each cell, groups the 64 means into at most three colours and names each
 * group empty, black or white. The record path takes one unnumbered disc of either colour as a
 * stencil, separates ink from disc with it, cuts the ink into glyphs and reads the digits by
 * shape. It then replays the numbered moves on an engine board, so a misreading that yields an
 * illegal move is rejected. Pixel access is unchecked, so both paths test the picture size before
 * touching a cell.
 */
#include "game/desktoplink/BoardRecognition.h"

#include <algorithm>
#include <cmath>

#include "shared/engine/ReversiBoard.h"

namespace desktoplink {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Nothing is masked here, so each channel must already lie in 0..255 or it would spill into its
// neighbour. Means of bytes meet this.
uint32_t Pack(long r, long g, long b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// The limit is strict: greys 31 apart give 3 * 31 * 31 = 2883 and match, greys 32 apart give
// exactly 3072 and do not.
bool SameColor(uint32_t a, uint32_t b) { return ColorDistance(a, b) < kSameColor; }

struct Grid {
    int cw;
    int ch;
    int CenterX(int column) const { return column * cw + cw / 2; }
    int CenterY(int row) const { return row * ch + ch / 2; }
};

// Number of a cell's pixels within kSameColor of colour.
int CountNear(const Picture& p, const Grid& g, int column, int row, uint32_t colour) {
    int n = 0;
    // Reads without clipping, so the whole cell must lie inside the picture.
    for (int y = row * g.ch; y < row * g.ch + g.ch; ++y)
        for (int x = column * g.cw; x < column * g.cw + g.cw; ++x)
            if (SameColor(p.At(x, y), colour)) ++n;
    return n;
}

// More than four fifths of the cell share the colour of its centre.
bool IsUniformCell(const Picture& p, const Grid& g, int column, int row) {
    const uint32_t m = MeanColor3x3(p, g.CenterX(column), g.CenterY(row));
    // A round disc that just fits a square cell covers about 78.5 percent of it, so on a board of
    // clearly different colour it stays below the limit. In a 40 x 40 cell the limit is 1280
    // pixels and such a disc has about 1257.
    return CountNear(p, g, column, row, m) > (4 * g.cw * g.ch) / 5;
}

// Leader clustering of the 64 colours (column-major visiting); centres never move.
// Returns the number of clusters; cluster[square] gets each cell's cluster.
int ClusterColors(const std::array<uint32_t, 64>& colour, int threshold, std::vector<uint32_t>& centres,
                  std::array<int, 64>& cluster) {
    centres.clear();
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            const int sq = row * 8 + column;
            int best = -1;
            int bestD = 0;
            for (size_t k = 0; k < centres.size(); ++k) {
                const int d = ColorDistance(centres[k], colour[sq]);
                if (best < 0 || d < bestD) {
                    best = static_cast<int>(k);
                    bestD = d;
                }
            }
            // A colour exactly at the threshold still joins. Since a centre is the first colour
            // seen in its group, the grouping depends on the visiting order, and two members of a
            // group may lie farther apart than the threshold.
            if (best < 0 || bestD > threshold) {
                centres.push_back(colour[sq]);
                best = static_cast<int>(centres.size()) - 1;
            }
            cluster[sq] = best;
        }
    }
    return static_cast<int>(centres.size());
}

// ---- record diagrams -------------------------------------------------------------

struct CellClasses {
    std::array<int, 64> cls{}; // 0 empty, 1 black, 2 white
    int blackSquare = -1;
    int whiteSquare = -1;
    uint32_t blackColor = 0;
    uint32_t whiteColor = 0;
};

// Works in three passes: find the cells that are not uniform, take the two disc colours from those
// with no digit across the middle, then class each disc by the colour that fills more of it.
// Numbered discs cannot supply the colours because their centre may fall on ink. It therefore
// fails unless the diagram has a plain disc of each colour.
bool ClassifyRecordCells(const Picture& p, const Grid& g, CellClasses& out) {
    std::array<bool, 64> disc{};
    std::array<bool, 64> plain{};
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            const int sq = row * 8 + column;
            disc[sq] = !IsUniformCell(p, g, column, row);
            if (!disc[sq]) continue;
            const uint32_t o = MeanColor3x3(p, g.CenterX(column), g.CenterY(row));
            const int y = g.CenterY(row);
            bool allSame = true;
            // Tests the middle third of the centre row, offsets 13 to 25 in a cell 40 wide. A
            // digit stroke crossing that stretch marks the disc as not plain.
            for (int x = column * g.cw + g.cw / 3; x <= column * g.cw + 2 * g.cw / 3 - 1; ++x)
                if (!SameColor(p.At(x, y), o)) allSame = false;
            plain[sq] = allSame;
        }
    }
    // The two colours of the plain discs.
    int fSquare = -1, gSquare = -1;
    uint32_t f = 0, gc = 0;
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            const int sq = row * 8 + column;
            if (!disc[sq] || !plain[sq]) continue;
            const uint32_t r = MeanColor3x3(p, g.CenterX(column), g.CenterY(row));
            if (fSquare < 0) {
                f = r;
                fSquare = sq;
            } else if (gSquare < 0) {
                if (ColorDistance(r, f) >= kSameColor) {
                    gc = r;
                    gSquare = sq;
                }
            } else if (ColorDistance(r, f) >= kSameColor && ColorDistance(r, gc) >= kSameColor) {
                return false; // a third colour
            }
        }
    }
    if (gSquare < 0) return false;
    // Testing only the first colour ensures that the two always get opposite roles.
    if (ColorDistance(f, kBlack) < ColorDistance(f, kWhite)) {
        out.blackColor = f, out.blackSquare = fSquare, out.whiteColor = gc, out.whiteSquare = gSquare;
    } else {
        out.blackColor = gc, out.blackSquare = gSquare, out.whiteColor = f, out.whiteSquare = fSquare;
    }
    const int n = g.cw * g.ch;
    for (int sq = 0; sq < 64; ++sq) {
        out.cls[sq] = 0;
        if (!disc[sq]) continue;
        const int nW = CountNear(p, g, sq % 8, sq / 8, out.whiteColor);
        const int nB = CountNear(p, g, sq % 8, sq / 8, out.blackColor);
        // A colour must both lead and cover more than a third of the cell, at least 534 of 1600
        // pixels. A cell where neither does stays empty even though it was not uniform.
        if (nW > nB && nW > n / 3)
            out.cls[sq] = 2;
        else if (nB > nW && nB > n / 3)
            out.cls[sq] = 1;
    }
    return true;
}

// The disc area of a reference cell (value 2), with its rim trimmed; colour is the
// disc's centre colour.
std::vector<uint8_t> MakeDiscMask(const Picture& p, const Grid& g, int square, uint32_t& colour) {
    const int column = square % 8, row = square / 8;
    colour = MeanColor3x3(p, g.CenterX(column), g.CenterY(row));
    std::vector<uint8_t> mask(static_cast<size_t>(g.cw) * g.ch);
    for (int y = 0; y < g.ch; ++y)
        for (int x = 0; x < g.cw; ++x)
            mask[static_cast<size_t>(y) * g.cw + x] =
                SameColor(p.At(column * g.cw + x, row * g.ch + y), colour) ? 1 : 0;
    int count = 0;
    // The fill turns the matching pixels connected to the centre into 2. Pixels of the same colour
    // cut off from the disc stay 1, and ExtractInk ignores them.
    FloodFill(mask, g.cw, g.ch, g.cw / 2, g.ch / 2, 2, count);
    // Rim pixels can blend disc and board colour, and ExtractInk takes the most distant colour for
    // ink, so a rim left in the mask could pass for a digit. Wide cells lose two pixels at each
    // end of a run, others one: a row from 5 to 34 becomes 7 to 32.
    const bool wide = g.cw >= 40;
    auto at = [&](int x, int y) -> uint8_t& { return mask[static_cast<size_t>(y) * g.cw + x]; };
    for (int y = 0; y < g.ch; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < g.cw; ++x)
            if (at(x, y) == 2) {
                if (first < 0) first = x;
                last = x;
            }
        if (last > first) {
            at(first, y) = 0, at(last, y) = 0;
            if (wide) at(first + 1, y) = 0, at(last - 1, y) = 0;
        }
    }
    // The row pass only shortens rows, so the top and bottom edges of the disc need this second
    // pass, which runs on the already narrowed mask.
    for (int x = 0; x < g.cw; ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < g.ch; ++y)
            if (at(x, y) == 2) {
                if (first < 0) first = y;
                last = y;
            }
        if (last > first) {
            at(x, first) = 0, at(x, last) = 0;
            if (wide) at(x, first + 1) = 0, at(x, last - 1) = 0;
        }
    }
    return mask;
}

// Classes of every pixel of the picture (InkClass), cell by cell.
std::vector<uint8_t> ExtractInk(const Picture& p, const Grid& g, const CellClasses& classes,
                                const std::vector<uint8_t>& blackMask, uint32_t blackColor,
                                const std::vector<uint8_t>& whiteMask, uint32_t whiteColor) {
    std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height, kNoDisc);
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            const int cls = classes.cls[row * 8 + column];
            if (cls == 0) continue;
            // The stencil comes from another cell of the same class, so it fits only if discs sit
            // at the same place in their cells.
            const std::vector<uint8_t>& mask = cls == 1 ? blackMask : whiteMask;
            const uint32_t discColor = cls == 1 ? blackColor : whiteColor;
            auto pixel = [&](int x, int y) { return p.At(column * g.cw + x, row * g.ch + y); };
            // The ink colour is not known beforehand: it is taken per cell as the disc-area pixel
            // farthest from the disc colour.
            uint32_t ink = discColor;
            int inkD = -1;
            for (int y = 0; y < g.ch; ++y)
                for (int x = 0; x < g.cw; ++x)
                    if (mask[static_cast<size_t>(y) * g.cw + x] == 2) {
                        const int d = ColorDistance(pixel(x, y), discColor);
                        if (d > inkD) inkD = d, ink = pixel(x, y);
                    }
            // On a disc without digits the farthest pixel is still close to the disc colour.
            // Making both colours equal lets the strict comparison below fail for every pixel, so
            // no ink is reported and SegmentGlyphs finds no glyph.
            if (inkD < kSameColor) ink = discColor;
            for (int y = 0; y < g.ch; ++y) {
                for (int x = 0; x < g.cw; ++x) {
                    uint8_t c = kOutsideDisc;
                    if (mask[static_cast<size_t>(y) * g.cw + x] == 2) {
                        const uint32_t v = pixel(x, y);
                        c = ColorDistance(v, ink) < ColorDistance(v, discColor) ? kInkPixel : kDiscPixel;
                    }
                    out[static_cast<size_t>(row * g.ch + y) * p.width + column * g.cw + x] = c;
                }
            }
        }
    }
    return out;
}

// A glyph image of width w from the cell's ink starting at (left, top).
std::vector<uint8_t> BuildGlyph(const std::vector<uint8_t>& cell, int cw, int ch, int left, int top, int w, int h) {
    // Whatever is not ink starts as enclosed; the fills below then take away what the border can
    // reach, leaving the holes.
    std::vector<uint8_t> image(static_cast<size_t>(w) * h, kGlyphEnclosed);
    for (int j = 0; j <= w - 3; ++j) {
        for (int k = 1; k <= h - 2; ++k) {
            const int x = left + j, y = top + k - 1;
            // The bounds test matters for the units glyph: it starts at its own top row but has
            // the height of the whole number, so its last rows may lie below the cell.
            if (x >= 0 && y >= 0 && x < cw && y < ch && cell[static_cast<size_t>(y) * cw + x] == kInkPixel)
                image[static_cast<size_t>(k) * w + j + 1] = kGlyphInk;
        }
    }
    // Ink is never written to the border, so a fill started there runs round the digit and into
    // its open bays. The fill moves only to side neighbours, so a stroke whose pixels touch just
    // at corners still closes a hole.
    if (image[0] == kGlyphEnclosed) {
        image[0] = kGlyphOutside;
        int count = 0;
        FloodFill(image, w, h, 1, 0, kGlyphOutside, count);
        FloodFill(image, w, h, 0, 1, kGlyphOutside, count);
    }
    return image;
}

// Enclosed regions of more than one pixel, counted up to 2; every enclosed pixel is
// marked 3 in image.
int CountGlyphHoles(std::vector<uint8_t>& image, int w, int h) {
    int holes = 0;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (image[static_cast<size_t>(y) * w + x] != kGlyphEnclosed) continue;
            int count = 0;
            // Marking with 3 keeps a region from being counted again and leaves its pixels for
            // ClassifyDigit to measure.
            FloodFill(image, w, h, x, y, 3, count);
            if (count > 1) ++holes;
        }
    }
    return std::min(holes, 2);
}

// How far right the ink of each half lies within its own extent: E upper, F lower.
void MeasureHalfBalance(const std::vector<uint8_t>& image, int w, int h, double& upper, double& lower) {
    auto balance = [&](int y0, int y1) {
        int minX = w, maxX = 0, n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                if (image[static_cast<size_t>(y) * w + x] == kGlyphInk) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x), ++n;
                }
        // A half without ink passes the 0.45 tests in ClassifyDigit, as if it leaned right.
        if (n == 0) return 1.0;
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                if (image[static_cast<size_t>(y) * w + x] == kGlyphInk) sum += x - minX;
        // The mean offset from the leftmost ink, as a share of the ink's width. A solid bar 10
        // wide averages 4.5 and gives 0.45; a stroke one pixel wide gives 0.
        return sum / (static_cast<double>(maxX - minX + 1) * n);
    };
    upper = balance(0, h / 2);
    // An odd height leaves out the middle row so both halves have as many rows: 19 rows split into
    // 0..8 and 10..18.
    lower = balance(h % 2 ? h / 2 + 1 : h / 2, h);
}

} // namespace

// The result is a squared distance of at most 3 * 255 * 255 = 195075, so limits compared with it
// must be squared too.
int ColorDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        const int e = Channel(a, shift) - Channel(b, shift);
        d += e * e;
    }
    return d;
}

// This comes down to the sum of the channels: 383 or more is nearer to white, 382 or less nearer
// to black.
bool NearerToWhite(uint32_t colour) { return ColorDistance(colour, kWhite) < ColorDistance(colour, kBlack); }

// Exact halves round up: a length of 403 gives 50.375 and so 50, while 404 gives 50.5 and so 51.
int CellSize(int length) { return static_cast<int>(length * 0.125 + 0.5); }

uint32_t MeanColor3x3(const Picture& picture, int x, int y) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = y - 1; yy <= y + 1; ++yy) {
        for (int xx = x - 1; xx <= x + 1; ++xx) {
            // Skipped pixels do not count in n, so a block at a corner averages its four real
            // pixels instead of turning darker.
            if (xx < 0 || yy < 0 || xx >= picture.width || yy >= picture.height) continue;
            const uint32_t c = picture.At(xx, yy);
            r += Channel(c, 16), g += Channel(c, 8), b += Channel(c, 0), ++n;
        }
    }
    if (n == 0) return 0;
    return Pack(r / n, g / n, b / n);
}

uint32_t SampleCellColor(const Picture& picture, int cw, int ch, int column, int row) {
    // A cell 40 wide is sampled over 24 x 24 pixels from offset 8, which keeps its edges out of
    // the mean. The width sets the side for both axes.
    const int s = std::max(1, 3 * cw / 5);
    const int x0 = column * cw + (cw - s) / 2, y0 = row * ch + (ch - s) / 2;
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y0 + s; ++y) {
        for (int x = x0; x < x0 + s; ++x) {
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            const uint32_t c = picture.At(x, y);
            r += Channel(c, 16), g += Channel(c, 8), b += Channel(c, 0), ++n;
        }
    }
    if (n == 0) return 0;
    return Pack(r / n, g / n, b / n);
}

bool RecognizeBoardPicture(const Picture& picture, int cw, int ch, BoardCells& out) {
    if (std::min(cw, ch) < kMinBoardCell) return false;
    // Picture::At has no bounds check and IsUniformCell reads whole cells, so a picture shorter
    // than eight cells must be refused here.
    if (picture.width < 8 * cw || picture.height < 8 * ch) return false;
    const Grid g{cw, ch};
    std::array<bool, 64> uniform{};
    std::array<uint32_t, 64> colour{};
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            uniform[row * 8 + column] = IsUniformCell(picture, g, column, row);
            colour[row * 8 + column] = SampleCellColor(picture, cw, ch, column, row);
        }
    }
    // The colour of an empty square: the first plain cell in board order.
    bool hasEmpty = false;
    uint32_t ref = 0;
    for (int sq = 0; sq < 64 && !hasEmpty; ++sq)
        if (uniform[sq]) ref = colour[sq], hasEmpty = true;

    std::vector<uint32_t> centres;
    std::array<int, 64> cluster{};
    int clusters = 0;
    // Raises the tolerance until the colours fall into three groups or fewer, so the smallest
    // sufficient threshold is used and close shades are not merged needlessly. The last value,
    // 12288, equals a shift of 64 in each channel.
    for (int t = 16; t <= 0x3000; t += 16) {
        clusters = ClusterColors(colour, t, centres, cluster);
        if (clusters <= 3) break;
    }
    if (clusters >= 4) return false;
    // One of three groups must be the board colour, and without a plain cell nothing tells which.
    if (clusters == 3 && !hasEmpty) return false;
    std::array<int, 3> code{};
    for (int k = 0; k < clusters; ++k) code[k] = NearerToWhite(centres[k]) ? 2 : 1;
    if (clusters == 3) {
        const int d0 = ColorDistance(centres[0], ref), d1 = ColorDistance(centres[1], ref),
                  d2 = ColorDistance(centres[2], ref);
        // The group nearest to the plain cell's colour becomes empty, replacing the black or white
        // it got from brightness: distances 900, 40 and 30000 recode group 1. With fewer groups
        // none is recoded, and empty squares are known by their uniform flag alone.
        code[d0 < d1 && d0 < d2 ? 0 : d1 < d2 ? 1 : 2] = 0;
    }
    for (int sq = 0; sq < 64; ++sq) out[sq] = static_cast<uint8_t>(uniform[sq] ? 0 : code[cluster[sq]]);
    return true;
}

void FloodFill(std::vector<uint8_t>& image, int w, int h, int x, int y, uint8_t newValue, int& count) {
    auto at = [&](int px, int py) -> uint8_t& { return image[static_cast<size_t>(py) * w + px]; };
    // A newValue of 1 must be refused: filled pixels would still look unfilled and be pushed
    // without end.
    if (x < 0 || y < 0 || x >= w || y >= h || at(x, y) != 1 || newValue == 1) return;
    std::vector<std::pair<int, int>> stack{{x, y}};
    at(x, y) = newValue;
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++count;
        const int nx[4] = {cx - 1, cx + 1, cx, cx};
        const int ny[4] = {cy, cy, cy - 1, cy + 1};
        for (int i = 0; i < 4; ++i) {
            if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h || at(nx[i], ny[i]) != 1) continue;
            // Marking a pixel when it is pushed, not when it is popped, keeps it from entering the
            // stack twice and being counted twice.
            at(nx[i], ny[i]) = newValue;
            stack.emplace_back(nx[i], ny[i]);
        }
    }
}

void SegmentGlyphs(const std::vector<uint8_t>& cell, int cw, int ch, RecordCellResult& result) {
    auto ink = [&](int x, int y) { return cell[static_cast<size_t>(y) * cw + x] == kInkPixel; };
    int minX = cw, maxX = 0, minY = ch, maxY = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (ink(x, y))
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    // Ink rows plus one border row on each side: rows 10 to 25 give 18. Both digits of a number
    // share this height.
    result.glyphHeight = maxY - minY + 3;
    // Without ink the extents keep their starting values, cw and 0.
    if (maxX < minX) {
        result.glyphCount = 0;
        return;
    }
    int gap = -1;
    // The columns minX and maxX both hold ink, so a gap lies strictly between them and neither
    // part is empty. Only the first gap splits; later blank columns stay inside the units glyph.
    for (int s = minX; s <= maxX && gap < 0; ++s) {
        bool empty = true;
        for (int y = minY; y <= maxY; ++y)
            if (ink(s, y)) empty = false;
        if (empty) gap = s;
    }
    if (gap < 0) {
        result.glyphCount = 1;
        result.unitsWidth = maxX - minX + 3;
        result.unitsImage = BuildGlyph(cell, cw, ch, minX, minY, result.unitsWidth, result.glyphHeight);
        return;
    }
    result.glyphCount = 2;
    // The tens end at column gap - 1: minX 8 and gap 15 give 7 columns plus 2 for the border, 9.
    result.tensWidth = gap - minX + 2;
    result.tensImage = BuildGlyph(cell, cw, ch, minX, minY, result.tensWidth, result.glyphHeight);
    int minX2 = cw, maxX2 = 0, minY2 = ch;
    for (int y = 0; y < ch; ++y)
        for (int x = gap + 1; x < cw; ++x)
            if (ink(x, y)) minX2 = std::min(minX2, x), maxX2 = std::max(maxX2, x), minY2 = std::min(minY2, y);
    result.unitsWidth = maxX2 - minX2 + 3;
    result.unitsImage = BuildGlyph(cell, cw, ch, minX2, minY2, result.unitsWidth, result.glyphHeight);
}

// Holes decide first: two mean 8, one leaves 0, 4, 6 and 9, none leaves 1, 2, 3, 5 and 7. The
// later tests use fractions of the glyph's size, so the same limits serve every cell size. An
// answer always comes back, even for a shape that is no digit.
int ClassifyDigit(const std::vector<uint8_t>& glyph, int w, int h) {
    std::vector<uint8_t> image = glyph;
    const int holes = CountGlyphHoles(image, w, h);
    if (holes == 2) return 8;
    if (holes == 1) {
        long sumX = 0, sumY = 0, n = 0;
        int ymin = h, ymax = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image[static_cast<size_t>(y) * w + x] == 3) {
                    sumX += x, sumY += y, ++n;
                    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
                }
        const double hx = static_cast<double>(sumX) / n / w;
        const double hy = static_cast<double>(sumY) / n / h;
        const int rows = ymax - ymin + 1;
        // An odd number of hole rows leaves out the middle one: rows 4 to 8 compare 4 and 5 with 7
        // and 8. An even number has no middle row, and -1 matches none.
        const int middle = rows % 2 ? ymin + (rows - 1) / 2 : -1;
        long lower = 0, upper = 0;
        for (int y = ymin; y <= ymax; ++y) {
            if (y == middle) continue;
            for (int x = 0; x < w; ++x) {
                if (image[static_cast<size_t>(y) * w + x] != 3) continue;
                if (y >= ymin + rows / 2)
                    ++lower;
                else
                    ++upper;
            }
        }
        // The upper count is 0 only for a hole one row high, which then counts as balanced.
        const double d = upper == 0 ? 1.0 : static_cast<double>(lower) / upper;
        // The order of these tests matters. A low hole is a 6 whatever its shape, and a hole heavy
        // at the bottom or far to the left is a 4 before its height can make it a 9. A mean hole
        // row of 11 in 18 rows gives 0.61, a 6.
        if (hy > 0.575) return 6;
        if (d >= 2.0) return 4;
        if (hx < 0.4) return 4;
        if (hy < 0.4) return 9;
        return 0;
    }
    if (static_cast<double>(h) / w > 2.0) return 1;
    long sumY = 0, n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image[static_cast<size_t>(y) * w + x] == kGlyphInk) sumY += y, ++n;
    const double inkY = n ? static_cast<double>(sumY) / n / h : 0.0;
    double e = 1.0, f = 1.0;
    MeasureHalfBalance(image, w, h, e, f);
    // Ink lying low on average leaves 2, 3 and 5, ink lying high leaves 7 and 5. An upper half
    // leaning left means 5 in both cases; the lower half separates 3 from 2.
    if (inkY >= 0.425) {
        if (e >= 0.45) return f >= 0.45 ? 3 : 2;
        return 5;
    }
    return e >= 0.45 ? 7 : 5;
}

bool RecognizeRecordPicture(const Picture& picture, int cw, int ch, RecordReading& out) {
    // Cleared first because an early refusal leaves the cells as the caller passed them.
    out.cellsValid = false;
    if (cw < 1 || ch < 1 || picture.width < 8 * cw || picture.height < 8 * ch) return false;
    const Grid g{cw, ch};
    CellClasses classes;
    if (!ClassifyRecordCells(picture, g, classes)) return false;
    uint32_t blackColor = 0, whiteColor = 0;
    const std::vector<uint8_t> blackMask = MakeDiscMask(picture, g, classes.blackSquare, blackColor);
    const std::vector<uint8_t> whiteMask = MakeDiscMask(picture, g, classes.whiteSquare, whiteColor);
    const std::vector<uint8_t> inkClasses =
        ExtractInk(picture, g, classes, blackMask, blackColor, whiteMask, whiteColor);

    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            RecordCellResult& r = out.cells[row * 8 + column];
            r = RecordCellResult{};
            r.cellClass = classes.cls[row * 8 + column];
            r.number = -1;
            if (r.cellClass == 0) {
                r.glyphCount = -1;
                r.number = -100;
                continue;
            }
            std::vector<uint8_t> cell(static_cast<size_t>(cw) * ch);
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    cell[static_cast<size_t>(y) * cw + x] =
                        inkClasses[static_cast<size_t>(row * ch + y) * picture.width + column * cw + x];
            SegmentGlyphs(cell, cw, ch, r);
            if (r.glyphCount == 0) r.number = -200;
        }
    }
    out.cellsValid = true;
    for (RecordCellResult& r : out.cells) {
        if (r.glyphCount == 1) r.number = ClassifyDigit(r.unitsImage, r.unitsWidth, r.glyphHeight);
        if (r.glyphCount == 2)
            r.number = 10 * ClassifyDigit(r.tensImage, r.tensWidth, r.glyphHeight) +
                       ClassifyDigit(r.unitsImage, r.unitsWidth, r.glyphHeight);
    }
    // The glyph images are needed only for reading the numbers.
    auto freeGlyphs = [&] {
        for (RecordCellResult& r : out.cells) {
            r.tensImage = {};
            r.unitsImage = {};
        }
    };
    int discs = 0, numbered = 0, plain = 0;
    for (const RecordCellResult& r : out.cells) {
        if (r.cellClass != 0) ++discs;
        if (r.number > 0) ++numbered;
        if (r.number == -200) ++plain;
    }
    // A move list holds at most 60 moves: a reading with more numbers is not a game.
    if (numbered + plain != discs || numbered > kMaxMoves) {
        freeGlyphs();
        return false;
    }
    // There are exactly as many numbers as values to find, so finding each value proves that none
    // repeats or exceeds the count. The index r.number - 1 below relies on this.
    for (int j = 1; j <= numbered; ++j) {
        if (std::none_of(out.cells.begin(), out.cells.end(),
                         [j](const RecordCellResult& r) { return r.number == j; })) {
            freeGlyphs();
            return false;
        }
    }
    BoardCells start{};
    MoveList moves;
    std::fill(std::begin(moves.move), std::end(moves.move), kMoveListEnd);
    for (int sq = 0; sq < 64; ++sq) {
        const RecordCellResult& r = out.cells[sq];
        // Discs without a number were there before the first move, so they form the start
        // position.
        if (r.glyphCount == 0) start[sq] = static_cast<uint8_t>(r.cellClass == 1 ? 1 : 2);
        if (r.number > 0) moves[r.number - 1] = MoveByte(sq, r.cellClass);
    }
    // The top bit of a move byte marks black. A diagram without moves gives black the first turn.
    const int firstSide = (moves[0] & 0x80) || moves[0] == kMoveListEnd ? COLOR_BLACK : COLOR_WHITE;
    freeGlyphs();

    // The engine's tables are built at start-up (CReversiBoard::InitTables).
    CReversiBoard board;
    board.SetCells(start);
    int played = 0;
    for (; played <= kMaxMoves && moves[played] != kMoveListEnd; ++played) {
        const uint8_t m = moves[played];
        // The side comes from the disc's colour, not from alternation, so a passed turn needs no
        // entry. An illegal move ends the reading with cellsValid still true and start, moves and
        // moveCount untouched.
        if (!board.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE)) return false;
    }
    out.start = start;
    out.firstSide = firstSide;
    out.moves = moves;
    out.moveCount = played;
    return true;
}

} // namespace desktoplink
