#pragma once
// A read-only list of coloured text lines with a vertical scroll bar, the newest
// line on top. Job threads add lines while the user scrolls, so the lines, the top
// index and the picture are kept under one (recursive) lock; what touches the
// widgets is done on the user-interface thread (posted there from other threads).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/CustomWnd.h"

class QScrollBar;

class CWndTextViewer : public ui::CCustomWnd {
public:
    // Width of the sunken edge the viewer draws around its lines.
    static constexpr int32_t kEdge = 2;

    CWndTextViewer();
    ~CWndTextViewer() override;

    bool Create(ui::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height, double scale);
    void Resize(int32_t x, int32_t y, int32_t width, int32_t height, double scale);
    // Any thread.
    void AddLine(uint32_t colour, const std::u16string& text);
    void SetBackground(uint32_t colour);

    // Scrolling (the scroll bar and the wheel come here).
    void LineUp();
    void LineDown();
    void ThumbTrack(int32_t position);
    void Wheel(int32_t delta);

    int32_t Count() const;
    int32_t Capacity() const;
    int32_t Top() const;
    int32_t Page() const;
    std::u16string Line(int32_t i) const;
    uint32_t LineColour(int32_t i) const;
    uint32_t Background() const;
    // The height of the lines' font in pixels: trunc(scale x 12) of the last layout.
    int32_t FontHeight() const;
    bool ScrollBarShown() const;
    PixelBuffer32 Picture() const;

    const ui::MessageMap* GetMessageMap() const override;

private:
    void Redraw();
    void Layout(int32_t width, int32_t height, double scale);
    void ApplyScrollBar();
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnApply(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnWheel(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnFocus(ui::WPARAM, ui::LPARAM);

    mutable std::recursive_mutex lock_;
    std::vector<uint32_t> colours_;
    std::vector<std::u16string> lines_;
    int32_t capacity_ = 10;
    int32_t top_ = 0;
    int32_t width_ = 0, height_ = 0, page_ = 1, lineHeight_ = 1, fontHeight_ = 12;
    uint32_t background_ = 0xFFFFFF;
    PixelBuffer32 picture_;
    bool ready_ = false;
    QScrollBar* bar_ = nullptr;
};
