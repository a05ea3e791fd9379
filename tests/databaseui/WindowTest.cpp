// The database window driven as a user drives it: clicks on rows and headings,
// its buttons, the context menu, and scripted answers for the dialogs it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "game/database/ui/DatabaseRows.h"
#include "game/database/ui/DatabaseTransfer.h"
#include "game/database/ui/DlgBaseAdjust.h"
#include "game/database/ui/DlgBaseCond.h"
#include "game/database/ui/DlgBaseSel.h"
#include "game/database/ui/DlgDBInput.h"
#include "game/database/ui/DlgDataBase.h"
#include "game/document/ui/DlgDataInfo.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ReportList.h"
#include "tests/databaseui/DbUiTestSupport.h"
#include "tests/support/UiInput.h"

using namespace dbui;
using namespace ui;

namespace {

// The texts a label showed each time it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QWidget* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint)
            if (auto* l = qobject_cast<QLabel*>(label_)) texts.push_back(l->text().toStdU16String());
        return false;
    }
    bool Saw(std::u16string_view text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::u16string> texts;

private:
    QWidget* label_;
};

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        dbuitest::Fill(db, 10);
        db.ResetConditions();
        db.Conditions.RegistrationOrder = 1;
        ASSERT_TRUE(db.Save(dir.Wide("DataBase.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));
        db.Modified = 0;
        dlg.database = &db;
        dlg.databasePath = dir.Wide("DataBase.zkd");
        dlg.Create();
    }
    void TearDown() override {
        dlg.WaitForJob();
        dlg.DestroyWindow();
        test::ClearModalScript();
    }

    QTreeView* View() { return dlg.List().View(); }
    std::u16string Text(int row, int column) {
        return View()->model()->index(row, column).data().toString().toStdU16String();
    }
    void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QRect r = View()->visualRect(View()->model()->index(row, 0));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, mods, r.center());
    }
    void ClickHeading(int column) {
        QHeaderView* h = View()->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    void RightClickRow(int row) {
        const QRect r = View()->visualRect(View()->model()->index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(), View()->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(View()->viewport(), &event);
    }
    // Chooses a format in the file-format dialog and files in the file dialogs that follow.
    static void ScriptFormat(int format) {
        test::PushModal([format](CWnd& w) {
            auto& d = static_cast<CDlgFileMode&>(w);
            d.Item<CComboBox>(CDlgFileMode::IDC_CHOICES).SetCurSel(format);
            d.ClickButton(IDOK);
        });
    }
    static void ScriptFiles(std::vector<std::u16string> paths) {
        test::PushModal([paths](CWnd& w) {
            auto& f = static_cast<CMyFileDialog&>(w);
            if (paths.empty()) return f.EndDialog(IDCANCEL);
            f.SetChosen(paths);
            f.EndDialog(IDOK);
        });
    }
    std::u16string LastMessage() { return test::ShownMessages().empty() ? u"" : test::ShownMessages().back().text; }
    std::vector<std::u16string> Dates() {
        std::vector<std::u16string> out;
        for (int row = 0; row < dlg.List().GetItemCount(); ++row) out.push_back(Text(row, kColDate));
        return out;
    }

    testsupport::TempFolder dir{"ks_dbwin_"};
    CGameDatabase db;
    CDlgDataBase dlg;
};

TEST_F(Window, ListShowsTheMatchingGamesAndTheirCount) {
    EXPECT_EQ(dlg.List().GetItemCount(), 10);
    EXPECT_EQ(dlg.StatusText(), u"10/10件");
    EXPECT_EQ(View()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("日時"));
    EXPECT_EQ(Text(0, kColBlack), u"P0");
    EXPECT_EQ(Text(0, kColRemark), u"fixture");

    // A cut list names the cut.
    test::PushModal([](CWnd& w) {
        auto& c = static_cast<CDlgBaseCond&>(w);
        c.SetDlgItemInt(CDlgBaseCond::IDC_MAX_LISTED, 4);
        c.ClickButton(CDlgBaseCond::IDC_REGISTRATION); // off: newest first
        c.ClickButton(IDOK);
    });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    dlg.WaitForJob();
    EXPECT_EQ(dlg.List().GetItemCount(), 4);
    EXPECT_EQ(dlg.StatusText(), u"10/10件 [最新の4件のみ表示]");
    EXPECT_EQ(dlg.RowGames(), (std::vector<int32_t>{9, 8, 7, 6}));
}

TEST_F(Window, HeadingClicksSortAndTheSecondClickReverses) {
    ClickHeading(kColDate);
    const std::vector<std::u16string> first = Dates();
    std::vector<std::u16string> sorted = first;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(first, sorted) << "later dates first";
    ClickHeading(kColDate);
    std::vector<std::u16string> reversed = Dates();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, first);
    ClickHeading(kColBlack);
    EXPECT_EQ(dlg.SortColumn(), kColBlack);
    for (int row = 1; row < dlg.List().GetItemCount(); ++row)
        EXPECT_LE(Text(row - 1, kColBlack), Text(row, kColBlack))
            << "another column turns the direction too: back to the column's own order";
}

