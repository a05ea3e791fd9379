// The book editor window driven by synthetic input on its real widgets: walking the
// tree, typing positions, registering scores, deleting through the context menu,
// the jobs with their stop, and what OK and Cancel leave in the book file.
#include "game/book/ui/DlgBookEdit.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <QWindow>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "game/boardview/DlgMiniBoard.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "game/settingsui/DlgProgress.h"
#include "platform/base/Event.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"
#include "shared/engine/SearchRecords.h"
#include "shared/msgqueue/Que.h"
#include "tests/bookui/BookUiTestSupport.h"
#include "tests/support/ApplicationHandler.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using namespace bookui;
using namespace bookuitest;
using testsupport::AllocationFailed;
using testsupport::ApplicationHandler;
using testsupport::FailNextAllocationOn;
using ui::test::PushModal;
using ui::test::PushModalResult;
using ui::test::ShownMessages;

namespace {

QTreeWidget* TreeOf(CDlgBookEdit& d) {
    return qobject_cast<QTreeWidget*>(d.GetDlgItem(CDlgBookEdit::IDC_TREE)->Widget());
}

// The item whose text starts with move under parent (top level when null).
QTreeWidgetItem* Child(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& move) {
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* it = parent ? parent->child(i) : tree->topLevelItem(i);
        // An item's text carries its value after the move, as in D6(-2.0), so the move is matched
        // as a prefix.
        if (it->text(0).startsWith(move)) return it;
    }
    return nullptr;
}

// The item of a path of moves ("F5", "D6", ...), expanded on the way as a user does.
QTreeWidgetItem* ItemAt(QTreeWidget* tree, std::initializer_list<const char*> path) {
    QTreeWidgetItem* at = nullptr;
    for (const char* m : path) {
        // A child of a collapsed item has no rectangle on the viewport, and ClickItem and
        // RightClickItem aim at that rectangle. The last item of the path is left as it is,
        // expanded or not.
        if (at) at->setExpanded(true);
        at = Child(tree, at, QString::fromLatin1(m));
        if (!at) return nullptr;
    }
    return at;
}

// A scroll area gets its mouse events through its viewport, and visualItemRect answers in viewport
// coordinates, so both the click and its point belong there. Scrolling comes first because it
// moves the rectangle.
void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
}

// QTest's click sends the press and release but no context-menu event, so that one is built here
// with the local and the global point. sendEvent works synchronously: the menu, and whatever
// dialogs its command opens, run before this returns. Their scripts must therefore be pushed
// beforehand, in the order they open.
void RightClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menu);
}

// With no point given the click lands in the middle of the widget. A handler that opens a modal
// dialog runs it inside this call, so its script has to be waiting already.
void Click(CDlgBookEdit& d, int id) { QTest::mouseClick(d.GetDlgItem(id)->Widget(), Qt::LeftButton); }

// Replaces the field's whole text: Ctrl+A and Delete empty it before the new keys arrive, so an
// empty text leaves the field empty. The editor takes the text over on a later action, such as a
// button press or a move of the selection.
void Type(CDlgBookEdit& d, int id, const QString& text) {
    QWidget* w = d.GetDlgItem(id)->Widget();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

// Rows count from 0 and follow the order of MissingMoves, which is how callers know that row 0 is
// missing[0]. A failed ASSERT leaves this helper alone, not the test that called it.
void ChooseTarget(CDlgBookEdit& d, int row) {
    auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(CDlgBookEdit::IDC_TARGETS)->Widget());
    ASSERT_NE(list, nullptr);
    ASSERT_LT(row, list->count());
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// Delivers the window's events until the job has ended (its end report included).
void WaitForJob(CDlgBookEdit& d) {
    // The end of a job reaches the editor as an event, so the loop has to deliver events for
    // JobRunning to turn false. The bound makes a job that does not end show up as a failed check
    // further on instead of a hang.
    for (long round = 0; round < 10'000'000 && d.JobRunning(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    ui::ProcessUntilIdle();
}

void MenuChoice(int id) {
    // A context menu takes its turn in the same script queue as the dialogs. Push the choice
    // before the right click and before the scripts of the dialogs its command opens. id is copied
    // because the handler runs after this function has returned.
    PushModal([id](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(id); });
}

// Gives an empty text when nothing was shown. The list grows through a test, so a check that no
// message came needs it cleared, or still empty, beforehand.
std::u16string BookEditLastMessage() { return ShownMessages().empty() ? u"" : ShownMessages().back().text; }

// Records the text of a label each time it is painted.
class PaintWatch : public QObject {
public:
    // Both the label and the list belong to the caller, and texts has to outlive the watch, since
    // the filter writes into it at each paint.
    PaintWatch(QLabel* label, std::vector<QString>& texts) : label_(label), texts_(texts) {
        label_->installEventFilter(this);
    }
    ~PaintWatch() override {
        // label_ is a QPointer and turns null if the label is destroyed first, so the filter is
        // removed only from a living label.
        if (label_) label_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter runs before the label handles its paint event, so the text read here is the
        // one about to be drawn. A text that is set and replaced without a paint in between is not
        // recorded, which is what the status test relies on.
        if (event->type() == QEvent::Paint) texts_.push_back(label_->text());
        return false;
    }

private:
    QPointer<QLabel> label_;
    std::vector<QString>& texts_;
};

// Starts each test with book 0 and the file at path_ holding the same three lines, all below F5,
// with D6, F6 and F4 as white's replies. Run opens the editor on that file, FileListing reads back
// what the file holds afterwards, and original_ keeps the starting contents for comparison. The
// base SetUp must come first, because it empties book 0.
class DlgBookEditTest : public BookUiTest {
protected:
    void SetUp() override {
        BookUiTest::SetUp();
        AddLine("f5d6c3", 1000);
        AddLine("f5f6e6", -500);
        AddLine("f5f4e3", 500);
        // The values of the inner nodes are worked out before the save, so the file and original_
        // agree on them. At 500 units to a disc the leaves stand at 2, -1 and 1 discs for black.
        UpdateBookValues(0, nullptr);
        path_ = folder_.Wide("Book0.zkb");
        // SaveBook answers 1 on success, while LoadBook in FileListing answers 0.
        ASSERT_EQ(SaveBook(0, path_.c_str(), nullptr, 1, nullptr), 1);
        original_ = Listing();
    }
    // Opens the editor on the fixture file and runs body inside its modal loop.
    intptr_t Run(const std::function<void(CDlgBookEdit&)>& body, const std::u16string& position = u"") {
        CDlgBookEdit d;
        d.bookPath = path_;
        d.positionText = position;
        // The handler is queued before DoModal, which does not return until the editor is closed.
        // It has to be the first in the queue, so scripts for menus and dialogs opened by the
        // editor are pushed from inside body. body also has to close the editor, by OK, Cancel or
        // EndDialog.
        PushModal([&](ui::CWnd& w) { body(static_cast<CDlgBookEdit&>(w)); });
        return d.DoModal();
    }
    std::map<std::string, std::pair<int, int>> FileListing() {
        // Emptying book 0 first makes the listing come from the file alone. The book in memory is
        // lost by this, so anything to be compared with it is copied before, as shown is in the
        // first editing test.
        ClearBook(0);
        EXPECT_EQ(LoadBook(0, path_.c_str(), nullptr), 0);
        return Listing();
    }

    testsupport::TempFolder folder_{"ks_bookedit_"};
    std::u16string path_;
    std::map<std::string, std::pair<int, int>> original_;
};

TEST_F(DlgBookEditTest, TheTreeShowsTheDiscsItIsGiven) {
    // The board's discs of the design: a red black disc and a blue white one here.
    CDlgBookEdit d;
    d.bookPath = path_;
    d.blackDisc.Create(32, 32);
    d.whiteDisc.Create(32, 32);
    // Plain 0xRRGGBB colours: red for black's disc, blue for white's, so a swapped pair shows at
    // once in the red and blue parts of a pixel.
    std::fill_n(d.blackDisc.Data(), 32 * 32, 0xFF0000u);
    std::fill_n(d.whiteDisc.Data(), 32 * 32, 0x0000FFu);
    std::vector<QRgb> shown;
    PushModal([&](ui::CWnd& w) {
        QTreeWidget* tree = TreeOf(static_cast<CDlgBookEdit&>(w));
        ASSERT_GT(tree->topLevelItemCount(), 0);
        // The first moves are black's.
        shown.push_back(tree->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixel(8, 8));
        static_cast<CDlgBookEdit&>(w).ClickButton(ui::IDCANCEL);
    });
    d.DoModal();
    // One recorded pixel proves that the script ran. Pixel (8, 8) is the middle of the 16 by 16
    // icon, away from the disc's rim.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(qRed(shown[0]), 255);
    EXPECT_EQ(qBlue(shown[0]), 0);
}

TEST_F(DlgBookEditTest, EditsMadeInTheWindowAreExactlyWhatTheSavedFileHolds) {
    std::map<std::string, std::pair<int, int>> shown;
    std::string added, changed;
    const intptr_t result = Run([&](CDlgBookEdit& d) {
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_COUNTERS), BookCounterText());
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"") << "opens at the start, nothing selected";
        EXPECT_EQ(d.SelectedId(), 0u);
        QTreeWidget* tree = TreeOf(d);
        ASSERT_EQ(tree->topLevelItemCount(), 4) << "the four first moves reach the stored lines";

        // Walk: F5, then its reply D6.
        ClickItem(tree, ItemAt(tree, {"F5"}));
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5");
        // After F5 white has three legal replies, D6, F6 and F4, and the fixture stores all three,
        // so there is no target left to register.
        EXPECT_FALSE(d.GetDlgItem(CDlgBookEdit::IDC_REGISTER)->IsWindowEnabled()) << "white's replies are stored";
        ClickItem(tree, ItemAt(tree, {"F5", "D6"}));
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5D6");
        EXPECT_EQ(d.Preview().Cells()[18], kPreviewStored);

        // Add a line: the first missing move of f5d6 with 1.5 discs.
        const std::vector<uint8_t> missing = d.Tree().MissingMoves(d.SelectedId());
        ASSERT_FALSE(missing.empty());
        ChooseTarget(d, 0);
        Type(d, CDlgBookEdit::IDC_SCORE, "1.5");
        Click(d, CDlgBookEdit::IDC_REGISTER);
        // The key in Listing is the line's text, so the move is turned into text by putting it
        // alone into an empty line and is joined to F5D6. 1.5 discs make 1.5 * 500 = 750, with no
        // change of sign because the third move is black's.
        added = Text(Line("f5d6")) + Text([&] {
                    MoveList m = EmptyLine();
                    m[0] = missing[0];
                    return m;
                }());
        EXPECT_EQ(Listing()[added].first, 750);
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), std::u16string(added.begin(), added.end()));

        // Delete a subtree through the tree's context menu, on the selected node.
        ClickItem(tree, ItemAt(tree, {"F5", "F6"}));
        MenuChoice(CDlgBookEdit::ID_DELETE_LINE);
        PushModalResult(ui::IDOK);
        RightClickItem(tree, ItemAt(tree, {"F5", "F6"}));
        EXPECT_EQ(BookEditLastMessage(), u"選択ノード以降を削除します");
        EXPECT_EQ(Listing().count("F5F6"), 0u);
        EXPECT_EQ(Listing().count("F5F6E6"), 0u);

        // Change a value: a new reply below f5f4 moves f5f4's value.
        const int before = Listing()["F5F4"].first;
        ClickItem(tree, ItemAt(tree, {"F5", "F4"}));
        ChooseTarget(d, 0);
        Type(d, CDlgBookEdit::IDC_SCORE, "20");
        Click(d, CDlgBookEdit::IDC_REGISTER);
        EXPECT_NE(Listing()["F5F4"].first, before);

        // Taken after the last edit and before OK, because FileListing later empties the book to
        // read the file.
        shown = Listing();
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
        EXPECT_EQ(BookEditLastMessage(), u"設定内容は変更されています。更新して終了しますか？");
    });
    EXPECT_EQ(result, ui::IDOK);
    // Comparing whole listings catches a lost edit as well as an unwanted one: lines, values and
    // evaluated marks must all agree.
    const auto file = FileListing();
    EXPECT_EQ(file, shown);
    // Against the fixture: one line added, one subtree gone, the rest kept.
    EXPECT_EQ(file.count(added), 1u);
    EXPECT_EQ(original_.count(added), 0u);
    EXPECT_EQ(file.count("F5F6"), 0u);
    EXPECT_EQ(file.at("F5D6C3"), original_.at("F5D6C3"));
    EXPECT_EQ(file.at("F5F4E3"), original_.at("F5F4E3"));
}

