// What a user's clicks and keys do to the layer's dialogs, lists and sheets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

class UserInputTest : public testing::Test {
protected:
    void SetUp() override { test::ClearModalScript(); }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        test::ClearModalScript();
    }
    // Opens dlg modally and runs body inside its loop, then closes it.
    void Run(CDialog& dlg, const std::function<void(CDialog&)>& body) {
        test::PushModal([&](CWnd& w) {
            body(static_cast<CDialog&>(w));
            static_cast<CDialog&>(w).EndDialog(IDOK);
        });
        dlg.DoModal();
    }
};

const DialogTemplate kListTemplate{902, u"", 200, 120, 9, {{Ctl::ListView, 2152, u"", 0, 0, 200, 100, kSingleSel}}};

void FillKeys(CListCtrl& list, std::initializer_list<int> keys) {
    list.InsertColumn(0, u"名称", 80);
    list.InsertColumn(1, u"説明", 80);
    int i = 0;
    for (int key : keys) {
        int item = list.InsertItem(i, std::u16string(1, char16_t(u'a' + i)));
        list.SetItemData(item, key);
        ++i;
    }
}

TEST_F(UserInputTest, HeaderSortKeepsTheRowAClickSelected) {
    struct Case {
        const char* name;
        int clicked; // row the user clicks before sorting
        const char16_t* expectedText;
    };
    const Case cases[] = {{"first row", 0, u"a"}, {"middle row", 1, u"b"}, {"last row", 3, u"d"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialog dlg(&kListTemplate);
        Run(dlg, [&](CDialog& d) {
            auto& list = d.Item<CListCtrl>(2152);
            FillKeys(list, {30, 10, 40, 20});
            int direction = 1;
            std::vector<int> sorts;
            // The owner sorts on a header click, as the programs' pages do.
            QObject::connect(list.Tree()->header(), &QHeaderView::sectionClicked, [&](int) {
                direction = -direction;
                list.SortItems([&](intptr_t x, intptr_t y) { return int(x - y) * direction; });
            });
            uitest::ClickRow(list.Tree(), c.clicked);
            ASSERT_EQ(list.GetNextSelected(), c.clicked);
            for (int round = 0; round < 3; ++round) {
                uitest::ClickHeader(list.Tree(), 0);
                const int sel = list.GetNextSelected();
                ASSERT_GE(sel, 0) << "round " << round;
                EXPECT_EQ(list.GetItemText(sel, 0), c.expectedText) << "round " << round;
                EXPECT_EQ(list.GetSelectedCount(), 1) << "round " << round;
                EXPECT_EQ(list.GetNextSelected(sel), -1);
                // The current row moved with the selection: the keyboard continues from it.
                EXPECT_EQ(list.Tree()->currentItem(), list.Tree()->topLevelItem(sel)) << "round " << round;
            }
        });
    }
}

// ---- the close box

class CAskingFrame : public CFrameWnd {
public:
    bool allow = false;
    int asked = 0;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CAskingFrame>(CFrameWnd::GetMessageMap()).Message(WM_CLOSE, &CAskingFrame::OnCloseMsg);
        return &map;
    }
    LRESULT OnCloseMsg(WPARAM, LPARAM) {
        ++asked;
        if (allow) DestroyWindow();
        return 0;
    }
};

TEST_F(UserInputTest, TheCloseBoxAsksTheFrameWhichDecides) {
    CAskingFrame frame;
    frame.Create(u"盤");
    frame.ShowWindow(true);
    QWidget* w = frame.Widget();
    w->close(); // what the window system's close box does
    EXPECT_EQ(frame.asked, 1);
    EXPECT_TRUE(w->isVisible()) << "the frame refused";
    frame.allow = true;
    w->close();
    EXPECT_EQ(frame.asked, 2);
    EXPECT_FALSE(frame.IsWindowVisible());
}

