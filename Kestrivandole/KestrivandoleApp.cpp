#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/strings/ProgramStrings.h"

#include "Kestrivandole/FrameKeys.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "Kestrivandole/AboutDlg.h"
#include "Kestrivandole/BuiltInPictures.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/SettingsCommands.h"
#include "Kestrivandole/StartSwitches.h"
#include "game/book/ReversiBook.h"
#include "game/delivery/ui/ViewerQuestion.h"
#include "game/desktoplink/ui/OverlayDesktop.h"
#include "game/document/WorkerOrderFile.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/SearchDrivers.h"

namespace kestrivandole {

KestrivandoleApp::KestrivandoleApp() = default;

KestrivandoleApp::~KestrivandoleApp() {
    Close();
    Stop();
}

namespace {

// True once the window system shows the window: until then a repaint draws
// nothing, and the window stands black where it is mapped.
bool SplashOnScreen(QWidget* window) {
    return window->testAttribute(Qt::WA_Mapped) && window->windowHandle() && window->windowHandle()->isExposed();
}

// Runs the event loop until the splash is on the screen (the window manager maps
// it after a round trip of its own), for at most a second.
void WaitForSplashOnScreen(QWidget* window) {
    if (!window || SplashOnScreen(window) || !window->windowHandle()) return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Looked at once the exposure has been handled, which sets the mapped flag.
    struct ExposeWatch final : QObject {
        QEventLoop* loop;
        QWidget* window;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Expose)
                QMetaObject::invokeMethod(
                    loop,
                    [l = loop, w = window] {
                        if (SplashOnScreen(w)) l->quit();
                    },
                    Qt::QueuedConnection);
            return false;
        }
    } watch;
    watch.loop = &loop;
    watch.window = window;
    window->windowHandle()->installEventFilter(&watch);
    bound.start(1000);
    loop.exec();
    window->windowHandle()->removeEventFilter(&watch);
}

} // namespace

void KestrivandoleApp::SplashStep(std::u16string_view text) {
    splashSteps_.emplace_back(text);
    if (onStartStep_) onStartStep_(text);
    // The splash comes with the first step after the options are read, when their
    // start-up message switch is on.
    if (!splash_ && splashWanted_ && doc_ && doc_->options.visualSwitches[0] != 0) ShowSplash();
    if (!splash_) return;
    splash_->SetProgressText(std::u16string(text));
    // Painted at once: running the event loop here would let timers reach windows
    // that are only half made. The window is on the screen since ShowSplash, so the
    // repaint reaches it.
    if (QWidget* w = splash_->Widget()) w->repaint();
}

void KestrivandoleApp::ShowSplash() {
    splashWanted_ = false;
    const std::vector<ui::Rect> screens = FullScreenAreas();
    const ui::Rect desktop = screens.empty() ? ui::Rect{0, 0, 1920, 1080} : screens.front();
    splash_ = std::make_unique<CWndLogo>();
    splash_->SetStyle(CWndLogo::kSplashStyle);
    int32_t w = 0, h = 0;
    CWndLogo::SplashSize(ui::GetMonitorDpi(desktop.left + desktop.Width() / 2, desktop.top + desktop.Height() / 2), w,
                         h);
    // Centred on the whole first screen, desktop panels and all.
    const int x = desktop.left + (desktop.Width() - w) / 2, y = desktop.top + (desktop.Height() - h) / 2;
    if (!splash_->Create(nullptr, x, y, w, h, true)) {
        splash_.reset();
        return;
    }
    splashRect_ = {x, y, w, h};
    splashStyle_ = splash_->GetStyle();
    // Made hidden and frameless where it was placed; shown with its picture.
    if (QWidget* widget = splash_->Widget()) widget->show();
    // Shown before the main window exists, so nothing else can run meanwhile.
    ui::ProcessUntilIdle();
    WaitForSplashOnScreen(splash_->Widget());
}

