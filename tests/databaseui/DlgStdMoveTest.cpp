// The named-openings dialog driven on its real controls: entering and normalising
// moves, names and their clashes, the order commands, de-duplication, the list
// restricted to the main board's position, and what OK and Cancel leave in the
// table and its file.
#include "game/database/ui/DlgStdMove.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <QContextMenuEvent>

#include <QWindow>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/book/ReversiBook.h"
#include "game/database/OpeningTable.h"
#include "game/document/ui/DlgDataInfo.h"
#include "platform/ui/DlgFileMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/TempFolder.h"

using namespace databaseui;
using ui::test::PushModal;
using ui::test::PushModalResult;
using ui::test::ShownMessages;

namespace {

// "f5d6" -> the coloured moves of that legal line.
MoveList Moves(const std::string& text) {
    // Room for 64 squares and the end mark.
    uint8_t squares[65];
    size_t n = 0;
    // Takes two characters a move, so an odd last character is ignored. "f5" gives 5 + 4 * 8 = 37;
    // setting bit 0x20 makes capitals count as small letters.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        squares[n++] = static_cast<uint8_t>((text[i] | 0x20) - 'a' + (text[i + 1] - '1') * 8);
    // The replay gets no count, so this mark has to follow the last square.
    squares[n] = kMoveListEnd;
    MoveList out;
    // Fills the whole list first, so that the places after the line hold a known value when two
    // lists are compared.
    std::fill(std::begin(out.move), std::end(out.move), kMoveListEnd);
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value; an
    // illegal line is reported with its text and the test goes on.
    EXPECT_TRUE(ReplayAndColourMoves(squares, out.data())) << text;
    return out;
}

// Gives the names in table order, so comparing with this list checks the order and the number of
// entries as well as the names.
std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (int i = 0; i < Openings().GetOpeningCount(); ++i) out.push_back(Openings().OpeningName(i));
    return out;
}

// The log of messages grows until it is cleared. A test that wants to show that nothing was said
// has to clear it first, or an older message is returned.
std::u16string StdMoveLastMessage() { return ShownMessages().empty() ? u"" : ShownMessages().back().text; }

QTreeWidget* ListOf(CDlgStdMove& d) { return d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST).Tree(); }

// The row has to exist. It is scrolled into view before its rectangle is taken, since the
// rectangle is in viewport coordinates and a row out of view would put the click outside the list.
void ClickRow(CDlgStdMove& d, int row) {
    QTreeWidget* t = ListOf(d);
    QTreeWidgetItem* it = t->topLevelItem(row);
    t->scrollToItem(it);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualItemRect(it).center());
}

// The click is handled before this returns, including a prompt or message it opens. The answers
// therefore have to be queued before the call.
void Click(CDlgStdMove& d, int id) { QTest::mouseClick(d.GetDlgItem(id)->Widget(), Qt::LeftButton); }

// Clears the field with Ctrl+A and Delete before typing, so an empty text leaves an empty field.
// The entry itself changes when the Update button is clicked afterwards.
void TypeMoves(CDlgStdMove& d, const QString& text) {
    QWidget* w = d.GetDlgItem(CDlgStdMove::IDC_MOVES)->Widget();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

// Queues the choice for a menu that is still to open, so it goes before the right click, and
// before the answers to questions the command asks.
void MenuChoice(int id) {
    PushModal([id](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(id); });
}

// The plain click first makes the row the selected one, which is the row the menu's commands are
// expected to work on.
void RightClickRow(CDlgStdMove& d, int row) {
    ClickRow(d, row);
    d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST).RightClick(row);
}

// Gives each test the same three openings at indexes 0 to 2, in the shared table and in a file of
// its own. The dialog is a member, so a test that calls Run twice shows the same object again and
// can see what it remembers between showings.
class DlgStdMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        CReversiBoard::InitTables();
        ui::test::ClearModalScript();
        Openings().ClearOpenings();
        ASSERT_EQ(Openings().AddOpening(Moves("f5d6c3d3c4"), u"虎"), 0);
        ASSERT_EQ(Openings().AddOpening(Moves("f5d6c5f4e3"), u"兎"), 0);
        ASSERT_EQ(Openings().AddOpening(Moves("f5f6e6f4"), u"牛"), 0);
        path_ = folder_.Wide("Openings.zkm");
        // The file starts equal to the table, which is what Cancel reads back. Saving answers 1
        // for success, while loading, used further down, answers 0.
        ASSERT_EQ(Openings().SaveOpenings(path_.c_str(), nullptr, 1), 1);
    }
    void TearDown() override {
        // These two counts make the script strict: a prompt without a queued answer fails the
        // test, and so does a queued answer whose prompt did not appear. They are read before the
        // script is cleared.
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::ClearModalScript();
        Openings().ClearOpenings();
    }
    // Queues the body as the handler for the dialog itself and then shows it. Handlers are taken
    // in order, so answers for inner prompts are queued inside the body, not before Run. The body
    // has to end the dialog, normally with OK or Cancel as its last step.
    intptr_t Run(const std::function<void(CDlgStdMove&)>& body) {
        dialog_.standardPath = path_;
        PushModal([&](ui::CWnd& w) { body(static_cast<CDlgStdMove&>(w)); });
        return dialog_.DoModal();
    }
    // Declared first and so destroyed last: the folder is still there while the dialog is
    // destroyed.
    testsupport::TempFolder folder_{"ks_openings_"};
    std::u16string path_;
    CDlgStdMove dialog_;
};

