// The pictures of the board's layers: the board face, the coordinate strips, the
// three-dimensional disc in every position, the last-move mark and the design
// pictures. Each renderer draws aliased shapes into a private raster, reads it back
// with a key colour as transparent and stores it in its layer; discs and the ball
// are drawn at three times their size so that the canvas' area resampling gives them
// smooth edges.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include <QPoint>

#include "game/boardview/BoardWnd.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"

namespace {

// Builds the board's layer pictures for a cell size from the settings in frame_, board_ and piece_
// and stores them in canvas_. A shape is usually drawn in a bitmap filled with a key colour,
// turned into pixels by Read and handed to a layer with its final size. Order matters:
// LoadDesignPicture has to fill the picture layers before RenderBoardFace paints from them, and
// LoadDiscPictures has to run before RenderDiscFrame because it also sets blackKey_ and whiteKey_.
// DiscIconsReady and MakeDiscIcons go the other way and turn finished marker layers into small
// bitmaps.
int RendererRnd(double v) { return static_cast<int>(v + 0.5); }

// Colours come in as COLORREF with red in the low byte, while the bitmap holds red and blue the
// other way round: 0x0000FF is stored as 0xFF0000. The top byte is dropped.
void Fill(CBitmap& bitmap, uint32_t colorref) {
    std::fill(bitmap.Data(), bitmap.Data() + static_cast<size_t>(bitmap.Width()) * bitmap.Height(),
              SwapRedBlue(colorref & 0xFFFFFF));
}

// The key is given in the same form as to Fill, so one value serves both calls. The cast is there
// to obtain a surface for reading.
PixelBuffer32 Read(const CBitmap& bitmap, uint32_t key) {
    PixelBuffer32 out(bitmap.Width(), bitmap.Height());
    CBitmap& b = const_cast<CBitmap&>(bitmap);
    CBmpUtil::ReadPixels(b.Surface(), 0, 0, bitmap.Width(), bitmap.Height(), out.Data(), key);
    return out;
}

// A key for text of the given colour: pure red, or pure green for red text.
uint32_t KeyFor(uint32_t colorref) { return (colorref & 0xFFFFFF) == 0x0000FF ? 0x00FF00 : 0x0000FF; }

// The tangent of 10 degrees, which sets how far a disc's shadow reaches below it.
constexpr double kTan10 = 0.1763269807496137;

} // namespace