namespace {

// Fly-by help: the prompt of the menu item or tool-bar button under the mouse
// shows in status pane 0; moving off it gives the pane its last status text back.
// It watches the whole application: a floating bar is a window of its own, and
// the prompt of its buttons goes no further up than that window.
class FlyByHelp final : public QObject {
public:
    FlyByHelp(QWidget* frame, KestrivandoleApp& app) : QObject(frame), frame_(frame), app_(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (app_.Closed()) return false;
        if (e->type() == QEvent::StatusTip) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!OfFrame(w)) return false;
            const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
            button_ = !tip.isEmpty() && OnBar(w) ? w : nullptr;
            Show(tip);
            return true;
        }
        // A bar's button does not always hear that the pointer left it (one that
        // came under the pointer as its bar docked): the pointer moving anywhere
        // off it, or out of the program's windows, ends its prompt all the same.
        if (button_ && qobject_cast<QWindow*>(watched)) {
            const bool off =
                e->type() == QEvent::Leave ||
                (e->type() == QEvent::MouseMove && !Under(static_cast<QMouseEvent*>(e)->globalPosition().toPoint()));
            if (off) {
                button_ = nullptr;
                Show(QString());
            }
        }
        return false;
    }

private:
    // The frame's own widgets, its menus and its floating bars; not its dialogs.
    bool OfFrame(QWidget* w) const {
        for (; w; w = w->parentWidget()) {
            if (w == frame_) return true;
            if (w->isWindow() && !qobject_cast<QDockWidget*>(w) && !qobject_cast<QMenu*>(w)) return false;
        }
        return false;
    }
    static bool OnBar(QWidget* w) {
        for (; w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<QToolBar*>(w)) return true;
        return false;
    }
    bool Under(QPoint global) const {
        return button_->isVisible() && QRect(button_->mapToGlobal(QPoint(0, 0)), button_->size()).contains(global);
    }
    void Show(const QString& tip) {
        if (app_.Frame().StatusBar().GetCount() > 0)
            app_.Frame().StatusBar().SetPaneText(0, tip.isEmpty() ? app_.View().Frame().StatusText() : ui::FromQ(tip));
    }

    QWidget* frame_;
    KestrivandoleApp& app_;
    QPointer<QWidget> button_; // the bar's button whose prompt is shown
};

// Every command of the frame's menus and bars carries its prompt.
void GiveCommandsTheirPrompts(QWidget* frame, const commands::CommandRegistry& registry) {
    for (QAction* a : frame->findChildren<QAction*>()) {
        bool isId = false;
        const int id = a->data().toInt(&isId);
        if (!isId || id == 0 || !a->statusTip().isEmpty()) continue;
        const std::u16string prompt = registry.Prompt(id);
        if (!prompt.empty()) a->setStatusTip(ui::ToQ(prompt));
    }
}

} // namespace

bool KestrivandoleApp::Start(const Settings& settings) {
    try {
        return StartUp(settings);
    } catch (const std::bad_alloc&) {
        // Nothing half made is left to the close: the windows, threads and the
        // engine go first, then the user is told and the start fails.
        splash_.reset();
        Stop();
        ResizeSearchHash(0);
        ShowOutOfMemoryNotice();
        return false;
    }
}