// Entry 3 is typed beginning with D3 and stored beginning with F5. Later entries are compared in
// the stored form, so the same line typed in another orientation is found as a duplicate.
TEST_F(DlgStdMoveTest, MovesAreEnteredNormalisedAndCheckedAgainstTheOtherEntries) {
    Run([&](CDlgStdMove& d) {
        // A new entry, then its moves typed in the D3 orientation.
        PushModal([](ui::CWnd& w) {
            auto& input = static_cast<ui::CInputDialog&>(w);
            input.SetDlgItemText(ui::CInputDialog::kEditId, u"新手");
            input.ClickButton(ui::IDOK);
        });
        Click(d, CDlgStdMove::IDC_NEW);
        ASSERT_EQ(Openings().GetOpeningCount(), 4);
        EXPECT_EQ(d.SelectedEntry(), 3);
        TypeMoves(d, "D3C5");
        Click(d, CDlgStdMove::IDC_UPDATE);
        // The reflection that takes D3 to F5 takes C5 to D6, so D3 C5 and F5 D6 are one opening.
        EXPECT_EQ(Openings().OpeningMoves(3), Moves("f5d6")) << "stored beginning with F5";
        // The orientation is the square of the typed first move: D3 is 3 + 2 * 8 = 19. The field
        // keeps the typed orientation although the table holds the F5 form.
        EXPECT_EQ(d.Orientation(), 19);
        EXPECT_EQ(d.Item<ui::CComboBox>(CDlgStdMove::IDC_FIRST_MOVE).GetCurSel(), 2);
        EXPECT_EQ(d.GetDlgItemText(CDlgStdMove::IDC_MOVES), u"D3C5");

        struct Row {
            const char* name;
            int row;
            const char* typed;
            std::u16string message;
        };
        // E6 F4 turned to begin with F5 is F5 D6, which entry 3 already has. In the last row the
        // second F5 falls on an occupied square.
        const Row rows[] = {
            {"the same moves in another orientation", 2, "E6F4",
             u"着手は「新手」として登録されています。着手を入力し直してください。"},
            {"letters and digits do not pair up", 2, "F5D", u"着手を入力し直してください"},
            {"empty", 2, "", u"着手を入力し直してください"},
            {"illegal move", 2, "F5F5", u"着手を入力し直してください"},
        };
        for (const Row& r : rows) {
            ClickRow(d, r.row);
            // Read after the row is chosen and before typing, so the comparison below shows that a
            // refused text left the entry alone.
            const MoveList before = Openings().OpeningMoves(r.row);
            // Answers the message box that opens inside the Update click.
            PushModalResult(ui::IDOK);
            TypeMoves(d, QString::fromLatin1(r.typed));
            Click(d, CDlgStdMove::IDC_UPDATE);
            EXPECT_EQ(StdMoveLastMessage(), r.message) << r.name;
            EXPECT_EQ(Openings().OpeningMoves(r.row), before) << r.name;
        }
        // Blanks, dashes and other separators between the moves are dropped.
        auto update = [&](const char* typed) {
            // Works on entry 3 throughout. No answer is queued, so a text that is refused here
            // would also show up as an unscripted message in TearDown.
            ClickRow(d, 3);
            TypeMoves(d, QString::fromLatin1(typed));
            Click(d, CDlgStdMove::IDC_UPDATE);
            return Openings().OpeningMoves(3);
        };
        const MoveList diagonal = update("D3C3");
        for (const char* typed : {"d3 c3", "D3-C3", "d3, c3."}) {
            // Puts other moves in first. Without this step an update that did nothing would leave
            // the diagonal line in place and the next check would still pass.
            ASSERT_NE(update("D3C5"), diagonal);
            EXPECT_EQ(update(typed), diagonal) << typed;
        }
        // Cancel asks before it drops changes; Yes lets them go.
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"虎", u"兎", u"牛"})) << "Cancel reads the file back";
}

// Cancel after changes puts the table back: read from the file, or, when there is
// no file to read or it cannot be read, as the dialog found it.
TEST_F(DlgStdMoveTest, CancelPutsTheTableBackEvenWithoutAFileToRead) {
    // The three cases differ in what lies at the path when Cancel looks for it. The expected table
    // is the same for them.
    const struct {
        const char* name;
        const char* file; // "saved", "none", "damaged"
    } rows[] = {{"file read back", "saved"}, {"no file", "none"}, {"damaged file", "damaged"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::error_code ec;
        // Each case starts without a file. The error code takes up a failed removal, so nothing is
        // thrown.
        std::filesystem::remove(std::filesystem::path(path_), ec);
        if (std::string(r.file) == "saved") {
            // The table holds the original openings here: SetUp put them there and each earlier
            // case ends by checking that they came back.
            ASSERT_EQ(Openings().SaveOpenings(path_.c_str(), nullptr, 1), 1);
        } else if (std::string(r.file) == "damaged") {
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before the dialog opens.
            std::ofstream(std::filesystem::path(path_), std::ios::binary) << "not an openings file";
        }
        Run([&](CDlgStdMove& d) {
            // One opening deleted, one added and one re-entered.
            MenuChoice(CDlgStdMove::ID_DELETE);
            // Queued after the menu choice because the menu opens first and the question about
            // deleting follows from it.
            PushModalResult(ui::IDYES);
            RightClickRow(d, 0);
            PushModal([](ui::CWnd& w) {
                auto& ask = static_cast<ui::CDialog&>(w);
                ask.SetDlgItemText(ui::CInputDialog::kEditId, u"新手");
                ask.ClickButton(ui::IDOK);
            });
            Click(d, CDlgStdMove::IDC_NEW);
            // With 虎 deleted, row 0 is 兎, so this replaces the moves of the second original
            // opening.
            ClickRow(d, 0);
            TypeMoves(d, "F5F4");
            Click(d, CDlgStdMove::IDC_UPDATE);
            // Makes sure that there is something to undo; otherwise the checks after Cancel would
            // pass with no restoring done.
            ASSERT_NE(Names(), (std::vector<std::u16string>{u"虎", u"兎", u"牛"}));
            PushModalResult(ui::IDYES);
            Click(d, ui::IDCANCEL);
        });
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"虎", u"兎", u"牛"}));
        // Re-entering moves leaves the name as it was, so the moves have to be compared too.
        EXPECT_EQ(Openings().OpeningMoves(0), Moves("f5d6c3d3c4"));
        EXPECT_EQ(Openings().OpeningMoves(1), Moves("f5d6c5f4e3"));
    }
}

