// Talk: the players' phrases in the talk balloon or the message child, the faces
// in the status row that change with them, and the wait-message balloon.
#include <algorithm>
#include <chrono>
#include <thread>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"

namespace {

constexpr size_t kTalkChars = 31;

bool HasPicture(const CPlayer* p, int n) {
    if (!p || n < 0 || n >= kPlayerPictureSlots) return false;
    const PlayerPicture& pic = p->pictures[n];
    return pic.kind >= 0 && pic.width > 0 && pic.height > 0 &&
           pic.pixels.size() == static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
}

// The picture of slot n with its key colour (a COLORREF below 0x1000000) as the
// transparent one: its clear pixels take that colour too. A picture without a key
// colour gets one it does not use, so only its clear pixels are keyed out. A blank
// 64 x 64 bitmap, all of it transparent, when there is no picture.
CBitmap FacePicture(const CPlayer* p, int n, uint32_t& key) {
    CBitmap bitmap;
    if (!HasPicture(p, n)) {
        bitmap.Create(64, 64);
        key = 0x000000; // the blank picture is all key: no face is drawn
        return bitmap;
    }
    const PlayerPicture& pic = p->pictures[n];
    bitmap.Create(pic.width, pic.height);
    PixelSurface s = bitmap.Surface();
    CBmpUtil::BlendPixels(s, 0, 0, pic.width, pic.height, pic.pixels.data(), 1.0);
    key = CBmpUtil::FindUnusedColor(&bitmap, 0, nullptr);
    for (size_t i = 0; i < pic.pixels.size(); ++i) bitmap.Data()[i] = SwapRedBlue(key);
    CBmpUtil::BlendPixels(s, 0, 0, pic.width, pic.height, pic.pixels.data(), 1.0);
    const uint32_t own = static_cast<uint32_t>(pic.id);
    if (own < 0x1000000u) {
        const uint32_t clear = SwapRedBlue(key), keyed = SwapRedBlue(own);
        for (size_t i = 0; i < pic.pixels.size(); ++i) {
            uint32_t& v = bitmap.Data()[i];
            const uint32_t src = pic.pixels[i];
            if ((v & 0xFFFFFFu) == clear || ((src >> 24) != 0 && (src & 0xFFFFFFu) == keyed)) v = keyed;
        }
        key = own;
    }
    return bitmap;
}

} // namespace

const std::u16string& CWndBoard::TalkText(int side, bool previous) const {
    const Side& sd = sides_[side == 1 ? 0 : 1];
    return previous ? sd.previousTalk : sd.talk;
}

int32_t CWndBoard::FaceIndex(int side, bool previous) const {
    const Side& sd = sides_[side == 1 ? 0 : 1];
    return previous ? sd.previousFace : sd.face;
}

void CWndBoard::RebuildFacesIfStale() {
    if (!facesStale_.exchange(0)) return;
    SetPlayerFace(1, 0);
    SetPlayerFace(2, 0);
}

void CWndBoard::SetPlayerFace(int side, int index) {
    const CPlayer* p = players_[side == 1 ? 0 : 1];
    uint32_t key = kNoKeyColor;
    const CBitmap picture = FacePicture(p, index, key);
    const int32_t layer = side == 1 ? BOARDLAYER_PLAYER_BLACK : BOARDLAYER_PLAYER_WHITE;
    const int32_t size = std::max(1, 62 * static_cast<int32_t>(cellSize_) / 100);
    canvas_.SetLayerFromBitmap(layer, size, size, 3, key, picture, false);
    canvas_.OverlayBitmap(layer, key, picture);
    DrawPlayerFace(side);
}

void CWndBoard::DrawPlayerFace(int side) {
    if (!frame_[FRAME_SHOW_COUNTS] || !created_ || stretch_.load() || paused_.load()) return;
    const int32_t s = cellSize_;
    const int x = (side == 1 ? s : 3 * s) + 90 * s / 100, y = 9 * s + 22 * s / 100;
    const int32_t layer = side == 1 ? BOARDLAYER_PLAYER_BLACK : BOARDLAYER_PLAYER_WHITE;
    if (sides_[side == 1 ? 0 : 1].indicator == 0)
        canvas_.DrawLayerAt(layer, x, y, true);
    else
        canvas_.DrawLayerShadow(layer, x, y, 0.8, true);
}

void CWndBoard::SetIndicator(int side, int32_t value) {
    if (side != 1 && side != 2) return;
    sides_[side - 1].indicator = value;
    DrawPlayerFace(side);
    Present();
}

