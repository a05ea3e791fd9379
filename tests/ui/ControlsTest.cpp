// The controls the programs' dialogs and panels use, driven through real input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QSlider>
#include <QStyleHints>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/LabelInk.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

// One flat colour fills the whole icon, so a test can read any pixel of it. The 16 pixels match
// the size the tests pass to SetImageList.
QIcon Dot(QColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

// Opens dlg modally, runs body inside and closes it.
void RunModal(CDialog& dlg, const std::function<void(CDialog&)>& body) {
    // Handlers left over from an earlier test would otherwise be run for this dialog.
    test::ClearModalScript();
    // The handler is queued before DoModal, which blocks until the dialog ends. A failed ASSERT in
    // body returns from body alone, so EndDialog still runs and the test does not hang.
    test::PushModal([&](CWnd& w) {
        body(static_cast<CDialog&>(w));
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    dlg.DoModal();
    // No handler left means that the dialog did open and body was run; without this a dialog that
    // never opened would pass with no checks made.
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
}

// A dialog that keeps what its controls tell it, in the order of arrival, so that a test can act
// on a control and then look at what the owner heard. Tests clear notes or scrolls before an act
// to see that act's messages alone.
class CRecorder : public CDialog {
public:
    using CDialog::CDialog;
    std::vector<NmHdr> notes;
    std::vector<std::pair<unsigned, WPARAM>> scrolls;
    std::vector<std::pair<int, int>> sizes;
    // Runs inside OnInitDialog, so it must be set before RunModal; it fills controls before the
    // body of the test sees them.
    std::function<void(CRecorder&)> init;
    // The answer to the end of a label edit. It is read when the notification arrives, so a test
    // sets it before the edit.
    bool acceptEdit = true;
    BOOL OnInitDialog() override {
        if (init) init(*this);
        return TRUE;
    }
    bool OnNotify(NmHdr& nm) override {
        // nm is the sender's own structure, so the result written here goes back to the control.
        // It is set before the copy below, which therefore holds the answer too.
        if (nm.code == TVN_ENDLABELEDIT) nm.result = acceptEdit ? 1 : 0;
        notes.push_back(nm);
        return true;
    }
    LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp) override {
        // The whole WPARAM is kept: its low word is the scroll code and its high word the thumb's
        // position, which the trackbar test takes apart.
        if (msg == WM_HSCROLL || msg == WM_VSCROLL) scrolls.emplace_back(msg, wp);
        // WM_SIZE packs the new width in the low word and the height in the high word of lp.
        if (msg == WM_SIZE) sizes.emplace_back(LoWord(uintptr_t(lp)), HiWord(uintptr_t(lp)));
        // Recording only listens: each message still goes on to the dialog's own handling.
        return CDialog::WindowProc(msg, wp, lp);
    }
    int Count(int code) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise; the count covers what came since
        // notes was last cleared.
        for (const NmHdr& nm : notes) n += nm.code == code;
        return n;
    }
};

} // namespace

// ---- report list over a model