TEST_F(Window, FilterByAPlayerThroughTheNameListAndByThePosition) {
    test::PushModal([](CWnd& w) {
        auto& c = static_cast<CDlgBaseCond&>(w);
        EXPECT_FALSE(c.GetDlgItem(CDlgBaseCond::IDC_SET_BLACK)->IsWindowEnabled());
        c.ClickButton(CDlgBaseCond::IDC_USE_BLACK);
        EXPECT_TRUE(c.GetDlgItem(CDlgBaseCond::IDC_SET_BLACK)->IsWindowEnabled());
        EXPECT_FALSE(c.GetDlgItem(CDlgBaseCond::IDC_SET_WHITE)->IsWindowEnabled());
        test::PushModal([](CWnd& s) {
            auto& sel = static_cast<CDlgBaseSel&>(s);
            EXPECT_EQ(sel.LeftAdmitted(), 8) << "the player table holds both colours' names";
            QTest::keyClicks(static_cast<QLineEdit*>(sel.GetDlgItem(CDlgBaseSel::IDC_LEFT_FILTER)->Widget()), "P3");
            EXPECT_EQ(sel.LeftAdmitted(), 1);
            sel.ClickButton(CDlgBaseSel::IDC_LEFT_ALL);
            sel.ClickButton(CDlgBaseSel::IDC_ADD);
            EXPECT_EQ(sel.RightAdmitted(), 1);
            EXPECT_EQ(sel.LeftAdmitted(), 0) << "a name in the condition is not listed on the left";
            sel.ClickButton(IDOK);
        });
        c.ClickButton(CDlgBaseCond::IDC_SET_BLACK);
        c.ClickButton(IDOK);
    });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    dlg.WaitForJob();
    ASSERT_EQ(dlg.List().GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(Text(row, kColBlack), u"P3");
    EXPECT_EQ(dlg.StatusText(), u"2/10件");

    // The main board's position: games 3 and 8 both start with the moves of game 3.
    GameRecord position = db.Game(3)->Record;
    for (auto& b : position.square)
        if (b != 255 && (b & 0x3F) != 0 && (b & 0x7F) > 12) b = 255;
    db.PositionRecord = &position;
    dlg.ClickButton(CDlgDataBase::IDC_SYNC);
    EXPECT_EQ(db.Conditions.UsePosition, 1);
    const std::vector<int32_t> games = dlg.RowGames();
    EXPECT_NE(std::find(games.begin(), games.end(), 3), games.end());
    for (int32_t n : games) {
        CGameDatabase::PositionTarget t;
        ASSERT_TRUE(CGameDatabase::PrepareTarget(position, t));
        EXPECT_GE(db.FindGamesByPosition(n, t.cells, t.empties, t.probes, t.probeCount, nullptr, nullptr), 0) << n;
    }
    db.PositionRecord = nullptr;
}

TEST_F(Window, DeleteKeepsTheOtherRowsAndRenumbersThem) {
    const std::vector<std::u16string> before = Dates();
    ClickRow(3);
    ClickRow(7, Qt::ControlModifier);
    ASSERT_EQ(dlg.List().GetSelectedCount(), 2);
    test::PushModalResult(IDOK);
    SendCommand(&dlg, CDlgDataBase::ID_DELETE);
    EXPECT_EQ(test::ShownMessages().back().text, u"リスト選択された2件のデータを削除します");
    EXPECT_EQ(db.GameCount(), 8);
    EXPECT_EQ(dlg.RowGames(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    std::vector<std::u16string> expected = before;
    expected.erase(expected.begin() + 7);
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(Dates(), expected) << "each remaining row still shows its game";
    EXPECT_EQ(dlg.StatusText(), u"8/8件");
    EXPECT_EQ(db.Modified, 1);

    // Nothing selected: the command says so and changes nothing.
    dlg.List().SetItemSelected(dlg.List().GetSelectedItems().empty() ? 0 : dlg.List().GetSelectedItems()[0], false);
    for (int item : dlg.List().GetSelectedItems()) dlg.List().SetItemSelected(item, false);
    SendCommand(&dlg, CDlgDataBase::ID_DELETE);
    EXPECT_EQ(LastMessage(), u"先にリストから対象を選択して下さい");
    EXPECT_EQ(db.GameCount(), 8);
}

TEST_F(Window, CancelPutsBackTheSavedDatabaseAndOkWithNoKeepsTheWindowOpen) {
    ClickRow(0);
    test::PushModalResult(IDOK);
    SendCommand(&dlg, CDlgDataBase::ID_DELETE);
    ASSERT_EQ(db.GameCount(), 9);

    test::PushModalResult(IDNO);
    dlg.ClickButton(IDOK);
    EXPECT_FALSE(dlg.HasEnded()) << "No keeps the window open";
    EXPECT_EQ(db.GameCount(), 9) << "and the change in memory";

    test::PushModalResult(IDYES);
    dlg.ClickButton(IDCANCEL);
    EXPECT_TRUE(dlg.HasEnded());
    EXPECT_EQ(db.GameCount(), 10) << "the deleted game is back";
    EXPECT_EQ(db.Modified, 0);
}

// Enter in either closing question answers No: the window stays open with its
// changes, as in every other editing dialog.
TEST_F(Window, EnterInTheClosingQuestionsKeepsTheWindowAndItsChanges) {
    ClickRow(0);
    test::PushModalResult(IDOK);
    SendCommand(&dlg, CDlgDataBase::ID_DELETE);
    ASSERT_EQ(db.GameCount(), 9);
    const auto pressEnter = [](CWnd& w) {
        uitest::Activate(w.Widget());
        uitest::KeyToFocus(w.Widget(), Qt::Key_Return);
    };
    for (int button : {IDCANCEL, IDOK}) {
        test::ShownMessages().clear();
        test::PushModal(pressEnter);
        dlg.ClickButton(button);
        ASSERT_EQ(test::ShownMessages().size(), 1u) << button;
        EXPECT_EQ(test::ShownMessages()[0].result, IDNO) << button;
        EXPECT_FALSE(dlg.HasEnded()) << button;
        EXPECT_EQ(db.GameCount(), 9) << button;
        EXPECT_EQ(db.Modified, 1) << button;
    }
}

// Enter in the confirmations of initialise, delete and the batch jobs answers
// Cancel: nothing is deleted and no job starts.
TEST_F(Window, EnterInTheConfirmationsChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(CDlgDataBase&)> command;
        bool overMainWindow; // a job's confirmation stands over the main window
    };
    const Case cases[] = {
        {"initialise", [](CDlgDataBase& d) { d.ClickButton(CDlgDataBase::IDC_INITIALISE); }, false},
        {"delete", [](CDlgDataBase& d) { SendCommand(&d, CDlgDataBase::ID_DELETE); }, false},
        {"best values", [](CDlgDataBase& d) { SendCommand(&d, CDlgDataBase::ID_BEST_VALUES); }, true},
        {"grades", [](CDlgDataBase& d) { SendCommand(&d, CDlgDataBase::ID_GRADES); }, true},
        {"replace perfect", [](CDlgDataBase& d) { SendCommand(&d, CDlgDataBase::ID_REPLACE_PERFECT); }, true},
        {"complete", [](CDlgDataBase& d) { SendCommand(&d, CDlgDataBase::ID_COMPLETE); }, true},
    };
    const std::string before = dbuitest::Fingerprint(db);
    ClickRow(0);
    for (const Case& c : cases) {
        test::ShownMessages().clear();
        test::PushModal([](CWnd& w) {
            uitest::Activate(w.Widget());
            uitest::KeyToFocus(w.Widget(), Qt::Key_Return);
        });
        c.command(dlg);
        ASSERT_EQ(test::ShownMessages().size(), 1u) << c.name;
        EXPECT_EQ(test::ShownMessages()[0].result, IDCANCEL) << c.name;
        EXPECT_EQ(test::ShownMessages()[0].owner, c.overMainWindow ? GetMainWnd() : &dlg) << c.name;
        EXPECT_FALSE(dlg.JobRunning()) << c.name;
        EXPECT_EQ(dbuitest::Fingerprint(db), before) << c.name;
        EXPECT_EQ(db.Modified, 0) << c.name;
        EXPECT_EQ(dlg.List().GetItemCount(), 10) << c.name;
    }
}

TEST_F(Window, AFailedSaveOnOkKeepsTheChangesMarked) {
    dlg.databasePath = dir.Wide("no/such/folder/DataBase.zkd");
    ClickRow(0);
    test::PushModalResult(IDOK);
    SendCommand(&dlg, CDlgDataBase::ID_DELETE);
    test::PushModalResult(IDYES);
    dlg.ClickButton(IDOK);
    EXPECT_EQ(LastMessage(), u"ファイル保存に失敗しました");
    EXPECT_EQ(db.Modified, 1) << "the exit save tries again";
}

// A rebuild shows the rows in the selection's order, whatever the last sort was;
// the remark column holds its widest text and its heading.
TEST_F(Window, ARebuildKeepsTheSelectionOrderAndFitsTheRemarks) {
    const std::vector<int32_t> order = dlg.RowGames();
    ClickHeading(kColDate);
    ASSERT_NE(dlg.RowGames(), order) << "sorted by the heading";
    ClickRow(0);
    test::PushModal([](CWnd& w) {
        auto& input = static_cast<CDlgDBInput&>(w);
        input.SetDlgItemText(CDlgDBInput::IDC_REMARK, u"とても長い備考の付いた対局です");
        input.ClickButton(IDOK);
    });
    SendCommand(&dlg, CDlgDataBase::ID_CHANGE_ENTRY);
    test::PushModal([](CWnd& w) { static_cast<CDlgBaseCond&>(w).ClickButton(IDOK); });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    dlg.WaitForJob();
    EXPECT_EQ(dlg.RowGames(), order) << "the selection's order";
    const QFontMetrics metrics(View()->font());
    EXPECT_GE(dlg.List().GetColumnWidth(kColRemark),
              metrics.horizontalAdvance(QStringLiteral("とても長い備考の付いた対局です")));
    EXPECT_GE(dlg.List().GetColumnWidth(kColRemark), View()->header()->sectionSizeHint(kColRemark));
}

// Matching the conditions again only locks the list: no progress bar and no stop
// button come up, as they do for the jobs that read the stop.
TEST_F(Window, TheListUpdateLocksTheListWithoutTheJobControls) {
    dlg.Widget()->show();
    test::PushModal([](CWnd& w) { static_cast<CDlgBaseCond&>(w).ClickButton(IDOK); });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_STOP)->Widget()->isHidden());
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_PROGRESS)->Widget()->isHidden());
    EXPECT_FALSE(dlg.GetDlgItem(CDlgDataBase::IDC_CONDITIONS)->IsWindowEnabled()) << "locked while it runs";
    dlg.WaitForJob();
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_CONDITIONS)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_STOP)->Widget()->isHidden());
}