// Covers the ways a name is turned down: a clash in the prompt of New, a clash while editing a
// row's label, and a table that has no room left.
TEST_F(DlgStdMoveTest, NamesMustBeUniqueAndTheTableHasALimit) {
    Run([&](CDlgStdMove& d) {
        // A clashing name is refused and asked again; the second prompt is cancelled.
        PushModal([](ui::CWnd& w) {
            static_cast<ui::CInputDialog&>(w).SetDlgItemText(ui::CInputDialog::kEditId, u"牛");
            static_cast<ui::CInputDialog&>(w).ClickButton(ui::IDOK);
        });
        // One click on New uses three answers in turn: the prompt with the taken name, the message
        // about it, and the prompt that comes again.
        PushModalResult(ui::IDOK);
        PushModalResult(ui::IDCANCEL);
        Click(d, CDlgStdMove::IDC_NEW);
        EXPECT_EQ(StdMoveLastMessage(), u"同一名の既存登録があります。別の名前にして下さい。");
        EXPECT_EQ(Openings().GetOpeningCount(), 3);

        // Renaming by editing the row's label: another entry's name clashes.
        auto& list = d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST);
        // Edits a label with the editor the list opens, and ends with the given key. An answer for
        // the message has to be queued by the caller when the name is expected to clash.
        auto rename = [&](int row, const QString& text, Qt::Key key = Qt::Key_Return) {
            // Deletes the editor of the previous rename, which Qt may still be holding for later
            // deletion, so that the search below does not meet it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            list.EditLabel(row);
            QCoreApplication::processEvents();
            QLineEdit* editor = nullptr;
            for (QLineEdit* e : ListOf(d)->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            // A fatal failure here leaves the lambda, not the test.
            ASSERT_NE(editor, nullptr);
            // Japanese arrives committed by the input method, then the user presses Enter.
            editor->selectAll();
            editor->insert(text);
            QTest::keyClick(editor, key);
            QCoreApplication::processEvents();
        };
        ShownMessages().clear();
        PushModalResult(ui::IDOK);
        rename(0, QString::fromUtf16(u"牛"));
        EXPECT_EQ(StdMoveLastMessage(), u"同一名の既存登録があります。別の名前にして下さい。");
        // The refused edit puts the old text back in the row, not just in the table.
        EXPECT_EQ(list.GetItemText(0, 0), u"虎");
        ShownMessages().clear();
        rename(0, QString::fromUtf16(u"寅"));
        EXPECT_EQ(StdMoveLastMessage(), u"");
        EXPECT_EQ(Openings().OpeningName(0), u"寅");
        // The entry's own name is a name the table has: the same message, though the
        // text did not change. Escape ends the edit without a word.
        PushModalResult(ui::IDOK);
        rename(0, QString::fromUtf16(u"寅"));
        EXPECT_EQ(StdMoveLastMessage(), u"同一名の既存登録があります。別の名前にして下さい。");
        EXPECT_EQ(list.GetItemText(0, 0), u"寅");
        // Cleared so that an empty last message proves that neither Escape below brought one up.
        // The second one abandons 兎, a name that is taken, so Escape gets past the clash check.
        ShownMessages().clear();
        rename(0, QString::fromUtf16(u"寅"), Qt::Key_Escape);
        rename(0, QString::fromUtf16(u"兎"), Qt::Key_Escape);
        EXPECT_EQ(StdMoveLastMessage(), u"");
        EXPECT_EQ(list.GetItemText(0, 0), u"寅");
        EXPECT_EQ(Openings().OpeningName(0), u"寅");

        // A full table: the message, and nothing added.
        for (int i = Openings().GetOpeningCount(); i < kOpeningCapacity; ++i)
            ASSERT_EQ(Openings().AppendOpening(u"e" + std::u16string(1, char16_t(0x4E00 + i))), 0);
        // The name is asked for before the limit is reported. It is a new name, so the refusal can
        // come from the full table alone.
        PushModal([](ui::CWnd& w) {
            static_cast<ui::CInputDialog&>(w).SetDlgItemText(ui::CInputDialog::kEditId, u"最後");
            static_cast<ui::CInputDialog&>(w).ClickButton(ui::IDOK);
        });
        PushModalResult(ui::IDOK);
        Click(d, CDlgStdMove::IDC_NEW);
        EXPECT_EQ(StdMoveLastMessage(), u"登録数が仕様を超えます。これ以上は登録できません。");
        EXPECT_EQ(Openings().GetOpeningCount(), kOpeningCapacity);
        EXPECT_TRUE(d.Modified());
        // The entries added up to the limit were not saved, so reading the file back leaves the
        // three openings of SetUp.
        PushModalResult(ui::IDYES);
        Click(d, ui::IDCANCEL);
    });
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"虎", u"兎", u"牛"}));
}