// Paints from back to front on one bitmap of ten by ten cells: background, frame colour and
// picture, inner bevel, panels, outer bevel, board area, grid. Each step covers or blends with
// what is already there, so moving one changes what shows through.
void CWndBoard::RenderBoardFace(int32_t s) {
    const int32_t W = 10 * s;
    CBitmap face(W, W);
    PixelSurface fs = face.Surface();
    if (system_[SYSTEM_BACKGROUND_PICTURE] && background_ && !background_->IsNull())
        CBmpUtil::TileBitmap(fs, -ownerLeft_, -ownerTop_, W + ownerLeft_, W + ownerTop_, background_);
    else
        Fill(face, static_cast<uint32_t>(system_[SYSTEM_BACKGROUND_COLOR]));

    {
        // The colour gets a bitmap of its own so that the noise touches the colour and not the
        // background under it. A noise setting of 100 becomes 0.5, an opacity of 100 becomes 1.0.
        CBitmap color(W, W);
        Fill(color, static_cast<uint32_t>(frame_[FRAME_COLOR]));
        PixelSurface cs = color.Surface();
        if (frame_[FRAME_NOISE] != 0) CBmpUtil::AddNoise(cs, W, W, kNoKeyColor, frame_[FRAME_NOISE] * 0.005);
        CBmpUtil::BlendDC(fs, 0, 0, W, W, cs, W, W, frame_[FRAME_COLOR_OPACITY] * 0.01, kNoKeyColor);
    }
    // Mode 1 fits the picture to the whole face. Mode 2 tiles it with a factor that follows the
    // cell, 0.5 at 32 pixels, so the pattern keeps its proportion to the squares. Other modes
    // paint none.
    if (frame_[FRAME_PICTURE_MODE] == 1)
        canvas_.PaintLayer(BOARDLAYER_FRAME_PICTURE, fs, 0, 0, W, W, frame_[FRAME_PICTURE_OPACITY] * 0.01);
    else if (frame_[FRAME_PICTURE_MODE] == 2)
        canvas_.PaintLayerTiled(BOARDLAYER_FRAME_PICTURE, fs, 0, 0, W, W, s / 64.0,
                                frame_[FRAME_PICTURE_OPACITY] * 0.01);

    const int32_t d = 8 * s / 100;
    if (frame_[FRAME_INNER_BEVEL]) CBmpUtil::DrawBevel(false, d, fs, s, s, 8 * s, 8 * s);

    if (frame_[FRAME_PANELS] && (frame_[FRAME_SHOW_COUNTS] || frame_[FRAME_SHOW_STATUS])) {
        // The panels are soft sunken outlines composed on a strip of the status row.
        CDrawObj strip;
        // The strip starts as a copy of the status row, so the outlines blend with the real frame
        // before the row is written back.
        strip.CreateCanvas(W, s);
        PixelSurface ss = strip.CanvasSurface();
        PixelBuffer32 row(W, s);
        CBmpUtil::ReadPixels(fs, 0, 9 * s, W, s, row.Data(), kNoKeyColor);
        CBmpUtil::WritePixels(ss, 0, 0, W, s, row.Data());
        auto outline = [&](int32_t w, int32_t h, int32_t x) {
            // At very small cells the integer sizes can reach 0, and such a panel is left out.
            if (w <= 0 || h <= 0) return;
            CBitmap box(w, h);
            // Draw3dRect draws the edges alone; the inside keeps the red key and lets the frame
            // show through.
            Fill(box, 0x0000FF);
            {
                CRaster r(box.Surface());
                r.Draw3dRect(0, 0, w, h, 0x202020, 0xC0C0C0);
            }
            PixelBuffer32 px = Read(box, 0x0000FF);
            strip.SetLayer(1, w, h, 1.0, s / 25, w, h, px.Data(), true);
            strip.DrawLayerAt(1, x, 18 * s / 100, false);
        };
        // With 50-pixel cells the count panels are 80 by 35 at x 52 and 152. DrawStatus places its
        // icons, numbers and text by its own fractions of the cell, so both places have to change
        // together.
        if (frame_[FRAME_SHOW_COUNTS]) {
            outline(160 * s / 100, 70 * s / 100, s + s / 25);
            outline(160 * s / 100, 70 * s / 100, 3 * s + s / 25);
        }
        if (frame_[FRAME_SHOW_STATUS]) outline(3 * s, 70 * s / 100, 6 * s + s / 25);
        CBmpUtil::ReadPixels(ss, 0, 0, W, s, row.Data(), kNoKeyColor);
        CBmpUtil::WritePixels(fs, 0, 9 * s, W, s, row.Data());
    }

    if (frame_[FRAME_OUTER_BEVEL]) CBmpUtil::DrawBevel(true, d, fs, d, d, W - 2 * d, W - 2 * d);

    // An opacity of 0 skips the board picture as well as the colour, and the frame then continues
    // under the squares. The grid does not depend on it.
    if (board_[BOARD_COLOR_OPACITY] != 0) {
        CBitmap area(8 * s, 8 * s);
        Fill(area, static_cast<uint32_t>(board_[BOARD_COLOR]));
        PixelSurface as = area.Surface();
        if (board_[BOARD_NOISE] != 0) CBmpUtil::AddNoise(as, 8 * s, 8 * s, kNoKeyColor, board_[BOARD_NOISE] * 0.005);
        CBmpUtil::BlendDC(fs, s, s, 8 * s, 8 * s, as, 8 * s, 8 * s, board_[BOARD_COLOR_OPACITY] * 0.01, kNoKeyColor);
        if (board_[BOARD_PICTURE_MODE] == 1)
            canvas_.PaintLayer(BOARDLAYER_BOARD_PICTURE, fs, s, s, 8 * s, 8 * s, board_[BOARD_PICTURE_OPACITY] * 0.01);
        else if (board_[BOARD_PICTURE_MODE] == 2)
            canvas_.PaintLayerTiled(BOARDLAYER_BOARD_PICTURE, fs, s, s, 8 * s, 8 * s, s / 64.0,
                                    board_[BOARD_PICTURE_OPACITY] * 0.01);
    }

    if (board_[BOARD_GRID]) {
        int32_t t = 1;
        double opacity = 1.0;
        if (board_[BOARD_THICK_GRID]) {
            // A thick line is a thirtieth of the cell but at least 2 pixels: 100 gives 3, while 40
            // rounds to 1 and is raised to 2.
            t = RendererRnd(s / 30.0);
            if (t <= 1) t = 2;
            opacity = 0.4;
        }
        const uint32_t gridColor = static_cast<uint32_t>(board_[BOARD_GRID_COLOR]) & 0xFFFFFF;
        const uint32_t key = KeyFor(gridColor);
        const int32_t A = 8 * s;
        CBitmap grid(A, A);
        Fill(grid, key);
        {
            CRaster r(grid.Surface());
            for (int k = 0; k < 8; ++k) {
                // Lines are centred on the cell borders, so the one at 0 loses its outer part. The
                // loop stops before the eighth border, and the closing lines after it are set
                // wholly inside the bitmap, which ends at A.
                r.FillRect(k * s - t / 2, 0, t, A, gridColor);
                r.FillRect(0, k * s - t / 2, A, t, gridColor);
            }
            r.FillRect(A - t, 0, t, A, gridColor);
            r.FillRect(0, A - t, A, t, gridColor);
            const int rad = std::max(RendererRnd(s / 15.0), 2);
            r.SetPen(gridColor);
            r.SetBrush(gridColor);
            // The dots sit on the crossings two cells in from each edge. The extra 1 makes the box
            // 2 * rad + 1 wide, which gives it a middle pixel on the crossing.
            for (const auto& [cx, cy] : {std::pair{2, 2}, std::pair{6, 2}, std::pair{2, 6}, std::pair{6, 6}})
                r.Ellipse(cx * s - rad, cy * s - rad, cx * s + rad + 1, cy * s + rad + 1);
        }
        PixelBuffer32 px = Read(grid, key);
        // Lines and dots are blended in one go; blended singly at 0.4, they would be darker where
        // they cross.
        CBmpUtil::BlendPixels(fs, s, s, A, A, px.Data(), opacity);
    }

    // No pixel is transparent here, so drawing a part of this layer wipes whatever the canvas
    // showed there, as DrawStatus does before it writes new text.
    PixelBuffer32 all = Read(face, kNoKeyColor);
    canvas_.SetLayer(BOARDLAYER_FACE, W, W, 1.0, 0, W, W, all.Data(), true);
}

