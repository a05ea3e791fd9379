// The Settings menu, the engine and help commands and the player popups of the
// program, driven headless through their command ids with scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Kestrivandole/AboutDlg.h"
#include "Kestrivandole/EventSounds.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/book/ReversiBook.h"
#include "game/book/ui/DlgBookLearn.h"
#include "game/commands/CommandIds.h"
#include "game/document/BuiltInFaces.h"
#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/document/LocalSettings.h"
#include "game/document/NetPlayPayload.h"
#include "game/document/Player.h"
#include "game/document/WorkerOrderFile.h"
#include "game/document/ui/DlgPlayer.h"
#include "game/document/ui/DlgPlayerMake.h"
#include "game/document/ui/DlgSetupChange.h"
#include "game/graphics/BmpUtil.h"
#include "game/netplay/ConnectionSettings.h"
#include "game/netplay/ui/DlgNetGame.h"
#include "game/netplay/ui/DlgProfile.h"
#include "game/settingsui/DesignSheet.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "game/settingsui/DlgHybridEval.h"
#include "game/settingsui/OptionsSheet.h"
#include "game/settingsui/PlayerProperties.h"
#include "game/sound/ui/DlgWaveSelect.h"
#include "game/sound/ui/PageThemeSound.h"
#include "game/sound/ui/SoundPlaces.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "platform/ui/DesktopIdentity.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/ui/DlgStatics.h"
#include "shared/distsearch/ui/DlgWorker.h"
#include "shared/distsearch/ui/DlgWorkerAffinity.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchLog.h"
#include "shared/engine/SearchOptions.h"
#include "shared/engine/SearchRecords.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using namespace kestrivandole;

enum : int {
    ID_OPTIONS = 32880,
    ID_DESIGN = 32838,
    ID_PLAYERS = 32781,
    ID_CONNECTION_GROUPS = 32888,
    ID_TOGGLE_SOUND = 32800,
    ID_TOGGLE_VOICE = 32879,
    ID_ENGINE_OPTIONS = 33456,
    ID_HYBRID = 33584,
    ID_WORKERS = 33457,
    ID_STATISTICS = 33229,
    ID_MANUAL = 33093,
    ID_VERSION = 33334,
    ID_LEVEL1 = 33407,
    ID_PROPERTIES = 33412,
    ID_PROFILE = 33524,
    ID_PEER_CHECK = 33413,
    ID_PEER_PROPERTIES = 33414,
    ID_PEER_SETTINGS = 33512,
    ID_PEER_PROFILE = 33526,
};

class SettingsCommands : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock);
        settings = TestAppSettings();
    }
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::SetScriptedModals(false);
        ui::test::ClearModalScript();
        SetProgramStarter({});
        SetOnlineManualPathForTest({});
        ui::SetClock(nullptr);
    }

    // Starts the program; the exit does not ask about resuming the game.
    bool Start(KestrivandoleApp& app) {
        if (!app.Start(settings)) return false;
        app.Document().options.resumeMode = 0;
        return true;
    }

    fs::path DataRoot() const { return home.Root() / "data/KestrivandolePro"; }
    fs::path ConfigRoot() const { return home.Root() / "config/KestrivandolePro"; }

    // A computer player file the program finds at start.
    void WritePlayerFile(const std::u16string& name, int level) {
        fs::create_directories(DataRoot() / "Player");
        CPlayerComp p;
        p.SetDefaults();
        p.handle = name;
        p.level = level;
        p.filePath = (DataRoot() / "Player/PlayerData00.zkp").u16string();
        ASSERT_EQ(p.WriteFile(nullptr), 0);
    }

    static std::vector<uint8_t> ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Shown(std::u16string_view part) {
        for (const auto& m : ui::test::ShownMessages())
            if (m.text.find(part) != std::u16string::npos) return true;
        return false;
    }

    TempHome home{"settings"};
    ui::FakeClock clock;
    KestrivandoleApp::Settings settings;
};

TEST_F(SettingsCommands, SwitchesToggleTheirMarksAndLastToTheNextStart) {
    bool soundAfter = false, voiceAfter = false;
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        MainFrame& frame = app.Frame();
        frame.UpdateCommandUI();
        const bool sound = frame.IsCommandChecked(ID_TOGGLE_SOUND);
        const bool voice = frame.IsCommandChecked(ID_TOGGLE_VOICE);
        EXPECT_EQ(sound, app.LocalProp().soundOn != 0);
        EXPECT_EQ(voice, app.LocalProp().voiceOn != 0);

        frame.Trigger(ID_TOGGLE_SOUND);
        frame.UpdateCommandUI();
        EXPECT_NE(frame.IsCommandChecked(ID_TOGGLE_SOUND), sound);
        EXPECT_EQ(frame.IsCommandChecked(ID_TOGGLE_VOICE), voice);
        frame.Trigger(ID_TOGGLE_VOICE);
        frame.Trigger(ID_TOGGLE_VOICE);
        frame.Trigger(ID_TOGGLE_VOICE);
        frame.UpdateCommandUI();
        EXPECT_NE(frame.IsCommandChecked(ID_TOGGLE_VOICE), voice);
        soundAfter = !sound;
        voiceAfter = !voice;

        // Every settings window opens; the player popups' commands are handled (they have
        // no rule: a command of a player that has gone does nothing).
        for (int id : {ID_OPTIONS, ID_DESIGN, ID_PLAYERS, ID_ENGINE_OPTIONS, ID_HYBRID, ID_WORKERS, ID_STATISTICS,
                       ID_MANUAL, ID_VERSION, ID_CONNECTION_GROUPS})
            EXPECT_TRUE(frame.IsCommandEnabled(id)) << id;
        for (int id : {ID_PROPERTIES, ID_PROFILE, ID_PEER_CHECK, ID_PEER_PROPERTIES, ID_PEER_SETTINGS, ID_PEER_PROFILE})
            EXPECT_TRUE(app.Commands().HasCommandHandler(id)) << id;
        EXPECT_EQ(app.Commands().Registry().ShortName(ID_ENGINE_OPTIONS), u"オプション設定(リバーシエンジン)");

        app.Close();
    }
    EXPECT_TRUE(fs::exists(ConfigRoot() / "Setup/LocalProp.zkl"));
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    app.Frame().UpdateCommandUI();
    EXPECT_EQ(app.Frame().IsCommandChecked(ID_TOGGLE_SOUND), soundAfter);
    EXPECT_EQ(app.Frame().IsCommandChecked(ID_TOGGLE_VOICE), voiceAfter);
}

// The assignment chosen goes to its file for the next start; the workers of this
// run keep their masks, also when the options restart them.
TEST_F(SettingsCommands, AnAffinityChoiceTakesEffectAtTheNextStart) {
    const fs::path file = ConfigRoot() / "Setup/zkcpuaff.bin";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        if (run == 1) {
            EXPECT_EQ(app.Master().WorkerAffinity(0), 0x00000003u) << "read at the start";
            break;
        }
        const uint32_t before = app.Master().WorkerAffinity(0);
        ASSERT_NE(before, 0x00000003u);
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& options = static_cast<settingsui::CDlgEngineOpt&>(w);
            ui::test::PushModal([&](ui::CWnd& a) {
                auto& affinity = static_cast<CDlgWorkerAffinity&>(a);
                affinity.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_MODE).Choose(4);
                affinity.SetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER, u"00000003");
                affinity.ClickButton(CDlgWorkerAffinity::IDC_SET_ALL);
                ui::test::PushModalResult(ui::IDOK); // the notice of the next start
                affinity.ClickButton(ui::IDOK);
            });
            options.ClickButton(settingsui::CDlgEngineOpt::IDC_CPU_CORES);
            options.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_ENGINE_OPTIONS);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(app.Master().WorkerAffinity(0), before) << "not in this run";
        app.Close();
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// When the assignment file cannot be written, the user is told, and the choice
// made is still the one the dialog shows when it opens again in the run.
TEST_F(SettingsCommands, AnAffinityChoiceThatCannotBeSavedStaysForTheRun) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    // "Setup" as a file: the assignment can be neither read nor written.
    const fs::path setup = ConfigRoot() / "Setup", kept = ConfigRoot() / "Setup.kept";
    std::error_code ec;
    fs::rename(setup, kept, ec);
    { std::ofstream(setup) << "x"; }
    int shown = -1;
    for (int round = 0; round < 2; ++round) {
        ui::test::PushModal([&, round](ui::CWnd& w) {
            auto& options = static_cast<settingsui::CDlgEngineOpt&>(w);
            ui::test::PushModal([&, round](ui::CWnd& a) {
                auto& affinity = static_cast<CDlgWorkerAffinity&>(a);
                auto& mode = affinity.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_MODE);
                if (round == 1) {
                    shown = mode.GetCurSel();
                    affinity.ClickButton(ui::IDCANCEL);
                    return;
                }
                mode.Choose(4);
                ui::test::PushModalResult(ui::IDOK); // the notice of the next start
                ui::test::PushModalResult(ui::IDOK); // the file was not saved
                affinity.ClickButton(ui::IDOK);
            });
            options.ClickButton(settingsui::CDlgEngineOpt::IDC_CPU_CORES);
            options.ClickButton(ui::IDCANCEL);
        });
        app.Frame().Trigger(ID_ENGINE_OPTIONS);
    }
    fs::remove(setup);
    fs::rename(kept, setup, ec);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    EXPECT_TRUE(Shown(u"ファイルを保存できませんでした"));
}