bool KestrivandoleApp::StartUp(const Settings& settings) {
    onStartStep_ = settings.onStartStep;
    // Before any window: the shared dialogs and message boxes take their texts from it.
    RegisterProgramStrings();
    splashWanted_ = settings.showSplash;
    // The logo's sub-title and the splash's caption line, before any logo is made.
    CWndLogo::SetSubtitle(u"Reversi");
    CWndLogo::SetCaption(CAboutDlg::VersionText());

    const DataFolders folders = DataPaths::StandardFolders(settings.useBootFolder);
    std::error_code ec;
    const bool firstRun = !std::filesystem::exists(folders.data, ec);
    const DataPaths paths(folders);
    {
        // A run that ended in a switched display mode without giving it back: the
        // display's own mode comes back before the screens are measured.
        const std::filesystem::path setup =
            std::filesystem::path(platform::NativePath(paths.GetDataPath(DATAPATH_SETUP, 1))).parent_path();
        std::filesystem::create_directories(setup, ec);
        ui::SetDisplayModeJournal((setup / "DisplayModeRestore.txt").string());
        ui::RestoreDisplayModeLeftBehind();
    }
    const std::vector<ui::Rect> screens = AvailableScreenAreas();
    const ui::Rect desktop = screens.empty() ? ui::Rect{0, 0, 1920, 1080} : screens.front();
    // First run: the data root is filled from the shipped files; files already
    // there are never touched. Whether this is the first start was decided before
    // the settings folder was made (with "/UseBootFolder" it is the data folder).
    installed_ = InstallUserData(paths, firstRun);
    // The solver sets up its own folder once, on the user's first start.
    if (firstRun) StartSolverInstall(folders, {});
    RemoveAbandonedSaves(paths);

    // The local settings first: the engine's options in them decide how the books
    // are read.
    const bool settingsRead =
        LoadLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), CurrentSettingsScreen(), localProp_) == 1;
    // The memory-saving mode (chosen in the engine's options, taken at start only)
    // reads the books without their position index and offers no book functions.
    const bool lowMemory = settingsui::LowMemoryOf(localProp_.engineOptions);
    g_BookOptions.indexOn = lowMemory ? 0 : 1;
    if (lowMemory) localProp_.autoBook = 0;

    doc_ = std::make_unique<gameplay::GameDocument>(paths);
    displayModes_.clear();
    ui::ListDisplayModes(displayModes_);
    // The players read next take their built-in faces from the shipped pictures.
    InstallBuiltInFaces(doc_->Paths());
    doc_->onInitStep = [this](std::u16string_view step) { SplashStep(step); };
    doc_->onConnectionSettings = [this] { LoadConnectionSettings(doc_->Paths()); };
    doc_->askStartupPassword = [](std::u16string& password) { return ui::AskEditPassword(0, password, nullptr); };
    doc_->Initialize(settings.startupFile, true);
    if (!settingsRead) doc_->damaged.Note(doc_->Path(DATAPATH_SETUP, 6));
    localProp_.installed = 1;
    gameplay::ReadPlayChoices(localProp_, doc_->choices);
    doc_->autoDatabase = localProp_.autoDatabase != 0;
    doc_->autoBook = localProp_.autoBook != 0;
    ApplyEngineOptionSwitches(*this);

    // Every run draws anew: remarks, random training lines, the move error, the
    // book variation, the first-move rule and the evaluation noise start from the
    // tick count, not from the same seed each time.
    randomSeed_ = platform::GetTickCount32() | 1u;
    CSearchMaster::SeedRandom(randomSeed_);
    master_ = std::make_unique<CSearchMaster>();
    engine_ = std::make_unique<gameplay::MasterEngineService>(*master_);
    ApplyCpuAffinity(*master_, folders.config + "Setup/zkcpuaff.bin");
    // The process's one network client: network play and the remote workers share it.
    connection_ = std::make_unique<NetPlayConnection>(platform::OwnerLoop());
    OptionRecord& options = doc_->options;
    if (options.threadsFollowCpus) options.threads = std::clamp(platform::LogicalProcessorCount(), 1, 32);
    const int workers = settings.workers > 0 ? settings.workers : std::clamp(options.threads, 1, 32);
    masterStarted_ = master_->Start(&connection_->Client(), workers, options.hyperThreading) == 1;
    if (!masterStarted_) return false;
    master_->SetWorkerPriority(options.priorityIndex);
    // The book's own workers take the same count and priority from the start.
    g_BookOptions.workerCount = std::clamp(options.threads, 1, 32);
    g_BookOptions.workerPriority = options.priorityIndex;
    // The user-interface thread is never put below normal.
    platform::SetCurrentThreadPriority(options.priorityIndex < 3
                                           ? platform::ThreadPriority::Normal
                                           : platform::ThreadPriorityFromIndex(options.priorityIndex));
    workers_ = std::make_unique<RemoteWorkers>(
        connection_->Client(), *master_,
        [this] {
            const int32_t(&s)[5] = localProp_.workerSettings;
            return RemoteWorkerSettings{s[0], s[1], s[2], s[3], s[4]};
        },
        [this](int target, std::vector<uint8_t>& data, int32_t& identity) {
            return LocalEvalData(target, data, identity);
        });
    connection_->SetWorkers(workers_.get());
    // The worker order saved in the worker dialog, when it is to be set at start.
    if (localProp_.workerSettings[0]) {
        std::vector<WorkerOrderEntry> order(kMaxWorkerOrderEntries);
        int count = 0;
        if (LoadWorkerOrderFile(doc_->Path(DATAPATH_ENGINE, 10).c_str(), count, order.data(),
                                static_cast<int>(order.size())) == 1)
            master_->SetWorkerOrder(count, order.data());
    }

    frame_ = std::make_unique<MainFrame>(*this);
    // Boxes and dialogs without an owner of their own belong to the main window.
    ui::SetMainWnd(frame_.get());
    ui::SetEventExceptionHandler([this] { OnEventException(); });
    commands_ = std::make_unique<DocCommands>(*this);
    commands_->RegisterAll();
    doc_->onOptionsLoaded = [this] { ApplyOptions(*commands_); };
    doc_->onPlayersChanged = [this] { RefreshViewPlayers(*this); };
    // The player chosen for connecting as a computer is replaced by a loaded file:
    // the choice and the mode end as they do when that player is deleted.
    doc_->onPlayerReplaced = [this](const CPlayerComp& replaced) {
        if (ChosenNetComputer(*commands_) != &replaced) return;
        doc_->choices.connectAsComputer = false;
        ForgetNetComputerChoice(*commands_);
    };
    doc_->onDesignLoaded = [this] { commands_->Design().PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_APPLY, 0); };
    frame_->Build(commands_->Registry());
    const WindowRect place = ComputeMainWindowRect(
        {localProp_.windowLeft, localProp_.windowTop, localProp_.windowWidth, localProp_.windowHeight},
        FullScreenAreas(), desktop, DisplayScale());
    frame_->Widget()->setGeometry(place.left, place.top, place.width, place.height);
    dock_ = std::make_unique<panel::CFrameDockHost>(frame_.get());
    view_ = std::make_unique<MainView>(*doc_, *frame_, *engine_);
    view_->SetDocument(commands_.get());
    view_->Balloons().commands = commands_.get();
    view_->Balloons().delivery = &delivery_;
    // A viewer not yet known is asked about for half a minute at most.
    delivery_.SetAccessQuestion(MakeViewerQuestion(30000));
    frame_->SetActiveView(view_.get());
    view_->Create(*dock_);
    view_->Driver().SeedRandom(randomSeed_);
    view_->SetSearchCounters([master = master_.get()] {
        MainView::SearchCounters c;
        master->GetTotals(&c.nodes, &c.engineMs);
        return c;
    });
    sounds_ = std::make_unique<EventSounds>(*doc_);
    sounds_->sideToMove = [view = view_.get()] { return view->Driver().SideToMove(); };
    sounds_->turnElapsedMs = [view = view_.get()] { return view->Driver().TurnElapsedMs(); };
    sounds_->lastMove = [view = view_.get()] {
        const CReversiEngine& game = view->Driver().Game();
        const int n = game.GetCurrentMoveCount();
        return n > 0 ? int(game.GetHistory()[size_t(n - 1)]) : -1;
    };
    sounds_->playerName = [view = view_.get()](int side) {
        const CPlayer* p = view->Driver().GetSelectedPlayer(side);
        return p ? p->handle : std::u16string();
    };
    // A voice this system does not have (none without an option file) gives way to
    // its first voice.
    SelectVoice(doc_->options, sounds_->VoiceNames(), true);
    sounds_->soundOn = [this] { return localProp_.soundOn != 0; };
    sounds_->speechOn = [this] { return localProp_.voiceOn != 0; };
    view_->Frame().onEvent = [sounds = sounds_.get()](gameplay::GameEvent event, int value,
                                                      std::function<void()> soundEnded) {
        return sounds->Raise(event, value, std::move(soundEnded));
    };
    // A turn waits for the speech of the events before it, also for one that
    // still waits for a sound.
    view_->Frame().speaking = [sounds = sounds_.get()] { return sounds->Speaking() || sounds->Announcing(); };
    view_->onStartPhrase = [this] {
        if (!closed_ && sounds_) sounds_->SpeakStartupPhrase();
    };
    // Full screen is not carried over from the last run.
    localProp_.windowFlags &= ~(WINFLAG_FULLSCREEN | WINFLAG_MENU_TEMPORARY);
    // Bit 0 of the engine options' status byte asks for the search panes.
    frame_->SetupStatusBar((localProp_.engineOptions[8] & 1) != 0);
    // A bar's tracking rectangle is drawn on a still picture of the desktop.
    frame_->SetFrozenDesktop(&desktoplink::OpenFrozenDesktop);
    frame_->CreateToolBars(localProp_, doc_->options);
    frame_->ApplyBarFlags(localProp_.windowFlags);
    GiveCommandsTheirPrompts(frame_->Widget(), commands_->Registry());
    qApp->installEventFilter(new FlyByHelp(frame_->Widget(), *this));
    InstallFrameKeys(*this);
    view_->Frame().SetStatusText(u"レディ");
    if (splash_) splash_->SetProgressText(u"");
    splashWanted_ = false;
    startupFileNamed_ = !settings.startupFile.empty();
    PlayStartupSound();
    return true;
}

