#include "Kestrivandole/BalloonBoxes.h"

#include <algorithm>

#include "game/boardview/Balloons.h"

namespace kestrivandole {

struct BalloonBoxes::Impl {
    CDlgWaitMsg wait;
    CWndTalkMess talk;
    bool talkCreated = false;
    int32_t antialias = 0;
};

BalloonBoxes::BalloonBoxes() : impl_(std::make_unique<Impl>()) {}
BalloonBoxes::~BalloonBoxes() = default;

void BalloonBoxes::SetStyle(const int32_t* systemFields, int32_t antialias) {
    BalloonStyle style;
    std::copy(systemFields, systemFields + 22, style.fields);
    impl_->wait.SetStyle(style);
    impl_->wait.SetAntialias(antialias);
    impl_->antialias = antialias;
}

void BalloonBoxes::ShowWait(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int timeA, int timeB,
                            int displayMs, bool blocking) {
    impl_->wait.Show(board, picture, text, timeA, timeB, displayMs, impl_->antialias, blocking);
}

void BalloonBoxes::HideWait() { impl_->wait.Hide(); }

void BalloonBoxes::ShowTalk(ui::CWnd* board, CDrawObj* picture, int x, int y, int textHeight,
                            const std::u16string& text) {
    if (!impl_->talkCreated) impl_->talkCreated = impl_->talk.Create(board, picture);
    if (impl_->talkCreated) impl_->talk.Show(x, y, textHeight, text);
}

void BalloonBoxes::HideTalk() {
    if (impl_->talkCreated) impl_->talk.Hide();
}

} // namespace kestrivandole