TEST_F(SettingsCommands, PlayerDialogCreatesEditsAndCancelReloadsFromFiles) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    gameplay::GameDocument& doc = app.Document();
    // A user who removed the shipped computer players: without a player file there
    // is no computer player, and the user and the neutral player are all the lists
    // offer.
    RemoveShippedPlayers(app);
    ASSERT_TRUE(doc.computers.empty());
    ASSERT_EQ(doc.selectable.size(), 2u);
    EXPECT_EQ(app.View().Info().Box(COLOR_WHITE).Combo()->GetCount(), 1);

    // No: the dialog does not open and nothing changes.
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_PLAYERS);
    EXPECT_TRUE(Shown(u"デフォルトプレイヤーを作成しますか"));
    EXPECT_FALSE(fs::exists(DataRoot() / "Player/PlayerData00.zkp"));

    // Yes: the default player is created, then edited and confirmed.
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgPlayer&>(w);
        ui::test::PushModal([](ui::CWnd& e) {
            auto& editor = static_cast<CDlgPlayerMake&>(e);
            editor.SetDlgItemText(CDlgPlayerMake::IDC_NAME, u"テスト名人");
            editor.ClickButton(ui::IDOK);
        });
        dlg.ClickButton(CDlgPlayer::IDC_EDIT);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_PLAYERS);
    ASSERT_EQ(doc.computers.size(), 1u);
    EXPECT_EQ(doc.computers[0]->handle, u"テスト名人");
    const fs::path file = DataRoot() / "Player/PlayerData00.zkp";
    ASSERT_TRUE(fs::exists(file));
    CPlayerComp reread;
    reread.filePath = file.u16string();
    ASSERT_EQ(reread.ReadFile(nullptr), PLAYERFILE_OK);
    EXPECT_EQ(reread.handle, u"テスト名人");
    // The lists offer the new player; the sides keep the user they had.
    ASSERT_EQ(doc.selectable.size(), 3u);
    EXPECT_EQ(app.View().Info().Box(COLOR_WHITE).Combo()->GetCount(), 2);
    EXPECT_EQ(app.View().Driver().SelectedIndex(COLOR_WHITE), 0);
    app.View().ChoosePlayers(0, 1);
    EXPECT_EQ(app.View().Driver().GetSelectedPlayer(COLOR_WHITE), doc.computers[0].get());

    // A new player written by the dialog survives Cancel (the files are read again);
    // a change kept only in memory does not.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgPlayer&>(w);
        ui::test::PushModal([](ui::CWnd& e) { static_cast<ui::CDialog&>(e).ClickButton(ui::IDOK); });
        dlg.ClickButton(CDlgPlayer::IDC_NEW);
        dlg.SetDlgItemText(CDlgPlayer::IDC_AUTHOR, u"メモリだけの変更");
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_PLAYERS);
    ASSERT_EQ(doc.computers.size(), 2u);
    EXPECT_TRUE(fs::exists(DataRoot() / "Player/PlayerData01.zkp"));
    for (const auto& p : doc.computers) EXPECT_NE(p->author, u"メモリだけの変更");
    EXPECT_EQ(app.View().Driver().GetSelectedPlayer(COLOR_WHITE), doc.computers[0].get());
}

// The player dialog opens on the player it showed when it last closed, however
// it closed; a player that is gone since gives the first one.
TEST_F(SettingsCommands, ThePlayerDialogOpensOnThePlayerItShowedLast) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    RemoveShippedPlayers(app);
    ASSERT_EQ(AddComputerPlayer(app, u"一番"), 1);
    ASSERT_EQ(AddComputerPlayer(app, u"二番"), 2);
    ASSERT_EQ(AddComputerPlayer(app, u"三番"), 3);
    struct Row {
        const char* name;
        bool fewerBefore; // all players but the first go before the opening
        int choose;       // the player chosen in the dialog, -1: none
        bool deleteIt;    // the chosen player is deleted
        int closeWith;    // IDOK or IDCANCEL
        int opensOn;      // the row the dialog shows on opening
    };
    const Row rows[] = {
        {"first opening", false, 2, false, ui::IDOK, 0},
        {"after OK", false, 1, false, ui::IDCANCEL, 2},
        {"after Cancel", false, 2, true, ui::IDOK, 1},
        {"after deleting the last row", false, -1, false, ui::IDCANCEL, 1},
        {"fewer players than the remembered row", true, -1, false, ui::IDOK, 0},
    };
    gameplay::GameDocument& doc = app.Document();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.fewerBefore) {
            while (doc.computers.size() > 1) {
                fs::remove(platform::NativePath(doc.computers.back()->filePath));
                doc.LoadPlayers();
            }
            RefreshViewPlayers(app);
        }
        int openedOn = -1;
        std::u16string shownName;
        ui::test::PushModal([&openedOn, &shownName, r](ui::CWnd& w) {
            auto& dlg = static_cast<CDlgPlayer&>(w);
            auto& combo = dlg.Item<ui::CComboBox>(CDlgPlayer::IDC_PLAYER);
            openedOn = combo.GetCurSel();
            shownName = openedOn >= 0 ? combo.GetLBText(openedOn) : u"";
            if (r.choose >= 0) combo.Choose(r.choose);
            if (r.deleteIt) {
                ui::test::PushModalResult(ui::IDYES);
                dlg.ClickButton(CDlgPlayer::IDC_DELETE);
            }
            dlg.ClickButton(r.closeWith);
        });
        app.Frame().Trigger(ID_PLAYERS);
        EXPECT_EQ(openedOn, r.opensOn);
        ASSERT_LT(static_cast<size_t>(r.opensOn), doc.computers.size());
        EXPECT_EQ(shownName, doc.computers[static_cast<size_t>(r.opensOn)]->handle);
    }
}

// No to creating the first player ends the command: the player files are not
// read again, so a player file that came since stays unread until the next reload.
TEST_F(SettingsCommands, NoToTheFirstPlayerQuestionReloadsNothing) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    gameplay::GameDocument& doc = app.Document();
    RemoveShippedPlayers(app);
    ASSERT_TRUE(doc.computers.empty());
    WritePlayerFile(u"後から来た名人", 0);
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_PLAYERS);
    EXPECT_TRUE(Shown(u"デフォルトプレイヤーを作成しますか"));
    EXPECT_TRUE(doc.computers.empty()) << "the command read the player files again";
    EXPECT_EQ(doc.selectable.size(), 2u);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// The variation settings and the book-learning switch share one record: the
// switches write it whole, so what the variation dialog set stays; a new game
// hands it to the engine, and the next start reads it back.
TEST_F(SettingsCommands, VariationSettingsReachTheEngineAndSurviveTheLearningSwitchesAndARestart) {
    WritePlayerFile(u"変化名人", 0);
    const fs::path file = ConfigRoot() / "Setup/playcontrol.bin";
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        ui::test::PushModal([](ui::CWnd& w) {
            auto& dlg = static_cast<CDlgPlayer&>(w);
            ui::test::PushModal([](ui::CWnd& v) {
                auto& change = static_cast<CDlgSetupChange&>(v);
                change.CheckDlgButton(1587, 1);
                change.SetDlgItemInt(1419, -5);
                change.SetDlgItemInt(1278, 40);
                change.ClickButton(ui::IDOK);
            });
            dlg.ClickButton(CDlgPlayer::IDC_VARIATION);
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_PLAYERS);
        const PlayControlRecord& control = app.Document().playControl;
        EXPECT_EQ(control.variationOn[0], 1);
        EXPECT_EQ(control.variationOn[1], 0);
        EXPECT_EQ(int(control.black.lowestValue), -2500);
        EXPECT_EQ(int(control.black.percent), 40);

        // The engine's copy takes the settings with the next game.
        app.View().Driver().NewGame();
        EXPECT_EQ(EnginePlayControl().variationOn[0], 1);
        EXPECT_EQ(int(EnginePlayControl().black.lowestValue), -2500);

        // Automatic learning on (its dialog, then its message), then automatic
        // registration, which switches learning off again: each writes the file.
        ui::test::PushModal([](ui::CWnd& w) { static_cast<CDlgBookLearn&>(w).ClickButton(ui::IDOK); });
        ui::test::PushModalResult(ui::IDOK);
        app.Frame().Trigger(commands::ID_BOOK_AUTO_LEARN);
        PlayControlRecord read;
        ASSERT_TRUE(LoadPlayControl(file.string(), read));
        EXPECT_EQ(read.autoLearn, 1);
        EXPECT_EQ(read.variationOn[0], 1) << "the switch wrote the engine's defaults over the settings";
        ui::test::PushModalResult(ui::IDOK);
        app.Frame().Trigger(commands::ID_BOOK_AUTO);
        ASSERT_TRUE(LoadPlayControl(file.string(), read));
        EXPECT_EQ(read.autoLearn, 0);
        EXPECT_EQ(read.variationOn[0], 1);
        ui::test::PushModal([](ui::CWnd& w) { static_cast<CDlgBookLearn&>(w).ClickButton(ui::IDOK); });
        ui::test::PushModalResult(ui::IDOK);
        app.Frame().Trigger(commands::ID_BOOK_AUTO_LEARN);
        ASSERT_TRUE(LoadPlayControl(file.string(), read));
        EXPECT_EQ(read.autoLearn, 1);
        EXPECT_EQ(read.variationOn[0], 1);
        EXPECT_EQ(int(read.black.lowestValue), -2500);
        app.Close();
    }
    // The next start: the learning switch, its mark and the variation settings
    // come back, in the application and in the engine's copy.
    EnginePlayControl() = PlayControlRecord{};
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    EXPECT_EQ(app.Document().playControl.autoLearn, 1);
    EXPECT_EQ(app.Document().playControl.variationOn[0], 1);
    EXPECT_EQ(int(app.Document().playControl.black.percent), 40);
    EXPECT_EQ(EnginePlayControl().variationOn[0], 1);
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandChecked(commands::ID_BOOK_AUTO_LEARN));
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgPlayer&>(w);
        ui::test::PushModal([](ui::CWnd& v) {
            auto& change = static_cast<CDlgSetupChange&>(v);
            EXPECT_EQ(change.IsDlgButtonChecked(1587), 1);
            change.ClickButton(ui::IDCANCEL);
        });
        dlg.ClickButton(CDlgPlayer::IDC_VARIATION);
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_PLAYERS);
}

// 編集 and 取込 of the sound chooser work on the sound editor's WAV file, not on
// the picture editor's work file beside it.
TEST_F(SettingsCommands, SoundChooserWorksOnTheSoundWorkFile) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const gameplay::GameDocument& d = app.Document();
    const SoundPlaces places = DesignSoundPlaces(d);
    EXPECT_NE(places.workFile, d.Path(DATAPATH_EDIT_WORK, 0));
    EXPECT_EQ(fs::path(platform::NativePath(places.workFile)).filename(), "EditWork.wav");
    EXPECT_EQ(fs::path(platform::NativePath(places.workFile)).parent_path().filename(), "Setup");
}

// 読込 of the design's sound chooser starts in the folder of sound files, and the
// folder of the file chosen there becomes that folder (kept at exit), while the
// pictures' folder stays as it was.
TEST_F(SettingsCommands, SoundChooserLoadsFromTheSoundFolderAndRemembersIt) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    constexpr int kSounds = 7, kPictures = 8;
    InitialDirTable& dirs = app.Commands().InitialDirs();
    const fs::path sounds = home.Root() / "sounds", pictures = home.Root() / "pictures", chosen = home.Root() / "mine";
    for (const fs::path& folder : {sounds, pictures, chosen}) fs::create_directories(folder);
    dirs.SetInitialDir(kSounds, platform::ProgramPath((sounds / "").string()));
    dirs.SetInitialDir(kPictures, platform::ProgramPath((pictures / "").string()));
    // Not a sound: the chooser refuses it after remembering where it was.
    std::ofstream(chosen / "notes.wav") << "no sound in here";

    std::u16string startedIn;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        ASSERT_TRUE(sheet.SetActivePage(settingsui::DESIGN_PAGE_SOUND));
        ui::CPropertyPage& page = *sheet.GetPage(settingsui::DESIGN_PAGE_SOUND);
        ui::test::PushModal([&](ui::CWnd& c) {
            auto& chooser = static_cast<CDlgWaveSelect&>(c);
            ui::test::PushModal([&](ui::CWnd& f) {
                auto& files = dynamic_cast<ui::CMyFileDialog&>(f);
                startedIn = files.initialDir;
                files.SetChosen({platform::ProgramPath((chosen / "notes.wav").string())});
                files.EndDialog(ui::IDOK);
            });
            ui::test::PushModalResult(ui::IDOK); // the refusal
            chooser.ClickButton(CDlgWaveSelect::IDC_LOAD);
            chooser.ClickButton(ui::IDCANCEL);
        });
        page.ClickButton(CPageThemeSound::IDC_CHOOSE);
        sheet.PressButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_DESIGN);
    EXPECT_EQ(startedIn, platform::ProgramPath(sounds.string()));
    EXPECT_EQ(dirs.GetInitialDir(kSounds), platform::ProgramPath(chosen.string()));
    EXPECT_EQ(dirs.GetInitialDir(kPictures), platform::ProgramPath(pictures.string()));

    const std::u16string table = app.Document().Path(DATAPATH_SETUP, 5);
    CloseAfterScriptedTest(app);
    InitialDirTable read;
    ASSERT_TRUE(read.LoadInitialDirs(table, DataFolders{}));
    EXPECT_EQ(read.GetInitialDir(kSounds), platform::ProgramPath(chosen.string()));
    EXPECT_EQ(read.GetInitialDir(kPictures), platform::ProgramPath(pictures.string()));
}

