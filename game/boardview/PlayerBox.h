#pragma once
// The box of one side in the information panel: its caption and clock as glyphs
// over a copy of the panel's background (highlighted while the side is to move),
// and a combo in which the user picks the side's player. The box forwards the
// combo's choice and its mouse events to the panel.
//
// The glyphs needed for the first paint are built on the creating thread; the
// rest on one glyph worker, which is always joined before the next build, a
// colour change or destruction (the worker uses the captions, colours and font).
#include <cstdint>
#include <memory>
#include <string>

#include "game/boardview/PanelDock.h"
#include "game/graphics/DrawObj.h"
#include "platform/base/Thread.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomWnd.h"

class CPlayer;

class CWndPlayerBox : public ui::CCustomWnd {
public:
    CWndPlayerBox();
    ~CWndPlayerBox() override;

    void SetColors(uint32_t active, uint32_t idle, int32_t shadowPercent, int32_t supersample);
    void SetBackgroundDC(const PixelSurface* background) { background_ = background; }
    void SetNotifyMessage() { notify_ = panel::WM_PANEL_PLAYERBOX; }
    bool Create(const std::u16string& caption, ui::CWnd* owner, int32_t x, int32_t y, double scale);
    void Rescale(double scale, int32_t x, int32_t y);

    void AddPlayer(const CPlayer& player);
    void RemoveAllPlayers();
    void SetSelection(int32_t item);
    int32_t GetSelection() const;
    int32_t PlayerCount() const { return players_; }
    ui::CComboBox* Combo() const { return combo_.get(); }

    void SetActive(bool active);
    bool IsActive() const { return active_; }
    // Eight characters "hh:mm:ss".
    void SetClockText(const std::u16string& text);
    const std::u16string& ClockText() const { return clock_; }
    // Waits until the glyph worker has finished.
    void WaitGlyphs();
    bool Busy() const { return worker_.Running(); }
    int32_t GetTextScale() const { return supersample_ ? 3 : 1; }

    // The box as a paint shows it.
    void ComposeInto(PixelSurface& surface);
    // The glyph layer of a clock character (digits and ':'), -1 for others.
    static int32_t GlyphLayer(char16_t c, bool active);
    // The x of clock character i at scale s.
    static int32_t ClockX(int32_t i, double s);

    const ui::MessageMap* GetMessageMap() const override;

private:
    void BuildGlyphs(bool synchronous);
    void BuildActiveGlyphs();
    // The layers the glyph worker makes: invalid while it runs, valid after.
    void SetWorkerLayersValid(bool valid);
    void MakeGlyphLayer(int32_t layer, const std::u16string& text, uint32_t colour, int32_t height);
    void MakeCombo();
    void Forward(ui::WPARAM point, ui::LPARAM what);
    ui::WPARAM ScreenPoint(ui::LPARAM lp) const;
    void OnSelChange();
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDblClk(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonUp(ui::WPARAM, ui::LPARAM);

    double scale_ = 1.0;
    CDrawObj canvas_;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    std::u16string caption_;
    std::u16string clock_ = u"00:00:00";
    uint32_t activeColor_ = 0xFFFF40, idleColor_ = 0xFFFFFF;
    int32_t shadow_ = 100;
    int32_t supersample_ = 0;
    bool active_ = true;
    bool pressed_ = false;
    int32_t players_ = 0;
    ui::CWnd* owner_ = nullptr;
    const PixelSurface* background_ = nullptr;
    unsigned notify_ = panel::WM_PANEL_PLAYERBOX;
    std::unique_ptr<ui::CComboBox> combo_;
    platform::Thread worker_;
};
