#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <QTreeWidget>

#include "ConfFakes.h"
#include "ZKWorker/ZKWorkerConf/AccessPage.h"
#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "ZKWorker/ZKWorkerConf/PageClient.h"
#include "ZKWorker/ZKWorkerConf/PageCon.h"
#include "ZKWorker/ZKWorkerConf/PageLog.h"
#include "ZKWorker/ZKWorkerConf/PageOpt.h"
#include "ZKWorker/ZKWorkerConf/PageStat.h"
#include "ZKWorker/ZKWorkerConf/PageStatistics.h"
#include "ZKWorker/ZKWorkerConf/PageVer.h"
#include "ZKWorker/ZKWorkerConf/PageWeb.h"
#include "platform/ui/Clock.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/UiInput.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

using namespace ui;

namespace {

// The utility's sheet with fakes behind it; run() opens it and runs body inside.
class PagesTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        manager.state = ServiceState::Stopped;
        ASSERT_TRUE(app.InstallService());
        ASSERT_TRUE(app.ReadSettings());
        link.commands.clear();
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    void Run(const std::function<void(CPropertySheet&)>& body) {
        CPropertySheet sheet(u"ZKWorkerコンフィグレーション");
        ShapeUtilitySheet(sheet);
        for (CPropertyPage* p :
             std::initializer_list<CPropertyPage*>{&stat, &opt, &client, &con, &log, &web, &statistics})
            sheet.AddPage(p);
        test::PushModal([&](CWnd& w) { body(static_cast<CPropertySheet&>(w)); });
        sheet.DoModal();
    }
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> texts;
        for (auto& m : test::ShownMessages()) texts.push_back(m.text);
        return texts;
    }

    TempFolder folder;
    FakeServiceManager manager;
    FakeServiceLink link;
    CZKWorkerConfApp app{manager, link, folder.Path()};
    CPageStat stat{app};
    CPageOpt opt{app};
    CPageClient client{app};
    CPageCon con{app};
    CPageLog log{app};
    CPageWeb web{app};
    CPageStatistics statistics{app};
};

constexpr int kOpt = 1, kClient = 2, kCon = 3, kLog = 4, kWeb = 5, kStatistics = 6;

TEST_F(PagesTest, StartTypeChangesOnlyWhenTheBasicPageIsApplied) {
    const std::vector<uint8_t> before = ReadBytes(app.SettingsPath());
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kOpt));
        opt.ClickButton(CPageOpt::IDC_SERVICE);
        EXPECT_TRUE(s.IsApplyEnabled());
        ASSERT_TRUE(s.SetActivePage(kLog));
        ASSERT_TRUE(s.SetActivePage(kOpt)); // coming back stores into memory only
        EXPECT_EQ(app.settings.record.conService, 1);
        EXPECT_TRUE(manager.calls.empty()) << "the registration must not change on page switches";
        EXPECT_EQ(ReadBytes(app.SettingsPath()), before);

        test::PushModalResult(IDOK); // text 118
        s.PressButton(ID_APPLY_NOW);
        EXPECT_EQ(manager.calls, std::vector<std::string>{"auto"});
        EXPECT_EQ(link.commands, std::vector<int32_t>{SVCCMD_RELOADCONFIG});
        EXPECT_FALSE(s.IsApplyEnabled());
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"一部の設定の変更はサービスの次回起動時から適用されます"});
    CZKWorkerConfApp reread(manager, link, folder.Path());
    ASSERT_TRUE(reread.ReadSettings());
    EXPECT_EQ(reread.settings.record.conService, 1);
}

TEST_F(PagesTest, OkWithoutChangesWritesNothingAndSendsNothing) {
    const std::vector<uint8_t> before = ReadBytes(app.SettingsPath());
    Run([&](CPropertySheet& s) {
        for (int i : {kOpt, kClient, kCon, kLog, kWeb}) ASSERT_TRUE(s.SetActivePage(i));
        link.commands.clear();
        s.PressButton(IDOK);
    });
    EXPECT_EQ(ReadBytes(app.SettingsPath()), before);
    EXPECT_TRUE(link.commands.empty());
    EXPECT_TRUE(manager.calls.empty());
}

TEST_F(PagesTest, ARefusedFieldCopiesNoFieldOfThePage) {
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kOpt));
        opt.SetDlgItemText(CPageOpt::IDC_CACHE, u"256");
        opt.SetDlgItemText(CPageOpt::IDC_PORT, u"70000");
        test::PushModalResult(IDOK); // range message: leaving the page refuses it first
        s.PressButton(ID_APPLY_NOW);
        EXPECT_EQ(app.settings.record.cache, 64) << "cache comes before the bad port but must not be copied";
        EXPECT_EQ(app.settings.record.workerPort, 54322);
        EXPECT_TRUE(link.commands.empty());
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(Shown().back(), u"1 から 65535 までの整数を入力してください。");
}