// New's prompt shows the name typed last: a refused name to correct, and at the
// next New, in the same showing of the dialog or a later one, the last name.
TEST_F(DlgStdMoveTest, TheNamePromptKeepsTheNameTypedLast) {
    std::vector<std::u16string> shown;
    // Queues one prompt's handler, which notes the text the prompt came up with and then answers
    // it. An empty name leaves that text alone. Name and button are copied because the handler
    // runs after this lambda has returned; the vector is shared by reference.
    auto answer = [&shown](const std::u16string& name, int button) {
        PushModal([&shown, name, button](ui::CWnd& w) {
            auto& input = static_cast<ui::CInputDialog&>(w);
            // Read before the new name is set, so it is what the dialog offered.
            shown.push_back(input.GetDlgItemText(ui::CInputDialog::kEditId));
            if (!name.empty()) input.SetDlgItemText(ui::CInputDialog::kEditId, name);
            input.ClickButton(button);
        });
    };
    Run([&](CDlgStdMove& d) {
        answer(u"牛", ui::IDOK);
        PushModalResult(ui::IDOK); // the clash
        answer(u"新手", ui::IDOK);
        // This single click runs the three handlers queued above: the first prompt, the clash
        // message and the prompt for the corrected name.
        Click(d, CDlgStdMove::IDC_NEW);
        EXPECT_EQ(StdMoveLastMessage(), u"同一名の既存登録があります。別の名前にして下さい。");
        EXPECT_EQ(Openings().GetOpeningCount(), 4);
        answer(u"", ui::IDCANCEL);
        Click(d, CDlgStdMove::IDC_NEW);
        PushModalResult(ui::IDYES); // back to the file
        Click(d, ui::IDCANCEL);
    });
    // Shows the same dialog object again. Cancel restored the table in between, but the remembered
    // name is not part of the table.
    Run([&](CDlgStdMove& d) {
        answer(u"", ui::IDCANCEL);
        Click(d, CDlgStdMove::IDC_NEW);
        d.EndDialog(ui::IDCANCEL);
    });
    // In order: nothing typed yet, the refused 牛 offered for correction, the accepted 新手 at the
    // next New, and 新手 again in the second showing.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"", u"牛", u"新手", u"新手"}));
}

TEST_F(DlgStdMoveTest, ARowRenamedAsTheUserDoesIsStoredAndOutlivesARefillAndTheFile) {
    enum class Begin { F2, DoubleClick };
    struct Row {
        const char* how;
        int row;
        Begin begin;
        Qt::Key end;
        const char16_t* typed;
        const char16_t* stored; // the entry's name afterwards
    };
    // The rows build on each other. The last two both edit row 2 and have to leave 牛: Escape drops
    // the typed name, and an emptied name is not taken over, without a message in either case.
    const Row rows[] = {
        {"F2 then Enter", 0, Begin::F2, Qt::Key_Return, u"寅", u"寅"},
        {"a double click then Tab", 1, Begin::DoubleClick, Qt::Key_Tab, u"卯", u"卯"},
        {"F2 then Escape", 2, Begin::F2, Qt::Key_Escape, u"丑", u"牛"},
        {"emptied then Enter", 2, Begin::F2, Qt::Key_Return, u"", u"牛"},
    };
    Run([&](CDlgStdMove& d) {
        auto& list = d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST);
        QTreeWidget* tree = ListOf(d);
        for (const Row& r : rows) {
            // Keys and the inline editor need the focus, which a previous edit may have left
            // elsewhere.
            tree->window()->activateWindow();
            tree->setFocus();
            // The row is chosen with the keyboard, then F2 or a double click.
            tree->setCurrentItem(tree->topLevelItem(r.row));
            if (r.begin == Begin::F2) {
                QTest::keyClick(tree, Qt::Key_F2);
            } else {
                // As the window system delivers a double click: press, release, double click, release.
                QWidget* port = tree->viewport();
                const QPoint at = tree->visualItemRect(tree->topLevelItem(r.row)).center();
                const QPointF global = port->mapToGlobal(QPointF(at));
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                    // The buttons held after the event: a release reports none, the presses report
                    // the left one.
                    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, held, Qt::NoModifier);
                    QCoreApplication::sendEvent(port, &e);
                }
            }
            QCoreApplication::processEvents();
            QLineEdit* editor = nullptr;
            for (QLineEdit* e : tree->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            ASSERT_NE(editor, nullptr) << r.how << ": the edit began";
            // Cleared in each pass, so the check for no messages below speaks of this row alone.
            ShownMessages().clear();
            editor->selectAll();
            editor->insert(QString::fromUtf16(r.typed));
            QTest::keyClick(editor, r.end);
            QCoreApplication::processEvents();
            // Deletes the closed editor now, so the next pass cannot find it among the tree's
            // children.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(ShownMessages().empty()) << r.how;
            EXPECT_EQ(Openings().OpeningName(r.row), r.stored) << r.how;
            EXPECT_EQ(list.GetItemText(r.row, 0), r.stored) << r.how;
            EXPECT_EQ(d.SelectedRow(), r.row) << r.how << ": the edit ended on its row";
        }
        // Down on the first row refills the list: the new names stay.
        MenuChoice(CDlgStdMove::ID_DOWN);
        // Swaps the first two entries: 寅, 卯, 牛 becomes 卯, 寅, 牛.
        RightClickRow(d, 0);
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"卯", u"寅", u"牛"}));
        // The refilled rows are compared with the table, so a list still showing old label texts
        // would fail here.
        for (int row = 0; row < 3; ++row) EXPECT_EQ(list.GetItemText(row, 0), Names()[static_cast<size_t>(row)]);
        // The renames alone mark the table modified: OK asks and saves.
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
        EXPECT_EQ(StdMoveLastMessage(), u"設定内容は変更されています。更新して終了しますか？");
    });
    // Emptied before loading, so the names checked next can only have come from the file.
    Openings().ClearOpenings();
    ASSERT_EQ(Openings().LoadOpenings(path_.c_str(), nullptr, 0), 0);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"卯", u"寅", u"牛"}));
}

