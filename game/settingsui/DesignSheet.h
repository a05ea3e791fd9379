#pragma once
// The design sheet: seven pages that edit a working copy of the design record
// (frame, board, discs, player messages, chart, panel, system background), plus
// the sound page the caller hands in. Each page draws a small preview of its own
// at every change and, on Apply (and the test buttons of two pages), hands its
// part to the main view so that the board, panel or chart show it at once. OK
// leaves the confirmed design in the working copy; what the view shows after a
// Cancel is the caller's to restore (PreviewedCodes says which parts it saw).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/document/DesignFile.h"
#include "game/graphics/PixelBuffer32.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScaledLayout.h"

class CDrawObj;

namespace settingsui {

class CDesignPreviewWnd;

// What the view is told: a part's code with the page's copy of its fields, and
// the test messages (posted; the view shows them in the design it holds).
enum DesignPreviewCode : int {
    DESIGN_PREVIEW_FRAME = 10,
    DESIGN_PREVIEW_BOARD = 20,
    DESIGN_PREVIEW_DISC = 30,
    DESIGN_PREVIEW_PANEL = 40,
    DESIGN_PREVIEW_CHART = 50,
    DESIGN_PREVIEW_MESSAGE = 60,
    DESIGN_PREVIEW_POPUP_TEST = 61,
    DESIGN_PREVIEW_BALLOON_TEST = 62,
    DESIGN_PREVIEW_SYSTEM = 70,
    DESIGN_PREVIEW_SYSTEM_TEST = 71,
};

// The pages in tab order.
enum DesignPageIndex : int {
    DESIGN_PAGE_FRAME,
    DESIGN_PAGE_BOARD,
    DESIGN_PAGE_DISC,
    DESIGN_PAGE_MESSAGE,
    DESIGN_PAGE_CHART,
    DESIGN_PAGE_PANEL,
    DESIGN_PAGE_SYSTEM,
    DESIGN_PAGE_SOUND,
    kDesignPageCount
};

struct DesignSheetContext {
    PictureChooserContext chooser;
    // Sent: the view has taken the fields over when it returns.
    std::function<void(int code, const int32_t* fields)> preview;
    // Posted test messages.
    std::function<void(int code)> postTest;
    // The colour chooser (0x00BBGGRR in and out); empty: the standard one.
    std::function<bool(ui::CWnd* parent, std::u16string_view title, uint32_t& colour)> chooseColor;
    int32_t* lastPage = nullptr; // the page last in front, kept between runs
    // The layout target of the system page, kept between runs (0 normal, 1 maximised, 2 full screen).
    int32_t* layoutTarget = nullptr;
    // The eighth page (sounds and texts); owned by the caller, may be null.
    ui::CPropertyPage* soundPage = nullptr;
};

class CDesignPage;

class CDesignSheet {
public:
    CDesignSheet(std::u16string caption, ThemeRecord& working, DesignSheetContext& context, ui::CWnd* parent = nullptr);
    ~CDesignSheet();
    CDesignSheet(const CDesignSheet&) = delete;
    CDesignSheet& operator=(const CDesignSheet&) = delete;

    intptr_t DoModal();
    ui::CPropertySheet& Sheet() { return *sheet_; }
    // The page at index (not the sound page).
    CDesignPage& Page(int index) { return *pages_[size_t(index)]; }
    // The preview codes of the pages that sent their part to the view in this run.
    std::vector<int> PreviewedCodes() const;

private:
    ThemeRecord& working_;
    DesignSheetContext& context_;
    std::vector<std::unique_ptr<CDesignPage>> pages_;
    std::unique_ptr<ui::CPropertySheet> sheet_;
};

// One page of the sheet; the page classes live in the source file.
class CDesignPage : public ui::CPropertyPage {
public:
    CDesignPage(const ui::DialogTemplate* t, int32_t* part, int code, DesignSheetContext& context);
    ~CDesignPage() override;

    const ui::MessageMap* GetMessageMap() const override;
    ui::BOOL OnInitDialog() override;
    ui::BOOL OnSetActive() override;
    ui::BOOL OnApply() override;
    bool OnCommand(int id, int code) override;
    bool OnNotify(ui::NmHdr& nm) override;