// When the player list changes, each side keeps the player it had, at that
// player's new place in the list, and the human when the player is gone.
TEST_F(SettingsCommands, ANewPlayerListKeepsEachSidesPlayerOrGivesTheHuman) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    gameplay::GameDocument& doc = app.Document();
    gameplay::GameDriver& driver = app.View().Driver();
    auto player = [](std::u16string name) {
        auto p = std::make_unique<CPlayerComp>();
        p->SetDefaults();
        p->handle = name;
        p->filePath = u"/nowhere/" + name + u".zkp";
        return p;
    };
    // Black plays B and white C of A, B and C.
    auto seatBAndC = [&] {
        driver.SelectPlayers(0, 0); // no side on a player about to go
        doc.computers.clear();
        for (const char16_t* name : {u"A", u"B", u"C"}) doc.computers.push_back(player(name));
        doc.ResetPlayerList();
        RefreshViewPlayers(app);
        driver.SelectPlayers(2, 3);
    };

    // The editor gives back new objects for the players it keeps.
    struct Case {
        const char* name;
        std::vector<std::u16string> after;
        int black, white;
    };
    const Case cases[] = {
        {"reordered", {u"C", u"A", u"B"}, 3, 1},
        {"black's player deleted", {u"A", u"C"}, 0, 2},
        {"every player deleted", {}, 0, 0},
    };
    for (const Case& c : cases) {
        seatBAndC();
        const SeatedPlayers seated = RememberSeatedPlayers(app);
        doc.computers.clear();
        for (const auto& name : c.after) doc.computers.push_back(player(name));
        doc.ResetPlayerList();
        RefreshViewPlayers(app, seated);
        EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), c.black) << c.name;
        EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), c.white) << c.name;
        EXPECT_EQ(driver.GetSelectedPlayer(COLOR_WHITE), doc.selectable[size_t(c.white)]) << c.name;
    }

    // A list whose players keep their objects: one before white's leaves.
    seatBAndC();
    CPlayer* c = doc.computers[2].get();
    driver.SelectPlayers(0, 3);
    doc.computers.erase(doc.computers.begin());
    doc.ResetPlayerList();
    RefreshViewPlayers(app);
    EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), 0);
    EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), 2);
    EXPECT_EQ(driver.GetSelectedPlayer(COLOR_WHITE), c);
}

// The player editor's pictures come from the computer faces or the user's own
// picture; the player file keeps them and the player dialog shows slot 0.
TEST_F(SettingsCommands, PlayerEditorChoosesPicturesThatThePlayerFileKeeps) {
    WritePlayerFile(u"画像名人", 0);
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    gameplay::GameDocument& doc = app.Document();
    ASSERT_EQ(doc.computers.size(), 1u);
    PlayerPicture face7;
    face7.kind = 7;
    face7.id = 255;
    ASSERT_TRUE(LoadBuiltInFace(kFaceRowComputer, face7));

    std::vector<std::u16string> entries;
    std::u16string caption;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgPlayer&>(w);
        ui::test::PushModal([&](ui::CWnd& e) {
            auto& editor = static_cast<CDlgPlayerMake&>(e);
            // Slot 0: built-in computer face 7.
            ui::test::PushModal([&](ui::CWnd& c) {
                auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(c);
                caption = chooser.GetWindowText();
                auto& list = chooser.Item<ui::CListBox>(settingsui::CDlgBitmapSelect::IDC_LIST);
                for (int i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetText(i));
                list.Choose(6);
                chooser.ClickButton(ui::IDOK);
            });
            editor.ClickButton(CDlgPlayerMake::IDC_CHANGE_PICTURE);
            EXPECT_EQ(editor.picture.Picture(), face7);
            // Slot 9: a picture of the user's own, larger than a player keeps.
            editor.Item<ui::CComboBox>(CDlgPlayerMake::IDC_PICTURE_SLOT).Choose(9);
            ui::test::PushModal([](ui::CWnd& c) {
                auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(c);
                CBitmap own(300, 200);
                for (int i = 0; i < 300 * 200; ++i) own.Data()[i] = 0x336699;
                chooser.StoreUserPicture(own);
                chooser.ClickButton(ui::IDOK);
            });
            editor.ClickButton(CDlgPlayerMake::IDC_CHANGE_PICTURE);
            editor.ClickButton(ui::IDOK);
        });
        dlg.ClickButton(CDlgPlayer::IDC_EDIT);
        EXPECT_EQ(dlg.picture.Picture(), face7);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_PLAYERS);
    EXPECT_EQ(caption, u"ビットマップ設定 - プレイヤー");
    ASSERT_EQ(entries.size(), size_t(kBuiltInFaceCount + 1)) << "the computer faces, then the user picture";
    EXPECT_EQ(entries.back(), u"拡張ビットマップ");

    CPlayerComp reread;
    reread.filePath = (DataRoot() / "Player/PlayerData00.zkp").u16string();
    ASSERT_EQ(reread.ReadFile(nullptr), PLAYERFILE_OK);
    EXPECT_EQ(reread.pictures[0], face7);
    const PlayerPicture& own = reread.pictures[9];
    EXPECT_EQ(own.kind, 0);
    EXPECT_EQ(own.width, 128);
    EXPECT_EQ(own.height, 128);
    ASSERT_EQ(own.pixels.size(), 128u * 128u);
    EXPECT_EQ(own.pixels[0], 0x80336699u);
    // The game's players are the ones with the new pictures.
    EXPECT_EQ(doc.computers[0]->pictures[9], own);
    app.Close();
}

TEST_F(SettingsCommands, PlayerPopupSetsTheLevelAndShowsTheLevelsSettings) {
    WritePlayerFile(u"ポップアップ", 0);
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    CWndBoard& board = app.View().Board();
    ASSERT_TRUE(RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); }));
    // The player boxes are shown whatever the installed design says.
    ThemeBoard b;
    ThemeFrame f;
    ThemePiece p;
    ThemeMess m;
    ThemeSystem sys;
    DefaultBoardDesign(b, f, p, m, sys);
    f[FRAME_SHOW_COUNTS] = 1;
    board.SetFrameDesign(f);
    ASSERT_TRUE(RunUntil(clock, [&] { return !board.Rendering(); }));
    CPlayerComp& player = *app.Document().computers.at(0);
    ASSERT_EQ(app.View().Driver().GetSelectedPlayer(COLOR_WHITE), &player);
    int x = 0, y = 0;
    ASSERT_TRUE(FindPlayerArea(board, 3, x, y));

    // The popup of a computer player marks its level; "レベル3" changes it and
    // writes the player file.
    std::vector<ui::CMenu::Item> shown;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& menu = static_cast<ui::CMenu&>(w);
        shown = menu.Items();
        menu.Choose(ID_LEVEL1 + 2);
    });
    board.ShowContextMenu(x, y);
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0].text, u"レベル1");
    EXPECT_EQ(shown[0].checked, 1);
    EXPECT_EQ(shown[2].checked, 0);
    EXPECT_EQ(shown[5].id, 0);
    EXPECT_EQ(shown[8].text, u"プロパティ");
    EXPECT_TRUE(shown[6].enabled);
    EXPECT_EQ(player.level, 2);
    CPlayerComp reread;
    reread.filePath = player.filePath;
    ASSERT_EQ(reread.ReadFile(nullptr), PLAYERFILE_OK);
    EXPECT_EQ(reread.level, 2);

    // Shift does not turn a popup command into a tool-bar assignment.
    DocCommands::SetAssignModifierForTest(1);
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& menu = static_cast<ui::CMenu&>(w);
        shown = menu.Items();
        menu.Choose(ID_LEVEL1 + 4);
    });
    board.ShowContextMenu(x, y);
    DocCommands::SetAssignModifierForTest(-1);
    EXPECT_EQ(shown[2].checked, 1);
    EXPECT_EQ(player.level, 4);

    // The properties list the fifth level's settings.
    player.levelSettings[4][0] = 23;
    player.levelSettings[4][4] = 0;
    player.levelSettings[4][6] = 7;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::u16string title, profile;
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(ID_PROPERTIES); });
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<ui::CDlgInfoDisp&>(w);
        rows = dlg.Items();
        title = dlg.GetWindowText();
        dlg.EndDialog(ui::IDOK);
    });
    board.ShowContextMenu(x, y);
    EXPECT_EQ(title, u"ポップアップ");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"定石の使用", u"いいえ"}));
    EXPECT_EQ(rows[5], (std::pair<std::u16string, std::u16string>{u"着手ミス", u"7%"}));
    EXPECT_EQ(rows[8], (std::pair<std::u16string, std::u16string>{u"先読み", u"23手"}));
    EXPECT_EQ(rows[9].second, u"28残から");

    // The profile shows the player under its handle.
    player.profile = u"よろしく";
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CMenu&>(w).Choose(ID_PROFILE); });
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<netplayui::CDlgProfile&>(w);
        title = dlg.GetWindowText();
        profile = dlg.GetDlgItemText(netplayui::CDlgProfile::IDC_PROFILE);
        dlg.EndDialog(ui::IDOK);
    });
    board.ShowContextMenu(x, y);
    EXPECT_EQ(title, u"ポップアップ");
    EXPECT_EQ(profile, u"よろしく");
}