TEST_F(PagesTest, AffinityMaskTextsAsStored) {
    struct Case {
        std::u16string text;
        uint16_t high, low;
        std::u16string shown;
    };
    const Case cases[] = {{u"ff", 0, 0x00FF, u"000000FF"},
                          {u"", 0xFFFF, 0xFFFF, u"FFFFFFFF"},
                          {u"0", 0xFFFF, 0xFFFF, u"FFFFFFFF"},
                          {u"zz", 0xFFFF, 0xFFFF, u"FFFFFFFF"},
                          {u"12345678", 0x1234, 0x5678, u"12345678"}};
    for (const Case& c : cases) {
        Run([&](CPropertySheet& s) {
            ASSERT_TRUE(s.SetActivePage(kOpt));
            opt.ClickButton(CPageOpt::IDC_AFFINITY);
            opt.SetDlgItemText(CPageOpt::IDC_MASK, c.text);
            opt.GetDlgItem(CPageOpt::IDC_MASK)->SendMessage(WM_COMMAND); // no-op: focus is not ours offscreen
            opt.OnCommand(CPageOpt::IDC_MASK, EN_KILLFOCUS);
            EXPECT_EQ(opt.GetDlgItemText(CPageOpt::IDC_MASK), c.shown);
            test::PushModalResult(IDOK);
            s.PressButton(IDOK);
        });
        EXPECT_EQ(app.settings.record.affinityHigh, c.high);
        EXPECT_EQ(app.settings.record.affinityLow, c.low);
        test::ClearModalScript();
    }
}

TEST_F(PagesTest, AccessListAddChangeDeleteAndTheFileRoundTrip) {
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kClient));
        auto& list = client.Item<CListCtrl>(CAccessPage::IDC_LIST);
        EXPECT_FALSE(client.GetDlgItem(CAccessPage::IDC_ADD)->IsWindowEnabled()) << "list check box off";
        client.ClickButton(CAccessPage::IDC_USELIST);
        EXPECT_TRUE(list.IsWindowEnabled());

        // A mistyped address is refused while the entry dialog stays open.
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgAddAccept&>(w);
            EXPECT_EQ(d.GetWindowText(), u"アクセス許可リストの追加");
            EXPECT_EQ(d.Item<CComboBox>(CDlgAddAccept::IDC_TYPE).GetCount(), 5);
            d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, u"192.168.1");
            test::PushModalResult(IDOK);
            d.ClickButton(IDOK);
            EXPECT_FALSE(d.HasEnded());
            d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, u"192.168.1.1");
            d.ClickButton(IDOK);
        });
        client.ClickButton(CAccessPage::IDC_ADD);
        const char16_t* more[] = {u"10.0.0.1", u"10.0.0.2", u"10.0.0.3", u"10.0.0.4"};
        for (const char16_t* p : more) {
            test::PushModal([p](CWnd& w) {
                auto& d = static_cast<CDlgAddAccept&>(w);
                d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, p);
                d.ClickButton(IDOK);
            });
            client.ClickButton(CAccessPage::IDC_ADD);
        }
        ASSERT_EQ(list.GetItemCount(), 5);
        EXPECT_EQ(list.GetItemText(0, 0), u"ＩＰアドレス");

        // Delete the selected third entry: the former fourth becomes the selected third.
        list.SetItemSelected(2, true);
        client.ClickButton(CAccessPage::IDC_DELETE);
        ASSERT_EQ(list.GetItemCount(), 4);
        EXPECT_EQ(list.GetItemText(2, 1), u"10.0.0.3");
        EXPECT_EQ(list.GetNextSelected(), 2);

        // Change it into a network entry; a bad mask is refused first.
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAddAccept&>(w);
            EXPECT_EQ(d.GetDlgItemText(CDlgAddAccept::IDC_PARAMETER), u"10.0.0.3");
            d.Item<CComboBox>(CDlgAddAccept::IDC_TYPE).Choose(1);
            EXPECT_EQ(d.GetDlgItemText(CDlgAddAccept::IDC_EXAMPLE), u"例) 192.168.1.0/255.255.255.0");
            d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, u"10.0.0.0/255.255");
            test::PushModalResult(IDOK);
            d.ClickButton(IDOK);
            d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, u"10.0.0.0/255.0.0.0");
            d.ClickButton(IDOK);
        });
        client.ClickButton(CAccessPage::IDC_CHANGE);
        EXPECT_EQ(list.GetItemText(2, 0), u"ネットワーク");

        // The deny list shows the same selection index (none there yet).
        client.ClickButton(CAccessPage::IDC_DENY);
        EXPECT_EQ(list.GetItemCount(), 0);
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAddAccept&>(w);
            d.Item<CComboBox>(CDlgAddAccept::IDC_TYPE).Choose(4); // ACCESS_ALL
            EXPECT_FALSE(d.GetDlgItem(CDlgAddAccept::IDC_PARAMETER)->IsWindowEnabled());
            d.ClickButton(IDOK);
        });
        client.ClickButton(CAccessPage::IDC_ADD);
        client.ClickButton(CAccessPage::IDC_ALLOW);
        EXPECT_EQ(list.GetNextSelected(), -1) << "the deny list had no selection to carry over";

        // Sorting: first click ascending, second descending; edits restore stored order.
        list.ClickColumn(1);
        EXPECT_EQ(list.GetItemText(0, 1), u"10.0.0.0/255.0.0.0");
        list.ClickColumn(1);
        EXPECT_EQ(list.GetItemText(0, 1), u"192.168.1.1");

        ASSERT_TRUE(s.SetActivePage(kWeb));
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAddAccept&>(w);
            EXPECT_EQ(d.Item<CComboBox>(CDlgAddAccept::IDC_TYPE).GetCount(), 3);
            d.ClickButton(IDCANCEL);
        });
        web.ClickButton(CAccessPage::IDC_USELIST);
        web.ClickButton(CAccessPage::IDC_ADD);
        s.PressButton(IDOK);
    });
    CZKWorkerConfApp reread(manager, link, folder.Path());
    ASSERT_TRUE(reread.ReadSettings());
    EXPECT_EQ(reread.settings.record.useList, 1);
    EXPECT_EQ(reread.settings.record.webUseList, 1);
    const auto& allow = reread.settings.lists[LIST_PASSIVE_ALLOW];
    ASSERT_EQ(allow.size(), 4u);
    EXPECT_EQ(allow[2].type, ACCESS_NETWORK);
    EXPECT_EQ(std::u16string(allow[2].parameter), u"10.0.0.0/255.0.0.0");
    ASSERT_EQ(reread.settings.lists[LIST_PASSIVE_DENY].size(), 1u);
    EXPECT_EQ(reread.settings.lists[LIST_PASSIVE_DENY][0].type, ACCESS_ALL);
}

