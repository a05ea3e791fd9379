#pragma once
// Real input for the user-interface tests: synthetic Qt mouse and key events sent
// to the widgets, so that the code under test sees what a user's click or key does.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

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

} // namespace uitest