TEST(ComputerPlayerRows, FormatsEveryRowOfTheCurrentLevel) {
    CPlayerComp p;
    p.SetDefaults();
    p.level = 1;
    const int32_t s[kLevelSettingCount] = {12, 20, 18, -1, 1, 0, 3, 5, 6, 30, -4, 64};
    std::copy(std::begin(s), std::end(s), p.levelSettings[1]);
    const auto rows = settingsui::ComputerPlayerRows(p);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"定石の使用", u"はい"}, {u"Bookの使用", u"いいえ"}, {u"序盤目標", u"-4石"},    {u"序盤終了", u"30残"},
        {u"終局目標", u"64石"},   {u"着手ミス", u"3%"},       {u"Book誤差", u"5%"},      {u"評価誤差", u"6%"},
        {u"先読み", u"12手"},     {u"勝敗読み", u"20残から"}, {u"完全読み", u"18残から"}};
    EXPECT_EQ(rows, expected);
}

// The progress option's node display brings the two search panes into the status
// bar at once and takes them away again; the message pane keeps its text.
TEST_F(SettingsCommands, EngineOptionsRebuildTheStatusPanes) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    using D = settingsui::CDlgEngineOpt;
    struct Row {
        const char* name;
        int progress; // 0 none, 2 nodes shown
        int panes;
    };
    for (const Row& r : {Row{"nodes shown", 2, 7}, Row{"nodes off", 0, 5}, Row{"nodes again", 2, 7}}) {
        app.View().Frame().SetStatusText(u"レディ");
        ui::test::PushModal([&r](ui::CWnd& w) {
            auto& dlg = static_cast<D&>(w);
            dlg.Item<ui::CComboBox>(D::IDC_PROGRESS).Choose(r.progress);
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_ENGINE_OPTIONS);
        EXPECT_EQ(app.Frame().StatusBar().GetCount(), r.panes) << r.name;
        EXPECT_EQ(app.Frame().NodePane() >= 0, r.panes == 7) << r.name;
        EXPECT_EQ(app.Frame().StatusBar().CommandToIndex(107), r.panes - 1) << r.name;
        EXPECT_EQ(app.Frame().StatusBar().GetPaneText(0), u"レディ") << r.name;
    }
}

// A progress record of a search of the view, as the engine's callback hands it on.
void SendProgress(KestrivandoleApp& app, const ProgressLine& line) {
    SearchResult record;
    FillProgressRecord(record, 0, line, u"", 0);
    app.View().Driver().resultHook(record);
}

// A search's best line so far: F5 D6 at depth 12 with +2.5 discs.
ProgressLine BestLine(int percent) {
    ProgressLine line = MakeProgressLine(1, PROGRESS_PRINCIPAL_LINE, 37, 1250);
    line.line[0] = 37;
    line.line[1] = 43;
    line.options[0] = 1;
    line.options[1] = 12;
    line.options[2] = static_cast<uint8_t>(percent);
    return line;
}

// The detailed-progress choice of the engine options reaches the view's status
// line at once: with it the best line so far replaces the list of the moves being
// searched, without it the list is back.
TEST_F(SettingsCommands, TheDetailedProgressChoiceReachesTheStatusLineAtOnce) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    using D = settingsui::CDlgEngineOpt;
    const struct Row {
        const char* name;
        int progress; // 0 none, 1 detailed, 2 nodes shown, 3 both
        std::u16string shown;
    } rows[] = {
        {"detailed", 1, u" 12@95% +2.5  F5 D6 "},
        {"not detailed", 0, u"準備中: C4 "},
        {"detailed with the nodes", 3, u" 12@95% +2.5  F5 D6 "},
        {"nodes only", 2, u"準備中: C4 "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ui::test::PushModal([&r](ui::CWnd& w) {
            auto& dlg = static_cast<D&>(w);
            dlg.Item<ui::CComboBox>(D::IDC_PROGRESS).Choose(r.progress);
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_ENGINE_OPTIONS);
        SendProgress(app, MakeProgressLine(1, PROGRESS_NEW_LIST, -1, 0));
        SendProgress(app, MakeProgressLine(1, PROGRESS_MOVE_BEGIN, 26, 0));
        SendProgress(app, BestLine(95));
        EXPECT_EQ(app.View().Frame().StatusText(), r.shown);
    }
}

// A best line that gives no precision (255, a level that leaves it to the
// profile) shows the active profile's table value at the number of moves the
// board's discs show.
TEST_F(SettingsCommands, ABestLineWithoutItsPrecisionShowsTheProfilesValueForTheBoard) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    using D = settingsui::CDlgEngineOpt;
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<D&>(w);
        dlg.Item<ui::CComboBox>(D::IDC_PROGRESS).Choose(1);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    int16_t(&table)[60] = g_EvalProfiles[0].mpc[0].precision;
    struct Restore {
        int16_t (&table)[60];
        int16_t saved[60];
        ~Restore() { std::memcpy(table, saved, sizeof saved); }
    } restore{table, {}};
    std::memcpy(restore.saved, table, sizeof table);
    table[0] = 61;
    table[6] = 73;
    // After F5 D6 C3 D3 C4 F4: ten discs, six moves.
    CReversiEngine game;
    game.SetStartPosition();
    int side = COLOR_BLACK;
    for (const int square : {37, 43, 18, 19, 26, 29}) {
        ASSERT_GT(game.PlayMove(square, side), 0);
        side = side == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK;
    }
    BoardCells tiger{};
    game.GetCells(tiger);
    const struct Row {
        const char* name;
        const BoardCells* cells;
        int percent;
        std::u16string shown;
    } rows[] = {
        {"start position", nullptr, 255, u" 12@61% +2.5  F5 D6 "},
        {"six moves on", &tiger, 255, u" 12@73% +2.5  F5 D6 "},
        {"a precision given", &tiger, 90, u" 12@90% +2.5  F5 D6 "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        app.View().Driver().SetupGame(r.cells, COLOR_BLACK);
        SendProgress(app, BestLine(r.percent));
        EXPECT_EQ(app.View().Frame().StatusText(), r.shown);
    }
}

TEST_F(SettingsCommands, EngineOptionsApplyToTheRunningEngineOnOkOnly) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    uint8_t before[kEngineOptionBlockSize];
    std::memcpy(before, app.LocalProp().engineOptions, sizeof before);

    // Cancel changes nothing.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<settingsui::CDlgEngineOpt&>(w);
        dlg.CheckDlgButton(settingsui::CDlgEngineOpt::IDC_OFFSET_ON, 1);
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    EXPECT_EQ(std::memcmp(before, app.LocalProp().engineOptions, sizeof before), 0);

    using D = settingsui::CDlgEngineOpt;
    const bool lowMemoryBefore = settingsui::LowMemoryOf(before);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<D&>(w);
        dlg.ClickButton(D::IDC_OFFSET_ON);
        dlg.SetDlgItemText(D::IDC_OFFSET, u"-7");
        dlg.CheckDlgButton(D::IDC_PAR_WLD, 1);
        dlg.SetDlgItemText(D::IDC_DEPTH_WLD, u"14");
        dlg.Item<ui::CComboBox>(D::IDC_CACHE_CLEAR).Choose(2);
        dlg.Item<ui::CComboBox>(D::IDC_BOOK_COMPRESS).Choose(1);
        dlg.Item<ui::CComboBox>(D::IDC_DB_COMPRESS).Choose(0);
        dlg.Item<ui::CComboBox>(D::IDC_PROGRESS).Choose(3);
        dlg.ClickButton(D::IDC_LOW_MEMORY);
        ui::test::PushModalResult(ui::IDOK); // the low-memory notice
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    const uint8_t* b = app.LocalProp().engineOptions;
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(settingsui::LowMemoryOf(b), !lowMemoryBefore);
    EXPECT_TRUE(Shown(u"省メモリモードの変更は次回プログラム起動時から有効になります。"));
    const SearchOptions& o = GetSearchOptions();
    EXPECT_EQ(o.bookOffsetOn, 1);
    EXPECT_EQ(o.bookOffsetDiscs, -7);
    EXPECT_EQ(o.distributeWld, 1);
    EXPECT_EQ(o.minWldEmpties, 14);
    EXPECT_TRUE(o.reportBest);
    EXPECT_EQ(b[8] & 1, 1);
    EXPECT_EQ(g_BookOptions.compression, 1);
    EXPECT_EQ(app.Document().database->CompressionMode, 0);

    // An offset outside -64..64 is refused in the dialog; the block keeps its value.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<D&>(w);
        dlg.SetDlgItemText(D::IDC_OFFSET, u"65");
        ui::test::PushModalResult(ui::IDOK); // the range message
        dlg.ClickButton(ui::IDOK);
        EXPECT_FALSE(dlg.HasEnded());
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    EXPECT_EQ(GetSearchOptions().bookOffsetDiscs, -7);

    // The defaults shown and then cancelled change nothing; the CPU-core
    // assignment opens from the dialog.
    uint8_t current[kEngineOptionBlockSize];
    std::memcpy(current, app.LocalProp().engineOptions, sizeof current);
    bool affinityOpened = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<D&>(w);
        dlg.ClickButton(D::IDC_DEFAULTS);
        EXPECT_EQ(dlg.Item<ui::CComboBox>(D::IDC_ENDGAME).GetCurSel(), 6);
        EXPECT_EQ(dlg.GetDlgItemText(D::IDC_OFFSET), u"0");
        ui::test::PushModal([&](ui::CWnd& a) {
            affinityOpened = true;
            static_cast<ui::CDialog&>(a).ClickButton(ui::IDCANCEL);
        });
        dlg.ClickButton(D::IDC_CPU_CORES);
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    EXPECT_TRUE(affinityOpened);
    EXPECT_EQ(std::memcmp(current, app.LocalProp().engineOptions, sizeof current), 0);

    // The defaults confirmed: the low-memory mode goes off again (with its notice),
    // the switch of automatic registration stays.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<D&>(w);
        dlg.CheckDlgButton(D::IDC_NO_AUTO_WIN, 1);
        dlg.ClickButton(D::IDC_DEFAULTS);
        ui::test::PushModalResult(ui::IDOK);
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_ENGINE_OPTIONS);
    const uint8_t expected[12] = {0, 0, 6, 0, 0, 2, 0xD5, 0x04, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b[i], expected[i]) << "byte " << i;
    EXPECT_EQ(GetSearchOptions().minDistributeDepth, 6);
    EXPECT_EQ(GetSearchOptions().minExactEmpties, 10);
    EXPECT_EQ(GetSearchOptions().bookOffsetOn, 0);
}

TEST(EngineOptionBlock, DerivedSwitchesFollowByteSix) {
    struct Row {
        const char* name;
        uint8_t byte6;
        int book, database;
        bool survey, lowMemory;
    };
    const Row rows[] = {
        {"defaults", 0x55, 0, 0, true, false},
        {"compressed", 0x1A, 1, 1, false, false},
        {"as the options say", 0x1F, -1, -1, false, false},
        {"no bits", 0x00, -1, -1, false, true},
    };
    for (const Row& r : rows) {
        uint8_t block[kEngineOptionBlockSize] = {};
        block[6] = r.byte6;
        EXPECT_EQ(settingsui::BookCompressionOf(block), r.book) << r.name;
        EXPECT_EQ(settingsui::DatabaseCompressionOf(block), r.database) << r.name;
        EXPECT_EQ(settingsui::StructureSurveyOf(block), r.survey) << r.name;
        EXPECT_EQ(settingsui::LowMemoryOf(block), r.lowMemory) << r.name;
    }
}