TEST(ReportList, AMillionRowsSortAndKeepTheSelectionWithoutAWidgetItemPerRow) {
    // kOwnerData makes the list ask for its rows instead of storing them, which is what lets a
    // million rows be set by a count.
    const DialogTemplate t{910, u"", 300, 200, 9, {{Ctl::ListView, 2000, u"", 7, 7, 286, 186, kOwnerData}}};
    constexpr int kRows = 1000000;
    std::vector<int32_t> scores(kRows);
    // Unsigned arithmetic wraps, so the scores are scattered but the same on each run: item 1 gets
    // 35761 and item 2 gets 4226. They lie in 0..99999, so a million rows must hold many equal
    // scores.
    for (int i = 0; i < kRows; ++i) scores[size_t(i)] = int32_t((uint32_t(i) * 2654435761u) % 100000);
    CRecorder dlg(&t);
    RunModal(dlg, [&](CDialog& d) {
        auto& list = d.Item<CReportList>(2000);
        list.InsertColumn(0, u"番号", 80);
        list.InsertColumn(1, u"石差", 80);
        list.SetImageList({Dot(Qt::black), Dot(Qt::white)}, 16);
        // The callbacks get item numbers, not rows, and so keep giving the right answer after a
        // sort. They give the text of a cell, the image's index (0 black for even items, 1 white
        // for odd ones) and the colours.
        list.SetSource({[&](int item, int column) {
                            return column == 0 ? QString::number(item).toStdU16String()
                                               : QString::number(scores[size_t(item)]).toStdU16String();
                        },
                        [](int item) { return item % 2; },
                        [](int item, QColor& text, QColor&) {
                            // False leaves the default colours. Items 0, 3, 6 and so on are red,
                            // which the check of row 3 below relies on.
                            if (item % 3 != 0) return false;
                            text = Qt::red;
                            return true;
                        }});
        list.SetItemCount(kRows);
        ASSERT_EQ(list.GetItemCount(), kRows);
        QTreeView* v = list.View();
        EXPECT_EQ(v->model()->rowCount(), kRows);
        // Nothing is sorted yet, so row 3 still shows item 3, a multiple of three.
        EXPECT_EQ(v->model()->index(3, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        EXPECT_FALSE(v->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

        // A click selects the second row; the header click sorts by score.
        const QRect r = v->visualRect(v->model()->index(1, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        // The click on row 1 selects item 1; later checks follow this item through the sort.
        ASSERT_EQ(list.GetSelectedItems(), std::vector<int>{1});
        {
            const std::vector<NmHdr>& notes = static_cast<CRecorder&>(d).notes;
            // Makes sure that the index size() - 2 below exists.
            ASSERT_GE(notes.size(), 2u);
            EXPECT_EQ(notes[notes.size() - 2].code, LVN_ITEMCHANGED);
            EXPECT_EQ(notes.back().code, NM_CLICK) << "the click follows the change it made";
        }
        QHeaderView* h = v->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
        // The header only tells the owner which column was clicked; the sorting is the owner's
        // work, done by the call that follows.
        EXPECT_EQ(static_cast<CRecorder&>(d).notes.back().code, LVN_COLUMNCLICK);
        // The comparator is given items and returns a negative, zero or positive number. With
        // scores in 0..99999 the difference cannot overflow.
        list.SortItems([&](int a, int b) { return scores[size_t(a)] - scores[size_t(b)]; });
        // ItemAt turns a row back into its item. Equal neighbours are allowed, as scores repeat;
        // the first 999 pairs are enough to show the order.
        for (int row = 1; row < 1000; ++row)
            ASSERT_LE(scores[size_t(list.ItemAt(row - 1))], scores[size_t(list.ItemAt(row))]);
        EXPECT_EQ(list.GetSelectedItems(), std::vector<int>{1}) << "the selection stays with the item";
        // The current row must move along with the selection, or the next arrow key would start
        // from the place the item has left.
        EXPECT_EQ(v->currentIndex().row(), list.RowOf(1));
        // Column 0 shows the item's own number, so the text proves that RowOf(1) is the row where
        // item 1 is really drawn.
        EXPECT_EQ(v->model()->index(list.RowOf(1), 0).data().toString(), QStringLiteral("1"));
    });
}

// Every left click in the rows' area is a click (NM_CLICK, naming the item under
// the pointer or none), also one that leaves the selection as it was; neither a
// key that moves the selection, a right button nor a click on the header is one.
TEST(ReportList, EveryLeftClickInTheRowsIsAClickAndNothingElseIs) {
    const DialogTemplate t{916, u"", 300, 200, 9, {{Ctl::ListView, 2000, u"", 7, 7, 286, 186, kOwnerData}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& list = d.Item<CReportList>(2000);
        list.InsertColumn(0, u"番号", 80);
        // The image and colour callbacks are left empty: this list has text only.
        list.SetSource({[](int item, int) { return QString::number(item).toStdU16String(); }, {}, {}});
        list.SetItemCount(3);
        // Reversing the order makes row and item differ: a click on row 0 must name item 2, so a
        // list that reported the row would fail.
        list.SortItems([](int a, int b) { return b - a; }); // rows show items 2, 1, 0
        QTreeView* v = list.View();
        // The rectangle is looked up at each call, so it is right for the view as it stands when
        // the act runs.
        const auto rowCentre = [v](int row) { return v->visualRect(v->model()->index(row, 0)).center(); };
        // The acts run in this order on one list, and the second needs the selection that the
        // first one made. An expected {-1} is one click that names no item, while {} is no click
        // at all.
        const struct {
            const char* name;
            std::function<void()> act;
            std::vector<int> clickedItems;
        } rows[] = {
            {"a click on a row", [&] { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rowCentre(0)); }, {2}},
            {"a click on the row that is the selection",
             [&] { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rowCentre(0)); },
             {2}},
            {"a click beside the rows",
             [&] { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->viewport()->height() - 5)); },
             {-1}},
            {"a key that moves the selection", [&] { QTest::keyClick(v, Qt::Key_Down); }, {}},
            {"the right button", [&] { QTest::mouseClick(v->viewport(), Qt::RightButton, {}, rowCentre(1)); }, {}},
            {"a click on the header",
             [&] {
                 QHeaderView* h = v->header();
                 QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(5, h->height() / 2));
             },
             {}},
        };
        for (const auto& r : rows) {
            // Leaves only the notifications of the act that follows.
            rec.notes.clear();
            r.act();
            std::vector<int> clicked;
            for (const NmHdr& nm : rec.notes)
                if (nm.code == NM_CLICK) clicked.push_back(nm.item);
            // Comparing whole lists also catches a click told twice, not just a wrong item.
            EXPECT_EQ(clicked, r.clickedItems) << r.name;
        }
    });
}