TEST_F(UserInputTest, AFrameWithoutACloseHandlerClosesOnTheCloseBox) {
    CFrameWnd frame;
    frame.Create(u"盤");
    frame.ShowWindow(true);
    frame.Widget()->close();
    EXPECT_FALSE(frame.IsWindowVisible());
}

// ---- columns sized to their contents

TEST_F(UserInputTest, TheLastColumnFillsTheShownListAndFitsItsContents) {
    const DialogTemplate t{903, u"", 300, 160, 9, {{Ctl::ListView, 2152, u"", 7, 7, 286, 120, kSingleSel}}};
    struct Filler : CDialog {
        using CDialog::CDialog;
        BOOL OnInitDialog() override {
            auto& list = Item<CListCtrl>(2152);
            list.InsertColumn(0, u"名称", 80);
            list.InsertColumn(1, u"説明", 60);
            list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER); // before the list is on screen
            int item = list.InsertItem(0, u"local0");
            list.SetItemText(item, 1, u"とても長い説明の文字列がここに入ります。とても長い説明の文字列");
            return TRUE;
        }
    } filler(&t);
    test::PushModal([&](CWnd& w) {
        auto& list = static_cast<CDialog&>(w).Item<CListCtrl>(2152);
        QTreeWidget* tree = list.Tree();
        const int contents = QFontMetrics(tree->font()).horizontalAdvance(tree->topLevelItem(0)->text(1));
        EXPECT_GE(list.GetColumnWidth(1), contents) << "the text is cut";
        EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), tree->viewport()->width())
            << "the column ends short";
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    filler.DoModal();
}

TEST_F(UserInputTest, AShortLastColumnReachesTheRightEdgeOfTheShownList) {
    const DialogTemplate t{904, u"", 300, 160, 9, {{Ctl::ListView, 2152, u"", 7, 7, 286, 120, kSingleSel}}};
    struct Filler : CDialog {
        using CDialog::CDialog;
        BOOL OnInitDialog() override {
            auto& list = Item<CListCtrl>(2152);
            list.InsertColumn(0, u"名称", 80);
            list.InsertColumn(1, u"説明", 60);
            list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
            list.SetItemText(list.InsertItem(0, u"a"), 1, u"b");
            return TRUE;
        }
    } filler(&t);
    test::PushModal([&](CWnd& w) {
        auto& list = static_cast<CDialog&>(w).Item<CListCtrl>(2152);
        EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width());
        static_cast<CDialog&>(w).EndDialog(IDOK);
    });
    filler.DoModal();
}

// ---- property sheets

DialogTemplate PageTemplate(std::u16string_view caption) {
    return {905, caption, 250,
            120, 9,       {{Ctl::Edit, 1005, u"", 7, 7, 40, 12, kNumber}, {Ctl::Edit, 1006, u"", 7, 24, 40, 12}}};
}

class CRangePage : public CPropertyPage {
public:
    explicit CRangePage(const DialogTemplate* t) : CPropertyPage(t) {}
    int value = 5;
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1005, value);
        DDV_MinMaxInt(pDX, value, 1, 32);
    }
};

TEST_F(UserInputTest, ASheetOfEightPagesShowsEveryTabWholeAndIsFixedSize) {
    const char16_t* captions[] = {u"サービス",     u"基本設定",      u"クライアント接続",
                                  u"サーバー接続", u"ログ",          u"Webインターフェース",
                                  u"統計情報",     u"バージョン情報"};
    std::vector<DialogTemplate> templates;
    for (const char16_t* c : captions) templates.push_back(PageTemplate(c));
    std::vector<std::unique_ptr<CRangePage>> pages;
    CPropertySheet sheet(u"シート");
    for (const DialogTemplate& t : templates) {
        pages.push_back(std::make_unique<CRangePage>(&t));
        sheet.AddPage(pages.back().get());
    }
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        QTabBar* bar = s.Widget()->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        const QFontMetrics fm(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(i);
            const QRect r = bar->tabRect(i);
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), bar->width() - 1) << "tab out of sight";
            EXPECT_GE(r.width(), fm.horizontalAdvance(bar->tabText(i))) << "tab text cut";
            EXPECT_LE(bar->mapTo(s.Widget(), r.topRight()).x(), s.Widget()->width());
        }
        EXPECT_EQ(s.Widget()->minimumSize(), s.Widget()->maximumSize()) << "the sheet must not be resizable";
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
}