TEST_F(SettingsCommands, OptionsSheetSavesAndAppliesOnOkAndCancelChangesNothing) {
    const fs::path file = ConfigRoot() / "Setup/Option.zko";
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        const OptionRecord before = app.Document().options;
        fs::remove(file);
        // Cancel after changes: nothing in force, nothing written, the page remembered.
        std::vector<QString> buttons;
        ui::test::PushModal([&buttons](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            for (const QPushButton* b : sheet.Widget()->findChildren<QPushButton*>()) buttons.push_back(b->text());
            ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_SOUND));
            sheet.GetPage(settingsui::PAGE_SOUND)->SetDlgItemText(1174, u"11");
            ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_HINT));
            sheet.PressButton(ui::IDCANCEL);
        });
        app.Frame().Trigger(ID_OPTIONS);
        EXPECT_EQ(std::count(buttons.begin(), buttons.end(), QStringLiteral("キャンセル")), 1);
        EXPECT_EQ(std::count(buttons.begin(), buttons.end(), QStringLiteral("適用(&A)")), 0)
            << "the options take effect on OK only: no Apply button";
        EXPECT_EQ(std::memcmp(&app.Document().options, &before, sizeof before), 0);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(app.LocalProp().optionsPage, settingsui::PAGE_HINT);

        // OK: the change is in force, the extended bar rebuilt and the file written.
        int startedAt = -1;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            startedAt = sheet.GetActiveIndex();
            ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_SOUND));
            sheet.GetPage(settingsui::PAGE_SOUND)->SetDlgItemText(1174, u"77");
            ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_SYSTEM));
            sheet.GetPage(settingsui::PAGE_SYSTEM)->CheckDlgButton(settingsui::optid::SYS_PASSWORD, 1);
            sheet.PressButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_OPTIONS);
        EXPECT_EQ(startedAt, settingsui::PAGE_HINT);
        EXPECT_EQ(app.Document().options.cheerAtLeast, 77);
        EXPECT_EQ(app.Document().options.passwordSwitch, 1);
        ASSERT_TRUE(fs::exists(file));
        OptionRecord saved{};
        CPlayerHuman human;
        ASSERT_EQ(ReadOptionFile(platform::ProgramPath(file.string()), u"", u"", saved, human), 1);
        EXPECT_EQ(saved.cheerAtLeast, 77);
        app.Close();
    }
    // The last page is kept for the next start.
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    EXPECT_EQ(app.LocalProp().optionsPage, settingsui::PAGE_SYSTEM);
    EXPECT_EQ(app.Document().options.cheerAtLeast, 77);
}

// The design sheet through the menu: a new board colour and a disc picture show
// on the board as soon as they are applied; OK saves a design that reads back the
// same, Cancel brings back exactly the look the board had.
TEST_F(SettingsCommands, DesignSheetShowsChangesAtOnceSavesOnOkAndCancelRestoresTheLook) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    CWndBoard& board = app.View().Board();
    gameplay::GameDocument& d = app.Document();
    auto idle = [&] { return RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); }); };
    ASSERT_TRUE(idle());
    constexpr int n = 20; // cell size of the rendered picture, frame cells included
    auto picture = [&] {
        auto p = board.RenderImagePixels(10 * n, 1, 1, 1, 1, -1);
        return std::vector<uint32_t>(p.get(), p.get() + 100 * n * n);
    };
    auto cellCentre = [&](const std::vector<uint32_t>& p, int column, int row) {
        return p[size_t((row * n + n / 2) * 10 * n + column * n + n / 2)] & 0xFFFFFF;
    };
    auto near = [](uint32_t rgb, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 48) return false;
        return true;
    };
    // The user's own picture for the first player's discs: solid green.
    const std::u16string blackPath = d.Paths().GetDataPath(DATAPATH_FIRST_PICTURE + 2, 0);
    {
        CBitmap green(32, 32);
        std::fill(green.Data(), green.Data() + 32 * 32, 0x00C000u);
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(blackPath.c_str(), green));
    }
    SetDesignColourChooserForTest([](ui::CWnd*, std::u16string_view, uint32_t& colour) {
        colour = 0x0000C0; // dark red
        return true;
    });
    // The board's a1 (column 1, row 1) is empty, d5 (column 4, row 5) holds a black disc.
    auto change = [&](ui::CPropertySheet& sheet, std::vector<uint32_t>& shown) {
        ASSERT_TRUE(sheet.SetActivePage(settingsui::DESIGN_PAGE_BOARD));
        auto& boardPage = static_cast<settingsui::CDesignPage&>(*sheet.GetPage(settingsui::DESIGN_PAGE_BOARD));
        // The colour alone, fully opaque, without the board's picture.
        boardPage.ClickButton(settingsui::designid::MODE_NONE);
        boardPage.Item<ui::CSliderCtrl>(settingsui::designid::BOARD_COLOR_OPACITY).SetPos(100);
        ui::NmHdr moved;
        moved.idFrom = settingsui::designid::BOARD_COLOR_OPACITY;
        moved.code = ui::NM_RELEASEDCAPTURE;
        boardPage.OnNotify(moved);
        boardPage.ClickButton(settingsui::designid::BOARD_BACKGROUND_CHANGE);
        ASSERT_TRUE(sheet.SetActivePage(settingsui::DESIGN_PAGE_DISC));
        ui::CPropertyPage& disc = *sheet.GetPage(settingsui::DESIGN_PAGE_DISC);
        disc.ClickButton(settingsui::designid::DISC_FIRST_ON);
        ui::test::PushModal([](ui::CWnd& w) {
            auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(w);
            chooser.Item<ui::CListBox>(settingsui::CDlgBitmapSelect::IDC_LIST).Choose(chooser.UserEntry());
            chooser.ClickButton(ui::IDOK);
        });
        disc.ClickButton(settingsui::designid::DISC_FIRST_PICTURE);
        sheet.PressButton(ui::ID_APPLY_NOW);
        ASSERT_TRUE(idle());
        shown = picture();
    };

    const std::vector<uint32_t> before = picture();
    const ThemeRecord stored = d.design;
    std::vector<uint32_t> shown;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        change(sheet, shown);
        sheet.PressButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_DESIGN);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(near(cellCentre(shown, 1, 1), 0xC00000)) << std::hex << cellCentre(shown, 1, 1);
    EXPECT_TRUE(near(cellCentre(shown, 4, 5), 0x00C000)) << std::hex << cellCentre(shown, 4, 5);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(picture() == before) << "Cancel brings back the look the board had";
    EXPECT_EQ(std::memcmp(&d.design, &stored, sizeof stored), 0);

    // OK dates the design anew (its update time is the save's).
    d.design.savedTime = 1;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        change(sheet, shown);
        sheet.PressButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_DESIGN);
    ASSERT_TRUE(idle());
    EXPECT_GT(d.design.savedTime, 1);
    EXPECT_EQ(d.design.board[9], 0x0000C0);
    EXPECT_EQ(d.design.piece[0], 1);
    EXPECT_EQ(d.design.piece[2], 0);
    EXPECT_TRUE(picture() == shown) << "OK keeps what Apply showed";
    EXPECT_EQ(app.LocalProp().designPage, settingsui::DESIGN_PAGE_DISC);
    ThemeRecord read{};
    ASSERT_EQ(ReadThemeFile(d.Path(DATAPATH_SETUP, 0), read), 1);
    EXPECT_EQ(std::memcmp(&read, &d.design, sizeof read), 0) << "the saved design reads back the same";
    SetDesignColourChooserForTest({});
    CloseAfterScriptedTest(app);
}

// The board's own picture survives a chooser or a sheet left with Cancel: a
// picture loaded in the chooser and cancelled there never reaches the design, nor
// a later OK of the sheet; one taken with the chooser's OK goes again when the
// sheet is cancelled. The board shows, and the saved design holds, the picture
// the design had.
TEST_F(SettingsCommands, ACancelledPictureNeverReachesTheDesign) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    CWndBoard& board = app.View().Board();
    gameplay::GameDocument& d = app.Document();
    auto idle = [&] { return RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); }); };
    ASSERT_TRUE(idle());
    constexpr int n = 20;
    // The centre of the empty square a1 on the rendered board.
    auto a1 = [&] {
        auto p = board.RenderImagePixels(10 * n, 1, 1, 1, 1, -1);
        return p[size_t((n + n / 2) * 10 * n + n + n / 2)] & 0xFFFFFF;
    };
    auto near = [](uint32_t rgb, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 48) return false;
        return true;
    };
    auto bmp = [&](const char* name, uint32_t rgb) {
        CBitmap b(32, 32);
        std::fill(b.Data(), b.Data() + 32 * 32, rgb);
        const fs::path path = home.Root() / name;
        EXPECT_TRUE(CBmpUtil::SaveBmpFile(path.u16string().c_str(), b));
        return path.u16string();
    };
    const std::u16string blue = bmp("blue.bmp", 0x0000C0), green = bmp("green.bmp", 0x00C000);
    const std::u16string ownPath = d.Paths().GetDataPath(DATAPATH_FIRST_PICTURE + 1, 0);
    auto own = [&] {
        CBitmap b;
        return CBmpUtil::LoadBitmapFromDataFile(ownPath.c_str(), &b) ? b.Pixel(0, 0) : 0xFFFFFFFFu;
    };
    // One run of the sheet: on the board page, stretched, the chooser loads file and
    // ends with chooserEnd; the sheet ends with sheetEnd.
    auto run = [&](const std::u16string& file, int chooserEnd, int sheetEnd) {
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            ASSERT_TRUE(sheet.SetActivePage(settingsui::DESIGN_PAGE_BOARD));
            ui::CPropertyPage& page = *sheet.GetPage(settingsui::DESIGN_PAGE_BOARD);
            page.ClickButton(settingsui::designid::MODE_STRETCH);
            if (!file.empty()) {
                ui::test::PushModal([&](ui::CWnd& c) {
                    auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(c);
                    ui::test::PushModal([&](ui::CWnd& f) {
                        auto& files = dynamic_cast<ui::CMyFileDialog&>(f);
                        files.SetChosen({file});
                        files.EndDialog(ui::IDOK);
                    });
                    chooser.ClickButton(settingsui::CDlgBitmapSelect::IDC_LOAD);
                    chooser.ClickButton(chooserEnd);
                });
                page.ClickButton(settingsui::designid::PICTURE);
            }
            sheet.PressButton(sheetEnd);
        });
        app.Frame().Trigger(ID_DESIGN);
        ASSERT_TRUE(idle());
    };
    auto saved = [&] {
        // Reading the saved design installs its pictures: what it holds is then own().
        ThemeRecord read{};
        EXPECT_EQ(ReadThemeFile(d.Path(DATAPATH_SETUP, 0), read), 1);
        return own();
    };

    run(blue, ui::IDOK, ui::IDOK);
    ASSERT_EQ(d.design.board[0], 1);
    ASSERT_EQ(d.design.board[4], 0) << "the board uses its own picture";
    ASSERT_TRUE(near(a1(), 0x0000C0)) << std::hex << a1();
    ASSERT_EQ(own(), 0x0000C0u);

    struct Row {
        const char* name;
        int chooserEnd, sheetEnd;
    } const rows[] = {
        {"chooser cancelled, sheet OK", ui::IDCANCEL, ui::IDOK},
        {"chooser OK, sheet cancelled", ui::IDOK, ui::IDCANCEL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        run(green, r.chooserEnd, r.sheetEnd);
        EXPECT_EQ(own(), 0x0000C0u);
        EXPECT_TRUE(near(a1(), 0x0000C0)) << std::hex << a1();
        // A later OK without a change saves the design's own picture.
        run(u"", 0, ui::IDOK);
        EXPECT_TRUE(near(a1(), 0x0000C0)) << std::hex << a1();
        EXPECT_EQ(saved(), 0x0000C0u);
    }
    CloseAfterScriptedTest(app);
}