// The list with its own items tells the same clicks: every left click in the rows'
// area, naming the row under the pointer or none, after the selection it made;
// not a key that moves the selection, the right button or the header.
TEST(ListControl, EveryLeftClickInTheRowsIsAClickAndNothingElseIs) {
    // Without kOwnerData the list holds its own items, and is used through CListCtrl and a
    // QTreeWidget.
    const DialogTemplate t{917, u"", 300, 200, 9, {{Ctl::ListView, 2000, u"", 7, 7, 286, 186}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& list = d.Item<CListCtrl>(2000);
        list.InsertColumn(0, u"手", 80);
        // Rows are labelled A, B and C.
        for (int i = 0; i < 3; ++i) list.InsertItem(i, std::u16string(1, char16_t(u'A' + i)));
        QTreeWidget* tree = list.Tree();
        const auto rowCentre = [tree](int row) { return tree->visualItemRect(tree->topLevelItem(row)).center(); };
        // As above, the order matters: the second act clicks the row the first has selected. Here
        // no sort is made, so the expected numbers are plain rows.
        const struct {
            const char* name;
            std::function<void()> act;
            std::vector<int> clickedRows;
        } rows[] = {
            {"a click on a row", [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(1)); }, {1}},
            {"a click on the row that is the selection",
             [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(1)); },
             {1}},
            {"a click beside the rows",
             [&] {
                 // Five pixels above the lower edge, well below the three rows, so no item lies
                 // under the pointer.
                 QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 5));
             },
             {-1}},
            {"a key that moves the selection", [&] { QTest::keyClick(tree, Qt::Key_Down); }, {}},
            {"the right button", [&] { QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, rowCentre(2)); }, {}},
            {"a click on the header",
             [&] {
                 // The header has a viewport of its own, and a click there must not pass for one
                 // in the rows.
                 QHeaderView* h = tree->header();
                 QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(5, h->height() / 2));
             },
             {}},
        };
        for (const auto& r : rows) {
            rec.notes.clear();
            r.act();
            std::vector<int> clicked;
            for (const NmHdr& nm : rec.notes)
                if (nm.code == NM_CLICK) clicked.push_back(nm.item);
            EXPECT_EQ(clicked, r.clickedRows) << r.name;
        }
        // The click comes after the change of the selection it made.
        rec.notes.clear();
        // None of the acts above clicked row 0, so this click has a selection to change and must
        // give both notifications.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowCentre(0));
        // The check stops the test before size() - 2 could run below zero.
        ASSERT_GE(rec.notes.size(), 2u);
        EXPECT_EQ(rec.notes[rec.notes.size() - 2].code, LVN_ITEMCHANGED);
        EXPECT_EQ(rec.notes.back().code, NM_CLICK);
        // The selection itself is also in place, not just announced.
        EXPECT_EQ(list.GetNextSelected(), 0);
    });
}

// A right click is the mouse's: the toolkit's context-menu event for the keyboard
// key (on the list or its viewport) gives no NM_RCLICK, the mouse's does.
TEST(ListControl, OnlyTheMouseGivesARightClick) {
    const DialogTemplate t{913, u"", 300, 200, 9, {{Ctl::ListView, 2000, u"", 7, 7, 286, 186}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& list = d.Item<CListCtrl>(2000);
        list.InsertColumn(0, u"手", 80);
        for (int i = 0; i < 3; ++i) list.InsertItem(i, std::u16string(1, char16_t(u'A' + i)));
        QTreeWidget* tree = list.Tree();
        // Selects row 1 first, so that the keyboard's event has a selected row it could wrongly be
        // taken to mean.
        uitest::ClickRow(tree, 1);
        const QPoint at = tree->visualItemRect(tree->topLevelItem(1)).center();
        // The two keyboard rows use different receivers because a context-menu event may reach the
        // list or its viewport; both must stay silent.
        const struct {
            const char* name;
            QContextMenuEvent::Reason reason;
            QWidget* target;
            size_t rightClicks;
        } rows[] = {
            {"the key on the list", QContextMenuEvent::Keyboard, tree, 0},
            {"the key on the viewport", QContextMenuEvent::Keyboard, tree->viewport(), 0},
            {"the mouse", QContextMenuEvent::Mouse, tree->viewport(), 1},
        };
        for (const auto& r : rows) {
            rec.notes.clear();
            // All three events carry the same point over row 1. Only the reason and the receiver
            // differ, so the reason must decide the result.
            QContextMenuEvent event(r.reason, at, tree->viewport()->mapToGlobal(at));
            // sendEvent delivers at once, so the notifications are complete when it returns.
            QApplication::sendEvent(r.target, &event);
            const size_t clicks = static_cast<size_t>(std::count_if(
                rec.notes.begin(), rec.notes.end(), [](const NmHdr& nm) { return nm.code == NM_RCLICK; }));
            EXPECT_EQ(clicks, r.rightClicks) << r.name;
            // Looked at only after a right click, since back() needs a list that is not empty. The
            // item is the row under the pointer.
            if (clicks) {
                EXPECT_EQ(rec.notes.back().item, 1) << r.name;
            }
        }
    });
}

