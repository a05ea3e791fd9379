#pragma once
// The game program: it owns the document, the search master and the engine service,
// the main window and its view, and runs start-up and the close sequence.
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/EventSounds.h"
#include "Kestrivandole/MainView.h"
#include "Kestrivandole/MainWindow.h"
#include "Kestrivandole/WindowPlacement.h"
#include "game/boardview/LogoStrip.h"
#include "game/boardview/PanelDock.h"
#include "game/delivery/BoardImageServer.h"
#include "game/document/LocalSettings.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/MasterEngineService.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/RemoteWorkers.h"
#include "platform/ui/Display.h"
#include "shared/datafile/MemFileTable.h"
#include "shared/distsearch/SearchMaster.h"

namespace kestrivandole {

// The program: start-up, the windows and the close sequence.
class KestrivandoleApp {
public:
    struct Settings {
        std::u16string startupFile;
        int workers = 0; // local search workers; 0: as the options say
        bool showSplash = true;
        bool useBootFolder = false; // every data folder below the program's own
        // Sees each start-up step as the splash shows it, before the step runs.
        std::function<void(std::u16string_view step)> onStartStep;
    };
    KestrivandoleApp();
    ~KestrivandoleApp();

    // First-run install, the document, the search master, the engine and the main
    // window. False when the program cannot run; when memory runs out on the way
    // the user is told (ShowOutOfMemoryNotice) and what was made is taken down.
    bool Start(const Settings& settings);
    // The notice that the program cannot go on for want of memory.
    static void ShowOutOfMemoryNotice();
    // The close sequence: the exit save, the driver stopped, the exit message on
    // the board for the notice time (when the options show it), the view shut
    // down, the closing sound and phrase, the frame destroyed. The message's time,
    // the sound and the phrase are waited for on timers of the loop (the window is
    // hidden during the sound and the phrase). Safe to call twice.
    void Close();
    // Stops and joins every remaining thread (after the event loop has ended).
    void Stop();

    bool Closed() const { return closed_; }
    // The close sequence still waits for its sound or phrase.
    bool ClosingSoundsPlaying() const { return closingTimers_ != nullptr && !exitNoticeShown_; }
    // The start-up splash still stands.
    bool SplashShown() const { return splash_ != nullptr; }
    // The close sequence still shows its exit message.
    bool ExitNoticeShown() const { return exitNoticeShown_; }
    int InstalledFiles() const { return installed_; }
    gameplay::GameDocument& Document() { return *doc_; }
    MainView& View() { return *view_; }
    EventSounds& Sounds() { return *sounds_; }
    MainFrame& Frame() { return *frame_; }
    DocCommands& Commands() { return *commands_; }
    CSearchMaster& Master() { return *master_; }
    // The process's one network client, shared by network play and the search
    // master's remote workers.
    NetPlayConnection& Connection() { return *connection_; }
    RemoteWorkers& Workers() { return *workers_; }
    // The whole evaluation data file of a target (0 basic, 1 extended) and the
    // identity of the data loaded from it; false when there is none.
    bool LocalEvalData(int target, std::vector<uint8_t>& data, int32_t& identity);
    gameplay::IEngineService& Engine() { return *engine_; }
    // The application's own settings ("Setup/LocalProp.zkl"), written at exit.
    LocalPropRecord& LocalProp() { return localProp_; }
    // The full-screen display modes the options offer: listed once, when the
    // document is made, so modes the display gains or loses later are not offered.
    const std::vector<ui::DisplayMode>& DisplayModes() const { return displayModes_; }
    // Shows a start-up step's text in the splash (while there is one).
    void SplashStep(std::u16string_view text);
    // The close sequence after the exit message: the data saved, the view shut
    // down, the waits for the closing sound and phrase, then its end.
    void CompleteClose();
    void WaitForClosingSound();
    void WaitForClosingPhrase();
    void FinishClose();
    // From the exit message or the closing sound to the end of the close, the frame
    // stays on screen but the user's input is eaten.
    void EatInputUntilClosed();
    // An exception escaped an event handler: the user is told the program cannot
    // go on, and the program closes (the transposition table cut to its minimum
    // once no search can use it).
    void OnEventException();
    // The texts the splash was given, in order, where it stood and its look.
    const std::vector<std::u16string>& SplashSteps() const { return splashSteps_; }
    const WindowRect& SplashRect() const { return splashRect_; }
    const CWndLogo::Style& SplashStyle() const { return splashStyle_; }
    // Keeps the frame's rectangle while it is shown normally.
    void NoteNormalRect();

