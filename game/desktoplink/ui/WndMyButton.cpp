/*
 * Turns mouse, key and focus messages into a click, a check state and a face number, and paints
 * the button from them. The handlers go through Press, Release and Leave, which keep pressed,
 * checked and face_ in step and then call Draw. Draw and OnPaint share Render, so an immediate
 * redraw and a paint message give the same picture. The owner hears of clicks and pointer moves
 * through Notify alone. Create has to come first: without a window Draw returns at once, though
 * the state fields still change.
 */
#include "game/desktoplink/ui/WndMyButton.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include "platform/ui/MessageMap.h"
#include "platform/ui/QtText.h"

namespace desktoplink {

namespace {

// Red sits in the lowest byte: 0x0000FF gives pure red, and 0x006000 gives green 96.
QColor ButtonColorOf(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

} // namespace

// Sizes are in unscaled pixels. A value outside the enum leaves both outputs untouched, so callers
// set them to 0 first.
void CWndMyButton::LookSize(ButtonLook look, int& width, int& height) {
    switch (look) {
    case ButtonLook::Close: width = 15, height = 15; break;
    case ButtonLook::State: width = 72, height = 25; break;
    case ButtonLook::Kind: width = 44, height = 16; break;
    case ButtonLook::Label: width = 111, height = 21; break;
    }
}

QImage CWndMyButton::Face(ButtonLook look, int face) {
    int w = 0, h = 0;
    LookSize(look, w, h);
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // Light metal at rest, brighter under the pointer, darker and inset when pressed.
    const QColor top = face == 2 ? QColor(150, 160, 175) : face == 1 ? QColor(250, 252, 255) : QColor(228, 232, 238);
    const QColor bottom = face == 2 ? QColor(200, 208, 220) : face == 1 ? QColor(205, 220, 240) : QColor(180, 188, 200);
    // A label looks the same for every face number, so it returns before the gradient and the
    // face-dependent pens.
    if (look == ButtonLook::Label) {
        image.fill(QColor(255, 214, 90));
        p.setPen(QColor(120, 80, 0));
        // A one-pixel outline covers one pixel more than the width given: for the 111-wide label,
        // 110 reaches columns 0 to 110.
        p.drawRect(0, 0, w - 1, h - 1);
        return image;
    }
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, w, h, g);
    p.setPen(face == 2 ? QColor(60, 60, 70) : QColor(90, 96, 110));
    p.drawRect(0, 0, w - 1, h - 1);
    if (look == ButtonLook::Close) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(face == 1 ? QColor(200, 30, 30) : QColor(40, 40, 48), 2));
        // For the 15 x 15 look the strokes join (4,4) to (10,10) and (4,10) to (10,4), leaving an
        // equal margin on each side.
        p.drawLine(4, 4, w - 5, h - 5);
        p.drawLine(4, h - 5, w - 5, 4);
    }
    return image;
}

// Calling this on an existing button resets checked, enabled and the face, so the owner must set
// the check again afterwards. With noCaption false, an earlier caption and its visibility survive.
bool CWndMyButton::Create(ui::CWnd* owner, double buttonScale, int x, int y, ButtonLook look, int buttonKind,
                          int buttonId, bool noCaption) {
    scale = buttonScale;
    look_ = look;
    int w = 0, h = 0;
    LookSize(look, w, h);
    owner_ = owner;
    kind = buttonKind;
    face_ = 0;
    pressed = 0;
    checked = 0;
    enabled = 1;
    id = buttonId;
    if (noCaption) hasCaption = 0;
    if (Widget()) {
        // Made again at a new scale: the same window takes its new place and size.
        MoveWindow(x, y, int(w * scale), int(h * scale));
        ShowWindow(true);
        Draw();
        return true;
    }
    // Sizes are truncated after scaling, as in the branch above: a 15-pixel side at scale 1.5
    // becomes 22.
    return CCustomWnd::Create(owner, ui::Rect{x, y, x + int(w * scale), y + int(h * scale)},
                              ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP);
}

// Empty text only switches the caption off; the stored string stays and nothing is redrawn here.
// Other text also resets the colour to black.
void CWndMyButton::SetCaption(const std::u16string& text) {
    if (text.empty()) {
        hasCaption = 0;
        return;
    }
    hasCaption = 1;
    caption = text;
    textColor = 0;
    Draw();
}

// Sends no notification, so the owner can set the state from its own message handler without
// causing another message.
void CWndMyButton::SetCheck(bool on) {
    checked = on ? 1 : 0;
    face_ = on ? 2 : 0;
    Draw();
}

// Checks neither enabled nor pressed, unlike Release, so a caller can click a greyed button this
// way.
void CWndMyButton::Click() {
    if (kind == TOGGLE) checked = !checked;
    if (kind == RADIO) checked = 1;
    Notify(2);
    ShowOverFace();
}

void CWndMyButton::Draw() {
    // A button the mode does not make has no window (and no picture to draw into).
    if (!Widget()) return;
    Render(BackBuffer());
    PresentNow();
}

void CWndMyButton::Render(QImage& buffer) const {
    QPainter p(&buffer);
    p.drawImage(QRect(0, 0, buffer.width(), buffer.height()), Face(look_, face_));
    if (!hasCaption) return;
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, int(12 * scale)));
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(enabled ? ButtonColorOf(textColor) : QColor(0x80, 0x80, 0x80));
    const QString text = ui::ToQ(caption);
    const QFontMetrics m(font);
    const int tw = m.horizontalAdvance(text), th = m.height();
    // drawText takes the baseline, hence the ascent added to the centred top. In a 72 x 25 buffer,
    // text 48 wide and 17 high with ascent 14 starts at x 12, baseline 4 + 14 = 18.
    p.drawText((buffer.width() - tw) / 2, (buffer.height() - th) / 2 + m.ascent(), text);
}