// Every page of the design sheet heads its controls with the icon, the one-line
// description and a sunken line under the description, clear of everything else.
TEST_F(SettingsCommands, EveryDesignPageHasALineUnderItsDescription) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    int checked = 0;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            ASSERT_TRUE(sheet.SetActivePage(i));
            ui::CPropertyPage& page = *sheet.GetPage(i);
            SCOPED_TRACE(QString::fromStdU16String(std::u16string(page.Template()->caption)).toStdString());
            const QWidget* area = page.Widget();
            const QString description = QString::fromStdU16String(std::u16string(page.Template()->controls[1].text));
            const QLabel* text = nullptr;
            for (const QLabel* l : area->findChildren<QLabel*>())
                if (l->text() == description) text = l;
            ASSERT_NE(text, nullptr);
            std::vector<const QFrame*> lines;
            for (const QFrame* f : area->findChildren<QFrame*>())
                if (f->frameShape() == QFrame::HLine) lines.push_back(f);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0]->frameShadow(), QFrame::Sunken);
            EXPECT_TRUE(lines[0]->isVisible());
            const QRect line = lines[0]->geometry();
            EXPECT_GE(line.top(), text->geometry().bottom());
            EXPECT_EQ(line.left(), text->geometry().left());
            EXPECT_EQ(line.right(), text->geometry().right());
            for (const QWidget* c : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (c == lines[0] || !c->isVisible()) continue;
                EXPECT_FALSE(c->geometry().intersects(line))
                    << c->metaObject()->className() << " " << c->objectName().toStdString();
            }
            ++checked;
        }
        sheet.PressButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_DESIGN);
    EXPECT_EQ(checked, 8);
    CloseAfterScriptedTest(app);
}

// While the design sheet is open the game speaks with the phrases being edited
// (the clock's announcements go on under the sheet); once it has closed, with the
// document's design: the stored phrases after Cancel, the new ones after OK.
TEST_F(SettingsCommands, SoundsAndSpeechFollowTheDesignSheetWhileItIsOpen) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    gameplay::GameDocument& d = app.Document();
    EventSounds& sounds = app.Sounds();
    auto turnWord = [&] { return sounds.Expand(u"%TURN%", true, gameplay::GameEvent::GameStart, 0); };
    const std::u16string stored = turnWord();
    ASSERT_TRUE(stored == u"先手" || stored == u"後手") << QString::fromStdU16String(stored).toStdString();
    const std::u16string edited = u"手番の人";
    for (const int button : {ui::IDCANCEL, ui::IDOK}) {
        SCOPED_TRACE(button == ui::IDOK ? "OK" : "Cancel");
        std::u16string heard;
        bool readsTheCopy = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            ASSERT_TRUE(sheet.SetActivePage(settingsui::DESIGN_PAGE_SOUND));
            ui::CPropertyPage& page = *sheet.GetPage(settingsui::DESIGN_PAGE_SOUND);
            auto& texts = page.Item<ui::CComboBox>(CPageThemeSound::IDC_TEXT);
            // Both side words, so the word is the edited one whoever is to move.
            for (int slot : {9, 10}) {
                texts.Choose(slot);
                page.SetDlgItemText(CPageThemeSound::IDC_JAPANESE, edited);
            }
            texts.Choose(0); // the slot change takes the typed text over
            heard = turnWord();
            readsTheCopy = &sounds.Design() != &d.design;
            sheet.PressButton(button);
        });
        app.Frame().Trigger(ID_DESIGN);
        EXPECT_TRUE(readsTheCopy);
        EXPECT_EQ(heard, edited);
        EXPECT_EQ(&sounds.Design(), &d.design) << "the sheet has gone: the document's design again";
        EXPECT_EQ(turnWord(), button == ui::IDOK ? edited : stored);
    }
    CloseAfterScriptedTest(app);
}

// The voice page offers the speech voices the program speaks with.
// The shipped faces: the chooser offers them before the user picture, a new
// connection group and a new computer player show built-in face 1, and each
// face is found by its number.
TEST_F(SettingsCommands, BuiltInPicturesAreOfferedAndGiveNewPlayersTheirFaces) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const DataPaths& paths = app.Document().Paths();
    for (int row : {DATAPATH_HUMAN_FACES, DATAPATH_COMPUTER_FACES, DATAPATH_NETWORK_FACES}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(paths.GetDataPathCount(row), kBuiltInFaceCount + 1);
        PlayerPicture face;
        ASSERT_TRUE(LoadBuiltInFace(row, 1, face));
        EXPECT_TRUE(PlayerPictureSizeValid(face.width, face.height));
        EXPECT_EQ(face.pixels.size(), size_t(face.width) * size_t(face.height));
        PlayerPicture other;
        ASSERT_TRUE(LoadBuiltInFace(row, 2, other));
        EXPECT_NE(face.pixels, other.pixels) << "each number its own face";
        EXPECT_FALSE(LoadBuiltInFace(row, kBuiltInFaceCount + 1, other)) << "none past the last";
    }
    EXPECT_GE(paths.GetDataPathCount(DATAPATH_FIRST_PICTURE + 6), 2) << "a background picture ships";

    // A new computer player and a new connection group show face 1.
    CPlayerComp computer;
    computer.SetDefaults();
    EXPECT_EQ(computer.pictures[0].kind, 1);
    EXPECT_GT(computer.pictures[0].width, 0);
    ConnectionSettings groups;
    groups.CreateDefault();
    ASSERT_GT(groups.Count(), 0);
    const PlayerPicture& slot0 = groups.Group(0).user.pictures[0];
    EXPECT_EQ(slot0.kind, 1);
    EXPECT_GT(slot0.width, 0);

    // The player's picture chooser lists the ten faces, then the user picture.
    std::vector<std::u16string> entries;
    bool builtInShown = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_SYSTEM));
        ui::test::PushModal([&](ui::CWnd& c) {
            auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(c);
            auto& list = chooser.Item<ui::CListBox>(settingsui::CDlgBitmapSelect::IDC_LIST);
            for (int i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetText(i));
            list.Choose(2);
            builtInShown = chooser.GetDlgItemText(settingsui::CDlgBitmapSelect::IDC_SIZE) == u"64x64";
            chooser.ClickButton(ui::IDCANCEL);
        });
        sheet.GetPage(settingsui::PAGE_SYSTEM)->ClickButton(settingsui::optid::SYS_CHANGE_PICTURE);
        sheet.PressButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_OPTIONS);
    ASSERT_EQ(entries.size(), size_t(kBuiltInFaceCount + 1));
    EXPECT_EQ(entries.front(), u"基本ビットマップ1");
    EXPECT_EQ(entries[9], u"基本ビットマップ10");
    EXPECT_EQ(entries.back(), u"拡張ビットマップ");
    EXPECT_TRUE(builtInShown);
    app.Close();
}

TEST_F(SettingsCommands, VoicePageListsTheSpeechVoices) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const std::vector<std::u16string> voices = app.Sounds().VoiceNames();
    if (voices.empty()) GTEST_SKIP() << "no speech voices installed";
    std::vector<std::u16string> listed;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        ASSERT_TRUE(sheet.SetActivePage(settingsui::PAGE_VOICE));
        auto& combo = sheet.GetPage(settingsui::PAGE_VOICE)->Item<ui::CComboBox>(settingsui::optid::VOICE_NAME);
        for (int i = 0; i < combo.GetCount(); ++i) listed.push_back(combo.GetLBText(i));
        sheet.PressButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_OPTIONS);
    EXPECT_EQ(listed, voices);
    app.Close();
}

// The spoken texts name the players chosen in the two player boxes.
TEST_F(SettingsCommands, SpokenTextsNameTheChosenPlayers) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    for (const auto& [black, white] : {std::pair{0, 1}, std::pair{1, 0}}) {
        app.View().ChoosePlayers(black, white);
        const gameplay::GameDriver& driver = app.View().Driver();
        const CPlayer* first = driver.GetSelectedPlayer(COLOR_BLACK);
        const CPlayer* second = driver.GetSelectedPlayer(COLOR_WHITE);
        ASSERT_TRUE(first && second);
        ASSERT_NE(first->handle, second->handle);
        EXPECT_EQ(app.Sounds().Expand(u"%FIRST%対%SECOND%", true, gameplay::GameEvent::GameStart, 0),
                  first->handle + u"対" + second->handle);
    }
    app.Close();
}

TEST_F(SettingsCommands, HybridSettingsStopTheSearchesFirstAndAreSavedAndReadBack) {
    const fs::path file = DataRoot() / "ReversiEngine/HybridSetup.bin";
    {
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        ASSERT_EQ(EngineHybridSettings(), HybridSettings::Defaults());
        int stops = 0;
        int32_t seenWhenStopped = 0;
        app.Document().beforeEngineDataChange = [&] {
            ++stops;
            seenWhenStopped = EngineHybridSettings()[14];
        };
        // Cancel: no stop, nothing written.
        ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
        app.Frame().Trigger(ID_HYBRID);
        EXPECT_EQ(stops, 0);
        EXPECT_FALSE(fs::exists(file));

        ui::test::PushModal([](ui::CWnd& w) {
            auto& dlg = static_cast<settingsui::CDlgHybridEval&>(w);
            dlg.CheckDlgButton(1590, 1);
            dlg.SetDlgItemText(1420, u"10");
            dlg.ClickButton(ui::IDOK);
        });
        app.Frame().Trigger(ID_HYBRID);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(seenWhenStopped, 8); // the searches ended before the record changed
        EXPECT_EQ(EngineHybridSettings()[14], 10);
        app.Document().beforeEngineDataChange = nullptr;
    }
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 96u);
    HybridSettings expected = HybridSettings::Defaults();
    expected[1] = 1;
    expected[14] = 10;
    EXPECT_EQ(std::memcmp(bytes.data(), expected.value, 96), 0);

    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    EXPECT_EQ(EngineHybridSettings(), expected);
}

