// Input: mouse and keys become notifications to the owner; context menus, dropped
// files and tooltips.
#include <algorithm>
#include <cstring>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWidget>

namespace {

int X(ui::LPARAM lp) { return ui::LoWord(static_cast<uintptr_t>(lp)); }
int Y(ui::LPARAM lp) { return ui::HiWord(static_cast<uintptr_t>(lp)); }

constexpr size_t kTipChars = 127;

} // namespace

int CWndBoard::AreaHitTest(int x, int y) const {
    const int32_t s = cellSize_;
    auto inside = [&](const ui::Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; };
    if (frame_[FRAME_SHOW_COUNTS]) {
        if (inside(AreaRect(1, s))) return 2;
        if (inside(AreaRect(2, s))) return 3;
    }
    if (frame_[FRAME_SHOW_STATUS] && inside(AreaRect(3, s))) return 4;
    if (s > 0) {
        const int i = x / s - 1, j = y / s - 1;
        if (i >= 0 && i <= 7 && j >= 0 && j <= 7) return 0;
    }
    return 1;
}

int CWndBoard::PlayerAreaAt(int x, int y) const {
    const int32_t s = cellSize_;
    auto inside = [&](const ui::Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; };
    if (inside(AreaRect(1, s))) return 1;
    if (inside(AreaRect(2, s))) return 2;
    return 0;
}

int CWndBoard::PlayerAreaAtCursor() const {
    const QWidget* w = Widget();
    if (!w) return 0;
    const QPoint p = w->mapFromGlobal(QCursor::pos());
    return PlayerAreaAt(p.x(), p.y());
}

void CWndBoard::SetInputEnabled(int32_t enabled) {
    inputEnabled_ = enabled;
    // The window refuses a drop meanwhile, so the pointer shows that it is not taken.
    if (QWidget* w = Widget()) w->setAcceptDrops(enabled != 0);
}

void CWndBoard::PostBoardInput(int32_t hit, int32_t flag) {
    PostEvent([hit, flag](IBoardEvents& e) {
        if (flag)
            e.OnBoardInputRelease(hit);
        else
            e.OnBoardInputPress(hit);
    });
}

void CWndBoard::RepostPress() {
    if (leftDown_) PostPress(lastHit_, rightDown_);
}

void CWndBoard::SetSquareTip(int index, std::u16string_view text) {
    if (index < 0 || index > 63) return;
    const size_t end = std::min(text.find(u'\0'), text.size());
    squares_[index].tip = std::u16string(text.substr(0, std::min(end, kTipChars)));
    if (created_) SetToolText(100 + index, squares_[index].tip);
}

void CWndBoard::ClearSquareTips() {
    for (int i = 0; i < 64; ++i) {
        squares_[i].tip.clear();
        if (created_) SetToolText(100 + i, u"");
    }
}

std::u16string CWndBoard::ToolText(int tool) {
    if (tool >= 100 && tool < 164) return squares_[tool - 100].tip;
    if (tool == 3) return frame_[FRAME_SHOW_STATUS] ? std::u16string(GetStatusText()) : std::u16string();
    if ((tool == 1 || tool == 2) && frame_[FRAME_SHOW_COUNTS]) {
        const CPlayer* p = players_[tool - 1];
        if (!p) return {};
        const char16_t* kind = u"";
        int peerKind = 0, flags = 0, value = 0;
        switch (p->kind) {
        case PLAYER_HUMAN: kind = u"Human"; break;
        case PLAYER_COMPUTER: kind = u"Computer"; break;
        case PLAYER_NETWORK:
            Host().GetPeerInfo(*p, peerKind, flags, value);
            kind = peerKind == 0 ? u"NetHuman" : peerKind == 1 ? u"NetComputer" : peerKind == 4 ? u"SrvComputer" : u"";
            break;
        default: break;
        }
        return p->handle + u" (" + kind + u")";
    }
    return {};
}

void CWndBoard::UpdateToolRects(int32_t s) {
    if (!created_) return;
    for (int tool : {1, 2, 3}) SetToolRect(tool, AreaRect(tool, s));
    for (int i = 0; i < 64; ++i) {
        const int c = i % 8, r = i / 8;
        SetToolRect(100 + i, ui::Rect{(c + 1) * s, (r + 1) * s, (c + 2) * s, (r + 2) * s});
    }
}