// Tabs in rows: each tab once, whole and in sight; a click in a row away from the
// page brings that page to the front and its row next to it, and a page that
// refuses to be left keeps its row there with no tab of the other rows selected.
TEST_F(UserInputTest, TabsInRowsBringTheClickedPageAndItsRowNextToThePage) {
    const char16_t* captions[] = {u"サービス",     u"基本設定",      u"クライアント接続",
                                  u"サーバー接続", u"ログ",          u"Webインターフェース",
                                  u"統計情報",     u"バージョン情報"};
    std::vector<DialogTemplate> templates;
    for (const char16_t* c : captions) templates.push_back(PageTemplate(c));
    std::vector<std::unique_ptr<CRangePage>> pages;
    CPropertySheet sheet(u"シート");
    sheet.SetTabRows(true);
    for (const DialogTemplate& t : templates) {
        pages.push_back(std::make_unique<CRangePage>(&t));
        sheet.AddPage(pages.back().get());
    }
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        QTabBar* front = s.Widget()->findChild<QTabWidget*>()->tabBar();
        // The rows away from the page, and where each page's tab is shown.
        const auto rows = [&] {
            std::vector<QTabBar*> away;
            for (QTabBar* bar : s.Widget()->findChildren<QTabBar*>())
                if (bar != front && bar->isVisible()) away.push_back(bar);
            return away;
        };
        const auto expectEveryTabOnceWhole = [&](const char* when) {
            SCOPED_TRACE(when);
            std::vector<QString> shown;
            std::vector<QTabBar*> bars = rows();
            bars.push_back(front);
            for (QTabBar* bar : bars)
                for (int i = 0; i < bar->count(); ++i) {
                    if (!bar->isTabVisible(i)) continue;
                    shown.push_back(bar->tabText(i));
                    const QRect r = bar->tabRect(i);
                    EXPECT_GE(r.width(), QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)));
                    EXPECT_LE(bar->mapTo(s.Widget(), r.topRight()).x(), s.Widget()->width())
                        << bar->tabText(i).toStdString() << " out of sight";
                }
            std::sort(shown.begin(), shown.end());
            std::vector<QString> all;
            for (const char16_t* c : captions) all.push_back(QString::fromStdU16String(c));
            std::sort(all.begin(), all.end());
            EXPECT_EQ(shown, all);
        };
        ASSERT_FALSE(rows().empty()) << "the tabs are wider than the pages";
        EXPECT_LE(front->width(), pages[0]->Widget()->width() + 8);
        expectEveryTabOnceWhole("opened");
        EXPECT_EQ(front->currentIndex(), 0);

        QTabBar* upper = rows().front();
        const int target = [&] {
            for (int p = 0; p < 8; ++p)
                if (upper->tabText(0) == QString::fromStdU16String(captions[p])) return p;
            return -1;
        }();
        ASSERT_GT(target, 0);
        QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, upper->tabRect(0).center());
        EXPECT_EQ(s.GetActiveIndex(), target);
        EXPECT_EQ(front->currentIndex(), target);
        EXPECT_TRUE(front->isTabVisible(target)) << "the row of the page in front lies next to it";
        EXPECT_FALSE(front->isTabVisible(0));
        expectEveryTabOnceWhole("switched");

        // A bad value: the page stays, and so does its row.
        pages[size_t(target)]->SetDlgItemText(1005, u"99");
        QTabBar* other = rows().front();
        test::PushModalResult(IDOK); // the range message
        QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, other->tabRect(0).center());
        EXPECT_EQ(s.GetActiveIndex(), target);
        EXPECT_EQ(front->currentIndex(), target);
        for (QTabBar* bar : rows()) EXPECT_FALSE(bar->isTabVisible(bar->currentIndex())) << "no tab selected";
        expectEveryTabOnceWhole("refused");
        pages[size_t(target)]->SetDlgItemText(1005, u"5");
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
}