TEST_F(DlgStdMoveTest, OrderCommandsDeleteAndOrganiseKeepTheSelectionWhereTheUserLooks) {
    // Adds a, b, c and d as indexes 3 to 6, each without moves. The two calls below give b and c
    // the moves of 牛.
    for (const char* name : {"a", "b", "c", "d"}) Openings().AppendOpening(std::u16string(name, name + 1));
    Openings().SetOpeningMoves(4, Moves("f5f6e6f4"));
    Openings().SetOpeningMoves(5, Moves("f5f6e6f4")); // two copies of 牛's moves
    Run([&](CDlgStdMove& d) {
        // To top on row 5: the entry is first, the selection stays on row 5.
        MenuChoice(CDlgStdMove::ID_TO_TOP);
        RightClickRow(d, 5);
        // The order is now c, 虎, 兎, 牛, a, b, d. Row 5 stays selected although it holds b instead
        // of c.
        EXPECT_EQ(Openings().OpeningName(0), u"c");
        EXPECT_EQ(d.SelectedRow(), 5);
        MenuChoice(CDlgStdMove::ID_UP);
        RightClickRow(d, 2);
        // Up on row 2 swaps 兎 with 虎. Here the selection goes along with the entry, to row 1,
        // unlike after To top.
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"c", u"兎", u"虎", u"牛", u"a", u"b", u"d"}));
        EXPECT_EQ(d.SelectedRow(), 1);

        // Delete of the last row selects the row before.
        MenuChoice(CDlgStdMove::ID_DELETE);
        PushModalResult(ui::IDYES);
        RightClickRow(d, 6);
        EXPECT_EQ(StdMoveLastMessage(), u"「d」を削除します");
        EXPECT_EQ(Openings().GetOpeningCount(), 6);
        EXPECT_EQ(d.SelectedRow(), 5);

        // Organise: of the three entries with the same moves the first (c) stays.
        PushModalResult(ui::IDOK);
        PushModalResult(ui::IDOK);
        Click(d, CDlgStdMove::IDC_ORGANISE);
        EXPECT_EQ(StdMoveLastMessage(), u"2件の登録を削除しました");
        EXPECT_EQ(Openings().GetOpeningCount(), 4);
        // c, 牛 and b share their moves. c stands first since it was moved to the top, so 牛 and b
        // go and 6 entries become 4.
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"c", u"兎", u"虎", u"a"}));

        // Sort by moves: the entry without moves first.
        Click(d, CDlgStdMove::IDC_SORT);
        // The order fits a comparison move by move: 虎 and 兎 share F5 D6 and part at C3 (18)
        // against C5 (34), and c comes after both with F6 (45) against D6 (43).
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"虎", u"兎", u"c"}));
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
    });
    // OK saved the table to its file.
    Openings().ClearOpenings();
    ASSERT_EQ(Openings().LoadOpenings(path_.c_str(), nullptr, 0), 0);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"虎", u"兎", u"c"}));
}