// Evaluating a missing move asks with the program's one lookahead dialog: its
// prompt, its two spins and its precision of 50, with the editor's depth of 6.
TEST_F(DlgBookEditTest, EvaluateAsksWithTheSharedLookaheadDialog) {
    bool shown = false;
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        ChooseTarget(d, 0);
        PushModal([&](ui::CWnd& w) {
            // dynamic_cast proves that the dialog opened is of this class; the static_cast used by
            // other scripts would not notice a different one.
            auto* l = dynamic_cast<CDlgEvalDeep*>(&w);
            ASSERT_NE(l, nullptr);
            shown = true;
            EXPECT_EQ(l->GetWindowText(), u"先読み");
            bool prompt = false;
            for (const QLabel* label : w.Widget()->findChildren<QLabel*>())
                prompt |= label->text() == QStringLiteral("使用する先読みと枝狩りの精度を入力して下さい");
            EXPECT_TRUE(prompt);
            EXPECT_EQ(l->GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH), 6);
            EXPECT_EQ(l->GetDlgItemInt(CDlgEvalDeep::IDC_PRECISION), 50);
            EXPECT_NE(l->GetDlgItem(CDlgEvalDeep::IDC_DEPTH_SPIN), nullptr);
            EXPECT_NE(l->GetDlgItem(CDlgEvalDeep::IDC_PRECISION_SPIN), nullptr);
            l->ClickButton(ui::IDCANCEL);
        });
        Click(d, CDlgBookEdit::IDC_EVALUATE);
        EXPECT_FALSE(d.JobRunning()) << "Cancel starts nothing";
        // No answer is scripted for a question here: nothing was changed, and a question asked
        // anyway would be counted as an unscripted modal in TearDown.
        Click(d, ui::IDCANCEL);
    });
    EXPECT_TRUE(shown);
}