void CWndBoard::RenderCoordinateLayers(int32_t s) {
    // Smooth text is drawn at three times the size and reduced by the layer; the layer's own size
    // is the same either way.
    const int32_t m = smoothText_ ? 3 : 1;
    const int32_t H = m * s;
    const uint32_t color = static_cast<uint32_t>(frame_[FRAME_TEXT_COLOR]) & 0xFFFFFF;
    const uint32_t key = KeyFor(color);
    // Rounded before it is multiplied, so the shadow is shifted by whole pixels after the
    // reduction: a cell of 50 gives 2, drawn as 6 at triple size.
    const int32_t o = m * RendererRnd(s * 0.03125);
    const int32_t fontHeight = (m * frame_[FRAME_COORD_SIZE] * s) / 100;
    TextFont font;
    font.height = fontHeight;
    const double shadow = frame_[FRAME_TEXT_SHADOW] * 0.01;

    // Every character cell is centred with the extent of "1".
    int32_t cx = 0, cy = 0;
    ITextRasterizer* text = GetTextRasterizer();
    // With no rasterizer, a zero height or a failed measurement the strips are still stored, but
    // without characters, so the layers exist in any case.
    const bool drawText = fontHeight > 0 && text && text->Measure(u"1", font, cx, cy);
    const int32_t dx = H - cx, dy = H - cy;

    auto strip = [&](int32_t layer, int32_t bw, int32_t bh, int32_t lw, int32_t lh, bool letters) {
        CBitmap bitmap(bw, bh);
        PixelSurface bs = bitmap.Surface();
        // Both passes use the same bitmap, cleared to the key each time: first the black shadow,
        // shifted by o, then the text in its own colour. The key is never black, so the shadow
        // survives.
        for (int pass = 0; pass < 2; ++pass) {
            Fill(bitmap, key);
            if (drawText) {
                for (int k = 1; k <= 8; ++k) {
                    std::u16string ch(1, letters ? static_cast<char16_t>((frame_[FRAME_CAPITALS] ? u'A' : u'a') + k - 1)
                                                 : static_cast<char16_t>(u'0' + k));
                    // Cell 0 of a strip is the corner beside the board and stays empty, so k
                    // starts at 1.
                    const int32_t shift = pass == 0 ? o : 0;
                    // Digits take 13/16 of the spare width on their left, which moves them towards
                    // the board: with 40 pixels spare they start at 32. Letters do the same
                    // downwards.
                    const int32_t x = letters ? k * H + dx / 2 : 13 * dx / 16;
                    const int32_t y = letters ? 13 * dy / 16 : k * H + dy / 2;
                    text->Draw(bs, x + shift, y + shift, ch, font, pass == 0 ? 0x000000 : color);
                }
            }
            PixelBuffer32 px = Read(bitmap, key);
            // The shadow pass leaves the layer invalid, so that no draw reads it
            // while the text pass is laid over it; the text pass makes it valid.
            if (pass == 0)
                canvas_.SetLayer(layer, lw, lh, shadow, 2, bw, bh, px.Data(), false);
            else
                canvas_.OverlayLayer(layer, 1.0, 0, bw, bh, px.Data(), true);
        }
    };
    strip(BOARDLAYER_LETTERS, 10 * H, H, 10 * s, s, true);
    strip(BOARDLAYER_DIGITS, H, 10 * H, s, 10 * s, false);
}