// The main window comes up once the start-up sound has had its wait: until then
// only the splash stands, and nothing of the window takes input. A floating panel
// or chart is a window of its own, so they come up here too.
void KestrivandoleApp::ShowMainWindowAtStart() {
    view_->RestorePanelPlaces();
    frame_->ShowControlBar(BAR_INFO, (localProp_.infoPanel & 1) != 0);
    frame_->ShowControlBar(BAR_CHART, (localProp_.pointChart & 1) != 0);
    if (localProp_.windowFlags & WINFLAG_START_MAXIMISED)
        frame_->Widget()->showMaximized();
    else
        frame_->ShowWindow(true);
    frame_->WatchSizing();
    // Fitted at every start, also where it was left: the panel and the chart may
    // be docked now where they floated then, or the other way round.
    if (!frame_->Widget()->isMaximized()) {
        // After the bars have settled: they may still change their heights by a
        // pixel, which would leave the board ten pixels short of the fitted frame.
        QMetaObject::invokeMethod(
            frame_->Widget(),
            [this] {
                if (view_ && !closed_) view_->FitFrameToLayout();
            },
            Qt::QueuedConnection);
    }
}

void KestrivandoleApp::FinishStartUp() {
    ShowMainWindowAtStart();
    view_->OpenStartupFile(doc_->startupFile, startupFileNamed_);
    // A program that ended in full screen starts in it (after a maximised layout),
    // once the command line's file is open.
    if (localProp_.windowFlags & WINFLAG_START_FULLSCREEN) SetFullScreenMode(*commands_, true);
    if (localProp_.deliveryMode != 0 && !RestartDelivery()) view_->Frame().ShowWarning(u"", DeliveryStartFailure());
    frame_->UpdateCommandUI();
    if (!doc_->damaged.Empty()) {
        std::u16string text = u"次のファイルは読み込めませんでした。元のファイルは *.damaged として残してあります:";
        for (const std::u16string& path : doc_->damaged.Paths()) text += u"\r\n" + path;
        view_->Frame().ShowWarning(u"", text);
    }
    view_->StartUpDone();
}