TEST_F(DlgBookEditTest, TypedPositionsGoToTheNearestStoredLine) {
    struct Row {
        const char* name;
        const char* typed;
        const char16_t* message; // null: none
        const char* base;
    };
    // The rows run in order in one editor, and the base carries over from row to row: the refused
    // texts leave the F5D6 of the first row in place. The last row is f5d6 mirrored on the A1-H8
    // diagonal: F5 becomes E6 and D6 becomes F4, and the base keeps the typed orientation.
    const Row rows[] = {
        {"lower case", "f5d6", nullptr, "F5D6"},
        {"odd length", "F5D", u"入力値に問題があります。再入力して下さい。", "F5D6"},
        {"row out of range", "F5Z6", u"入力値に問題があります。再入力して下さい。", "F5D6"},
        {"square taken", "F5F5", u"入力値に問題があります。再入力して下さい。", "F5D6"},
        {"past the book", "f5d6c3d3c4", u"データは存在しません。最も近いBook内容を表示します", "F5D6C3"},
        {"another orientation", "e6f4", nullptr, "E6F4"},
    };
    Run([&](CDlgBookEdit& d) {
        for (const Row& r : rows) {
            ShownMessages().clear();
            // An answer is queued just for the rows that show a message. Left over, it would be
            // taken by the next dialog to open.
            if (r.message) PushModalResult(ui::IDOK);
            Type(d, CDlgBookEdit::IDC_POSITION, QString::fromLatin1(r.typed));
            Click(d, CDlgBookEdit::IDC_GO);
            EXPECT_EQ(BookEditLastMessage(), r.message ? r.message : u"") << r.name;
            EXPECT_EQ(Text(d.Tree().BaseLine()), r.base) << r.name;
        }
        // A score registered at the base position keeps the base.
        ChooseTarget(d, 0);
        Type(d, CDlgBookEdit::IDC_SCORE, "1");
        Click(d, CDlgBookEdit::IDC_REGISTER);
        EXPECT_EQ(Text(d.Tree().BaseLine()), "E6F4");
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION).substr(0, 4), u"E6F4");
        // Back drops the last move of the base: from E6F4 to E6, to the start, and then it stays
        // at the start.
        Click(d, CDlgBookEdit::IDC_BACK);
        EXPECT_EQ(Text(d.Tree().BaseLine()), "E6");
        Click(d, CDlgBookEdit::IDC_BACK);
        Click(d, CDlgBookEdit::IDC_BACK);
        EXPECT_EQ(Text(d.Tree().BaseLine()), "") << "back at the start does nothing";
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

TEST_F(DlgBookEditTest, RegisteredScoresAreCheckedAndTruncatedToScoreUnits) {
    struct Row {
        const char* name;
        const char* score;
        bool stored;
        int value; // black's view
    };
    // A score is multiplied by 500 and cut off: 1.999 gives 999.5 and so 999, 2.5 gives 1250, and
    // the ends of the range give -32000 and 32000. The sign is kept because black plays the third
    // move and values are stored as black sees them.
    const Row rows[] = {
        {"above the range", "64.01", false, 0},
        {"not a number", "abc", false, 0},
        {"empty", "", false, 0},
        {"no number", "nan", false, 0},
        {"the leading number, whatever follows", "2.5 3x", true, 1250},
        {"truncated toward zero", "1.999", true, 999},
        {"lowest", "-64", true, -32000},
        {"highest", "64", true, 32000},
    };
    Run([&](CDlgBookEdit& d) {
        for (const Row& r : rows) {
            ShownMessages().clear();
            // A registration moves the selection to the new line, so F5D6 is selected again for
            // each row. It also uses up one missing move, which is why the list is read afresh and
            // its first entry is another move after a stored row.
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
            const std::vector<uint8_t> missing = d.Tree().MissingMoves(d.SelectedId());
            ASSERT_FALSE(missing.empty()) << r.name;
            MoveList m = Line("f5d6");
            m[2] = missing[0];
            if (!r.stored) PushModalResult(ui::IDOK);
            ChooseTarget(d, 0);
            Type(d, CDlgBookEdit::IDC_SCORE, QString::fromLatin1(r.score));
            Click(d, CDlgBookEdit::IDC_REGISTER);
            const auto now = Listing();
            if (r.stored) {
                EXPECT_EQ(now.count(Text(m)), 1u) << r.name;
                if (now.count(Text(m))) {
                    EXPECT_EQ(now.at(Text(m)).first, r.value) << r.name;
                }
                EXPECT_EQ(BookEditLastMessage(), u"") << r.name;
            } else {
                EXPECT_EQ(now.count(Text(m)), 0u) << r.name;
                EXPECT_EQ(BookEditLastMessage(), u"正しいスコアを入力して下さい") << r.name;
            }
        }
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
    EXPECT_EQ(Listing(), original_) << "Cancel restores the file's book";
}

// A field refused when the controls are read stops the registration, whether
// the exchange stopped before the score (which then still holds the last one
// registered) or after it: the book gets no score the user did not confirm.
TEST_F(DlgBookEditTest, ARefusedFieldRegistersNothing) {
    struct Row {
        const char* name;
        const char* depth;
        const char* threshold;
        const char16_t* message;
    };
    const Row rows[] = {
        {"depth above its range", "99", "-64", u"0 から 60 までの整数を入力してください。"},
        {"depth not a number", "x", "-64", u"整数を入力してください。"},
        {"threshold above its range", "60", "65", nullptr},
    };
    Run([&](CDlgBookEdit& d) {
        // A score registered before leaves "7" behind in the window.
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        ChooseTarget(d, 0);
        Type(d, CDlgBookEdit::IDC_SCORE, "7");
        Click(d, CDlgBookEdit::IDC_REGISTER);
        ASSERT_EQ(BookEditLastMessage(), u"");
        for (const Row& r : rows) {
            // (selecting F5 F4 again reads the fields: the last row's refused one goes first)
            Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "60");
            Type(d, CDlgBookEdit::IDC_THRESHOLD, "-64");
            ShownMessages().clear();
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F4"}));
            const std::vector<uint8_t> missing = d.Tree().MissingMoves(d.SelectedId());
            ASSERT_FALSE(missing.empty()) << r.name;
            MoveList m = Line("f5f4");
            m[2] = missing[0];
            // The whole book is compared, not just the expected line, so a score stored on another
            // move is caught too.
            const auto before = Listing();
            ChooseTarget(d, 0);
            Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, QString::fromLatin1(r.depth));
            Type(d, CDlgBookEdit::IDC_THRESHOLD, QString::fromLatin1(r.threshold));
            // The score is valid in itself; the refusal comes from the one bad field, and the
            // single answer queued next is for its message.
            Type(d, CDlgBookEdit::IDC_SCORE, "5");
            PushModalResult(ui::IDOK);
            Click(d, CDlgBookEdit::IDC_REGISTER);
            EXPECT_EQ(ShownMessages().size(), 1u) << r.name;
            if (r.message) {
                EXPECT_EQ(BookEditLastMessage(), r.message) << r.name;
            }
            EXPECT_EQ(Listing(), before) << r.name;
            EXPECT_EQ(Listing().count(Text(m)), 0u) << r.name;
        }
        // With every field read again the typed score is the one stored.
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "60");
        Type(d, CDlgBookEdit::IDC_THRESHOLD, "-64");
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F4"}));
        const std::vector<uint8_t> missing = d.Tree().MissingMoves(d.SelectedId());
        ASSERT_FALSE(missing.empty());
        MoveList m = Line("f5f4");
        m[2] = missing[0];
        ShownMessages().clear();
        ChooseTarget(d, 0);
        Type(d, CDlgBookEdit::IDC_SCORE, "5");
        Click(d, CDlgBookEdit::IDC_REGISTER);
        EXPECT_EQ(BookEditLastMessage(), u"");
        ASSERT_EQ(Listing().count(Text(m)), 1u);
        // 5 discs are 2500 units; the 7 registered earlier would have given 3500.
        EXPECT_EQ(Listing().at(Text(m)).first, 2500);
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

TEST_F(DlgBookEditTest, CancelThatCannotReadTheFileBackKeepsTheBook) {
    Run([&](CDlgBookEdit& d) {
        // The deletion makes the book differ from the file, so that Cancel asks and then has
        // something to restore.
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F6"}));
        MenuChoice(CDlgBookEdit::ID_DELETE_LINE);
        PushModalResult(ui::IDOK);
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F6"}));
        // With the file gone the reload must fail. The two answers below are for the question
        // about restoring and for the message that the restore failed, in that order.
        std::filesystem::remove(folder_.File("Book0.zkb"));
        PushModalResult(ui::IDYES);
        PushModalResult(ui::IDOK);
        Click(d, ui::IDCANCEL);
        EXPECT_EQ(BookEditLastMessage(), u"データの復元に失敗しました");
    });
    EXPECT_GT(Listing().size(), 0u) << "the book is not emptied";
    EXPECT_EQ(Listing().count("F5D6C3"), 1u);
}

// The context menu acts on the selected node: a right click on another item
// opens it at the mouse and leaves the selection alone; the context-menu key
// opens it at a fixed place in the tree when the key is released.
TEST_F(DlgBookEditTest, TheContextMenuActsOnTheSelectedNode) {
    Run([&](CDlgBookEdit& d) {
        QTreeWidget* tree = TreeOf(d);
        ClickItem(tree, ItemAt(tree, {"F5", "D6"}));
        const uint32_t selected = d.SelectedId();
        // Runs while the menu is open, which is the moment to see that the right click on F6 has
        // not moved the selection from D6.
        PushModal([&](ui::CWnd& w) {
            EXPECT_EQ(d.SelectedId(), selected) << "the item under the mouse is not made current";
            EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5D6");
            static_cast<ui::CMenu&>(w).Choose(CDlgBookEdit::ID_DELETE_LINE);
        });
        PushModalResult(ui::IDOK); // "選択ノード以降を削除します"
        QTreeWidgetItem* other = ItemAt(tree, {"F5", "F6"});
        tree->scrollToItem(other);
        // Computed before the click, because the deletion that the click sets off changes the tree
        // this item belongs to.
        const QPoint mouse = tree->viewport()->mapToGlobal(tree->visualItemRect(other).center());
        RightClickItem(tree, other);
        EXPECT_EQ(d.MenuPoint(), mouse);
        EXPECT_EQ(Listing().count("F5D6"), 0u) << "the selected node went";
        EXPECT_EQ(Listing().count("F5F6E6"), 1u) << "the one under the mouse stays";

        // The context-menu key opens the menu when it is released, not on its press,
        // on the toolkit's keyboard context-menu event that comes with the press nor
        // while it is held.
        ClickItem(tree, ItemAt(tree, {"F5", "F6"}));
        const QPoint before = d.MenuPoint();
        // The handler serves as a probe: it stays pending as long as no menu has opened, and once
        // one does it picks 0, which is no command.
        PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(0); });
        tree->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QApplication::sendEvent(tree, &down);
        QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(5, 5), tree->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(tree, &keyMenu);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 1u) << "no menu on the key's press";
        // A held key repeats as releases and presses marked as repeats.
        QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier, QString(), true);
        // A repeated release arrives while the key is still down, so the event type alone does not
        // tell that the key was let go; the auto-repeat flag does.
        QApplication::sendEvent(tree, &repeatUp);
        QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(tree, &repeatDown);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 1u) << "no menu while the key is held";
        EXPECT_EQ(d.MenuPoint(), before);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
        QApplication::sendEvent(tree, &up);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u) << "the menu opens on the key's release";
        const ui::Rect r = d.GetDlgItem(CDlgBookEdit::IDC_TREE)->GetWindowRect();
        // The fixed place is 30 to the right of and 50 below the top left corner of the tree, in
        // screen coordinates like the mouse point above.
        EXPECT_EQ(d.MenuPoint(), QPoint(r.left + 30, r.top + 50));
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

// The best lines go to a text file whose lines end in CR LF.
TEST_F(DlgBookEditTest, BestLinesAreWrittenAsATextFileWithCrLfLineEnds) {
    const std::u16string out = folder_.Wide("best.txt");
    Run([&](CDlgBookEdit& d) {
        QTreeWidget* tree = TreeOf(d);
        ClickItem(tree, ItemAt(tree, {"F5"}));
        MenuChoice(CDlgBookEdit::ID_BEST_LINES_FILE);
        // The command opens two dialogs after the menu: this one is accepted as it opens, and then
        // comes the file dialog, whose choice is set directly instead of typed.
        PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
        PushModal([out](ui::CWnd& w) {
            auto& f = static_cast<ui::CMyFileDialog&>(w);
            f.SetChosen({out});
            f.EndDialog(ui::IDOK);
        });
        RightClickItem(tree, ItemAt(tree, {"F5"}));
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        Click(d, ui::IDCANCEL);
    });
    // Binary mode keeps the bytes as they are; a text-mode read may turn CR LF into LF and hide
    // what is being checked.
    std::ifstream in(std::filesystem::path(out), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("F5"), std::string::npos) << text;
    size_t lineEnds = 0;
    // Each LF found needs a CR right before it. A LF as the very first byte fails too, since i > 0
    // is tested before text[i - 1] is read.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++lineEnds;
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line end at " << i;
    }
    EXPECT_GE(lineEnds, 2u) << text;
    // Two CRs in a row would mean that lines already ending in CR LF were translated once more.
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
}

