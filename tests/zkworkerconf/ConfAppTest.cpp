#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "ConfFakes.h"
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiTypes.h"

#include <QWidget>

namespace {

class ConfAppTest : public testing::Test {
protected:
    void SetUp() override { ui::test::ClearModalScript(); }
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    }
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> texts;
        for (auto& m : ui::test::ShownMessages()) texts.push_back(m.text);
        return texts;
    }
    TempFolder folder;
    FakeServiceManager manager;
    FakeServiceLink link;
};

TEST_F(ConfAppTest, FirstStartRegistersOnDemandAndWritesDefaults) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    EXPECT_TRUE(app.InstallService());
    EXPECT_EQ(manager.calls, std::vector<std::string>{"install demand"});
    EXPECT_EQ(manager.installedProgram, folder.Path() + "/ZKWorker");
    ASSERT_TRUE(app.ReadSettings());
    EXPECT_EQ(app.settings.record.serverPort, 54321) << "the utility's defaults, not the service's fallback";
    EXPECT_EQ(app.settings.record.useConNum, 1);
    EXPECT_EQ(app.settings.record.eventLog, 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ConfAppTest, ExistingSettingsSurviveALostRegistration) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    ASSERT_TRUE(app.InstallService());
    ASSERT_TRUE(app.ReadSettings());
    SetSettingsText(app.settings.record.workerName, sizeof app.settings.record.workerName, "Mine");
    ASSERT_EQ(WriteWorkerSettings(app.SettingsPath(), app.settings), 1);
    const std::vector<uint8_t> before = ReadBytes(app.SettingsPath());

    manager.state = ServiceState::NotInstalled; // someone removed the service
    EXPECT_TRUE(app.InstallService());
    EXPECT_EQ(ReadBytes(app.SettingsPath()), before);

    manager.state = ServiceState::Stopped; // second start with everything in place
    manager.calls.clear();
    EXPECT_TRUE(app.InstallService());
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_EQ(ReadBytes(app.SettingsPath()), before);
}

// Right after installing, the service has never run and its state folder does not
// exist yet: the defaults still go there and the sheet can open on them.
TEST_F(ConfAppTest, FirstStartBeforeTheServiceEverRanWritesDefaultsIntoItsFolder) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    app.SetServiceFolders(folder.File("state"), folder.File("state"));
    EXPECT_TRUE(app.InstallService());
    EXPECT_EQ(app.SettingsPath(), folder.File("state/ZKWorker.conf"));
    ASSERT_TRUE(app.ReadSettings());
    EXPECT_EQ(app.settings.record.serverPort, 54321);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ConfAppTest, WithoutAServiceManagerTheFailureIsShownAndDefaultsStillWritten) {
    manager.available = false;
    CZKWorkerConfApp app(manager, link, folder.Path());
    ui::test::PushModalResult(ui::IDOK);
    EXPECT_FALSE(app.InstallService());
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"サービスマネージャへのアクセスに失敗しました"});
    EXPECT_TRUE(app.ReadSettings());
}

TEST_F(ConfAppTest, DamagedSettingsAreReportedAndLeftAlone) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    {
        std::ofstream f(app.SettingsPath(), std::ios::binary);
        f << "short";
    }
    manager.state = ServiceState::Stopped;
    ui::test::PushModalResult(ui::IDOK);
    EXPECT_EQ(app.Run({}), 1);
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"コンフィグレーションファイルの読み込みに失敗しました"});
    EXPECT_EQ(ReadBytes(app.SettingsPath()).size(), 5u) << "the damaged file must not be replaced";
}

TEST_F(ConfAppTest, UninstallOnlyForTheExactSwitchAndOnlyAfterYes) {
    EXPECT_TRUE(CZKWorkerConfApp::IsUninstallCommand({"/Uninstall"}));
    EXPECT_FALSE(CZKWorkerConfApp::IsUninstallCommand({"/uninstall"}));
    EXPECT_FALSE(CZKWorkerConfApp::IsUninstallCommand({"/Uninstall", "x"}));

    manager.state = ServiceState::Running;
    CZKWorkerConfApp app(manager, link, folder.Path());
    ui::test::PushModalResult(ui::IDNO);
    EXPECT_EQ(app.Run({"/Uninstall"}), 0);
    EXPECT_TRUE(manager.calls.empty());
    ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::test::ShownMessages()[0].type, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);

    ui::test::PushModalResult(ui::IDYES);
    EXPECT_EQ(app.Run({"/Uninstall"}), 0);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"stop", "remove"}));
    EXPECT_FALSE(std::filesystem::exists(app.SettingsPath())) << "removal writes no settings";
}

TEST_F(ConfAppTest, AFailedStopRemovesNothing) {
    manager.state = ServiceState::Running;
    manager.failStop = true;
    CZKWorkerConfApp app(manager, link, folder.Path());
    ui::test::PushModalResult(ui::IDOK);
    app.UninstallService();
    EXPECT_EQ(manager.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(Shown(), std::vector<std::u16string>{u"サービスの停止に失敗しました"});
}

TEST_F(ConfAppTest, ApplyWritesTheFileAndAsksForAReloadEvenWhenNoServiceRuns) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    ASSERT_TRUE(app.InstallService());
    ASSERT_TRUE(app.ReadSettings());
    app.settings.record.cache = 512;
    link.mode = CommandResult::NoService;
    app.ApplyPageSettings();
    EXPECT_EQ(link.commands, std::vector<int32_t>{SVCCMD_RELOADCONFIG});
    CZKWorkerConfApp again(manager, link, folder.Path());
    ASSERT_TRUE(again.ReadSettings());
    EXPECT_EQ(again.settings.record.cache, 512);
}