// A finger held still on an edit, a list or a tree and lifted is a right click
// there; a short tap, a finger that moves or the mouse held is not.
TEST(DialogControls, ALongPressOnAnEditAListOrATreeIsARightClick) {
    // One dialog holds the three kinds of control, so the same presses can be tried on each of
    // them.
    const DialogTemplate t{914,
                           u"",
                           300,
                           260,
                           9,
                           {{Ctl::ListView, 2000, u"", 7, 7, 286, 100},
                            {Ctl::Tree, 2001, u"", 7, 112, 286, 100},
                            {Ctl::Edit, 2002, u"", 7, 220, 286, 14}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& list = d.Item<CListCtrl>(2000);
        list.InsertColumn(0, u"手", 80);
        for (int i = 0; i < 3; ++i) list.InsertItem(i, std::u16string(1, char16_t(u'A' + i)));
        auto& tree = d.Item<CTreeCtrl>(2001);
        tree.InsertItem(u"定石", 0, 0);
        QTreeWidget* listTree = list.Tree();
        auto* treeWidget = qobject_cast<QTreeWidget*>(tree.Widget());
        QWidget* edit = d.Item<CEdit>(2002).Widget();
        // Lets pending layout and paint work finish before the item rectangles below are read.
        ui::ProcessUntilIdle();

        // What reaches the widget that takes the right click.
        class MenuRequests final : public QObject {
        public:
            std::vector<QPoint> at; // global
        protected:
            // Keeps only requests with the mouse's reason. Returning false lets the event travel
            // on, so the control still reacts as it would without the filter.
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::ContextMenu &&
                    static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Mouse)
                    at.push_back(static_cast<QContextMenuEvent*>(e)->globalPos());
                return false;
            }
        };
        // Static, so the touch device is made once and used for the rest of the process.
        static QPointingDevice* finger = QTest::createTouchDevice();
        // The limits are read from the toolkit's settings rather than fixed, so the cases below
        // fit whatever values this platform has.
        const quint64 hold = static_cast<quint64>(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        const int drift = QGuiApplication::styleHints()->startDragDistance();
        // The left-button events the system makes of a finger on the screen (or,
        // with the mouse, of the mouse), at time ms.
        auto press = [](QWidget* to, QEvent::Type type, QPoint global, quint64 ms, const QPointingDevice* device) {
            const QPointF local = to->mapFromGlobal(global);
            // Qt tells the button that caused an event apart from the buttons held during it: a
            // move is caused by none but has the left one held, and a release is caused by the
            // left one with none held any more.
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, local, local, QPointF(global), button, held, Qt::NoModifier, device);
            // The time is written into the event, so a long hold needs no real waiting and does
            // not depend on the machine's speed.
            e.setTimestamp(ms);
            QApplication::sendEvent(to, &e);
        };

        // The points lie on row 1 of the list, on the tree's only item and in the middle of the
        // edit. For the first two the viewport is the receiver, as it is for real input.
        const struct {
            const char* name;
            QWidget* target;
            QPoint local;
        } controls[] = {
            {"list", listTree->viewport(), listTree->visualItemRect(listTree->topLevelItem(1)).center()},
            {"tree", treeWidget->viewport(), treeWidget->visualItemRect(treeWidget->topLevelItem(0)).center()},
            {"edit", edit, edit->rect().center()},
        };
        // With a hold of 800 ms and a drift of 10 pixels, the cases are 800 ms without movement,
        // 1000 ms with 5 pixels, a tap of 200 ms, 800 ms with 15 pixels, and the mouse for 800 ms.
        // Only the first two are right clicks.
        const struct {
            const char* name;
            quint64 heldFor;
            int moveBy;
            bool byMouse;
            size_t rightClicks;
        } presses[] = {
            {"held still", hold, 0, false, 1},
            {"held with a tremble", hold + 200, drift / 2, false, 1},
            {"a tap", hold / 4, 0, false, 0},
            {"held while moving", hold, drift + 5, false, 0},
            {"the left mouse button held", hold, 0, true, 0},
        };
        for (const auto& c : controls) {
            for (const auto& p : presses) {
                SCOPED_TRACE(std::string(c.name) + ": " + p.name);
                // A new recorder for each case, so requests cannot carry over from the case
                // before.
                MenuRequests requests;
                c.target->installEventFilter(&requests);
                rec.notes.clear();
                const QPoint at = c.target->mapToGlobal(c.local);
                const QPoint to = at + QPoint(p.moveBy, 0);
                // The device is what tells a finger from the mouse here; the events are otherwise
                // built in the same way.
                const QPointingDevice* device = p.byMouse ? QPointingDevice::primaryPointingDevice() : finger;
                // The move comes halfway through the hold: for 800 ms the events bear the times
                // 5000, 5400 and 5800.
                press(c.target, QEvent::MouseButtonPress, at, 5000, device);
                press(c.target, QEvent::MouseMove, to, 5000 + p.heldFor / 2, device);
                press(c.target, QEvent::MouseButtonRelease, to, 5000 + p.heldFor, device);
                // Lets anything the release has queued arrive before the requests are counted.
                ui::ProcessUntilIdle();
                c.target->removeEventFilter(&requests);
                ASSERT_EQ(requests.at.size(), p.rightClicks);
                if (p.rightClicks) {
                    // The right click belongs where the finger came down. In the trembling case
                    // the lift is a few pixels away, so using that point would fail.
                    EXPECT_EQ(requests.at.front(), at);
                }
                // NM_RCLICK is looked for on the list alone; for the tree and the edit the
                // context-menu event is what is checked.
                if (c.target == listTree->viewport()) {
                    const size_t clicks = static_cast<size_t>(std::count_if(
                        rec.notes.begin(), rec.notes.end(), [](const NmHdr& nm) { return nm.code == NM_RCLICK; }));
                    EXPECT_EQ(clicks, p.rightClicks);
                    if (clicks) {
                        EXPECT_EQ(rec.notes.back().item, 1);
                    }
                }
                // The edit's own menu, opened by the right click, is closed again.
                while (QWidget* popup = QApplication::activePopupWidget()) {
                    // A popup left open would take the input of the next case. Events are
                    // processed after each close, so that the loop then sees whether another popup
                    // is still there.
                    popup->close();
                    ui::ProcessUntilIdle();
                }
            }
        }
    });
}