// An export in another format than WTHOR leaves the list as the user sorted and
// selected it.
TEST_F(Window, AGgfExportKeepsTheListsOrderAndSelection) {
    ClickHeading(kColDate);
    ClickRow(2);
    const std::vector<int32_t> order = dlg.RowGames();
    const std::vector<int> selected = dlg.List().GetSelectedItems();
    ScriptFormat(kExportGgf);
    ScriptFiles({dir.Wide("kept.ggf")});
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    dlg.WaitForJob();
    EXPECT_EQ(dlg.RowGames(), order);
    EXPECT_EQ(dlg.List().GetSelectedItems(), selected);
}

// A wider window gives wider columns at once; the rows and the selection stay.
TEST_F(Window, AResizeLaysTheColumnsOutAgain) {
    dlg.Widget()->show();
    ClickRow(2);
    const int before = dlg.List().GetColumnWidth(kColBlack);
    const QSize size = dlg.Widget()->size();
    dlg.Widget()->resize(size.width() * 2, size.height());
    QCoreApplication::processEvents();
    EXPECT_GT(dlg.List().GetColumnWidth(kColBlack), before * 3 / 2);
    EXPECT_EQ(dlg.List().GetSelectedItems(), (std::vector<int>{dlg.List().ItemAt(2)}));
    EXPECT_EQ(dlg.List().GetItemCount(), 10);
}

// The columns are scaled by the client width over 754 from the opening on, as on
// every resize: a client 754 pixels wide shows them at their own widths.
// The database window as its opening leaves it, before the toolkit reports any
// size to it.
class OpenedDataBase : public CDlgDataBase {
public:
    BOOL OnInitDialog() override {
        const BOOL result = CDlgDataBase::OnInitDialog();
        openedClient = GetClientRect().Width();
        openedBlackColumn = List().GetColumnWidth(kColBlack);
        return result;
    }
    int openedClient = 0;
    int openedBlackColumn = 0;
};

// The columns are scaled by the client width over 754 from the opening on, as on
// every resize: a client 754 pixels wide shows them at their own widths.
TEST_F(Window, TheColumnScaleIsTheClientWidthOver754FromTheOpening) {
    auto expected = [](int client) {
        return std::max(20, static_cast<int>(ColumnWidth(kColBlack, false) * (client / 754.0)));
    };
    OpenedDataBase opened;
    opened.database = &db;
    opened.Create();
    ASSERT_NE(opened.openedClient, 754) << "the test needs a template of another width";
    EXPECT_EQ(opened.openedBlackColumn, expected(opened.openedClient)) << "at the opening";
    const QSize size = opened.Widget()->size();
    opened.Widget()->resize(size.width() + 754 - opened.GetClientRect().Width(), size.height());
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.GetClientRect().Width(), 754);
    EXPECT_EQ(opened.List().GetColumnWidth(kColBlack), ColumnWidth(kColBlack, false)) << "at 754 pixels";
    opened.WaitForJob();
    opened.DestroyWindow();
}

// The list's font, in both of its families: normal weight, drawn without
// antialiasing, 12 pixels high at the column scale of 1.
TEST_F(Window, TheListFontIsNormalWeightAndNotAntialiased) {
    for (int latin : {0, 1}) {
        SCOPED_TRACE(latin ? "latin" : "japanese");
        db.Conditions.LatinFont = latin;
        const QSize size = dlg.Widget()->size();
        dlg.Widget()->resize(size.width() + 754 - dlg.GetClientRect().Width(), size.height());
        QCoreApplication::processEvents();
        dlg.RebuildList();
        const QFont font = View()->font();
        EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_EQ(font.pixelSize(), 12);
    }
}

// The list's font is 12 pixels times the column scale (client width / 754), cut
// toward zero, at every width the window takes.
TEST_F(Window, TheListFontFollowsTheColumnScale) {
    const struct {
        int width;
        int pixels;
    } rows[] = {{754, 12}, {740, 11}, {1000, 15}, {1131, 18}, {1256, 19}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.width);
        const QSize size = dlg.Widget()->size();
        dlg.Widget()->resize(size.width() + r.width - dlg.GetClientRect().Width(), size.height());
        QCoreApplication::processEvents();
        ASSERT_EQ(dlg.GetClientRect().Width(), r.width);
        dlg.RebuildList();
        EXPECT_EQ(View()->font().pixelSize(), r.pixels);
    }
}