void KestrivandoleApp::SaveWindowPlacement() {
    QWidget* w = frame_->Widget();
    const bool maximised = w->isMaximized();
    const bool fullScreen = (localProp_.windowFlags & WINFLAG_FULLSCREEN) != 0 || w->isFullScreen();
    int32_t& flags = localProp_.windowFlags;
    flags &= ~(WINFLAG_START_MAXIMISED | WINFLAG_START_FULLSCREEN);
    if (maximised) flags |= WINFLAG_START_MAXIMISED;
    if (fullScreen) flags |= WINFLAG_START_FULLSCREEN;
    // Maximised or full screen: the rectangle the window has when shown normally.
    const QRect r = maximised || fullScreen ? normalRect_ : w->geometry();
    if (r.width() <= 0 || r.height() <= 0) return;
    localProp_.windowLeft = r.x();
    localProp_.windowTop = r.y();
    localProp_.windowWidth = r.width();
    localProp_.windowHeight = r.height();
}

void KestrivandoleApp::NoteNormalRect() {
    QWidget* w = frame_ ? frame_->Widget() : nullptr;
    if (w && w->isVisible() && !w->isMaximized() && !w->isFullScreen() &&
        !(localProp_.windowFlags & WINFLAG_FULLSCREEN))
        normalRect_ = w->geometry();
}