// What OK and Cancel say they do is on the screen before they do it. OK reloads
// the book after a deleted line; deleting evaluated leaves asks for no reload.
TEST_F(DlgBookEditTest, OkAndCancelPaintTheirStatusBeforeTheyWork) {
    const auto deleteLine = [](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F6"}));
        MenuChoice(CDlgBookEdit::ID_DELETE_LINE);
        PushModalResult(ui::IDOK);
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F6"}));
        EXPECT_EQ(Listing().count("F5F6"), 0u);
    };
    // Needs the evaluated leaf f5d6c3d3 in the book. Seen from the selected F5D6, C3 is at depth 1
    // and D3 at depth 2, so the range 2 to 2 takes in the leaf and leaves C3.
    const auto deleteEvaluatedLeaf = [](CDlgBookEdit& d) {
        ASSERT_EQ(Listing().count("F5D6C3D3"), 1u);
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        MenuChoice(CDlgBookEdit::ID_DELETE_EVALUATED);
        PushModal([](ui::CWnd& w) {
            auto& range = static_cast<CDlgBookEvalDel&>(w);
            range.SetDlgItemText(CDlgBookEvalDel::IDC_DEPTH_FROM, u"2");
            range.SetDlgItemText(CDlgBookEvalDel::IDC_DEPTH_TO, u"2");
            range.ClickButton(ui::IDOK);
        });
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        EXPECT_EQ(Listing().count("F5D6C3D3"), 0u) << "the evaluated leaf went";
        EXPECT_EQ(Listing().count("F5D6C3"), 1u);
    };
    struct Row {
        const char* name;
        const char* evaluatedLeaf; // added to the book before the editor opens, or null
        std::function<void(CDlgBookEdit&)> edit;
        int button;
        std::vector<QString> painted;
    };
    // Cancel first: OK writes the deletion into the file the rows start from.
    const Row rows[] = {
        {"Cancel", nullptr, deleteLine, ui::IDCANCEL, {QStringLiteral("データ復元中")}},
        {"OK after a deletion",
         nullptr,
         deleteLine,
         ui::IDOK,
         {QStringLiteral("保存中"), QStringLiteral("メモリ最適化中")}},
        {"OK after deleting evaluated leaves", "f5d6c3d3", deleteEvaluatedLeaf, ui::IDOK, {QStringLiteral("保存中")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.evaluatedLeaf) {
            // The leaf goes into the book in memory, not into the file, with the evaluated mark
            // set. UpdateBookValues brings the values above it up to date before the editor shows
            // the book.
            AddLine(r.evaluatedLeaf, 751, 1);
            UpdateBookValues(0, nullptr);
        }
        std::vector<QString> painted;
        Run([&](CDlgBookEdit& d) {
            auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CDlgBookEdit::IDC_COUNTERS)->Widget());
            ASSERT_NE(label, nullptr);
            PaintWatch watch(label, painted);
            r.edit(d);
            // What the edit itself painted is dropped, so that the list holds the paints caused by
            // the closing button.
            painted.clear();
            PushModalResult(ui::IDYES);
            Click(d, r.button);
        });
        const QString watched[] = {QStringLiteral("データ復元中"), QStringLiteral("保存中"),
                                   QStringLiteral("メモリ最適化中")};
        // A status may be painted more than once, and the label also shows the counters. Texts
        // outside the three statuses are skipped and repeats in a row count as one, so 保存中, 保存中,
        // メモリ最適化中 comes out as two entries and their order is still checked.
        std::vector<QString> statuses;
        for (const QString& text : painted)
            if (std::find(std::begin(watched), std::end(watched), text) != std::end(watched) &&
                (statuses.empty() || statuses.back() != text))
                statuses.push_back(text);
        EXPECT_EQ(statuses, r.painted);
    }
}

// A click on the selected item selects it again: the typed position text gives
// way to the item's line.
TEST_F(DlgBookEditTest, ClickingTheSelectedItemShowsItAfresh) {
    Run([&](CDlgBookEdit& d) {
        QTreeWidget* tree = TreeOf(d);
        ClickItem(tree, ItemAt(tree, {"F5", "D6"}));
        const std::u16string shown = d.GetDlgItemText(CDlgBookEdit::IDC_POSITION);
        ASSERT_EQ(shown.substr(0, 4), u"F5D6");
        // The text is typed but Go is not pressed, so the tree stays on F5D6 and the second click
        // lands on the item that is already current. The selection does not change there, so the
        // refresh has to come from the click itself.
        Type(d, CDlgBookEdit::IDC_POSITION, "e6f4");
        ClickItem(tree, ItemAt(tree, {"F5", "D6"}));
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), shown);
        Click(d, ui::IDCANCEL);
    });
}

// What an adding job reports when it ends stands over the main window.
TEST_F(DlgBookEditTest, AFailedAddIsReportedOverTheMainWindow) {
    Run([&](CDlgBookEdit& d) {
        PushModal([](ui::CWnd& w) {
            auto& mode = static_cast<CDlgFileMode&>(w);
            mode.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).SetCurSel(0);
            mode.ClickButton(ui::IDOK);
        });
        // No file of this name is made in the test's folder, so the job that reads it has to fail.
        const std::u16string missing = folder_.Wide("missing.zkb");
        PushModal([missing](ui::CWnd& w) {
            auto& f = static_cast<ui::CMyFileDialog&>(w);
            f.SetChosen({missing});
            f.EndDialog(ui::IDOK);
        });
        Click(d, CDlgBookEdit::IDC_ADD);
        // The report is shown when the job's end is delivered, which happens in WaitForJob; that
        // is why its answer can be queued after the click.
        PushModalResult(ui::IDOK);
        WaitForJob(d);
        ASSERT_FALSE(ShownMessages().empty());
        EXPECT_EQ(ShownMessages().back().text, u"ファイルの読み込みに失敗しました");
        EXPECT_NE(ShownMessages().back().owner, &d);
        EXPECT_EQ(ShownMessages().back().owner, ui::GetMainWnd());
        // The question comes although the add failed: an answer left unused would be noticed by
        // TearDown.
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

// The window of a mini board whose caption starts with this text, or null.
QWidget* BestLineMiniBoardWindow(const QString& caption) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(caption) && !w->isHidden()) return w;
    return nullptr;
}

TEST_F(DlgBookEditTest, TheBestLineMiniBoardOpensAboveTheEditorAndOutlivesIt) {
    const int before = CDlgMiniBoard::OpenCount();
    // A QPointer, since the board could be destroyed together with its parent; it would then read
    // as null.
    QPointer<QWidget> mini;
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        ui::SendCommand(&d, CDlgBookEdit::ID_BEST_LINE);
        mini = BestLineMiniBoardWindow(QStringLiteral("Book最善手"));
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->parentWidget(), d.Widget()->window()) << "a window of the modal editor's own";
        EXPECT_TRUE(mini->isWindow());
        // The window manager keeps it above the editor, a minimised and restored one
        // too: on X11 only a dialog window carries the hint of the window it belongs to.
        EXPECT_EQ(mini->windowType(), Qt::Dialog);
        QWidget* editor = d.Widget()->window();
        // The owner must be the same before, during and after the editor is minimised, so it is
        // read again after each state is set.
        for (Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowNoState}) {
            editor->setWindowState(state);
            ASSERT_NE(mini->windowHandle(), nullptr);
            EXPECT_EQ(mini->windowHandle()->transientParent(), editor->windowHandle()) << state;
        }
        d.EndDialog(ui::IDCANCEL);
    });
    // Deletions put off with deleteLater while the editor was ending are carried out here. A board
    // that was still the editor's child would be gone by the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(mini.isNull()) << "the board lives on after the editor";
    EXPECT_EQ(mini->parentWidget(), nullptr);
    ASSERT_NE(mini->windowHandle(), nullptr);
    EXPECT_EQ(mini->windowHandle()->transientParent(), nullptr) << "a window of its own";
    EXPECT_EQ(mini->windowType(), Qt::Window);
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before + 1);
    // Closing alone may leave the board waiting for its deletion, so both the events and the
    // put-off deletions are delivered before the count is read again.
    mini->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before);
}

TEST_F(DlgBookEditTest, PruneJobRunsOnItsThreadWithEditsRefusedUntilItEnds) {
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5"}));
        // Depth counts from the selected F5, which is depth 0. A limit of 1 therefore takes D6, F6
        // and F4 with what lies below them and leaves F5, one entry in the listing.
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "1");
        PushModalResult(ui::IDOK);
        Click(d, CDlgBookEdit::IDC_PRUNE_DEPTH_RUN);
        EXPECT_EQ(BookEditLastMessage(), u"指定ノードからの深さが1以上になるノードとリーフを削除します");
        // Until the job's end is delivered, only its stop button works.
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN), u"中止(&X)");
        // No events are delivered between the click and WaitForJob, so these checks see the editor
        // in its running state even if the job's thread has already finished.
        EXPECT_FALSE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgBookEdit::IDC_TREE)->IsWindowEnabled());
        ui::SendCommand(&d, CDlgBookEdit::ID_DELETE_LINE); // refused: asks nothing
        WaitForJob(d);
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN), u"実行(&1)");
        EXPECT_TRUE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        const auto now = Listing();
        EXPECT_EQ(now.count("F5"), 1u) << "the node itself stays";
        EXPECT_EQ(now.size(), 1u) << "its children and their subtrees are gone";
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

TEST_F(DlgBookEditTest, AJobThatRunsOutOfMemoryEndsInTheApplicationsHandlerAndTheEditorWorksOn) {
    // Counts the errors that reach the application, so the test can tell one handed on to the
    // application from one that was swallowed in the job.
    ApplicationHandler handler;
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5"}));
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "1");
        PushModalResult(ui::IDOK);
        // Armed right before the click, when the selection, the field and the answer are already
        // in place, so that the allocation to fail is one of the job's.
        FailNextAllocationOn("BookEditJob");
        Click(d, CDlgBookEdit::IDC_PRUNE_DEPTH_RUN);
        WaitForJob(d);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(AllocationFailed());
        EXPECT_EQ(handler.handled, 1);
        EXPECT_EQ(handler.outOfMemory, 1);
        // The job has ended: its button and the editor's controls are back.
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN), u"実行(&1)");
        EXPECT_TRUE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(CDlgBookEdit::IDC_TREE)->IsWindowEnabled());
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
}