TEST_F(UserInputTest, ARefusedPageSwitchByKeyboardLeavesTheFocusOnTheFailingField) {
    const DialogTemplate a = PageTemplate(u"一"), b = PageTemplate(u"二");
    CRangePage first(&a), second(&b);
    CPropertySheet sheet(u"シート");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        uitest::Activate(s.Widget());
        first.SetDlgItemText(1005, u"99");
        first.GotoDlgCtrl(1006);
        test::PushModalResult(IDOK); // the range message
        uitest::KeyToFocus(s.Widget(), Qt::Key_Tab, Qt::ControlModifier);
        ProcessUntilIdle();
        EXPECT_EQ(s.GetActiveIndex(), 0);
        // The sheet's focus widget is the one that has the focus while the sheet is active.
        EXPECT_EQ(s.Widget()->focusWidget(), first.GetDlgItem(1005)->Widget());
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(test::ShownMessages().size(), 1u);
}

// A page with a bad value is asked before any other page comes into sight: while
// its range message is up it is still the page shown, with its own tab in front,
// whether the user clicks a tab, a tab in another row or switches by keyboard.
TEST_F(UserInputTest, APageThatRefusesToBeLeftStaysInSightWhileItSaysWhy) {
    enum class How { FrontTab, OtherRow, Keyboard };
    struct Case {
        const char* name;
        bool rows;
        How how;
    } cases[] = {
        {"click on a tab", false, How::FrontTab},
        {"click on a tab of another row", true, How::OtherRow},
        {"Ctrl+Tab", false, How::Keyboard},
    };
    const char16_t* captions[] = {u"サービス",     u"基本設定",      u"クライアント接続",
                                  u"サーバー接続", u"ログ",          u"Webインターフェース",
                                  u"統計情報",     u"バージョン情報"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DialogTemplate> templates;
        for (const char16_t* caption : captions) templates.push_back(PageTemplate(caption));
        std::vector<std::unique_ptr<CRangePage>> pages;
        CPropertySheet sheet(u"シート");
        sheet.SetTabRows(c.rows);
        for (const DialogTemplate& t : templates) {
            pages.push_back(std::make_unique<CRangePage>(&t));
            sheet.AddPage(pages.back().get());
        }
        CRangePage& first = *pages[0];
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            uitest::Activate(s.Widget());
            auto* tabs = s.Widget()->findChild<QTabWidget*>();
            QTabBar* front = tabs->tabBar();
            first.SetDlgItemText(1005, u"99");
            first.GotoDlgCtrl(1006);
            QWidget* shownDuringMessage = nullptr;
            int tabDuringMessage = -1;
            bool otherShown = false;
            bool rowTabChosen = false;
            test::PushModal([&](CWnd& box) {
                shownDuringMessage = tabs->currentWidget();
                tabDuringMessage = front->currentIndex();
                for (QTabBar* bar : s.Widget()->findChildren<QTabBar*>())
                    if (bar != front && bar->isVisible() && bar->isTabVisible(bar->currentIndex())) rowTabChosen = true;
                for (size_t i = 1; i < pages.size(); ++i)
                    otherShown = otherShown || (pages[i]->IsCreated() && pages[i]->Widget()->isVisible());
                static_cast<CDialog&>(box).EndDialog(IDOK);
            });
            switch (c.how) {
            case How::FrontTab:
                QTest::mouseClick(front, Qt::LeftButton, Qt::NoModifier, front->tabRect(1).center());
                break;
            case How::OtherRow: {
                QTabBar* other = nullptr;
                for (QTabBar* bar : s.Widget()->findChildren<QTabBar*>())
                    if (bar != front && bar->isVisible()) other = bar;
                ASSERT_NE(other, nullptr) << "the tabs are wider than the pages";
                QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, other->tabRect(0).center());
                break;
            }
            case How::Keyboard: uitest::KeyToFocus(s.Widget(), Qt::Key_Tab, Qt::ControlModifier); break;
            }
            EXPECT_EQ(test::PendingModalHandlers(), 0u) << "the range message was shown";
            EXPECT_EQ(shownDuringMessage, first.Widget()) << "the page with the bad value stays in sight";
            EXPECT_EQ(tabDuringMessage, 0);
            EXPECT_FALSE(otherShown);
            EXPECT_FALSE(rowTabChosen) << "no tab of another row looks chosen while the page is asked";
            ProcessUntilIdle();
            EXPECT_EQ(s.GetActiveIndex(), 0);
            EXPECT_EQ(tabs->currentWidget(), first.Widget());
            EXPECT_EQ(front->currentIndex(), 0);
            EXPECT_EQ(s.Widget()->focusWidget(), first.GetDlgItem(1005)->Widget()) << "the focus is on the bad value";
            // A good value lets the page go.
            first.SetDlgItemText(1005, u"5");
            QTest::mouseClick(front, Qt::LeftButton, Qt::NoModifier, front->tabRect(1).center());
            EXPECT_EQ(s.GetActiveIndex(), 1);
            EXPECT_EQ(tabs->currentWidget(), pages[1]->Widget());
            s.PressButton(IDCANCEL);
        });
        sheet.DoModal();
    }
}

