#pragma once
// The panel's start button: an owner-drawn toggle with four softly shaded faces
// (off, off pressed, on, on pressed) rendered once into canvas layers and
// composed over a copy of the panel's background at each paint. A completed
// click toggles it and is posted to the owner.
#include <cstdint>
#include <string>

#include "game/boardview/PanelDock.h"
#include "game/graphics/DrawObj.h"
#include "platform/ui/CustomWnd.h"

class CWndColorButton : public ui::CCustomWnd {
public:
    enum State : int32_t { kOff = 1, kOffPressed = 2, kOn = 3, kOnPressed = 4 };

    CWndColorButton();
    ~CWndColorButton() override;

    void SetNotifyMessage() { notify_ = panel::WM_PANEL_BUTTON; }
    // The owner's rendered background, of which the button shows the part under it.
    void SetBackgroundDC(const PixelSurface* background) { background_ = background; }
    bool Create(ui::CWnd* owner, int32_t x, int32_t y, const std::u16string& first, const std::u16string& second,
                double scale);
    void Rescale(double scale, int32_t x, int32_t y);
    void SetState(int32_t state);
    int32_t GetState() const { return state_; }
    // The composed face as a paint shows it.
    void ComposeInto(PixelSurface& surface);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    const ui::MessageMap* GetMessageMap() const override;

private:
    void BuildFaces();
    void Press();
    void Release(bool inside);
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyUp(ui::WPARAM, ui::LPARAM);

    double scale_ = 1.0;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    ui::CWnd* owner_ = nullptr;
    const PixelSurface* background_ = nullptr;
    unsigned notify_ = 0;
    CDrawObj canvas_;
    std::u16string captions_[2];
    int32_t toggle_ = 0;
    int32_t state_ = kOff;
    bool pressed_ = false;
    uint32_t textColor_ = 0x202020, rimColor_ = 0x808080;
    uint32_t faceColors_[4] = {0xFFFFFF, 0xC0C0C0, 0x00FFFF, 0x00C0C0};
};