// A job disables every control, the focused one too, and enables them at its
// end. Afterwards the keys work again at once: the focus is on a live control of
// the editor (the job's button where that stays enabled), and Esc typed there
// reaches Cancel.
TEST_F(DlgBookEditTest, AfterAJobTheKeysWorkWithoutAClick) {
    struct Case {
        const char* name;
        int button;                               // pressed with the keyboard
        std::function<void(CDlgBookEdit&)> setUp; // before, with the dialogs the job asks
        bool focusStaysOnTheButton;               // else the button is disabled afterwards
        bool modified;                            // Esc then asks first
    };
    const std::u16string out = folder_.Wide("lines.txt");
    // The output changes nothing in the book, so its button keeps the focus and Esc closes the
    // editor at once. After the pruning the button is disabled, so the focus has to move to
    // another control, and Esc first asks about the change.
    const Case cases[] = {
        {"output as text", CDlgBookEdit::IDC_OUTPUT,
         [&](CDlgBookEdit&) {
             PushModal([](ui::CWnd& w) {
                 auto& mode = static_cast<CDlgFileMode&>(w);
                 mode.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).SetCurSel(1);
                 mode.ClickButton(ui::IDOK);
             });
             PushModal([&](ui::CWnd& w) {
                 auto& f = static_cast<ui::CMyFileDialog&>(w);
                 f.SetChosen({out});
                 f.EndDialog(ui::IDOK);
             });
         },
         true, false},
        {"prune by depth", CDlgBookEdit::IDC_PRUNE_DEPTH_RUN,
         [](CDlgBookEdit& d) {
             ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5"}));
             Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "1");
             PushModalResult(ui::IDOK);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownMessages().clear();
        const intptr_t result = Run([&](CDlgBookEdit& d) {
            c.setUp(d);
            QWidget* button = d.GetDlgItem(c.button)->Widget();
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
            WaitForJob(d);
            ASSERT_FALSE(d.JobRunning());
            QWidget* focus = d.Widget()->focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus->isEnabled());
            if (c.focusStaysOnTheButton) {
                EXPECT_EQ(focus, button);
            }
            const size_t shown = ShownMessages().size();
            if (c.modified) PushModalResult(ui::IDYES);
            QTest::keyClick(focus, Qt::Key_Escape);
            // Without this way out a lost Esc would leave DoModal running, and the test would hang
            // instead of reporting the failure.
            if (!d.HasEnded()) {
                ADD_FAILURE() << "Esc did not reach Cancel";
                Click(d, ui::IDCANCEL);
            }
            // The difference is counted from shown, since the pruning has already put up its own
            // confirmation.
            ASSERT_EQ(ShownMessages().size(), shown + (c.modified ? 1 : 0));
            if (c.modified) {
                EXPECT_EQ(ShownMessages().back().text, u"設定内容は変更されています。元に戻して終了しますか？");
            }
        });
        EXPECT_EQ(result, ui::IDCANCEL);
        ClearBook(0);
        ASSERT_EQ(LoadBook(0, path_.c_str(), nullptr), 0);
    }
}

// The preview board in the editor's picture: its corner at 0.6 of the client
// width and 40 scale units down, cells of 16 units (a unit is 1/439 of the
// width), the stored and missing moves in their colours, and the legend below
// with each text left of its disc. The board hides no control and takes no focus.
TEST_F(DlgBookEditTest, ThePreviewBoardSitsAtItsShareOfTheWidth) {
    Run([&](CDlgBookEdit& d) {
        QWidget* window = d.Widget();
        const int width = d.GetClientRect().Width();
        // Worked through for a client width of 878: scale is 2, the corner lies at (526, 80),
        // since 0.6 * 878 = 526.8 is cut off, and a cell is 32 wide. The right edge is then at 526
        // + 256 = 782. The cutting off here has to match that of the drawing, because single
        // pixels are compared.
        const double scale = width / 439.0;
        const int x0 = static_cast<int>(0.6 * width), y0 = static_cast<int>(40 * scale);
        const int s = static_cast<int>(16 * scale);
        QCoreApplication::processEvents();
        const QImage picture = window->grab().toImage();
        auto at = [&](int x, int y) { return QColor(picture.pixel(x, y)); };
        auto dark = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 64; };
        // Column and row count from 0, so (5, 4) is F5 and (3, 3) is D4.
        auto centre = [&](int column, int row) { return at(x0 + column * s + s / 2, y0 + row * s + s / 2); };
        struct Line {
            const char* name;
            int x, y;
            bool black;
        };
        // Each edge is tested as a pair: the pixel on the line must be dark and its neighbour
        // outside the board must not. The far edges lie at 8 * s, the closing line after the
        // eighth cell.
        const Line lines[] = {
            {"left edge", x0, y0 + s / 2, true},
            {"left of the board", x0 - 1, y0 + s / 2, false},
            {"right edge", x0 + 8 * s, y0 + s / 2, true},
            {"right of the board", x0 + 8 * s + 1, y0 + s / 2, false},
            {"top edge", x0 + 1, y0, true},
            {"above the board", x0 + 1, y0 - 1, false},
            {"bottom edge", x0 + 1, y0 + 8 * s, true},
            {"below the board", x0 + 1, y0 + 8 * s + 1, false},
        };
        for (const Line& l : lines) EXPECT_EQ(dark(l.x, l.y), l.black) << l.name;
        EXPECT_EQ(centre(5, 4), QColor(192, 192, 0)) << "F5 is stored";
        EXPECT_EQ(centre(3, 3), QColor(Qt::white)) << "D4";
        EXPECT_EQ(centre(4, 3), QColor(Qt::black)) << "E4";
        EXPECT_EQ(centre(0, 0), QColor(32, 128, 128)) << "A1";
        int acrossE4 = 0;
        // Counts from the pixel after the cell's left line up to the one before its right line,
        // which makes s - 1 pixels; one lighter pixel in the row makes the sum fall short.
        for (int x = x0 + 4 * s + 1; x < x0 + 5 * s; ++x) acrossE4 += dark(x, y0 + 3 * s + s / 2);
        EXPECT_EQ(acrossE4, s - 1) << "E4's disc fills its cell wall to wall";
        const int legendY = y0 + 8 * s + 3;
        EXPECT_EQ(at(x0 + s / 2, legendY + s / 2), QColor(192, 0, 0)) << "the missing disc under A";
        EXPECT_EQ(at(x0 + 4 * s + s / 2, legendY + s / 2), QColor(192, 192, 0)) << "the stored disc under E";
        // Counts dark pixels in the legend's strip. The texts are not read, just their presence to
        // the left of each disc. The left bound is held at 0 so that no pixel outside the picture
        // is asked for.
        auto inkBetween = [&](int left, int right) {
            int n = 0;
            for (int x = std::max(0, left); x < right; ++x)
                for (int y = legendY; y < legendY + s; ++y) n += dark(x, y);
            return n;
        };
        EXPECT_GT(inkBetween(x0 - 3 * s, x0), 0) << "未登録 left of its disc";
        EXPECT_GT(inkBetween(x0 + s, x0 + 4 * s), 0) << "登録済み left of its disc";
        EXPECT_EQ(inkBetween(x0 + 5 * s, x0 + 8 * s), 0) << "nothing right of the last disc";
        // No control lies under the board's window.
        QWidget* board = d.Preview().Widget();
        // Direct children share the window's coordinates, so their geometries can be compared with
        // the board's as they are.
        for (QWidget* c : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (c == board || !c->isVisible()) continue;
            EXPECT_FALSE(c->geometry().intersects(board->geometry()))
                << c->metaObject()->className() << " " << c->objectName().toStdString();
        }
        QWidget* tree = d.GetDlgItem(CDlgBookEdit::IDC_TREE)->Widget();
        tree->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, QPoint(board->width() / 2, board->height() / 2));
        EXPECT_EQ(window->focusWidget(), tree) << "the board takes no focus";
        Click(d, ui::IDCANCEL);
    });
}