TEST_F(UserInputTest, DialogsAreFixedSize) {
    CDialog dlg(&kListTemplate);
    Run(dlg, [](CDialog& d) { EXPECT_EQ(d.Widget()->minimumSize(), d.Widget()->maximumSize()); });
}

// ---- keys in dialogs

// clang-format off
const DialogTemplate kInputPeriodTemplate{
    906, u"周期", 150, 60, 9,
    {
        {Ctl::Static, -1, u"周期(&T)", 7, 9, 30, 8},
        {Ctl::Edit, 1417, u"", 40, 7, 40, 12, kNumber},
        {Ctl::Spin, 1355, u"", 80, 7, 10, 12, kNone, 1417},
        {Ctl::Check, 2230, u"接続確認を定期的に行う(&P)", 7, 24, 130, 10},
        {Ctl::DefButton, IDOK, u"OK", 40, 40, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 95, 40, 50, 14},
    }};
// clang-format on

class CPeriod : public CDialog {
public:
    CPeriod() : CDialog(&kInputPeriodTemplate) {}
    BOOL OnInitDialog() override {
        Item<CSpinButtonCtrl>(1355).SetRange32(1, 12);
        SetDlgItemInt(1417, 10);
        return TRUE;
    }
};

QWidget* W(CDialog& d, int id) { return d.GetDlgItem(id)->Widget(); }

TEST_F(UserInputTest, ArrowKeysInASpinsBuddyStepWithinTheRange) {
    CPeriod dlg;
    Run(dlg, [](CDialog& d) {
        QWidget* edit = W(d, 1417);
        uitest::Key(edit, Qt::Key_Up);
        EXPECT_EQ(d.GetDlgItemText(1417), u"11");
        uitest::Key(edit, Qt::Key_Up);
        uitest::Key(edit, Qt::Key_Up);
        EXPECT_EQ(d.GetDlgItemText(1417), u"12") << "stops at the top of the range";
        uitest::Key(edit, Qt::Key_Down);
        EXPECT_EQ(d.GetDlgItemText(1417), u"11");
    });
}

// clang-format off
const DialogTemplate kInsertTemplate{
    907, u"挿入", 150, 60, 9,
    {
        {Ctl::Edit, 1005, u"", 7, 7, 120, 12},
        {Ctl::Button, 1010, u"変数(&O)", 7, 24, 50, 14},
        {Ctl::DefButton, IDOK, u"OK", 40, 40, 50, 14},
    }};
// clang-format on

