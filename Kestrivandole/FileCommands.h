#pragma once
// What the File menu's commands share with the rest of the program and with
// their tests: removing the work copies of the design's sounds and pictures, the
// starter of outside programs, and the background loading of a design file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

struct ThemeRecord;

namespace kestrivandole {

class KestrivandoleApp;
class MainView;

// The File menu's command ids.

// The view's design messages. WM_VIEW_THEMELOAD (posted): wParam 5 starts loading
// the file set with SetFile, wParam 2 applies the document's design to the
// windows, wParam 1 refreshes the panel's list and the layout after the engine
// options changed, wParam 0 runs the full-screen display test. WM_VIEW_THEMEPREVIEW (sent by a design page): wParam a part
// code, lParam the page's copy of that part's fields (const int32_t*, laid out as in the design record), shown at once.
constexpr unsigned WM_VIEW_THEMEPREVIEW = ui::WM_APP + 5;
constexpr unsigned WM_VIEW_THEMELOAD = ui::WM_APP + 15;
enum : int { THEMELOAD_DISPLAY_TEST = 0, THEMELOAD_PANEL_REFRESH = 1, THEMELOAD_APPLY = 2, THEMELOAD_FILE = 5 };
// The panel refresh lays the view out again this long after its message.
constexpr unsigned kPanelRefreshMs = 100;
// The display test shows full screen this long before it asks.
constexpr unsigned kDisplayTestMs = 5000;
enum : int {
    PREVIEW_FRAME = 10,
    PREVIEW_BOARD = 20,
    PREVIEW_PIECES = 30,
    PREVIEW_PANEL = 40,
    PREVIEW_CHART = 50,
    PREVIEW_BALLOONS = 60,
    PREVIEW_TALK_TEST = 61,
    PREVIEW_TALK_BALLOON_TEST = 62,
    PREVIEW_SYSTEM = 70,
    PREVIEW_SYSTEM_MESSAGE_TEST = 71,
};

// Removes the memory files (or disk files) of the design's event sounds and
// pictures.
void DeleteWorkFiles();

// The document's design given to the board, the panel and the chart.
void ApplyDocumentDesign(KestrivandoleApp& app);

// The window that takes the view's design messages. A design file is only read
// on its worker thread: the password question, the switch to the new design and
// every message happen on the user-interface thread, and the program is busy
// meanwhile.
class ViewDesign final : public ui::CWnd {
public:
    explicit ViewDesign(KestrivandoleApp& app);
    ~ViewDesign() override;

    void SetFile(std::u16string path, std::u16string shortName);
    bool Loading() const { return loading_; }
    // The full-screen display mode of the options changed: the display test runs
    // (posted), and previous is what the options go back to unless the user
    // confirms the new mode.
    void StartDisplayTest(const int32_t (&previous)[4]);
    bool DisplayTestRunning() const { return displayTest_; }
    // The program closes during the display test: full screen ends and the
    // options go back to the previous mode, saved.
    void AbandonDisplayTest();

    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;
    void OnTimer(unsigned id) override;

private:
    void Preview(int code, const int32_t* fields);
    void StartLoad();
    // The read on its worker thread; pause: the worker first lets the busy state
    // and the status text reach the screen.
    void StartRead(bool pause);
    void OnReadDone();
    void FinishLoad();
    void RunDisplayTest();
    void EndDisplayTest();
    void RefreshPanel();

    KestrivandoleApp& app_;
    std::u16string path_;
    std::u16string shortName_;
    std::u16string password_;
    bool loading_ = false;
    int32_t previousMode_[4] = {-1, -1, -1, -1};
    ui::Rect windowBeforeTest_{};
    bool displayTest_ = false;
    platform::Thread thread_;
    // Written by the worker before it posts; read after the join.
    std::vector<uint8_t> payload_;
    int status_ = 0;
};

} // namespace kestrivandole
