/*
 * Drives the worker dialog against a fake of the services it depends on, with modal windows
 * answered from a script and time moved by hand. The fixture's Run queues a handler that receives
 * the open dialog; inside it a test queues the answers for the menus and messages its next click
 * will open, then clicks. A sync goes on after its click: each step of the fake clock followed by
 * ProcessUntilIdle lets the dialog's timer ask the fake again how much is pending. Results are
 * read from the open dialog, from dlg's fields after OK, and from the log of shown messages.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

#include "platform/ui/Clock.h"
#include "platform/ui/DlgFileMode.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WindowMessages.h"
#include "shared/distsearch/ui/DlgWorker.h"

using namespace ui;

namespace {

// Builds an enabled row. The defaults describe a worker that accepts data and holds identity 100,
// which differs from the 500 that FakeServices hands out, so a remote thread 0 built with them is
// due for a sync. Address 0 makes a row of the program's own, thread -1 a free one. The record is
// zeroed first, so a handle shorter than its field stays terminated.
WorkerListRow Row(const char16_t* handle, int thread, uint32_t address, int32_t identity = 100, int accepts = 1) {
    WorkerListRow r{};
    std::u16string h(handle);
    std::copy(h.begin(), h.end(), r.entry.peer.handle);
    r.entry.peer.address = address;
    r.entry.peer.port = 54322;
    r.entry.threadIndex = thread;
    r.entry.evalIdentity = identity;
    r.entry.acceptsEvalData = accepts;
    r.enabledForRequester = 1;
    return r;
}

// Answers the dialog's calls from plain fields that a test can set before or during a run, and
// records what was sent, which data was read and whether pauses and resumes balance.
struct FakeServices : IWorkerDialogServices {
    std::vector<WorkerListRow> rows;
    bool haveData = true;
    std::vector<uint32_t> sentTo;
    std::map<uint32_t, std::vector<int>> pending; // per address, answers of successive passes
    int paused = 0;
    std::vector<WorkerListRow> ReadWorkerRows() override { return rows; }
    std::vector<int> readKinds;
    // Hands out 100 bytes under identity 500, or refuses when haveData is false. The kind is noted
    // even for a refused read.
    bool ReadEvalData(int kind, std::vector<uint8_t>& data, int32_t& identity) override {
        readKinds.push_back(kind);
        if (!haveData) return false;
        data.assign(100, 1);
        identity = 500;
        return true;
    }
    bool SendEvalData(const NetPeerInfo& peer, const std::vector<uint8_t>&) override {
        sentTo.push_back(peer.address);
        return true;
    }
    // Plays back the answers scripted for an address, one per call, and stays on the last one: {3,
    // 1, 0} gives 3, 1, 0, 0 and so on, and {2, -1} keeps failing. An address with no script
    // reports 0, nothing left to send. Above zero means still going, and -1 means the worker is
    // gone.
    int PendingSends(const NetPeerInfo& peer) override {
        auto& q = pending[peer.address];
        if (q.empty()) return 0;
        int n = q.front();
        if (q.size() > 1) q.erase(q.begin());
        return n;
    }
    // A counter rather than a flag: a resume too many shows as -1, a missing one as 1, and
    // TearDown accepts neither.
    void PauseAliveCheck() override { ++paused; }
    void ResumeAliveCheck() override { --paused; }
    std::u16string HostName(uint32_t) override { return u""; }
    int CacheMegabytes() override { return 256; }
    int32_t LocalEvalIdentity(int) override { return 0; }
};

// Clears the script before a test and afterwards demands that it was used up exactly: no window
// opened without an answer, no queued answer left over, and the alive check resumed as often as it
// was paused.
class DlgWorkerTest : public testing::Test {
protected:
    void SetUp() override { test::ClearModalScript(); }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        EXPECT_EQ(services.paused, 0) << "the alive check must be resumed";
    }
    // Queues the body first, as DoModal does not return until the dialog ends. The body therefore
    // has to end the dialog with a button, and expected is the result that button gives. The cast
    // is unchecked, so the worker dialog has to be the first window to take a handler.
    void Run(const std::function<void(CDlgWorker&)>& body, intptr_t expected = IDOK) {
        test::PushModal([&](CWnd& w) { body(static_cast<CDlgWorker&>(w)); });
        EXPECT_EQ(dlg.DoModal(), expected);
    }
    // Names in display order, each the handle followed by the thread index, so that a whole
    // ordering can be compared at once.
    std::vector<std::u16string> Names(CDlgWorker& d) {
        std::vector<std::u16string> names;
        for (const auto& r : d.Rows()) names.push_back(CDlgWorker::RowName(r));
        return names;
    }
    // Declared ahead of dlg, which is constructed from it, and so destroyed after it.
    FakeServices services;
    CDlgWorker dlg{services};
};

TEST_F(DlgWorkerTest, OrderCommandsFromTheContextMenu) {
    services.rows = {Row(u"local", 0, 0), Row(u"free", -1, 0), Row(u"local", 1, 0), Row(u"remote", 0, 0x0100000A)};
    Run([&](CDlgWorker& d) {
        EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"local0", u"local1", u"remote0"}))
            << "free rows are not shown";
        d.SelectRow(0);
        // Queues the menu's answer before the click, because the menu opens and closes inside
        // RightClick. The click passes 0 each time, yet the commands act on the selected row:
        // after ID_LAST local0 sits at row 2, and ID_FIRST brings local0 back, not the row at 0.
        auto choose = [&](int id) {
            test::PushModal([id](CWnd& w) { static_cast<CMenu&>(w).Choose(id); });
            d.Item<CListCtrl>(CDlgWorker::IDC_LIST).RightClick(0);
        };
        choose(CDlgWorker::ID_UP);
        EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"local0", u"local1", u"remote0"}));
        choose(CDlgWorker::ID_LAST);
        EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"local1", u"remote0", u"local0"}));
        EXPECT_EQ(d.SelectedRow(), 2) << "the selection follows the row";
        // Back to local0, local1, remote0; one step down then swaps the first two.
        choose(CDlgWorker::ID_FIRST);
        choose(CDlgWorker::ID_DOWN);
        EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"local1", u"local0", u"remote0"}));
        d.ClickButton(IDOK);
    });
    EXPECT_TRUE(dlg.orderChanged);
    // Three entries for four rows: the free one is left out of the result as it was out of the
    // list.
    ASSERT_EQ(dlg.order.size(), 3u);
    EXPECT_EQ(dlg.order[0].threadIndex, 1);
    EXPECT_EQ(dlg.order[1].threadIndex, 0);
}

TEST_F(DlgWorkerTest, DisablingTheProgramsFirstWorkerAsks) {
    services.rows = {Row(u"local", 0, 0), Row(u"local", 1, 0), Row(u"remote", 0, 0x0100000A)};
    Run([&](CDlgWorker& d) {
        d.SelectRow(0);
        // Queued before the command, since the question opens while the command runs. Answering no
        // must leave the worker enabled.
        test::PushModalResult(IDNO);
        SendCommand(&d, CDlgWorker::ID_TOGGLE);
        EXPECT_EQ(d.Rows()[0].enabledForRequester, 1);
        d.SelectRow(1);
        // Row 1 also belongs to the program but is thread 1, so it is disabled without asking; the
        // single message counted after the run proves it.
        SendCommand(&d, CDlgWorker::ID_TOGGLE); // no question for a second thread
        d.SelectRow(2);
        SendCommand(&d, CDlgWorker::ID_TOGGLE);
        EXPECT_EQ(d.Rows()[1].enabledForRequester, 0);
        EXPECT_EQ(d.Rows()[2].enabledForRequester, 0);
        EXPECT_EQ(d.Item<CListCtrl>(CDlgWorker::IDC_LIST).GetItemImage(2), 1);
        // The menu item names the opposite of the row's state.
        test::PushModal([](CWnd& w) {
            auto& m = static_cast<CMenu&>(w);
            EXPECT_EQ(m.Find(CDlgWorker::ID_TOGGLE)->text, u"使用許可");
            // The row menu holds its six commands in their order, nothing between them.
            std::vector<int> ids;
            for (const auto& item : m.Items()) ids.push_back(item.id);
            EXPECT_EQ(ids, (std::vector<int>{CDlgWorker::ID_PROPERTIES, CDlgWorker::ID_TOGGLE, CDlgWorker::ID_FIRST,
                                             CDlgWorker::ID_UP, CDlgWorker::ID_DOWN, CDlgWorker::ID_LAST}));
        });
        d.Item<CListCtrl>(CDlgWorker::IDC_LIST).RightClick(2);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].type, unsigned(MB_YESNO));
    // The disabled state travels with the row into the result, read here after the dialog has
    // closed.
    EXPECT_EQ(dlg.order[2].state, 0);
}

TEST_F(DlgWorkerTest, SavingTheStateNeedsDistinctNamesAndThePeriodIsRangeChecked) {
    // The same handle and thread index give both rows the name w0, though their addresses differ,
    // and that is what blocks saving.
    services.rows = {Row(u"w", 0, 0), Row(u"w", 0, 0x0100000A)};
    dlg.restoreAtStart = 1;
    Run([&](CDlgWorker& d) {
        test::PushModalResult(IDOK);
        d.ClickButton(CDlgWorker::IDC_SAVE_STATE);
        EXPECT_FALSE(d.savedState.has_value());
        d.ClickButton(CDlgWorker::IDC_PERIODIC);
        // Both values are refused. Each opens a message that takes the queued answer, and the
        // dialog stays open so that the next value can be tried; 9999 then passes.
        for (const char16_t* bad : {u"0", u"10000"}) {
            d.SetDlgItemText(CDlgWorker::IDC_PERIOD, bad);
            test::PushModalResult(IDOK);
            d.ClickButton(IDOK);
            EXPECT_FALSE(d.HasEnded());
        }
        d.SetDlgItemText(CDlgWorker::IDC_PERIOD, u"9999");
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(dlg.checkPeriod, 9999);
    EXPECT_EQ(dlg.periodicCheck, 1);
    // The save refusal comes first in the log, ahead of the messages for the two refused periods.
    EXPECT_EQ(test::ShownMessages()[0].text, u"同一名称のワーカーがあるため現在の状態は保存できません。\n\n保存データか"
                                             u"らの設定では全ワーカーに別名称が必要です。");
}

TEST_F(DlgWorkerTest, SyncSkipsWorkersThatNeedNothingAndRunsWithoutBlocking) {
    services.rows = {
        Row(u"local", 0, 0),                    // local
        Row(u"same", 0, 0x0200000A, 500),       // already has the data
        Row(u"refuses", 0, 0x0300000A, 100, 0), // does not accept updates
        Row(u"second", 1, 0x0400000A),          // not thread 0
        Row(u"slow", 0, 0x0500000A),            // takes two passes
        Row(u"gone", 0, 0x0600000A),            // disconnects meanwhile
    };
    // slow needs three answers to finish while gone fails on its second, so one run covers a
    // finished transfer and a failed one.
    services.pending[0x0500000A] = {3, 1, 0};
    services.pending[0x0600000A] = {2, -1};
    FakeClock clock;
    // Set before the dialog opens so that its timer runs on this clock, and taken back below
    // before the local clock goes out of scope.
    SetClock(&clock);
    Run([&](CDlgWorker& d) {
        test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); }); // the data choice
        d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
        // Two of the six rows qualify, and both have been sent by the time the click returns; what
        // remains is waiting for their pending counts to fall.
        EXPECT_EQ(services.sentTo, (std::vector<uint32_t>{0x0500000A, 0x0600000A}));
        EXPECT_TRUE(d.Syncing()) << "the dialog keeps running while the data goes out";
        EXPECT_EQ(services.paused, 1);
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        // The messages open from timer passes, so their answers are queued before the clock moves,
        // in the order they will be needed.
        test::PushModalResult(IDOK); // "gone" failed
        test::PushModalResult(IDOK); // the count
        // Bounded, so that a transfer that never settles fails the check below instead of looping
        // for good.
        for (int i = 0; i < 3 && d.Syncing(); ++i) {
            clock.Advance(500);
            ProcessUntilIdle();
        }
        EXPECT_FALSE(d.Syncing());
        // Row 4 is slow; a finished transfer gives the row the identity of the data sent, 500.
        EXPECT_EQ(d.Rows()[4].entry.evalIdentity, 500);
        d.ClickButton(IDOK);
    });
    SetClock(nullptr);
    const auto& shown = test::ShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"goneへのデータ転送に失敗しました") << "the worker's handle, not its row";
    // Counts the transfers that finished: slow alone, not gone.
    EXPECT_EQ(shown[1].text, u"同期化処理を終了しました (転送数:1)");
}

// The row commands stay usable while the data goes out; each transfer follows its
// worker wherever its row moves, so the right worker is reported, the right one
// takes the new identity and the count is right.
TEST_F(DlgWorkerTest, SyncFollowsEachWorkerWhenItsRowMoves) {
    struct Case {
        const char* name;
        int row; // the row moved between the first two passes
        int command;
    };
    const Case cases[] = {
        {"the gone worker to the front", 2, CDlgWorker::ID_FIRST},
        {"the local worker to the end", 0, CDlgWorker::ID_LAST},
        {"the slow worker up", 1, CDlgWorker::ID_UP},
        {"the slow worker down", 1, CDlgWorker::ID_DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message log is compared whole for each case, so the previous case's messages must be
        // cleared.
        test::ClearModalScript();
        FakeServices fake;
        fake.rows = {Row(u"local", 0, 0), Row(u"slow", 0, 0x0500000A), Row(u"gone", 0, 0x0600000A)};
        // Both settle on their second answer, so the move made after the click comes before either
        // outcome is known.
        fake.pending[0x0500000A] = {3, 0};
        fake.pending[0x0600000A] = {2, -1};
        FakeClock clock;
        SetClock(&clock);
        // Each case needs a fresh dialog and fake, so the fixture's own pair stays unused here.
        CDlgWorker d{fake};
        test::PushModal([&](CWnd&) {
            test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); }); // the data choice
            d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
            ASSERT_TRUE(d.Syncing());
            // The rows are local0, slow0, gone0 at this point, so moving gone to the front makes
            // gone0, local0, slow0. A transfer that remembered row 2 would then blame slow for the
            // failure of gone.
            d.SelectRow(c.row);
            test::PushModal([&](CWnd& w) { static_cast<CMenu&>(w).Choose(c.command); });
            d.Item<CListCtrl>(CDlgWorker::IDC_LIST).RightClick(d.SelectedRow());
            test::PushModalResult(IDOK); // "gone" failed
            test::PushModalResult(IDOK); // the count
            for (int i = 0; i < 3 && d.Syncing(); ++i) {
                clock.Advance(500);
                ProcessUntilIdle();
            }
            EXPECT_FALSE(d.Syncing());
            // Keyed by name because the rows have been moved. slow alone takes 500; gone keeps its
            // 100 after the failure, and local was not a target.
            std::map<std::u16string, int32_t> identities;
            for (const auto& r : d.Rows()) identities[CDlgWorker::RowName(r)] = r.entry.evalIdentity;
            EXPECT_EQ(identities, (std::map<std::u16string, int32_t>{{u"local0", 100}, {u"slow0", 500}, {u"gone0", 100}}));
            d.ClickButton(IDOK);
        });
        EXPECT_EQ(d.DoModal(), IDOK);
        SetClock(nullptr);
        EXPECT_EQ(fake.paused, 0);
        std::vector<std::u16string> shown;
        for (const auto& m : test::ShownMessages()) shown.push_back(m.text);
        EXPECT_EQ(shown, (std::vector<std::u16string>{u"goneへのデータ転送に失敗しました",
                                                      u"同期化処理を終了しました (転送数:1)"}));
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
}

// The timer keeps running while a failure message is open; the transfer ends and
// reports its count once, and the alive check is resumed once.
TEST_F(DlgWorkerTest, SyncEndsOnceWhenTheTimerFiresUnderAFailureMessage) {
    services.rows = {Row(u"gone", 0, 0x0600000A), Row(u"slow", 0, 0x0500000A)};
    // gone fails on its second answer, when slow still has its third, the 0, to come, so slow
    // finishes while the failure message is open.
    services.pending[0x0500000A] = {3, 1, 0};
    services.pending[0x0600000A] = {2, -1};
    FakeClock clock;
    SetClock(&clock);
    Run([&](CDlgWorker& d) {
        test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); }); // the data choice
        d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
        ASSERT_TRUE(d.Syncing());
        int passesUnderTheMessage = 0;
        // Runs the event loop from inside the open message, so further timer passes nest under the
        // one that opened it. They give slow time to reach 0 before the box is closed.
        test::PushModal([&](CWnd& box) { // "gone" failed: the user reads it for a while
            for (int i = 0; i < 3; ++i) {
                clock.Advance(500);
                ProcessUntilIdle();
                ++passesUnderTheMessage;
            }
            static_cast<CDialog&>(box).EndDialog(IDOK);
        });
        test::PushModalResult(IDOK); // the count
        for (int i = 0; i < 4 && d.Syncing(); ++i) {
            clock.Advance(500);
            ProcessUntilIdle();
        }
        EXPECT_EQ(passesUnderTheMessage, 3);
        EXPECT_FALSE(d.Syncing());
        // Checked while the dialog is still open: a second end of the same transfer that resumed
        // again would bring the counter to -1.
        EXPECT_EQ(services.paused, 0) << "resumed once";
        EXPECT_FALSE(d.GetDlgItem(CDlgWorker::IDC_PROGRESS)->IsWindowVisible());
        d.ClickButton(IDOK);
    });
    SetClock(nullptr);
    std::vector<std::u16string> shown;
    for (const auto& m : test::ShownMessages()) shown.push_back(m.text);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"goneへのデータ転送に失敗しました",
                                                  u"同期化処理を終了しました (転送数:1)"}));
}

// Both clicks are finished with no timer pass. In the first the worker already holds identity 500,
// so nothing is sent and the count is 0; in the second the read is refused. Each click uses two
// queued entries, one for the data choice and one for the message that follows.
TEST_F(DlgWorkerTest, SyncWithNothingToSendOrNoDataReportsAtOnce) {
    services.rows = {Row(u"same", 0, 0x0200000A, 500)};
    Run(
        [&](CDlgWorker& d) {
            test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); });
            test::PushModalResult(IDOK);
            d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
            EXPECT_FALSE(d.Syncing());
            services.haveData = false;
            test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); });
            test::PushModalResult(IDOK);
            d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
            d.ClickButton(IDCANCEL);
        },
        IDCANCEL);
    const auto& shown = test::ShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"同期化処理を終了しました (転送数:0)");
    EXPECT_EQ(shown[1].text, u"対象データが存在しません");
}

// The data to send is chosen from a drop-down list; the choice names the data read.
TEST_F(DlgWorkerTest, SyncAsksForTheDataFromADropDownList) {
    services.rows = {Row(u"same", 0, 0x0200000A, 500)};
    std::vector<std::u16string> texts, items;
    Run([&](CDlgWorker& d) {
        test::PushModal([&](CWnd& w) {
            // A checked cast, so a window of another class fails the test here instead of being
            // misread.
            auto* chooser = dynamic_cast<CDlgFileMode*>(&w);
            ASSERT_NE(chooser, nullptr);
            texts = {chooser->GetWindowText(), chooser->GetDlgItemText(CDlgFileMode::IDC_PROMPT),
                     chooser->GetDlgItemText(CDlgFileMode::IDC_LABEL)};
            auto& list = chooser->Item<CComboBox>(CDlgFileMode::IDC_CHOICES);
            for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetLBText(i));
            EXPECT_EQ(list.GetCurSel(), 0);
            // Moves off the initial choice, so the kind asked of the services below must be 1, not
            // 0.
            list.SetCurSel(1);
            chooser->ClickButton(IDOK);
        });
        // The worker is up to date already, so the count opens within the same click and its
        // answer has to be queued now.
        test::PushModalResult(IDOK); // the count
        d.ClickButton(CDlgWorker::IDC_SYNC_NOW);
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"評価データの同期化", u"同期化する対象データを選択して下さい",
                                                  u"指定(&S)"}));
    EXPECT_EQ(items, (std::vector<std::u16string>{u"基本評価データ", u"拡張評価データ"}));
    EXPECT_EQ(services.readKinds, std::vector<int>{1});
}

// The properties open in the program's information window: its headings, its
// close button, the row's name as its title, and a size the user can change.
TEST_F(DlgWorkerTest, PropertiesOpenInTheInformationWindow) {
    services.rows = {Row(u"local", 0, 0), Row(u"remote", 1, 0x0100000A)};
    struct Case {
        const char* name;
        int row;
        std::u16string title;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"the program's own worker", 0, u"local0", {u"HTテクノロジー", u"キャッシュ", u"基本データ", u"拡張データ"}},
        {"a remote worker",
         1,
         u"remote1",
         {u"IPアドレス", u"待機ポート", u"ホスト名", u"HTテクノロジー", u"キャッシュ", u"評価データ",
          u"データの同期化"}},
    };
    // The same dialog object is opened once per case, and the row has to be selected each time
    // before the command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](CDlgWorker& d) {
            d.SelectRow(c.row);
            // Shows that the command did open a window, since the checks inside the handler say
            // nothing if it does not run.
            bool opened = false;
            test::PushModal([&](CWnd& w) {
                opened = true;
                auto* dialog = dynamic_cast<CDialog*>(&w);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->GetWindowText(), c.title);
                QWidget* window = w.Widget();
                auto* list = window->findChild<QTreeWidget*>();
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf8("項目"));
                EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8("情報"));
                std::vector<std::u16string> names;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    names.push_back(list->topLevelItem(i)->text(0).toStdU16String());
                EXPECT_EQ(names, c.names);
                QPushButton* close = nullptr;
                // The window is searched as plain Qt widgets, so the button is recognised by its
                // caption alone.
                for (QPushButton* b : window->findChildren<QPushButton*>())
                    if (b->text() == QString::fromUtf8("閉じる")) close = b;
                ASSERT_NE(close, nullptr);
                // The list follows a larger window.
                const int listWidth = list->width();
                window->resize(window->width() * 3 / 2, window->height() * 3 / 2);
                QCoreApplication::processEvents();
                EXPECT_GT(list->width(), listWidth);
                EXPECT_GE(list->header()->sectionSize(0) + list->header()->sectionSize(1), list->viewport()->width());
                // Closes the properties window, which lets the SendCommand below return.
                close->click();
            });
            SendCommand(&d, CDlgWorker::ID_PROPERTIES);
            EXPECT_TRUE(opened);
            d.ClickButton(IDOK);
        });
    }
}

TEST_F(DlgWorkerTest, TheDescriptionColumnReachesTheRightEdgeOnceShown) {
    services.rows = {Row(u"local", 0, 0), Row(u"remote", 0, 0x0100000A)};
    Run([&](CDlgWorker& d) {
        auto& list = d.Item<CListCtrl>(CDlgWorker::IDC_LIST);
        // No resize and no event processing come first: the columns must already fit when the
        // handler gets the dialog.
        EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width());
        d.ClickButton(IDOK);
    });
}

TEST_F(DlgWorkerTest, ResizingRefitsBothColumnsToTheNewWidth) {
    services.rows = {Row(u"local", 0, 0), Row(u"remote", 0, 0x0100000A)};
    Run([&](CDlgWorker& d) {
        QWidget* window = d.Widget();
        auto& list = d.Item<CListCtrl>(CDlgWorker::IDC_LIST);
        const QSize first = window->size();
        const int firstListWidth = list.Tree()->width();
        struct Step {
            const char* name;
            double factor;
        };
        // Going from 1.7 to 1.3 makes the last step a shrink, and each size is taken from the
        // first one, so truncation does not add up.
        const Step steps[] = {{"the first size", 1.0}, {"wider", 1.7}, {"a little narrower", 1.3}};
        for (const Step& step : steps) {
            window->resize(static_cast<int>(first.width() * step.factor),
                           static_cast<int>(first.height() * step.factor));
            QCoreApplication::processEvents();
            // Stops here if the window took another size, for example because a minimum width held
            // it.
            ASSERT_EQ(static_cast<int>(first.width() * step.factor), window->width()) << "the dialog takes any size";
            // Column 0 is 180 parts in 488 of the window's width, truncated: a window 976 wide
            // gives 360.
            EXPECT_EQ(static_cast<int>(180 * window->width() / 488.0), list.GetColumnWidth(0)) << step.name;
            // The list grows in proportion to the window, with two pixels allowed for rounding.
            EXPECT_NEAR(list.Tree()->width(), firstListWidth * window->width() / double(first.width()), 2.0)
                << step.name;
            EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width()) << step.name;
        }
        d.ClickButton(IDOK);
    });
}

TEST_F(DlgWorkerTest, TheContextMenuKeyOnTheListOpensTheRowMenu) {
    services.rows = {Row(u"local", 0, 0), Row(u"local", 1, 0), Row(u"remote", 0, 0x0100000A)};
    Run([&](CDlgWorker& d) {
        const HWND list = d.Item<CListCtrl>(CDlgWorker::IDC_LIST).GetSafeHwnd();
        // Feeds a key straight to the dialog's filter; true means the dialog took it.
        auto key = [&](unsigned msg, int vk, HWND target) {
            return d.PreTranslateKey(KeyMessage{msg, vk, false, false, false, false, target});
        };
        // Nothing selected: the key is the list's, but no menu opens.
        EXPECT_TRUE(key(WM_KEYDOWN, VK_APPS, list));
        EXPECT_TRUE(key(WM_KEYUP, VK_APPS, list));
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        // A row selected: its menu, whose commands act on that row.
        d.SelectRow(0);
        int opened = 0;
        test::PushModal([&](CWnd& w) {
            ++opened;
            static_cast<CMenu&>(w).Choose(CDlgWorker::ID_LAST);
        });
        // The release opens the menu, and ID_LAST has moved local0 to the end by the time the call
        // returns.
        EXPECT_TRUE(key(WM_KEYUP, VK_APPS, list));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"local1", u"remote0", u"local0"}));
        // Other keys and other windows are left alone.
        EXPECT_FALSE(key(WM_KEYUP, VK_APPS, 0));
        EXPECT_FALSE(key(WM_KEYUP, VK_RETURN, list));
        EXPECT_EQ(opened, 1);
        d.ClickButton(IDOK);
    });
}

} // namespace