// The real channel: a service that answers, one that never answers, and none.
TEST(ShmServiceLink, AnsweredTimedOutAndNoServiceAreDistinct) {
    const std::string suffix = "-conftest-" + std::to_string(::getpid());
    std::vector<uint8_t> block(kStatusBlockSize, 0);
    int32_t cmd = SVCCMD_STATISTICS;
    std::memcpy(block.data(), &cmd, 4);
    ShmServiceLink link(suffix);
    EXPECT_EQ(link.Send(block.data()), CommandResult::NoService);

    CServiceChannel service;
    ASSERT_TRUE(service.Create(suffix));
    std::thread answering([&] {
        ASSERT_TRUE(service.WaitCommand(5000));
        service.WriteInt(kStatusArgumentOffset, 1234); // period start
        service.WriteInt(kStatusAnswerOffset, service.ReadInt(kStatusAnswerOffset) + 1);
    });
    EXPECT_EQ(link.Send(block.data()), CommandResult::Answered);
    answering.join();
    int32_t start;
    std::memcpy(&start, block.data() + kStatusArgumentOffset, 4);
    EXPECT_EQ(start, 1234);

    std::memcpy(block.data(), &cmd, 4);
    EXPECT_EQ(link.Send(block.data()), CommandResult::TimedOut) << "nobody answers this time";
    service.Close();
}

TEST_F(ConfAppTest, VersionPageFindsTheWorkerAndItsEvaluationDataBesideTheBuiltUtility) {
    CZKWorkerConfApp app(manager, link, KS_ZKWORKERCONF_FOLDER);
    app.GatherVersionTexts();
    const std::u16string missing = ui::LoadText(154);
    EXPECT_EQ(app.serviceVersion.rfind(u"Ver1.5.7", 0), 0u) << "read from the built service program";
    EXPECT_EQ(app.evalName.rfind(u"Kestrivandole self-play", 0), 0u);
    EXPECT_NE(app.evalTime, missing);
}

// The service line comes from the service program's own texts: the AVX2 line on a
// processor with AVX2 when the program has one, else the portable line.
TEST_F(ConfAppTest, ServiceLineIsReadFromTheServiceProgram) {
    using namespace std::string_literals;
    const std::string both = "\x7f"
                             "ELF...ZKWorkerString100=Ver9 portable\0...ZKWorkerString101=Ver9 AVX2\0..."s;
    const std::string portableOnly = "ZKWorkerString100=Ver9 portable\0"s;
    const std::string emptyAvx2 = "ZKWorkerString101=\0ZKWorkerString100=Ver9 portable\0"s;
    struct Case {
        const char* name;
        const std::string* file; // null: no program
        bool avx2;
        std::u16string line;
    };
    const Case cases[] = {
        {"AVX2 processor", &both, true, u"Ver9 AVX2"},
        {"no AVX2", &both, false, u"Ver9 portable"},
        {"AVX2, program without an AVX2 line", &portableOnly, true, u"Ver9 portable"},
        {"AVX2, empty AVX2 line", &emptyAvx2, true, u"Ver9 portable"},
        {"no program", nullptr, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/ZKWorker";
        std::remove(path.c_str());
        if (c.file) std::ofstream(path, std::ios::binary) << *c.file;
        EXPECT_EQ(CZKWorkerConfApp::ReadServiceVersionLine(path, c.avx2), c.line);
    }
}

// The sheet carries the program's picture in its caption.
TEST_F(ConfAppTest, TheSheetShowsTheProgramsIcon) {
    CZKWorkerConfApp app(manager, link, folder.Path());
    ui::test::PushModal([](ui::CWnd& w) {
        EXPECT_FALSE(w.Widget()->windowIcon().isNull());
        static_cast<ui::CPropertySheet&>(w).PressButton(ui::IDCANCEL);
    });
    EXPECT_EQ(app.Run({}), 0);
}

// The utility's boxes are the system's: their button says "OK" as in the
// other programs, next to "キャンセル" where there is a choice.
TEST_F(ConfAppTest, MessageBoxButtonsSayOK) {
    struct Row {
        const char* name;
        unsigned type;
        std::u16string ok, cancel;
    } rows[] = {{"one button", ui::MB_OK, u"OK", u"キャンセル"},
                {"ok and cancel", ui::MB_OKCANCEL, u"OK", u"キャンセル"}};
    for (const Row& r : rows) {
        std::u16string ok, cancel;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& box = dynamic_cast<ui::CDialog&>(w);
            ok = box.GetDlgItemText(ui::IDC_MSGBOX_OK);
            cancel = box.GetDlgItemText(ui::IDC_MSGBOX_CANCEL);
            box.EndDialog(ui::IDOK);
        });
        EXPECT_EQ(ShowMessage(ui::LoadText(142), r.type), ui::IDOK) << r.name;
        EXPECT_EQ(ok, r.ok) << r.name;
        EXPECT_EQ(cancel, r.cancel) << r.name;
    }
}

} // namespace
