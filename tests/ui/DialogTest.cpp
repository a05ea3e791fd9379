/*
 * Drives dialogs, property sheets, message boxes and a report list through their modal loops and
 * checks what they show and what their members hold afterwards. A test queues a handler with
 * PushModal before it calls DoModal or Show; the handler runs with the window open and has to
 * bring about its end. A window opened inside a handler, such as a range message, needs an entry
 * of its own, pushed before the click that opens it. The script is shared state, which the
 * DialogTest fixture clears before and after a test and checks for windows too many or too few.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WindowMessages.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

// Numbers from WM_APP up are left to applications, so this one cannot collide with a system
// message.
constexpr unsigned WM_PROGRESS = WM_APP + 5;

// clang-format off
const DialogTemplate kPeriodTemplate{
    900, u"周期", 150, 60, 9,
    {
        {Ctl::Static, -1, u"周期(&T)", 7, 9, 30, 8},
        {Ctl::Edit, 1417, u"", 40, 7, 40, 12, kNumber},
        {Ctl::Spin, 1355, u"", 80, 7, 10, 12, kNone, 1417},
        {Ctl::Check, 2230, u"接続確認を定期的に行う(&P)", 7, 24, 130, 10},
        {Ctl::DefButton, IDOK, u"OK", 40, 40, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 95, 40, 50, 14},
    }};
// clang-format on

class CDlgPeriod : public CDialog {
public:
    // The template is a constant at namespace scope, so it outlives the dialogs that are given its
    // address.
    CDlgPeriod() : CDialog(&kPeriodTemplate) {}
    int period = 60;
    int periodic = 1;
    std::vector<WPARAM> progress;

    BOOL OnInitDialog() override {
        // The upper end is what stops the spin test at 9999. It is the same range that
        // DoDataExchange enforces on typed text, and the two have to be changed together.
        Item<CSpinButtonCtrl>(1355).SetRange32(1, 9999);
        return CDialog::OnInitDialog();
    }
    // One function serves both directions, from members to controls and back. The range check
    // stands behind the exchange of its field because it needs the value just read; by then
    // periodic has already been taken, even if period is refused.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Check(pDX, 2230, periodic);
        DDX_Text(pDX, 1417, period);
        DDV_MinMaxInt(pDX, period, 1, 9999);
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CDlgPeriod>(CDialog::GetMessageMap()).Message(WM_PROGRESS, &CDlgPeriod::OnProgress);
        return &map;
    }

private:
    // Keeps the values in order of arrival, which lets the test prove that posted messages were
    // neither lost nor reordered.
    LRESULT OnProgress(WPARAM wp, LPARAM) {
        progress.push_back(wp);
        return 0;
    }
};

class DialogTest : public testing::Test {
protected:
    // The script is global, so entries left by an earlier test would otherwise answer this test's
    // dialogs.
    void SetUp() override { test::ClearModalScript(); }
    void TearDown() override {
        // Both directions are checked before the script is cleared: a dialog without an entry, and
        // an entry without a dialog. The second matters because expectations inside a handler that
        // never ran would pass unnoticed.
        EXPECT_EQ(test::UnscriptedModalCount(), 0) << "a dialog opened that the test did not expect";
        EXPECT_EQ(test::PendingModalHandlers(), 0u) << "a scripted dialog never opened";
        test::ClearModalScript();
    }
};

// Where the style puts a group box's title.
QRect TitleRect(const QGroupBox& box) {
    // QGroupBox fills its own style option in a protected method, so the option is put together
    // here from the outside. Frame and label are both requested, since a style may place the title
    // in relation to the frame.
    QStyleOptionGroupBox o;
    o.initFrom(&box);
    o.text = box.title();
    o.textAlignment = box.alignment();
    o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    o.lineWidth = 1;
    return box.style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, &box);
}

// Every group title has room for all it draws: CJK brackets included.
TEST_F(DialogTest, GroupTitlesHaveRoomForTheirWholeText) {
    // clang-format off
    const DialogTemplate groups{
        901, u"グループ", 200, 120, 9,
        {
            {Ctl::Group, 3001, u"「あなた」", 7, 7, 180, 30},
            {Ctl::Group, 3002, u"評価演算", 7, 40, 180, 30},
            {Ctl::Group, 3003, u"盤面(&B)", 7, 73, 180, 30},
        }};
    // clang-format on
    CDialog dlg(&groups);
    // Opened without a modal loop, so no script entry is needed, but the window has to be
    // destroyed by hand at the end.
    ASSERT_TRUE(dlg.Create());
    for (int id : {3001, 3002, 3003}) {
        auto* box = qobject_cast<QGroupBox*>(dlg.GetDlgItem(id)->Widget());
        ASSERT_NE(box, nullptr) << id;
        QString shown = box->title();
        // The ampersand marks the access key and is not drawn: the third title is stored with (&B)
        // and shown with (B). Measuring it would ask for more room than the text takes.
        shown.remove(QLatin1Char('&'));
        const QRect title = TitleRect(*box);
        EXPECT_GE(title.width(), QFontMetrics(box->font()).horizontalAdvance(shown)) << shown.toStdString();
    }
    dlg.DestroyWindow();
}

TEST_F(DialogTest, ModalDialogReceivesMessagesPostedWhileItIsOpen) {
    CDlgPeriod dlg;
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgPeriod&>(w);
        ASSERT_TRUE(d.IsModalRunning());
        // The worker gets a copy of the handle and never touches the dialog object, which belongs
        // to the interface thread.
        const HWND hwnd = d.GetSafeHwnd();
        std::thread worker([hwnd] {
            for (WPARAM i = 1; i <= 3; ++i) PostMessage(hwnd, WM_PROGRESS, i, 0);
        });
        // Joining first means all three messages are already waiting when the loop runs, so the
        // expected order 1, 2, 3 does not depend on the timing of the threads.
        worker.join();
        ProcessUntilIdle();
        EXPECT_EQ(d.progress, (std::vector<WPARAM>{1, 2, 3}));
        // Ends the modal loop; DoModal below returns with this button's id.
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// clang-format off
const DialogTemplate kButtonlessTemplate{
    902, u"表示", 100, 60, 9,
    {
        {Ctl::Static, -1, u"表示だけ", 7, 9, 60, 8},
    }};
// clang-format on

// Enter is the dialog's OK: the default button's click where there is one, the
// dialog's OK itself in a window with no button; with Shift it is neither.
TEST_F(DialogTest, EnterIsTheOkOfADialogWithOrWithoutButtons) {
    const struct {
        const char* name;
        bool buttons;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        intptr_t result; // IDCANCEL: still open after the key
    } cases[] = {
        {"default button, Enter", true, Qt::Key_Return, Qt::NoModifier, IDOK},
        {"no button, Enter", false, Qt::Key_Return, Qt::NoModifier, IDOK},
        {"no button, keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, IDOK},
        {"no button, Shift+Enter", false, Qt::Key_Return, Qt::ShiftModifier, IDCANCEL},
    };
    for (const auto& c : cases) {
        CDlgPeriod withButtons;
        CDialog buttonless(&kButtonlessTemplate);
        // Both dialogs are made in each round, but only the chosen one is opened.
        CDialog& dlg = c.buttons ? static_cast<CDialog&>(withButtons) : buttonless;
        bool open = false;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDialog&>(w);
            // The key goes to whatever has the focus, so the window is made active first.
            uitest::Activate(d.Widget());
            uitest::KeyToFocus(d.Widget(), c.key, c.modifiers);
            // Read straight after the key, before the handler itself ends the dialog. Without that
            // EndDialog a key that rightly does nothing would leave DoModal waiting.
            open = !d.HasEnded();
            if (open) d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        // The result alone is not enough: a Shift+Enter that wrongly cancelled would return
        // IDCANCEL too. The flag shows that the dialog was still open and that the handler closed
        // it.
        EXPECT_EQ(open, c.result == IDCANCEL) << c.name;
    }
}

TEST_F(DialogTest, OutOfRangeValueShowsTheRangeMessageAndKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string message;
    };
    // Zero and 10000 lie just outside 1 to 9999 and get the range message. Text that is no number
    // fails in the exchange itself, before there is a value to compare, and so gets the other
    // message.
    const Case cases[] = {
        {"zero", u"0", u"1 から 9999 までの整数を入力してください。"},
        {"too large", u"10000", u"1 から 9999 までの整数を入力してください。"},
        {"not a number", u"abc", u"整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also empties the list of shown messages, so the count of one below belongs to this case
        // alone.
        test::ClearModalScript();
        CDlgPeriod dlg;
        test::PushModal([&c](CWnd& w) {
            auto& d = static_cast<CDlgPeriod&>(w);
            d.SetDlgItemText(1417, c.text);
            test::PushModalResult(IDOK); // the range message is answered
            d.ClickButton(IDOK);
            EXPECT_FALSE(d.HasEnded()) << "a refused field must keep the dialog open";
            // Focus can be held only in an active window. Where the test's window could not become
            // active, the check passes without saying anything about the focus.
            EXPECT_TRUE(d.GetDlgItem(1417)->HasFocus() || !d.Widget()->isActiveWindow());
            // A value in range must go through on the second OK without another message, which the
            // count after DoModal confirms.
            d.SetDlgItemText(1417, u"30");
            d.ClickButton(IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.period, 30);
        ASSERT_EQ(test::ShownMessages().size(), 1u);
        EXPECT_EQ(test::ShownMessages()[0].text, c.message);
    }
}

// clang-format off
const DialogTemplate kKeptTemplate{
    903, u"条件", 200, 90, 9,
    {
        {Ctl::Check, 3101, u"追加(&A)", 7, 7, 80, 10},
        {Ctl::Edit, 3102, u"", 7, 20, 80, 12},
        {Ctl::Edit, 3103, u"", 7, 34, 40, 12},
        {Ctl::Edit, 3104, u"", 7, 48, 40, 12},
        {Ctl::Edit, 3105, u"", 60, 48, 40, 12},
        {Ctl::DefButton, IDOK, u"OK", 90, 70, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 145, 70, 50, 14},
    }};
// clang-format on

// A dialog its owner keeps from one opening to the next, whose fields are read in
// order up to the first refused one, and whose OK then checks the two ends.
class CDlgKeptConditions : public CDialog {
public:
    // Asks for the behaviour under test: a cancelled opening gives the members back the values
    // they had before a refused OK overwrote them.
    CDlgKeptConditions() : CDialog(&kKeptTemplate) { RestoreMembersOnCancel(); }
    int add = 0;
    std::u16string name = u"first";
    double value = 1.5;
    int from = 1, to = 10;

    // The order decides how much a refused OK has overwritten. With 0 in field 3104 the reading
    // stops there: add, name, value and from are already replaced, while to still has its old
    // value. With 99 in 3105 all five have been replaced.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Check(pDX, 3101, add);
        DDX_Text(pDX, 3102, name);
        DDX_Decimal(pDX, 3103, value);
        DDV_MinMaxDecimal(pDX, value, -64.0, 64.0);
        DDX_Text(pDX, 3104, from);
        DDV_MinMaxInt(pDX, from, 1, 60);
        DDX_Text(pDX, 3105, to);
        DDV_MinMaxInt(pDX, to, 1, 60);
    }
    // Two ways to stay open: a refused field, reported by UpdateData, or ends the wrong way round,
    // such as 30 and 20, which pass their own ranges. In the second case every member already
    // holds the typed value when the function returns.
    void OnOK() override {
        if (!UpdateData(true)) return;
        if (to < from) {
            CMyMessageBox box;
            box.Show(u"", this, MsgIcon::Warning, u"入力値に問題があります。再入力して下さい。", MB_OK);
            return;
        }
        EndDialog(IDOK);
    }
};

// An OK refused part-way (a field out of range, the dialog's own check after every
// field was read) leaves the dialog open; however it is then cancelled, the members
// are those of the last accepted OK, so the next opening shows them and an owner
// reading them finds nothing the user did not confirm.
TEST_F(DialogTest, AKeptDialogCancelledAfterARefusedOkKeepsTheValuesOfItsLastOk) {
    struct Refusal {
        const char* name;
        const char16_t* from;
        const char16_t* to;
    };
    // The three rows stop the OK at different depths: after the last field, at the first number,
    // and in OnOK after all fields were accepted.
    const Refusal refusals[] = {
        {"last field out of range", u"5", u"99"},
        {"first number out of range", u"0", u"20"},
        {"ends reversed", u"30", u"20"},
    };
    struct Ending {
        const char* name;
        std::function<void(CDialog&)> cancel;
    };
    // Three separate routes to a cancel: a button click, a key sent to the focus, and the closing
    // of the widget. Restoring the members must not depend on which one is taken.
    const Ending endings[] = {
        {"Cancel", [](CDialog& d) { d.ClickButton(IDCANCEL); }},
        {"Esc",
         [](CDialog& d) {
             uitest::Activate(d.Widget());
             uitest::KeyToFocus(d.Widget(), Qt::Key_Escape);
         }},
        {"close box", [](CDialog& d) { d.Widget()->close(); }},
    };
    // Every refusal is combined with every ending, nine runs, each with a fresh dialog object that
    // is then opened three times.
    for (const Refusal& r : refusals) {
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(r.name) + ", " + e.name);
            test::ClearModalScript();
            CDlgKeptConditions dlg;
            // A first opening accepts its values.
            test::PushModal([](CWnd& w) {
                auto& d = static_cast<CDialog&>(w);
                d.CheckDlgButton(3101, 1);
                d.SetDlgItemText(3102, u"second");
                d.SetDlgItemText(3103, u"2.5");
                d.SetDlgItemText(3104, u"3");
                d.SetDlgItemText(3105, u"40");
                d.ClickButton(IDOK);
            });
            // Asserted rather than expected, because the values saved here are the ones the rest
            // of the run compares with.
            ASSERT_EQ(dlg.DoModal(), IDOK);
            // The second types over every field, is refused, and is cancelled.
            bool refusedOpen = false;
            test::PushModal([&](CWnd& w) {
                auto& d = static_cast<CDialog&>(w);
                d.CheckDlgButton(3101, 0);
                d.SetDlgItemText(3102, u"typed");
                d.SetDlgItemText(3103, u"-7");
                d.SetDlgItemText(3104, r.from);
                d.SetDlgItemText(3105, r.to);
                // Answers the one box that each refusal brings up, be it the range message or the
                // warning from OnOK.
                test::PushModalResult(IDOK);
                d.ClickButton(IDOK);
                // Noted before the cancel; afterwards the dialog has ended either way, and a
                // wrongly accepted OK could not be told apart here.
                refusedOpen = !d.HasEnded();
                e.cancel(d);
            });
            EXPECT_EQ(dlg.DoModal(), IDCANCEL);
            EXPECT_TRUE(refusedOpen);
            // These are the values of the first opening. They differ both from the constructor's
            // (0, "first", 1.5, 1, 10) and from the typed ones, so neither a reset to the defaults
            // nor a missing restore can pass.
            EXPECT_EQ(dlg.add, 1);
            EXPECT_EQ(dlg.name, u"second");
            EXPECT_DOUBLE_EQ(dlg.value, 2.5);
            EXPECT_EQ(dlg.from, 3);
            EXPECT_EQ(dlg.to, 40);
            // And the next opening shows them.
            test::PushModal([](CWnd& w) {
                auto& d = static_cast<CDialog&>(w);
                EXPECT_EQ(d.IsDlgButtonChecked(3101), 1);
                EXPECT_EQ(d.GetDlgItemText(3102), u"second");
                EXPECT_EQ(d.GetDlgItemText(3104), u"3");
                EXPECT_EQ(d.GetDlgItemText(3105), u"40");
                d.ClickButton(IDOK);
            });
            EXPECT_EQ(dlg.DoModal(), IDOK);
        }
    }
}

// A job disables a row of controls and enables them again when it ends; the
// toolkit passes the focus of a disabled control on, so without care the focus
// ends nowhere (or on a window that takes every key) and Enter and Esc are dead.
TEST_F(DialogTest, AControlDisabledWithTheFocusTakesItBackWhenEnabledUnlessTheFocusMoved) {
    // The dialog's controls that can be used, in template order. Since 2230 stands in the middle,
    // controls after it are still enabled when it is switched off, and the toolkit can pass the
    // focus to one that is disabled next.
    const std::vector<int> row = {1417, 1355, 2230, IDOK, IDCANCEL};
    struct Case {
        const char* name;
        int focused;                // the control with the focus before
        std::vector<int> disabled;  // disabled in this order
        std::vector<int> reenabled; // then enabled in this order
        int userFocus;              // a control the user clicks in between (0: none)
        int expected;               // the control with the focus after
    };
    // The second row enables the focused control before the others, the first one in the middle of
    // them, so the focus must come back whatever the order. In the fourth the user's own choice,
    // 1417, must win over the remembered IDOK.
    const Case cases[] = {
        {"a whole row, enabled again", 2230, row, row, 0, 2230},
        {"a whole row, the focused one enabled first", IDCANCEL, row, {IDCANCEL, 1417, 1355, 2230, IDOK}, 0, IDCANCEL},
        {"the focused control alone", IDOK, {IDOK}, {IDOK}, 0, IDOK},
        {"the user moved the focus meanwhile", IDOK, {IDOK}, {IDOK}, 1417, 1417},
        {"a control without the focus", 1417, {2230}, {2230}, 0, 1417},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgPeriod dlg;
        test::PushModal([&c](CWnd& w) {
            auto& d = static_cast<CDlgPeriod&>(w);
            QWidget* window = d.Widget();
            auto widgetOf = [&](int id) { return d.GetDlgItem(id)->Widget(); };
            // Asks the window for its focus widget, which is known even while the window is not
            // active. Focus on a widget inside the control counts as the control's own.
            auto holds = [&](int id) {
                QWidget* f = window->focusWidget();
                return f && (f == widgetOf(id) || widgetOf(id)->isAncestorOf(f));
            };
            d.GotoDlgCtrl(c.focused);
            ASSERT_TRUE(holds(c.focused));
            for (int id : c.disabled) d.EnableItem(id, false);
            // The mouse reason makes this look like the user's click; zero means that nobody moved
            // the focus.
            if (c.userFocus) widgetOf(c.userFocus)->setFocus(Qt::MouseFocusReason);
            for (int id : c.reenabled) d.EnableItem(id, true);
            EXPECT_TRUE(holds(c.expected));
            d.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
    }
}

// clang-format off
const DialogTemplate kPictureAndBoardTemplate{
    916, u"画像", 200, 120, 9,
    {
        {Ctl::ListBox, 2201, u"", 7, 7, 80, 80},
        {Ctl::Custom, 2202, u"", 95, 7, 40, 40},
        {Ctl::Custom, 2203, u"", 145, 7, 40, 40},
        {Ctl::DefButton, IDOK, u"OK", 80, 100, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 140, 100, 50, 14},
    }};
// clang-format on

class CAttachedInputWnd : public CCustomWnd {
public:
    // Message number and wp of each click and key press, oldest first; the tests clear it to
    // separate the click from the key after it.
    std::vector<std::pair<unsigned, WPARAM>> seen;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CAttachedInputWnd>(CCustomWnd::GetMessageMap())
                                          .Message(WM_LBUTTONDOWN, &CAttachedInputWnd::OnLButtonDown)
                                          .Message(WM_KEYDOWN, &CAttachedInputWnd::OnKeyDown);
        return &map;
    }

private:
    LRESULT OnLButtonDown(WPARAM wp, LPARAM) {
        seen.emplace_back(WM_LBUTTONDOWN, wp);
        return 0;
    }
    LRESULT OnKeyDown(WPARAM wp, LPARAM) {
        seen.emplace_back(WM_KEYDOWN, wp);
        return 0;
    }
};

// A picture beside a list, and a window of its own that plays with the keys.
class CDlgPictureAndBoard : public CDialog {
public:
    CDlgPictureAndBoard() : CDialog(&kPictureAndBoardTemplate) {}
    // Both are of the same class, so any difference in how they treat focus and keys comes from
    // the way they are attached in OnInitDialog.
    CAttachedInputWnd picture, board;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        EXPECT_TRUE(AttachPicture(2202, picture));
        EXPECT_TRUE(AttachCustom(2203, board));
        GotoDlgCtrl(2201);
        // FALSE says that the focus has been set here, so it stays on the list instead of going to
        // the first control by default.
        return FALSE;
    }
};

// A window that only shows a picture leaves the focus where it is, by Tab or by a
// click, so Enter and Esc after a click on it still reach the dialog; the click
// itself still reaches the window. A window that plays with the keys takes the
// focus on a click and keeps the keys.
TEST_F(DialogTest, APictureTakesNoFocusSoTheDialogKeepsItsKeysAfterAClickOnIt) {
    const struct {
        const char* name;
        bool onPicture;  // the click: on the picture, or on the window that takes keys
        Qt::Key key;     // then typed to whatever has the focus
        intptr_t result; // IDCANCEL with open: still open after the key
        bool open;
    } cases[] = {
        {"picture, Esc", true, Qt::Key_Escape, IDCANCEL, false},
        {"picture, Enter", true, Qt::Key_Return, IDOK, false},
        {"board, Esc", false, Qt::Key_Escape, IDCANCEL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgPictureAndBoard dlg;
        bool open = false;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgPictureAndBoard&>(w);
            uitest::Activate(d.Widget());
            QWidget* list = d.GetDlgItem(2201)->Widget();
            // The later focus checks compare with this list, so a wrong start would make them
            // meaningless.
            ASSERT_EQ(d.Widget()->focusWidget(), list);
            // Tab goes round the controls past the picture.
            std::vector<QWidget*> tabbed;
            // The template has five controls, so six presses are enough to go right round even if
            // the picture were wrongly among the stops.
            for (int i = 0; i < 6; ++i) {
                uitest::KeyToFocus(d.Widget(), Qt::Key_Tab);
                tabbed.push_back(d.Widget()->focusWidget());
            }
            EXPECT_EQ(std::count(tabbed.begin(), tabbed.end(), d.picture.Widget()), 0);
            EXPECT_GT(std::count(tabbed.begin(), tabbed.end(), d.board.Widget()), 0);
            // The six Tabs leave the focus somewhere in the circle; the click has to start from
            // the list again to show that a picture does not move it.
            list->setFocus();

            CAttachedInputWnd& target = c.onPicture ? d.picture : d.board;
            QTest::mouseClick(target.Widget(), Qt::LeftButton, Qt::NoModifier, target.Widget()->rect().center());
            ASSERT_FALSE(target.seen.empty());
            EXPECT_EQ(target.seen.front().first, unsigned(WM_LBUTTONDOWN)) << "the click reaches the window";
            EXPECT_EQ(d.Widget()->focusWidget(), c.onPicture ? list : target.Widget());
            // Forgets the click, so that what is logged from here on can only come from the key.
            target.seen.clear();
            uitest::KeyToFocus(d.Widget(), c.key);
            open = !d.HasEnded();
            if (c.onPicture) {
                EXPECT_TRUE(d.picture.seen.empty()) << "no key reaches the picture";
            } else {
                // The board must get Esc once and keep it to itself; the dialog therefore stays
                // open and the handler has to end it. That is why this row and the first share
                // IDCANCEL but differ in open.
                ASSERT_EQ(target.seen.size(), 1u);
                EXPECT_EQ(target.seen[0], std::make_pair(unsigned(WM_KEYDOWN), WPARAM(VK_ESCAPE)));
            }
            if (open) d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(open, c.open);
    }
}

TEST_F(DialogTest, SpinStepsItsBuddyWithinTheRange) {
    CDlgPeriod dlg;
    dlg.period = 9998;
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgPeriod&>(w);
        auto& spin = d.Item<CSpinButtonCtrl>(1355);
        // From 9998 the first step reaches 9999 and the second must stay there.
        spin.Step(1);
        spin.Step(1);
        EXPECT_EQ(d.GetDlgItemText(1417), u"9999");
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.period, 9998) << "cancel must not take the controls' values";
}

// ---- property sheets

// clang-format off
const DialogTemplate kPageTemplate{
    901, u"ページ", 200, 100, 9,
    {
        {Ctl::Edit, 1005, u"", 7, 7, 40, 12},
        {Ctl::Check, 1014, u"サービスの自動起動(&B)", 7, 24, 120, 10},
    }};
// clang-format on

class CPageTest : public CPropertyPage {
public:
    CPageTest() : CPropertyPage(&kPageTemplate) {}
    int value = 5;
    int flag = 0;
    // Counters that let the sheet test see when a page is made, applied and confirmed.
    int inits = 0, applies = 0, oks = 0;
    BOOL OnInitDialog() override {
        ++inits;
        CPropertyPage::OnInitDialog();
        // Comes after the base class's work, so a change reported by the controls while the page
        // is being set up does not leave Apply enabled from the start.
        SetModified(false);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1005, value);
        DDV_MinMaxInt(pDX, value, 1, 32);
        DDX_Check(pDX, 1014, flag);
    }
    BOOL OnApply() override {
        ++applies;
        return CPropertyPage::OnApply();
    }
    // Only counts. The sheet test expects as many calls as there are applies, two for the first
    // page, so this is reached by Apply as well as by the sheet's OK.
    void OnOK() override { ++oks; }
    const MessageMap* GetMessageMap() const override {
        // An edit in the text field and a click on the check box both lead to OnChange, which
        // marks the page as modified and so enables Apply.
        static const MessageMap map = MapOf<CPageTest>(CPropertyPage::GetMessageMap())
                                          .Changed(1005, &CPageTest::OnChange)
                                          .Clicked(1014, &CPageTest::OnChange);
        return &map;
    }

private:
    void OnChange() { SetModified(true); }
};

TEST_F(DialogTest, PropertySheetAppliesCreatedPagesAndTracksModifiedFlags) {
    CPageTest a, b, c;
    CPropertySheet sheet(u"シート");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        EXPECT_EQ(a.inits, 1);
        EXPECT_EQ(b.inits, 0) << "a page is made when first shown";
        EXPECT_FALSE(s.IsApplyEnabled());
        // Ticks the box, so flag goes from 0 to 1 once applied, and marks the page as modified
        // through OnChange.
        a.ClickButton(1014);
        EXPECT_TRUE(s.IsApplyEnabled());
        ASSERT_TRUE(s.SetActivePage(1));
        EXPECT_EQ(b.inits, 1);
        // Applies every page made so far, including the second, which was shown but never changed.
        s.PressButton(ID_APPLY_NOW);
        EXPECT_EQ(a.applies, 1);
        EXPECT_EQ(b.applies, 1);
        EXPECT_EQ(c.applies, 0) << "a page never shown is not applied";
        EXPECT_EQ(a.flag, 1);
        EXPECT_FALSE(s.IsApplyEnabled());
        s.PressButton(ID_APPLY_NOW); // disabled: nothing happens
        EXPECT_EQ(a.applies, 1);
        s.PressButton(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // One from Apply and one from OK; the press on the disabled button added none.
    EXPECT_EQ(a.applies, 2);
    EXPECT_EQ(a.oks, 2);
}

TEST_F(DialogTest, PageWithAnInvalidFieldCannotBeLeft) {
    CPageTest a, b;
    CPropertySheet sheet(u"シート");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        // 99 is above the page's limit of 32, so both leaving the page and OK read the field, fail
        // and show a message. Each attempt needs its own queued answer, which gives the two
        // messages counted at the end.
        a.SetDlgItemText(1005, u"99");
        test::PushModalResult(IDOK);
        EXPECT_FALSE(s.SetActivePage(1));
        EXPECT_EQ(s.GetActiveIndex(), 0);
        test::PushModalResult(IDOK);
        s.PressButton(IDOK); // refused as well
        // A refused OK must not end the page either, or the corrected value could no longer be
        // entered and read.
        EXPECT_FALSE(s.GetActivePage()->HasEnded());
        a.SetDlgItemText(1005, u"3");
        s.PressButton(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(test::ShownMessages().size(), 2u);
}

// A page that keeps every size it hears of.
class CSizedPage : public CPageTest {
public:
    std::vector<QSize> sizes;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CSizedPage>(CPageTest::GetMessageMap()).Message(WM_SIZE, &CSizedPage::OnSize);
        return &map;
    }

private:
    // Width is in the low word and height in the high word of lp.
    LRESULT OnSize(WPARAM, LPARAM lp) {
        sizes.emplace_back(LoWord(uintptr_t(lp)), HiWord(uintptr_t(lp)));
        return 0;
    }
};

// A page hears the size of its area once it is made and at every change; a
// resizable sheet grows, and stays at least as tall as its pages' shape makes
// them at its width.
TEST_F(DialogTest, PagesHearTheirSizeAndAResizableSheetKeepsTheirShape) {
    for (const bool resizable : {false, true}) {
        SCOPED_TRACE(resizable ? "resizable" : "fixed");
        CSizedPage page;
        CPropertySheet sheet(u"シート");
        sheet.SetResizable(resizable);
        sheet.AddPage(&page);
        test::PushModal([&](CWnd& w) {
            QWidget* window = w.Widget();
            QWidget* area = page.Widget();
            // Lets the layout settle, so the last size logged is the final one.
            QCoreApplication::processEvents();
            ASSERT_FALSE(page.sizes.empty());
            EXPECT_EQ(page.sizes.back(), area->size());
            const QSize first = window->size();
            // Doubles the width alone. A fixed sheet must refuse and keep its size; a resizable
            // one must also grow in height if the new width would make its pages too flat.
            window->resize(first.width() * 2, first.height());
            QCoreApplication::processEvents();
            EXPECT_EQ(page.sizes.back(), area->size()) << "the last size heard is the area's";
            if (resizable) {
                EXPECT_GT(area->width(), first.width());
                // The template measures 200 by 100 dialog units, which differ in pixels across and
                // down, so both sides are converted before the ratio is applied to the new width.
                EXPECT_GE(area->height(),
                          area->width() * page.DluY(kPageTemplate.height) / page.DluX(kPageTemplate.width))
                    << "no shorter than the page's shape at its width";
            } else {
                EXPECT_EQ(window->size(), first);
            }
            static_cast<CPropertySheet&>(w).PressButton(IDCANCEL);
        });
        sheet.DoModal();
    }
}

// ---- message box

TEST_F(DialogTest, MessageBoxResultsByTypeAndButton) {
    struct Case {
        const char* name;
        unsigned type;
        int button; // 0: Esc
        int expected;
    };
    // The two button ids name places, not answers: the same first button gives IDOK in one type
    // and IDYES in another. Esc is the exception worth guarding, as it yields IDCANCEL even where
    // the second button would give IDNO.
    const Case cases[] = {
        {"ok", MB_OK, IDC_MSGBOX_OK, IDOK},
        {"okcancel ok", MB_OKCANCEL, IDC_MSGBOX_OK, IDOK},
        {"okcancel cancel", MB_OKCANCEL, IDC_MSGBOX_CANCEL, IDCANCEL},
        {"yes", MB_YESNO, IDC_MSGBOX_OK, IDYES},
        {"no", MB_YESNO, IDC_MSGBOX_CANCEL, IDNO},
        {"esc in yes/no is cancel, not no", MB_YESNO, 0, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PushModal([&c](CWnd& w) {
            auto& box = static_cast<CDialog&>(w);
            if (c.button)
                box.ClickButton(c.button);
            else
                static_cast<QDialog*>(box.Widget())->reject();
        });
        CMyMessageBox box;
        EXPECT_EQ(box.Show(u"", nullptr, MsgIcon::Question, u"よろしいですか？", c.type), c.expected);
        // Once Show has returned, no pointer to the finished box may remain behind.
        EXPECT_EQ(ActiveMessageBox(), nullptr);
        EXPECT_FALSE(box.closedByProgram) << "the user answered, Esc too";
    }
}

// A minimised owner comes back before its box shows, in the state it was left
// in: a maximised window stays maximised, a normal one stays normal.
TEST_F(DialogTest, MinimisedOwnerComesBackAsItWasBeforeTheBoxShows) {
    for (const bool maximised : {true, false}) {
        CFrameWnd frame;
        frame.Create(u"盤");
        QWidget* w = frame.Widget();
        if (maximised)
            w->showMaximized();
        else
            w->showNormal();
        // State changes travel through the event loop, so each is allowed to take effect before
        // the next is asked for.
        ProcessUntilIdle();
        w->showMinimized();
        ProcessUntilIdle();
        ASSERT_TRUE(w->isMinimized());
        // Both flags start at the opposite of what is expected, so the test fails if the handler
        // never runs.
        bool minimisedWhileShown = true;
        bool maximisedWhileShown = !maximised;
        test::PushModal([&](CWnd& box) {
            // The state is taken while the box is open, because the owner has to be back before
            // that and not merely after the answer.
            minimisedWhileShown = w->isMinimized();
            maximisedWhileShown = w->isMaximized();
            static_cast<CDialog&>(box).ClickButton(IDC_MSGBOX_OK);
        });
        CMyMessageBox box;
        EXPECT_EQ(box.Show(u"", &frame, MsgIcon::Information, u"終局", MB_OK), IDOK);
        EXPECT_FALSE(minimisedWhileShown) << maximised;
        EXPECT_EQ(maximisedWhileShown, maximised);
        EXPECT_TRUE(w->isVisible());
        ShowRestored(w); // a window that is not minimised only shows
        EXPECT_EQ(w->isMaximized(), maximised);
    }
}

TEST_F(DialogTest, YesNoWithSecondDefaultPutsNoFirstAndCaptionsAreJapanese) {
    test::PushModal([](CWnd& w) {
        auto& box = static_cast<CMyMessageBox&>(w);
        auto* yes = qobject_cast<QPushButton*>(box.GetDlgItem(IDC_MSGBOX_OK)->Widget());
        auto* no = qobject_cast<QPushButton*>(box.GetDlgItem(IDC_MSGBOX_CANCEL)->Widget());
        EXPECT_EQ(box.GetDlgItemText(IDC_MSGBOX_OK), u"はい(&Y)");
        EXPECT_EQ(box.GetDlgItemText(IDC_MSGBOX_CANCEL), u"いいえ(&N)");
        // The default button is the one Enter presses, and MB_DEFBUTTON2 moves that role to the
        // second button, so a hasty Enter does not delete anything.
        EXPECT_TRUE(no->isDefault()) << "Enter must answer No";
        EXPECT_FALSE(yes->isDefault());
        EXPECT_EQ(box.GetWindowText(), u"確認");
        box.ClickButton(IDC_MSGBOX_CANCEL);
    });
    CMyMessageBox box;
    EXPECT_EQ(box.Show(u"確認", nullptr, MsgIcon::Question, u"削除しますか？", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST_F(DialogTest, ANewBoxClosesTheOpenOneWhichCountsAsRefusal) {
    int inner = 0;
    // Runs inside the first box's loop and opens the second one there, so the two calls of Show
    // are nested. The second returns first, with IDOK; then the first one's loop ends as refused.
    test::PushModal([&](CWnd&) {
        // While the first box is open, a timer or posted message shows a second one.
        test::PushModal([](CWnd& w) {
            ProcessUntilIdle(); // the first box receives its WM_CLOSE here
            static_cast<CDialog&>(w).ClickButton(IDC_MSGBOX_OK);
        });
        CMyMessageBox second;
        inner = second.Show(u"", nullptr, MsgIcon::Information, u"二番目", MB_OK);
    });
    CMyMessageBox first;
    EXPECT_EQ(first.Show(u"", nullptr, MsgIcon::Question, u"一番目", MB_YESNO), IDCANCEL);
    // Esc by the user gives IDCANCEL as well; this flag is how a caller tells the two apart.
    EXPECT_TRUE(first.closedByProgram) << "no answer of the user's";
    EXPECT_EQ(inner, IDOK);
}

TEST_F(DialogTest, BoxIsWideEnoughForCaptionOrBothButtons) {
    test::PushModal([](CWnd& w) {
        auto& box = static_cast<CMyMessageBox&>(w);
        const Rect icon = {21, 13, 53, 45};
        // A one-line text shorter than the icon is centred on it.
        QWidget* label = box.Widget()->findChild<QWidget*>(QStringLiteral("text"));
        ASSERT_NE(label, nullptr);
        // The icon is 32 high from 13 down, so a text 12 high would start at 13 + (32 - 12) / 2 =
        // 23.
        EXPECT_EQ(label->y(), icon.top + (icon.Height() - box.textHeight) / 2);
        const int bw = box.GetDlgItem(IDC_MSGBOX_OK)->Widget()->width();
        // Room for two buttons with 20 beside each and 10 more; buttons 80 wide would need at
        // least 210.
        EXPECT_GE(box.Widget()->width(), 10 + 2 * (bw + 20));
        box.ClickButton(IDC_MSGBOX_OK);
    });
    CMyMessageBox box;
    box.Show(u"とても長いキャプションのメッセージボックスです", nullptr, MsgIcon::Warning, u"短", MB_OKCANCEL);
}

TEST_F(DialogTest, BoxTextIsDrawnWithoutAntialiasing) {
    QFont::StyleStrategy strategy = QFont::PreferDefault;
    test::PushModal([&](CWnd& w) {
        QWidget* label = w.Widget()->findChild<QWidget*>(QStringLiteral("text"));
        ASSERT_NE(label, nullptr);
        // Copied out of the handler, since the label belongs to the box. The starting value lacks
        // the flag, so a handler that never ran cannot pass.
        strategy = label->font().styleStrategy();
        static_cast<CDialog&>(w).ClickButton(IDC_MSGBOX_OK);
    });
    CMyMessageBox box;
    box.Show(u"", nullptr, MsgIcon::Information, u"指定盤面の認識はできませんでした", MB_OK);
    EXPECT_TRUE(strategy & QFont::NoAntialias);
}

TEST_F(DialogTest, BoxIsWideEnoughForItsCaptionInTheTitleBar) {
    // The window manager draws the caption in a bold title font beside the
    // window's icon and three buttons; a box as wide as its short text cut it.
    const char16_t* const captions[] = {
        u"「P3」さんのプライベートメッセージ",
        u"「P3」さんのメッセージ",
        u"「とても長いハンドルの持ち主」さんのプライベートメッセージ",
    };
    for (const char16_t* caption : captions) {
        int width = 0;
        test::PushModal([&](CWnd& w) {
            width = w.Widget()->width();
            static_cast<CDialog&>(w).ClickButton(IDC_MSGBOX_OK);
        });
        CMyMessageBox box;
        // The text is kept very short so that the caption alone has to decide the width.
        box.Show(caption, nullptr, MsgIcon::Information, u"hi", MB_OK);
        QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        font.setBold(true);
        const QFontMetrics fm(font);
        // Four times the font height stands for the icon and the three buttons beside the caption.
        EXPECT_GE(width, fm.horizontalAdvance(QString::fromStdU16String(caption)) + 4 * fm.height())
            << QString::fromStdU16String(caption).toStdString();
    }
}

// A resize after the layout (a change of the screen's dots per inch) rescales the
// icon and the text by the mean of the width and height ratios; the buttons stay.
TEST_F(DialogTest, AResizedBoxRescalesItsIconAndTextButNotItsButtons) {
    test::PushModal([](CWnd& w) {
        auto& box = static_cast<CMyMessageBox&>(w);
        QWidget* dialog = box.Widget();
        QWidget* iconW = box.GetDlgItem(IDC_MSGBOX_ICON)->Widget();
        QWidget* label = dialog->findChild<QWidget*>(QStringLiteral("text"));
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(box.scale, 1.0);
        ProcessUntilIdle();
        // All rows are measured from this first layout, not from the row before, which is why
        // factors of 1 at the end must bring everything back.
        const QSize laidOut = dialog->size();
        const QPoint ok = box.GetDlgItem(IDC_MSGBOX_OK)->Widget()->pos();
        const QPoint cancel = box.GetDlgItem(IDC_MSGBOX_CANCEL)->Widget()->pos();
        const int textHeight = box.textHeight;
        const struct {
            const char* name;
            double widthFactor, heightFactor;
            double scale;
            QRect icon;
            int fontPixels;
        } rows[] = {
            {"twice the size", 2, 2, 2.0, {42, 26, 64, 64}, 24},
            {"three times the size", 3, 3, 3.0, {63, 39, 96, 96}, 36},
            {"wider only: the mean of both ratios", 3, 1, 2.0, {42, 26, 64, 64}, 24},
            {"back to the laid-out size", 1, 1, 1.0, {21, 13, 32, 32}, 12},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            // A fixed size sets minimum and maximum together, so limits from the layout cannot
            // hold the box back.
            dialog->setFixedSize(int(laidOut.width() * r.widthFactor), int(laidOut.height() * r.heightFactor));
            ProcessUntilIdle();
            EXPECT_DOUBLE_EQ(box.scale, r.scale);
            EXPECT_EQ(iconW->geometry(), r.icon);
            EXPECT_EQ(static_cast<QLabel*>(label)->font().pixelSize(), r.fontPixels);
            // QRect's right() is the last column inside, hence the 1. At scale 2 the icon ends at
            // 42 + 64 = 106 and the gap of 10 doubles, which puts the text at 126.
            EXPECT_EQ(label->x(), r.icon.right() + 1 + int(10 * box.scale));
            // textHeight was read before the first resize, so the text is centred by its laid-out
            // height at every scale.
            EXPECT_EQ(label->y(), r.icon.top() + (r.icon.height() - textHeight) / 2);
            EXPECT_EQ(box.GetDlgItem(IDC_MSGBOX_OK)->Widget()->pos(), ok);
            EXPECT_EQ(box.GetDlgItem(IDC_MSGBOX_CANCEL)->Widget()->pos(), cancel);
        }
        box.ClickButton(IDC_MSGBOX_OK);
    });
    CMyMessageBox box;
    EXPECT_EQ(box.Show(u"確認", nullptr, MsgIcon::Question, u"保存しますか？", MB_YESNO), IDYES);
}

// ---- report list

TEST_F(DialogTest, ListSortingOrdersByItemDataAndKeepsTheSelection) {
    // Declared before the dialog that uses it, so it is also destroyed after it.
    const DialogTemplate t{902, u"", 200, 100, 9, {{Ctl::ListView, 2152, u"", 0, 0, 200, 100, kSingleSel}}};
    CDialog dlg(&t);
    test::PushModal([](CWnd& w) {
        auto& list = static_cast<CDialog&>(w).Item<CListCtrl>(2152);
        list.InsertColumn(0, u"名称", 80);
        list.InsertColumn(1, u"説明", 80);
        const int keys[] = {30, 10, 20};
        for (int i = 0; i < 3; ++i) {
            // The items are a, b and c with the keys 30, 10 and 20, so neither the order of
            // insertion nor that of the names matches the order of the keys.
            int item = list.InsertItem(i, std::u16string(1, char16_t(u'a' + i)));
            list.SetItemData(item, keys[i]);
        }
        list.SetItemSelected(0, true); // "a", key 30
        // The function is handed the item data, not the texts. Rising keys give b, c, a, and the
        // selection must follow a from row 0 to row 2; the falling sort below brings it back to 0.
        list.SortItems([](intptr_t x, intptr_t y) { return int(x - y); });
        EXPECT_EQ(list.GetItemText(0, 0), u"b");
        EXPECT_EQ(list.GetItemText(2, 0), u"a");
        EXPECT_EQ(list.GetNextSelected(), 2);
        list.SortItems([](intptr_t x, intptr_t y) { return int(y - x); });
        EXPECT_EQ(list.GetItemText(0, 0), u"a");
        EXPECT_EQ(list.GetNextSelected(), 0);
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    dlg.DoModal();
}

} // namespace