TEST_F(PagesTest, LogAndConnectionPagesRoundTrip) {
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kLog));
        log.ClickButton(1044); // DATERR off
        log.ClickButton(1064); // SERVICEON off
        ASSERT_TRUE(s.SetActivePage(kCon));
        con.SetDlgItemText(CPageCon::IDC_ADDRESS, u"サーバー.example");
        con.SetDlgItemText(CPageCon::IDC_PASSWORD, u"pass");
        con.ClickButton(CPageCon::IDC_RETRY);
        EXPECT_TRUE(con.GetDlgItem(CPageCon::IDC_RETRYSEC)->IsWindowEnabled());
        s.PressButton(IDOK);
    });
    CZKWorkerConfApp reread(manager, link, folder.Path());
    ASSERT_TRUE(reread.ReadSettings());
    EXPECT_EQ(reread.settings.record.logFlags[LOG_DATERR], 0);
    EXPECT_EQ(reread.settings.record.logFlags[LOG_SERVICEON], 0);
    EXPECT_EQ(reread.settings.record.logFlags[LOG_SEQERR], 1);
    EXPECT_EQ(platform::AnsiField(reread.settings.record.address, 128), u"サーバー.example");
    EXPECT_EQ(reread.settings.record.connectRetry, 1);
}

// With Basic authorization on, an empty web password would let nobody log on
// to the service's pages: OK and Apply refuse it with the reason and leave the
// file as it was; a password, or authorization off, is taken.
TEST_F(PagesTest, AnEmptyWebPasswordWithAuthorizationOnIsRefused) {
    app.settings.record.webUseAuth = 1;
    SetSettingsText(app.settings.record.webPassword, sizeof app.settings.record.webPassword, "secret");
    app.ApplyPageSettings();
    link.commands.clear();
    const std::u16string reason = LoadText(167);
    struct Step {
        const char* name;
        const char16_t* password; // null: left as it is
        int clickAuth;            // 1: the check box is clicked
        int button;
        bool refused;
        int storedAuth;
        const char* storedPassword;
    } steps[] = {
        {"password cleared, OK", u"", 0, IDOK, true, 1, "secret"},
        {"password cleared, Apply", u"", 0, ID_APPLY_NOW, true, 1, "secret"},
        {"a new password", u"n3w", 0, ID_APPLY_NOW, false, 1, "n3w"},
        {"authorization off, no password", u"", 1, ID_APPLY_NOW, false, 0, ""},
        {"authorization on again, no password", nullptr, 1, ID_APPLY_NOW, true, 0, ""},
        {"password cleared on the page, OK on another", u"", 0, IDOK, true, 0, ""},
    };
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kWeb));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const std::vector<uint8_t> before = ReadBytes(app.SettingsPath());
            const size_t shown = Shown().size();
            if (step.password) web.SetDlgItemText(CPageWeb::IDC_PASSWORD, step.password);
            if (step.clickAuth) web.ClickButton(CPageWeb::IDC_USEAUTH);
            const bool elsewhere = std::string(step.name).find("another") != std::string::npos;
            if (elsewhere) {
                ASSERT_TRUE(s.SetActivePage(kLog));
            }
            int pageUnderBox = -1;
            if (step.refused)
                test::PushModal([&](CWnd&) { pageUnderBox = s.GetActiveIndex(); });
            s.PressButton(step.button);
            ASSERT_EQ(Shown().size(), shown + (step.refused ? 1 : 0));
            if (step.refused) {
                EXPECT_EQ(Shown().back(), reason);
                EXPECT_EQ(test::ShownMessages().back().icon, MsgIcon::Warning);
                EXPECT_EQ(pageUnderBox, kWeb) << "the box speaks of the page in front";
                EXPECT_EQ(s.GetActiveIndex(), kWeb);
                EXPECT_EQ(ReadBytes(app.SettingsPath()), before) << "nothing written";
                EXPECT_TRUE(s.IsApplyEnabled()) << "the sheet stays open with the change";
            }
            CZKWorkerConfApp reread(manager, link, folder.Path());
            ASSERT_TRUE(reread.ReadSettings());
            EXPECT_EQ(reread.settings.record.webUseAuth, step.storedAuth);
            EXPECT_EQ(GetSettingsText(reread.settings.record.webPassword, sizeof reread.settings.record.webPassword),
                      step.storedPassword);
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(PagesTest, ConnectNowTellsAnAnswerFromATimeOut) {
    link.mode = CommandResult::TimedOut;
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kCon));
        EXPECT_TRUE(con.GetDlgItem(CPageCon::IDC_CONNECT_NOW)->IsWindowEnabled());
        test::PushModalResult(IDOK);
        test::PushModalResult(IDOK);
        con.ClickButton(CPageCon::IDC_CONNECT_NOW);
        link.mode = CommandResult::Answered;
        test::PushModalResult(IDOK);
        test::PushModalResult(IDOK);
        con.ClickButton(CPageCon::IDC_CONFIRM_NOW);
        test::PushModalResult(IDCANCEL); // the question refused: nothing sent
        size_t sent = link.commands.size();
        con.ClickButton(CPageCon::IDC_CONNECT_NOW);
        EXPECT_EQ(link.commands.size(), sent);
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{
                           u"255.255.255.255::54321へ接続要求コマンドを発行します",
                           u"サービスから応答がありません。サービスの動作状態を確認して下さい。",
                           u"255.255.255.255::54321へ接続確認コマンドを発行します",
                           u"接続確認コマンドを発行しました。接続状況は「サービス」タグで参照できます。",
                           u"255.255.255.255::54321へ接続要求コマンドを発行します",
                       }));
}

