// The game request, question and application dialogs of a network game.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/netplay/ui/DlgNetGame.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "tests/support/LabelInk.h"
#include "tests/support/UiInput.h"

using namespace ui;
using namespace netplayui;

// Places read as x, y, width and height in a failure.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
// googletest finds the PrintTo overloads by argument-dependent lookup in the global namespace of
// the Qt types. Inside the unnamed namespace below they would not be found, and a failure would
// not print in this form.
static void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
static void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << ", " << p.y(); }

namespace {

// Runs the dialog modally with body as its script. The handler has to be queued before DoModal,
// which hands it the open window. The cast is unchecked, so D must be the type of the dialog that
// opens. The result of DoModal is dropped; tests look at the dialog's members instead.
template <class D>
void RunModal(D& dlg, std::function<void(D&)> body) {
    test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    dlg.DoModal();
}

// The opening position with black to move and the receiver playing black. Cells count along the
// rows from a1 = 0, so 27 and 36 are d4 and e5 (white, 2), 28 and 35 are e4 and d5 (black, 1). The
// move list is filled with the end mark, so it has no moves; a test that wants one overwrites the
// first entry.
NetGameRequest StandardRequest() {
    NetGameRequest r;
    std::memset(&r, 0, sizeof r);
    r.start.cell[27] = r.start.cell[36] = 2;
    r.start.cell[28] = r.start.cell[35] = 1;
    std::memset(r.moves.move, kMoveListEnd, sizeof r.moves.move);
    r.sideToMove = 1;
    r.receiverColour = 1;
    return r;
}

// Clearing the whole structure first leaves zeros behind the five copied characters, and these end
// the handle.
NetPeerInfo Applicant() {
    NetPeerInfo p;
    std::memset(&p, 0, sizeof p);
    const std::u16string h = u"guest";
    std::memcpy(p.handle, h.data(), h.size() * sizeof(char16_t));
    return p;
}

// The start side follows sideToMove and the own side follows receiverColour, each with 1 for 先手
// and 2 for 後手. The second row has them differ, so mixing up the two fields would show. A limit of
// 0 reads as no limit, and 255 is the largest value the byte holds.
TEST(NetGameDialogs, TheRequestShowsColoursTimeLimitAndCommentAndKeepsTheAnswer) {
    struct Case {
        uint8_t timeLimit, startSide, receiver;
        const char16_t *limitText, *startText, *ownText;
    };
    const Case cases[] = {
        {0, 1, 1, u"無制限", u"先手", u"先手"},
        {5, 1, 2, u"5分", u"先手", u"後手"},
        {255, 2, 2, u"255分", u"後手", u"後手"},
    };
    // One dialog serves all the runs. SetRequest replaces the request before each of them, while
    // the typed answer has to survive from one run to the next.
    CDlgGameAck dlg;
    for (const Case& k : cases) {
        NetGameRequest r = StandardRequest();
        r.timeLimit = k.timeLimit;
        r.sideToMove = k.startSide;
        r.receiverColour = k.receiver;
        SetNetText(r.comment, sizeof r.comment, u"お願いします");
        dlg.SetRequest(r, Applicant());
        RunModal<CDlgGameAck>(dlg, [&](CDlgGameAck& d) {
            EXPECT_EQ(u"guest", d.GetDlgItemText(CDlgGameAck::IDC_APPLICANT));
            EXPECT_EQ(k.limitText, d.GetDlgItemText(CDlgGameAck::IDC_TIME_LIMIT));
            EXPECT_EQ(k.startText, d.GetDlgItemText(CDlgGameAck::IDC_START_SIDE));
            EXPECT_EQ(k.ownText, d.GetDlgItemText(CDlgGameAck::IDC_OWN_SIDE));
            EXPECT_EQ(u"お願いします", d.GetDlgItemText(CDlgGameAck::IDC_COMMENT));
            d.ClickButton(IDOK);
        });
    }
    // Refusing with a typed comment: that comment is the answer; the next request shows it again.
    dlg.SetRequest(StandardRequest(), Applicant());
    RunModal<CDlgGameAck>(dlg, [](CDlgGameAck& d) {
        d.SetDlgItemText(CDlgGameAck::IDC_ANSWER, u"また今度");
        d.ClickButton(IDCANCEL);
    });
    // The answer box is read on Cancel as well as on OK, because a refusal carries a comment too.
    EXPECT_EQ(u"また今度", dlg.answer);
    RunModal<CDlgGameAck>(dlg, [](CDlgGameAck& d) {
        EXPECT_EQ(u"また今度", d.GetDlgItemText(CDlgGameAck::IDC_ANSWER));
        d.ClickButton(IDOK);
    });
}

// The applicant's comment takes the two lines of its box: a comment of the most the
// request carries (63 bytes) and wider than the box shows whole, going on at the
// second line.
TEST(NetGameDialogs, TheLongestCommentShowsWholeOnTwoLines) {
    // Both texts are plain ASCII, one byte a character, so 63 characters fill the 63 bytes
    // exactly.
    const struct {
        const char* name;
        std::u16string comment;
    } rows[] = {
        {"63 capitals", u"HELLO FROM THE OSAKA CLUB: A FRIENDLY GAME AT ANY TIME YOU LIKE"},
        {"63 capitals and digits", u"TONIGHT AT 9 PM: THREE GAMES OF 10 MINUTES EACH, OSAKA RULES OK"},
    };
    CDlgGameAck dlg;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NetGameRequest r = StandardRequest();
        SetNetText(r.comment, sizeof r.comment, row.comment);
        dlg.SetRequest(r, Applicant());
        RunModal<CDlgGameAck>(dlg, [&](CDlgGameAck& d) {
            // ASSERT leaves only this lambda, not the test. If the text had been cut on its way
            // into the request, the measurements below would have nothing to say about the layout.
            ASSERT_EQ(row.comment, d.GetDlgItemText(CDlgGameAck::IDC_COMMENT)) << "the whole comment came";
            auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CDlgGameAck::IDC_COMMENT)->Widget());
            ASSERT_NE(label, nullptr);
            const QString text = label->text();
            // On a single line the text must be wider than the label. Otherwise it would fit
            // without wrapping, and ink on two lines could not be expected.
            ASSERT_GT(QFontMetrics(label->font()).horizontalAdvance(text), label->contentsRect().width());
            const std::vector<bool> lines = uitest::InkedLines(label);
            // The number of lines is checked before the first two are indexed.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_TRUE(lines[0] && lines[1]);
            // Ink on both lines does not yet show that the end of the text is there, so the inked
            // pixels are compared with those of the whole text. A tenth may differ: with 2000
            // pixels expected, 1800 to 2200 pass.
            const int whole = uitest::InkedPixelsOfWholeText(label, text);
            EXPECT_NEAR(uitest::InkedPixels(label), whole, whole / 10) << "the whole comment shows";
            d.ClickButton(IDOK);
        });
    }
}

