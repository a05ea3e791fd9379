// The option and condition dialogs of the database window, run modally with
// scripted clicks and typing.
#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include "game/database/ui/DlgBaseAdjust.h"
#include "game/database/ui/DlgBaseCond.h"
#include "game/database/ui/DlgBaseSel.h"
#include "game/database/ui/DlgDBEvalInfo.h"
#include "game/database/ui/DlgDBInput.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ReportList.h"
#include "tests/databaseui/DbUiTestSupport.h"

using namespace dbui;
using namespace ui;

namespace {

// Queues the body as the script for the next modal dialog and then opens the dialog, which runs
// it. The order matters: the script has to be waiting before DoModal starts. The cast is
// unchecked, so the dialog that meets the script must really be a D.
template <class D>
void RunModal(D& dlg, std::function<void(D&)> body) {
    test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    dlg.DoModal();
}

// Gives the newest message, or empty text when there is none. The list keeps growing until it is
// cleared, so a test that wants the message of one action clears it beforehand.
std::u16string LastMessage() { return test::ShownMessages().empty() ? u"" : test::ShownMessages().back().text; }

// The second round opens a new dialog after the first was accepted with a tick set. Finding both
// boxes clear again shows that the choice is not remembered between dialogs.
TEST(DatabaseDialogs, CleanUpOptionsStartClearEveryTime) {
    for (int round = 0; round < 2; ++round) {
        CDlgBaseAdjust dlg;
        RunModal<CDlgBaseAdjust>(dlg, [](CDlgBaseAdjust& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(CDlgBaseAdjust::IDC_RECORDS_ONLY), 0);
            EXPECT_EQ(d.IsDlgButtonChecked(CDlgBaseAdjust::IDC_NEWER_FIRST), 0);
            EXPECT_FALSE(d.GetDlgItem(CDlgBaseAdjust::IDC_NEWER_FIRST)->IsWindowEnabled());
            d.ClickButton(CDlgBaseAdjust::IDC_RECORDS_ONLY);
            EXPECT_TRUE(d.GetDlgItem(CDlgBaseAdjust::IDC_NEWER_FIRST)->IsWindowEnabled());
            // Ticks the dependent box and then clears the box that enables it. OK therefore
            // reports recordsOnly 0 together with newerFirst 1, so newerFirst has to be read along
            // with recordsOnly.
            d.ClickButton(CDlgBaseAdjust::IDC_NEWER_FIRST);
            d.ClickButton(CDlgBaseAdjust::IDC_RECORDS_ONLY);
            EXPECT_FALSE(d.GetDlgItem(CDlgBaseAdjust::IDC_NEWER_FIRST)->IsWindowEnabled());
            d.ClickButton(IDOK);
        });
        EXPECT_EQ(dlg.recordsOnly, 0);
        EXPECT_EQ(dlg.newerFirst, 1) << "a disabled box keeps its tick";
    }
}

TEST(DatabaseDialogs, SameShapeOptionsAreCheckedAndKeptOnlyAfterOk) {
    // One dialog object serves every case and the cancelled run below, because the test is about
    // which values survive from one run to the next.
    CDlgBaseSame dlg;
    struct Case {
        const char* name;
        int moves, digits;
        bool accepted;
    };
    // The position may be 0 to 60, so 61 fails. Zero digits fail as well, while 60 and 9 are
    // accepted. The accepted case comes last, and its values are the ones checked after the loop.
    const Case cases[] = {
        {"position 61", 61, 3, false},
        {"no digits", 40, 0, false},
        {"nine digits", 60, 9, true},
    };
    for (const Case& c : cases) {
        test::ShownMessages().clear();
        bool ended = false;
        RunModal<CDlgBaseSame>(dlg, [&](CDlgBaseSame& d) {
            d.SetDlgItemInt(CDlgBaseSame::IDC_MOVES, c.moves);
            d.SetDlgItemInt(CDlgBaseSame::IDC_DIGITS, c.digits);
            // Sets the tick without ClickButton, because a click on this box checks the numbers
            // itself and would report a bad one before OK is reached.
            if (!d.IsDlgButtonChecked(CDlgBaseSame::IDC_NUMBERING)) d.CheckDlgButton(CDlgBaseSame::IDC_NUMBERING, 1);
            d.ClickButton(IDOK);
            // Read inside the script, right after OK, so it tells whether the click itself closed
            // the dialog.
            ended = d.HasEnded();
        });
        EXPECT_EQ(ended, c.accepted) << c.name;
        // A refused OK must leave a message, and an accepted one must be silent.
        EXPECT_EQ(test::ShownMessages().empty(), c.accepted) << c.name;
    }
    EXPECT_EQ(dlg.moves, 60);
    EXPECT_EQ(dlg.digits, 9);
    // Edited, then cancelled without a click of the numbering box: not kept.
    RunModal<CDlgBaseSame>(dlg, [](CDlgBaseSame& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseSame::IDC_MOVES), 60) << "shown again";
        d.SetDlgItemInt(CDlgBaseSame::IDC_MOVES, 12);
        d.ClickButton(IDCANCEL);
    });
    // The 12 typed before Cancel is dropped and the last accepted 60 remains.
    EXPECT_EQ(dlg.moves, 60);
}