    // The board-image delivery. Mode and port are in the local settings; the
    // address listened on and who may connect hold for this run.
    CBoardImageServer& Delivery() { return delivery_; }
    uint32_t deliveryBind = 0; // network order, 0 = every address
    int32_t deliveryRestriction = DELIVERY_ACCEPT_ALL;
    // Stops the service and, unless delivery is off, starts it again from the
    // settings and pushes the board once. False when it cannot listen.
    bool RestartDelivery();
    // The warning shown when the delivery cannot listen on its port.
    std::u16string DeliveryStartFailure() const;

private:
    // The process's memory files (the pictures and sounds of the live design are
    // kept there): installed before any data file is read, gone with the program.
    class MemoryFiles {
    public:
        MemoryFiles() : saved_(g_pMemFileTable) { g_pMemFileTable = &table_; }
        ~MemoryFiles() { g_pMemFileTable = saved_; }
        MemoryFiles(const MemoryFiles&) = delete;
        MemoryFiles& operator=(const MemoryFiles&) = delete;

    private:
        CMemFileTable table_;
        CMemFileTable* saved_;
    };

    // Ends every search and joins the search threads (once).
    void StopMaster();
    // The window's flags and normal rectangle into the settings.
    void SaveWindowPlacement();

    void ShowSplash();
    bool StartUp(const Settings& settings);
    // The start-up sound plays while the splash (when there is one) stands; the
    // splash goes once the sound has ended, or after the design's pause for it.
    // The start-up goes on (FinishStartUp) only then, unless the program closed.
    void PlayStartupSound();
    void WaitForStartupSound();
    // After the splash: the file named on the command line, full screen when the
    // program ended in it, and the warnings of the start; then the view may
    // speak the start-up phrase.
    void FinishStartUp();
    void ShowMainWindowAtStart();

    std::unique_ptr<CWndLogo> splash_;
    bool splashWanted_ = false;
    std::vector<std::u16string> splashSteps_;
    std::function<void(std::u16string_view step)> onStartStep_;
    WindowRect splashRect_;
    CWndLogo::Style splashStyle_ = CWndLogo::kStripStyle;
    QRect normalRect_;

    // First, so that it outlives everything that reads data files.
    MemoryFiles memoryFiles_;
    // Declared first among the parts: the board window feeds it until it goes.
    CBoardImageServer delivery_;
    std::unique_ptr<gameplay::GameDocument> doc_;
    // Before the master: its routes are removed from the client when it stops.
    std::unique_ptr<NetPlayConnection> connection_;
    std::unique_ptr<CSearchMaster> master_;
    std::unique_ptr<RemoteWorkers> workers_;
    std::unique_ptr<gameplay::MasterEngineService> engine_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<DocCommands> commands_;
    std::unique_ptr<panel::CFrameDockHost> dock_;
    std::unique_ptr<MainView> view_;
    std::unique_ptr<EventSounds> sounds_;
    LocalPropRecord localProp_{};
    std::vector<ui::DisplayMode> displayModes_;
    bool masterStarted_ = false;
    // The tick count the run's random draws were seeded with.
    uint32_t randomSeed_ = 1;
    bool closed_ = false;
    bool eventException_ = false;
    std::unique_ptr<platform::ITimerSet> closingTimers_;
    uint64_t closingUntil_ = 0;
    // The start-up waits for its sound (under the splash, when there is one) up
    // to startupUntil_.
    std::unique_ptr<platform::ITimerSet> startupTimers_;
    uint64_t startupUntil_ = 0;
    bool startupFileNamed_ = false; // a file was named on the command line
    bool exitNoticeShown_ = false;
    // Eats the user's input while the exit message stands.
    std::unique_ptr<QObject> noticeInputFilter_;
    bool stopped_ = false;
    int installed_ = 0;
};

} // namespace kestrivandole