// The rows of the table build on each other: each click starts from the selection the one before
// has left. The list must name the row that became selected, or a row still selected when the
// click took one out.
TEST(ListControl, ASelectionChangeNamesTheRowThatBecameSelected) {
    const DialogTemplate t{912, u"", 300, 200, 9, {{Ctl::ListView, 2000, u"", 7, 7, 286, 186}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& list = d.Item<CListCtrl>(2000);
        list.InsertColumn(0, u"手", 80);
        for (int i = 0; i < 6; ++i) list.InsertItem(i, std::u16string(1, char16_t(u'A' + i)));
        // A marker for the table only. It is neither a row number nor the -1 that means no row.
        constexpr int kFirstStillSelected = -2;
        // Row 3 is added with Ctrl by the second click and taken out by the same click in the last
        // line, which is the one case where the clicked row must not be named.
        struct Row {
            const char* name;
            int row;
            Qt::KeyboardModifiers mods;
            int reported;
        } rows[] = {
            {"a plain click", 1, Qt::NoModifier, 1},
            {"a row added with Ctrl", 3, Qt::ControlModifier, 3},
            {"a range with Shift names the clicked row", 5, Qt::ShiftModifier, 5},
            {"a row taken out names the first still selected", 3, Qt::ControlModifier, kFirstStillSelected},
        };
        for (const Row& r : rows) {
            rec.notes.clear();
            uitest::ClickRow(list.Tree(), r.row, r.mods);
            // The click's own NM_CLICK follows the change.
            const auto change = std::find_if(rec.notes.rbegin(), rec.notes.rend(),
                                             [](const NmHdr& nm) { return nm.code == LVN_ITEMCHANGED; });
            // The search runs from the back, so change is the last selection change of the click;
            // rend() means that none was told.
            ASSERT_NE(change, rec.notes.rend()) << r.name;
            // For the last case the expected row is asked of the list after the click, rather than
            // written down here.
            const int expected = r.reported == kFirstStillSelected ? list.GetNextSelected() : r.reported;
            EXPECT_EQ(change->item, expected) << r.name;
            // The clicked row ends up selected in every case but the last.
            EXPECT_EQ(list.IsItemSelected(r.row), r.reported != kFirstStillSelected) << r.name;
        }
        // Proves that rows were still selected at the end, so the last case compared a real row
        // and not two answers of none.
        EXPECT_GE(list.GetNextSelected(), 0);
    });
}

// ---- list box

// Only the user's choice is a change of the selection to the owner: what the
// owner does to the list itself is not told back to it.
TEST(ListBox, OnlyTheUsersChoiceNotifiesASelectionChange) {
    const DialogTemplate t{913, u"", 120, 100, 9, {{Ctl::ListBox, 2002, u"", 7, 7, 106, 86}}};
    // Counts the selection changes told to the owner and passes each command on, so the dialog
    // behaves as usual.
    class CCommands : public CDialog {
    public:
        using CDialog::CDialog;
        int changes = 0;
        bool OnCommand(int id, int code) override {
            if (id == 2002 && code == LBN_SELCHANGE) ++changes;
            return CDialog::OnCommand(id, code);
        }
    };
    CCommands dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CCommands&>(d);
        auto& list = d.Item<CListBox>(2002);
        for (const char16_t* text : {u"一", u"二", u"三"}) list.AddString(text);
        list.SetCurSel(1);
        list.SetCurSel(2);
        EXPECT_EQ(list.GetCurSel(), 2);
        // Emptying the list while row 2 is selected takes the selection away, and that too must
        // stay untold.
        list.ResetContent();
        for (const char16_t* text : {u"一", u"二", u"三"}) list.AddString(text);
        list.SetCurSel(0);
        // Covers three kinds of change by the program: setting a selection, emptying the list and
        // filling it again.
        EXPECT_EQ(rec.changes, 0) << "selections made by the program";
        auto* w = qobject_cast<QListWidget*>(list.Widget());
        ASSERT_NE(w, nullptr);
        // A real click through the viewport, the path that must notify.
        QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::NoModifier, w->visualItemRect(w->item(2)).center());
        EXPECT_EQ(list.GetCurSel(), 2);
        // Exactly one, so a click that was told twice would fail as well.
        EXPECT_EQ(rec.changes, 1) << "a click on a row";
        // Unlike SetCurSel, Choose acts on the user's behalf, so it both selects and notifies.
        list.Choose(0);
        EXPECT_EQ(list.GetCurSel(), 0);
        EXPECT_EQ(rec.changes, 2) << "a choice made for the user";
    });
}

// ---- tree