NetPeerInfo Peer(const char16_t* handle, uint32_t address, uint16_t port, int32_t session, uint32_t connected) {
    NetPeerInfo p{};
    std::u16string h(handle);
    std::copy(h.begin(), h.end(), p.handle);
    p.address = address;
    p.port = port;
    p.remoteSession = session;
    p.connectTime = connected;
    p.nodeId = session + 100;
    return p;
}

// The lists' first two columns are 90 and 100 of 425 parts of the page's client
// width, as the sheet made it (as large as its largest page) and at every resize.
TEST_F(PagesTest, StatusPageColumnsFollowThePageWidth) {
    Run([&](CPropertySheet&) {
        QWidget* page = stat.Widget();
        ASSERT_NE(page, nullptr);
        const auto check = [&](const char* when) {
            const int width = page->width();
            for (int id : {CPageStat::IDC_CONNECTIONS, CPageStat::IDC_TASKS}) {
                auto& list = stat.Item<CListCtrl>(id);
                EXPECT_EQ(list.GetColumnWidth(0), int(90 * (width / 425.0))) << when << " " << id;
                EXPECT_EQ(list.GetColumnWidth(1), int(100 * (width / 425.0))) << when << " " << id;
            }
        };
        check("as made");
        page->resize(page->width() + 170, page->height());
        ProcessUntilIdle();
        check("wider");
    });
}

