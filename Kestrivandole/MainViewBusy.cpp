// The view's busy mode and cursor: what a long job or a game lost on time leaves
// the user able to do.
#include "Kestrivandole/MainView.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace kestrivandole {

namespace {

// Follows the pointer over the board while the busy cursor shows there alone:
// the player areas keep the normal cursor for their menus.
class BoardCursorWatch final : public QObject {
public:
    explicit BoardCursorWatch(std::function<void(int, int)> moved) : moved_(std::move(moved)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            moved_(p.x(), p.y());
        }
        return false;
    }

private:
    std::function<void(int, int)> moved_;
};

} // namespace

void MainView::SetBusyMode(bool on) {
    busyCursorBoardOnly_ = false;
    busyCursor_ = on;
    info_.SetListInput(!on);
    // Disabled windows take no clicks and no keys: a click on the board or a
    // double click in the panel would otherwise stop the job as a side effect.
    board_.EnableWindow(!on);
    info_.EnableWindow(!on);
    chart_.EnableWindow(!on);
    if (!on) info_.SetMenuEnabled(true);
    ApplyCursor();
}

void MainView::SetCursorMode(bool busy, bool boardOnly) {
    busyCursorBoardOnly_ = boardOnly;
    busyCursor_ = busy;
    info_.SetListInput(!busy);
    ApplyCursor();
}

bool MainView::ShowsBusyCursor(bool overBoard, int playerArea) const {
    if (!busyCursor_) return false;
    if (!busyCursorBoardOnly_) return true;
    return overBoard && playerArea == 0;
}

void MainView::ApplyCursor() {
    QWidget* view = Widget();
    QWidget* board = board_.Widget();
    if (!view || !board) return;
    // The board inherits the view's cursor: a disabled window with a cursor of its
    // own would show the normal one.
    if (ShowsBusyCursor(false, 0))
        view->setCursor(Qt::WaitCursor);
    else
        view->unsetCursor();
    if (!busyCursor_ || !busyCursorBoardOnly_) {
        board->unsetCursor();
        return;
    }
    if (!boardCursorWatch_) {
        boardCursorWatch_ = std::make_unique<BoardCursorWatch>([this](int x, int y) { ApplyBoardCursor(x, y); });
        board->installEventFilter(boardCursorWatch_.get());
    }
    const QPoint p = board->mapFromGlobal(QCursor::pos());
    ApplyBoardCursor(p.x(), p.y());
}

void MainView::ApplyBoardCursor(int x, int y) {
    if (!busyCursor_ || !busyCursorBoardOnly_) return;
    QWidget* board = board_.Widget();
    if (!board) return;
    const Qt::CursorShape shape = ShowsBusyCursor(true, board_.PlayerAreaAt(x, y)) ? Qt::WaitCursor : Qt::ArrowCursor;
    if (!board->testAttribute(Qt::WA_SetCursor) || board->cursor().shape() != shape) board->setCursor(shape);
}

} // namespace kestrivandole