// Gives the dialog a main game in an orientation other than the stored one. Sync has to match
// positions across orientations and then show the openings as the main board sees them.
TEST_F(DlgStdMoveTest, SyncListsTheOpeningsThroughTheMainPositionInItsOrientation) {
    // The main game: c4 and the reply that mirrors d6.
    MoveList main;
    std::fill(std::begin(main.move), std::end(main.move), kMoveListEnd);
    const MoveList f5d6 = Moves("f5d6");
    // 26 is C4, 2 + 3 * 8. Turning the board by half takes F5 to C4 and D6 to E3, so the main game
    // is C4 E3.
    main[0] = MapSquareByFirstMove(26, f5d6[0]);
    main[1] = MapSquareByFirstMove(26, f5d6[1]);
    dialog_.mainMoves = main;
    dialog_.mainMoveCount = 2;
    // Derived from the same move list, so position, moves and count agree with each other.
    MovesToCells(nullptr, main, dialog_.mainPosition);
    Run([&](CDlgStdMove& d) {
        EXPECT_EQ(d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST).GetItemCount(), 3);
        Click(d, CDlgStdMove::IDC_SYNC);
        auto& list = d.Item<ui::CListCtrl>(CDlgStdMove::IDC_LIST);
        // 虎 and 兎 both begin F5 D6 and reach the position; 牛 goes on with F6.
        ASSERT_EQ(list.GetItemCount(), 2) << "牛 does not pass through the position";
        EXPECT_EQ(list.GetItemText(0, 0), u"虎");
        EXPECT_EQ(list.GetItemText(1, 0), u"兎");
        EXPECT_EQ(d.Orientation(), 26);
        EXPECT_EQ(d.GetDlgItemText(CDlgStdMove::IDC_MOVES).substr(0, 2), u"C4");
        // New is switched off while the list shows just a part of the table.
        EXPECT_FALSE(d.GetDlgItem(CDlgStdMove::IDC_NEW)->IsWindowEnabled());
        // The button is a toggle: the second click brings the whole list back.
        Click(d, CDlgStdMove::IDC_SYNC);
        EXPECT_EQ(list.GetItemCount(), 3);
        // No answer is queued for this OK, so a question about changes would be counted as
        // unscripted. Listing by position must not mark the table modified.
        Click(d, ui::IDOK); // nothing changed: closes without a question
    });
}

TEST_F(DlgStdMoveTest, FailedSaveIsReportedAndNothingIsLost) {
    Run([&](CDlgStdMove& d) {
        // Set inside the body because Run sets the standard path before it shows the dialog. The
        // folder named here does not exist, so the save fails.
        d.standardPath = folder_.Wide("missing/Openings.zkm");
        MenuChoice(CDlgStdMove::ID_DELETE);
        PushModalResult(ui::IDYES);
        RightClickRow(d, 0);
        // OK first asks whether to save, then reports the failure; the two answers are queued in
        // that order.
        PushModalResult(ui::IDYES);
        PushModalResult(ui::IDOK);
        Click(d, ui::IDOK);
        EXPECT_EQ(StdMoveLastMessage(), u"ファイル保存に失敗しました");
        EXPECT_FALSE(d.HasEnded()) << "the dialog stays open with the change";
        EXPECT_EQ(Openings().GetOpeningCount(), 2);
        d.standardPath = path_;
        // The question comes again at the second OK: the failed save left the table marked as
        // modified.
        PushModalResult(ui::IDYES);
        Click(d, ui::IDOK);
    });
    Openings().ClearOpenings();
    ASSERT_EQ(Openings().LoadOpenings(path_.c_str(), nullptr, 0), 0);
    // The second save went to the good path, with 虎 deleted.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"兎", u"牛"}));
}

// Output in either format: a file written reads back as the table; a file that
// cannot be written is said so, and the table stays as it was.
TEST_F(DlgStdMoveTest, OutputWritesEitherFormatAndSaysWhenTheFileCannotBeWritten) {
    // Each format is tried once where it can be written and once in a folder that does not exist.
    struct Case {
        const char* name;
        int format; // 0 openings file, 1 text
        const char* file;
        bool written;
    } cases[] = {{"openings file", 0, "out.zkm", true},
                 {"text", 1, "out.txt", true},
                 {"openings file in a missing folder", 0, "missing/out.zkm", false},
                 {"text in a missing folder", 1, "missing/out.txt", false}};
    // Taken once before the loop. A written case ends with the table read back from its own
    // output, so the next case starts from the same names.
    const std::vector<std::u16string> names = Names();
    for (const Case& c : cases) {
        const std::u16string path = folder_.Wide(c.file);
        Run([&](CDlgStdMove& d) {
            // The handlers follow the order of the prompts: format, then the information dialog
            // for the openings format alone, then the file dialog, and the error message when
            // writing fails.
            PushModal([&](ui::CWnd& w) {
                auto& mode = static_cast<ui::CDlgFileMode&>(w);
                mode.Item<ui::CComboBox>(ui::CDlgFileMode::IDC_CHOICES).SetCurSel(c.format);
                mode.ClickButton(ui::IDOK);
            });
            if (c.format == 0) PushModal([](ui::CWnd& w) { static_cast<CDlgDataInfo&>(w).ClickButton(ui::IDOK); });
            PushModal([&](ui::CWnd& w) {
                auto& file = static_cast<ui::CMyFileDialog&>(w);
                // Sets the path as if it had been picked and ends the file dialog directly.
                file.SetChosen({path});
                file.EndDialog(ui::IDOK);
            });
            ShownMessages().clear();
            if (!c.written) PushModalResult(ui::IDOK);
            Click(d, CDlgStdMove::IDC_OUTPUT);
            EXPECT_EQ(StdMoveLastMessage(), c.written ? u"" : u"ファイル保存に失敗しました") << c.name;
            EXPECT_EQ(Names(), names) << c.name;
            // Writing a copy is not a change and does not count as one after a failure either, so
            // the OK below closes without a question.
            EXPECT_FALSE(d.Modified()) << c.name;
            Click(d, ui::IDOK);
        });
        if (!c.written) continue;
        // The table is emptied so that the names have to come from the written file. The two
        // readers differ in their answers: loading gives 0 for success, importing text gives 1.
        Openings().ClearOpenings();
        if (c.format == 0)
            ASSERT_EQ(Openings().LoadOpenings(path.c_str(), nullptr, 0), 0) << c.name;
        else
            ASSERT_EQ(Openings().ImportOpeningsText(path.c_str()), 1) << c.name;
        EXPECT_EQ(Names(), names) << c.name;
    }
}

