#pragma once
// The boxes that appear over the board: the wait message in its middle, the
// message window with a speaker's face, and the talk balloon beside a player.
// Each composes over a copy of the board's own picture (the board window's
// canvas, which holds the board at the window's client coordinates), so shadows
// fall on the board and nothing is read back from the screen.
#include <cstdint>
#include <string>

#include "game/graphics/DrawObj.h"
#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/CustomWnd.h"

// The balloons' view of a design's system section (88 bytes): they read five fields.
struct BalloonStyle {
    int32_t fields[22] = {};
    int32_t TextShadow() const { return fields[52 / 4]; }
    int32_t Noise() const { return fields[56 / 4]; }
    uint32_t TextColor0() const { return static_cast<uint32_t>(fields[76 / 4]); }
    uint32_t TextColor1() const { return static_cast<uint32_t>(fields[80 / 4]); }
    uint32_t FillColor() const { return static_cast<uint32_t>(fields[84 / 4]); }
};
static_assert(sizeof(BalloonStyle) == 88);

// Common to the three: a custom window over the board that shows a composed canvas.
class CBalloonWnd : public ui::CCustomWnd {
public:
    const ui::MessageMap* GetMessageMap() const override;
    // The canvas as last composed.
    CDrawObj& Canvas() { return canvas_; }

protected:
    virtual CDrawObj* Shown() { return &canvas_; }
    // The window stays enabled and handles no mouse message: a press on it is
    // taken and does nothing, so the square or face under it is not clicked. It
    // never takes the keyboard focus.
    void TakePressesWithoutFocus();
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    CDrawObj canvas_;
};

// ---- the wait message ----

class CDlgWaitMsg : public CBalloonWnd {
public:
    enum Timer : unsigned { kBlink = 0, kClose = 1 };

    CDlgWaitMsg();
    ~CDlgWaitMsg() override;

    void SetStyle(const BalloonStyle& style) { style_ = style; }
    void SetAntialias(int32_t flag) { antialias_ = flag; }
    // board: the board window; picture: its canvas. A display time of 0 keeps the
    // message up until Hide or the next Show.
    void Show(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int32_t frame1Time, int32_t frame0Time,
              int32_t displayTime, int32_t antialias, bool blocking);
    void Hide();
    void Rebuild();
    void Recapture();
    // True when the rectangle (in the board's client coordinates) made it redraw.
    bool RedrawIfOverlaps(int32_t x, int32_t y, int32_t width, int32_t height);
    void OnTimer(unsigned id) override;

    bool IsOpen() const { return open_; }
    int32_t FrameCount() const { return frameCount_; }
    int32_t FrameIndex() const { return frameIndex_; }
    ui::Rect BoxRect() const { return {x_, y_, x_ + boxWidth_, y_ + boxHeight_}; }
    ui::Rect WindowRect() const { return {x_, y_, x_ + windowWidth_, y_ + windowHeight_}; }
    CDrawObj& Frame(int32_t i) { return frames_[i]; }

private:
    CDrawObj* Shown() override { return &frames_[shownFrame_]; }
    void BuildFrames();
    void CaptureBackground(int32_t frame);
    void Compose(int32_t frame);
    void Close();

    bool open_ = false;
    int32_t frame0Time_ = 0, frame1Time_ = 0;
    // frameIndex_ is the frame the next blink tick shows; shownFrame_ the one the
    // window shows now (every paint draws it).
    int32_t frameIndex_ = 0, frameCount_ = 1, shownFrame_ = 0;
    CDrawObj frames_[2];
    std::u16string text_;
    ui::CWnd* board_ = nullptr;
    CDrawObj* picture_ = nullptr;
    BalloonStyle style_;
    int32_t x_ = 0, y_ = 0, windowWidth_ = 0, windowHeight_ = 0, boxWidth_ = 0, boxHeight_ = 0;
    ui::Rect parentRect_{};
    int32_t antialias_ = 0;
};

// ---- the message window ----

class CWndChildMess : public CBalloonWnd {
public:
    CWndChildMess();
    ~CWndChildMess() override;

    bool Create(ui::CWnd* owner, CDrawObj* picture);
    void SetBoxStyle(uint32_t boxColour, uint32_t outlineColour, int32_t noise);
    void SetTextStyle(uint32_t textColour, int32_t textShadow);
    void SetOpacity(int32_t boxOpacity, int32_t antialias);
    // face: the speaker's picture at its natural size; key its transparent colour.
    void Show(const std::u16string& text, const CBitmap& face, uint32_t key);
    void Redraw();
    void Hide();
    // Hides the window and keeps the text: the next Relayout shows it again.
    void Suspend() { ShowWindow(false); }
    void Relayout();

    const std::u16string& Text() const { return text_; }
    int32_t FontHeight() const { return fontHeight_; }
    ui::Rect Placement() const { return placement_; }
    // The mask colour of drawings in colour v: never v itself.
    static uint32_t MaskFor(uint32_t v) { return v == 0x0000FF ? 0x00FF00 : 0x0000FF; }

private:
    void Compose();

    ui::CWnd* owner_ = nullptr;
    CDrawObj* picture_ = nullptr;
    CBitmap face_;
    uint32_t faceKey_ = 0x1000000;
    std::u16string text_;
    int32_t antialias_ = 0;
    int32_t shadowX_ = 0, shadowY_ = 0;
    int32_t textShadow_ = 50, boxOpacity_ = 80, noise_ = 0;
    int32_t fontHeight_ = 12, ownerWidth_ = 0, ownerHeight_ = 0;
    int32_t divisor_ = 20;
    uint32_t textColour_ = 0x000000, boxColour_ = 0xFFFFFF, outlineColour_ = 0x404040;
    ui::Rect placement_{};
};

// ---- the talk balloon ----

class CWndTalkMess : public CBalloonWnd {
public:
    CWndTalkMess();
    ~CWndTalkMess() override;

    bool Create(ui::CWnd* owner, CDrawObj* picture);
    void SetTextStyle(uint32_t textColour, int32_t textShadow);
    void SetBoxStyle(uint32_t bodyColour, uint32_t outlineColour, int32_t noise);
    void SetOpacity(int32_t bodyOpacity, int32_t antialias);
    // The balloon stands with its bottom edge on y; its tail points near x.
    void Show(int32_t x, int32_t y, int32_t fontHeight, const std::u16string& text);
    void Redraw();
    void Hide();

    ui::Rect Placement() const { return placement_; }
    // The first of red, green, blue and yellow that none of the three colours
    // uses; cyan when all four are taken.
    static uint32_t MaskColour(uint32_t body, uint32_t text, uint32_t outline);

private:
    void Compose();

    ui::CWnd* owner_ = nullptr;
    CDrawObj* picture_ = nullptr;
    int32_t bodyOpacity_ = 85, noise_ = 0, textShadow_ = 50, antialias_ = 0;
    uint32_t bodyColour_ = 0xFFFFFF, textColour_ = 0x000000, outlineColour_ = 0x404040;
    bool built_ = false;
    ui::Rect placement_{};
};