void CWndBoard::ShowContextMenu(int x, int y) {
    int submenu = -1;
    const int area = AreaHitTest(x, y);
    if (area == 0) {
        submenu = 0;
    } else if (area == 1) {
        submenu = 1;
    } else if (area == 4) {
        submenu = 2;
    } else {
        CPlayer* p = players_[area == 2 ? 0 : 1];
        contextPlayer_ = p;
        if (!p) return;
        if (p->kind == PLAYER_COMPUTER) {
            submenu = 3;
        } else if (p->kind == PLAYER_NETWORK) {
            int kind = 0, flags = 0, value = 0;
            Host().GetPeerInfo(*p, kind, flags, value);
            if (!(flags & 0x80))
                submenu = kind == 4 ? 5 : 4;
            else if (value != 0)
                submenu = 6;
        }
    }
    if (submenu < 0) return;
    QPoint global(x, y);
    if (const QWidget* w = Widget()) global = w->mapToGlobal(QPoint(x, y));
    Host().TrackBoardMenu(submenu, global.x(), global.y());
}

void CWndBoard::PressArea(int area, bool previous) {
    const int side = area == 2 ? 1 : 2;
    Side& sd = sides_[side - 1];
    areaPress_ = side;
    SetPlayerFace(side, previous ? sd.previousFace : sd.face);
    Present();
    const ui::Rect r = AreaRect(side, cellSize_);
    Host().ShowTalkBalloon(r.left + static_cast<int>(0.8 * cellSize_), r.top, previous ? sd.previousTalk : sd.talk,
                           35 * cellSize_ / 100);
}

void CWndBoard::ReleaseAreas() {
    SetPlayerFace(1, 0);
    SetPlayerFace(2, 0);
    Present();
    Host().HideTalkBalloon();
    areaPress_ = 0;
}

ui::LRESULT CWndBoard::OnLButtonDown(ui::WPARAM, ui::LPARAM lp) {
    const int x = X(lp), y = Y(lp);
    SetFocus();
    if (boardInput_) {
        PostEvent([hit = HitTest(x, y)](IBoardEvents& e) { e.OnBoardInputPress(hit); });
        return 0;
    }
    leftDown_ = 1;
    SetCapture();
    const int area = AreaHitTest(x, y);
    if (area == 2 || area == 3) {
        PressArea(area, false);
        return 0;
    }
    lastHit_ = HitTest(x, y);
    if (inputEnabled_) PostPress(lastHit_, rightDown_);
    return 0;
}

ui::LRESULT CWndBoard::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    // A drag that began on a player's area posts the squares it reaches too.
    if (boardInput_ || !leftDown_ || rightDown_ || !inputEnabled_) return 0;
    const int32_t h = HitTest(X(lp), Y(lp));
    if (h != lastHit_ && h >= 0) PostPress(h, false);
    lastHit_ = h;
    return 0;
}

ui::LRESULT CWndBoard::OnRButtonDown(ui::WPARAM, ui::LPARAM lp) {
    if (boardInput_) return 0;
    if (!leftDown_) {
        // A press of its own: a right button still counted from a chord whose
        // release went elsewhere is up by now.
        rightDown_ = 0;
        return 0;
    }
    rightDown_ = 1;
    const int x = X(lp), y = Y(lp);
    const int area = AreaHitTest(x, y);
    if (area == 2 || area == 3) {
        PressArea(area, true);
        return 0;
    }
    if (inputEnabled_) {
        lastHit_ = HitTest(x, y);
        PostPress(lastHit_, true);
    }
    return 0;
}

ui::LRESULT CWndBoard::OnRButtonUp(ui::WPARAM, ui::LPARAM lp) {
    if (boardInput_) {
        PostEvent([hit = HitTest(X(lp), Y(lp))](IBoardEvents& e) { e.OnBoardInputRelease(hit); });
        return 0;
    }
    OnRightButtonReleased(X(lp), Y(lp));
    return 0;
}

void CWndBoard::OnRightButtonReleased(int x, int y) {
    if (!rightDown_) {
        ShowContextMenu(x, y);
        return;
    }
    rightDown_ = 0;
    if (areaPress_) {
        if (leftDown_)
            PressArea(areaPress_ == 1 ? 2 : 3, false);
        else
            ReleaseAreas();
        return;
    }
    if (inputEnabled_ && leftDown_) {
        lastHit_ = HitTest(x, y);
        PostPress(lastHit_, false);
    }
}

ui::LRESULT CWndBoard::OnLButtonUp(ui::WPARAM, ui::LPARAM lp) {
    // A release without a press here (pressed elsewhere, released over the board)
    // does nothing.
    if (boardInput_ || !leftDown_) return 0;
    ReleaseCapture();
    if (areaPress_) {
        ReleaseAreas();
    } else if (inputEnabled_) {
        lastHit_ = HitTest(X(lp), Y(lp));
        PostEvent([square = lastHit_](IBoardEvents& e) { e.OnBoardRelease(square); });
    }
    // The right button stays counted: its release ends the chord and opens nothing.
    leftDown_ = 0;
    return 0;
}

