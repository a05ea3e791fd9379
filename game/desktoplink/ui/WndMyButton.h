#pragma once
// A button of the desktop link's panel: a child window that draws one of three
// faces (normal, hover, pressed) stretched to its size, with an optional centred
// caption. It acts as a push button, a toggle or a radio button, follows the
// mouse (keeping it only while the user holds the button down on it), is pressed with SPACE or RETURN when it has the
// focus, and tells its owner everything with one posted message, kLinkButtonMessage, whose wParam is the button and
// lParam 0 (the pointer left it), 1 (the pointer is over it) or 2 (it was clicked).
#include <QImage>
#include <cstdint>
#include <string>

#include "platform/ui/CustomWnd.h"

namespace desktoplink {

constexpr unsigned kLinkButtonMessage = ui::WM_APP + 3;

// The looks of the panel's buttons and their size at scale 1.
enum class ButtonLook {
    Close, // 15 x 15
    State, // 72 x 25, the two state buttons
    Kind,  // 44 x 16, the display kinds and the toggle
    Label, // 111 x 21, engine play's label
};

class CWndMyButton : public ui::CCustomWnd {
public:
    enum Kind : int { PUSH = 0, TOGGLE = 1, RADIO = 2 };

    // Makes (or makes again) the button at (x, y) of owner, its size the look's
    // size times scale.
    bool Create(ui::CWnd* owner, double scale, int x, int y, ButtonLook look, int kind, int id, bool noCaption);
    void SetCaption(const std::u16string& text);
    void SetCheck(bool on);
    void SetEnabled(bool on) { enabled = on; }
    // A click without the mouse: the toggle or radio rule, the notification, the
    // pointer-over face.
    void Click();
    // Draws the current face now.
    void Draw();
    // The face shown when the button is at rest (no pointer, no focus).
    void ShowRestingFace();

    // Which of the three faces is shown: 0 normal, 1 hover, 2 pressed.
    int CurrentFace() const { return face_; }

    int id = 0;
    int checked = 0;
    double scale = 1.0;
    uint32_t textColor = 0; // COLORREF
    int kind = PUSH;
    int enabled = 1;
    std::u16string caption;
    int hasCaption = 0;
    int pressed = 0;

    const ui::MessageMap* GetMessageMap() const override;

    // The three faces of a look at a size (normal, hover, pressed).
    static QImage Face(ButtonLook look, int face);
    static void LookSize(ButtonLook look, int& width, int& height);

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnMouseLeave(ui::WPARAM, ui::LPARAM);
    void Leave();
    ui::LRESULT OnKeyDown(ui::WPARAM wp, ui::LPARAM);
    ui::LRESULT OnKeyUp(ui::WPARAM wp, ui::LPARAM);
    ui::LRESULT OnSetFocus(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKillFocus(ui::WPARAM, ui::LPARAM);
    void Press();
    void Release();
    void ShowOverFace();
    void Notify(int code);
    void Render(QImage& buffer) const;

    ButtonLook look_ = ButtonLook::State;
    int face_ = 0;
    ui::CWnd* owner_ = nullptr;
};

} // namespace desktoplink