// The signed ranges take a typed minus: the score and best-value bounds and the
// first group number of the same-shape numbering.
TEST(DatabaseDialogs, SignedRangesTakeATypedMinus) {
    // Sends real key presses to the edit, since setting the text from code would not show which
    // characters it accepts from the keyboard. The old text is selected and deleted first, so the
    // returned text is what the keys produced.
    const auto type = [](CDialog& d, int id, const QString& text) {
        auto* e = static_cast<QLineEdit*>(d.GetDlgItem(id)->Widget());
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        return d.GetDlgItemText(id);
    };
    for (int id : {CDlgBaseResult::IDC_LOWER, CDlgBaseResult::IDC_UPPER}) {
        CDlgBaseResult dlg;
        RunModal<CDlgBaseResult>(dlg, [&](CDlgBaseResult& d) {
            EXPECT_EQ(type(d, id, QStringLiteral("-20")), u"-20") << id;
            EXPECT_EQ(type(d, id, QStringLiteral("5-7")), u"57") << id << ": a minus only in front";
            d.ClickButton(IDCANCEL);
        });
    }
    CDlgBaseSame same;
    RunModal<CDlgBaseSame>(same, [&](CDlgBaseSame& d) {
        // The start field is disabled while numbering is off, and a disabled edit takes no typed
        // keys.
        if (!d.IsDlgButtonChecked(CDlgBaseSame::IDC_NUMBERING)) d.ClickButton(CDlgBaseSame::IDC_NUMBERING);
        EXPECT_EQ(type(d, CDlgBaseSame::IDC_START, QStringLiteral("-20")), u"-20");
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(same.start, -20);
}

// The middle of a week and of an afternoon: the start of the week falls on another day, and the
// hour 0 and second 59 that the tests expect cannot be the clock's own values.
time_t Wednesday() {
    tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 11; // Wednesday 11 March 2026
    t.tm_hour = 15;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Each date field has its spin, with the field's range; the spins follow the
// edits' enabling by the period radios.
TEST(DatabaseDialogs, DateFieldsStepWithTheirSpinsInTheirRanges) {
    CDlgBaseTime::SetClock(&Wednesday);
    CDlgBaseTime dlg;
    // Period 4 is the detailed range, the choice under which the date fields and their spins are
    // enabled.
    dlg.period = 4;
    RunModal<CDlgBaseTime>(dlg, [](CDlgBaseTime& d) {
        using T = CDlgBaseTime;
        const int edits[2][6] = {
            {T::IDC_FROM_YEAR, T::IDC_FROM_MONTH, T::IDC_FROM_DAY, T::IDC_FROM_HOUR, T::IDC_FROM_MINUTE,
             T::IDC_FROM_SECOND},
            {T::IDC_TO_YEAR, T::IDC_TO_MONTH, T::IDC_TO_DAY, T::IDC_TO_HOUR, T::IDC_TO_MINUTE, T::IDC_TO_SECOND}};
        // Lowest and highest value per field, in the order of the edit arrays above: year, month,
        // day, hour, minute, second.
        const int low[6] = {1970, 1, 1, 0, 0, 0}, high[6] = {2038, 12, 31, 23, 59, 59};
        for (int end = 0; end < 2; ++end)
            for (int i = 0; i < 6; ++i) {
                // The spin arrays follow the same field order as the edits, so index i picks a
                // matching pair.
                const int spin = (end ? T::kToSpins : T::kFromSpins)[i];
                auto& s = d.Item<CSpinButtonCtrl>(spin);
                int lo = 0, hi = 0;
                s.GetRange32(lo, hi);
                EXPECT_EQ(lo, low[i]) << spin;
                EXPECT_EQ(hi, high[i]) << spin;
                // The spin steps its own edit.
                d.SetDlgItemInt(edits[end][i], low[i]);
                // The edit was just set to its lowest value, so one step up must give the next
                // number, for the year 1971. A spin tied to another edit would leave this one as
                // it was.
                s.Step(+1);
                EXPECT_EQ(d.GetDlgItemInt(edits[end][i]), low[i] + 1) << spin;
                EXPECT_TRUE(d.GetDlgItem(spin)->IsWindowEnabled()) << spin;
            }
        // Choosing today turns the detailed range off, and all twelve spins must follow.
        d.ClickButton(T::IDC_TODAY);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FALSE(d.GetDlgItem(T::kFromSpins[i])->IsWindowEnabled()) << i;
            EXPECT_FALSE(d.GetDlgItem(T::kToSpins[i])->IsWindowEnabled()) << i;
        }
        d.ClickButton(IDCANCEL);
    });
}

// The groups of the game-state and grade dialogs are joined by plain "AND" labels.
TEST(DatabaseDialogs, GameStateAndGradeGroupsAreJoinedByAnd) {
    // Counts labels at any depth below the dialog whose whole text is "AND"; the word inside a
    // longer label does not count. Each comparison adds 0 or 1.
    auto countAnd = [](CWnd& d) {
        int n = 0;
        for (QLabel* label : d.Widget()->findChildren<QLabel*>()) n += label->text() == QStringLiteral("AND");
        return n;
    };
    int game = 0, grade = 0;
    CDlgBaseGame g;
    RunModal<CDlgBaseGame>(g, [&](CDlgBaseGame& d) {
        game = countAnd(d);
        d.ClickButton(IDCANCEL);
    });
    CDlgBaseGrade r;
    RunModal<CDlgBaseGrade>(r, [&](CDlgBaseGrade& d) {
        grade = countAnd(d);
        d.ClickButton(IDCANCEL);
    });
    // Joins are one fewer than groups: the game states form four pairs, and the grades are
    // overall, black and white.
    EXPECT_EQ(game, 3);
    EXPECT_EQ(grade, 2);
}

TEST(DatabaseDialogs, DateRangeThisWeekAndImpossibleDates) {
    CDlgBaseTime::SetClock(&Wednesday);
    CDlgBaseTime dlg;
    RunModal<CDlgBaseTime>(dlg, [](CDlgBaseTime& d) {
        // With the clock on Wednesday 11 March, the range runs from midnight on Sunday the 8th to
        // the last second of the 11th.
        d.ClickButton(CDlgBaseTime::IDC_WEEK);
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseTime::IDC_FROM_DAY), 8) << "the Sunday before";
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseTime::IDC_FROM_HOUR), 0);
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseTime::IDC_TO_DAY), 11);
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseTime::IDC_TO_SECOND), 59);
        EXPECT_FALSE(d.GetDlgItem(CDlgBaseTime::IDC_FROM_YEAR)->IsWindowEnabled());
        // Switching to the detailed range unlocks the fields and keeps the week's values as a
        // starting point for editing.
        d.ClickButton(CDlgBaseTime::IDC_DETAIL);
        EXPECT_TRUE(d.GetDlgItem(CDlgBaseTime::IDC_FROM_YEAR)->IsWindowEnabled());
        EXPECT_EQ(d.GetDlgItemInt(CDlgBaseTime::IDC_FROM_DAY), 8) << "the values stay";
        d.ClickButton(IDOK);
    });
    // The detail button was clicked last, so the period is 4 and no longer the week.
    EXPECT_EQ(dlg.period, 4);
    tm from{};
    const time_t f = dlg.dateFrom;
    localtime_r(&f, &from);
    EXPECT_EQ(from.tm_mday, 8);
    // Weekday 0 is Sunday, so the stored time stamp agrees with the day shown.
    EXPECT_EQ(from.tm_wday, 0);

    struct Case {
        const char* name;
        int year, month, day;
        std::u16string message;
    };
    // Two different checks. The year 1969 fails the range of its own field. In 2038-12-31 each
    // field is within range, but the date lies beyond 19 January 2038, where a signed 32-bit count
    // of seconds ends, so the message is the one about the start date.
    const Case cases[] = {
        {"1969 is out of range", 1969, 1, 1, RangeMessage(1970, 2038)},
        {"2038-12-31 does not fit the time stamp", 2038, 12, 31, u"正しい開始日時を入力して下さい"},
    };
    for (const Case& c : cases) {
        test::ShownMessages().clear();
        CDlgBaseTime bad;
        bad.period = 4;
        // Starts as true so that a script that never ran would fail the check below.
        bool ended = true;
        RunModal<CDlgBaseTime>(bad, [&](CDlgBaseTime& d) {
            d.SetDlgItemInt(CDlgBaseTime::IDC_FROM_YEAR, c.year);
            d.SetDlgItemInt(CDlgBaseTime::IDC_FROM_MONTH, c.month);
            d.SetDlgItemInt(CDlgBaseTime::IDC_FROM_DAY, c.day);
            d.ClickButton(IDOK);
            ended = d.HasEnded();
        });
        EXPECT_FALSE(ended) << c.name;
        EXPECT_EQ(LastMessage(), c.message) << c.name;
    }
    // The clock belongs to the class and would otherwise stay fixed for later tests.
    CDlgBaseTime::SetClock(nullptr);
}