    bool Previewed() const { return previewed_; }
    bool Dirty() const { return dirty_; }
    int Code() const { return code_; }
    int PreviewSize() const { return previewSize_; }
    // The page's client width divided by its width at the template's size (1 there).
    double Scale() const { return scale_; }
    // The width in pixels the preview and icon sizes are given for: the template's.
    double ReferenceWidth() const;
    // The page's own preview pictures (the disc page has two: first, second).
    const CBitmap& PreviewPicture(int which = 0) const { return shown_[size_t(which)]; }

protected:
    enum class Kind { Check, Radio, Slider, Colour, Picture };
    struct Bind {
        Bind(Kind k, int i, int f, bool d, int e, int key = -1, std::u16string_view l = {})
            : kind(k), id(i), field(f), drawn(d), extra(e), keyField(key), label(l) {}
        Kind kind;
        int id;                    // check box, first radio button, trackbar, colour swatch, picture button
        int field;                 // index into the part
        bool drawn;                // the page preview shows it
        int extra;                 // radio: button count; colour: its change button; picture: the picture kind
        int keyField;              // picture: its key colour
        std::u16string_view label; // colour: the chooser's caption
    };
    void Add(Bind b) { binds_.push_back(b); }
    virtual void UpdateEnabling() {}
    virtual void Render() {}
    virtual void LoadPictures() {}
    virtual void OnButton(int /*id*/) {}
    virtual bool CorrectsPictureIndex() const { return true; }
    // The layer under the background (frame and board), made for the preview size.
    virtual void MakeBaseLayer() {}
    // The system page's layout edits.
    virtual bool TakeOverPending() { return true; }

    void Changed(bool drawn);
    void SendPreview();
    void RunTest(int testCode);
    void ShowPreview(int which, const CBitmap& picture);
    void MakePreviewWindows(std::initializer_list<int> ids);
    void LoadLayer(int layer, int kind, int indexField, int keyField, int width, int height, bool fitted);
    void RenderBackground(const CBitmap& base, int colorField, int noiseField, int colorOpacityField, int modeField,
                          int opacityField, double tile, CBitmap& out);
    void RenderFitted(int colorField, int noiseField, int onField, int opacityField, CBitmap& out);
    void RenderPlain(uint32_t colour, bool pictureOn, int layer, int opacityField, CBitmap& out);
    void MakeBase(std::u16string_view label);
    int32_t& F(int field) { return part_[field]; }
    // The scale, and the preview size that follows from it.
    void SetScale(double scale);

    int32_t* part_;
    int code_;
    DesignSheetContext& context_;
    std::vector<Bind> binds_;
    bool previewed_ = false;
    bool dirty_ = false;
    double scale_ = 1.0;
    int previewUnits_ = 0; // the preview's side at scale 1 (0: none)
    int previewSize_ = 0;
    CBitmap base_;
    std::unique_ptr<CDrawObj> layers_;
    CBitmap shown_[2];

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void CopyToControls();
    void TakeOverButtons();
    void ChooseColour(const Bind& b);
    void ChoosePicture(const Bind& b);
    std::vector<std::unique_ptr<CDesignPreviewWnd>> previews_;
    std::vector<int> previewIds_;
    ui::CScaledLayout layout_;
};

// Control ids the tests and the program name.
namespace designid {
enum : int {
    HEADER_ICON = 1687,
    PREVIEW = 1536,
    PREVIEW_FIRST = 1713,
    PREVIEW_SECOND = 1712,
    PREVIEW_SYSTEM = 1898,
    // frame and board
    MODE_NONE = 1444,
    MODE_STRETCH = 1445,
    MODE_TILE = 1446,
    PICTURE = 1510,
    PICTURE_LABEL = 1516,
    PICTURE_OPACITY = 1453,
    FRAME_BACKGROUND = 1456,
    FRAME_BACKGROUND_CHANGE = 1450,
    BOARD_BACKGROUND = 1456,
    BOARD_BACKGROUND_CHANGE = 1450,
    BOARD_GRID = 1447,
    BOARD_LINE_BLUR = 2075,
    BOARD_MARK3D = 1448,
    BOARD_TEXTURE = 2076,
    BOARD_COLOR_OPACITY = 1454,
    // discs
    DISC_FIRST_ON = 1587,
    DISC_SECOND_ON = 1588,
    DISC_FIRST_PICTURE = 1471,
    DISC_SECOND_PICTURE = 1441,
    DISC_FIRST_OPACITY = 1890,
    DISC_SECOND_OPACITY = 1891,
    DISC_FIRST_COLOR = 1458,
    DISC_FIRST_COLOR_CHANGE = 1463,
    DISC_SECOND_COLOR = 1464,
    DISC_SECOND_COLOR_CHANGE = 1465,
    // messages
    MESS_POPUP_TEST = 1892,
    MESS_BALLOON_TEST = 1441,
    // chart and panel
    CHART_PICTURE_ON = 1587,
    PANEL_PICTURE_ON = 1587,
    // system
    SYS_TARGET = 1276,
    SYS_H1 = 1418,
    SYS_H2 = 1420,
    SYS_V1 = 1417,
    SYS_V2 = 1419,
    SYS_PICTURE_ON = 1587,
    SYS_TEST = 1489,
    SYS_BACKGROUND = 1896,
    SYS_BACKGROUND_CHANGE = 1897,
};
}

} // namespace settingsui
