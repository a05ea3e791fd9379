#pragma once
// The small dialogs of the board and record input and output commands: the
// chooser of a format or a start (a list of choices), the two-way choice of the
// side to move, the picture size of a board picture and the GIF options.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DlgFileMode.h"

using ui::CDlgFileMode;

// A caption, a prompt and two radio choices under a label; IDOK with 0 or 1.
class CDlgInputRadio : public ui::CDialog {
public:
    enum : int { IDC_PROMPT = 1950, IDC_LABEL = 1884, IDC_FIRST = 1951, IDC_SECOND = 1952 };

    CDlgInputRadio(std::u16string caption, std::u16string prompt, std::u16string label, std::u16string first,
                   std::u16string second, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int choice = 0;

private:
    std::u16string caption_, prompt_, label_, first_, second_;
};

// What a board picture leaves out, and its size in pixels.
struct BoardPictureOptions {
    int size = 300; // 1 to 2048
    bool noSmoothing = false;
    bool noPlayers = false;
    bool noPosition = false;
    bool noMoveMarks = false;
};

struct GifOptions {
    BoardPictureOptions picture;
    int bitsPerPixel = 8; // 1 to 8
    bool dither = false;
    int paletteMode = 0; // GifPaletteMode
    bool webSafe = false;
    bool interlace = false;
    bool changeBackground = false;
    uint32_t background = 0xFFFFFF; // 0x00BBGGRR, as the colour chooser gives it
    bool transparentBackground = false;
};

// Picture size and the four suppressions; the options change only on OK.
class CDlgBmpSize : public ui::CDialog {
public:
    enum : int {
        IDC_SIZE = 1417,
        IDC_NO_SMOOTHING = 2219,
        IDC_NO_PLAYERS = 2221,
        IDC_NO_POSITION = 2220,
        IDC_NO_MARKS = 2222,
        IDC_SIZE_SPIN = 1355,
    };

    CDlgBmpSize(std::u16string caption, BoardPictureOptions& options, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

private:
    std::u16string caption_;
    BoardPictureOptions& options_;
    int size_ = 300;
    int flags_[4] = {};
};

// The GIF picture options. They change on OK, except the palette and the
// background colour, which are kept as soon as they are chosen.
class CDlgGifOption : public ui::CDialog {
public:
    enum : int {
        IDC_SIZE = 1001,
        IDC_NO_SMOOTHING = 1002,
        IDC_NO_PLAYERS = 1003,
        IDC_NO_POSITION = 1004,
        IDC_NO_MARKS = 1005,
        IDC_BITS = 1006,
        IDC_DITHER = 1007,
        IDC_PALETTE = 1008,
        IDC_WEB_SAFE = 1009,
        IDC_INTERLACE = 1010,
        IDC_CHANGE_BACKGROUND = 1011,
        IDC_BACKGROUND = 1012,
        IDC_TRANSPARENT = 1013,
        IDC_CHANGE_COLOR = 1014,
        IDC_SIZE_SPIN = 1015,
        IDC_BITS_SPIN = 1016,
    };

    CDlgGifOption(std::u16string caption, GifOptions& options, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void OnBackground();
    void OnPaletteChange();

    std::u16string caption_;
    GifOptions& options_;
    int size_ = 300, bits_ = 8, palette_ = 0;
    int flags_[4] = {};
    int dither_ = 0, webSafe_ = 0, interlace_ = 0, change_ = 0, transparent_ = 0;
};