// An edit that loses the focus to another control keeps what was selected in it:
// text put in over the selection afterwards replaces the selected part, as a
// button that inserts into the edit expects.
TEST_F(UserInputTest, AnEditKeepsItsSelectionWhenAnotherControlTakesTheFocus) {
    enum class Away { ClickButton, TabKey };
    struct Case {
        const char* name;
        int shiftLefts; // -1: shift+Home
        Away away;
        const char16_t* setWhileAway; // a new text set while the edit is without the focus
        const char16_t* expected;
    } cases[] = {
        {"all selected, button clicked", -1, Away::ClickButton, nullptr, u"%TURN%"},
        {"end selected, button clicked", 7, Away::ClickButton, nullptr, u"Game %TURN%"},
        {"end selected, Tab", 7, Away::TabKey, nullptr, u"Game %TURN%"},
        {"nothing selected", 0, Away::ClickButton, nullptr, u"Game started%TURN%"},
        {"text replaced while away", -1, Away::ClickButton, u"Next", u"Next%TURN%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialog dlg(&kInsertTemplate);
        Run(dlg, [&](CDialog& d) {
            uitest::Activate(d.Widget());
            QWidget* edit = W(d, 1005);
            d.SetDlgItemText(1005, u"Game started");
            edit->setFocus(Qt::MouseFocusReason);
            uitest::Key(edit, Qt::Key_End);
            if (c.shiftLefts < 0) uitest::Key(edit, Qt::Key_Home, Qt::ShiftModifier);
            for (int i = 0; i < c.shiftLefts; ++i) uitest::Key(edit, Qt::Key_Left, Qt::ShiftModifier);
            if (c.away == Away::ClickButton)
                uitest::Click(W(d, 1010));
            else
                uitest::KeyToFocus(d.Widget(), Qt::Key_Tab);
            ASSERT_FALSE(edit->hasFocus());
            if (c.setWhileAway) d.SetDlgItemText(1005, c.setWhileAway);
            d.Item<CEdit>(1005).ReplaceSel(u"%TURN%");
            EXPECT_EQ(d.GetDlgItemText(1005), c.expected);
        });
    }
}

TEST_F(UserInputTest, ADigitsOnlyEditTakesOnlyDigits) {
    CPeriod dlg;
    Run(dlg, [](CDialog& d) {
        d.SetDlgItemText(1417, u"");
        QTest::keyClicks(W(d, 1417), QStringLiteral("1a2-3."));
        EXPECT_EQ(d.GetDlgItemText(1417), u"123");
    });
}

TEST_F(UserInputTest, ABareMnemonicLetterActsOutsideEdits) {
    CPeriod dlg;
    Run(dlg, [](CDialog& d) {
        uitest::Activate(d.Widget());
        W(d, IDOK)->setFocus();
        uitest::KeyToFocus(d.Widget(), Qt::Key_P);
        EXPECT_EQ(d.IsDlgButtonChecked(2230), 1) << "P checks the box named (&P)";
        W(d, 1417)->setFocus();
        uitest::KeyToFocus(d.Widget(), Qt::Key_P);
        EXPECT_EQ(d.IsDlgButtonChecked(2230), 1) << "in an edit a letter is text";
    });
}

TEST_F(UserInputTest, ALabelTextSetAtRunTimeNamesItsControlByMnemonic) {
    CInputDialog dlg;
    dlg.label = u"盤面(&B)";
    Run(dlg, [](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDOK), u"OK") << "the label names the edit, not the button";
        uitest::Activate(d.Widget());
        W(d, IDOK)->setFocus();
        uitest::KeyToFocus(d.Widget(), Qt::Key_B);
        EXPECT_TRUE(W(d, CInputDialog::kEditId)->hasFocus()) << "B moves to the edit the label names";
    });
}