// The access lists' type column is 70 of 425 parts of the page's client width at
// every resize, and the parameter column is fitted again to fill the rest.
TEST_F(PagesTest, AccessListColumnsFollowThePageWidth) {
    Run([&](CPropertySheet& s) {
        const struct {
            int index;
            CAccessPage& page;
        } rows[] = {{kClient, client}, {kWeb, web}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.index);
            ASSERT_TRUE(s.SetActivePage(r.index));
            ProcessUntilIdle();
            QWidget* page = r.page.Widget();
            ASSERT_NE(page, nullptr);
            auto& list = r.page.Item<CListCtrl>(CAccessPage::IDC_LIST);
            page->resize(page->width() + 170, page->height());
            ProcessUntilIdle();
            EXPECT_EQ(list.GetColumnWidth(0), int(70 * (page->width() / 425.0)));
            EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width());
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(PagesTest, StatusPageKeepsTheSelectionByAddressPortAndSession) {
    manager.state = ServiceState::Running;
    const uint32_t now = 1'800'000'000;
    stat.secondsNow = [now] { return now; };
    std::vector<NetPeerInfo> peers = {Peer(u"beta", 0x0900000A, 1, 1, now - 59),
                                      Peer(u"alpha", 0x0A00000A, 2, 2, now - 3725)};
    link.answer = [&](uint8_t* block) {
        int32_t cmd;
        std::memcpy(&cmd, block, 4);
        if (cmd != SVCCMD_STATUS) return;
        int32_t n = int32_t(peers.size());
        std::memcpy(block + kStatusArgumentOffset, &n, 4);
        std::memcpy(block + kStatusPeersOffset, peers.data(), peers.size() * sizeof(NetPeerInfo));
        int32_t zero = 0;
        std::memcpy(block + kStatusTaskCountOffset, &zero, 4);
    };
    FakeClock clock;
    SetClock(&clock);
    Run([&](CPropertySheet& s) {
        auto& conns = stat.Item<CListCtrl>(CPageStat::IDC_CONNECTIONS);
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_STATE), u"サービスは動作中です");
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_STARTSTOP), u"停止(&S)");
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_USAGE), u"利用状況: 接続数 = 2 / タスク数 = 0");
        ASSERT_EQ(conns.GetItemCount(), 2);
        // Sorted by address text ascending: 10.0.0.10 before 10.0.0.9.
        EXPECT_EQ(conns.GetItemText(0, 1), u"10.0.0.10");
        EXPECT_EQ(conns.GetItemText(0, 2), u"1:02:05");
        EXPECT_FALSE(stat.GetDlgItem(CPageStat::IDC_DISCONNECT)->IsWindowEnabled());
        conns.SetItemSelected(1, true); // beta
        EXPECT_TRUE(stat.GetDlgItem(CPageStat::IDC_DISCONNECT)->IsWindowEnabled());

        std::swap(peers[0], peers[1]); // the service lists them the other way round
        clock.Advance(1000);
        ProcessUntilIdle();
        int sel = conns.GetNextSelected();
        ASSERT_GE(sel, 0);
        EXPECT_EQ(conns.GetItemText(sel, 0), u"beta");

        stat.ClickButton(CPageStat::IDC_DISCONNECT);
        EXPECT_EQ(link.commands.back(), SVCCMD_KILLCONNECT);
        EXPECT_EQ(link.arguments.back(), 101);

        peers[1].remoteSession = 9; // same address and port, another session: a different peer
        clock.Advance(1000);
        ProcessUntilIdle();
        EXPECT_EQ(conns.GetNextSelected(), -1);
        EXPECT_EQ(conns.Tree()->currentItem(), nullptr) << "no row keeps the focus cue";
        EXPECT_FALSE(stat.GetDlgItem(CPageStat::IDC_DISCONNECT)->IsWindowEnabled());

        conns.ClickColumn(0); // first click on a header sorts descending
        EXPECT_EQ(conns.GetItemText(0, 0), u"beta");
        conns.ClickColumn(0);
        EXPECT_EQ(conns.GetItemText(0, 0), u"alpha");

        // The page polls only while in front.
        ASSERT_TRUE(s.SetActivePage(kLog));
        size_t polls = link.commands.size();
        clock.Advance(5000);
        ProcessUntilIdle();
        EXPECT_EQ(link.commands.size(), polls);

        // A late answer is not taken for an answer.
        link.mode = CommandResult::TimedOut;
        ASSERT_TRUE(s.SetActivePage(0));
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_STATE), u"サービスと通信不能です");
        EXPECT_EQ(conns.GetItemCount(), 2) << "the lists keep the last answer";

        manager.state = ServiceState::Stopped;
        clock.Advance(1000);
        ProcessUntilIdle();
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_STATE), u"サービスは停止状態です");
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_STARTSTOP), u"開始(&S)");
        EXPECT_EQ(conns.GetItemCount(), 0);
        EXPECT_FALSE(conns.IsWindowEnabled());
        EXPECT_EQ(stat.GetDlgItemText(CPageStat::IDC_USAGE), u"利用状況: 接続数 = 0 / タスク数 = 0");
        stat.ClickButton(CPageStat::IDC_STARTSTOP);
        EXPECT_EQ(manager.calls.back(), "start");
        s.PressButton(IDCANCEL);
    });
    SetClock(nullptr);
}