TEST_F(SettingsCommands, WorkerSettingsAreStoredAndASavedStateIsWrittenEvenOnCancel) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    const fs::path orderFile = DataRoot() / "ReversiEngine/WorkerStat.zkw";
    size_t rows = 0;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgWorker&>(w);
        rows = dlg.Rows().size();
        dlg.ClickButton(CDlgWorker::IDC_RESTORE);
        ui::test::PushModalResult(ui::IDOK); // "saved"
        dlg.ClickButton(CDlgWorker::IDC_SAVE_STATE);
        dlg.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_WORKERS);
    EXPECT_EQ(rows, 2u); // the two local workers of this run
    ASSERT_TRUE(fs::exists(orderFile));
    std::vector<WorkerOrderEntry> entries(kMaxWorkerOrderEntries);
    int count = 0;
    ASSERT_EQ(LoadWorkerOrderFile(orderFile.u16string().c_str(), count, entries.data()), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(app.LocalProp().workerSettings[0], 0); // cancelled
    EXPECT_EQ(app.LocalProp().workerSettings[3], 0);

    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgWorker&>(w);
        dlg.CheckDlgButton(CDlgWorker::IDC_PERIODIC, 1);
        dlg.SetDlgItemText(CDlgWorker::IDC_PERIOD, u"30");
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_WORKERS);
    EXPECT_EQ(app.LocalProp().workerSettings[3], 1);
    EXPECT_EQ(app.LocalProp().workerSettings[4], 30);
}

TEST_F(SettingsCommands, ASavedWorkerOrderIsSetAtStartOnlyWhenItsSettingIsOn) {
    {
        // The first start lays out the data folders.
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
    }
    // Saved: the second thread first and disabled, then the first.
    WorkerOrderEntry saved[2] = {};
    for (WorkerOrderEntry& e : saved) std::memcpy(e.handle, u"Kestrivandole", sizeof u"Kestrivandole");
    saved[0].threadIndex = 1;
    saved[0].state = 0;
    saved[1].threadIndex = 0;
    saved[1].state = 1;
    ASSERT_EQ(SaveWorkerOrderFile((DataRoot() / "ReversiEngine/WorkerStat.zkw").u16string().c_str(), 2, saved), 1);
    const std::u16string settingsFile = DataPaths(DataPaths::StandardFolders(false)).GetDataPath(DATAPATH_SETUP, 6);

    struct Case {
        const char* name;
        int32_t restoreAtStart;
        std::vector<std::pair<int, int>> rows; // thread index, enabled
    } cases[] = {
        {"setting on", 1, {{1, 0}, {0, 1}}},
        {"setting off", 0, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        LocalPropRecord record{};
        LoadLocalProp(settingsFile, LocalPropScreen{}, record);
        record.workerSettings[0] = c.restoreAtStart;
        ASSERT_EQ(SaveLocalProp(settingsFile, record), 0);
        KestrivandoleApp app;
        ASSERT_TRUE(Start(app));
        WorkerListRow* rows = nullptr;
        const int n = app.Master().GetWorkerTasks(0, &rows);
        std::vector<std::pair<int, int>> shown;
        for (int i = 0; i < n; ++i)
            shown.emplace_back(int(rows[i].entry.threadIndex), int(rows[i].enabledForRequester));
        delete[] rows;
        EXPECT_EQ(shown, c.rows) << c.name;
    }
}

TEST_F(SettingsCommands, StatisticsShowEachViewAndResetClearsThem) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
    Rows workers, engine, connections;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgStatics&>(w);
        workers = dlg.Rows();
        dlg.ClickButton(CDlgStatics::IDC_RESET);
        auto& view = dlg.Item<ui::CComboBox>(CDlgStatics::IDC_VIEW);
        view.Choose(1);
        engine = dlg.Rows();
        view.Choose(3);
        connections = dlg.Rows();
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_STATISTICS);
    // The total, then one block of four rows per row of the master's table.
    ASSERT_GE(workers.size(), 8u);
    EXPECT_EQ(workers.size() % 4, 0u);
    EXPECT_EQ(workers[0].first, u"-- 総合演算情報 --");
    EXPECT_EQ(workers[1].first, u" 有効評価ノード数");
    EXPECT_EQ(workers[4].first.rfind(u"-- ", 0), 0u);
    ASSERT_EQ(engine.size(), 12u);
    EXPECT_EQ(engine[0].second, u"0");
    EXPECT_EQ(engine[1].second, u"0msec");
    for (size_t i = 2; i < engine.size(); ++i) EXPECT_EQ(engine[i].second, u"---") << i;
    ASSERT_EQ(connections.size(), 9u);
    EXPECT_EQ(connections[8], (std::pair<std::u16string, std::u16string>{u"データ異常パケット", u"0"}));
}

// A master that gives no answer leaves the worker view at "---" instead of holding
// the window.
TEST(EngineStatisticsDialog, MasterWithoutAnAnswerShowsDashes) {
    ui::test::SetScriptedModals(true);
    CSearchMaster stopped;
    ConnectionEventCounters counters{};
    std::vector<StatRow> rows;
    EXPECT_FALSE(stopped.GetStatistics(rows, 0));
    EXPECT_FALSE(stopped.ResetStatisticsRequest(0));
    std::vector<std::pair<std::u16string, std::u16string>> shown;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgStatics&>(w);
        shown = dlg.Rows();
        dlg.ClickButton(CDlgStatics::IDC_RESET);
        dlg.ClickButton(ui::IDOK);
    });
    CDlgStatics dlg(&stopped, counters);
    dlg.DoModal();
    ui::test::SetScriptedModals(false);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].first, u"-- 総合演算情報 --");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(shown[i].second, u"---") << i;
}

// The information column reaches the list's right edge in every view.
TEST(EngineStatisticsDialog, InformationColumnFillsTheList) {
    ui::test::SetScriptedModals(true);
    CSearchMaster stopped;
    ConnectionEventCounters counters{};
    std::vector<std::pair<int, int>> widths; // (both columns, viewport) per view
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<CDlgStatics&>(w);
        auto& list = dlg.Item<ui::CListCtrl>(CDlgStatics::IDC_LIST);
        auto& view = dlg.Item<ui::CComboBox>(CDlgStatics::IDC_VIEW);
        QCoreApplication::processEvents();
        for (int v = 0; v < 4; ++v) {
            view.Choose(v);
            widths.emplace_back(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width());
        }
        // The item column is half the dialog's client width, also after a resize.
        EXPECT_EQ(list.GetColumnWidth(0), dlg.GetClientRect().Width() / 2);
        dlg.Widget()->resize(dlg.Widget()->width() + 101, dlg.Widget()->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(list.GetColumnWidth(0), dlg.GetClientRect().Width() / 2);
        dlg.ClickButton(ui::IDOK);
    });
    CDlgStatics dlg(&stopped, counters);
    dlg.DoModal();
    ui::test::SetScriptedModals(false);
    ASSERT_EQ(widths.size(), 4u);
    for (size_t v = 0; v < widths.size(); ++v) {
        EXPECT_GT(widths[v].second, 0) << v;
        EXPECT_GE(widths[v].first, widths[v].second) << v;
    }
}

TEST(EngineStatisticsRows, TimesSpeedsAndRates) {
    ProfileStatRow r{};
    r.nodes = 7200000;
    r.busyMs = 3600000;
    r.counters[0] = 200; // probes
    r.counters[4] = 50;  // node hits
    r.counters[6] = 0;   // no pruning tried
    r.counters[9] = 1000;
    r.counters[10] = 300;
    r.counters[11] = 270;
    const auto rows = EngineStatisticsRows(r);
    EXPECT_EQ(rows[1].second, u"60.0min");
    EXPECT_EQ(rows[2].second, u"2kn/sec");
    EXPECT_EQ(rows[3].second, u"25.0%");
    EXPECT_EQ(rows[8].second, u"---");
    EXPECT_EQ(rows[10].second, u"30.0%");
    EXPECT_EQ(rows[11].second, u"90.0%");
    r.busyMs = 59999;
    EXPECT_EQ(EngineStatisticsRows(r)[1].second, u"60.0sec");
}

TEST_F(SettingsCommands, AboutBoxShowsTitlesAndEachDataSet) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    app.Document().database->Title = u"テストDB";
    app.Document().database->Author = u"作者";
    std::u16string caption, title1, dbName, dbCreator, designName;
    ui::Rect icon{};
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<kestrivandole::CAboutDlg&>(w);
        caption = dlg.GetWindowText();
        title1 = dlg.GetDlgItemText(kestrivandole::CAboutDlg::IDC_TITLE1);
        auto& list = dlg.Item<ui::CComboBox>(kestrivandole::CAboutDlg::IDC_DATA);
        EXPECT_EQ(list.GetCount(), 7);
        EXPECT_EQ(list.GetLBText(5), u"データベース");
        list.Choose(5);
        dbName = dlg.GetDlgItemText(kestrivandole::CAboutDlg::IDC_NAME);
        dbCreator = dlg.GetDlgItemText(kestrivandole::CAboutDlg::IDC_CREATOR);
        list.Choose(6);
        designName = dlg.NameText();
        dlg.Widget()->resize(2 * kestrivandole::CAboutDlg::kBaseWidth, dlg.Widget()->height() + 40);
        icon = dlg.IconRect();
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_VERSION);
    EXPECT_EQ(caption, u"バージョン情報");
    EXPECT_EQ(title1.rfind(u"Kestrivandole ", 0), 0u);
    // AVX2 as CPUID reports it, whether or not the engine's kernels can use it.
    EXPECT_EQ(title1.ends_with(u" AVX2"), platform::ProcessorReportsAvx2());
    EXPECT_EQ(dbName, u"テストDB");
    EXPECT_EQ(dbCreator, u"作者");
    size_t n = 0;
    while (n < 32 && app.Document().design.name[n]) ++n;
    EXPECT_EQ(designName, std::u16string(app.Document().design.name, n));
    // The icon keeps its place and size relative to the width.
    EXPECT_EQ(icon, (ui::Rect{22, 32, 22 + 64, 32 + 64}));
}