// ---- touch ----

// Takes the board's touch events: accepted, so the window system makes no mouse
// events of them, and the board works a single finger as the mouse itself.
class CWndBoard::TouchWatch final : public QObject {
public:
    TouchWatch(QWidget* w, CWndBoard& board) : QObject(w), board_(board) {
        w->setAttribute(Qt::WA_AcceptTouchEvents);
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            board_.OnTouch(*static_cast<QTouchEvent*>(e));
            e->accept();
            return true;
        default: return false;
        }
    }

private:
    CWndBoard& board_;
};

void CWndBoard::WatchTouch() {
    if (QWidget* w = Widget(); w && !touchWatch_) touchWatch_ = new TouchWatch(w, *this);
}

void CWndBoard::OnTouch(const QTouchEvent& e) {
    if (e.type() == QEvent::TouchBegin) touch_ = TouchState{};
    if (e.type() == QEvent::TouchCancel) {
        CancelTouchPress();
        touch_ = TouchState{};
        return;
    }
    const QList<QEventPoint>& points = e.points();
    if (points.isEmpty()) return;
    const int slop = QGuiApplication::styleHints()->startDragDistance();
    for (const QEventPoint& p : points)
        if (p.state() != QEventPoint::Stationary && (p.position() - p.pressPosition()).manhattanLength() > slop)
            touch_.moved = true;
    const int before = touch_.fingers;
    touch_.fingers = std::max(touch_.fingers, static_cast<int>(points.size()));
    if (touch_.fingers == 1) {
        // The press waits for the finger to move or lift: held still, it is a
        // right click. In board-input mode a press edits the square at once, so
        // a second finger that may still come finds nothing edited either.
        const QPoint at = points.front().position().toPoint();
        if (e.type() == QEvent::TouchBegin)
            touchMouse_.Down(at.x(), at.y());
        else if (e.type() == QEvent::TouchEnd)
            touchMouse_.Up(at.x(), at.y());
        else
            touchMouse_.Move(at.x(), at.y());
    } else if (before < 2) {
        // The second finger: a gesture begins where the fingers went down.
        CancelTouchPress();
        for (int i = 0; i < 2; ++i) {
            const QPoint at = points[i].pressPosition().toPoint();
            touch_.x[i] = at.x();
            touch_.y[i] = at.y();
        }
    }
    if (e.type() != QEvent::TouchEnd) return;
    if (touch_.fingers == 2 && !touch_.moved) {
        tapX_ = (touch_.x[0] + touch_.x[1]) / 2;
        tapY_ = (touch_.y[0] + touch_.y[1]) / 2;
        SetTimer(kBoardTwoFingerTapTimer, 1);
    }
    touch_ = TouchState{};
}

void CWndBoard::CancelTouchPress() {
    if (!touchMouse_.Abandon()) return;
    if (!leftDown_) return;
    ReleaseCapture();
    if (areaPress_) ReleaseAreas();
    leftDown_ = 0;
}

ui::LRESULT CWndBoard::OnKeyUp(ui::WPARAM wp, ui::LPARAM) {
    if (static_cast<int>(wp) != ui::VK_APPS) return 0;
    QPoint global = QCursor::pos();
    Host().TrackBoardMenu(0, global.x(), global.y());
    return 0;
}

// ---- dropped files ----

bool CWndBoard::TakesFileNow() const { return inputEnabled_ && (!events_ || events_->TakesFileDrops()); }

// Refuses a file dragged over the board while it takes none: the window's drop
// switch follows the input flag alone, which stays on in waits that keep clicks.
// The entry is still taken, with no action, so that the board stays the drag's
// target and answers every move: a file held over the board is taken as soon
// as the wait ends.
class CWndBoard::DragWatch final : public QObject {
public:
    DragWatch(QWidget* w, const CWndBoard& board) : QObject(w), board_(board) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove) return false;
        if (board_.TakesFileNow()) return false;
        if (e->type() == QEvent::DragEnter) {
            static_cast<QDragEnterEvent*>(e)->setDropAction(Qt::IgnoreAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }

private:
    const CWndBoard& board_;
};

void CWndBoard::WatchDrags() {
    if (QWidget* w = Widget(); w && !dragWatch_) dragWatch_ = new DragWatch(w, *this);
}

ui::LRESULT CWndBoard::OnDropFiles(ui::WPARAM, ui::LPARAM lp) {
    const auto* files = reinterpret_cast<const ui::DroppedFiles*>(lp);
    if (!files || files->empty() || !TakesFileNow()) return 0;
    PostEvent([path = files->front()](IBoardEvents& e) { e.OnFileDropped(path); });
    return 0;
}
