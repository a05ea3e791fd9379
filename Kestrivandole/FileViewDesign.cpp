#include <QRect>
#include <QWidget>

#include <algorithm>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/FrameKeys.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/boardview/PanelRecords.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "platform/base/JobFailure.h"
#include "platform/base/Tick.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"

namespace kestrivandole {

namespace {

// The worker has read the file (private to the loader window).
constexpr unsigned WM_DESIGN_READ = ui::WM_APP + 0x122;
// The view's timer of the display test.
constexpr unsigned kDisplayTestTimer = 11;
// The view's timer of the panel refresh.
constexpr unsigned kPanelRefreshTimer = 13;

constexpr const char16_t* kTestMessage = u"テストメッセージの表示中";

template <class Part, size_t N>
void CopyPart(Part& part, const int32_t (&fields)[N]) {
    static_assert(std::tuple_size_v<Part> == N);
    std::copy(std::begin(fields), std::end(fields), part.begin());
}

// A part as a design page sends it: its fields in record order.
template <class Part>
Part PartFrom(const int32_t* fields) {
    Part part;
    std::copy_n(fields, part.size(), part.begin());
    return part;
}

template <size_t N>
void FieldsFrom(const int32_t* fields, int32_t (&out)[N]) {
    std::copy_n(fields, N, out);
}

// A box of the display test's end. Full screen has just ended and the window
// manager may not have put the main window back yet: the box centres on where
// the window stood before the test (empty: the window as it is).
int ShowAfterFullScreen(const ui::Rect& window, ui::MsgIcon icon, std::u16string_view text, unsigned type) {
    ui::CMyMessageBox box;
    if (window.Width() <= 0 || window.Height() <= 0) return box.Show(u"", nullptr, icon, text, type);
    return box.ShowCentered(u"", nullptr, icon, text, type, window);
}

} // namespace

void ApplyDocumentDesign(KestrivandoleApp& app) {
    const ThemeRecord& d = app.Document().design;
    MainView& view = app.View();
    ui::CWaitCursor wait;
    CWndBoard& board = view.Board();
    board.Present();
    ThemeBoard b;
    ThemeFrame f;
    ThemePiece p;
    ThemeMess m;
    ThemeSystem s;
    CopyPart(b, d.board);
    CopyPart(f, d.frame);
    CopyPart(p, d.piece);
    CopyPart(m, d.mess);
    CopyPart(s, d.system);
    board.SetDesign(b, f, p, m, s);
    board.ApplyDesign();
    view.ApplyBackground(s);
    view.Chart().SetColors(ThemeChart::FromFields(d.chart));
    const ThemePanel panel = ThemePanel::FromFields(d.panel);
    view.GiveDiscIconsToPanel(panel.listBackColor, true);
    view.Info().SetColors(panel);
    // New margins and gaps move the windows at once.
    view.SetLayout(SETLAYOUT_APPLY);
    if (QWidget* w = view.Widget()) w->update();
}

ViewDesign::ViewDesign(KestrivandoleApp& app) : app_(app) {}

ViewDesign::~ViewDesign() { thread_.Join(); }

void ViewDesign::SetFile(std::u16string path, std::u16string shortName) {
    path_ = std::move(path);
    shortName_ = std::move(shortName);
}

ui::LRESULT ViewDesign::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) {
    if (msg == WM_VIEW_THEMEPREVIEW) {
        if (!app_.Closed()) Preview(static_cast<int>(wp), reinterpret_cast<const int32_t*>(lp));
        return 0;
    }
    if (msg == WM_VIEW_THEMELOAD) {
        if (app_.Closed()) return 0;
        if (wp == THEMELOAD_DISPLAY_TEST)
            RunDisplayTest();
        else if (wp == THEMELOAD_FILE)
            StartLoad();
        else if (wp == THEMELOAD_PANEL_REFRESH)
            RefreshPanel();
        else if (wp == THEMELOAD_APPLY) {
            ApplyDocumentDesign(app_);
            app_.View().Frame().SetStatusText(u"デザインの読み込み完了");
        }
        return 0;
    }
    if (msg == WM_DESIGN_READ) {
        OnReadDone();
        return 0;
    }
    return ui::CWnd::WindowProc(msg, wp, lp);
}

void ViewDesign::StartDisplayTest(const int32_t (&previous)[4]) {
    std::copy(std::begin(previous), std::end(previous), previousMode_);
    PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_DISPLAY_TEST, 0);
}