TEST(TreeControl, ImagesSelectionNotificationsAndLabelEdits) {
    // The steps share one tree and depend on their order: build, select, deselect, fill again,
    // edit, delete.
    const DialogTemplate t{911, u"", 200, 150, 9, {{Ctl::Tree, 2001, u"", 7, 7, 186, 136}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& tree = d.Item<CTreeCtrl>(2001);
        tree.SetImageList({Dot(Qt::gray), Dot(Qt::blue)}, 16);
        auto root = tree.InsertItem(u"定石", 0, 1);
        auto child = tree.InsertItem(u"虎", 0, 1, root);
        auto second = tree.InsertItem(u"兎", 0, 1, root);
        // Items are compared by handle, which checks the links to child, sibling and parent
        // without relying on texts.
        EXPECT_EQ(tree.GetChildItem(root), child);
        EXPECT_EQ(tree.GetNextSiblingItem(child), second);
        EXPECT_EQ(tree.GetParentItem(second), root);
        // Must come before the click below: a child of a closed item has no place on screen to
        // click.
        tree.Expand(root);
        EXPECT_GE(rec.Count(TVN_ITEMEXPANDED), 1);

        auto* w = qobject_cast<QTreeWidget*>(tree.Widget());
        // The item handles are the widget's own items, which is why a cast is enough to find the
        // rectangle of one.
        QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->visualItemRect(static_cast<QTreeWidgetItem*>(second)).center());
        // The control and the notification must agree on the same item.
        EXPECT_EQ(tree.GetSelectedItem(), second);
        ASSERT_GE(rec.Count(TVN_SELCHANGED), 1);
        EXPECT_EQ(rec.notes.back().treeItem, second);

        // A click beside the items leaves none selected, and says so.
        const int changes = rec.Count(TVN_SELCHANGED);
        // Four pixels above the lower edge, far below the three items shown.
        QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(w->viewport()->width() / 2, w->viewport()->height() - 4));
        EXPECT_TRUE(w->selectedItems().isEmpty());
        EXPECT_EQ(tree.GetSelectedItem(), nullptr);
        // Exactly one more change than before the click, and its item is null: losing the
        // selection is a change like any other.
        ASSERT_EQ(rec.Count(TVN_SELCHANGED), changes + 1);
        EXPECT_EQ(rec.notes.back().treeItem, nullptr);

        // In a tree filled again, the focus coming by a key makes the first item
        // current: it is the one shown selected, and the one the owner hears of.
        tree.DeleteAllItems();
        auto again = tree.InsertItem(u"定石", 0, 1);
        tree.InsertItem(u"虎", 0, 1, again);
        // Gives up the focus first, so that setFocus below is a real arrival of the focus.
        w->clearFocus();
        // Focus events go to the active window, so the dialog has to be made active before the
        // tree can get one.
        uitest::Activate(d.Widget());
        // The Tab reason makes it an arrival by key, with no click that could choose an item
        // itself.
        w->setFocus(Qt::TabFocusReason);
        // The first item must be current without any call that selected it; the checks after this
        // one depend on that.
        ASSERT_EQ(w->currentItem(), static_cast<QTreeWidgetItem*>(again));
        EXPECT_TRUE(w->currentItem()->isSelected());
        EXPECT_EQ(tree.GetSelectedItem(), again);
        EXPECT_EQ(rec.notes.back().treeItem, again);
        // Deleting the items ends the life of the old handles, so root, child and second are all
        // assigned anew before they are used again.
        tree.DeleteAllItems();
        root = tree.InsertItem(u"定石", 0, 1);
        child = tree.InsertItem(u"虎", 0, 1, root);
        second = tree.InsertItem(u"兎", 0, 1, root);

        // A refused edit keeps the old label, an accepted one takes the new.
        rec.acceptEdit = false;
        // EditLabel opens the edit, and setting the item's text stands for what the user typed.
        // The owner's answer then decides whether the label stays.
        tree.EditLabel(child);
        static_cast<QTreeWidgetItem*>(child)->setText(0, QStringLiteral("猫"));
        EXPECT_EQ(tree.GetItemText(child), u"虎");
        rec.acceptEdit = true;
        tree.EditLabel(child);
        static_cast<QTreeWidgetItem*>(child)->setText(0, QStringLiteral("猫"));
        // The same steps as before with only the answer changed, so the difference comes from
        // acceptEdit.
        EXPECT_EQ(tree.GetItemText(child), u"猫");
        // The owner is asked once for each edit, also for the one it refused.
        EXPECT_EQ(rec.Count(TVN_ENDLABELEDIT), 2);
        tree.DeleteItem(second);
        // child was followed by second alone, so after the deletion it is the last one and has no
        // next sibling.
        EXPECT_EQ(tree.GetNextSiblingItem(child), nullptr);
    });
}

// ---- trackbar, extended combo box, colour swatch, custom control, size, fonts