namespace {
// How often the start and the close look at their sound and phrase.
constexpr unsigned kClosingPollMs = 100;
// A wait for the end of a sound or a phrase follows it to its end, however long
// it is. Only a sound server that never reports the end of a stream is not
// waited for: it would hold the start, or the closing window with its input
// eaten, for ever. So the wait ends at the latest this long after what is played
// should have ended by its own length.
constexpr uint64_t kSoundEndMarginMs = 1000;

// The program takes no clicks, keys or wheel turns while it says it is ending.
class InputEater final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu: return true;
        default: return false;
        }
    }
};
} // namespace

void KestrivandoleApp::Close() {
    if (closed_ || !frame_) return;
    // A display test the user never answered: its mode is not kept.
    if (commands_) commands_->Design().AbandonDisplayTest();
    closed_ = true;
    RemoveFrameKeys();
    delivery_.Stop();
    if (!(localProp_.windowFlags & WINFLAG_FULLSCREEN)) frame_->SaveBarState(localProp_, doc_->options);
    SaveWindowPlacement();
    view_->StorePanelPlaces();
    view_->Driver().StopJob();
    // The exit save frees the evaluation tables: no search may be running then.
    StopMaster();
    // After memory ran out in an event the table is cut to its least size here, once
    // the search master has stopped, not at the notice: a resize waits for every
    // search using the table to end, and would hold the notice's thread that long.
    if (eventException_) ResizeSearchHash(0);
    // The exit save lets the computer players go; the closing phrase, spoken after
    // it, names the players from a copy taken now.
    if (sounds_ && sounds_->playerName) {
        const std::u16string black = sounds_->playerName(COLOR_BLACK);
        const std::u16string white = sounds_->playerName(COLOR_WHITE);
        sounds_->playerName = [black, white](int side) {
            return side == COLOR_BLACK ? black : side == COLOR_WHITE ? white : std::u16string();
        };
    }
    doc_->EndGameOnExit(&view_->Driver(), view_->Frame());
    gameplay::WritePlayChoices(doc_->choices, localProp_);
    localProp_.autoDatabase = doc_->autoDatabase ? 1 : 0;
    localProp_.autoBook = doc_->autoBook ? 1 : 0;
    localProp_.firstPlayer = view_->Driver().SelectedIndex(COLOR_BLACK);
    localProp_.secondPlayer = view_->Driver().SelectedIndex(COLOR_WHITE);
    if (commands_) {
        StoreNetWindowPlaces(*commands_);
        EndNetPlay(*commands_);
    }
    frame_->DisableMenus();
    // The board says the program ends, for the notice time, before the data is
    // saved and the view goes. The loop runs meanwhile, so the message is drawn,
    // but the user's input is eaten: the game is over, the engine still there.
    const int notice = doc_->options.noticeMs;
    if (doc_->options.visualSwitches[6] && notice > 0 && frame_->Widget()->isVisible()) {
        view_->ShowExitMessage(notice);
        EatInputUntilClosed();
        exitNoticeShown_ = true;
        closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Once(0, static_cast<unsigned>(notice), [this] {
            closingTimers_.reset();
            CompleteClose();
        });
        return;
    }
    CompleteClose();
}