void ViewDesign::RunDisplayTest() {
    DocCommands& doc = app_.Commands();
    const int32_t flags = app_.LocalProp().windowFlags;
    windowBeforeTest_ = {};
    if (flags & WINFLAG_FULLSCREEN) {
        SetFullScreenMode(doc, false);
    } else if (QWidget* w = app_.Frame().Widget()) {
        const QRect r = w->geometry();
        windowBeforeTest_ = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    ui::CMyMessageBox box;
    box.Show(u"", nullptr, ui::MsgIcon::Warning,
             u"変更を適用すると表示に問題が発生する場合があります。\r\n\r\n"
             u"５秒間のフルスクリーン表示テストを行いますので確認して下さい。",
             ui::MB_OK);
    if (app_.Closed()) return;
    if (!(app_.LocalProp().windowFlags & WINFLAG_MAXIMISED))
        app_.Frame().SaveBarState(app_.LocalProp(), app_.Document().options);
    SetFullScreenMode(doc, true);
    displayTest_ = true;
    SetTimer(kDisplayTestTimer, kDisplayTestMs);
}

void ViewDesign::AbandonDisplayTest() {
    if (!displayTest_) return;
    KillTimer(kDisplayTestTimer);
    displayTest_ = false;
    DocCommands& doc = app_.Commands();
    if (app_.LocalProp().windowFlags & WINFLAG_FULLSCREEN) SetFullScreenMode(doc, false);
    std::copy(std::begin(previousMode_), std::end(previousMode_), app_.Document().options.displayMode);
    SaveOptionRecord(doc, u"");
}

void ViewDesign::RefreshPanel() {
    // Posted before the close and handled after it: the panel is shut down.
    if (app_.Closed()) return;
    CWndInfo& info = app_.View().Info();
    // The candidate list's columns are set up again: the engine options may have
    // changed what they show.
    if (info.ListMode() == candlist::kCandidates) {
        info.SetListMode(candlist::kHistory);
        info.SetListMode(candlist::kCandidates);
    }
    SetTimer(kPanelRefreshTimer, kPanelRefreshMs);
}

void ViewDesign::OnTimer(unsigned id) {
    if (id == kPanelRefreshTimer) {
        KillTimer(kPanelRefreshTimer);
        if (app_.Closed()) return;
        app_.View().SetLayout(SETLAYOUT_APPLY);
        // The options may have renamed the user or changed the user's picture.
        app_.View().Info().RefreshPlayers();
        app_.View().ApplyRenderOptions();
        return;
    }
    if (id != kDisplayTestTimer) return;
    KillTimer(kDisplayTestTimer);
    EndDisplayTest();
}

// Full screen ends, so the question is asked in the display's own mode: a mode
// that shows nothing readable is undone unless the user confirms it.
void ViewDesign::EndDisplayTest() {
    displayTest_ = false;
    if (app_.Closed()) return;
    DocCommands& doc = app_.Commands();
    if (app_.LocalProp().windowFlags & WINFLAG_FULLSCREEN) SetFullScreenMode(doc, false);
    if (ShowAfterFullScreen(windowBeforeTest_, ui::MsgIcon::Question, u"フルスクリーン表示は正しく行われましたか？",
                            ui::MB_YESNO) == ui::IDYES) {
        ShowAfterFullScreen(windowBeforeTest_, ui::MsgIcon::Information, u"フルスクリーンモードの変更を適用しました。",
                            ui::MB_OK);
        return;
    }
    std::copy(std::begin(previousMode_), std::end(previousMode_), app_.Document().options.displayMode);
    SaveOptionRecord(doc, u"");
    ShowAfterFullScreen(windowBeforeTest_, ui::MsgIcon::Information, u"フルスクリーンモードの変更を取り消しました。",
                        ui::MB_OK);
}

void ViewDesign::Preview(int code, const int32_t* fields) {
    MainView& view = app_.View();
    CWndBoard& board = view.Board();
    const bool tests =
        code == PREVIEW_TALK_TEST || code == PREVIEW_TALK_BALLOON_TEST || code == PREVIEW_SYSTEM_MESSAGE_TEST;
    if (!fields && !tests) return;
    switch (code) {
    case PREVIEW_FRAME: {
        ui::CWaitCursor wait;
        board.SetFrameDesign(PartFrom<ThemeFrame>(fields));
        break;
    }
    case PREVIEW_BOARD: {
        ui::CWaitCursor wait;
        board.SetBoardDesign(PartFrom<ThemeBoard>(fields));
        break;
    }
    case PREVIEW_PIECES: {
        ui::CWaitCursor wait;
        board.SetPieceDesign(PartFrom<ThemePiece>(fields));
        view.GiveDiscIconsToPanel(ThemePanel::FromFields(app_.Document().design.panel).listBackColor, false);
        view.Info().RenderPanel();
        break;
    }
    case PREVIEW_PANEL: {
        int32_t panel[15];
        FieldsFrom(fields, panel);
        const ThemePanel theme = ThemePanel::FromFields(panel);
        view.GiveDiscIconsToPanel(theme.listBackColor, true);
        view.Info().SetColors(theme);
        break;
    }
    case PREVIEW_CHART: {
        int32_t chart[18];
        FieldsFrom(fields, chart);
        view.Chart().SetColors(ThemeChart::FromFields(chart));
        break;
    }
    case PREVIEW_BALLOONS: board.SetMessDesign(PartFrom<ThemeMess>(fields)); break;
    case PREVIEW_TALK_TEST:
    case PREVIEW_TALK_BALLOON_TEST: {
        // The test shows the balloon even with the players' comments switched off.
        int32_t& talk = app_.Document().options.visualSwitches[10];
        const int32_t saved = talk;
        talk = 1;
        board.ShowTalk(COLOR_BLACK, kTestMessage, 3000, code == PREVIEW_TALK_BALLOON_TEST, 3);
        talk = saved;
        break;
    }
    case PREVIEW_SYSTEM: {
        const ThemeSystem system = PartFrom<ThemeSystem>(fields);
        board.SetSystemDesign(system);
        view.ApplyBackground(system);
        // A changed margin moves the board at once.
        view.SetLayout(SETLAYOUT_APPLY);
        board.RedrawAll();
        if (QWidget* w = view.Widget()) w->update();
        break;
    }
    case PREVIEW_SYSTEM_MESSAGE_TEST: board.ShowWaitMessage(kTestMessage, 750, 250, 3000, false); break;
    default: break;
    }
}

void ViewDesign::StartLoad() {
    if (loading_ || path_.empty()) return;
    loading_ = true;
    password_.clear();
    // A job of the view's, with the stop command offered; stopping leaves the
    // read to end, since a design is taken whole or not at all.
    app_.View().Jobs().BeginJob(gameplay::VIEWJOB_DESIGN_LOAD, [] {});
    app_.View().Frame().SetStatusText(u"デザインの読み込み中");
    StartRead(true);
}

void ViewDesign::StartRead(bool pause) {
    const ui::HWND hwnd = GetSafeHwnd();
    // Memory running out in the read (the payload grows to tens of megabytes)
    // ends the thread without its message: the application hears of it and closes.
    platform::StartJobThread(thread_, "DesignLoad", [this, hwnd, pause, path = path_, password = password_] {
        // The read takes the disk and the processor for a while: the grayed menus,
        // the busy cursor and the loading text are painted first. A read again
        // with a password follows the user's answer and needs no pause.
        if (pause) platform::SleepMs(100);
        std::vector<uint8_t> payload;
        const docfile::ReadStatus status = docfile::ReadDataFilePayload(
            path, password.empty() ? nullptr : password.c_str(), kMaxThemeFilePayload, payload);
        payload_ = std::move(payload);
        status_ = static_cast<int>(status);
        ui::PostMessage(hwnd, WM_DESIGN_READ, 0, 0);
    });
}

void ViewDesign::OnReadDone() {
    thread_.Join();
    if (!loading_) return;
    const auto status = static_cast<docfile::ReadStatus>(status_);
    if (status == docfile::ReadStatus::Protected && password_.empty()) {
        // Asked once; a wrong password ends as a damaged file.
        std::u16string password;
        if (ui::AskEditPassword(0, password, &app_.Frame()) && !password.empty()) {
            password_ = std::move(password);
            StartRead(false);
            return;
        }
    }
    gameplay::GameDocument& doc = app_.Document();
    // The work copies of the old design go only once the new one has been read whole.
    const bool ok = status == docfile::ReadStatus::Ok &&
                    CommitThemePayload(
                        payload_, path_, doc.Path(DATAPATH_SETUP, 0), !password_.empty(), [] { DeleteWorkFiles(); },
                        doc.design) == 1;
    FinishLoad();
    if (ok) {
        PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_APPLY, 0);
        return;
    }
    // The loading text must not stay behind a design that was never taken.
    app_.View().Frame().SetStatusText(u"レディ");
    app_.Commands().ShowLoadAbortedWarning(shortName_);
}

void ViewDesign::FinishLoad() {
    payload_.clear();
    payload_.shrink_to_fit();
    password_.clear();
    loading_ = false;
    app_.View().Jobs().EndJob(gameplay::VIEWJOB_DESIGN_LOAD);
}

} // namespace kestrivandole