TEST(Trackbar, KeysAndThumbSendTheScrollCodes) {
    // Follows one slider from 50 with a range of 0 to 100: Right gives 51, Page Down adds the page
    // of 10 for 61, Home goes to 0 and End to 100.
    const DialogTemplate t{912, u"", 200, 60, 9, {{Ctl::Slider, 2002, u"", 7, 7, 186, 20}}};
    CRecorder dlg(&t);
    RunModal(dlg, [](CDialog& d) {
        auto& rec = static_cast<CRecorder&>(d);
        auto& slider = d.Item<CSliderCtrl>(2002);
        slider.SetRange(0, 100);
        slider.SetPageSize(10);
        slider.SetPos(50);
        QWidget* w = slider.Widget();
        QTest::keyClick(w, Qt::Key_Right);
        EXPECT_EQ(slider.GetPos(), 51);
        QTest::keyClick(w, Qt::Key_PageDown);
        EXPECT_EQ(slider.GetPos(), 61) << "page down moves towards the maximum";
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_End);
        std::vector<int> codes;
        for (auto& [msg, wp] : rec.scrolls) {
            // A slider that lies flat must send the horizontal message, never the vertical one.
            EXPECT_EQ(msg, WM_HSCROLL);
            codes.push_back(LoWord(wp));
        }
        // Each key: its code, then TB_ENDTRACK as it is released.
        EXPECT_EQ(codes, (std::vector<int>{TB_LINEDOWN, TB_ENDTRACK, TB_PAGEDOWN, TB_ENDTRACK, TB_TOP, TB_ENDTRACK,
                                           TB_BOTTOM, TB_ENDTRACK}));
        // The last key was End, so the position is the maximum.
        EXPECT_EQ(slider.GetPos(), 100);
        rec.scrolls.clear();
        auto* s = qobject_cast<QSlider*>(w);
        // Press, move and release of the thumb, done through the slider's own state so that the
        // test needs no pixel position of the thumb.
        s->setSliderDown(true);
        s->setSliderPosition(30);
        s->setSliderDown(false);
        ASSERT_GE(rec.scrolls.size(), 2u);
        // Read from the end, because the drag may send other codes before these two. The final
        // position comes first, with 30 in its high word, and then the end of tracking.
        EXPECT_EQ(LoWord(rec.scrolls[rec.scrolls.size() - 2].second), TB_THUMBPOSITION);
        EXPECT_EQ(HiWord(rec.scrolls[rec.scrolls.size() - 2].second), 30);
        EXPECT_EQ(LoWord(rec.scrolls.back().second), TB_ENDTRACK);
    });
}

// The widget of a combo box must cope with focus events after its control object is gone.
TEST(DialogControls, AComboBoxWidgetThatOutlivesItsControlTakesTheFocusSafely) {
    // A dialog drops its controls before its window is deleted; a focus change in
    // between reaches the box's widget alone.
    const DialogTemplate t{
        914, u"焦点", 120, 60, 9, {{Ctl::DropList, 2101, u"", 7, 7, 100, 60}, {Ctl::Edit, 2102, u"", 7, 25, 100, 12}}};
    // Makes the dialog's own step of dropping its controls callable from the test, so that the
    // time between it and the end of the window can be held open.
    struct CDropping : CDialog {
        using CDialog::CDialog;
        void DropControls() { DestroyControls(); }
    } dlg(&t);
    ASSERT_TRUE(dlg.Create(nullptr));
    // A QPointer turns null when its widget is deleted, so the test can tell a living widget from
    // a dangling address.
    QPointer<QWidget> box = dlg.GetDlgItem(2101)->Widget();
    QPointer<QWidget> edit = dlg.GetDlgItem(2102)->Widget();
    QApplication::setActiveWindow(dlg.Widget());
    // The box holds the focus before the controls go, so the first change afterwards takes it away
    // from the box.
    box->setFocus();
    dlg.DropControls();
    // The test means something only if both widgets have outlived their controls.
    ASSERT_TRUE(box && edit);
    // The box loses the focus here and gets it back on the next line, so both directions run
    // without the control.
    edit->setFocus();
    box->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), box.data());
    dlg.DestroyWindow();
}

// Filling is done in init, while the dialog starts, and the checks in the body, so they see what a
// user would find in the opened dialog.
TEST(DialogControls, ExtendedComboSwatchCustomWindowSizeAndFonts) {
    const DialogTemplate t{913,
                           u"",
                           200,
                           120,
                           9,
                           {{Ctl::DropList, 2003, u"", 7, 7, 120, 60},
                            {Ctl::ColorSwatch, 2004, u"", 7, 25, 40, 14},
                            {Ctl::Custom, 2005, u"", 60, 25, 60, 40},
                            {Ctl::Static, 2006, u"見出し", 7, 80, 100, 12}}};
    // Built on CRecorder for its record of sizes. The custom window is a member, so it lives as
    // long as the dialog object it is attached to.
    struct CSwatchDlg : CRecorder {
        using CRecorder::CRecorder;
        CCustomWnd preview;
    } dlg(&t);
    dlg.SetResizable(true);
    // Must be set before RunModal, since OnInitDialog calls it while the dialog is being opened.
    dlg.init = [&](CRecorder& d) {
        auto& combo = d.Item<CComboBox>(2003);
        combo.SetImageList({Dot(Qt::black), Dot(Qt::white)}, 16);
        combo.InsertItem(0, u"黒", 0);
        combo.InsertItem(1, u"白", 1);
        d.Item<CColorSwatch>(2004).SetColor(0x0000FF); // red, as stored
        ASSERT_TRUE(d.AttachCustom(2005, dlg.preview));
    };
    RunModal(dlg, [&](CDialog& d) {
        auto& combo = d.Item<CComboBox>(2003);
        EXPECT_EQ(combo.GetItemImage(1), 1);
        // The box remembers the window that holds the focus once it has it.
        EXPECT_EQ(combo.FocusWindow(), nullptr);
        QApplication::setActiveWindow(d.Widget());
        // Puts the focus on another control first, so that the combo box then receives it as a
        // real change.
        d.GetDlgItem(2004)->Widget()->setFocus();
        combo.Widget()->setFocus();
        EXPECT_EQ(combo.FocusWindow(), QApplication::focusWidget());
        EXPECT_EQ(combo.FocusWindow(), combo.Widget());
        EXPECT_FALSE(qobject_cast<QComboBox*>(combo.Widget())->itemIcon(1).isNull());

        auto& swatch = d.Item<CColorSwatch>(2004);
        const QIcon icon = qobject_cast<QPushButton*>(swatch.Widget())->icon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(swatch.GetColor(), 0x0000FFu);
        // Takes a size the icon really has, so the picture is not scaled before its middle pixel
        // is read, away from any border.
        const QImage face = icon.pixmap(icon.availableSizes().front()).toImage();
        // The lowest byte of the stored colour is red: 0x0000FF gives red 255, green 0 and blue 0.
        EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(255, 0, 0));

        QWidget* placeholder = d.GetDlgItem(2005)->Widget();
        // The attached window takes over the placeholder's place and parent, so the template alone
        // decides where it appears.
        EXPECT_EQ(dlg.preview.Widget()->geometry(), placeholder->geometry());
        EXPECT_EQ(dlg.preview.Widget()->parentWidget(), placeholder->parentWidget());
        EXPECT_TRUE(dlg.preview.IsWindowVisible());
        // Its parent as a program window is the dialog object itself, not merely the same widget.
        EXPECT_EQ(dlg.preview.GetParent(), &d);

        // Resizable: the template size is the least, and sizes arrive as WM_SIZE.
        EXPECT_NE(d.Widget()->minimumSize(), d.Widget()->maximumSize());
        // Grows the dialog, since the template's size is the least it can have.
        d.Widget()->resize(d.Widget()->width() + 40, d.Widget()->height() + 30);
        ASSERT_FALSE(dlg.sizes.empty());
        // The last size recorded must be the widget's present one; earlier entries may come from
        // the opening of the dialog.
        EXPECT_EQ(dlg.sizes.back(), std::make_pair(d.Widget()->width(), d.Widget()->height()));

        // A control's own font.
        d.GetDlgItem(2006)->SetFont(u"", 20, 700);
        const QFont f = d.GetDlgItem(2006)->Widget()->font();
        // The 20 asked for is a size in pixels, and the weight of 700 makes the font bold.
        EXPECT_EQ(f.pixelSize(), 20);
        EXPECT_TRUE(f.bold());
        EXPECT_NE(d.GetDlgItem(2003)->Widget()->font().pixelSize(), 20) << "only that control";
    });
}

