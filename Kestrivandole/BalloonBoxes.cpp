/*
 * Stands between the main program and three windows over the board: the wait message, the message
 * window and the talk balloon, all held in Impl. The message window and the balloon are created at
 * their first showing, and a flag for each makes hiding, redrawing and the like do nothing before
 * that. The wait message has no such flag; where it matters it is asked whether it is open. Styles
 * are pushed in from the design, apart from the wait message's antialias value, which is also kept
 * and handed over at each showing.
 */
#include "Kestrivandole/BalloonBoxes.h"

#include <algorithm>

#include "game/boardview/Balloons.h"

namespace kestrivandole {

struct BalloonBoxes::Impl {
    // The message section of a design, as the two windows take it.
    struct MessStyle {
        int32_t fields[12] = {64, 50, 0, 64, 50, 0, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF};
        int32_t antialias = 0;
    };

    CDlgWaitMsg wait;
    CWndTalkMess talk;
    CWndChildMess mess;
    bool talkCreated = false;
    bool messCreated = false;
    int32_t antialias = 0;
    MessStyle style;

    void ApplyStyle(CWndChildMess& to) const {
        to.SetOpacity(style.fields[0], style.antialias);
        // The fields are stored signed, and colours are cast back to unsigned with their bits
        // unchanged.
        to.SetTextStyle(static_cast<uint32_t>(style.fields[6]), style.fields[1]);
        to.SetBoxStyle(static_cast<uint32_t>(style.fields[7]), static_cast<uint32_t>(style.fields[8]), style.fields[2]);
    }
    void ApplyStyle(CWndTalkMess& to) const {
        to.SetOpacity(style.fields[3], style.antialias);
        to.SetTextStyle(static_cast<uint32_t>(style.fields[9]), style.fields[4]);
        to.SetBoxStyle(static_cast<uint32_t>(style.fields[10]), static_cast<uint32_t>(style.fields[11]),
                       style.fields[5]);
    }
};

BalloonBoxes::BalloonBoxes() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr can only delete Impl where its type is complete; the header
// merely declares it.
BalloonBoxes::~BalloonBoxes() = default;

// Exactly 22 values are read with no length passed, so the caller's array must hold at least that
// many.
void BalloonBoxes::SetStyle(const int32_t* systemFields, int32_t antialias) {
    BalloonStyle style;
    std::copy(systemFields, systemFields + 22, style.fields);
    impl_->wait.SetStyle(style);
    impl_->wait.SetAntialias(antialias);
    impl_->antialias = antialias;
}

void BalloonBoxes::SetMessStyle(const int32_t* messFields, int32_t antialias) {
    // Reads exactly 12 values; the copy is made first because both ApplyStyle calls below take
    // their values from it.
    std::copy(messFields, messFields + 12, impl_->style.fields);
    impl_->style.antialias = antialias;
    // Both take effect at their next showing.
    impl_->ApplyStyle(impl_->mess);
    impl_->ApplyStyle(impl_->talk);
}

void BalloonBoxes::ShowWait(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int timeA, int timeB,
                            int displayMs, bool blocking) {
    impl_->wait.Show(board, picture, text, timeA, timeB, displayMs, impl_->antialias, blocking);
}

void BalloonBoxes::HideWait() { impl_->wait.Hide(); }

void BalloonBoxes::SuspendWait() {
    if (impl_->wait.IsOpen()) impl_->wait.ShowWindow(false);
}

void BalloonBoxes::RebuildWait() { impl_->wait.Rebuild(); }

void BalloonBoxes::WaitBoardChanged(const ui::Rect& rect, bool whole) {
    CDlgWaitMsg& wait = impl_->wait;
    if (!wait.IsOpen()) return;
    // With the message's left edge at 100, a change whose right edge is 100 counts as touching,
    // and one that ends at 99 does not.
    const ui::Rect w = wait.WindowRect();
    // Touching counts: a rectangle that only meets the message's edge still
    // takes the board under it again.
    const bool apart = rect.right < w.left || w.right < rect.left || rect.bottom < w.top || w.bottom < rect.top;
    // The message shows the board through its shadow: a change under it is
    // taken again, not only repainted over.
    if (whole || !apart) wait.Recapture();
}

ui::CWnd* BalloonBoxes::WaitWindow() { return &impl_->wait; }

void BalloonBoxes::ShowTalk(ui::CWnd* board, CDrawObj* picture, int x, int y, int textHeight,
                            const std::u16string& text) {
    // A failed creation is tried again at the next showing. After a success, the board and picture
    // of later calls are not used: the balloon stays with those it was created with.
    if (!impl_->talkCreated) impl_->talkCreated = impl_->talk.Create(board, picture);
    if (impl_->talkCreated) impl_->talk.Show(x, y, textHeight, text);
}

void BalloonBoxes::HideTalk() {
    if (impl_->talkCreated) impl_->talk.Hide();
}

void BalloonBoxes::ShowMessage(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, const CBitmap& face,
                               uint32_t key) {
    // As with the balloon, only the first successful showing decides the board and picture.
    if (!impl_->messCreated) impl_->messCreated = impl_->mess.Create(board, picture);
    if (impl_->messCreated) impl_->mess.Show(text, face, key);
}

void BalloonBoxes::HideMessage() {
    if (impl_->messCreated) impl_->mess.Hide();
}

void BalloonBoxes::SuspendMessage() {
    if (impl_->messCreated) impl_->mess.Suspend();
}

void BalloonBoxes::Relayout() {
    if (impl_->messCreated) impl_->mess.Relayout();
}

// The two tests differ: the message window is redrawn whenever it has a text, even if it is not
// visible at the moment, the balloon only while visible.
void BalloonBoxes::BoardChanged() {
    // The message window and the balloon show the board through them: they take
    // the changed picture under them again.
    if (impl_->messCreated && !impl_->mess.Text().empty()) impl_->mess.Redraw();
    if (impl_->talkCreated && impl_->talk.IsWindowVisible()) impl_->talk.Redraw();
}

void BalloonBoxes::PaintNow() {
    if (impl_->messCreated && impl_->mess.IsWindowVisible()) impl_->mess.UpdateWindow();
    if (impl_->talkCreated && impl_->talk.IsWindowVisible()) impl_->talk.UpdateWindow();
}

// Also null when every creation so far has failed. The window belongs to this object, so the
// pointer must not be deleted or kept beyond its life.
CWndChildMess* BalloonBoxes::Message() { return impl_->messCreated ? &impl_->mess : nullptr; }
CWndTalkMess* BalloonBoxes::Talk() { return impl_->talkCreated ? &impl_->talk : nullptr; }

} // namespace kestrivandole
