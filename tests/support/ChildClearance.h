#pragma once
// Where a dialog's child windows lie against one of them: each must lie wholly
// inside the client area, and none may meet the given window except a group box
// that frames it whole.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPoint>
#include <QRect>
#include <QSizeGrip>
#include <QWidget>

#include <ostream>
#include <string>

// Rectangles and points in failure messages as their numbers.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << "," << p.y() << ")"; }

namespace uitest {

inline std::string DescribeChild(QWidget* w) {
    const QRect r = w->geometry();
    std::string name = w->metaObject()->className();
    if (auto* box = qobject_cast<QGroupBox*>(w)) name += " \"" + box->title().toStdString() + "\"";
    return name + " at (" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height()) + ")";
}

inline void ExpectChildrenClearOf(QWidget* dialog, QWidget* kept, const std::string& when) {
    const QRect client = dialog->rect();
    const QRect keptRect = kept->geometry();
    EXPECT_TRUE(client.contains(keptRect))
        << when << ": " << DescribeChild(kept) << " in a client area of " << client.width() << "x" << client.height();
    for (QObject* o : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == kept || w->isWindow() || !w->isVisibleTo(dialog) || qobject_cast<QSizeGrip*>(w)) continue;
        const QRect r = w->geometry();
        EXPECT_TRUE(client.contains(r)) << when << ": " << DescribeChild(w) << " is cut by a client area of "
                                        << client.width() << "x" << client.height();
        if (qobject_cast<QGroupBox*>(w) && r.contains(keptRect)) continue;
        EXPECT_FALSE(r.intersects(keptRect)) << when << ": " << DescribeChild(w) << " meets " << DescribeChild(kept);
    }
}

} // namespace uitest