// Draws one position of the turning disc on a z by z raster and stores it in target at a third of
// that size. A is the angle in degrees: at 0 the black face lies flat, at 180 the white one. The
// scratch layer collects the shadow, then the rim and face, and is freed at the end, so it must
// not be the target.
void CWndBoard::RenderDiscFrame(int32_t scratch, int32_t target, int32_t A, int32_t z, uint32_t b, uint32_t o,
                                bool translucent) {
    // Below 3 the stored size z / 3 would be 0.
    if (z < 3) z = 3;
    // The hint strengths apply to the two flat positions alone and take effect only when
    // translucent is set.
    const double w = A == 0 ? piece_[PIECE_BLACK_HINT] * 0.01 : A == 180 ? piece_[PIECE_WHITE_HINT] * 0.01 : 0.0;
    const double rad = A * M_PI / 180.0;
    // The disc is 0.8 of the raster wide and 0.1 thick. V is the visible height of the tilted face
    // and E that of the rim, and F centres the two together. For z 300 and A 60, V is 120, E about
    // 26 and F about 77.
    const double B = 0.8 * z, D = 0.1 * z;
    const double V = std::fabs(std::cos(rad)) * B;
    const double E = std::fabs(std::sin(rad)) * D;
    const double F = (z - V - E) / 2, G = (z - B) / 2;
    const int left = RendererRnd(G), right = RendererRnd(left + B);
    const int a = A > 180 ? A - 180 : A;
    const double arad = a * M_PI / 180.0;

    int faceTop, faceBottom, pictureLayer = -1, opacity = 0;
    uint32_t faceFill, key;
    // From 90 degrees on the visible face lies below the rim and starts at F + E; before that it
    // starts at F with the rim under it.
    if (a >= 90) {
        faceTop = RendererRnd(F + E);
        faceBottom = RendererRnd(faceTop + V);
        faceFill = o;
        key = whiteKey_;
        if (piece_[PIECE_WHITE_PICTURE]) pictureLayer = BOARDLAYER_WHITE_PICTURE, opacity = piece_[PIECE_WHITE_OPACITY];
    } else {
        faceTop = RendererRnd(F);
        faceBottom = RendererRnd(faceTop + V);
        faceFill = b;
        if (A <= 180) {
            key = blackKey_;
            if (piece_[PIECE_BLACK_PICTURE])
                pictureLayer = BOARDLAYER_BLACK_PICTURE, opacity = piece_[PIECE_BLACK_OPACITY];
        } else {
            key = whiteKey_;
            if (piece_[PIECE_WHITE_PICTURE])
                pictureLayer = BOARDLAYER_WHITE_PICTURE, opacity = piece_[PIECE_WHITE_OPACITY];
        }
    }

    CBitmap P(z, z);
    Fill(P, key);
    PixelSurface ps = P.Surface();
    {
        CRaster r(ps);
        r.SetPen(faceFill);
        r.SetBrush(faceFill);
        r.Ellipse(left, faceTop, right, faceBottom);
    }
    if (faceBottom > faceTop && pictureLayer >= 0)
        canvas_.PaintLayerKeyed(pictureLayer, ps, left, faceTop, right - left, faceBottom - faceTop, opacity * 0.01,
                                faceFill);

    const bool tilted = a != 0 && a != 180;
    // Just off the flat positions E is close to 0; two raster pixels keep a trace of the rim.
    const double L = std::max(E, 2.0);
    CBitmap S(z, z);
    Fill(S, key);
    PixelSurface ss = S.Surface();
    {
        CRaster r(ss);
        int bottom;
        // A tilted disc stands higher and throws a longer shadow. With z 300 it ends at 275 when
        // flat, 5 pixels below the face, but at 248 for 60 degrees, where the face ends at 197.
        if (tilted) {
            r.SetPen(0x404040, z / 20);
            bottom =
                a > 90 ? RendererRnd(F + V + L + D * kTan10) : RendererRnd(F + V + (std::sin(arad) + 0.1) * z * kTan10);
        } else {
            r.SetPen(0x000000, 1);
            bottom = RendererRnd(F + V + D * kTan10);
        }
        r.SetBrush(0x000000);
        r.Ellipse(left, RendererRnd(F), RendererRnd(G + B), bottom);
    }
    const int32_t size = z / 3;
    {
        PixelBuffer32 px = Read(S, key);
        // The shadow becomes the base of the scratch layer. For a hint it is weakened along with
        // the disc: a strength of 50 gives 0.2. The layer stays marked invalid while it is
        // unfinished.
        canvas_.SetLayer(scratch, size, size, translucent ? w * 0.4 : 0.4, std::max(1, z / 96), z, z, px.Data(), false);
    }

    Fill(S, key);
    if (tilted) {
        CRaster r(ss);
        // The rim is split into two halves, one in each side's colour.
        const int half = RendererRnd(L / 2);
        const int vh = RendererRnd(V);
        auto ellipse = [&](uint32_t c, int top) {
            r.SetPen(c);
            r.SetBrush(c);
            r.Ellipse(left, top, right, top + vh);
        };
        auto band = [&](uint32_t c, int top) { r.FillRect(left, top, right - left, half, c); };
        // The half farther from the visible face is drawn first, so that the nearer one covers its
        // edge. Each half is an ellipse plus a band that fills the straight sides at the widest
        // line.
        if (a > 90) {
            ellipse(b, RendererRnd(F));
            band(b, RendererRnd(F + V / 2));
            ellipse(o, RendererRnd(F + L / 2));
            band(o, RendererRnd(F + L / 2 + V / 2));
        } else {
            ellipse(o, RendererRnd(F + L));
            band(o, RendererRnd(F + L / 2 + V / 2));
            ellipse(b, RendererRnd(F + L / 2));
            band(b, RendererRnd(F + V / 2));
        }
    }
    // The face bitmap and this one were filled with the same key, so only the face itself lands on
    // the rim.
    CBmpUtil::BlendDC(ss, 0, 0, z, z, ps, z, z, 1.0, key);
    // The hint is laid over as one finished picture, so the rim does not shine through the face.
    if (translucent) {
        canvas_.OverlayFromDC(scratch, w, 0, key, z, z, ss, false);
    } else {
        PixelBuffer32 px = Read(S, key);
        canvas_.OverlayLayer(scratch, 1.0, 0, z, z, px.Data(), false);
    }

    // Hand the finished picture over whole, so that no draw sees it half built.
    canvas_.LockLayer(scratch);
    // Size and pixels are read under the same lock, and that lock is released before the target is
    // touched.
    int32_t lw = 0, lh = 0;
    canvas_.GetLayerSize(scratch, lw, lh);
    const size_t n = static_cast<size_t>(lw) * static_cast<size_t>(lh);
    std::unique_ptr<uint32_t[]> copy(n ? new (std::nothrow) uint32_t[n] : nullptr);
    if (n && !copy) {
        // The layer is given back before the failure ends the job.
        canvas_.UnlockLayer(scratch);
        throw std::bad_alloc();
    }
    if (n) std::copy(canvas_.GetLayerPixels(scratch), canvas_.GetLayerPixels(scratch) + n, copy.get());
    canvas_.UnlockLayer(scratch);
    canvas_.AttachLayerPixels(target, lw, lh, std::move(copy));
    canvas_.FreeLayer(scratch);
}

