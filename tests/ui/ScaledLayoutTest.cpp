#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <string>

#include "platform/ui/ScaledLayout.h"

namespace {

// A control's edges follow the window at every width and height: each is the whole
// part of its first place times the new size over the first, also where that comes
// out a whole number of pixels.
TEST(ScaledLayout, EdgesAreTheWholePartAtEverySize) {
    QWidget host;
    host.resize(400, 350);
    auto* control = new QWidget(&host);
    const QRect first(100, 150, 100, 50); // edges at 100, 200 of 400 and 150, 200 of 350
    control->setGeometry(first);
    ui::CScaledLayout layout;
    layout.Capture(&host, 400, 350);
    auto whole = [](int v, int to, int from) { return int(int64_t(v) * to / from); };
    int wrong = 0;
    std::string example;
    for (int size = 1; size <= 2000; ++size) {
        layout.Apply(size, size);
        const QRect at = control->geometry();
        const QRect want(QPoint(whole(first.left(), size, 400), whole(first.top(), size, 350)),
                         QPoint(whole(first.left() + first.width(), size, 400) - 1,
                                whole(first.top() + first.height(), size, 350) - 1));
        if (at == want) continue;
        if (wrong++ == 0) example = std::to_string(size);
    }
    EXPECT_EQ(wrong, 0) << "first at " << example;
}

} // namespace