void CWndBoard::ShowTalk(int side, std::u16string_view text, int timeMs, bool balloon, int32_t value) {
    std::u16string t(text.substr(0, std::min(text.size(), kTalkChars)));
    const int idx = side == 1 ? 0 : 1;
    const int sideNo = idx + 1;
    Side& sd = sides_[idx];
    sd.previousTalk = sd.talk;
    sd.previousFace = sd.face;
    int n = 0;
    if (!t.empty() && t[0] == u'&') {
        // Only the characters present are removed: a lone "&" leaves an empty text.
        if (t.size() >= 2) {
            n = t[1] >= u'0' && t[1] <= u'9' ? t[1] - u'0' : 0;
            t.erase(0, 2);
        } else {
            t.clear();
        }
    }
    if (!HasPicture(players_[idx], n)) n = 0;
    sd.talk = t;
    sd.face = n;

    const bool talkOn = talkOption_ ? *talkOption_ != 0 : true;
    if (timeMs <= 0 || !talkOn) {
        if (value != 0) PostEvent([value](IBoardEvents& e) { e.OnTalkClosed(value); });
        return;
    }
    const int32_t s = cellSize_;
    if (balloon) {
        if (!frame_[FRAME_SHOW_COUNTS]) {
            if (value != 0) PostEvent([value](IBoardEvents& e) { e.OnTalkClosed(value); });
            return;
        }
        SetPlayerFace(sideNo, n);
        Present();
        const ui::Rect r = AreaRect(sideNo, s);
        Host().ShowTalkBalloon(r.left + static_cast<int>(0.8 * s), r.top, t, 35 * s / 100);
        if (value == 0) {
            // A phrase without a close value holds what follows for its time: it is
            // painted first, since no paint runs while the thread waits.
            Host().PaintBalloonsNow();
            std::this_thread::sleep_for(std::chrono::milliseconds(timeMs));
            Host().HideTalkBalloon();
            return;
        }
        sd.pending = value;
        SetTimer(idx == 0 ? 2 : 3, static_cast<unsigned>(timeMs));
        return;
    }
    // Only sides 1 and 2 speak with the indicator; another side's phrase shows as
    // white's without shading its face.
    if (side == 1 || side == 2) sd.indicator = 1;
    DrawPlayerFace(sideNo);
    Present();
    uint32_t key = kNoKeyColor;
    const CBitmap picture = FacePicture(players_[idx], n, key);
    Host().ShowMessageChild(t, picture, key);
    if (value == 0) {
        Host().PaintBalloonsNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(timeMs));
        Host().HideMessageChild();
        sd.indicator = 0;
        DrawPlayerFace(sideNo);
        Present();
        return;
    }
    sd.pending = value;
    SetTimer(idx == 0 ? 0 : 1, static_cast<unsigned>(timeMs));
}

void CWndBoard::OnTimer(unsigned id) {
    if (id == kBoardTwoFingerTapTimer) {
        // Without a pressed right button this opens the context menu of the point.
        KillTimer(id);
        OnRightButtonReleased(tapX_, tapY_);
        return;
    }
    if (id > 3) return;
    KillTimer(id);
    const int idx = static_cast<int>(id % 2);
    Side& sd = sides_[idx];
    const int32_t value = sd.pending;
    sd.pending = 0;
    if (id <= 1) {
        Host().HideMessageChild();
        sd.indicator = 0;
        DrawPlayerFace(idx + 1);
        Present();
    } else {
        SetPlayerFace(idx + 1, 0);
        Present();
        Host().HideTalkBalloon();
    }
    if (value != 0) PostEvent([value](IBoardEvents& e) { e.OnTalkClosed(value); });
}

void CWndBoard::ClearIndicators() {
    if (Widget())
        for (unsigned id = 0; id < 4; ++id) KillTimer(id);
    Host().HideMessageChild();
    for (int side = 1; side <= 2; ++side) {
        sides_[side - 1].indicator = 0;
        sides_[side - 1].pending = 0;
        DrawPlayerFace(side);
        Present();
    }
    SetPlayerFace(1, 0);
    SetPlayerFace(2, 0);
    Present();
    Host().HideTalkBalloon();
}

void CWndBoard::ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking) {
    Host().HideWaitMessage();
    Host().ShowWaitMessage(text, timeA, timeB, displayMs, blocking);
    if (blocking) Present();
}

void CWndBoard::HideWaitMessage() {
    Host().HideWaitMessage();
    Present();
}