void CWndMyButton::ShowRestingFace() {
    face_ = kind != PUSH && checked ? 2 : 0;
    Draw();
}

// Also used for keyboard focus. A checked toggle or radio button keeps face 2 here, so it shows no
// hover.
void CWndMyButton::ShowOverFace() {
    if (kind == PUSH)
        face_ = pressed ? 2 : 1;
    else
        face_ = checked || pressed ? 2 : 1;
    Draw();
}

void CWndMyButton::Notify(int code) {
    // The message carries this button's address, so the button must still exist when the owner
    // handles it.
    if (owner_) owner_->PostMessage(kLinkButtonMessage, reinterpret_cast<ui::WPARAM>(this), code);
}

// Repeated key-down messages from a held key do no harm: the state is set again and no click is
// sent until Release.
void CWndMyButton::Press() {
    if (!enabled) return;
    pressed = 1;
    face_ = 2;
    Draw();
}

void CWndMyButton::Release() {
    // Needs an earlier Press, so one press gives at most one click, and a key released here but
    // pressed elsewhere gives none.
    if (!enabled || !pressed) return;
    pressed = 0;
    if (kind == TOGGLE) checked = !checked;
    if (kind == RADIO && !checked) checked = 1;
    Notify(2);
    ShowOverFace();
}

const ui::MessageMap* CWndMyButton::GetMessageMap() const {
    // Built once and shared by every button, so it can hold nothing that belongs to a single
    // instance.
    static const ui::MessageMap map = ui::MapOf<CWndMyButton>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndMyButton::OnPaint)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndMyButton::OnLButtonDown)
                                          // A second click soon after the first is
                                          // a click of its own, not half of a
                                          // double click the button has no use for.
                                          .Message(ui::WM_LBUTTONDBLCLK, &CWndMyButton::OnLButtonDown)
                                          .Message(ui::WM_LBUTTONUP, &CWndMyButton::OnLButtonUp)
                                          .Message(ui::WM_MOUSEMOVE, &CWndMyButton::OnMouseMove)
                                          .Message(ui::WM_MOUSELEAVE, &CWndMyButton::OnMouseLeave)
                                          .Message(ui::WM_KEYDOWN, &CWndMyButton::OnKeyDown)
                                          .Message(ui::WM_KEYUP, &CWndMyButton::OnKeyUp)
                                          .Message(ui::WM_SETFOCUS, &CWndMyButton::OnSetFocus)
                                          .Message(ui::WM_KILLFOCUS, &CWndMyButton::OnKillFocus);
    return &map;
}

ui::LRESULT CWndMyButton::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    Render(*reinterpret_cast<ui::PaintContext*>(lp)->buffer);
    return 0;
}

ui::LRESULT CWndMyButton::OnLButtonDown(ui::WPARAM, ui::LPARAM) {
    if (!enabled) return 0;
    Press();
    SetFocus();
    // The mouse is kept only while the user holds the button down on it, so that
    // the release is seen wherever it happens; hovering takes nothing.
    SetCapture();
    return 0;
}

ui::LRESULT CWndMyButton::OnLButtonUp(ui::WPARAM, ui::LPARAM) {
    // Done before Release, which returns early for a disabled button; the mouse is let go even if
    // the button was disabled while held.
    if (GetCapture() == this) ReleaseCapture();
    Release();
    return 0;
}

// Cancels a press as well: with pressed back at 0, a later button-up finds nothing to release and
// no click is sent.
void CWndMyButton::Leave() {
    if (GetCapture() == this) ReleaseCapture();
    Notify(0);
    face_ = kind != PUSH && checked ? 2 : 0;
    Draw();
    pressed = 0;
}

ui::LRESULT CWndMyButton::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    if (!enabled) return 0;
    const int x = ui::LoWord(lp), y = ui::HiWord(lp);
    const ui::Rect r = GetClientRect();
    // The far edges are exclusive: in a 72-wide button x 71 is inside and x 72 has left it.
    if (x < 0 || y < 0 || x >= r.right - r.left || y >= r.bottom - r.top) {
        Leave();
        return 0;
    }
    // Sent on each move inside, not just on entry; the owner uses it to move its focus index to
    // this button.
    Notify(1);
    ShowOverFace();
    return 0;
}

ui::LRESULT CWndMyButton::OnMouseLeave(ui::WPARAM, ui::LPARAM) {
    // While the button is held down the mouse is kept, and leaving shows in the moves.
    if (enabled && GetCapture() != this) Leave();
    return 0;
}

ui::LRESULT CWndMyButton::OnKeyDown(ui::WPARAM wp, ui::LPARAM) {
    if (wp == ui::VK_SPACE || wp == ui::VK_RETURN) Press();
    return 0;
}

ui::LRESULT CWndMyButton::OnKeyUp(ui::WPARAM wp, ui::LPARAM) {
    if (wp == ui::VK_SPACE || wp == ui::VK_RETURN) Release();
    return 0;
}

ui::LRESULT CWndMyButton::OnSetFocus(ui::WPARAM, ui::LPARAM) {
    ShowOverFace();
    return 0;
}

ui::LRESULT CWndMyButton::OnKillFocus(ui::WPARAM, ui::LPARAM) {
    ShowRestingFace();
    return 0;
}

} // namespace desktoplink