TEST(DatabaseDialogs, DetailValuesStayWhenTheConditionsDialogIsCancelled) {
    CGameDatabase db;
    db.ResetConditions();
    // Remembered before the dialog opens, to compare with the value after Cancel.
    const int32_t useScore = db.Conditions.UseScore;
    CDlgBaseCond dlg(db);
    RunModal<CDlgBaseCond>(dlg, [](CDlgBaseCond& d) {
        for (int id : {CDlgBaseCond::IDC_SET_DATE, CDlgBaseCond::IDC_SET_BLACK, CDlgBaseCond::IDC_SET_SCORE,
                       CDlgBaseCond::IDC_SET_REMARK})
            EXPECT_EQ(d.GetDlgItem(id)->IsWindowEnabled(), false);
        // Ticking the score box unlocks its own button and leaves that of the best value locked.
        d.ClickButton(CDlgBaseCond::IDC_USE_SCORE);
        EXPECT_TRUE(d.GetDlgItem(CDlgBaseCond::IDC_SET_SCORE)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgBaseCond::IDC_SET_BEST)->IsWindowEnabled());
        // The inner script is queued from within the outer one, just before the click that opens
        // the inner dialog. That click does not return until the inner dialog has closed.
        test::PushModal([](CWnd& w) {
            auto& r = static_cast<CDlgBaseResult&>(w);
            EXPECT_EQ(r.GetWindowText(), u"スコア");
            r.SetDlgItemInt(CDlgBaseResult::IDC_LOWER, 10);
            r.SetDlgItemInt(CDlgBaseResult::IDC_UPPER, -10);
            r.ClickButton(IDOK);
        });
        d.ClickButton(CDlgBaseCond::IDC_SET_SCORE);
        d.ClickButton(IDCANCEL);
    });
    // OK in the inner dialog writes straight into the database's conditions, so Cancel in the
    // outer one does not undo the bounds. The tick of the score box is different: it is stored
    // with the outer OK and is lost here.
    EXPECT_EQ(db.Conditions.ScoreMin, 10);
    EXPECT_EQ(db.Conditions.ScoreMax, -10) << "a reversed range is stored as it is";
    EXPECT_EQ(db.Conditions.UseScore, useScore) << "the check box keeps its old state";
}