// Draws either a shaded ball, at three times the size, or a plain triangle at final size, both in
// the lower left corner of the cell.
void CWndBoard::RenderLastMoveMark(int32_t s) {
    const uint32_t K = static_cast<uint32_t>(board_[BOARD_MARK_COLOR]) & 0xFFFFFF;
    if (board_[BOARD_MARK_STYLE] != 0) {
        uint32_t shades[5];
        for (int i = 0; i < 3; ++i) {
            shades[i] = 0;
            // Each channel is scaled on its own to keep the hue: 200 becomes 40, 100 and 160 in
            // the three darker shades.
            for (int shift : {0, 8, 16}) {
                const uint32_t c = (K >> shift) & 0xFF;
                const uint32_t v = i == 0 ? c / 5 : i == 1 ? c / 2 : static_cast<uint32_t>(c * 0.8);
                shades[i] |= v << shift;
            }
        }
        shades[3] = K;
        shades[4] = 0xFFFFFF;
        // The key has to differ from all five shades, or one of them would turn into a hole.
        const uint32_t key = CBmpUtil::FindUnusedColor(nullptr, 5, shades);
        const int32_t z = 3 * s;
        CBitmap ball(z, z);
        Fill(ball, key);
        {
            CRaster r(ball.Surface());
            const double g0 = std::max(45 * s / 100, 2);
            double g = g0, x = 24 * s / 100, y = 246 * s / 100;
            for (uint32_t shade : shades) {
                r.SetPen(shade);
                r.SetBrush(shade);
                r.Ellipse(RendererRnd(x), RendererRnd(y), RendererRnd(x + g), RendererRnd(y + g));
                // The circles shrink by 0.2 * g0 while x grows by half of that, so their centres
                // stay in line; y grows by less, so the bright ones rise slightly. For s 40 the
                // diameters run 18, 14.4, 10.8, 7.2 and 3.6.
                x += 0.1 * g0;
                y += 0.075 * g0;
                g -= 0.2 * g0;
            }
        }
        PixelBuffer32 px = Read(ball, key);
        canvas_.SetLayer(BOARDLAYER_LAST_MOVE, s, s, 1.0, 0, z, z, px.Data(), true);
    } else {
        const uint32_t key = CBmpUtil::FindUnusedColor(nullptr, 1, &K);
        CBitmap tri(s, s);
        Fill(tri, key);
        {
            CRaster r(tri.Surface());
            // The thick grid reaches into the cell, so the triangle moves one pixel away from its
            // edges.
            const int i = board_[BOARD_THICK_GRID] ? 1 : 0;
            const int e = s - 2 * i;
            // The legs are a quarter of the cell, 12 pixels for 48, and never less than 4.
            const int f = s < 16 ? 4 : s / 4;
            const QPoint pts[4] = {{i, e}, {i, e - f}, {i + f, e}, {i, e}};
            r.SetPen(0x000000);
            r.SetBrush(K);
            r.Polygon(pts, 4);
        }
        PixelBuffer32 px = Read(tri, key);
        canvas_.SetLayer(BOARDLAYER_LAST_MOVE, s, s, 1.0, 0, s, s, px.Data(), true);
    }
}