// The captions given to the constructor replace those of the two buttons. As with the request, the
// comment is taken on Cancel too, since the second button is an answer like the first.
TEST(NetGameDialogs, TheQuestionTakesItsCaptionsAndReturnsTheComment) {
    CDlgNetAnswer dlg(u"先手の勝ちです。", u"再戦(&P)", u"投了(&E)");
    RunModal<CDlgNetAnswer>(dlg, [](CDlgNetAnswer& d) {
        EXPECT_EQ(u"再戦(&P)", d.GetDlgItemText(IDOK));
        EXPECT_EQ(u"投了(&E)", d.GetDlgItemText(IDCANCEL));
        EXPECT_EQ(u"先手の勝ちです。", d.GetDlgItemText(CDlgNetAnswer::IDC_QUESTION));
        d.SetDlgItemText(CDlgNetAnswer::IDC_ANSWER, u"ありがとう");
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(u"ありがとう", dlg.comment);
    // Without captions the dialog falls back to its own, here 受ける(&Y) for OK.
    CDlgNetAnswer plain(u"「待った」が申し込まれました。受けますか？");
    RunModal<CDlgNetAnswer>(plain, [](CDlgNetAnswer& d) {
        EXPECT_EQ(u"受ける(&Y)", d.GetDlgItemText(IDOK));
        d.ClickButton(IDOK);
    });
}

// False when the control is missing, is not a label or has no picture, so a caller needs no check
// of its own.
bool ShowsASign(CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    auto* label = item ? qobject_cast<QLabel*>(item->Widget()) : nullptr;
    return label && !label->pixmap().isNull();
}

// Only the presence of the picture is checked here; its size is the matter of the test on the
// share of the window.
TEST(NetGameDialogs, BothQuestionsShowTheQuestionSign) {
    CDlgGameAck request;
    request.SetRequest(StandardRequest(), Applicant());
    RunModal<CDlgGameAck>(request, [](CDlgGameAck& d) {
        EXPECT_TRUE(ShowsASign(d, CDlgGameAck::IDC_ICON));
        d.ClickButton(IDOK);
    });
    CDlgNetAnswer question(u"「手番交代」が申し込まれました。受けますか？");
    RunModal<CDlgNetAnswer>(question, [](CDlgNetAnswer& d) {
        EXPECT_TRUE(ShowsASign(d, CDlgNetAnswer::IDC_ICON));
        d.ClickButton(IDOK);
    });
}

// The geometry is relative to the parent widget, so it does not depend on where the window stands
// on the screen. The control must exist.
QRect Place(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->Widget()->geometry(); }

// The sign is drawn at the size of its control.
QSize SignSize(CDialog& dialog, int id) {
    // For a control that is not a label the result is QSize(), which is -1 x -1 and so equals no
    // expected size.
    auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(id)->Widget());
    return label ? label->pixmap().size() : QSize();
}

// The pixels of the board's picture that are not the empty face: the position drawn.
int DrawnPixels(const CWndChildBoard& board) {
    // The first pixel stands for the empty face. A picture of one colour gives 0: 180 x 180 =
    // 32400 pixels, less 32400 equal ones. The picture must not be empty, because its first pixel
    // is read.
    const PixelBuffer32& p = board.Picture();
    return int(p.Size()) - int(std::count(p.Data(), p.Data() + p.Size(), p.Data()[0]));
}

// The request's sign and board grow with the client's height (laid out for 390
// pixels), the question's sign with the client's width (laid out for 326), at the
// opening and at every new size.
TEST(NetGameDialogs, TheSignAndTheBoardKeepTheirShareOfTheWindow) {
    // The length is the client's height for the request and its width for the question.
    struct Size {
        int length;
        QRect sign, board;
    };
    // 585 is 1.5 times 390, and both axes take that one factor, so the sign and the board stay
    // square. Fractions are cut off: 13 * 1.5 = 19.5 gives 19.
    const Size requestSizes[] = {
        {390, {22, 13, 32, 32}, {40, 130, 180, 180}},
        {585, {33, 19, 48, 48}, {60, 195, 270, 270}},
    };
    CDlgGameAck request;
    NetGameRequest r = StandardRequest();
    r.moves.move[0] = 19 | 0x80; // black at d3
    r.currentMove = 1;
    request.SetRequest(r, Applicant());
    RunModal<CDlgGameAck>(request, [&](CDlgGameAck& d) {
        // The opening size depends on the system the test runs on, so the factor is taken from the
        // real client height and the expected places are cut to int in the same way as the
        // table's.
        const double opening = d.GetClientRect().Height() / 390.0;
        EXPECT_EQ(QRect(int(22 * opening), int(13 * opening), int(32 * opening), int(32 * opening)),
                  Place(d, CDlgGameAck::IDC_ICON))
            << "at the opening";
        EXPECT_EQ(QPoint(int(40 * opening), int(130 * opening)), d.Board().Widget()->pos()) << "at the opening";
        // The width stays the same in every step, so a change of the places can only come from the
        // height.
        const int width = d.GetClientRect().Width();
        for (const Size& k : requestSizes) {
            SCOPED_TRACE(k.length);
            d.SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(width, k.length));
            EXPECT_EQ(k.sign, Place(d, CDlgGameAck::IDC_ICON));
            // The picture must be scaled along with its control; a resized label with the old
            // picture would pass the line above.
            EXPECT_EQ(k.sign.size(), SignSize(d, CDlgGameAck::IDC_ICON));
            EXPECT_EQ(k.board, d.Board().Widget()->geometry());
            // The board draws its picture anew at the new size instead of keeping the old one, and
            // the position has to be drawn into it again.
            EXPECT_EQ(k.board.width(), d.Board().Picture().Width());
            EXPECT_GT(DrawnPixels(d.Board()), 0) << "the offered position is shown again";
        }
        d.ClickButton(IDOK);
    });

    // 489 is 1.5 times 326, and 11 * 1.5 = 16.5 gives 16. The question has no board, so that place
    // stays empty and is not read.
    const Size questionSizes[] = {
        {326, {11, 11, 32, 32}, {}},
        {489, {16, 16, 48, 48}, {}},
    };
    CDlgNetAnswer question(u"「待った」が申し込まれました。受けますか？");
    RunModal<CDlgNetAnswer>(question, [&](CDlgNetAnswer& d) {
        const double opening = d.GetClientRect().Width() / 326.0;
        EXPECT_EQ(QRect(int(11 * opening), int(11 * opening), int(32 * opening), int(32 * opening)),
                  Place(d, CDlgNetAnswer::IDC_ICON))
            << "at the opening";
        // Here the height is held, since the question scales with the width.
        const int height = d.GetClientRect().Height();
        for (const Size& k : questionSizes) {
            SCOPED_TRACE(k.length);
            d.SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(k.length, height));
            EXPECT_EQ(k.sign, Place(d, CDlgNetAnswer::IDC_ICON));
            EXPECT_EQ(k.sign.size(), SignSize(d, CDlgNetAnswer::IDC_ICON));
        }
        d.ClickButton(IDOK);
    });
}