// A tick or a cleared box takes every field with its range check, so a bad number
// is reported at the click; the "指定" buttons still follow the boxes.
TEST(DatabaseDialogs, TickingAConditionReportsABadNumberAtTheClick) {
    using C = CDlgBaseCond;
    // Each refused row sits just outside its range, at 0, 61 or 10001, and the last row checks
    // that a good number stays silent.
    const struct {
        const char* name;
        int edit;
        const char16_t* text;
        std::u16string message; // empty: nothing reported
    } rows[] = {
        {"listed 0", C::IDC_MAX_LISTED, u"0", RangeMessage(1, 10000)},
        {"listed 10001", C::IDC_MAX_LISTED, u"10001", RangeMessage(1, 10000)},
        {"look-ahead 61", C::IDC_DEPTH, u"61", RangeMessage(1, 60)},
        {"exact 0", C::IDC_EXACT, u"0", RangeMessage(1, 60)},
        {"in range", C::IDC_DEPTH, u"12", u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ShownMessages().clear();
        CGameDatabase db;
        db.ResetConditions();
        CDlgBaseCond dlg(db);
        RunModal<CDlgBaseCond>(dlg, [&](CDlgBaseCond& d) {
            d.SetDlgItemText(r.edit, r.text);
            // The box clicked has nothing to do with the field just edited. Its click still takes
            // in the whole dialog, and that is when the bad number is found.
            d.ClickButton(C::IDC_USE_SCORE);
            if (r.message.empty()) {
                EXPECT_TRUE(test::ShownMessages().empty());
            } else {
                // A failing ASSERT leaves only this script function, not the test, so the loop
                // goes on with the next row.
                ASSERT_EQ(test::ShownMessages().size(), 1u);
                EXPECT_EQ(test::ShownMessages()[0].text, r.message);
                // The dialog also remembers which field was refused, not just the message.
                EXPECT_EQ(d.FailedControl(), r.edit);
            }
            EXPECT_FALSE(d.HasEnded());
            EXPECT_TRUE(d.GetDlgItem(C::IDC_SET_SCORE)->IsWindowEnabled()) << "the box still governs its button";
            d.ClickButton(C::IDC_USE_SCORE);
            EXPECT_FALSE(d.GetDlgItem(C::IDC_SET_SCORE)->IsWindowEnabled());
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(db.Conditions.UseScore, 0) << "cancel keeps the record";
    }
}

TEST(DatabaseDialogs, StateAndGradeBoxesReachTheirOwnFieldsOnlyOnOk) {
    CGameDatabase db;
    db.ResetConditions();
    SearchConditions& r = db.Conditions;
    // Both conditions are switched on so that the buttons opening their detail dialogs are
    // enabled.
    r.UseGameState = r.UseGrade = 1;
    // Pointers to the fields in the same order as the box ids below, so index k means the same
    // state in both arrays. For k = 2, clearing box 1129 must clear AllowGameOver.
    int32_t* state[8] = {&r.AllowStandardStart, &r.AllowSpecialStart, &r.AllowGameOver, &r.AllowUnfinished,
                         &r.AllowCompleted,     &r.AllowNotCompleted, &r.AllowReplaced, &r.AllowNotReplaced};
    for (int32_t* f : state) *f = 1;
    for (int i = 0; i < 4; ++i) r.AllowOverallGrade[i] = r.AllowBlackGrade[i] = r.AllowWhiteGrade[i] = 1;
    // In the order of the dialogs' boxes: one box cleared per field, by its label.
    const int stateBoxes[8] = {1587, 2084, 1129, 1992, 1588, 2085, 1130, 1993};
    for (int k = 0; k < 8; ++k) {
        CDlgBaseCond dlg(db);
        RunModal<CDlgBaseCond>(dlg, [&](CDlgBaseCond& d) {
            test::PushModal([&](CWnd& w) {
                auto& g = static_cast<CDlgBaseGame&>(w);
                EXPECT_EQ(g.GetWindowText(), LabelText(d.GetDlgItemText(CDlgBaseCond::IDC_USE_STATE)));
                // Every field starts at 1, so the click clears the box and OK should store a
                // single 0.
                g.ClickButton(stateBoxes[k]);
                g.ClickButton(IDOK);
            });
            d.ClickButton(CDlgBaseCond::IDC_SET_STATE);
            // The outer dialog is cancelled on purpose: the inner OK alone must be enough to store
            // the state.
            d.ClickButton(IDCANCEL);
        });
        // Looks at all eight fields, so two boxes wired to each other's fields would fail here.
        // The cleared field is set again afterwards, as the next round needs them all at 1.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(*state[i], i == k ? 0 : 1) << "box " << k << " field " << i;
        *state[k] = 1;
    }
    // Twelve grade boxes: overall, black, white, A to D each.
    for (int k = 0; k < 12; ++k) {
        CDlgBaseCond dlg(db);
        RunModal<CDlgBaseCond>(dlg, [&](CDlgBaseCond& d) {
            test::PushModal([&](CWnd& w) {
                auto& g = static_cast<CDlgBaseGrade&>(w);
                // The twelve boxes have consecutive ids, four to a group. For k = 6 the box is
                // 1593, and the field is row 1, column 2: Black's grade C.
                g.ClickButton(1587 + k);
                g.ClickButton(IDOK);
            });
            d.ClickButton(CDlgBaseCond::IDC_SET_GRADE);
            d.ClickButton(IDCANCEL);
        });
        const int32_t* rows[3] = {r.AllowOverallGrade, r.AllowBlackGrade, r.AllowWhiteGrade};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i / 4][i % 4], i == k ? 0 : 1) << "box " << k << " field " << i;
        // Finds the row again through a writable pointer and restores the cleared grade for the
        // next round.
        int32_t* row = k < 4 ? r.AllowOverallGrade : k < 8 ? r.AllowBlackGrade : r.AllowWhiteGrade;
        row[k % 4] = 1;
    }
    // Cancel in a detail dialog changes nothing.
    CDlgBaseCond dlg(db);
    RunModal<CDlgBaseCond>(dlg, [](CDlgBaseCond& d) {
        test::PushModal([](CWnd& w) {
            auto& g = static_cast<CDlgBaseGame&>(w);
            // Clears the box of the standard start, the first in the table above, but leaves by
            // Cancel, so the field must still be 1 although the button was used.
            g.ClickButton(1587);
            g.ClickButton(IDCANCEL);
        });
        d.ClickButton(CDlgBaseCond::IDC_SET_STATE);
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(r.AllowStandardStart, 1);
}

TEST(DatabaseDialogs, CalculationInformationCancelPutsBackWhatItFound) {
    using E = CDlgDBEvalInfo;
    CDlgDBEvalInfo dlg;
    dlg.values.gradeMade = 1;
    // Two bits per grade with A as 0. The first letter sits highest: B is 1 << 4, C is 2 << 2 and
    // D is 3, together 27.
    dlg.values.grades = (1 << 4) | (2 << 2) | 3; // "BCD"
    dlg.values.gradeDepth = 12;
    dlg.values.completed = 1;
    dlg.values.movesBeforeCompletion = 30;
    RunModal<CDlgDBEvalInfo>(dlg, [](CDlgDBEvalInfo& d) {
        EXPECT_EQ(d.GetDlgItemText(E::IDC_GRADES), u"BCD");
        EXPECT_EQ(d.GetDlgItemInt(E::IDC_BEST_EXACT), 1) << "empties below 1 show as 1";
        EXPECT_FALSE(d.GetDlgItem(E::IDC_BEST_VALUE)->IsWindowEnabled());
        d.ClickButton(E::IDC_GRADE_MADE); // off: the grade is cleared at once
        // A cleared grade is zero in all three places, which shows as "AAA".
        EXPECT_EQ(d.GetDlgItemText(E::IDC_GRADES), u"AAA");
        EXPECT_FALSE(d.GetDlgItem(E::IDC_GRADES)->IsWindowEnabled());
        d.ClickButton(E::IDC_COMPLETED);
        EXPECT_EQ(d.GetDlgItemInt(E::IDC_COMPLETION_MOVES), 0);
        // By now the dialog has dropped the grades and the number of moves. Cancel must give back
        // everything, including values that were cleared by a click rather than typed.
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.values.gradeMade, 1);
    EXPECT_EQ(dlg.values.grades, (1 << 4) | (2 << 2) | 3);
    EXPECT_EQ(dlg.values.gradeDepth, 12);
    EXPECT_EQ(dlg.values.completed, 1);
    EXPECT_EQ(dlg.values.movesBeforeCompletion, 30);

    // The spin of the moves before completion reaches 64; OK takes 60 at most.
    for (int moves : {61, 64, 60}) {
        test::ShownMessages().clear();
        bool ended = false;
        RunModal<CDlgDBEvalInfo>(dlg, [&](CDlgDBEvalInfo& d) {
            int low = 0, high = 0;
            d.Item<CSpinButtonCtrl>(E::IDC_COMPLETION_SPIN).GetRange32(low, high);
            // A number can therefore be within reach of the spin and still be refused: 61 and 64
            // are, with one message each.
            EXPECT_EQ(high, 64);
            d.SetDlgItemInt(E::IDC_COMPLETION_MOVES, moves);
            d.ClickButton(IDOK);
            ended = d.HasEnded();
        });
        EXPECT_EQ(ended, moves == 60) << moves;
        EXPECT_EQ(test::ShownMessages().size(), moves == 60 ? 0u : 1u) << moves;
    }
    EXPECT_EQ(dlg.values.movesBeforeCompletion, 60);
}

TEST(DatabaseDialogs, SeveralGamesChangeOnlyTheTickedItems) {
    using D = CDlgDBInput;
    CDlgDBInput dlg;
    // With several games the change boxes are shown, and each decides whether its item is applied
    // to the games. The flags set here are the ticks the dialog opens with.
    dlg.multiGame = 1;
    dlg.changeDate = 0;
    dlg.changeBlack = 0;
    dlg.changeWhite = 1;
    dlg.changeRemark = 0;
    dlg.changeCalc = 0;
    RunModal<CDlgDBInput>(dlg, [](CDlgDBInput& d) {
        for (int id :
             {D::IDC_CHANGE_DATE, D::IDC_CHANGE_BLACK, D::IDC_CHANGE_WHITE, D::IDC_CHANGE_REMARK, D::IDC_CHANGE_CALC})
            EXPECT_TRUE(d.GetDlgItem(id)->IsWindowVisible()) << id;
        // Just the white player is ticked, so the fields of the other items start locked, down to
        // the spin beside the seconds.
        EXPECT_FALSE(d.GetDlgItem(D::IDC_YEAR)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(D::IDC_SECOND_SPIN)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(D::IDC_BLACK)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(D::IDC_WHITE)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(D::IDC_REMARK)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(D::IDC_CALC_INFO)->IsWindowEnabled());
        // A tick unlocks its field at once, and the text can then be entered in the same session.
        d.ClickButton(D::IDC_CHANGE_REMARK);
        EXPECT_TRUE(d.GetDlgItem(D::IDC_REMARK)->IsWindowEnabled());
        d.ClickButton(D::IDC_CHANGE_CALC);
        EXPECT_TRUE(d.GetDlgItem(D::IDC_CALC_INFO)->IsWindowEnabled());
        d.SetDlgItemText(D::IDC_REMARK, u"まとめて");
        d.ClickButton(IDOK);
    });
    // The ticks come back through the flags: the two boxes clicked are now 1, and the untouched
    // date stays 0.
    EXPECT_EQ(dlg.changeRemark, 1);
    EXPECT_EQ(dlg.changeCalc, 1);
    EXPECT_EQ(dlg.changeDate, 0);
    EXPECT_EQ(dlg.remark, u"まとめて");
}

// A box clicked while a number before it is refused: the number's message comes
// at the click, and the fields still follow the box as it is shown.
TEST(DatabaseDialogs, ABoxClickedWhileANumberIsRefusedStillGovernsItsFields) {
    {
        SCOPED_TRACE("same shape, numbering");
        test::ShownMessages().clear();
        CDlgBaseSame dlg;
        RunModal<CDlgBaseSame>(dlg, [](CDlgBaseSame& d) {
            // The clicks below count on numbering being off at first: the first one turns it on,
            // the second off.
            ASSERT_EQ(d.IsDlgButtonChecked(CDlgBaseSame::IDC_NUMBERING), 0);
            d.SetDlgItemInt(CDlgBaseSame::IDC_MOVES, 61);
            d.ClickButton(CDlgBaseSame::IDC_NUMBERING);
            // The position 61 is refused at the click, yet the box stays ticked and its fields
            // must be unlocked to match.
            EXPECT_EQ(LastMessage(), RangeMessage(0, 60));
            for (int id : {CDlgBaseSame::IDC_START, CDlgBaseSame::IDC_START_SPIN, CDlgBaseSame::IDC_DIGITS,
                           CDlgBaseSame::IDC_DIGITS_SPIN})
                EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
            // The position is still wrong at the second click, and the fields must lock all the
            // same.
            d.ClickButton(CDlgBaseSame::IDC_NUMBERING);
            EXPECT_FALSE(d.GetDlgItem(CDlgBaseSame::IDC_START)->IsWindowEnabled());
            d.ClickButton(IDCANCEL);
        });
    }
    {
        SCOPED_TRACE("several games, change boxes");
        using D = CDlgDBInput;
        test::ShownMessages().clear();
        CDlgDBInput dlg;
        dlg.multiGame = 1;
        // The date starts ticked so that its year is among the numbers checked. The other items
        // start clear, and each click below turns one on.
        dlg.changeDate = 1;
        dlg.changeBlack = dlg.changeWhite = dlg.changeRemark = dlg.changeCalc = 0;
        RunModal<CDlgDBInput>(dlg, [](CDlgDBInput& d) {
            // A year below 1970 stays in the dialog for the whole script, so each of the following
            // clicks meets the same refusal.
            d.SetDlgItemInt(D::IDC_YEAR, 1900);
            const struct {
                int box, field;
            } pairs[] = {{D::IDC_CHANGE_BLACK, D::IDC_BLACK},
                         {D::IDC_CHANGE_WHITE, D::IDC_WHITE},
                         {D::IDC_CHANGE_REMARK, D::IDC_REMARK},
                         {D::IDC_CHANGE_CALC, D::IDC_CALC_INFO}};
            for (const auto& p : pairs) {
                // Cleared for every box, so the message checked belongs to this click and not to
                // an earlier one.
                test::ShownMessages().clear();
                d.ClickButton(p.box);
                EXPECT_EQ(LastMessage(), RangeMessage(1970, 2038)) << p.box;
                EXPECT_TRUE(d.GetDlgItem(p.field)->IsWindowEnabled()) << p.field;
            }
            // Clears the date's own box while its year is still out of range; the date fields must
            // lock even so.
            d.ClickButton(D::IDC_CHANGE_DATE);
            EXPECT_FALSE(d.GetDlgItem(D::IDC_YEAR)->IsWindowEnabled());
            d.ClickButton(IDCANCEL);
        });
    }
}

// A game's date is a 32-bit count of seconds: a date past it is refused on OK
// with the date message, never stored wrapped (the tests run in Asia/Tokyo).
TEST(DatabaseDialogs, GameEntryRefusesADateItsRecordCannotHold) {
    using D = CDlgDBInput;
    struct Case {
        std::array<int, 6> fields; // year, month, day, hour, minute, second
        int multiGame, changeDate;
        bool accepted;
        // Expected time stamp. A value of -1 means that the date is not compared.
        int32_t stamp;
    };
    // Tokyo is nine hours ahead of UTC, so the last second a signed 32-bit count can hold is
    // 12:14:07 on 19 January 2038, and 12:14:08 is refused. At the other end 09:00:00 on 1 January
    // 1970 is zero, and one second earlier would be negative. With several games a date that does
    // not fit is ignored as long as its box is clear.
    const Case cases[] = {
        {{2038, 1, 19, 12, 14, 7}, 0, 1, true, 0x7FFFFFFF}, {{2038, 1, 19, 12, 14, 8}, 0, 1, false, 0},
        {{2038, 12, 31, 12, 0, 0}, 0, 1, false, 0},         {{2038, 12, 31, 12, 0, 0}, 1, 1, false, 0},
        {{2038, 12, 31, 12, 0, 0}, 1, 0, true, -1}, // the date is not changed
        {{1970, 1, 1, 8, 59, 59}, 0, 1, false, 0},          {{1970, 1, 1, 9, 0, 0}, 0, 1, true, 0},
    };
    const int ids[6] = {D::IDC_YEAR, D::IDC_MONTH, D::IDC_DAY, D::IDC_HOUR, D::IDC_MINUTE, D::IDC_SECOND};
    for (const Case& c : cases) {
        test::ShownMessages().clear();
        CDlgDBInput dlg;
        dlg.multiGame = c.multiGame;
        dlg.changeDate = c.changeDate;
        bool ended = false, yearFocused = false;
        RunModal<CDlgDBInput>(dlg, [&](CDlgDBInput& d) {
            for (int i = 0; i < 6; ++i) d.SetDlgItemInt(ids[i], c.fields[static_cast<size_t>(i)]);
            d.ClickButton(IDOK);
            ended = d.HasEnded();
            // Has to be read while the dialog is still open. After a refusal the cursor belongs in
            // the year field, where the correction starts.
            yearFocused = d.Widget()->focusWidget() == d.GetDlgItem(D::IDC_YEAR)->Widget();
            // A refused dialog is still open and is closed by Cancel; the outcome of OK was saved
            // above.
            if (!ended) d.ClickButton(IDCANCEL);
        });
        const std::string name = std::to_string(c.fields[0]) + "-" + std::to_string(c.fields[1]) + "-" +
                                 std::to_string(c.fields[2]) + " multi " + std::to_string(c.multiGame);
        EXPECT_EQ(ended, c.accepted) << name;
        if (c.accepted) {
            EXPECT_TRUE(test::ShownMessages().empty()) << name;
            if (c.stamp >= 0) {
                EXPECT_EQ(dlg.GetTime(), c.stamp) << name;
            }
        } else {
            ASSERT_EQ(test::ShownMessages().size(), 1u) << name;
            EXPECT_EQ(test::ShownMessages()[0].text, u"正しい開始日時を入力して下さい") << name;
            EXPECT_TRUE(yearFocused) << name;
        }
    }
}

TEST(DatabaseDialogs, NameListMovesEveryAdmittedNameAndACutListRemovesThemAll) {
    CGameDatabase db;
    db.EnsureCapacity(0, 12100, 1);
    for (int i = 0; i < 12000; ++i) db.AddName(0, ("n" + std::to_string(i)).c_str());
    db.AddName(0, "xabcx");
    db.AddName(0, "ABC");
    CDlgBaseSel dlg(db, 0);
    RunModal<CDlgBaseSel>(dlg, [](CDlgBaseSel& d) {
        // The number of admitted names and the number of rows shown are separate: the list stops
        // at 10000 rows, while the count goes on to 12002.
        EXPECT_EQ(d.LeftAdmitted(), 12002);
        EXPECT_EQ(d.Item<CReportList>(CDlgBaseSel::IDC_LEFT).GetItemCount(), 10000) << "the list is cut";
        // The filter matches anywhere in a name, so "xabcx" passes.
        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"abc");
        EXPECT_EQ(d.LeftAdmitted(), 1) << "bytes compare exactly: ABC is not abc";
        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"n");
        EXPECT_EQ(d.LeftAdmitted(), 12000);
        d.ClickButton(CDlgBaseSel::IDC_LEFT_ALL);
        d.ClickButton(CDlgBaseSel::IDC_ADD);
        EXPECT_EQ(d.RightAdmitted(), 12000) << "every admitted name, not only the 10000 shown";
        // The first number is what the filter lets through, now nothing. The second still counts
        // the names that were moved away.
        EXPECT_EQ(d.GetDlgItemText(CDlgBaseSel::IDC_LEFT_COUNT), u"0/12002");
        EXPECT_EQ(d.GetDlgItemText(CDlgBaseSel::IDC_RIGHT_COUNT), u"12000/12000");
        EXPECT_EQ(d.Item<CReportList>(CDlgBaseSel::IDC_RIGHT).GetItemCount(), 10000);
        // One row chosen on a cut list: every admitted name leaves the condition,
        // the ones the list cannot show too.
        CReportList& right = d.Item<CReportList>(CDlgBaseSel::IDC_RIGHT);
        // The right list has 12000 names and shows 10000, so it counts as cut, and one selected
        // row is enough for Remove to take them all.
        right.SetItemSelected(right.ItemAt(5), true);
        d.ClickButton(CDlgBaseSel::IDC_REMOVE);
        EXPECT_EQ(d.RightAdmitted(), 0);
        // Below the cut, only the chosen rows go.
        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"n1");
        d.ClickButton(CDlgBaseSel::IDC_LEFT_ALL);
        d.ClickButton(CDlgBaseSel::IDC_ADD);
        // 1 + 10 + 100 + 1000 + 2000 names begin with n1, the last group being n10000 to n11999.
        // That is below 10000, so the list is complete and rows stand for themselves.
        ASSERT_EQ(d.RightAdmitted(), 3111); // n1, n10-n19, …, n10000-n11999
        right.SetItemSelected(right.ItemAt(5), true);
        d.ClickButton(CDlgBaseSel::IDC_REMOVE);
        EXPECT_EQ(d.RightAdmitted(), 3110);
        d.ClickButton(IDOK);
    });
    // The result is the 3111 names added less the one removed, handed over in the dialog's own
    // member.
    EXPECT_EQ(dlg.chosen.size(), 3110u);

    // Cancel: the caller's list is not taken.
    CDlgBaseSel cancelled(db, 0);
    cancelled.chosen = {};
    RunModal<CDlgBaseSel>(cancelled, [](CDlgBaseSel& d) {
        d.ClickButton(CDlgBaseSel::IDC_LEFT_ALL);
        d.ClickButton(CDlgBaseSel::IDC_ADD);
        d.ClickButton(IDCANCEL);
    });
    // The dialog works on its own list of chosen names. Neither the earlier OK nor this Cancel has
    // touched the filter in the database, which is left to the caller.
    EXPECT_EQ(db.Filter(0).size(), 0u);
}

// With 10000 or more names admitted, 10000 or more rows selected stand for every
// admitted name, however the rows were selected; fewer rows stand for themselves.
// Both buttons follow the same rule.
TEST(DatabaseDialogs, ACutNameListWithEveryRowSelectedMovesEveryAdmittedName) {
    CGameDatabase db;
    db.EnsureCapacity(0, 12100, 1);
    for (int i = 0; i < 12000; ++i) db.AddName(0, ("n" + std::to_string(i)).c_str());
    // Clicks a row the way a user would. The view is scrolled first because a row outside the
    // visible part has no place to click, and the event goes to the viewport, where the rows are
    // drawn.
    auto click = [](CReportList& list, int row, Qt::KeyboardModifiers mods) {
        QTreeView* view = list.View();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
    };
    // Ways to select rows, each usable on either side through the id of the list, with the number
    // of names that Add should then move.
    const struct {
        const char* name;
        std::function<void(CDlgBaseSel&, int id)> select;
        int moved;
    } rows[] = {
        {"全て選択",
         [](CDlgBaseSel& d, int id) {
             d.ClickButton(id == CDlgBaseSel::IDC_LEFT ? CDlgBaseSel::IDC_LEFT_ALL : CDlgBaseSel::IDC_RIGHT_ALL);
         },
         12000},
        {"Ctrl+A",
         [](CDlgBaseSel& d, int id) {
             QTest::keyClick(d.Item<CReportList>(id).View(), Qt::Key_A, Qt::ControlModifier);
         },
         12000},
        {"Shift+click from the first row to the last",
         [&](CDlgBaseSel& d, int id) {
             click(d.Item<CReportList>(id), 0, Qt::NoModifier);
             click(d.Item<CReportList>(id), 9999, Qt::ShiftModifier);
         },
         12000},
        {"every row but the last",
         [&](CDlgBaseSel& d, int id) {
             click(d.Item<CReportList>(id), 0, Qt::NoModifier);
             // Selects rows 0 to 9998, which is 9999 rows and one short of the limit, so exactly
             // those names move.
             click(d.Item<CReportList>(id), 9998, Qt::ShiftModifier);
         },
         9999},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CDlgBaseSel dlg(db, 0);
        RunModal<CDlgBaseSel>(dlg, [&](CDlgBaseSel& d) {
            // The table's numbers assume a list that is cut at the start.
            ASSERT_EQ(d.Item<CReportList>(CDlgBaseSel::IDC_LEFT).GetItemCount(), 10000);
            r.select(d, CDlgBaseSel::IDC_LEFT);
            d.ClickButton(CDlgBaseSel::IDC_ADD);
            EXPECT_EQ(d.RightAdmitted(), r.moved);
            // Names are moved and not copied, so the two sides always add up to 12000.
            EXPECT_EQ(d.LeftAdmitted(), 12000 - r.moved);
            // After a full move the right side holds 12000 names and is cut as well, so the same
            // selection can be tried with Remove. With 9999 names it is not cut, and the way back
            // is left out.
            if (r.moved == 12000) {
                // Back: the right side is cut at 10000 rows the same way.
                r.select(d, CDlgBaseSel::IDC_RIGHT);
                d.ClickButton(CDlgBaseSel::IDC_REMOVE);
                EXPECT_EQ(d.RightAdmitted(), 0);
                EXPECT_EQ(d.LeftAdmitted(), 12000);
            }
            d.ClickButton(IDCANCEL);
        });
    }
}

// Each fill lays a name list's column out again: the list's width, less the
// scroll bar when the rows overflow a page, or the longest name's width when that
// is wider.
TEST(DatabaseDialogs, NameListColumnsFitTheListAndTheLongestName) {
    CGameDatabase db;
    db.EnsureCapacity(0, 200, 1);
    for (int i = 0; i < 100; ++i) db.AddName(0, ("n" + std::to_string(i)).c_str());
    // Thirty letters stay within the 31 bytes of a name, so the text measured below is the same as
    // the text stored.
    const std::string longName(30, 'W'); // names keep 31 bytes
    db.AddName(0, longName.c_str());
    CDlgBaseSel dlg(db, 0);
    // One name starts on the right, which gives that list a single short row and leaves 99 of the
    // short names on the left.
    dlg.chosen = {db.FindName(0, "n1")};
    RunModal<CDlgBaseSel>(dlg, [&](CDlgBaseSel& d) {
        CReportList& left = d.Item<CReportList>(CDlgBaseSel::IDC_LEFT);
        CReportList& right = d.Item<CReportList>(CDlgBaseSel::IDC_RIGHT);
        QTreeView* view = left.View();
        const int client = view->contentsRect().width();
        // The scroll bar's width depends on the style, so it is asked for and not written as a
        // number.
        const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        const int longWidth = QFontMetrics(view->font()).horizontalAdvance(QString::fromStdString(longName));
        // Without this the next check could pass on a column that merely has the width of the
        // list.
        ASSERT_GT(longWidth, client) << "the fixture's long name is wider than the list";
        EXPECT_GE(left.GetColumnWidth(0), longWidth) << "the longest name is seen whole";
        EXPECT_EQ(right.GetColumnWidth(0), right.View()->contentsRect().width()) << "one name: the whole list";

        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"n");
        ASSERT_EQ(left.GetItemCount(), 99);
        // 99 rows do not fit on a page, so the scroll bar takes its share of the width. The long
        // name is filtered out and no longer widens the column.
        EXPECT_EQ(left.GetColumnWidth(0), client - bar) << "short names that scroll";
        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"n42");
        // The short names end at n99, so no other name contains "n42".
        ASSERT_EQ(left.GetItemCount(), 1);
        EXPECT_EQ(left.GetColumnWidth(0), client) << "one short name: no scroll bar";

        // Only the long name contains "WW", so Add moves that one across, next to the n1 already
        // there.
        d.SetDlgItemText(CDlgBaseSel::IDC_LEFT_FILTER, u"WW");
        d.ClickButton(CDlgBaseSel::IDC_LEFT_ALL);
        d.ClickButton(CDlgBaseSel::IDC_ADD);
        ASSERT_EQ(right.GetItemCount(), 2);
        // The right column was as wide as its list while it held n1 alone, and must be laid out
        // again for the new name.
        EXPECT_GE(right.GetColumnWidth(0), longWidth) << "the right side fits the moved name";
        d.ClickButton(IDCANCEL);
    });
}

} // namespace
