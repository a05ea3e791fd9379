#pragma once
// The program's message box: icon, text, one or two buttons, sized from its text.
// At most one is on screen: showing a box closes the one that is open, whose
// DoModal then returns IDCANCEL.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

class QLabel;

namespace ui {

enum class MsgIcon { None, Information, Warning, Question, Error };

// Control ids of the box.
constexpr int IDC_MSGBOX_OK = 1627;
constexpr int IDC_MSGBOX_CANCEL = 1352;
constexpr int IDC_MSGBOX_ICON = 1628;

class CMyMessageBox : public CDialog {
public:
    CMyMessageBox();
    ~CMyMessageBox() override;

    // caption empty: the application title. owner null: the main window.
    int Show(std::u16string_view caption, CWnd* owner, MsgIcon icon, std::u16string_view text, unsigned type);
    int ShowCentered(std::u16string_view caption, CWnd* owner, MsgIcon icon, std::u16string_view text, unsigned type,
                     const Rect& centre);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    const MessageMap* GetMessageMap() const override;

    std::u16string caption;
    std::u16string text;
    unsigned type = MB_OK;
    MsgIcon icon = MsgIcon::None;
    CWnd* owner = nullptr;
    const Rect* centre = nullptr;
    // Set when a newer box closed this one: its IDCANCEL is no answer of the
    // user's (Esc and the close box are).
    bool closedByProgram = false;
    double scale = 1.0;
    int textHeight = 0;
    // The box's size over the scale when it was laid out; a later resize (a
    // change of the screen's dots per inch) takes its scale from them.
    int baseWidth = 0, baseHeight = 0;
    bool laidOut = false;

private:
    intptr_t DoModal() override;
    void OnButtonOk();
    void OnButtonCancel();
    void Layout();
    // After the layout a new size rescales the icon and the text; the buttons
    // stay where they are.
    LRESULT OnSize(WPARAM, LPARAM lp);
    // The text beside the icon at the current scale: centred on the icon when it
    // was shorter than the icon at the layout, cut at 1000 pixels.
    void PlaceText();

    QLabel* textLabel_ = nullptr;
    int sizeWidth_ = 0, sizeHeight_ = 0;
};

// The box on screen, or null.
CMyMessageBox* ActiveMessageBox();

// A plain box with the application title (system style): type may carry an MB_ICON*.
int ShowSystemMessageBox(std::u16string_view text, unsigned type);

// The application title: string 0xE000 of the string table when present, else the
// title set here.
void SetAppTitle(std::u16string_view title);
std::u16string AppTitle();

// The main window that boxes without an owner centre on (may be null).
void SetMainWnd(CWnd* wnd);
CWnd* GetMainWnd();

} // namespace ui