// The minutes must be in range even with the limit unticked: 0 and 1000 are refused, while 30 is
// accepted but sent as 0, meaning no limit. The sent column counts only for accepted rows.
TEST(NetGameDialogs, TheApplicationChecksItsMinutesAndSendsNoLimitWhenUnchecked) {
    struct Case {
        const char16_t* minutes;
        bool limit;
        bool accepted;
        int sent;
    };
    const Case cases[] = {
        {u"0", false, false, 0},
        {u"1000", false, false, 0},
        {u"1", true, true, 1},
        {u"255", true, true, 255},
        {u"30", false, true, 0},
        // The request holds the minutes in one byte: more is refused, not sent as 255.
        {u"256", true, false, 0},
        {u"999", true, false, 0},
    };
    for (const Case& k : cases) {
        // The list of shown messages is shared by the tests, so each case starts it empty.
        test::ShownMessages().clear();
        CDlgNetPlay dlg;
        // These arguments give a new game with the first move and no computer button. The test of
        // the server computer passes the opposite flags and gets a continued game, the second move
        // and the button.
        dlg.Prepare(u"guest", false, true, false);
        bool ended = false;
        RunModal<CDlgNetPlay>(dlg, [&](CDlgNetPlay& d) {
            EXPECT_FALSE(d.GetDlgItem(CDlgNetPlay::IDC_COMPUTER)->IsWindowVisible());
            EXPECT_EQ(u"対局の申し込み - 新規対局(先手)", d.GetWindowText());
            EXPECT_EQ(u"「guest」さんに対局を申し込みます", d.GetDlgItemText(CDlgNetPlay::IDC_HEADER));
            // The box starts unticked, so one click turns the limit on.
            if (k.limit) d.ClickButton(CDlgNetPlay::IDC_LIMIT);
            d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, k.minutes);
            d.ClickButton(IDOK);
            // A refused OK leaves the dialog running, so the outcome is noted right after the
            // click, before anything else can end the run.
            ended = d.HasEnded();
        });
        EXPECT_EQ(k.accepted, ended);
        if (k.accepted) {
            EXPECT_EQ(k.sent, dlg.TimeLimitMinutes());
        }
    }
}