TEST_F(SettingsCommands, AboutBoxShowsTheProgramsIconWhereTheDesktopThemeHasNone) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    // The window icon as the program sets it at start where neither the desktop
    // theme nor the named picture has the icon: not empty, yet no picture.
    ui::SetDesktopIdentity("io.github.kestrivandole.Kestrivandole", "kestrivandole",
                           (home.Root() / "no icon here.png").string());
    QImage shown;
    ui::Rect place{};
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<kestrivandole::CAboutDlg&>(w);
        place = dlg.IconRect();
        if (auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(kestrivandole::CAboutDlg::IDC_ICON)->Widget()))
            shown = label->pixmap().toImage();
        dlg.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_VERSION);
    QApplication::setWindowIcon(QIcon());
    ASSERT_FALSE(shown.isNull());
    // The picture fills the icon's place: the shipped icon is a board with rounded corners.
    EXPECT_EQ(shown.width(), place.Width());
    EXPECT_EQ(shown.height(), place.Height());
    int opaque = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) opaque += qAlpha(shown.pixel(x, y)) == 255;
    EXPECT_GT(opaque, shown.width() * shown.height() * 2 / 3);
}

TEST(AboutTime, LocalTimeWithoutLeadingZerosInDateAndHour) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(kestrivandole::FormatAboutTime(1709622489), u"2024年3月5日 7:08:09");
    EXPECT_EQ(kestrivandole::FormatAboutTime(0), u"1970年1月1日 0:00:00");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(SettingsCommands, ManualOpensWithXdgOpenAndAMissingManualIsReported) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    std::vector<std::vector<std::string>> started;
    SetProgramStarter([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    // The build copies the manual beside the program, as the installation does.
    const std::string path = OnlineManualPath();
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    app.Frame().Trigger(ID_MANUAL);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", path}));
    EXPECT_TRUE(ui::test::ShownMessages().empty());

    SetOnlineManualPathForTest((home.Root() / "no manual; here.html").string());
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_MANUAL);
    EXPECT_EQ(started.size(), 1u);
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().caption, u"オンラインマニュアル");
    EXPECT_TRUE(Shown(u"オンラインマニュアルが見つかりません"));

    // A starter that fails is reported too.
    SetOnlineManualPathForTest({});
    SetProgramStarter([](const std::vector<std::string>&) { return false; });
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_MANUAL);
    EXPECT_TRUE(Shown(u"起動できませんでした"));

    // xdg-open starts but finds nothing to show the page with (no browser): said so.
    SetProgramStarter({});
    const fs::path bin = home.Root() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    ui::test::ShownMessages().clear();
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_MANUAL);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(RunUntil(clock, [] { return !ui::test::ShownMessages().empty(); }));
    EXPECT_TRUE(Shown(u"オンラインマニュアルを開けませんでした"));
}

// The about box, the statistics, the properties list and the engine options show
// every text whole.
TEST(SettingsDialogsLayout, EveryTextFitsItsControl) {
    kestrivandole::CAboutDlg about({});
    ui::CDlgInfoDisp info;
    uint8_t block[kEngineOptionBlockSize] = {};
    settingsui::CDlgEngineOpt options(block);
    ConnectionEventCounters counters{};
    CDlgStatics statistics(nullptr, counters);
    int checked = 0;
    for (const ui::DialogTemplate* t : ui::AllDialogTemplates()) {
        if (t->id != 100 && t->id != 318 && t->id != 325 && t->id != 355) continue;
        ++checked;
        for (const ui::LayoutProblem& p : ui::CheckLayout(*t))
            ADD_FAILURE() << "template " << p.templateId << " control " << p.controlId << " \""
                          << QString::fromStdU16String(p.text).toStdString() << "\" needs " << p.needWidth << "x"
                          << p.needHeight << ", has " << p.haveWidth << "x" << p.haveHeight;
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(SettingsCommands, NetworkPlayersJoinThePanelsListsForTheGameAndLeaveThemAfter) {
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    CWndInfo& info = app.View().Info();
    gameplay::GameDriver& driver = app.View().Driver();
    const int shown = info.Box(COLOR_BLACK).PlayerCount();
    ASSERT_GT(shown, 0);
    CPlayer remote(PLAYER_NETWORK);
    remote.handle = u"相手";
    CPlayerHuman local;
    local.handle = u"わたし";

    struct Case {
        const CPlayer* black;
        const CPlayer* white;
        int added, blackIndex, whiteIndex;
    };
    const Case cases[] = {
        // Both go before the end entry, in colour order.
        {&local, &remote, 2, shown, shown + 1},
        {&remote, &local, 2, shown, shown + 1},
        // The user's own player is listed already: only the opponent joins.
        {&app.Document().human, &remote, 1, 0, shown},
        {&remote, &app.Document().human, 1, shown, 0},
    };
    for (const Case& k : cases) {
        app.View().ShowNetPlayers(k.black, k.white);
        for (int side : {COLOR_BLACK, COLOR_WHITE}) EXPECT_EQ(shown + k.added, info.Box(side).PlayerCount()) << side;
        EXPECT_EQ(k.blackIndex, info.GetSelectedPlayer(COLOR_BLACK));
        EXPECT_EQ(k.whiteIndex, info.GetSelectedPlayer(COLOR_WHITE));
    }
    // After the game: the local players again, with the driver's choices.
    app.View().ShowNetPlayers(nullptr, nullptr);
    EXPECT_EQ(shown, info.Box(COLOR_BLACK).PlayerCount());
    EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), info.GetSelectedPlayer(COLOR_BLACK));
    EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), info.GetSelectedPlayer(COLOR_WHITE));
}

// Records what the program's network game sends; the program is not connected.
struct RecordingLink final : gameplay::INetGameLink {
    bool Send(const NetPeerInfo&, int32_t code, int32_t value, const void*, int32_t) override {
        sent.emplace_back(code, value);
        return true;
    }
    void ChangeSessionFlags(uint32_t, uint32_t) override {}
    std::vector<std::pair<int32_t, int32_t>> sent;
};

TEST_F(SettingsCommands, ServerComputerPopupChangesItsSettingsAndThePanelListsIt) {
    // 33512 設定変更 and 33413 接続の確認 (the network player popup's).
    KestrivandoleApp app;
    ASSERT_TRUE(Start(app));
    CWndBoard& board = app.View().Board();
    ASSERT_TRUE(RunUntil(clock, [&] { return board.CellSize() > 0 && !board.Rendering(); }));
    ThemeBoard b;
    ThemeFrame f;
    ThemePiece p;
    ThemeMess m;
    ThemeSystem sys;
    DefaultBoardDesign(b, f, p, m, sys);
    f[FRAME_SHOW_COUNTS] = 1;
    board.SetFrameDesign(f);
    ASSERT_TRUE(RunUntil(clock, [&] { return !board.Rendering(); }));
    const int listed = app.View().Info().Box(COLOR_BLACK).PlayerCount();

    // A server computer's request for a game in which it plays black, taken by policy.
    gameplay::NetGame& game = app.View().Driver().Net();
    RecordingLink link;
    game.Attach(&link, nullptr);
    game.SetLocalPlayer(&app.Document().human);
    game.policies.computerMode = true;
    game.policies.gameRequests = 1;
    NetPeerInfo server{};
    server.address = 0x0100007F;
    server.port = 47990;
    server.kind = NET_KIND_SRV_COMPUTER;
    std::memcpy(server.handle, u"さーば", 4 * sizeof(char16_t));
    NetGameRequest r;
    std::memset(&r, 0, sizeof r);
    r.start.cell[27] = r.start.cell[36] = COLOR_WHITE;
    r.start.cell[28] = r.start.cell[35] = COLOR_BLACK;
    std::memset(r.moves.move, 0xFF, sizeof r.moves.move);
    r.sideToMove = COLOR_BLACK;
    r.receiverColour = COLOR_WHITE;
    r.computerLevel = 2;
    r.commentAllowed = 1;
    game.OnMessage(server, NPM_GAME_REQUEST, sizeof r, &r, sizeof r);
    ASSERT_EQ(gameplay::NETPLAY_PLAYING, game.State());

    // The panel lists the server computer on black; the user stays on white.
    CWndInfo& info = app.View().Info();
    EXPECT_EQ(listed + 1, info.Box(COLOR_BLACK).PlayerCount());
    EXPECT_EQ(listed, info.GetSelectedPlayer(COLOR_BLACK));
    EXPECT_EQ(0, info.GetSelectedPlayer(COLOR_WHITE));

    // The black box's popup is the server computer's. 設定変更: OK sends the new
    // level and comment permission, Cancel sends nothing.
    int x = 0, y = 0;
    ASSERT_TRUE(FindPlayerArea(board, 2, x, y));
    std::vector<ui::CMenu::Item> shown;
    const auto choose = [&](int id) {
        ui::test::PushModal([&shown, id](ui::CWnd& w) {
            auto& menu = static_cast<ui::CMenu&>(w);
            shown = menu.Items();
            menu.Choose(id);
        });
    };
    link.sent.clear();
    choose(33512);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<netplayui::CDlgNetPlayComp&>(w);
        EXPECT_EQ(2, dlg.Item<ui::CComboBox>(netplayui::CDlgNetPlayComp::IDC_LEVEL).GetCurSel());
        dlg.Item<ui::CComboBox>(netplayui::CDlgNetPlayComp::IDC_LEVEL).Choose(4);
        dlg.ClickButton(netplayui::CDlgNetPlayComp::IDC_COMMENTS);
        dlg.ClickButton(ui::IDOK);
    });
    board.ShowContextMenu(x, y);
    ASSERT_EQ(7u, shown.size());
    EXPECT_EQ(u"接続の確認", shown[0].text);
    EXPECT_EQ(u"設定変更", shown[2].text);
    EXPECT_TRUE(shown[2].enabled);
    EXPECT_EQ(u"プロフィール", shown[4].text);
    ASSERT_EQ(1u, link.sent.size());
    EXPECT_EQ(NPM_COMPUTER_SETTINGS, link.sent[0].first);
    EXPECT_EQ(4, link.sent[0].second & 0xFFFF);
    EXPECT_EQ(4, game.ComputerLevel());
    EXPECT_FALSE(game.CommentAllowed());

    choose(33512);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& dlg = static_cast<netplayui::CDlgNetPlayComp&>(w);
        dlg.Item<ui::CComboBox>(netplayui::CDlgNetPlayComp::IDC_LEVEL).Choose(0);
        dlg.ClickButton(ui::IDCANCEL);
    });
    board.ShowContextMenu(x, y);
    EXPECT_EQ(1u, link.sent.size());
    EXPECT_EQ(4, game.ComputerLevel());

    // Its connection check finds no peer while the program is not connected: no job starts.
    choose(33413);
    board.ShowContextMenu(x, y);
    EXPECT_EQ(1u, link.sent.size());
    EXPECT_FALSE(app.View().Jobs().HasJobOwner());
    // Nor do its properties: nothing opens (an unexpected window would find no answer queued).
    choose(33414);
    board.ShowContextMenu(x, y);
    EXPECT_TRUE(shown[6].enabled);
    EXPECT_EQ(u"プロパティ", shown[6].text);

    // Stopped: the lists are the local players again.
    app.View().Driver().StopGame();
    EXPECT_EQ(listed, info.Box(COLOR_BLACK).PlayerCount());
    game.Attach(nullptr, nullptr);
}

} // namespace