// The list's menu opens at the pointer for a right click, and at the list's
// corner when the context-menu key is released.
TEST_F(DlgStdMoveTest, TheListMenuOpensAtThePointerOrBelowTheListsCorner) {
    // Puts the pointer at a known place away from the origin. The check below still asks for the
    // actual position instead of repeating these numbers.
    QCursor::setPos(321, 234);
    Run([](CDlgStdMove& d) {
        int menus = 0;
        // Counts the menus and chooses nothing.
        auto count = [&](ui::CWnd&) { ++menus; };
        PushModal(count);
        RightClickRow(d, 0);
        EXPECT_EQ(menus, 1);
        EXPECT_EQ(QPoint(d.MenuX(), d.MenuY()), QCursor::pos());
        // One handler is queued for the whole key sequence, so exactly one menu may open before
        // the body ends.
        PushModal(count);
        QWidget* list = ListOf(d);
        list->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &down);
        // The toolkit follows the key's press with its keyboard context-menu event.
        QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(list, &keyMenu);
        EXPECT_EQ(menus, 1) << "no menu at the pointer for the key";
        // A held key repeats as releases and presses: only its real release counts.
        QKeyEvent repeatedUp(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier, QString(), true);
        QKeyEvent repeatedDown(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(list, &repeatedUp);
        QCoreApplication::sendEvent(list, &repeatedDown);
        EXPECT_EQ(menus, 1) << "no menu for a repeat of the held key";
        QCoreApplication::sendEvent(list, &up);
        const ui::Rect r = d.GetDlgItem(CDlgStdMove::IDC_LIST)->GetWindowRect();
        EXPECT_EQ(menus, 2);
        // 30 to the right of the list's top left corner and 50 below it, in screen coordinates.
        EXPECT_EQ(QPoint(d.MenuX(), d.MenuY()), QPoint(r.left + 30, r.top + 50));
        d.EndDialog(ui::IDCANCEL);
    });
}

TEST_F(DlgStdMoveTest, ResizingScalesTheControlsAndTheBoardAndSelectsTheFirstOpening) {
    Run([](CDlgStdMove& d) {
        QWidget* w = d.Widget();
        const QSize first = w->size();
        EXPECT_EQ(w->minimumSize(), first) << "the first size is the smallest";
        // The diagram's corner and cells follow the client width over 520 pixels:
        // cells of 16 at (300, 60) for a width of 520, and it stays clear of the
        // controls above and below it.
        const double firstScale = first.width() / 520.0;
        EXPECT_DOUBLE_EQ(d.Scale(), firstScale);
        // Reports which control the board overlaps, and at which size.
        const auto clear = [&d](const char* when) {
            const QRect board = d.Board().Widget()->geometry();
            for (int id : {CDlgStdMove::IDC_MINI_BOARD, CDlgStdMove::IDC_FIRST_MOVE, CDlgStdMove::IDC_UPDATE,
                           CDlgStdMove::IDC_MOVES})
                EXPECT_FALSE(board.intersects(d.GetDlgItem(id)->Widget()->geometry())) << when << ": control " << id;
        };
        // The cell size is cut down to whole pixels before it is multiplied, so the board's side
        // is a multiple of 10.
        const int firstCell = int(16 * firstScale);
        const QRect firstBoard = d.Board().Widget()->geometry();
        EXPECT_EQ(firstBoard.x(), int(300 * firstScale));
        // At least the scaled corner: the controls above may push the board further down.
        EXPECT_GE(firstBoard.y(), int(60 * firstScale));
        EXPECT_EQ(firstBoard.size(), QSize(10 * firstCell, 10 * firstCell));
        clear("first size");
        const QRect list = d.GetDlgItem(CDlgStdMove::IDC_LIST)->Widget()->geometry();
        const QRect moves = d.GetDlgItem(CDlgStdMove::IDC_MOVES)->Widget()->geometry();
        const QString firstText = QString::fromStdU16String(d.GetDlgItemText(CDlgStdMove::IDC_MOVES));
        // Twice as wide and tall, then wider at the first height, at widths of
        // every remainder over 520: the corner and the cells follow the width,
        // and a dialog too short for the board grows taller.
        struct Size {
            int width, height;
        };
        // Width 1040 gives scale 2, so the corner's x is 600, a cell 32 and the board 320 on a
        // side. Width 780 gives 1.5, so 450, 24 and 240.
        std::vector<Size> sizes = {{1040, first.height() * 2}, {780, first.height()}};
        for (int r = 0; r < 8; ++r) sizes.push_back({first.width() + 60 + r * 67, first.height()});
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.width);
            // Row 1 is chosen before each resize, so that finding entry 0 selected afterwards
            // shows that the list was filled again.
            ClickRow(d, 1);
            ASSERT_EQ(d.SelectedEntry(), 1);
            w->resize(size.width, size.height);
            QCoreApplication::processEvents();
            ASSERT_EQ(w->width(), size.width);
            ASSERT_GE(w->height(), size.height);
            const double scale = size.width / 520.0;
            // The vertical factor uses the height the dialog ended with, which can be more than
            // was asked for when the board needs the room.
            const double sx = double(size.width) / first.width(), sy = double(w->height()) / first.height();
            EXPECT_DOUBLE_EQ(d.Scale(), scale);
            const QRect grown = d.GetDlgItem(CDlgStdMove::IDC_LIST)->Widget()->geometry();
            EXPECT_NEAR(grown.width(), list.width() * sx, 1);
            EXPECT_NEAR(grown.height(), list.height() * sy, 1);
            const QRect board = d.Board().Widget()->geometry();
            EXPECT_EQ(board.x(), int(300 * scale));
            EXPECT_GE(board.y(), int(60 * scale));
            EXPECT_EQ(board.size(), QSize(10 * int(16 * scale), 10 * int(16 * scale)));
            const int above = std::max(d.GetDlgItem(CDlgStdMove::IDC_MINI_BOARD)->Widget()->geometry().bottom(),
                                       d.GetDlgItem(CDlgStdMove::IDC_FIRST_MOVE)->Widget()->geometry().bottom());
            // The exact height is asked for just where the scaled corner lies more than 3 pixels
            // below the lower edge of these controls; elsewhere the checks for overlap have to do.
            if (int(60 * scale) > above + 3) {
                EXPECT_EQ(board.y(), int(60 * scale)) << "the corner, where the controls above leave it";
            }
            clear(size.width == 1040 ? "twice the size" : "wider at the first height");
            EXPECT_TRUE(d.Board().Widget()->isVisible());
            EXPECT_EQ(d.Board().Picture().Width(), board.width()) << "drawn again at its new size";
            EXPECT_GT(d.GetDlgItem(CDlgStdMove::IDC_MOVES)->Widget()->width(), moves.width());
            EXPECT_LE(d.GetDlgItem(ui::IDCANCEL)->Widget()->geometry().bottom(), w->height());
            EXPECT_EQ(d.SelectedEntry(), 0) << "the list is filled again from its first row";
            EXPECT_EQ(QString::fromStdU16String(d.GetDlgItemText(CDlgStdMove::IDC_MOVES)), firstText);
            EXPECT_EQ(ListOf(d)->topLevelItemCount(), 3);
        }
        d.EndDialog(ui::IDCANCEL);
    });
}