// The leaf commands' conditions and the evaluation's lookahead are dialogs the
// editor keeps for its session: an OK refused part-way, then Cancel, leaves the
// values the last accepted OK gave, and the next opening shows those.
TEST_F(DlgBookEditTest, ACancelAfterARefusedOkLeavesTheKeptDialogsAsTheyWere) {
    struct Case {
        const char* name;
        int command; // a menu command, or a button
        bool menu;
        std::function<void(ui::CDialog&)> type;   // what the refused OK reads
        std::function<void(ui::CDialog&)> expect; // the next opening's fields
    };
    // In each case the refused number is out of range. In the first two, valid fields are typed
    // along with it, such as depth 5 beside lookahead 99, and those may already have been read
    // when the refusal comes; they are what Cancel has to undo.
    const Case cases[] = {
        {"generate: depth 5, lookahead 99", CDlgBookEdit::ID_GENERATE, true,
         [](ui::CDialog& c) {
             c.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_FROM, u"5");
             c.SetDlgItemText(CDlgBookComplete::IDC_LOOKAHEAD, u"99");
         },
         [](ui::CDialog& c) {
             EXPECT_EQ(c.GetDlgItemInt(CDlgBookComplete::IDC_DEPTH_FROM), 0);
             EXPECT_EQ(c.GetDlgItemInt(CDlgBookComplete::IDC_LOOKAHEAD), 24);
         }},
        {"complete: exact empties 65 after the rest", CDlgBookEdit::ID_COMPLETE, true,
         [](ui::CDialog& c) {
             c.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_TO, u"9");
             c.SetDlgItemText(CDlgBookComplete::IDC_WLD, u"12");
             c.SetDlgItemText(CDlgBookComplete::IDC_EXACT, u"65");
         },
         [](ui::CDialog& c) {
             EXPECT_EQ(c.GetDlgItemInt(CDlgBookComplete::IDC_DEPTH_TO), 60);
             EXPECT_EQ(c.GetDlgItemInt(CDlgBookComplete::IDC_WLD), 28);
             EXPECT_EQ(c.GetDlgItemInt(CDlgBookComplete::IDC_EXACT), 26);
         }},
        {"evaluate: depth 99", CDlgBookEdit::IDC_EVALUATE, false,
         [](ui::CDialog& c) { c.SetDlgItemText(CDlgEvalDeep::IDC_DEPTH, u"99"); },
         [](ui::CDialog& c) { EXPECT_EQ(c.GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH), 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](CDlgBookEdit& d) {
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
            // The menu's choice is scripted before the dialog it opens.
            const auto open = [&](const std::function<void(ui::CWnd&)>& script) {
                if (c.menu) MenuChoice(c.command);
                PushModal(script);
                if (c.menu)
                    RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
                else
                    Click(d, c.command);
            };
            ShownMessages().clear();
            open([&](ui::CWnd& w) {
                auto& dlg = static_cast<ui::CDialog&>(w);
                c.type(dlg);
                PushModalResult(ui::IDOK); // the range message
                dlg.ClickButton(ui::IDOK);
                EXPECT_FALSE(dlg.HasEnded());
                dlg.ClickButton(ui::IDCANCEL);
            });
            EXPECT_EQ(ShownMessages().size(), 1u);
            EXPECT_FALSE(d.JobRunning());
            // The kept values are checked directly here, and through the fields of the next
            // opening below, so a value that is restored in just one of the two places is found.
            EXPECT_EQ(d.CompletionDialog().depthFrom, 0);
            EXPECT_EQ(d.CompletionDialog().depthTo, 60);
            EXPECT_EQ(d.CompletionDialog().lookahead, 24);
            EXPECT_EQ(d.CompletionDialog().wldEmpties, 28);
            EXPECT_EQ(d.CompletionDialog().exactEmpties, 26);
            EXPECT_EQ(d.LookaheadDialog().depth, 6);
            open([&](ui::CWnd& w) {
                auto& dlg = static_cast<ui::CDialog&>(w);
                c.expect(dlg);
                dlg.ClickButton(ui::IDCANCEL);
            });
            Click(d, ui::IDCANCEL);
        });
    }
}

// Scripts the output command up to a text file written to path.
void ScriptTextOutput(const std::u16string& path) {
    PushModal([](ui::CWnd& w) {
        auto& mode = static_cast<CDlgFileMode&>(w);
        mode.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).SetCurSel(1);
        mode.ClickButton(ui::IDOK);
    });
    // path is captured by copy: the handler runs after this function has returned.
    PushModal([path](ui::CWnd& w) {
        auto& f = static_cast<ui::CMyFileDialog&>(w);
        f.SetChosen({path});
        f.EndDialog(ui::IDOK);
    });
}

// What the user types into the editor's fields is read when the selection moves
// (to another item, or to the selected one clicked again) and when a leaf command
// is confirmed, so a job started afterwards (which shows the members in the
// fields) does not put the old values back.
TEST_F(DlgBookEditTest, TypedFieldsAreReadBeforeTheSelectionMovesOrALeafCommandRuns) {
    const std::u16string out = folder_.Wide("fields.txt");
    enum class Then { AnotherItem, SameItemAgain, LeafCommand };
    struct Case {
        const char* name;
        int field;
        const char* typed;
        Then then;
    };
    const Case cases[] = {
        {"threshold, then another item", CDlgBookEdit::IDC_THRESHOLD, "5", Then::AnotherItem},
        {"prune depth, then another item", CDlgBookEdit::IDC_PRUNE_DEPTH, "12", Then::AnotherItem},
        {"threshold, then the same item again", CDlgBookEdit::IDC_THRESHOLD, "5", Then::SameItemAgain},
        {"prune depth, then the same item again", CDlgBookEdit::IDC_PRUNE_DEPTH, "30", Then::SameItemAgain},
        {"threshold, then a leaf command", CDlgBookEdit::IDC_THRESHOLD, "5", Then::LeafCommand},
        {"prune depth, then a leaf command", CDlgBookEdit::IDC_PRUNE_DEPTH, "12", Then::LeafCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](CDlgBookEdit& d) {
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
            Type(d, c.field, QString::fromLatin1(c.typed));
            ShownMessages().clear();
            switch (c.then) {
            case Then::LeafCommand:
                // The leaf command is carried as far as its question and turned down with No, so
                // no job of its own starts, and the fields must have been read by then.
                MenuChoice(CDlgBookEdit::ID_GENERATE);
                PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
                PushModalResult(ui::IDNO); // the count's question (or its "nothing to do")
                RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
                EXPECT_EQ(ShownMessages().size(), 1u);
                break;
            case Then::AnotherItem:
                ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F4"}));
                EXPECT_TRUE(ShownMessages().empty());
                break;
            case Then::SameItemAgain:
                ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
                EXPECT_TRUE(ShownMessages().empty());
                break;
            }
            // The output job is used for its side effect of showing the members in the fields
            // again. A typed value that had not been read would be replaced by the old one at this
            // point.
            ScriptTextOutput(out);
            Click(d, CDlgBookEdit::IDC_OUTPUT);
            WaitForJob(d);
            EXPECT_EQ(d.GetDlgItemText(c.field), std::u16string(c.typed, c.typed + std::strlen(c.typed)));
            Click(d, ui::IDCANCEL);
        });
    }
    // A refused field says so when the selection moves.
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "99");
        ShownMessages().clear();
        // One answer for one message: a field read twice would open a second, unscripted one.
        PushModalResult(ui::IDOK);
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F4"}));
        EXPECT_EQ(BookEditLastMessage(), u"0 から 60 までの整数を入力してください。");
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5F4") << "the selection still moves";
        // Clicking the selected item again reads the fields as a move does: one
        // refusal, and the item still shown afresh.
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "99");
        Type(d, CDlgBookEdit::IDC_POSITION, "e6f4");
        ShownMessages().clear();
        PushModalResult(ui::IDOK);
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "F4"}));
        EXPECT_EQ(ShownMessages().size(), 1u);
        EXPECT_EQ(BookEditLastMessage(), u"0 から 60 までの整数を入力してください。");
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5F4");
        Type(d, CDlgBookEdit::IDC_PRUNE_DEPTH, "60");
        Click(d, ui::IDCANCEL);
    });
}

// A click beside the items leaves no node selected: the position, the targets
// and the node commands are those of no selection, as the tree shows.
TEST_F(DlgBookEditTest, AClickBesideTheItemsLeavesNoNodeSelected) {
    Run([&](CDlgBookEdit& d) {
        QTreeWidget* tree = TreeOf(d);
        auto* targets = qobject_cast<QListWidget*>(d.GetDlgItem(CDlgBookEdit::IDC_TARGETS)->Widget());
        ASSERT_NE(targets, nullptr);
        auto targetTexts = [&] {
            QStringList texts;
            for (int i = 0; i < targets->count(); ++i) texts << targets->item(i)->text();
            return texts;
        };
        auto enabled = [&](int id) { return d.GetDlgItem(id)->Widget()->isEnabled(); };
        const std::u16string startPosition = d.GetDlgItemText(CDlgBookEdit::IDC_POSITION);
        const QStringList startTargets = targetTexts();

        ClickItem(tree, ItemAt(tree, {"F5", "D6"}));
        ASSERT_NE(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), startPosition);
        ASSERT_TRUE(enabled(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN));
        // With the items collapsed just the four first moves take up rows, which leaves free space
        // at the bottom of the viewport. The ASSERT on itemAt makes sure that the point 4 pixels
        // above the edge really is empty.
        tree->collapseAll();
        const QPoint beside(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
        ASSERT_EQ(tree->itemAt(beside), nullptr);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, beside);

        EXPECT_TRUE(tree->selectedItems().isEmpty());
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), startPosition);
        EXPECT_EQ(targetTexts(), startTargets);
        // Both prunings act on the selected node, so with no selection their buttons have to be
        // off.
        EXPECT_FALSE(enabled(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN));
        EXPECT_FALSE(enabled(CDlgBookEdit::IDC_PRUNE_SCORE_RUN));
        Click(d, ui::IDCANCEL);
    });
}

// Adds a running search master to the editor's fixture, for jobs that search. The engine is
// started before the book is filled and the master comes last. TearDown goes the other way and
// stops the master before the base clears the book.
class DlgBookEditSearchTest : public DlgBookEditTest {
protected:
    void SetUp() override {
        testsupport::StartEngineOnce<struct DlgBookEditSearchTag>(16);
        DlgBookEditTest::SetUp();
        SetSearchOptions(SearchOptions{});
        master_ = std::make_unique<CSearchMaster>();
        master_->Start(nullptr, 1, 0);
    }
    void TearDown() override {
        master_->Stop();
        master_.reset();
        DlgBookEditTest::TearDown();
    }
    std::unique_ptr<CSearchMaster> master_;