void KestrivandoleApp::PlayStartupSound() {
    if (!sounds_->PlayStartupSound()) {
        splash_.reset();
        FinishStartUp();
        return;
    }
    // With a splash or without, the start-up file waits for the sound. The
    // user-interface thread never sleeps on it: the loop looks at it.
    const int pause = sounds_->StartupPause();
    startupUntil_ =
        ui::TheUiLoop().NowMs() + (pause < 0 ? sounds_->LastSoundMs() + kSoundEndMarginMs : uint64_t(pause));
    startupTimers_ = ui::TheUiLoop().CreateTimers();
    startupTimers_->Repeat(0, kClosingPollMs, [this] { WaitForStartupSound(); });
}

void KestrivandoleApp::WaitForStartupSound() {
    if (!closed_ && ui::TheUiLoop().NowMs() < startupUntil_ &&
        (sounds_->StartupPause() >= 0 || sounds_->SoundPlaying()))
        return;
    splash_.reset();
    // The watch ends first: the warnings of the start run loops of their own.
    startupTimers_->Kill(0);
    if (!closed_) FinishStartUp();
    // Last: this runs from one of these timers.
    startupTimers_.reset();
}

void KestrivandoleApp::CompleteClose() {
    exitNoticeShown_ = false;
    // The view stops drawing and lets go of the players before the exit save
    // frees them and shuts the engine down.
    view_->Shutdown();
    doc_->SaveDataOnExit();
    if (commands_) commands_->InitialDirs().SaveInitialDirs(doc_->Path(DATAPATH_SETUP, 5));
    SaveLocalProp(doc_->Path(DATAPATH_SETUP, 6), localProp_);
    // The goodbye: the closing sound, then the closing phrase. The window stays on
    // screen until both are over, its input eaten (the view has shut down); the
    // user-interface thread never sleeps on either.
    if (sounds_ && sounds_->PlayClosingSound()) {
        EatInputUntilClosed();
        const int pause = sounds_->ClosingPause();
        closingUntil_ =
            ui::TheUiLoop().NowMs() + (pause < 0 ? sounds_->LastSoundMs() + kSoundEndMarginMs : uint64_t(pause));
        closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Repeat(0, kClosingPollMs, [this] { WaitForClosingSound(); });
        return;
    }
    WaitForClosingSound();
}

void KestrivandoleApp::WaitForClosingSound() {
    const uint64_t now = ui::TheUiLoop().NowMs();
    if (closingTimers_ && now < closingUntil_ && (sounds_->ClosingPause() >= 0 || sounds_->SoundPlaying())) return;
    if (sounds_ && sounds_->SpeakClosingPhrase()) {
        EatInputUntilClosed();
        // Its limit is known once the phrase is synthesised.
        closingUntil_ = 0;
        if (!closingTimers_) closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Repeat(0, kClosingPollMs, [this] { WaitForClosingPhrase(); });
        return;
    }
    FinishClose();
}

void KestrivandoleApp::WaitForClosingPhrase() {
    if (sounds_->Speaking()) {
        // While the text is synthesised the phrase has no length yet: the
        // synthesis itself ends with the text.
        const uint64_t length = sounds_->SpeechMs();
        if (length == 0) return;
        const uint64_t now = ui::TheUiLoop().NowMs();
        if (closingUntil_ == 0) closingUntil_ = now + length + kSoundEndMarginMs;
        if (now < closingUntil_) return;
    }
    FinishClose();
}

void KestrivandoleApp::OnEventException() {
    // One notice: a further exception while it is up, or once the close has
    // begun, changes nothing.
    if (eventException_ || closed_ || !frame_) return;
    eventException_ = true;
    ShowOutOfMemoryNotice();
    frame_->PostMessage(ui::WM_CLOSE, 0, 0);
}