// Serves the frame and board pictures; any other layer number returns without a change.
void CWndBoard::LoadDesignPicture(int32_t layer) {
    int row = 16, column = 0;
    uint32_t key = kNoKeyColor;
    switch (layer) {
    case BOARDLAYER_FRAME_PICTURE: column = frame_[FRAME_PICTURE_INDEX], key = frame_[FRAME_PICTURE_KEY]; break;
    case BOARDLAYER_BOARD_PICTURE:
        row = 17, column = board_[BOARD_PICTURE_INDEX], key = board_[BOARD_PICTURE_KEY];
        break;
    default: return;
    }
    CBitmap picture;
    const std::u16string path = Host().GetDataPath(row, column);
    // A picture that cannot be read shows as the "No Data" placeholder, as it does
    // in the panel and the chart, so that the design visibly lacks it.
    if (path.empty() || !CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture) || picture.IsNull())
        CBmpUtil::MakePlaceholder(&picture);
    // The picture keeps its own size here, because fitting or tiling it is left to
    // RenderBoardFace.
    canvas_.SetLayerFromBitmap(layer, picture.Width(), picture.Height(), 0, key, picture, true);
}

void CWndBoard::LoadDiscPictures(int32_t s) {
    const int32_t z = 3 * s;
    auto load = [&](bool on, int row, int column, uint32_t key, int32_t layer, CBitmap& keep) {
        // Emptied even when the picture is switched off, so that an old one no longer takes part
        // in the choice of key below. The layer itself is left alone; RenderDiscFrame checks the
        // same setting before it uses it.
        keep.DeleteObject();
        if (!on) return;
        const std::u16string path = Host().GetDataPath(row, column);
        if (path.empty() || !CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &keep) || keep.IsNull())
            CBmpUtil::MakePlaceholder(&keep);
        canvas_.SetLayerFromBitmap(layer, z, z, 0, key, keep, true);
    };
    load(piece_[PIECE_BLACK_PICTURE] != 0, 18, piece_[PIECE_BLACK_INDEX], piece_[PIECE_BLACK_KEY],
         BOARDLAYER_BLACK_PICTURE, blackPicture_);
    load(piece_[PIECE_WHITE_PICTURE] != 0, 19, piece_[PIECE_WHITE_INDEX], piece_[PIECE_WHITE_KEY],
         BOARDLAYER_WHITE_PICTURE, whitePicture_);
    const uint32_t blackColors[3] = {0x000000, 0x404040, static_cast<uint32_t>(piece_[PIECE_BLACK_COLOR]) & 0xFFFFFF};
    const uint32_t whiteColors[3] = {0x000000, 0x404040, static_cast<uint32_t>(piece_[PIECE_WHITE_COLOR]) & 0xFFFFFF};
    // The key is kept apart from the shadow's two colours, the disc colour and the picture's own
    // pixels, all of which would otherwise become transparent.
    blackKey_ = CBmpUtil::FindUnusedColor(blackPicture_.IsNull() ? nullptr : &blackPicture_, 3, blackColors);
    whiteKey_ = CBmpUtil::FindUnusedColor(whitePicture_.IsNull() ? nullptr : &whitePicture_, 3, whiteColors);
}