// A static text wider than its box goes on at the next line, between words or
// between Japanese characters, and shows whole when its box is high enough; the
// no-wrap style keeps one line and cuts the text at the right edge. The layout
// check measures each the same way.
TEST(DialogControls, StaticTextsWrapWithinTheirBoxUnlessTheyMustNot) {
    // Both texts are longer than their box. The Japanese one has no blanks, so it can only wrap
    // between characters; the English one wraps between words.
    const char16_t* japanese = u"朝昼夜で異なった[挨拶]が代入されます";
    const char16_t* english = u"the greeting of the time of day is put in";
    struct Row {
        const char* name;
        const char16_t* text;
        unsigned style;
        bool wraps;
    };
    // Alignment and a sunken frame must not stop a text from wrapping. Only the rows with kNoWrap
    // expect a single line, also when it is combined with another style.
    const Row rows[] = {
        {"left, Japanese", japanese, kNone, true},
        {"left, English", english, kNone, true},
        {"centred", japanese, kCenter, true},
        {"right", japanese, kRightAlign, true},
        {"sunken", japanese, kSunken, true},
        {"no wrap", japanese, kNoWrap, false},
        {"no wrap, sunken", english, kNoWrap | kSunken, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The style is part of the template, so each row gets a template and a dialog of its own.
        // The box is the same for all, high enough for several lines.
        const DialogTemplate t{915, u"折り返し", 120, 60, 9, {{Ctl::Static, 2201, r.text, 7, 7, 60, 40, r.style}}};
        CDialog dlg(&t);
        ASSERT_TRUE(dlg.Create(nullptr));
        auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(2201)->Widget());
        ASSERT_NE(label, nullptr);
        // A text that fitted on one line would make the wrapping rows fail and the cut rows prove
        // nothing, so this is required first.
        ASSERT_GT(QFontMetrics(label->font()).horizontalAdvance(QString::fromStdU16String(r.text)),
                  label->contentsRect().width())
            << "the text is wider than its box";
        const std::vector<bool> lines = uitest::InkedLines(label);
        // The box must have room for three lines or more; this also makes sure that lines[1]
        // exists.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_TRUE(lines[0]);
        // Ink on the second line is the sign of wrapping, and its absence the sign of one line.
        EXPECT_EQ(r.wraps, bool(lines[1]));
        const int shown = uitest::InkedPixels(label);
        // The ink the text would have if nothing were cut, as the measure for what the label
        // shows.
        const int whole = uitest::InkedPixelsOfWholeText(label, QString::fromStdU16String(r.text));
        // If the whole text has 1000 inked pixels, a wrapped label must show 900 to 1100, as its
        // line breaks may change a few, and a cut one fewer than 900.
        if (r.wraps)
            EXPECT_NEAR(shown, whole, whole / 10) << "the whole text shows";
        else
            EXPECT_LT(shown, whole * 9 / 10) << "the text is cut";
        // The layout check must agree with the picture: no problem for a text that wraps and shows
        // whole, and a problem for one that is cut.
        EXPECT_EQ(r.wraps, CheckLayout(t).empty());
        // Closes this row's window before the next row opens its own.
        dlg.DestroyWindow();
    }
}