// The status text and the progress bar of a job share the bottom row without
// covering each other, at the opening width and at widths of every remainder.
TEST_F(Window, TheStatusTextEndsBeforeTheProgressBar) {
    const QSize opening = dlg.Widget()->size();
    for (int extra : {0, 1, 2, 3, 5, 7, 101, 254}) {
        SCOPED_TRACE(extra);
        dlg.Widget()->resize(opening.width() + extra, opening.height());
        QCoreApplication::processEvents();
        const QRect status = dlg.GetDlgItem(CDlgDataBase::IDC_STATUS)->Widget()->geometry();
        const QRect progress = dlg.GetDlgItem(CDlgDataBase::IDC_PROGRESS)->Widget()->geometry();
        EXPECT_LT(status.right(), progress.left());
        EXPECT_LT(progress.right(), dlg.GetDlgItem(CDlgDataBase::IDC_STOP)->Widget()->geometry().left());
    }
}

// Being the last column, the remark column fills the rest of the list's width, the
// vertical scroll bar's share taken off when the rows overflow: the list never
// scrolls sideways for it.
TEST_F(Window, TheRemarkColumnFillsTheListWithoutASidewaysScrollBar) {
    const struct {
        const char* name;
        int games;
        bool overflow;
    } rows[] = {{"rows that fit", 3, false}, {"rows that overflow", 100, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGameDatabase games;
        dbuitest::Fill(games, r.games);
        games.ResetConditions();
        CDlgDataBase window;
        window.database = &games;
        window.Create();
        window.Widget()->show();
        QCoreApplication::processEvents();
        QTreeView* view = window.List().View();
        EXPECT_EQ(view->verticalScrollBar()->isVisible(), r.overflow);
        int sum = 0;
        for (int c = 0; c < view->header()->count(); ++c) sum += window.List().GetColumnWidth(c);
        EXPECT_EQ(sum, view->viewport()->width());
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        window.DestroyWindow();
    }
}

// Mini boards stand side by side in the middle of the desktop, centred on their
// whole height (the board, its text line and its scroll bar).
TEST_F(Window, MiniBoardsAreCentredOnTheDesktop) {
    QWidget* window = dlg.Widget()->window();
    window->show();
    MonitorList monitors;
    monitors.Refresh();
    const Rect desk = monitors.VirtualScreenRect();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        ClickRow(0);
        if (n == 2) ClickRow(1, Qt::ControlModifier);
        std::vector<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->parentWidget() == window) before.push_back(w);
        SendCommand(&dlg, CDlgDataBase::ID_MINI_BOARDS);
        std::vector<QRect> boards;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->parentWidget() == window && std::find(before.begin(), before.end(), w) == before.end())
                boards.push_back(w->geometry());
        ASSERT_EQ(boards.size(), static_cast<size_t>(n));
        std::sort(boards.begin(), boards.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        for (int j = 0; j < n; ++j) {
            const QRect& b = boards[static_cast<size_t>(j)];
            EXPECT_GT(b.height(), b.width()) << "the board with its text line and scroll bar";
            EXPECT_EQ(b.y(), desk.top + (desk.Height() - b.height()) / 2);
            EXPECT_EQ(b.x(),
                      desk.left + std::max(0, (desk.Width() - n * (b.width() - 10) - 10) / 2 + j * (b.width() + 10)));
        }
    }
}

// The context-menu key opens the menu when it is released, 100 and 50 pixels into
// the list, wherever the mouse is; a right click opens it at the mouse.
TEST_F(Window, TheContextMenuKeyOpensTheMenuOnItsReleaseAtAFixedPlaceInTheList) {
    ClickRow(0);
    const Rect r = dlg.List().GetWindowRect();
    int menus = 0;
    const auto pushMenu = [&menus] {
        test::PushModal([&menus](CWnd& w) {
            ++menus;
            static_cast<CMenu&>(w).Choose(0);
        });
    };
    const QPoint local(5, 5);

    pushMenu();
    View()->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(View(), &down);
    // The toolkit follows the key's press with its keyboard context-menu event.
    for (QWidget* target : {static_cast<QWidget*>(View()), View()->viewport()}) {
        QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, local, View()->viewport()->mapToGlobal(local));
        QApplication::sendEvent(target, &keyMenu);
    }
    EXPECT_EQ(menus, 0) << "no menu while the key is down";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(View(), &up);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(dlg.MenuPoint(), QPoint(r.left + 100, r.top + 50));

    pushMenu();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, local, View()->viewport()->mapToGlobal(local));
    QApplication::sendEvent(View()->viewport(), &mouse);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(dlg.MenuPoint(), QCursor::pos());
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
}

// The window object outlives its closed window (the program keeps one for the
// whole run): the context-menu key pressed elsewhere afterwards is not its own.
TEST_F(Window, AfterTheWindowIsClosedTheContextMenuKeyElsewhereIsLeftAlone) {
    dlg.WaitForJob();
    dlg.DestroyWindow();
    struct Other : QWidget {
        int releases = 0;
        void keyReleaseEvent(QKeyEvent*) override { ++releases; }
    } other;
    other.show();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(&other, &down);
    QApplication::sendEvent(&other, &up);
    EXPECT_EQ(other.releases, 1) << "the key reached the widget it was sent to";
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
}

// The entry dialog's name and remark edits use the list's font.
TEST_F(Window, TheEntryDialogWritesNamesInTheListsFont) {
    ClickRow(0);
    std::vector<QString> families;
    test::PushModal([&](CWnd& w) {
        auto& input = static_cast<CDlgDBInput&>(w);
        for (int id : {CDlgDBInput::IDC_BLACK, CDlgDBInput::IDC_WHITE, CDlgDBInput::IDC_REMARK})
            families.push_back(input.GetDlgItem(id)->Widget()->font().family());
        input.ClickButton(IDCANCEL);
    });
    SendCommand(&dlg, CDlgDataBase::ID_CHANGE_ENTRY);
    const QString list = View()->font().family();
    EXPECT_EQ(families, (std::vector<QString>{list, list, list}));
}

TEST_F(Window, MiniBoardsAreDialogWindowsOfTheDatabaseWindow) {
    QWidget* window = dlg.Widget()->window();
    window->show();
    ClickRow(0);
    SendCommand(&dlg, CDlgDataBase::ID_MINI_BOARDS);
    std::vector<QWidget*> minis;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->parentWidget() == window && !w->isHidden()) minis.push_back(w);
    ASSERT_EQ(minis.size(), 1u);
    // On X11 only a dialog window carries the hint of the window it belongs to, which
    // keeps it above that window, a minimised and restored one too.
    EXPECT_EQ(minis[0]->windowType(), Qt::Dialog);
    ASSERT_NE(minis[0]->windowHandle(), nullptr);
    EXPECT_EQ(minis[0]->windowHandle()->transientParent(), window->windowHandle());
}

