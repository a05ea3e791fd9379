#pragma once
// The game program's main window: the frame with its menus, tool bars, status bar
// and the board's context menus.
#include <QObject>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Kestrivandole/WindowPlacement.h"
#include "game/commands/CommandRegistry.h"
#include "game/document/LocalSettings.h"
#include "game/document/OptionFile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"

namespace kestrivandole {

enum : int { BAR_INFO = 0xE810, BAR_CHART = 0xE811, BAR_TOOL = 0xE800, BAR_EXT = 0xE802 };

class KestrivandoleApp;

// The display scale: the primary screen's logical dots per inch over 96. The view
// lays out at it; the default window, panel and chart places and the bars'
// pictures are made at it.
double DisplayScale();

class MainFrame final : public ui::CFrameWnd {
public:
    explicit MainFrame(KestrivandoleApp& app) : app_(app) {}
    KestrivandoleApp& App() { return app_; }
    // The window, the menu bar from the command table, accelerators, the board's
    // context menus and the status bar.
    void Build(const commands::CommandRegistry& registry);
    const ui::MessageMap* GetMessageMap() const override;
    void OnClose() override;
    // Every command also takes away a menu bar shown for a while in full screen.
    bool OnCmdMsg(int id, int code) override;
    // WM_APP from the program's other windows: wParam 0 minimises the window
    // (lParam 0) or restores it (any other lParam).
    ui::LRESULT OnAppMessage(ui::WPARAM wp, ui::LPARAM lp);

    // The main and the extended tool bar, placed as the settings say.
    void CreateToolBars(const LocalPropRecord& settings, const OptionRecord& options);
    // The extended bar's buttons and keys from the options' layout.
    void RebuildExtBar(const OptionRecord& options);
    // Copies the extended bar's layout and both bars' places into the settings.
    void SaveBarState(LocalPropRecord& settings, const OptionRecord& options) const;
    // The menu bar, status bar and bars as the window flags say.
    void ApplyBarFlags(int32_t windowFlags);
    // Grays every item of the menu bar, for the program's end (nothing enables
    // them again: the command updates leave the bar's own items alone).
    void DisableMenus();
    void ShowStatusBar(bool show);
    bool IsStatusBarShown() const;
    // The status panes: the message pane, the search panes when the settings ask
    // for them, and the four network panes (their icons cleared: UpdateNetStatusIcons
    // shows them again).
    void SetupStatusBar(bool searchPanes);
    // Pane numbers of the search and network panes (-1 when absent).
    int NodePane() const { return nodePane_; }
    int RatePane() const { return ratePane_; }
    int NetPane(int i) const { return netPane_[i]; }
    // The board's context menus (pop-ups 0 to 6).
    ui::CMenu& ContextMenu(int popup) { return context_[popup]; }
    void TrackContextMenu(int popup, int x, int y);
    // From here on a border dragged by the user is fitted to the board's layout
    // once the mouse button is up, and the normal rectangle is kept for the exit save.
    void WatchSizing();
    void OnGeometryChanged(bool resized);
    // Maximising and restoring switch the view's layout.
    void OnWindowStateChanged();
    // A minimised window comes back as it was before: maximised, full screen or normal.
    void ShowUnminimised();
    // The view's layout sizes the window (not taken for the user's dragging).
    void ResizeForLayout(int width, int height);
    void OnTimer(unsigned id) override;
    // Status pane 0 takes the text at once; it is painted at once when its last
    // paint is more than 100 ms ago, otherwise once by the status timer, so that
    // bursts of texts from searches and jobs cost at most ten paints a second and
    // the last text is always the one shown.
    void ShowStatusText(std::u16string_view text);

protected:
    // A bar the user docks, moves to another side or row, or floats changes the
    // frame's furniture as showing or hiding it does: the board keeps its size.
    void MoveBar(int barId, const std::function<void()>& change) override;
    // A tool bar closed by its close box goes as its switch in the View menu
    // hides it: the switch goes off and the frame is fitted around the board.
    void CloseBar(int barId) override;

private:
    void BuildContextMenus();
    WindowRect CurrentRect() const;

    static constexpr unsigned kSizingTimer = 1;
    static constexpr unsigned kStatusTimer = 2;
    static constexpr uint64_t kStatusRepaintMs = 100;
    uint64_t lastStatusPaint_ = 0;
    bool statusTimerArmed_ = false;
    static constexpr unsigned kSizingCheckMs = 100;
    std::unique_ptr<QObject> sizingWatch_;
    WindowRect settled_;
    bool adjusting_ = false;
    bool minimised_ = false; // the floating panels were hidden with the window

    KestrivandoleApp& app_;
    ui::CMenu bar_;
    std::vector<std::unique_ptr<ui::CMenu>> popups_;
    ui::CMenu context_[7];
    int nodePane_ = -1, ratePane_ = -1;
    int netPane_[4] = {-1, -1, -1, -1};
};

} // namespace kestrivandole