// The window of a mini board with this caption, or null.
QWidget* OpeningMiniBoardWindow(const QString& caption) {
    // The caption of a mini board is the opening's name. Hidden windows are passed over, so one
    // that is closed but not yet deleted is not returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == caption && !w->isHidden()) return w;
    return nullptr;
}

TEST_F(DlgStdMoveTest, TheMiniBoardOpensAboveTheDialogAndOutlivesIt) {
    // Later counts are compared with this one, so boards that were open already do not matter.
    const int before = CDlgMiniBoard::OpenCount();
    // Becomes null when the window is deleted, which lets the test ask about it after the dialog
    // has gone.
    QPointer<QWidget> mini;
    Run([&](CDlgStdMove& d) {
        ClickRow(d, 0);
        Click(d, CDlgStdMove::IDC_MINI_BOARD);
        mini = OpeningMiniBoardWindow(QStringLiteral("虎"));
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->parentWidget(), d.Widget()->window()) << "a window of the modal dialog's own";
        EXPECT_TRUE(mini->isWindow());
        d.EndDialog(ui::IDCANCEL);
    });
    // Carries out deletions that Qt has put off, so a board that was due to go with the dialog
    // would be gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(mini.isNull()) << "the board lives on after the dialog";
    // A child widget is deleted with its parent, so the board has to be released from the dialog
    // to live on.
    EXPECT_EQ(mini->parentWidget(), nullptr);
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before + 1);
    // Closing the board deletes it, and the count falls once the delayed deletion has run. This
    // also leaves no window behind for later tests.
    mini->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before);
}

// Minimising hides the dialog much as ending it does, but the mini board must be released at the
// real end alone. The test checks its parent after restoring and again after the dialog has ended.
TEST_F(DlgStdMoveTest, MinimisingAndRestoringTheDialogKeepsItsMiniBoardAboveIt) {
    QPointer<QWidget> mini;
    Run([&](CDlgStdMove& d) {
        ClickRow(d, 0);
        Click(d, CDlgStdMove::IDC_MINI_BOARD);
        mini = OpeningMiniBoardWindow(QStringLiteral("虎"));
        ASSERT_NE(mini, nullptr);
        QWidget* dialog = d.Widget()->window();
        // The window system hides a minimised window: the dialog has not ended.
        dialog->setWindowState(Qt::WindowMinimized);
        dialog->setWindowState(Qt::WindowNoState);
        ASSERT_FALSE(mini.isNull());
        // Had the board been released at the minimising, its parent would be null here and the
        // modal dialog would block its input.
        EXPECT_EQ(mini->parentWidget(), dialog) << "still a window of the modal dialog's own, so it takes input";
        // A dialog window transient for the dialog, so the window manager restores it
        // above the dialog (on X11 a plain window carries no transient hint).
        EXPECT_EQ(mini->windowType(), Qt::Dialog);
        ASSERT_NE(mini->windowHandle(), nullptr);
        EXPECT_EQ(mini->windowHandle()->transientParent(), dialog->windowHandle());
        d.EndDialog(ui::IDCANCEL);
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(mini.isNull()) << "the board lives on after the dialog";
    EXPECT_EQ(mini->parentWidget(), nullptr);
    // The board outlives the dialog, so the test closes it and runs the delayed deletion itself.
    mini->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
