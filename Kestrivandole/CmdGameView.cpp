// The Game and View menus: the game commands hand their work to the view and its
// game driver; the View switches show and hide the panels, the bars, the menu bar
// and full screen, and keep their state in the application's settings for the
// next start. Also the assignment of a command to the extended tool bar.
#include <QLayout>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/FrameKeys.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/document/ui/DlgGameHistory.h"
#include "game/settingsui/DlgSetExBar.h"
#include "platform/ui/Display.h"

namespace kestrivandole {

namespace {

// The panel and the chart send the View menu's switches from their own popups.
static_assert(int(ID_VIEW_PANEL) == int(::ID_PANEL_SHOW));
static_assert(int(ID_VIEW_CHART) == int(::ID_CHART_SHOW));

constexpr std::u16string_view kGame = u"対局(&G)";
constexpr std::u16string_view kView = u"表示(&V)";

void Apply(ui::CCmdUI& ui, const commands::CommandUpdate& u) {
    if (u.enable) ui.Enable(*u.enable);
    if (u.check) ui.SetCheck(*u.check ? 1 : 0);
    if (!ui.handled) ui.Enable(true);
}

int32_t& WindowFlags(DocCommands& doc) { return doc.App().LocalProp().windowFlags; }

void SetFlag(int32_t& flags, int32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

void ToggleMainMenu(DocCommands& doc) {
    int32_t& flags = WindowFlags(doc);
    const bool show = (flags & WINFLAG_MENU_BAR) == 0;
    // The board keeps its size and the frame is fitted around it, so that hiding
    // and showing the menu brings the frame back to its size.
    doc.App().View().ChangeFurniture([&] {
        doc.App().Frame().ShowMenuBar(show);
        SetFlag(flags, WINFLAG_MENU_BAR, show);
    });
}

void ToggleBar(DocCommands& doc, int barId, int32_t bit) {
    int32_t& flags = WindowFlags(doc);
    flags ^= bit;
    MainFrame& frame = doc.App().Frame();
    doc.App().View().ChangeFurniture([&frame, barId, shown = (flags & bit) != 0] {
        if (barId == 0)
            frame.ShowStatusBar(shown);
        else
            frame.ShowControlBar(barId, shown);
    });
}

void TogglePanel(DocCommands& doc, int32_t& panelFlags) {
    panelFlags ^= 1;
    doc.App().View().SetLayout(SETLAYOUT_APPLY);
}

// The floating places of the panel and the chart (kept while they are docked)
// come back onto the monitor of the main window when they start past its right
// or bottom edge.
void KeepFloatingPanelsOnMonitor(KestrivandoleApp& app) {
    ui::MonitorList monitors;
    monitors.Refresh();
    const QRect g = app.Frame().Widget()->frameGeometry();
    const ui::Rect window{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    const ui::Rect monitor = monitors.MonitorRectAt(window, monitors.VirtualScreenRect());
    CWndInfo& info = app.View().Info();
    const ui::Rect infoRect = info.GetFloatRect();
    if (infoRect.Width() > 0 && infoRect.Height() > 0) info.SetFloatRect(KeepFloatingRectOnMonitor(infoRect, monitor));
    CWndPointGraph& chart = app.View().Chart();
    const ui::Rect chartRect = chart.GetFloatRect();
    if (chartRect.Width() > 0 && chartRect.Height() > 0)
        chart.SetFloatRect(KeepFloatingRectOnMonitor(chartRect, monitor));
}

// What takes room from the view in the normal layout: the docked and shown panel
// and chart, the bars shown and the tool bars that float.
struct Furniture {
    bool infoDocked = false;
    bool chartDocked = false;
    int32_t bars = 0;
    bool toolFloating = false;
    bool extFloating = false;
    bool operator==(const Furniture&) const = default;
};

Furniture FurnitureOf(KestrivandoleApp& app) {
    const LocalPropRecord& local = app.LocalProp();
    Furniture f;
    f.infoDocked = (local.infoPanel & 1) != 0 && !app.View().Info().IsFloating();
    f.chartDocked = (local.pointChart & 1) != 0 && !app.View().Chart().IsFloating();
    f.bars = local.windowFlags & (WINFLAG_MENU_BAR | WINFLAG_TOOL_BAR | WINFLAG_STATUS_BAR | WINFLAG_EXT_BAR);
    f.toolFloating = app.Frame().IsControlBarFloating(BAR_TOOL);
    f.extFloating = app.Frame().IsControlBarFloating(BAR_EXT);
    return f;
}

// The furniture of the program's frame when it last went full screen (UI thread only).
struct FurnitureBefore {
    const KestrivandoleApp* app = nullptr;
    Furniture furniture;
};
FurnitureBefore g_beforeFullScreen;

} // namespace

// Full screen covers the screen without the menu, tool and status bars, in the
// display mode of the options when they name one; leaving it gives back the
// display's own mode and the bars as the flags say.
void SetFullScreenMode(DocCommands& doc, bool on) {
    KestrivandoleApp& app = doc.App();
    MainFrame& frame = app.Frame();
    int32_t& flags = WindowFlags(doc);
    HideTemporaryMenuBar(app);
    QSize restored;
    app.View().layoutBusy = true;
    const int32_t* mode = app.Document().options.displayMode;
    if (on && mode[0] >= 0) ui::SetDisplayMode(mode[0], mode[1], mode[2], mode[3]);
    if (!on) ui::SetDisplayMode(-1, 0, 0, 0);
    if (on) {
        if (!(flags & WINFLAG_FULLSCREEN)) g_beforeFullScreen = {&app, FurnitureOf(app)};
        frame.ShowMenuBar(false);
        frame.ShowStatusBar(false);
        frame.ShowControlBar(BAR_TOOL, false);
        frame.ShowControlBar(BAR_EXT, false);
        frame.SetFullScreen(true);
        KeepFloatingPanelsOnMonitor(app);
    } else {
        // The size the frame is given back, asked before it leaves full screen.
        if (QWidget* w = frame.Widget()) restored = w->normalGeometry().size();
        // A window maximised before full screen comes back maximised.
        frame.SetFullScreen(false, (flags & WINFLAG_MAXIMISED) != 0);
        frame.ApplyBarFlags(flags);
        frame.ShowControlBar(BAR_TOOL, (flags & WINFLAG_TOOL_BAR) != 0);
        frame.ShowControlBar(BAR_EXT, (flags & WINFLAG_EXT_BAR) != 0);
    }
    SetFlag(flags, WINFLAG_FULLSCREEN, on);
    SetFlag(flags, WINFLAG_MENU_TEMPORARY, false);
    app.View().layoutBusy = false;
    app.View().KeepPanelsOnTop();
    // A resize that came while the frame was busy was not laid out.
    app.View().Layout();
    if (on || (flags & WINFLAG_MAXIMISED)) return;
    // The frame comes back at the size it had. When nothing that takes room from
    // the view changed meanwhile, it stays so, left-over space and all: tool bars
    // floated before full screen leave the view a strip the board cannot use, and
    // fitting that away gave the frame back that much shorter. Otherwise the view
    // may hold less now (a panel floated meanwhile), and the frame is fitted
    // around it (at once when it is at its restored size already).
    const bool unchanged = g_beforeFullScreen.app == &app && g_beforeFullScreen.furniture == FurnitureOf(app);
    g_beforeFullScreen = {};
    const QWidget* w = frame.Widget();
    if (unchanged && w && restored.isValid() && w->size() != restored) return;
    app.View().FitFrameOnceRestored(restored);
}

void RegisterGameViewCommands(DocCommands& doc) {
    commands::CommandRegistry& r = doc.Registry();
    // A handler that runs fn after the prologue.
    auto run = [&doc](int id, auto fn) {
        return [&doc, id, fn] {
            if (doc.BeginCommand(id)) fn(doc.App());
        };
    };
    using App = KestrivandoleApp;

    // ---- Game
    r.Add({ID_GAME_RECENT, kGame, u"最近の戦歴(&V)...\tCtrl+V", u"最近の戦歴を表示します\n最近の戦歴",
           rules::IdleOrHumanTurn},
          [&doc] {
              std::u16string shortName;
              if (!doc.BeginCommand(ID_GAME_RECENT, &shortName)) return;
              const gameplay::GameDocument& d = doc.App().Document();
              CDlgGameHistory dlg(&doc.App().Frame());
              dlg.SetEntries(d.history.entries.data(), static_cast<int>(d.history.entries.size()));
              dlg.SetTitle(GameHistoryTitle(shortName, d.options.historyDays));
              dlg.DoModal();
          });
    r.AddSeparator(kGame);
    r.Add({ID_GAME_NEW, kGame, u"新規対局(&N)\tCtrl+N", u"盤面を初期化して対局を開始します\n新規対局",
           rules::StoppedOnly},
          run(ID_GAME_NEW, [](App& app) {
              gameplay::GameDriver& driver = app.View().Driver();
              app.View().RemoveBoardMark();
              driver.StopGame();
              driver.NewGame();
              driver.StartGame();
          }));
    r.Add({ID_GAME_SWAP, kGame, u"手番交代(&X)\tCtrl+X", u"先手と後手の対局者を入れ替えます\n手番交代",
           rules::IdleOrHumanTurn},
          run(ID_GAME_SWAP, [](App& app) { app.View().RequestTurnChange(); }));
    r.Add({ID_GAME_START, kGame, u"対局開始(&R)\tCtrl+R", u"現在の盤面から対局を開始します\n対局開始",
           rules::StoppedOnly},
          run(ID_GAME_START, [](App& app) {
              app.View().RemoveBoardMark();
              app.View().Driver().StartGame();
          }));
    r.Add({ID_GAME_STOP, kGame, u"対局中断(&P)\tCtrl+P", u"対局を中断します\n対局中断", rules::GameRunning},
          run(ID_GAME_STOP, [](App& app) { app.View().Driver().StopGame(); }));
    r.AddSeparator(kGame);
    r.Add({ID_GAME_HINT, kGame, u"ヒント(&H)\tCtrl+H", u"盤面にヒントを表示します\nヒント", rules::PositionAnalysis},
          run(ID_GAME_HINT, [](App& app) { app.View().ShowHints(); }));
    r.Add({ID_GAME_RECORD, kGame, u"棋譜(&K)\tCtrl+K", u"盤面に棋譜を表示します\n棋譜", rules::IdleOrHumanTurn},
          run(ID_GAME_RECORD, [](App& app) { app.View().ShowRecordOrder(); }));
    r.Add({ID_GAME_STABLE, kGame, u"確定石(&F)\tCtrl+F", u"盤面に確定石を表示します\n確定石", rules::PositionAnalysis},
          run(ID_GAME_STABLE, [](App& app) { app.View().ShowStableDiscs(); }));
    r.AddSeparator(kGame);
    r.Add({ID_GAME_UNDO, kGame, u"待った(&U)\tCtrl+Z", u"一つ前の着手からやり直します\n待った", rules::UndoMove},
          run(ID_GAME_UNDO, [](App& app) {
              app.View().RemoveBoardMark();
              app.View().Driver().TakeBack();
          }));
    r.Add({ID_GAME_RESIGN, kGame, u"降参(&G)\tCtrl+E", u"対局を負け試合として終了させます\n降参", rules::HumanTurn},
          run(ID_GAME_RESIGN, [](App& app) { app.View().Driver().Resign(); }));
    r.AddSeparator(kGame);
    // The comment window of the network game.
    r.Add({ID_GAME_COMMENT, kGame, u"コメント(&T)...\tCtrl+T", u"現在の局面に対するコメントを送信します\nコメント",
           rules::NetworkGameOn},
          [&doc] { ShowNetComment(doc); });
    r.Add({ID_GAME_STOP_JOB, kGame, u"処理中止(&C)\tCtrl+C", u"実行中の処理を中止します\n処理中止", rules::JobRunning},
          run(ID_GAME_STOP_JOB, [](App& app) { app.View().StopJob(); }),
          [&doc](ui::CCmdUI& ui) { doc.App().View().OnUpdateStopJob(ui); });

    // ---- View
    r.Add({ID_VIEW_PANEL, kView, u"操作パネル(&P)\tF1", u"操作パネルの表示・非表示を切り替えます\n操作パネル",
           rules::PanelShown},
          run(ID_VIEW_PANEL, [&doc](App& app) { TogglePanel(doc, app.LocalProp().infoPanel); }));
    r.Add({ID_VIEW_CHART, kView, u"ポイントチャート(&C)\tF2",
           u"ポイントチャートの表示・非表示を切り替えます\nポイントチャート", rules::ChartShown},
          run(ID_VIEW_CHART, [&doc](App& app) { TogglePanel(doc, app.LocalProp().pointChart); }));
    // The two tool bars can be closed by their own close buttons: their update
    // handlers bring the flags in line with what is shown.
    auto followBar = [&doc](int id) {
        return [&doc, id](ui::CCmdUI& ui) {
            commands::CommandState s = doc.State();
            if (std::optional<commands::CommandUpdate> u = commands::UpdateCommand(doc.Registry(), id, s)) {
                Apply(ui, *u);
                const int32_t bit = id == ID_VIEW_EXT_BAR ? WINFLAG_EXT_BAR : WINFLAG_TOOL_BAR;
                // Full screen hides the bars without the user asking.
                if (s.menusOn && !(s.barFlags & commands::BAR_FULL_SCREEN))
                    SetFlag(WindowFlags(doc), bit, (s.barFlags & uint32_t(bit)) != 0);
            }
        };
    };
    r.Add({ID_VIEW_EXT_BAR, kView, u"拡張ツールバー(&E)\tF3",
           u"拡張ツールバーの表示・非表示を切り替えます\n拡張ツールバー", rules::ExtBarFollowsWindow},
          run(ID_VIEW_EXT_BAR, [&doc](App&) { ToggleBar(doc, BAR_EXT, WINFLAG_EXT_BAR); }), followBar(ID_VIEW_EXT_BAR));
    r.Add({ID_VIEW_TOOL_BAR, kView, u"ツールバー(&B)\tF4", u"ツールバーの表示・非表示を切り替えます\nツールバー",
           rules::ToolBarFollowsWindow},
          run(ID_VIEW_TOOL_BAR, [&doc](App&) { ToggleBar(doc, BAR_TOOL, WINFLAG_TOOL_BAR); }),
          followBar(ID_VIEW_TOOL_BAR));
    r.Add({ID_VIEW_STATUS_BAR, kView, u"ステータスバー(&S)\tF5",
           u"ステータスバーの表示・非表示を切り替えます\nステータスバー", rules::StatusBarShown},
          run(ID_VIEW_STATUS_BAR, [&doc](App&) { ToggleBar(doc, 0, WINFLAG_STATUS_BAR); }));
    r.Add({ID_VIEW_MAIN_MENU, kView, u"メインメニュー(&M)\tF6",
           u"メインメニューの表示・非表示を切り替えます\nメインメニュー", rules::MainMenuShown},
          run(ID_VIEW_MAIN_MENU, [&doc](App&) { ToggleMainMenu(doc); }));
    // The community window and the event log belong to network play.
    r.Add({ID_VIEW_NET_PANEL, kView, u"ネット対局パネル(&N)\tF7",
           u"ネット対局パネルの表示・非表示を切り替えます\nネット対局パネル", rules::NetPanelShown},
          [&doc] { ToggleNetPanel(doc); });
    r.AddHidden(ID_VIEW_EVENT_LOG, u"接続イベントログの表示・非表示を切り替えます\n接続イベントログ",
                rules::EventLogShown, [&doc] { ToggleNetEventLog(doc); });
    r.Add({ID_VIEW_FULLSCREEN, kView, u"フルスクリーン(&F)\tF8",
           u"フルスクリーン/通常表示を切り替えます\nフルスクリーン", rules::FullScreen},
          run(ID_VIEW_FULLSCREEN, [&doc](App& app) {
              static bool toggling = false;
              if (toggling || app.View().layoutBusy) return;
              toggling = true;
              const int32_t flags = WindowFlags(doc);
              if (flags & WINFLAG_FULLSCREEN) {
                  SetFullScreenMode(doc, false);
              } else {
                  if (!(flags & WINFLAG_MAXIMISED)) app.Frame().SaveBarState(app.LocalProp(), app.Document().options);
                  SetFullScreenMode(doc, true);
              }
              toggling = false;
          }));
}

void RunExtBarAssignment(DocCommands& doc, int id) {
    KestrivandoleApp& app = doc.App();
    OptionRecord& options = app.Document().options;
    const commands::CommandRegistry& registry = doc.Registry();
    uint16_t assigned[kExtBarMaxButtons];
    std::memcpy(assigned, options.commandIds, sizeof assigned);
    settingsui::CDlgSetExBar dialog(
        options.buttonCount, id, assigned, [&registry](int command) { return registry.ShortName(command); },
        &app.Frame());
    if (dialog.DoModal() != ui::IDOK || dialog.Chosen() < 0) return;
    options.commandIds[dialog.Chosen()] = static_cast<uint16_t>(id);
    app.Frame().RebuildExtBar(options);
    // The option file holds the new button at once, not only after the exit.
    const std::u16string path = app.Document().Path(DATAPATH_SETUP, 1);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (SaveOptionFile(path, nullptr, options, app.Document().human) != 0)
        doc.ShowSaveFailedWarning(registry.ShortName(id));
}

} // namespace kestrivandole