TEST_F(PagesTest, StatisticsPageTextsWithAndWithoutTheService) {
    link.answer = [](uint8_t* block) {
        ServiceStatistics st{};
        st.periodStart = 0;
        st.nodes = 1234567;
        st.evaluations = 12;
        st.busySeconds = 3725;
        st.largestIdleSeconds = 59;
        st.maxParallel = 3;
        for (int i = 0; i < CNT_COUNT; ++i) st.counters[i] = 10 + i;
        std::memcpy(block + kStatusArgumentOffset, &st, sizeof st);
    };
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kStatistics));
        EXPECT_EQ(statistics.GetDlgItemText(1082).substr(0, 20), u"1970年1月1日 0:00:00 - ");
        EXPECT_EQ(statistics.GetDlgItemText(1083), u"12");
        EXPECT_EQ(statistics.GetDlgItemText(1084), u"1時間2分5秒");
        EXPECT_EQ(statistics.GetDlgItemText(1087), u"1.23Mn");
        EXPECT_EQ(statistics.GetDlgItemText(1089), u"10") << "SERVERON";
        EXPECT_EQ(statistics.GetDlgItemText(1093), u"12") << "SENDRETRY is the third counter";
        EXPECT_EQ(statistics.GetDlgItemText(1100), u"21") << "DATERR is the last";
        link.mode = CommandResult::NoService;
        statistics.UpdateStatistics();
        EXPECT_EQ(statistics.GetDlgItemText(1082), u"無効 (ZKWorkerが停止中)");
        EXPECT_EQ(statistics.GetDlgItemText(1084), u"0時間0分0秒");
        EXPECT_EQ(statistics.GetDlgItemText(1088), u"0n/sec");
        s.PressButton(IDCANCEL);
    });
}

// ---- what the user chose with the mouse

QPushButton* Button(CDialog& page, int id) { return qobject_cast<QPushButton*>(page.GetDlgItem(id)->Widget()); }

// Leaving the sheet by キャンセル, Escape or its close box tells every created page
// to forget its edits; the statistics page has none, and its counters are the
// service's, so only its button may reset them.
TEST_F(PagesTest, LeavingTheSheetWithoutOkKeepsTheServicesStatistics) {
    const struct {
        const char* how;
        std::function<void(CPropertySheet&)> leave;
    } ways[] = {
        {"キャンセル", [](CPropertySheet& s) { s.PressButton(IDCANCEL); }},
        {"Escape", [](CPropertySheet& s) { uitest::KeyToFocus(s.Widget(), Qt::Key_Escape); }},
        {"close box", [](CPropertySheet& s) { s.Widget()->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        link.commands.clear();
        Run([&](CPropertySheet& s) {
            ASSERT_TRUE(s.SetActivePage(kStatistics));
            uitest::Activate(s.Widget());
            way.leave(s);
        });
        EXPECT_EQ(std::count(link.commands.begin(), link.commands.end(), SVCCMD_RESETSTATISTICS), 0);
    }
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kStatistics));
        link.commands.clear();
        uitest::Click(Button(statistics, CPageStatistics::IDC_RESET));
        EXPECT_EQ(link.commands, std::vector<int32_t>{SVCCMD_RESETSTATISTICS});
        s.PressButton(IDCANCEL);
    });
}

TEST_F(PagesTest, DisconnectAfterAClickAndAHeaderSortActsOnTheChosenPeer) {
    manager.state = ServiceState::Running;
    const uint32_t now = 1'800'000'000;
    stat.secondsNow = [now] { return now; };
    std::vector<NetPeerInfo> peers = {Peer(u"beta", 0x0900000A, 1, 1, now - 59),
                                      Peer(u"alpha", 0x0A00000A, 2, 2, now - 3725),
                                      Peer(u"gamma", 0x0B00000A, 3, 3, now - 10)};
    link.answer = [&](uint8_t* block) {
        int32_t cmd;
        std::memcpy(&cmd, block, 4);
        if (cmd != SVCCMD_STATUS) return;
        int32_t n = int32_t(peers.size());
        std::memcpy(block + kStatusArgumentOffset, &n, 4);
        std::memcpy(block + kStatusPeersOffset, peers.data(), peers.size() * sizeof(NetPeerInfo));
        int32_t zero = 0;
        std::memcpy(block + kStatusTaskCountOffset, &zero, 4);
    };
    FakeClock clock;
    SetClock(&clock);
    for (const char16_t* chosen : {u"alpha", u"beta", u"gamma"}) {
        SCOPED_TRACE(QString::fromUtf16(chosen).toStdString());
        link.commands.clear();
        link.arguments.clear();
        Run([&](CPropertySheet& s) {
            auto& conns = stat.Item<CListCtrl>(CPageStat::IDC_CONNECTIONS);
            ASSERT_EQ(conns.GetItemCount(), 3);
            int row = 0;
            while (conns.GetItemText(row, 0) != chosen) ++row;
            uitest::ClickRow(conns.Tree(), row);
            uitest::ClickHeader(conns.Tree(), 0);
            clock.Advance(1000); // a refresh between the sort and the button
            ProcessUntilIdle();
            uitest::ClickHeader(conns.Tree(), 2);
            ASSERT_TRUE(Button(stat, CPageStat::IDC_DISCONNECT)->isEnabled());
            uitest::Click(Button(stat, CPageStat::IDC_DISCONNECT));
            ASSERT_FALSE(link.commands.empty());
            EXPECT_EQ(link.commands.back(), SVCCMD_KILLCONNECT);
            int32_t expected = 0;
            for (const NetPeerInfo& p : peers)
                if (FieldText(p.handle, 32) == chosen) expected = p.nodeId;
            EXPECT_EQ(link.arguments.back(), expected);
            s.PressButton(IDCANCEL);
        });
    }
    SetClock(nullptr);
}