// The time-limit box takes every field first: a bad minutes value is reported at
// the click, and the box still enables the minutes.
TEST(NetGameDialogs, TheTimeLimitBoxReportsABadMinutesValueAtTheClick) {
    const struct {
        const char* name;
        const char16_t* minutes;
        std::u16string message; // empty: nothing reported
    } rows[] = {
        {"none", u"0", RangeMessage(1, CDlgNetPlay::kMaxMinutes)},
        {"more than a request carries", u"256", RangeMessage(1, CDlgNetPlay::kMaxMinutes)},
        {"not a number", u"abc", u"整数を入力してください。"},
        {"in range", u"30", u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ShownMessages().clear();
        CDlgNetPlay dlg;
        dlg.Prepare(u"guest", false, true, false);
        RunModal<CDlgNetPlay>(dlg, [&](CDlgNetPlay& d) {
            // The minutes go in before the click, because the click is what reads them.
            d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, r.minutes);
            d.ClickButton(CDlgNetPlay::IDC_LIMIT);
            if (r.message.empty()) {
                EXPECT_TRUE(test::ShownMessages().empty());
                // 0 means that no control was refused.
                EXPECT_EQ(0, d.FailedControl());
            } else {
                ASSERT_EQ(1u, test::ShownMessages().size());
                EXPECT_EQ(r.message, test::ShownMessages()[0].text);
                EXPECT_EQ(CDlgNetPlay::IDC_MINUTES, d.FailedControl());
            }
            EXPECT_FALSE(d.HasEnded());
            // The tick is taken although the minutes were refused in the same reading. Without it
            // the minutes box would stay disabled and the user could not correct the value.
            EXPECT_EQ(1, d.timeLimit);
            EXPECT_TRUE(d.GetDlgItem(CDlgNetPlay::IDC_MINUTES)->IsWindowEnabled());
            // Cancel ends the run whatever the minutes are; OK would be refused again in the rows
            // with a bad value.
            d.ClickButton(IDCANCEL);
        });
    }
}