// Tells whether MakeDiscIcons would find both markers finished. It holds no lock, so the answer
// describes this moment only.
bool CWndBoard::DiscIconsReady() const {
    if (!created_ || rebuildRunning_.load() != 0) return false;
    // A marker counts only when it is valid and not busy; one that is valid but still busy fails
    // the test.
    for (int32_t layer : {BOARDLAYER_MARKER_BLACK, BOARDLAYER_MARKER_WHITE})
        if ((canvas_.GetLayerFlags(layer) & (LAYER_VALID | LAYER_BUSY)) != LAYER_VALID) return false;
    return true;
}

void CWndBoard::MakeDiscIcons(uint32_t backgroundColorref, CBitmap* black, CBitmap* white) {
    for (int i = 0; i < 2; ++i) {
        const int32_t layer = i == 0 ? BOARDLAYER_MARKER_BLACK : BOARDLAYER_MARKER_WHITE;
        // This wait is paired with UnlockLayer below. The pixels are copied in between, so the
        // layer is not held during the composing and resizing.
        canvas_.WaitLayerReady(layer);
        int32_t w = 0, h = 0;
        canvas_.GetLayerSize(layer, w, h);
        const size_t n = static_cast<size_t>(w) * h;
        std::vector<uint32_t> pixels(canvas_.GetLayerPixels(layer), canvas_.GetLayerPixels(layer) + n);
        canvas_.UnlockLayer(layer);
        // The disc's soft edges are blended with the given background before the reduction, so a
        // different background needs new icons.
        CDrawObj temp;
        temp.CreateCanvas(w, h);
        temp.FillBackground(w, h, backgroundColorref);
        temp.DrawLayer(0, 0, 0, 0, 0, w, h, false);
        temp.SetLayer(1, w, h, 1.0, 0, w, h, pixels.data(), true);
        temp.DrawLayerAt(1, 0, 0, false);
        CBitmap full(w, h);
        if (!full.IsNull()) std::copy(temp.GetCanvasPixels(), temp.GetCanvasPixels() + n, full.Data());
        CBmpUtil::ResizeBitmap(full, i == 0 ? black : white, 16, 16);
    }
}