TEST_F(PagesTest, AccessListDeleteAfterAHeaderSortRemovesTheChosenRule) {
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kClient));
        auto& list = client.Item<CListCtrl>(CAccessPage::IDC_LIST);
        client.ClickButton(CAccessPage::IDC_USELIST);
        for (const char16_t* p : {u"10.0.0.3", u"10.0.0.1", u"10.0.0.4", u"10.0.0.2"}) {
            test::PushModal([p](CWnd& w) {
                auto& d = static_cast<CDlgAddAccept&>(w);
                d.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, p);
                d.ClickButton(IDOK);
            });
            client.ClickButton(CAccessPage::IDC_ADD);
        }
        ASSERT_EQ(list.GetItemCount(), 4);
        uitest::ClickHeader(list.Tree(), 1);
        uitest::ClickHeader(list.Tree(), 1);
        int row = 0;
        while (list.GetItemText(row, 1) != u"10.0.0.4") ++row;
        uitest::ClickRow(list.Tree(), row);
        uitest::ClickHeader(list.Tree(), 1); // sorted again after the choice
        uitest::Click(Button(client, CAccessPage::IDC_DELETE));
        ASSERT_EQ(list.GetItemCount(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_NE(list.GetItemText(i, 1), u"10.0.0.4");
        s.PressButton(IDCANCEL);
    });
}

TEST_F(PagesTest, TheUtilitysSheetShowsAllEightTabsWhole) {
    CPageVer ver{app};
    CPropertySheet sheet(u"ZKWorkerコンフィグレーション");
    ShapeUtilitySheet(sheet);
    const std::initializer_list<CPropertyPage*> pages{&stat, &opt, &client, &con, &log, &web, &statistics, &ver};
    for (CPropertyPage* p : pages) sheet.AddPage(p);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        auto* tabs = s.Widget()->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 8);
        // Each caption once, in one of the rows in sight, whole and inside the sheet.
        std::vector<QString> shown;
        for (QTabBar* bar : s.Widget()->findChildren<QTabBar*>()) {
            if (!bar->isVisible()) continue;
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                shown.push_back(bar->tabText(i));
                const QRect r = bar->tabRect(i);
                EXPECT_LE(bar->mapTo(s.Widget(), r.topRight()).x(), s.Widget()->width())
                    << bar->tabText(i).toStdString() << " out of sight";
                EXPECT_GE(r.width(), QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)))
                    << bar->tabText(i).toStdString() << " cut";
            }
        }
        std::vector<QString> all;
        for (CPropertyPage* p : pages) all.push_back(QString::fromStdU16String(std::u16string(p->Template()->caption)));
        std::sort(shown.begin(), shown.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(shown, all);
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
}

// The sheet is as wide as its widest page (the statistics page) with the tab
// widget's frame and the sheet's margins around it, the tabs in rows above; the
// status page's columns take their share of that width.
TEST_F(PagesTest, TheUtilitysSheetIsAsWideAsItsWidestPage) {
    CPageVer ver{app};
    CPropertySheet sheet(u"ZKWorkerコンフィグレーション");
    ShapeUtilitySheet(sheet);
    const std::initializer_list<CPropertyPage*> pages{&stat, &opt, &client, &con, &log, &web, &statistics, &ver};
    for (CPropertyPage* p : pages) sheet.AddPage(p);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        QWidget* page = stat.Widget();
        ASSERT_NE(page, nullptr);
        // In the dialog units of the pages' font, as the pages are made.
        int widest = 0;
        for (CPropertyPage* p : pages) widest = std::max(widest, stat.DluX(p->Template()->width));
        EXPECT_EQ(widest, stat.DluX(statistics.Template()->width));
        EXPECT_EQ(page->width(), widest);
        auto* tabs = s.Widget()->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(tabs);
        const int frame = tabs->style()->sizeFromContents(QStyle::CT_TabWidget, &option, QSize(0, 0), tabs).width();
        EXPECT_EQ(tabs->width(), widest + frame);
        const QMargins margins = s.Widget()->layout()->contentsMargins();
        EXPECT_EQ(s.Widget()->width(), widest + frame + margins.left() + margins.right());
        auto& list = stat.Item<CListCtrl>(CPageStat::IDC_CONNECTIONS);
        EXPECT_EQ(list.GetColumnWidth(0), int(90 * widest / 425.0));
        EXPECT_EQ(list.GetColumnWidth(1), int(100 * widest / 425.0));
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
}

