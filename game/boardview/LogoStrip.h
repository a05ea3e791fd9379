#pragma once
// The logo: a tiled texture in a bevelled frame with the product name and a
// sub-title. As the strip at the top of the information panel its name lights up
// while the engine thinks; as the start-up splash it also shows a progress line
// and a caption line.
#include <cstdint>
#include <string>

#include "game/graphics/DrawObj.h"
#include "platform/ui/CustomWnd.h"

class CWndLogo : public ui::CCustomWnd {
public:
    static constexpr uint32_t kActiveTint = 0x80FFFF;
    static constexpr uint32_t kIdleTint = 0x80C0C0;
    static constexpr uint32_t kActiveText = 0xF0F0F0;
    static constexpr uint32_t kIdleText = 0xC0C0C0;

    // A logo's look: its style number and the tints of the product name while
    // active and while idle. The panel's strip keeps the first; the start-up
    // splash is drawn in the second, in greens.
    struct Style {
        int32_t number;
        uint32_t activeTint;
        uint32_t idleTint;
        friend bool operator==(const Style&, const Style&) = default;
    };
    static constexpr Style kStripStyle{0, kActiveTint, kIdleTint};
    static constexpr Style kSplashStyle{1, 0xC0FF40, 0x80C020};

    CWndLogo();
    ~CWndLogo() override;

    // Process-wide texts set once at start-up: the sub-title (at most 15
    // characters are kept) and the splash's caption line.
    static void SetSubtitle(const std::u16string& text);
    static void SetCaption(const std::u16string& text);
    static std::u16string Subtitle();
    static std::u16string Caption();

    // Before Create: the style the logo is drawn in (its active tint included).
    void SetStyle(const Style& style) {
        style_ = style;
        activeTint_ = style.activeTint;
    }
    const Style& GetStyle() const { return style_; }
    void SetScale(double scale) { scale_ = scale; }
    double Scale() const { return scale_; }
    // parent null with splash: a hidden, frameless top-level window placed by the
    // caller, who shows it.
    bool Create(ui::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool splash);
    void Recreate(int32_t x, int32_t y, int32_t width, int32_t height);

    void SetState(int32_t state);
    int32_t GetState() const { return state_; }
    void SetActive(int32_t state);
    void SetTint(uint32_t colour);
    void ResetTint() { SetTint(style_.activeTint); }
    uint32_t ActiveTint() const { return activeTint_; }
    void SetProgressText(const std::u16string& text);
    const std::u16string& ProgressText() const { return progress_; }

    // The picture as the window shows it (with the splash's text lines).
    void ComposeInto(PixelSurface& surface);
    CDrawObj& Canvas() { return canvas_; }
    int32_t BevelThickness() const;

    // The splash's size for a DPI (480 x 199 at 96).
    static void SplashSize(double dpi, int32_t& width, int32_t& height);

    const ui::MessageMap* GetMessageMap() const override;

private:
    void BuildPicture();
    void DrawName(uint32_t tint);
    void DrawSubtitle(uint32_t colour);
    void DrawTexts(PixelSurface& surface);
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);

    double scale_ = 1.0;
    CDrawObj canvas_;
    int32_t width_ = 0, height_ = 0;
    ui::CWnd* parent_ = nullptr;
    std::u16string progress_;
    int32_t state_ = 0;
    Style style_ = kStripStyle;
    uint32_t activeTint_ = kActiveTint;
    bool created_ = false;
    bool splash_ = false;
};
