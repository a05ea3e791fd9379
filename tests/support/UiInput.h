#pragma once
// Real input for the user-interface tests: synthetic Qt mouse and key events sent
// to the widgets, so that the code under test sees what a user's click or key does.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Wnd.h"

namespace uitest {

// A click on row (column 0) of a report list's view.
inline void ClickRow(QTreeWidget* tree, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, r.center());
}

// A click on the header of column.
inline void ClickHeader(QTreeWidget* tree, int column) {
    QHeaderView* h = tree->header();
    const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, h->height() / 2));
}

inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, key, mods); }

// A key to whatever has the focus in the window of w (as a user types into it).
inline void KeyToFocus(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != w->window()) target = w;
    QTest::keyClick(target, key, mods);
}

// Makes the window of w the active one, as the user's click on its title does
// (keys go to the focus widget of the active window only).
inline void Activate(QWidget* w) {
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
    QCoreApplication::processEvents();
}

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// The left button and the pointer as a window system delivers them, by screen
// point: to the top-level window under the pointer, except from a press to its
// release, while the window pressed keeps the pointer. A window that is hidden
// loses it (a system ends the grab of a window it unmaps): what follows goes to
// whatever window is under the pointer, or nowhere.
class SystemPointer final : public QObject {
public:
    SystemPointer() { qApp->installEventFilter(this); }
    ~SystemPointer() override { qApp->removeEventFilter(this); }
    SystemPointer(const SystemPointer&) = delete;
    SystemPointer& operator=(const SystemPointer&) = delete;

    void Press(QPoint global) {
        held_ = WindowAt(global);
        Deliver(held_, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    }
    void Move(QPoint global) {
        const Qt::MouseButtons buttons = down_ ? Qt::LeftButton : Qt::NoButton;
        Deliver(held_ ? held_.data() : WindowAt(global), global, buttons, Qt::NoButton, QEvent::MouseMove);
    }
    void Release(QPoint global) {
        down_ = false;
        Deliver(held_ ? held_.data() : WindowAt(global), global, Qt::NoButton, Qt::LeftButton,
                QEvent::MouseButtonRelease);
        held_ = nullptr;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && held_ && o == held_.data()) held_ = nullptr;
        return false;
    }

private:
    // Tool windows stay above the windows they belong to.
    static QWidget* WindowAt(QPoint global) {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->windowHandle() || !w->geometry().contains(global)) continue;
            if (!found || (w->windowFlags().testFlag(Qt::Tool) && !found->windowFlags().testFlag(Qt::Tool))) found = w;
        }
        return found;
    }
    void Deliver(QWidget* to, QPoint global, Qt::MouseButtons buttons, Qt::MouseButton button, QEvent::Type type) {
        if (type == QEvent::MouseButtonPress) down_ = true;
        time_ += 1000; // far apart: never a double click
        if (!to || !to->windowHandle()) return;
        qt_handleMouseEvent(to->windowHandle(), QPointF(to->mapFromGlobal(global)), QPointF(global), buttons, button,
                            type, Qt::NoModifier, time_);
        QCoreApplication::processEvents();
    }

    QPointer<QWidget> held_;
    bool down_ = false;
    int time_ = 1000000;
};

} // namespace uitest