// A keystroke in the port edit takes every field of the page with its check:
// a bad port, or a bad number of simultaneous connections typed before, is
// reported at once.
TEST_F(PagesTest, TheWebPortIsCheckedAsItIsTyped) {
    struct Case {
        std::u16string connections;
        std::u16string typed;
        const char16_t* message; // null: taken
    };
    const Case cases[] = {
        {u"3", u"70000", u"1 から 65535 までの整数を入力してください。"},
        {u"3", u"0", u"1 から 65535 までの整数を入力してください。"},
        {u"3", u"", u"整数を入力してください。"},
        {u"10000", u"8081", u"1 から 9999 までの整数を入力してください。"},
        {u"", u"8082", u"整数を入力してください。"},
        {u"4", u"8080", nullptr},
    };
    Run([&](CPropertySheet& s) {
        ASSERT_TRUE(s.SetActivePage(kWeb));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
            web.SetDlgItemText(CPageWeb::IDC_CONNECTIONS, c.connections);
            ASSERT_EQ(test::UnscriptedModalCount(), 0) << "the connections edit itself checks nothing";
            const size_t before = Shown().size();
            if (c.message) test::PushModalResult(IDOK);
            web.SetDlgItemText(CPageWeb::IDC_PORT, c.typed);
            ASSERT_EQ(Shown().size(), before + (c.message ? 1 : 0)) << "refused at once, before any apply";
            if (c.message) {
                EXPECT_EQ(Shown().back(), c.message);
            }
        }
        s.PressButton(ID_APPLY_NOW);
        EXPECT_EQ(app.settings.record.webPort, 8080);
        EXPECT_EQ(app.settings.record.webConnections, 4);
        s.PressButton(IDCANCEL);
    });
}

// A click of a check box or a list radio button takes the fields from the
// controls: a number out of its range shows its message at that click, once,
// not only when the page is left or applied.
TEST_F(PagesTest, AClickTakesTheFieldsAndAnOutOfRangeNumberIsReportedAtOnce) {
    struct Row {
        const char* name;
        int page;
        CAccessPage* target;
        int edit;
        std::u16string bad;
        int click;
        std::u16string message;
    } rows[] = {
        {"limit, check box", kClient, &client, CPageClient::IDC_CONNUM, u"300", CPageClient::IDC_USEPASSWORD,
         u"1 から 256 までの整数を入力してください。"},
        {"limit, radio", kClient, &client, CPageClient::IDC_CONNUM, u"0", CAccessPage::IDC_DENY,
         u"1 から 256 までの整数を入力してください。"},
        {"connections, check box", kWeb, &web, CPageWeb::IDC_CONNECTIONS, u"10000", CPageWeb::IDC_USEAUTH,
         u"1 から 9999 までの整数を入力してください。"},
        {"connections, radio", kWeb, &web, CPageWeb::IDC_CONNECTIONS, u"0", CAccessPage::IDC_DENY,
         u"1 から 9999 までの整数を入力してください。"},
    };
    Run([&](CPropertySheet& s) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            ASSERT_TRUE(s.SetActivePage(r.page));
            r.target->SetDlgItemText(r.edit, r.bad);
            const size_t before = Shown().size();
            test::PushModalResult(IDOK);
            r.target->ClickButton(r.click);
            ASSERT_EQ(Shown().size(), before + 1);
            EXPECT_EQ(Shown().back(), r.message);
            // A good value again, and the allow list: the click takes it silently.
            r.target->SetDlgItemText(r.edit, u"5");
            r.target->ClickButton(CAccessPage::IDC_ALLOW);
            EXPECT_EQ(Shown().size(), before + 1);
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(PagesTest, TheVersionPageShowsTheProgramsPicture) {
    CPageVer ver{app};
    CPropertySheet sheet(u"ZKWorkerコンフィグレーション");
    for (CPropertyPage* p :
         std::initializer_list<CPropertyPage*>{&stat, &opt, &client, &con, &log, &web, &statistics, &ver})
        sheet.AddPage(p);
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        ASSERT_TRUE(s.SetActivePage(7));
        CWnd* icon = ver.GetDlgItem(CPageVer::IDC_PROGRAM_ICON);
        ASSERT_NE(icon, nullptr);
        auto* label = qobject_cast<QLabel*>(icon->Widget());
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->pixmap().isNull());
        s.PressButton(IDCANCEL);
    });
    sheet.DoModal();
}

} // namespace