    // Picks F5 D6 and scripts the completion command's dialogs up to its progress
    // dialog: a 2-move lookahead, then Yes to the count.
    static void ScriptCompletionOfF5D6(CDlgBookEdit& d) {
        // The progress dialog itself is left to the caller, whose script must be pushed next,
        // before the right click that starts everything.
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        MenuChoice(CDlgBookEdit::ID_COMPLETE);
        PushModal([](ui::CWnd& w) {
            auto& c = static_cast<CDlgBookComplete&>(w);
            c.SetDlgItemText(CDlgBookComplete::IDC_LOOKAHEAD, u"2");
            c.ClickButton(ui::IDOK);
        });
        PushModalResult(ui::IDYES);
    }
};

TEST_F(DlgBookEditSearchTest, CompletionFromTheMenuPlaysOutTheLeafWithItsProgressDialog) {
    // The fixture's leaves f5f6e6 and f5f4e3, worth -500 and 500, stay in the book and are still
    // not collected by the last check of this test, so they do not count as targets. This leaf,
    // worth 501, is the one the count of 1 stands for.
    AddLine("f5d6c3d3c4f4c5b3c2", 501);
    UpdateBookValues(0, nullptr);
    std::u16string progressCaption;
    Run([&](CDlgBookEdit& d) {
        ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        MenuChoice(CDlgBookEdit::ID_COMPLETE);
        PushModal([](ui::CWnd& w) {
            auto& c = static_cast<CDlgBookComplete&>(w);
            EXPECT_EQ(c.GetWindowText(), u"リーフの補完");
            c.SetDlgItemText(CDlgBookComplete::IDC_LOOKAHEAD, u"2");
            c.SetDlgItemText(CDlgBookComplete::IDC_WLD, u"10");
            c.SetDlgItemText(CDlgBookComplete::IDC_EXACT, u"10");
            c.ClickButton(ui::IDOK);
        });
        PushModalResult(ui::IDYES);
        PushModal([&](ui::CWnd& w) {
            auto& p = static_cast<settingsui::CDlgProgress&>(w);
            progressCaption = p.GetWindowText();
            // The job closes the dialog when it is done.
            for (long round = 0; round < 10'000'000 && !p.HasEnded(); ++round)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        });
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        EXPECT_EQ(BookEditLastMessage(), u"対象は1件あります。\n\n処理を実行しますか？");
        ui::ProcessUntilIdle();
        EXPECT_FALSE(d.JobRunning());
        EXPECT_TRUE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        EXPECT_EQ(d.GetDlgItemText(CDlgBookEdit::IDC_POSITION), u"F5D6") << "the target line is selected again";
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
    });
    EXPECT_EQ(progressCaption, u"処理実行中");
    // The file holds the played-out line, exact, and the leaf is a leaf no more.
    const auto file = FileListing();
    int longer = 0;
    for (const auto& [line, v] : file) {
        // Nine moves make 18 characters, so a longer text with this beginning is a line that goes
        // on past the old leaf.
        if (line.rfind("F5D6C3D3C4F4C5B3C2", 0) == 0 && line.size() > 18) ++longer;
    }
    EXPECT_GT(longer, 0);
    // Looks into book 0, which FileListing has just filled from the file, so this checks what was
    // saved.
    LeafJobConditions all;
    EXPECT_TRUE(CollectCompletionTargets(Line("f5"), all).empty());
}

// A job that leaves the book's tree alone (an evaluation, an output) keeps what
// the user chose: the target chosen in the list stays chosen, so that a score
// evaluated for it is registered on that move, and the buttons stay as the
// selection has them.
TEST_F(DlgBookEditSearchTest, AJobThatLeavesTheTreeAloneKeepsTheChosenTarget) {
    const std::u16string out = folder_.Wide("kept.txt");
    const auto evaluate = [](CDlgBookEdit&) {
        PushModal([](ui::CWnd& w) {
            auto& l = static_cast<CDlgEvalDeep&>(w);
            l.SetDlgItemText(CDlgEvalDeep::IDC_DEPTH, u"2");
            l.ClickButton(ui::IDOK);
        });
    };
    const auto outputText = [&](CDlgBookEdit&) {
        PushModal([](ui::CWnd& w) {
            auto& mode = static_cast<CDlgFileMode&>(w);
            mode.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).SetCurSel(1);
            mode.ClickButton(ui::IDOK);
        });
        PushModal([&](ui::CWnd& w) {
            auto& f = static_cast<ui::CMyFileDialog&>(w);
            f.SetChosen({out});
            f.EndDialog(ui::IDOK);
        });
    };
    struct Case {
        const char* name;
        std::initializer_list<const char*> node;
        int target; // the list row chosen, -1 for an empty list
        int button;
        std::function<void(CDlgBookEdit&)> script;
    };
    // After F5 white's three replies are all stored, so the last case has an empty list, where
    // currentRow is -1. The other two choose a row other than 0, so a list that fell back to its
    // first row would be noticed.
    const Case cases[] = {
        {"evaluate the third target", {"F5", "D6"}, 2, CDlgBookEdit::IDC_EVALUATE, evaluate},
        {"output with the second target chosen", {"F5", "D6"}, 1, CDlgBookEdit::IDC_OUTPUT, outputText},
        {"output where nothing is missing", {"F5"}, -1, CDlgBookEdit::IDC_OUTPUT, outputText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](CDlgBookEdit& d) {
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), c.node));
            const std::vector<uint8_t> missing = d.Tree().MissingMoves(d.SelectedId());
            auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(CDlgBookEdit::IDC_TARGETS)->Widget());
            ASSERT_NE(list, nullptr);
            if (c.target >= 0) ChooseTarget(d, c.target);
            ASSERT_EQ(list->currentRow(), c.target);
            c.script(d);
            Click(d, c.button);
            // Holds however fast the job is, because its end is delivered as an event and none is
            // processed between the click and this line.
            ASSERT_TRUE(d.JobRunning());
            WaitForJob(d);
            EXPECT_EQ(list->currentRow(), c.target) << "the chosen target stays chosen";
            EXPECT_EQ(list->count(), static_cast<int>(missing.size()));
            EXPECT_TRUE(d.GetDlgItem(CDlgBookEdit::IDC_PRUNE_DEPTH_RUN)->IsWindowEnabled());
            EXPECT_EQ(d.GetDlgItem(CDlgBookEdit::IDC_EVALUATE)->IsWindowEnabled(), c.target >= 0);
            EXPECT_EQ(d.GetDlgItem(CDlgBookEdit::IDC_REGISTER)->IsWindowEnabled(), c.target >= 0);
            EXPECT_EQ(d.GetDlgItem(CDlgBookEdit::IDC_SCORE)->IsWindowEnabled(), c.target >= 0);
            if (c.button == CDlgBookEdit::IDC_EVALUATE) {
                // The evaluated score goes to the move it was evaluated for.
                const std::u16string score = d.GetDlgItemText(CDlgBookEdit::IDC_SCORE);
                ASSERT_FALSE(score.empty()) << "the search gave a score";
                const double discs = std::stod(std::string(score.begin(), score.end()));
                Click(d, CDlgBookEdit::IDC_REGISTER);
                EXPECT_EQ(BookEditLastMessage(), u"");
                MoveList chosen = Line("f5d6"), first = Line("f5d6");
                chosen[2] = missing[static_cast<size_t>(c.target)];
                first[2] = missing[0];
                const auto now = Listing();
                ASSERT_EQ(now.count(Text(chosen)), 1u);
                // The same conversion as on registering: 500 units to a disc, cut off toward zero,
                // so a shown 1.25 would be stored as 625.
                EXPECT_EQ(now.at(Text(chosen)).first, static_cast<int>(std::trunc(discs * 500.0)));
                EXPECT_EQ(now.count(Text(first)), 0u) << "the first target is left alone";
                // Queued in this case alone: the output cases change nothing, so their Cancel asks
                // nothing.
                PushModalResult(ui::IDYES);
            }
            Click(d, ui::IDCANCEL);
        });
    }
}

TEST_F(DlgBookEditSearchTest, StoppingALeafJobThenPressingEscClosesItsProgressAtOnce) {
    AddLine("f5d6c3d3c4f4c5b3c2", 501);
    UpdateBookValues(0, nullptr);
    // Filled in while the progress dialog is open and checked after Run. Each flag starts at the
    // opposite of what is expected, stopButtonAfterStop at true and the others at false, so a
    // script that did not run cannot pass.
    struct Seen {
        bool sharedDialog = false;
        std::u16string caption, stopText;
        bool openAfterStop = false, stopButtonAfterStop = true, endedByEsc = false;
        bool activityShown = false;
    } seen;
    Run([&](CDlgBookEdit& d) {
        ScriptCompletionOfF5D6(d);
        PushModal([&](ui::CWnd& w) {
            auto* p = dynamic_cast<settingsui::CDlgProgress*>(&w);
            seen.sharedDialog = p != nullptr;
            if (!p) return;
            seen.activityShown = d.GetDlgItem(CDlgBookEdit::IDC_ACTIVITY)->IsWindowVisible();
            seen.caption = p->GetWindowText();
            seen.stopText = p->GetDlgItemText(settingsui::CDlgProgress::IDC_STOP);
            // No events run between the two presses: only Esc can close the dialog.
            p->ClickButton(settingsui::CDlgProgress::IDC_STOP);
            seen.openAfterStop = !p->HasEnded();
            seen.stopButtonAfterStop = p->GetDlgItem(settingsui::CDlgProgress::IDC_STOP)->IsWindowEnabled();
            // The stop button leaves the dialog open for the job to close; the Esc after it ends
            // the dialog without waiting for that.
            uitest::Key(p->Widget(), Qt::Key_Escape);
            seen.endedByEsc = p->HasEnded();
        });
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        ui::ProcessUntilIdle();
        // The job has been stopped and joined: the editor is idle and its book whole.
        EXPECT_FALSE(d.JobRunning());
        EXPECT_TRUE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(CDlgBookEdit::IDC_TREE)->IsWindowEnabled());
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
    });
    // The line was added to the book in memory and not to the fixture's file, so finding it here
    // shows that OK saved the book after the stop.
    const auto file = FileListing();
    EXPECT_TRUE(file.count("F5D6C3D3C4F4C5B3C2")) << "the saved book still holds the leaf's line";
    ASSERT_TRUE(seen.sharedDialog);
    EXPECT_EQ(seen.caption, u"処理実行中");
    EXPECT_TRUE(seen.activityShown) << "the editor shows the job's activity behind the dialog";
    EXPECT_EQ(seen.stopText, u"中止(&S)");
    EXPECT_TRUE(seen.openAfterStop) << "the stop button only asks the job to stop";
    EXPECT_FALSE(seen.stopButtonAfterStop);
    EXPECT_TRUE(seen.endedByEsc) << "a close request after the stop closes the dialog";
}