// The input dialog refuses a text longer than its caller takes with its own
// warning and stays open; the edit itself takes up to 1023 characters.
TEST_F(UserInputTest, TheInputDialogWarnsAboutATooLongTextAndKeepsTheEntry) {
    CInputDialog dlg;
    dlg.maxChars = 8;
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDialog&>(w);
        d.SetDlgItemText(CInputDialog::kEditId, u"123456789");
        test::PushModalResult(IDOK); // the warning
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        ASSERT_FALSE(test::ShownMessages().empty());
        EXPECT_EQ(test::ShownMessages().back().text, u"8文字以内で入力して下さい。");
        EXPECT_EQ(d.FailedControl(), CInputDialog::kEditId);
        const std::u16string longText(1100, u'x');
        d.SetDlgItemText(CInputDialog::kEditId, longText);
        EXPECT_EQ(d.GetDlgItemText(CInputDialog::kEditId).size(), 1023u);
        d.SetDlgItemText(CInputDialog::kEditId, u"12345678");
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.value, u"12345678");
}

// Given a rectangle, the dialog opens centred on it.
TEST_F(UserInputTest, TheInputDialogCentresOnTheGivenRectangle) {
    const Rect rects[] = {{100, 80, 700, 480}, {40, 300, 440, 700}};
    for (const Rect& r : rects) {
        CInputDialog dlg;
        dlg.centreOn = r;
        Run(dlg, [&](CDialog& d) {
            const Rect w = d.GetWindowRect();
            EXPECT_LE(std::abs((w.left + w.right) / 2 - (r.left + r.right) / 2), 1);
            EXPECT_LE(std::abs((w.top + w.bottom) / 2 - (r.top + r.bottom) / 2), 1);
        });
    }
}

TEST_F(UserInputTest, ABareLetterAnswersAMessageBox) {
    test::PushModal([](CWnd& w) {
        auto& box = static_cast<CMyMessageBox&>(w);
        uitest::Activate(box.Widget());
        uitest::KeyToFocus(box.Widget(), Qt::Key_N);
    });
    CMyMessageBox box;
    EXPECT_EQ(box.Show(u"", nullptr, MsgIcon::Question, u"保存しますか？", MB_YESNO), IDNO);
}

TEST_F(UserInputTest, MessageBoxesShowTheirIconAndNoEmptyIndent) {
    struct Case {
        const char* name;
        MsgIcon icon;
    };
    for (const Case& c :
         {Case{"warning", MsgIcon::Warning}, Case{"error", MsgIcon::Error}, Case{"information", MsgIcon::Information},
          Case{"question", MsgIcon::Question}, Case{"none", MsgIcon::None}}) {
        SCOPED_TRACE(c.name);
        test::PushModal([&](CWnd& w) {
            auto& box = static_cast<CMyMessageBox&>(w);
            auto* icon = qobject_cast<QLabel*>(box.GetDlgItem(IDC_MSGBOX_ICON)->Widget());
            QWidget* text = box.Widget()->findChild<QWidget*>(QStringLiteral("text"));
            ASSERT_NE(text, nullptr);
            if (c.icon == MsgIcon::None) {
                EXPECT_FALSE(icon->isVisible());
                EXPECT_LT(text->x(), icon->x() + icon->width()) << "text indented for a missing icon";
            } else {
                EXPECT_TRUE(icon->isVisible());
                EXPECT_FALSE(icon->pixmap().isNull()) << "no stock icon";
            }
            box.ClickButton(IDC_MSGBOX_OK);
        });
        CMyMessageBox box;
        box.Show(u"", nullptr, c.icon, u"テキスト", MB_OK);
    }
}

TEST_F(UserInputTest, ANormalRunKeepsNoRecordOfMessageBoxes) {
    test::SetScriptedModals(false);
    test::PushModal([](CWnd& w) { static_cast<CMyMessageBox&>(w).ClickButton(IDC_MSGBOX_OK); });
    CMyMessageBox box;
    EXPECT_EQ(box.Show(u"", nullptr, MsgIcon::Information, u"完了しました", MB_OK), IDOK);
    test::SetScriptedModals(true);
    EXPECT_TRUE(test::ShownMessages().empty());
}

} // namespace
