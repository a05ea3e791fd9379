#pragma once
// What the program's tests share: a home folder of the test's own with every XDG
// place inside it, an event loop on the fake clock that waits for a condition,
// and clicks on the board as the window system delivers them.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/document/Player.h"
#include "platform/base/Path.h"
#include "platform/ui/Clock.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"

namespace fs = std::filesystem;
using kestrivandole::KestrivandoleApp;

// A home folder of the test's own with every XDG place inside it.
class TempHome {
public:
    // tag keeps the folders of tests running at the same time apart.
    explicit TempHome(const std::string& tag = "main") {
        root_ = fs::temp_directory_path() / ("ks_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        Set("HOME", root_);
        Set("XDG_CONFIG_HOME", root_ / "config");
        Set("XDG_DATA_HOME", root_ / "data");
        Set("XDG_CACHE_HOME", root_ / "cache");
        Set("XDG_DOCUMENTS_DIR", root_ / "Documents");
    }
    ~TempHome() { fs::remove_all(root_); }
    const fs::path& Root() const { return root_; }
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), root_).string());
        return out;
    }

private:
    static void Set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }
    fs::path root_;
};

// Removes the computer players a first start copies (made by makestandard), for
// the tests of a user without them or with only the test's own; the user is seated
// on both sides first, so that no seated player is freed.
inline void RemoveShippedPlayers(KestrivandoleApp& app) {
    gameplay::GameDocument& d = app.Document();
    bool shipped = false;
    for (const auto& c : d.computers) shipped = shipped || c->author == u"makestandard";
    if (!shipped) return;
    app.View().ChoosePlayers(0, 0);
    for (const auto& c : d.computers)
        if (c->author == u"makestandard") fs::remove(platform::NativePath(c->filePath));
    d.LoadPlayers();
    kestrivandole::RefreshViewPlayers(app);
}

// A computer player written to the running program's player folder, read back
// and offered in the view's lists, as the player command leaves them. The shipped
// players go first, so that the lists hold the user and the test's own players,
// as the tests' indices expect. The player's index in the list, or -1.
inline int AddComputerPlayer(KestrivandoleApp& app, const std::u16string& name = u"コンピュータ") {
    RemoveShippedPlayers(app);
    gameplay::GameDocument& d = app.Document();
    CPlayerComp p;
    p.SetDefaults();
    p.handle = name;
    p.filePath = d.Paths().GetFreePlayerFileName();
    if (p.filePath.empty() || p.WriteFile(nullptr) != 0) return -1;
    d.LoadPlayers();
    kestrivandole::RefreshViewPlayers(app);
    // The menus take the new player in, as the next idle update would.
    app.Frame().UpdateCommandUI();
    for (size_t i = 0; i < d.computers.size(); ++i)
        if (d.computers[i]->filePath == p.filePath) return static_cast<int>(i) + 1;
    return -1;
}

// The user on black and a newly added computer player on white, the pairing the
// game tests play. False when the player could not be added.
inline bool SeatComputerOnWhite(KestrivandoleApp& app) {
    const int computer = AddComputerPlayer(app);
    if (computer <= 0) return false;
    app.View().ChoosePlayers(0, computer);
    return true;
}

// Runs the event loop on the fake clock until done() holds; the engine answers
// from its own threads, so this waits on the event itself, with a bound on the
// number of rounds instead of a time.
template <class Done>
inline bool RunUntil(ui::FakeClock& clock, Done done) {
    for (int round = 0; round < 400000; ++round) {
        ui::ProcessUntilIdle();
        if (done()) return true;
        clock.Advance(20);
        std::this_thread::yield();
    }
    return false;
}

inline int LegalMove(const gameplay::GameDriver& driver) {
    const int side = driver.Game().GetSideToMove();
    for (int sq = 0; sq < 64; ++sq)
        if (driver.Game().board.IsLegalMove(sq, side)) return sq;
    return -1;
}

// A left click at p in a window, as the window system delivers it.
inline void LeftClick(QWidget* w, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// A left click on a square of the board window.
inline void ClickSquare(CWndBoard& board, int square) {
    const int s = board.CellSize();
    LeftClick(board.Widget(), QPoint((square % 8 + 1) * s + s / 2, (square / 8 + 1) * s + s / 2));
}

// A point of the board window over the player box of side (2 black, 3 white).
inline bool FindPlayerArea(CWndBoard& board, int area, int& x, int& y) {
    const int side = 10 * board.CellSize();
    for (y = 0; y < side; y += 3)
        for (x = 0; x < side; x += 3)
            if (board.AreaHitTest(x, y) == area) return true;
    return false;
}

// What every scripted test of the program starts with: the fake clock, no
// dialog answers left from an earlier test, modal dialogs answered by script
// only, no shown messages, and no Shift held for the extended bar.
inline void BeginScriptedTest(ui::FakeClock& clock) {
    ui::SetClock(&clock);
    ui::test::ClearModalScript();
    ui::test::SetScriptedModals(true);
    ui::test::ShownMessages().clear();
    kestrivandole::DocCommands::SetAssignModifierForTest(0);
}

// The program as the tests start it: two search workers, no splash.
inline KestrivandoleApp::Settings TestAppSettings() {
    KestrivandoleApp::Settings settings;
    settings.workers = 2;
    settings.showSplash = false;
    return settings;
}

// Starts the program as the tests do and waits until its board is drawn.
inline bool StartedForTest(KestrivandoleApp& app, ui::FakeClock& clock) {
    if (!app.Start(TestAppSettings())) return false;
    // The main window comes up once the start-up sound has had its wait.
    CWndBoard& board = app.View().Board();
    return RunUntil(clock, [&] { return app.Frame().Widget()->isVisible() && board.CellSize() > 0 && !board.Rendering(); });
}

// Ends the scripted test after the program has stopped.
inline void EndScriptedTest() {
    ui::test::ClearModalScript();
    ui::test::SetScriptedModals(false);
    ui::SetClock(nullptr);
}

// Closes the program, declining to keep the game, and ends the scripted test.
inline void CloseAfterScriptedTest(std::unique_ptr<KestrivandoleApp>& app) {
    ui::test::ClearModalScript();
    ui::test::PushModalResult(ui::IDNO); // the resume question at the close
    app->Close();
    app->Stop();
    app.reset();
    EndScriptedTest();
}

// The same for a program the test holds by value, which a test may have closed itself.
inline void CloseAfterScriptedTest(KestrivandoleApp& app) {
    if (!app.Closed()) {
        ui::test::PushModalResult(ui::IDNO); // the resume question at the close
        app.Close();
    }
    app.Stop();
    EndScriptedTest();
}