// Stands between the program and the search master: passes every request on but
// holds the first search until Release, so that a test acts while a job waits inside
// that search. An abort while it holds the search ends it as the master ends a
// running search: with an empty cancelled answer.
class SearchGate {
public:
    // Takes the place of the master's queue for as long as the gate exists. The real queue is
    // remembered first, so the master must already be started, and the thread starts last, once
    // the other members it uses are built.
    SearchGate() : master_(GetSearchMasterQueue()) {
        SetSearchMasterQueue(&queue_);
        thread_ = std::thread([this] { Run(); });
    }
    ~SearchGate() {
        // The quit message goes through the gate's own queue, behind the requests already waiting
        // there, so those are passed on first. A search still held is handed to the master on the
        // way out, and the thread is joined before the old queue is put back. No job may still be
        // sending requests at this time.
        queue_.Push(MakeQueueMessage(SMREQ_QUIT, nullptr, 0));
        thread_.join();
        SetSearchMasterQueue(master_);
    }
    SearchGate(const SearchGate&) = delete;
    SearchGate& operator=(const SearchGate&) = delete;

    // Bounded only so that a broken build fails instead of hanging.
    bool WaitUntilHeld() { return held_.Wait(120'000); }
    // Sent as a message, not done here, so that the held search is touched by the gate's thread
    // alone and needs no lock.
    void Release() { queue_.Push(MakeQueueMessage(kRelease, nullptr, 0)); }

private:
    // A private code next to the SMREQ codes; it must stay different from all of them, as Run
    // tells messages apart by code alone.
    static constexpr int32_t kRelease = -100;

    void Run() {
        // search owns the held request until it is passed on or cancelled, and is set to null
        // right after, so it is neither sent nor freed twice. heldOnce stays true for good: later
        // searches go straight through.
        NetEvent* search = nullptr;
        bool heldOnce = false;
        for (;;) {
            // Each message taken out is either kept as the held search, freed here or pushed on to
            // the master.
            auto* e = static_cast<NetEvent*>(queue_.Pop(CQue::kWaitForever));
            if (e->code == SMREQ_QUIT || e->code == kRelease) {
                const bool quit = e->code == SMREQ_QUIT;
                FreeQueueMessage(e);
                if (search) master_->Push(search);
                search = nullptr;
                if (quit) return;
            } else if (e->code == SMREQ_SEARCH && !heldOnce) {
                search = e;
                heldOnce = true;
                held_.Set();
            } else {
                // An abort that meets a held search is answered here, since the master has not
                // seen that search. The abort itself is still passed on below.
                if (e->code == SMREQ_ABORT_SEARCH && search) {
                    Cancel(*static_cast<const SearchRequest*>(search->data));
                    FreeQueueMessage(search);
                    search = nullptr;
                }
                master_->Push(e);
            }
        }
    }
    static void Cancel(const SearchRequest& request) {
        if (!request.replyQueue) return;
        SearchResult r{};
        r.kind = SEARCHRESULT_CANCELLED;
        r.tag = request.tag;
        // The reply is one zeroed block from calloc, handed to the queue message with its size and
        // not freed here. The tag, reply tag and requester are copied from the request, so the
        // waiting side can match the answer to what it asked.
        auto* reply = static_cast<SearchReply*>(std::calloc(1, sizeof(SearchReply)));
        reply->replyTag = request.replyTag;
        reply->requester = request.requester;
        PackMovesResult(r, 0, reply->movesResult);
        request.replyQueue->Push(MakeQueueMessage(SMREQ_SEARCH_REPLY, reply, sizeof(SearchReply)));
    }

    CQue* const master_;
    CQue queue_;
    platform::Event held_{true, false};
    std::thread thread_;
};

TEST_F(DlgBookEditSearchTest, StoppingALeafJobDuringASearchKeepsThatSearchsLeavesUnlessTheDialogIsClosed) {
    // Below F5 (its three replies stored) lie three positions with missing moves.
    LeafJobConditions depthOne;
    depthOne.depthFrom = depthOne.depthTo = 1;
    const std::vector<GenerationTarget> targets = CollectGenerationTargets(Line("f5"), depthOne, nullptr);
    // The job takes its targets in this order, so the search that the gate holds is for
    // targets[0]. If that search is allowed to finish, the other two are left; if it is cut short,
    // all three still lack moves.
    ASSERT_EQ(targets.size(), 3u);
    std::vector<std::string> unsearched;
    for (size_t i = 1; i < targets.size(); ++i) unsearched.push_back(Text(targets[i].line));
    std::vector<std::string> all = unsearched;
    all.insert(all.begin(), Text(targets[0].line));

    struct Case {
        const char* name;
        bool closeAfterStop;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"the stop lets the search finish and adds its leaves", false, unsearched},
        {"closing the dialog cuts the search short: nothing added", true, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate is made before the editor opens and outlives it, so it stands in the way from
        // the job's first request to its last.
        SearchGate gate;
        bool held = false, closedByJob = false;
        std::vector<std::string> left; // positions still lacking moves afterwards
        Run([&](CDlgBookEdit& d) {
            ClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5"}));
            MenuChoice(CDlgBookEdit::ID_GENERATE);
            PushModal([](ui::CWnd& w) {
                auto& dlg = static_cast<CDlgBookComplete&>(w);
                dlg.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_FROM, u"1");
                dlg.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_TO, u"1");
                dlg.SetDlgItemText(CDlgBookComplete::IDC_LOOKAHEAD, u"2");
                dlg.SetDlgItemText(CDlgBookComplete::IDC_WLD, u"10");
                dlg.SetDlgItemText(CDlgBookComplete::IDC_EXACT, u"10");
                dlg.ClickButton(ui::IDOK);
            });
            PushModalResult(ui::IDYES);
            PushModal([&](ui::CWnd& w) {
                auto& p = static_cast<settingsui::CDlgProgress&>(w);
                // This blocks the window's thread while the job goes on in its own until it sends
                // its first search. The stop is thus pressed with that search known to be waiting,
                // not before or after it.
                held = gate.WaitUntilHeld();
                p.ClickButton(settingsui::CDlgProgress::IDC_STOP);
                if (c.closeAfterStop) {
                    uitest::Key(p.Widget(), Qt::Key_Escape);
                    return; // the editor aborts the held search once the dialog is gone
                }
                // Without the release the job would go on waiting for its answer, as the stop
                // alone does not abort the search.
                gate.Release();
                // Only the job can close the dialog now.
                for (long round = 0; round < 10'000'000 && !p.HasEnded(); ++round)
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                closedByJob = p.HasEnded();
            });
            RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5"}));
            ui::ProcessUntilIdle();
            EXPECT_FALSE(d.JobRunning());
            // Collected again before Cancel, which restores the file's book and with it the
            // missing moves.
            for (const GenerationTarget& t : CollectGenerationTargets(Line("f5"), depthOne, nullptr))
                left.push_back(Text(t.line));
            PushModalResult(ui::IDYES); // back to the file for the next case
            Click(d, ui::IDCANCEL);
        });
        EXPECT_TRUE(held);
        EXPECT_EQ(closedByJob, !c.closeAfterStop) << "after a stop the job ends and closes its dialog";
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(DlgBookEditSearchTest, ALeafJobThatRunsOutOfMemoryClosesItsProgressAndEndsInTheApplicationsHandler) {
    AddLine("f5d6c3d3c4f4c5b3c2", 501);
    UpdateBookValues(0, nullptr);
    ApplicationHandler handler;
    bool progressEnded = false;
    Run([&](CDlgBookEdit& d) {
        ScriptCompletionOfF5D6(d);
        PushModal([&](ui::CWnd& w) {
            auto& p = static_cast<settingsui::CDlgProgress&>(w);
            // Nobody stops the job: the dialog ends only when the job closes it.
            for (long round = 0; round < 10'000'000 && !p.HasEnded(); ++round)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            progressEnded = p.HasEnded();
        });
        FailNextAllocationOn("BookLeafJob");
        RightClickItem(TreeOf(d), ItemAt(TreeOf(d), {"F5", "D6"}));
        ui::ProcessUntilIdle();
        EXPECT_TRUE(AllocationFailed());
        EXPECT_TRUE(progressEnded);
        EXPECT_EQ(handler.handled, 1);
        EXPECT_EQ(handler.outOfMemory, 1);
        EXPECT_FALSE(d.JobRunning());
        EXPECT_TRUE(d.GetDlgItem(ui::IDOK)->IsWindowEnabled());
        Click(d, ui::IDCANCEL); // nothing was changed: no question
    });
}

} // namespace