TEST_F(Window, MiniBoardsLiveOnAfterTheDatabaseWindowCloses) {
    struct Row {
        const char* name;
        std::function<void(CDlgDataBase&)> close;
    } rows[] = {
        {"OK", [](CDlgDataBase& d) { d.OnOK(); }},
        {"Cancel", [](CDlgDataBase& d) { d.OnCancel(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget* window = dlg.Widget()->window();
        window->show();
        ClickRow(0);
        SendCommand(&dlg, CDlgDataBase::ID_MINI_BOARDS);
        QPointer<QWidget> mini;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->parentWidget() == window && !w->isHidden()) mini = w;
        ASSERT_FALSE(mini.isNull());
        r.close(dlg);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A mini board is the user's to close: it stays as a window of its own.
        ASSERT_FALSE(mini.isNull());
        EXPECT_EQ(mini->parentWidget(), nullptr);
        EXPECT_TRUE(mini->isVisible());
        ASSERT_NE(mini->windowHandle(), nullptr);
        EXPECT_EQ(mini->windowHandle()->transientParent(), nullptr);
        mini->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Window, ChangeEntryRenamesAndKeepsTheMoveCount) {
    ClickRow(2);
    const int32_t n = dlg.RowGames()[2];
    const uint8_t flags = db.Game(n)->Flags;
    test::PushModal([](CWnd& w) {
        auto& input = static_cast<CDlgDBInput&>(w);
        EXPECT_EQ(input.GetWindowText(), u"登録内容の変更");
        input.SetDlgItemText(CDlgDBInput::IDC_REMARK, u"名局");
        input.ClickButton(IDOK);
    });
    SendCommand(&dlg, CDlgDataBase::ID_CHANGE_ENTRY);
    EXPECT_EQ(Text(2, kColRemark), u"名局");
    EXPECT_EQ(db.Game(n)->Flags, flags) << "the move count stays";
    EXPECT_EQ(db.FindName(1, "fixture") != 0, true) << "the other games still use the old remark";
}

// The items ticked for several games stay ticked at the next change, after a
// cancel and after the window is opened again.
TEST_F(Window, TheItemsTickedForSeveralGamesStayTickedAtTheNextChange) {
    using Input = CDlgDBInput;
    const int changeBoxes[] = {Input::IDC_CHANGE_DATE, Input::IDC_CHANGE_BLACK, Input::IDC_CHANGE_WHITE,
                               Input::IDC_CHANGE_REMARK, Input::IDC_CHANGE_CALC};
    ClickRow(1);
    ClickRow(3, Qt::ControlModifier);
    ASSERT_EQ(dlg.List().GetSelectedCount(), 2);
    test::PushModal([](CWnd& w) {
        auto& input = static_cast<Input&>(w);
        EXPECT_EQ(input.GetWindowText(), u"登録内容の変更(複数選択)");
        input.ClickButton(Input::IDC_CHANGE_BLACK); // off
        input.ClickButton(Input::IDC_CHANGE_CALC);  // on
        input.ClickButton(IDCANCEL);
    });
    SendCommand(&dlg, CDlgDataBase::ID_CHANGE_ENTRY);
    const int ticked[] = {1, 0, 1, 1, 1};
    auto expectTicked = [&](const char* when) {
        test::PushModal([&](CWnd& w) {
            auto& input = static_cast<Input&>(w);
            for (size_t i = 0; i < std::size(changeBoxes); ++i)
                EXPECT_EQ(input.IsDlgButtonChecked(changeBoxes[i]), ticked[i]) << when << " " << changeBoxes[i];
            EXPECT_FALSE(input.GetDlgItem(Input::IDC_BLACK)->IsWindowEnabled()) << when;
            EXPECT_TRUE(input.GetDlgItem(Input::IDC_CALC_INFO)->IsWindowEnabled()) << when;
            input.ClickButton(IDCANCEL);
        });
        SendCommand(&dlg, CDlgDataBase::ID_CHANGE_ENTRY);
    };
    expectTicked("next change");
    dlg.DestroyWindow();
    dlg.Create();
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);
    expectTicked("window opened again");
}

TEST_F(Window, ImportAGgfFileAndAWthorSetThroughTheButtons) {
    CGameDatabase other;
    dbuitest::Fill(other, 7);
    other.RebuildSelection();
    ExportRequest ggf;
    ggf.format = kExportGgf;
    ggf.path = dir.Wide("in.ggf");
    ASSERT_TRUE(ExportGames(other, ggf, nullptr, nullptr));
    ExportRequest wthor;
    wthor.format = kExportWthor;
    wthor.path = dir.Wide("in.wtb");
    wthor.playersPath = dir.Wide("in.jou");
    wthor.tournamentsPath = dir.Wide("in.trn");
    ASSERT_TRUE(ExportGames(other, wthor, nullptr, nullptr));

    ScriptFormat(kImportGgf);
    ScriptFiles({dir.Wide("in.ggf")});
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    EXPECT_TRUE(dlg.JobRunning());
    EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "the window is busy";
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"7件のデータが追加されました");
    EXPECT_EQ(db.GameCount(), 17);
    EXPECT_EQ(dlg.List().GetItemCount(), 17);
    EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());

    ScriptFormat(kImportWthor);
    ScriptFiles({dir.Wide("in.wtb")});
    ScriptFiles({dir.Wide("in.jou")});
    ScriptFiles({}); // no tournaments file
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"7件のデータが追加されました");
    EXPECT_EQ(db.GameCount(), 24);
    EXPECT_EQ(dlg.StatusText(), u"24/24件");
}

TEST_F(Window, WthorFilesWithoutAScoreDepthAskForItOneByOne) {
    CGameDatabase other;
    dbuitest::Fill(other, 7);
    other.RebuildSelection();
    ExportRequest wthor;
    wthor.format = kExportWthor;
    wthor.path = dir.Wide("a.wtb");
    wthor.playersPath = dir.Wide("in.jou");
    ASSERT_TRUE(ExportGames(other, wthor, nullptr, nullptr));
    // Two games files whose headers name no depth of the theoretical scores.
    std::vector<uint8_t> games = testsupport::ReadBytes(dir.File("a.wtb"));
    ASSERT_GT(games.size(), 16u);
    games[14] = 0;
    testsupport::WriteBytes(dir.File("a.wtb"), games);
    testsupport::WriteBytes(dir.File("b.wtb"), games);

    ScriptFormat(kImportWthor);
    ScriptFiles({dir.Wide("a.wtb"), dir.Wide("b.wtb")});
    ScriptFiles({dir.Wide("in.jou")});
    ScriptFiles({});
    // The first is skipped; the second is asked again after a depth out of range.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgThorScore&>(w);
        EXPECT_EQ(d.GetDlgItemInt(CDlgThorScore::IDC_DEPTH), 22);
        d.ClickButton(IDCANCEL);
    });
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgThorScore&>(w);
        d.SetDlgItemText(CDlgThorScore::IDC_DEPTH, u"61");
        test::PushModalResult(IDOK); // the range message
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemText(CDlgThorScore::IDC_DEPTH, u"18");
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"7件のデータが追加されました");
    EXPECT_EQ(db.GameCount(), 17);
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
}

