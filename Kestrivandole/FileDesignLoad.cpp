/*
 * Loads a design file without blocking the windows, then shows it. A posted THEMELOAD_FILE message
 * starts a worker thread on the path given to SetFile; the worker leaves its result in payload_
 * and status_ and posts WM_DESIGN_READ. The window's thread then joins the worker, asks for a
 * password if the file needs one, commits the payload into the document's design and posts
 * THEMELOAD_APPLY, which hands the design to the windows. SetFile has to come before the start
 * message is handled.
 */
#include <algorithm>

#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/MainWindow.h"
#include "game/boardview/PanelRecords.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputDialog.h"

namespace kestrivandole {

namespace {

// The worker has read the file (private to the loader window).
constexpr unsigned WM_DESIGN_READ = ui::WM_APP + 0x122;

template <class Part, size_t N>
void CopyPart(Part& part, const int32_t (&fields)[N])
{
    // A part and its record array must have the same length, or the copy would run past the end of
    // the part.
    static_assert(std::tuple_size_v<Part> == N);
    std::copy(std::begin(fields), std::end(fields), part.begin());
}

} // namespace

void ApplyDocumentDesign(KestrivandoleApp& app)
{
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
    view.Chart().SetColors(ThemeChart::FromFields(d.chart));
    view.Info().SetColors(ThemePanel::FromFields(d.panel));
    view.Layout();
}

DesignLoader::DesignLoader(KestrivandoleApp& app) : app_(app) {}

// The worker writes payload_ and status_ through this, so it must end before the members are
// destroyed.
DesignLoader::~DesignLoader() { thread_.Join(); }

void DesignLoader::SetFile(std::u16string path, std::u16string shortName)
{
    path_ = std::move(path);
    shortName_ = std::move(shortName);
}

ui::LRESULT DesignLoader::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp)
{
    if (msg == WM_VIEW_THEMELOAD) {
        if (app_.Closed()) return 0;
        if (wp == THEMELOAD_FILE) Start();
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

void DesignLoader::Start()
{
    // A request during a load is dropped, as thread_ and payload_ serve one read at a time.
    if (running_ || path_.empty()) return;
    running_ = true;
    password_.clear();
    app_.View().Frame().SetBusy(true);
    app_.View().Frame().SetStatusText(u"デザインの読み込み中");
    StartRead();
}

void DesignLoader::StartRead()
{
    const ui::HWND hwnd = GetSafeHwnd();
    // The worker gets its own copies of path and password, so a SetFile call during the read
    // cannot change the strings under it.
    thread_.Start("DesignLoad", [this, hwnd, path = path_, password = password_] {
        std::vector<uint8_t> payload;
        const docfile::ReadStatus status = docfile::ReadDataFilePayload(
            path, password.empty() ? nullptr : password.c_str(), kMaxThemeFilePayload, payload);
        payload_ = std::move(payload);
        status_ = static_cast<int>(status);
        ui::PostMessage(hwnd, WM_DESIGN_READ, 0, 0);
    });
}

void DesignLoader::OnReadDone()
{
    // Posting the message is the worker's last step, so this wait is short; it also frees thread_
    // for the second read with a password.
    thread_.Join();
    if (!running_) return;
    const auto status = static_cast<docfile::ReadStatus>(status_);
    if (status == docfile::ReadStatus::Protected && password_.empty()) {
        // Asked once; a wrong password ends as a damaged file.
        std::u16string password;
        if (ui::AskEditPassword(0, password, &app_.Frame()) && !password.empty()) {
            password_ = std::move(password);
            StartRead();
            return;
        }
    }
    // A cancelled or empty password arrives here with the status still Protected: the commit is
    // skipped and the warning is shown.
    gameplay::GameDocument& doc = app_.Document();
    // The work copies of the old design go only once the new one has been read whole.
    const bool ok = status == docfile::ReadStatus::Ok &&
                    CommitThemePayload(payload_, path_, doc.Path(DATAPATH_SETUP, 0), [] { DeleteWorkFiles(); },
                                       doc.design) == 1;
    Finish();
    if (ok) PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_APPLY, 0);
    else app_.Commands().ShowLoadAbortedWarning(shortName_);
}

void DesignLoader::Finish()
{
    // Clearing alone would keep the buffer's capacity allocated.
    payload_.clear();
    payload_.shrink_to_fit();
    password_.clear();
    running_ = false;
    app_.View().Frame().SetBusy(false);
}

} // namespace kestrivandole