// Each mnemonic of the request names one control: Alt+C opens the applicant's
// properties even from the answer box, and Alt+M goes to the answer box.
TEST(NetGameDialogs, TheRequestsMnemonicsEachReachTheirOwnControl) {
    struct Row {
        const char* name;
        Qt::Key key;
        bool opensProperties;
    } rows[] = {
        {"Alt+C", Qt::Key_C, true},
        {"Alt+M", Qt::Key_M, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CDlgGameAck dlg;
        dlg.SetRequest(StandardRequest(), Applicant());
        std::u16string opened;
        RunModal<CDlgGameAck>(dlg, [&](CDlgGameAck& d) {
            // The focus starts away from the expected target. Alt+C is pressed in the answer box,
            // where a letter could be taken as typing, and Alt+M on OK, so that reaching the
            // answer box is a real move.
            d.GotoDlgCtrl(r.opensProperties ? CDlgGameAck::IDC_ANSWER : IDOK);
            // The window has to be active for the key to reach its controls and for focusWidget to
            // name one of them.
            uitest::Activate(d.Widget());
            // The handler is queued in both rows. Alt+C must use it up by opening the properties;
            // Alt+M must leave it waiting, which shows that no dialog opened.
            test::PushModal([&](CWnd& w) {
                opened = w.GetWindowText();
                EXPECT_EQ(&d, w.GetParent());
            });
            uitest::KeyToFocus(d.Widget(), r.key, Qt::AltModifier);
            if (r.opensProperties) {
                // A button's mnemonic clicks it once its press has been shown.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }));
                EXPECT_EQ(u"guest", opened);
                // If the properties never opened, the unused handler is removed, or a later dialog
                // would receive it.
                if (opened.empty()) test::ClearModalScript();
            } else {
                EXPECT_TRUE(opened.empty());
                // The one handler left is the one queued above; the handler of this dialog was
                // taken when it opened.
                EXPECT_EQ(1u, test::PendingModalHandlers());
                EXPECT_EQ(d.GetDlgItem(CDlgGameAck::IDC_ANSWER)->Widget(), QApplication::focusWidget());
                test::ClearModalScript();
            }
            d.ClickButton(IDCANCEL);
        });
    }
}

TEST(NetGameDialogs, AServerComputerGetsTheComputerSettings) {
    CDlgNetPlay dlg;
    dlg.Prepare(u"server", true, false, true);
    RunModal<CDlgNetPlay>(dlg, [](CDlgNetPlay& d) {
        EXPECT_EQ(u"対局の申し込み - 継続対局(後手)", d.GetWindowText());
        EXPECT_TRUE(d.GetDlgItem(CDlgNetPlay::IDC_COMPUTER)->IsWindowVisible());
        // The click on the computer button opens the settings modally, so their handler has to be
        // queued first. The settings have closed by the time OK is clicked on the application.
        test::PushModal([&d](CWnd& w) {
            auto& c = static_cast<CDlgNetPlayComp&>(w);
            // Owned by the application it belongs to, not by the main window.
            EXPECT_EQ(&d, c.GetParent());
            EXPECT_EQ(d.Widget()->window(), c.Widget()->parentWidget());
            // The level is the index in the list: it starts at 0, and choosing item 3 is stored as
            // level 3.
            EXPECT_EQ(0, c.Item<CComboBox>(CDlgNetPlayComp::IDC_LEVEL).GetCurSel());
            c.Item<CComboBox>(CDlgNetPlayComp::IDC_LEVEL).Choose(3);
            // The comments start allowed, so a single click turns them off and 0 is stored.
            c.ClickButton(CDlgNetPlayComp::IDC_COMMENTS);
            c.ClickButton(IDOK);
        });
        d.ClickButton(CDlgNetPlay::IDC_COMPUTER);
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(3, dlg.computer.level);
    EXPECT_EQ(0, dlg.computer.commentsAllowed);
}

// The view keeps its application dialog for the run. A cancelled application keeps
// the choices the run read (the time-limit box reads every field at its click) and
// puts back only a value that was refused, so the next opening offers the last good
// one and its OK goes through.
TEST(NetGameDialogs, ACancelledApplicationKeepsTheValidChoicesAndPutsBackOnlyARefusedValue) {
    // Each row is a script for the run that gets cancelled, followed by the values the dialog must
    // hold afterwards. All rows start from the same sent application: unticked, 10 minutes, よろしく.
    const struct {
        const char* name;
        std::function<void(CDlgNetPlay&)> cancelledRun;
        int timeLimit, minutes;
        std::u16string comment;
    } rows[] = {
        {"a tick read at the click", [](CDlgNetPlay& d) { d.ClickButton(CDlgNetPlay::IDC_LIMIT); }, 1, 10, u"よろしく"},
        {"a tick and new minutes read at the click",
         [](CDlgNetPlay& d) {
             d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, u"25");
             d.SetDlgItemText(CDlgNetPlay::IDC_COMMENT, u"typed");
             // The click comes last, since it reads only what the fields hold at that moment. Text
             // typed after it would be lost with the cancel.
             d.ClickButton(CDlgNetPlay::IDC_LIMIT);
         },
         1, 25, u"typed"},
        {"minutes refused at the click",
         [](CDlgNetPlay& d) {
             d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, u"0");
             // The range message is modal itself, so its answer has to be queued before the click
             // that brings it up.
             test::PushModalResult(IDOK); // the range message
             d.ClickButton(CDlgNetPlay::IDC_LIMIT);
         },
         1, 10, u"よろしく"},
        {"minutes refused at OK after an untick read the comment",
         [](CDlgNetPlay& d) {
             // The tick goes 0, 1, 0, and the second click reads the typed comment with the 10
             // minutes still valid. The 999 typed afterwards fails at OK, so the minutes go back
             // to 10 while the comment stays.
             d.ClickButton(CDlgNetPlay::IDC_LIMIT); // on
             d.SetDlgItemText(CDlgNetPlay::IDC_COMMENT, u"typed");
             d.ClickButton(CDlgNetPlay::IDC_LIMIT); // off: read with the comment
             d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, u"999");
             test::PushModalResult(IDOK); // the range message
             d.ClickButton(IDOK);
             // The refused OK must not end the run, because the Cancel that follows the script is
             // meant to do so.
             EXPECT_FALSE(d.HasEnded());
         },
         0, 10, u"typed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ShownMessages().clear();
        CDlgNetPlay dlg;
        // Sent before: unticked, 10 minutes and a comment.
        dlg.Prepare(u"guest", false, true, false);
        RunModal<CDlgNetPlay>(dlg, [](CDlgNetPlay& d) {
            d.SetDlgItemText(CDlgNetPlay::IDC_MINUTES, u"10");
            d.SetDlgItemText(CDlgNetPlay::IDC_COMMENT, u"よろしく");
            d.ClickButton(IDOK);
        });
        // The rows count on this starting state, so the test stops here if the first run did not
        // store it.
        ASSERT_EQ(0, dlg.timeLimit);
        ASSERT_EQ(10, dlg.minutes);

        // Prepare sets up the next application but leaves the limit, minutes and comment of the
        // last one in place.
        dlg.Prepare(u"guest", false, true, false);
        RunModal<CDlgNetPlay>(dlg, [&](CDlgNetPlay& d) {
            r.cancelledRun(d);
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(r.timeLimit, dlg.timeLimit);
        EXPECT_EQ(r.minutes, dlg.minutes);
        EXPECT_EQ(r.comment, dlg.comment);

        // The next opening shows what was kept, and its OK is not refused.
        test::ShownMessages().clear();
        dlg.Prepare(u"guest", false, true, false);
        bool sent = false;
        RunModal<CDlgNetPlay>(dlg, [&](CDlgNetPlay& d) {
            EXPECT_EQ(r.timeLimit, d.IsDlgButtonChecked(CDlgNetPlay::IDC_LIMIT));
            // The minutes can be edited only while the limit is ticked, and a kept tick has to
            // enable them at the opening without a click.
            EXPECT_EQ(r.timeLimit != 0, d.GetDlgItem(CDlgNetPlay::IDC_MINUTES)->IsWindowEnabled());
            EXPECT_EQ(r.minutes, d.GetDlgItemInt(CDlgNetPlay::IDC_MINUTES));
            EXPECT_EQ(r.comment, d.GetDlgItemText(CDlgNetPlay::IDC_COMMENT));
            d.ClickButton(IDOK);
            sent = d.HasEnded();
        });
        EXPECT_TRUE(sent);
        EXPECT_TRUE(test::ShownMessages().empty());
        // The kept minutes and the sent limit are different things: the last row still holds 10
        // minutes but sends 0, as its box is unticked.
        EXPECT_EQ(r.timeLimit ? r.minutes : 0, dlg.TimeLimitMinutes());
    }
}

} // namespace