// The import asks a protected file's password when it reaches that file: after the
// files before it are added, and not at all when an earlier file fails.
TEST_F(Window, TheImportAsksAPasswordWhenItReachesTheProtectedFile) {
    CGameDatabase other;
    dbuitest::Fill(other, 7);
    ASSERT_TRUE(other.Save(dir.Wide("open.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr));
    ASSERT_TRUE(other.Save(dir.Wide("locked.zkd").c_str(), u"secret", nullptr, 0, 100, nullptr));
    testsupport::WriteBytes(dir.File("bad.zkd"), std::vector<uint8_t>(600, 0x5A));

    ScriptFormat(kImportDatabase);
    ScriptFiles({dir.Wide("open.zkd"), dir.Wide("locked.zkd")});
    int asked = 0;
    test::PushModal([&](CWnd& w) {
        ++asked;
        EXPECT_EQ(db.GameCount(), 17) << "the file before it is added first";
        EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "asked while the job runs";
        auto& d = static_cast<CDialog&>(w);
        d.SetDlgItemText(CInputDialog::kEditId, u"secret");
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    dlg.WaitForJob();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LastMessage(), u"14件のデータが追加されました");
    EXPECT_EQ(db.GameCount(), 24);

    // A file that fails first: the protected file after it is not read, nor asked for.
    const int unscripted = test::UnscriptedModalCount();
    ScriptFormat(kImportDatabase);
    ScriptFiles({dir.Wide("bad.zkd"), dir.Wide("locked.zkd")});
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"データの追加に失敗しました");
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
    EXPECT_EQ(test::UnscriptedModalCount(), unscripted) << "no password question";
    EXPECT_EQ(db.GameCount(), 24);
}

TEST_F(Window, AHostileFileIsRefusedAndTheDatabaseStaysAsItWas) {
    testsupport::WriteBytes(dir.File("evil.ggf"), std::vector<uint8_t>(300, '['));
    const std::string before = dbuitest::Fingerprint(db);
    ScriptFormat(kImportGgf);
    ScriptFiles({dir.Wide("evil.ggf")});
    test::PushModalResult(IDOK);
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"データの追加に失敗しました");
    EXPECT_EQ(dbuitest::Fingerprint(db), before);
    EXPECT_EQ(dlg.List().GetItemCount(), 10);
}

TEST_F(Window, ExportTheSelectionAndReadItBack) {
    db.Conditions.UseScore = 1;
    db.Conditions.ScoreMin = 0;
    db.Conditions.ScoreMax = 64;
    dlg.RebuildList();
    const int32_t matching = db.SelectedCount();
    ASSERT_GT(matching, 0);
    ASSERT_LT(matching, 10);
    ScriptFormat(kExportGgf);
    ScriptFiles({dir.Wide("out.ggf")});
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    dlg.WaitForJob();
    CGameDatabase back;
    ImportRequest r;
    r.format = kImportGgf;
    r.files = {dir.Wide("out.ggf")};
    EXPECT_EQ(ImportFiles(back, r, nullptr, nullptr).added, matching);
    for (int32_t n = 0; n < back.GameCount(); ++n) EXPECT_GE(back.Game(n)->Result, 0);
}

// The import marks the database before its files are chosen; a failed export says
// only that the file was not saved, whatever the writer found.
TEST_F(Window, ACancelledImportStaysMarkedAndAFailedExportIsTheSaveNotice) {
    ASSERT_EQ(db.Modified, 0);
    ScriptFormat(kImportGgf);
    ScriptFiles({});
    dlg.ClickButton(CDlgDataBase::IDC_ADD);
    EXPECT_FALSE(dlg.JobRunning());
    EXPECT_EQ(db.Modified, 1);

    test::ShownMessages().clear();
    ScriptFormat(kExportWthor);
    ScriptFiles({dir.Wide("no/such/folder/out.wtb")});
    ScriptFiles({});
    ScriptFiles({});
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    dlg.WaitForJob();
    EXPECT_EQ(LastMessage(), u"ファイル保存に失敗しました");
}

// The file dialogs start in the folder the program's table gives for their kind,
// and the chosen file's folder goes back into it under that kind.
TEST_F(Window, FileDialogsUseTheProgramsFolderOfTheirKind) {
    std::map<int, std::u16string> table{{18, dir.Wide("ggf-folder")}, {6, dir.Wide("zkd-folder")}};
    std::vector<int> asked;
    dlg.initialDir = [&](int kind) {
        asked.push_back(kind);
        return table[kind];
    };
    dlg.setInitialDir = [&](int kind, const std::u16string& folder) { table[kind] = folder; };
    std::u16string shownIn;
    ScriptFormat(kExportGgf);
    const std::u16string out = dir.Wide("out.ggf");
    test::PushModal([&](CWnd& w) {
        auto& f = static_cast<CMyFileDialog&>(w);
        shownIn = f.initialDir;
        f.SetChosen({out});
        f.EndDialog(IDOK);
    });
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    dlg.WaitForJob();
    EXPECT_EQ(asked, std::vector<int>{18});
    EXPECT_EQ(shownIn, dir.Wide("ggf-folder"));
    EXPECT_EQ(table[18], std::filesystem::path(out).parent_path().u16string());
    EXPECT_EQ(table[6], dir.Wide("zkd-folder")) << "another kind is left alone";
}

TEST_F(Window, ExportAsADatabaseFileCarriesTheInformationEntered) {
    db.Title = u"旧題";
    ScriptFormat(kExportDatabase);
    test::PushModal([](CWnd& w) {
        auto& info = static_cast<CDlgDataInfo&>(w);
        EXPECT_EQ(info.GetDlgItemText(CDlgDataInfo::IDC_NAME), u"旧題") << "the database's own information";
        EXPECT_TRUE(info.GetDlgItem(CDlgDataInfo::IDC_PROHIBIT)->IsWindowEnabled());
        info.SetDlgItemText(CDlgDataInfo::IDC_NAME, u"対局集 1.0");
        info.SetDlgItemText(CDlgDataInfo::IDC_AUTHOR, u"作者");
        info.ClickButton(IDOK);
    });
    ScriptFiles({dir.Wide("out.zkd")});
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    dlg.WaitForJob();
    EXPECT_EQ(db.Title, u"対局集 1.0");

    CGameDatabase back;
    ASSERT_GT(back.Load(dir.Wide("out.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 0);
    EXPECT_EQ(back.GameCount(), 10);
    EXPECT_EQ(back.Title, u"対局集 1.0");
    EXPECT_EQ(back.Author, u"作者");
    EXPECT_EQ(back.EditAllowed, 1);

    // Cancel in the information dialog writes nothing.
    ScriptFormat(kExportDatabase);
    test::PushModal([](CWnd& w) { static_cast<CDlgDataInfo&>(w).ClickButton(IDCANCEL); });
    dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
    EXPECT_FALSE(dlg.JobRunning());
    EXPECT_EQ(db.Title, u"対局集 1.0");
}

// 編集禁止 in the export protects the file written; the window's own database stays
// editable, whether the file was written or its dialog cancelled.
TEST_F(Window, AnEditProhibitedExportLeavesTheWindowsDatabaseEditable) {
    const struct {
        const char* name;
        bool written;
    } rows[] = {{"written", true}, {"file dialog cancelled", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::u16string out = dir.Wide(std::string("prohibited-") + (r.written ? "1" : "0") + ".zkd");
        ScriptFormat(kExportDatabase);
        test::PushModal([](CWnd& w) {
            auto& info = static_cast<CDlgDataInfo&>(w);
            info.SetDlgItemText(CDlgDataInfo::IDC_NAME, u"配布用");
            info.CheckDlgButton(CDlgDataInfo::IDC_PROHIBIT, 1);
            info.ClickButton(IDOK);
        });
        ScriptFiles(r.written ? std::vector<std::u16string>{out} : std::vector<std::u16string>{});
        dlg.ClickButton(CDlgDataBase::IDC_EXPORT);
        dlg.WaitForJob();
        EXPECT_EQ(db.EditAllowed, 1);
        EXPECT_EQ(db.Title, u"配布用") << "the information entered stays with the database";
        CGameDatabase back;
        if (r.written) {
            ASSERT_GT(back.Load(out.c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 0);
            EXPECT_EQ(back.EditAllowed, 0);
            EXPECT_EQ(back.Title, u"配布用");
            EXPECT_EQ(back.GameCount(), 10);
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
        }
    }
    // What the window saves is the database as the user can still edit it.
    test::PushModalResult(IDYES);
    dlg.ClickButton(IDOK);
    CGameDatabase saved;
    ASSERT_GT(saved.Load(dir.Wide("DataBase.zkd").c_str(), nullptr, nullptr, 0, 100, nullptr, 1), 0);
    EXPECT_EQ(saved.EditAllowed, 1);
    EXPECT_EQ(saved.Title, u"配布用");
}

TEST_F(Window, ContextMenuRunsAGradeJobOnTheSelectedGame) {
    ClickRow(1);
    const int32_t n = dlg.RowGames()[1];
    db.Conditions.LookaheadDepth = 2;
    db.Conditions.ExactEmpties = 6;
    test::PushModal([](CWnd& w) {
        auto& menu = static_cast<CMenu&>(w);
        EXPECT_NE(menu.Find(CDlgDataBase::ID_LOAD_MAIN), nullptr) << "one game: the single-game menu";
        menu.Choose(CDlgDataBase::ID_GRADES);
    });
    test::PushModalResult(IDOK); // the confirmation
    RightClickRow(1);
    EXPECT_EQ(test::ShownMessages().back().text, u"リスト選択された1件について格付値を作成します");
    dlg.WaitForJob();
    EXPECT_TRUE(db.Game(n)->GradeInfo & CALCFLAG_GRADED);
    EXPECT_NE(Text(1, kColGrade), u"***");
    EXPECT_EQ(db.Modified, 1);
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_ADD)->IsWindowEnabled()) << "idle again";
}

// A recorded move that is not legal where it stands: the box of the skipped move
// stands over the main window, and the job says nothing more at its end.
TEST_F(Window, ASkippedMoveIsToldInASystemBoxWhileTheJobRuns) {
    dbuitest::AddGameWithAnIllegalMove(db, true);
    dlg.RebuildList();
    const std::vector<int32_t> games = dlg.RowGames();
    const auto row = std::find(games.begin(), games.end(), db.GameCount() - 1) - games.begin();
    ASSERT_LT(row, static_cast<long>(games.size()));
    ClickRow(static_cast<int>(row));
    test::PushModalResult(IDOK); // the confirmation
    test::PushModalResult(IDOK); // the box
    SendCommand(&dlg, CDlgDataBase::ID_BEST_VALUES);
    dlg.WaitForJob();
    ASSERT_EQ(test::ShownMessages().size(), 2u);
    const test::ShownMessage& box = test::ShownMessages().back();
    EXPECT_EQ(box.text, u"System Error (Illegal Game)");
    EXPECT_EQ(box.caption, AppTitle());
    EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(box.owner, GetMainWnd());
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_ADD)->IsWindowEnabled()) << "idle again";
}

TEST_F(Window, SelectAllActsOnEveryMatchingGameUntilAClickInTheList) {
    db.Conditions.MaxListed = 3;
    dlg.RebuildList();
    dlg.ClickButton(CDlgDataBase::IDC_SELECT_ALL);
    EXPECT_TRUE(dlg.AllMatching());
    test::PushModalResult(IDCANCEL);
    SendCommand(&dlg, CDlgDataBase::ID_BEST_VALUES);
    EXPECT_EQ(LastMessage(), u"絞込条件に適合した10件について最善値を作成します");
    ClickRow(0);
    EXPECT_FALSE(dlg.AllMatching());
    test::PushModalResult(IDCANCEL);
    SendCommand(&dlg, CDlgDataBase::ID_BEST_VALUES);
    EXPECT_EQ(LastMessage(), u"リスト選択された1件について最善値を作成します");
}

// After select-all only a click in the list ends the all-matching mode: a click
// that leaves the selection as it was ends it too, and a selection moved with the
// keys keeps it.
TEST_F(Window, SelectAllEndsOnAnyClickInTheListAndNotOnAKeyThatMovesTheSelection) {
    struct Case {
        const char* name;
        int listed; // rows the list shows
        std::function<void()> act;
        bool allMatching;
    };
    const Case cases[] = {
        {"a key that moves the selection", 3, [this] { QTest::keyClick(View(), Qt::Key_Down); }, true},
        {"a click on the only row, already selected", 1,
         [this] {
             ClickRow(0);
             EXPECT_EQ(dlg.List().GetSelectedCount(), 1) << "the click left the selection as it was";
         },
         false},
        {"a click on the row the keys selected", 3,
         [this] {
             QTest::keyClick(View(), Qt::Key_Down);
             const int row = View()->currentIndex().row();
             ASSERT_EQ(dlg.List().GetSelectedCount(), 1);
             ClickRow(row);
             EXPECT_EQ(dlg.List().GetNextSelected(), row) << "the click left the selection as it was";
         },
         false},
        {"a click on another row", 3, [this] { ClickRow(2); }, false},
    };
    for (const Case& c : cases) {
        db.Conditions.MaxListed = c.listed;
        dlg.RebuildList();
        dlg.ClickButton(CDlgDataBase::IDC_SELECT_ALL);
        ASSERT_TRUE(dlg.AllMatching()) << c.name;
        c.act();
        EXPECT_EQ(dlg.AllMatching(), c.allMatching) << c.name;
        test::PushModalResult(IDCANCEL);
        SendCommand(&dlg, CDlgDataBase::ID_BEST_VALUES);
        EXPECT_EQ(LastMessage(), c.allMatching ? u"絞込条件に適合した10件について最善値を作成します"
                                               : u"リスト選択された1件について最善値を作成します")
            << c.name;
    }
}

TEST_F(Window, SameShapeMarksRebuildTheListUnderARemarkCondition) {
    db.Conditions.UseRemark = 1;
    db.Filter(2).push_back(db.FindName(1, "fixture"));
    dlg.RebuildList();
    ASSERT_EQ(dlg.List().GetItemCount(), 10);
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgBaseSame&>(w);
        d.ClickButton(CDlgBaseSame::IDC_NUMBERING);
        d.ClickButton(IDOK);
    });
    SendCommand(&dlg, CDlgDataBase::ID_SAME_SHAPE);
    dlg.WaitForJob();
    EXPECT_EQ(dlg.List().GetItemCount(), 8) << "the two re-marked games no longer match";
    EXPECT_EQ(dlg.StatusText(), u"8/10件");
}

// A job's status line is on the screen as the job starts, with none done of the
// games it works on, not the counts it replaces at its first tick.
TEST_F(Window, AJobsStatusIsShownAsItStarts) {
    db.Conditions.LookaheadDepth = 2;
    db.Conditions.ExactEmpties = 6;
    const struct {
        const char* name;
        int command;
        std::u16string status;
    } rows[] = {
        {"best values", CDlgDataBase::ID_BEST_VALUES, u"最善値を作成しています (0/2)"},
        {"grades", CDlgDataBase::ID_GRADES, u"格付値を作成しています (0/2)"},
        {"replacement", CDlgDataBase::ID_REPLACE_PERFECT, u"置換処理を行っています (0/2)"},
        {"same shape", CDlgDataBase::ID_SAME_SHAPE, u"同系をチェックしています (0/2)"},
    };
    dlg.Widget()->show();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ClickRow(0);
        ClickRow(1, Qt::ControlModifier);
        if (r.command == CDlgDataBase::ID_SAME_SHAPE)
            test::PushModal([](CWnd& w) { static_cast<CDlgBaseSame&>(w).ClickButton(IDOK); });
        else
            test::PushModalResult(IDOK); // the confirmation
        PaintedTexts painted(dlg.GetDlgItem(CDlgDataBase::IDC_STATUS)->Widget());
        SendCommand(&dlg, r.command);
        EXPECT_EQ(dlg.StatusText(), r.status);
        EXPECT_TRUE(painted.Saw(r.status));
        dlg.WaitForJob();
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
}

// The conditions' OK updates the list on the job thread: the window is busy at
// once, with the update's status painted, and shows the new list when it ends.
TEST_F(Window, TheConditionsUpdateTheListOnTheJobThread) {
    dlg.Widget()->show();
    PaintedTexts painted(dlg.GetDlgItem(CDlgDataBase::IDC_STATUS)->Widget());
    test::PushModal([](CWnd& w) {
        auto& c = static_cast<CDlgBaseCond&>(w);
        c.SetDlgItemInt(CDlgBaseCond::IDC_MAX_LISTED, 3);
        c.ClickButton(IDOK);
    });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    EXPECT_TRUE(dlg.JobRunning()) << "the update runs on the job thread";
    EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "the window is busy meanwhile";
    EXPECT_FALSE(dlg.GetDlgItem(CDlgDataBase::IDC_CONDITIONS)->IsWindowEnabled());
    dlg.WaitForJob();
    EXPECT_TRUE(painted.Saw(u"リスト更新中"));
    EXPECT_EQ(dlg.List().GetItemCount(), 3);
    EXPECT_EQ(dlg.RowGames(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(dlg.StatusText(), u"10/10件 [最初の3件のみ表示]");
    EXPECT_EQ(db.SelectedCount(), 10);
    EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "idle again";
    EXPECT_TRUE(dlg.GetDlgItem(CDlgDataBase::IDC_STOP)->Widget()->isHidden());
    EXPECT_EQ(db.Modified, 0) << "conditions leave the database unchanged";

    // Cancel in the conditions dialog starts nothing.
    test::PushModal([](CWnd& w) { static_cast<CDlgBaseCond&>(w).ClickButton(IDCANCEL); });
    dlg.ClickButton(CDlgDataBase::IDC_CONDITIONS);
    EXPECT_FALSE(dlg.JobRunning());
}

// The status of work done on the window's own thread is on the screen before the
// work starts, though the counts replace it as soon as the work ends.
TEST_F(Window, TheStatusOfTheWindowsOwnWorkIsPaintedBeforeTheWork) {
    struct Case {
        const char* name;
        std::u16string status;
        std::function<void(CDlgDataBase&)> command;
    };
    const Case cases[] = {
        {"delete", u"削除中",
         [](CDlgDataBase& d) {
             test::PushModalResult(IDOK);
             SendCommand(&d, CDlgDataBase::ID_DELETE);
         }},
        {"change entry", u"変更中",
         [](CDlgDataBase& d) {
             test::PushModal([](CWnd& w) { static_cast<CDlgDBInput&>(w).ClickButton(IDOK); });
             SendCommand(&d, CDlgDataBase::ID_CHANGE_ENTRY);
         }},
        {"OK", u"保存中",
         [](CDlgDataBase& d) {
             test::PushModalResult(IDYES);
             d.ClickButton(IDOK);
         }},
        {"Cancel", u"データ復元中",
         [](CDlgDataBase& d) {
             test::PushModalResult(IDYES);
             d.ClickButton(IDCANCEL);
         }},
    };
    dlg.Widget()->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.Widget()->show(); // again after OK closed it
        ClickRow(0);
        db.Modified = 1;
        PaintedTexts painted(dlg.GetDlgItem(CDlgDataBase::IDC_STATUS)->Widget());
        c.command(dlg);
        EXPECT_TRUE(painted.Saw(c.status));
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    EXPECT_EQ(db.Modified, 0) << "Cancel put the file back";
}

} // namespace