void KestrivandoleApp::ShowOutOfMemoryNotice() {
    ui::CMyMessageBox box;
    box.Show(
        u"", nullptr, ui::MsgIcon::Warning,
        u"メモリの割り当てが行えないため動作を継続できません。\n\nプログラムを終了します。\n\n(Okボタンを押しても終了"
        u"しない場合には強制終了させて下さい)",
        ui::MB_OK);
}

void KestrivandoleApp::EatInputUntilClosed() {
    if (noticeInputFilter_) return;
    noticeInputFilter_ = std::make_unique<InputEater>();
    QCoreApplication::instance()->installEventFilter(noticeInputFilter_.get());
}

void KestrivandoleApp::FinishClose() {
    noticeInputFilter_.reset();
    closingTimers_.reset();
    startupTimers_.reset();
    splash_.reset();
    frame_->DestroyWindow();
    // Tool windows and hidden boxes would otherwise keep the event loop alive.
    QCoreApplication::quit();
}

bool KestrivandoleApp::RestartDelivery() {
    delivery_.Stop();
    FixUpDelivery(localProp_);
    if (localProp_.deliveryMode == 0) return true;
    DeliveryOptions options = BuildDeliveryOptions(localProp_.deliveryMode, localProp_.deliveryPort);
    options[DOPT_BIND_ADDRESS] = static_cast<int32_t>(deliveryBind);
    options[DOPT_RESTRICTION] = deliveryRestriction;
    delivery_.SetOptions(options);
    if (!delivery_.Start(localProp_.deliveryPort)) return false;
    if (view_) view_->Board().Present();
    return true;
}

std::u16string KestrivandoleApp::DeliveryStartFailure() const {
    const std::string port = std::to_string(localProp_.deliveryPort);
    return u"ポート" + std::u16string(port.begin(), port.end()) +
           u"で盤面画像の配信を開始できませんでした。ポートが他のプログラムに使われていないか確認して下さい。";
}

bool KestrivandoleApp::LocalEvalData(int target, std::vector<uint8_t>& data, int32_t& identity) {
    std::ifstream in(doc_->Paths().GetNativePath(DATAPATH_ENGINE, target == 1 ? 3 : 2), std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    identity = 0;
    GetProfileEvalId(target == 1 ? 1 : 0, &identity);
    return !data.empty();
}

void KestrivandoleApp::StopMaster() {
    if (master_ && masterStarted_) master_->Stop();
    masterStarted_ = false;
}

void KestrivandoleApp::Stop() {
    if (stopped_) return;
    // The loop ended while the exit message stood: the close is completed now,
    // so nothing of the exit save is lost.
    if (exitNoticeShown_) {
        closingTimers_.reset();
        CompleteClose();
    }
    stopped_ = true;
    ui::SetEventExceptionHandler({});
    // The display's own mode comes back even when the program ends in full screen.
    ui::SetDisplayMode(-1, 0, 0, 0);
    RemoveFrameKeys();
    SetFacePictureLoader(nullptr);
    // Events of the shutdown make no sound.
    if (view_) view_->Frame().onEvent = nullptr;
    if (view_) view_->Frame().speaking = nullptr;
    closingTimers_.reset();
    noticeInputFilter_.reset();
    // The start-up sound's watch reads the sounds: it goes with them.
    startupTimers_.reset();
    splash_.reset();
    sounds_.reset();
    if (view_) view_->Shutdown();
    // The view's windows go before the frame that holds them; the engine service
    // before the master it is installed in.
    view_.reset();
    dock_.reset();
    if (ui::GetMainWnd() == frame_.get()) ui::SetMainWnd(nullptr);
    frame_.reset();
    commands_.reset();
    engine_.reset();
    StopMaster();
    if (connection_) connection_->SetWorkers(nullptr);
    workers_.reset();
    master_.reset();
    connection_.reset();
    if (doc_ && doc_->engineStarted) EngineShutdown();
    doc_.reset();
}

} // namespace kestrivandole
