#include "game/database/ui/DlgDataBase.h"

#include <algorithm>
#include <ctime>

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include "game/boardview/DlgMiniBoard.h"
#include "game/database/GgfRecord.h"
#include "game/database/ui/DatabaseJobs.h"
#include "game/database/ui/DatabaseRows.h"
#include "game/database/ui/DlgBaseCond.h"
#include "game/database/ui/DlgDBInput.h"
#include "game/document/ui/DlgDataInfo.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/base/CodePage.h"
#include "platform/base/JobFailure.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/WidthScale.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace dbui {

using namespace platform;

namespace {

using D = CDlgDataBase;

constexpr int kDlgWidth = 420;
constexpr int kDlgHeight = 260;

// clang-format off
const DialogTemplate kDataBaseTemplate{
    236, u"データベース", kDlgWidth, kDlgHeight, 9,
    {
        {Ctl::Button, D::IDC_ADD, u"追加(&A)", 7, 7, 50, 14},
        {Ctl::Button, D::IDC_EXPORT, u"出力(&O)", 60, 7, 50, 14},
        {Ctl::Button, D::IDC_CLEANUP, u"整理(&R)", 113, 7, 50, 14},
        {Ctl::Button, D::IDC_CONDITIONS, u"条件(&C)", 166, 7, 50, 14},
        {Ctl::Button, D::IDC_SELECT_ALL, u"全選択(&L)", 219, 7, 50, 14},
        {Ctl::Button, D::IDC_INITIALISE, u"初期化(&I)", 272, 7, 50, 14},
        {Ctl::Check, D::IDC_SYNC, u"メイン盤面と同期(&B)", 328, 9, 88, 10},
        {Ctl::ListView, D::IDC_LIST, u"", 7, 26, 406, 200, kOwnerData},
        {Ctl::Static, D::IDC_STATUS, u"", 7, 234, 170, 9},
        {Ctl::Progress, D::IDC_PROGRESS, u"", 180, 232, 100, 12, kHidden},
        {Ctl::Button, D::IDC_STOP, u"中止(&S)", 284, 231, 32, 14, kHidden},
        {Ctl::DefButton, IDOK, u"OK", 319, 231, 42, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 364, 231, 49, 14},
    }};
// clang-format on

constexpr int kIdleControls[] = {D::IDC_ADD,     D::IDC_EXPORT,     D::IDC_INITIALISE, D::IDC_SELECT_ALL,
                                 D::IDC_CLEANUP, D::IDC_CONDITIONS, D::IDC_LIST,       IDOK,
                                 IDCANCEL,       D::IDC_SYNC};

constexpr const char16_t* kNothingSelected = u"先にリストから対象を選択して下さい";
constexpr const char16_t* kSaveFailed = u"ファイル保存に失敗しました";

const char16_t* const kImportFormats[] = {u"標準バイナリ形式", u"THOR形式", u"GGF形式", u"GAM形式"};

constexpr const char16_t* kDatabaseFilter = u"データベース (*.zkd)|*.zkd|All Files (*.*)|*.*||";
constexpr const char16_t* kGgfFilter = u"GGFファイル (*.ggf)|*.ggf|All Files (*.*)|*.*||";
constexpr const char16_t* kGamFilter = u"GAMファイル (*.gam)|*.gam|All Files (*.*)|*.*||";
constexpr const char16_t* kWthorGamesFilter = u"THOR対局データ (*.wtb)|*.wtb|All Files (*.*)|*.*||";
constexpr const char16_t* kWthorPlayersFilter = u"THOR対局者データ (*.jou)|*.jou|All Files (*.*)|*.*||";
constexpr const char16_t* kWthorTournamentsFilter = u"THOR大会データ (*.trn)|*.trn|All Files (*.*)|*.*||";

// Folders remembered per file kind for the window's run.
std::u16string& RememberedFolder(int kind) {
    static std::u16string folders[32];
    return folders[kind & 31];
}

std::vector<std::u16string> ChooseFiles(const CDlgDataBase& window, bool open, bool several, std::u16string_view ext,
                                        std::u16string_view filter, int kind, std::u16string_view title = {}) {
    CMyFileDialog dlg(open, ext, open ? u"" : u"新しいデータベース",
                      open ? (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | (several ? OFN_ALLOWMULTISELECT : 0u))
                           : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
                      filter);
    dlg.initialDir = window.initialDir ? window.initialDir(kind) : RememberedFolder(kind);
    dlg.title = std::u16string(title);
    std::vector<std::u16string> paths;
    if (dlg.DoModal() != IDOK) return paths;
    for (uintptr_t pos = dlg.GetStartPosition(); pos;) paths.push_back(dlg.GetNextPathName(pos));
    if (paths.empty()) paths.push_back(dlg.GetPathName());
    if (window.setInitialDir)
        window.setInitialDir(kind, dlg.GetFolder());
    else
        RememberedFolder(kind) = dlg.GetFolder();
    return paths;
}

// The games the list shows: the first of the selection, as many as the conditions
// list (the caller holds a lock).
std::vector<int32_t> ListedGames(const CGameDatabase& db) {
    const int32_t shown = std::min(db.SelectedCount(), std::max(1, db.Conditions.MaxListed));
    return {db.Selection().begin(), db.Selection().begin() + shown};
}

const char16_t* FilePasswordOrNull(const std::u16string& password) {
    return password.empty() ? nullptr : password.c_str();
}

// Tells the window when the list's viewport changes its size: a vertical scroll
// bar that comes or goes is laid out after the rows are set.
class ViewportResized : public QObject {
public:
    ViewportResized(std::function<void()> resized, QObject* parent) : QObject(parent), resized_(std::move(resized)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) resized_();
        return false;
    }

private:
    std::function<void()> resized_;
};

} // namespace

CDlgDataBase::CDlgDataBase(CWnd* parent) : CDialog(&kDataBaseTemplate, parent), sameOptions_(this), entryInput_(this) {
    SetResizable(true);
    popups_[0].AppendMenu(ID_CHANGE_ENTRY, u"登録内容の変更(&C)");
    popups_[0].AppendMenu(ID_DELETE, u"削除(&D)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_CALC_INFO, u"演算情報の表示(&I)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_COMPLETE, u"最善手で補完(F)");
    popups_[0].AppendMenu(ID_REPLACE_PERFECT, u"完全読みで置換(E)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_BEST_VALUES, u"最善値の作成(&B)");
    popups_[0].AppendMenu(ID_GRADES, u"格付値の作成(&G)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_MINI_BOARDS, u"ミニ盤面に表示(&W)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_LOAD_MAIN, u"メイン盤面に読込(&L)");
    popups_[1].AppendMenu(ID_CHANGE_ENTRY, u"登録内容の変更(&C)");
    popups_[1].AppendMenu(ID_DELETE, u"削除(&D)");
    popups_[1].AppendSeparator();
    popups_[1].AppendMenu(ID_COMPLETE, u"最善手で補完(F)");
    popups_[1].AppendMenu(ID_REPLACE_PERFECT, u"完全読みで置換(E)");
    popups_[1].AppendSeparator();
    popups_[1].AppendMenu(ID_BEST_VALUES, u"最善値の作成(&B)");
    popups_[1].AppendMenu(ID_GRADES, u"格付値の作成(&G)");
    popups_[1].AppendSeparator();
    popups_[1].AppendMenu(ID_SAME_SHAPE, u"同形をチェック(&S)");
}

CDlgDataBase::~CDlgDataBase() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    stop_ = 1;
    if (jobs_) jobs_->Stop();
    JoinJob();
}

const MessageMap* CDlgDataBase::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgDataBase>(CDialog::GetMessageMap())
                                      .Clicked(IDC_INITIALISE, &D::OnInitialise)
                                      .Clicked(IDC_CONDITIONS, &D::OnConditions)
                                      .Clicked(IDC_SELECT_ALL, &D::OnSelectAll)
                                      .Clicked(IDC_ADD, &D::OnAddGames)
                                      .Clicked(IDC_EXPORT, &D::OnExportGames)
                                      .Clicked(IDC_CLEANUP, &D::OnCleanUp)
                                      .Clicked(IDC_STOP, &D::OnStopJob)
                                      .Clicked(IDC_SYNC, &D::OnSyncMainBoard)
                                      .Command(ID_CHANGE_ENTRY, &D::OnChangeEntry)
                                      .Command(ID_DELETE, &D::OnDelete)
                                      .Command(ID_MINI_BOARDS, &D::OnMiniBoards)
                                      .Command(ID_CALC_INFO, &D::OnShowCalcInfo)
                                      .Command(ID_LOAD_MAIN, &D::OnLoadToMainBoard)
                                      .Command(ID_SAME_SHAPE, &D::OnCheckSameShape)
                                      .Command(ID_BEST_VALUES, &D::OnBestValues)
                                      .Command(ID_GRADES, &D::OnGrades)
                                      .Command(ID_REPLACE_PERFECT, &D::OnReplacePerfect)
                                      .Command(ID_COMPLETE, &D::OnComplete)
                                      .Notify(IDC_LIST, LVN_COLUMNCLICK, &D::OnColumnClick)
                                      .Notify(IDC_LIST, NM_DBLCLK, &D::OnDoubleClick)
                                      .Notify(IDC_LIST, NM_RCLICK, &D::OnRightClick)
                                      .Notify(IDC_LIST, NM_CLICK, &D::OnListClick)
                                      .Message(WM_APP, &D::OnNotice)
                                      .Message(WM_SIZE, &D::OnSize);
    return &map;
}

CReportList& CDlgDataBase::List() const { return Item<CReportList>(IDC_LIST); }

int32_t CDlgDataBase::ItemGame(int item) const {
    return item >= 0 && static_cast<size_t>(item) < items_.size() ? items_[static_cast<size_t>(item)] : -1;
}

std::vector<int32_t> CDlgDataBase::RowGames() const {
    std::vector<int32_t> games;
    const CReportList& list = List();
    for (int row = 0; row < list.GetItemCount(); ++row) games.push_back(ItemGame(list.ItemAt(row)));
    return games;
}

void CDlgDataBase::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_STATUS, status_);
    DDX_Check(pDX, IDC_SYNC, sync_);
}

BOOL CDlgDataBase::OnInitDialog() {
    SetDarkTitleBar(this);
    CReportList& list = List();
    list.SetMultiSelect(true);
    list.SetSource({[this](int item, int column) -> std::u16string {
                        const int32_t n = ItemGame(item);
                        if (!database || n < 0) return {};
                        auto lock = database->LockForReading();
                        const GameEntry* e = n < database->GameCount() ? database->Game(n) : nullptr;
                        return e ? RowText(*database, *e, column, database->Conditions.LatinFont != 0)
                                 : std::u16string();
                    },
                    {},
                    {}});
    // The context-menu key opens the menu when it is released, at a fixed place in
    // the list (a right click opens it at the mouse).
    if (!keyFilter_)
        keyFilter_ = AddKeyFilter([this](const KeyMessage& key) {
            // The filter stays for the object's life; the list only while the
            // window is open.
            const CWnd* shown = GetDlgItem(IDC_LIST);
            return shown && TakeMenuKey(
                                key, *shown, [this](int x, int y) { OpenListMenu(x, y); }, 100, 50);
        });
    list.View()->viewport()->installEventFilter(new ViewportResized([this] { FillRemarkColumn(); }, list.View()));
    if (database) sync_ = database->Conditions.UsePosition;
    CDialog::OnInitDialog();
    columnClientWidth_ = GetClientRect().Width();
    columnScale_ = columnClientWidth_ / 754.0;
    RebuildList();
    ShowCounts();
    SetJobControls(false);
    initialised_ = true;
    return TRUE;
}

void CDlgDataBase::RebuildList() {
    if (!database) return;
    std::vector<int32_t> rows;
    {
        auto lock = database->LockForWriting();
        database->RebuildSelection();
        rows = ListedGames(*database);
    }
    ShowRows(std::move(rows));
}

void CDlgDataBase::StartListUpdate() {
    if (!database) return;
    listUpdate_ = true;
    auto update = [this] {
        PostStatus(u"リスト更新中");
        // The games are matched under the read lock, so that the list goes on
        // painting meanwhile; only putting the new selection in place writes.
        std::vector<int32_t> games;
        int32_t count = 0;
        {
            auto lock = database->LockForReading();
            count = database->GameCount();
            games = database->MatchingGames();
        }
        {
            auto lock = database->LockForWriting();
            if (database->GameCount() == count)
                database->SelectionList() = std::move(games);
            else // games came or went meanwhile
                database->RebuildSelection();
            updatedRows_ = ListedGames(*database);
        }
        PostMessage(WM_APP, kJobDone, 0);
    };
    // The update only locks the list: it has no progress and reads no stop.
    StartJob(std::move(update), false);
}

void CDlgDataBase::ShowRows(std::vector<int32_t> rows) {
    for (int id : kIdleControls) EnableItem(id, false);
    CReportList& list = List();
    items_ = std::move(rows);
    list.SetItemCount(0);
    SetupColumns();
    // The rows come in the selection's order: a sort is made by a heading click only.
    list.SetItemCount(static_cast<int>(items_.size()));
    FitRemarkColumn();
    if (!items_.empty()) {
        list.SetItemSelected(0, true);
        list.EnsureVisible(0);
    }
    allMatching_ = false;
    for (int id : kIdleControls) EnableItem(id, true);
}

void CDlgDataBase::SetupColumns() {
    const bool latin = database && database->Conditions.LatinFont != 0;
    CReportList& list = List();
    while (list.GetColumnCount() < kColumnCount) {
        const int c = list.GetColumnCount();
        list.InsertColumn(c, u"", 10);
    }
    const std::vector<std::u16string> headings = ColumnHeadings(latin);
    listFontFamily_ = latin ? u"Sans Serif" : u"Noto Sans CJK JP";
    // 12 pixels at 754, cut toward zero at other widths as the column widths are.
    listFontHeight_ = ui::WidthScale(columnClientWidth_, 754)(12);
    list.SetFont(listFontFamily_, listFontHeight_);
    // Normal weight, drawn without antialiasing, as the list has always shown it.
    if (QWidget* w = list.Widget()) {
        QFont font = w->font();
        font.setStyleStrategy(QFont::NoAntialias);
        w->setFont(font);
    }
    for (int c = 0; c < kColumnCount; ++c) {
        list.SetColumnWidth(c, std::max(20, static_cast<int>(ColumnWidth(c, latin) * columnScale_)));
    }
    // The date column fits its text in the font this system has.
    if (QWidget* w = list.Widget()) {
        const int dateWidth =
            QFontMetrics(w->font()).horizontalAdvance(QString::fromStdU16String(FormatGameDate(0, latin))) + 16;
        list.SetColumnWidth(kColDate, std::max(list.GetColumnWidth(kColDate), dateWidth));
    }
    // Headings live in the model: rebuild them by column text.
    for (int c = 0; c < kColumnCount; ++c) list.SetHeading(c, headings[static_cast<size_t>(c)]);
}

// The remark column is as wide as its widest text and its heading, and, being the
// last column, takes the rest of the list when that is wider.
void CDlgDataBase::FitRemarkColumn() {
    CReportList& list = List();
    QTreeView* view = list.View();
    if (!view || !database) return;
    const QFontMetrics metrics(view->font());
    int width = view->header()->sectionSizeHint(kColRemark);
    {
        auto lock = database->LockForReading();
        for (int32_t n : items_) {
            const GameEntry* e = n < database->GameCount() ? database->Game(n) : nullptr;
            if (!e) continue;
            const QString text = QString::fromStdU16String(AnsiToUtf16(database->NameText(e->Remark)));
            width = std::max(width, metrics.horizontalAdvance(text) + 12);
        }
    }
    remarkWidth_ = width;
    FillRemarkColumn();
}

// The viewport's width is read again whenever it changes: the toolkit shows or
// hides the vertical scroll bar only after the rows are set, and a column measured
// before that would overflow by the bar's width.
void CDlgDataBase::FillRemarkColumn() {
    CReportList& list = List();
    QTreeView* view = list.View();
    if (!view || list.GetColumnCount() <= kColRemark || remarkWidth_ <= 0) return;
    int others = 0;
    for (int c = 0; c < kColRemark; ++c) others += list.GetColumnWidth(c);
    const int width = std::max(remarkWidth_, view->viewport()->width() - others);
    if (list.GetColumnWidth(kColRemark) != width) list.SetColumnWidth(kColRemark, width);
}

void CDlgDataBase::ShowCounts() {
    if (!database) return;
    status_ = CountText(database->SelectedCount(), database->GameCount(), database->Conditions.MaxListed,
                        database->Conditions.RegistrationOrder != 0);
    UpdateData(false);
}

void CDlgDataBase::SetStatusNow(std::u16string text) {
    status_ = std::move(text);
    SetDlgItemText(IDC_STATUS, status_);
    PaintStatus();
}

// Paints the status text at once: the work that follows holds this thread, and a
// notice that follows at once overwrites it.
void CDlgDataBase::PaintStatus() {
    if (CWnd* status = GetDlgItem(IDC_STATUS))
        if (QWidget* w = status->Widget(); w && w->isVisible()) w->repaint();
}

void CDlgDataBase::PostStatus(std::u16string text) {
    {
        std::lock_guard<std::mutex> lock(statusLock_);
        pendingStatus_ = std::move(text);
    }
    PostMessage(WM_APP, kShowStatus, 0);
}

void CDlgDataBase::SetJobControls(bool running) {
    GetDlgItem(IDC_PROGRESS)->ShowWindow(running);
    GetDlgItem(IDC_STOP)->ShowWindow(running);
    if (running) {
        SetDlgItemText(IDC_STOP, u"中止(&S)");
        EnableItem(IDC_STOP, true);
        Item<CProgressCtrl>(IDC_PROGRESS).SetPos(0);
        stop_ = 0;
    }
    LockListControls(running);
    if (running) GotoDlgCtrl(IDC_STOP);
}

void CDlgDataBase::LockListControls(bool locked) {
    for (int id : kIdleControls) EnableItem(id, !locked);
}

// Every confirmation of this window has its second button (Cancel or No) as the
// default: Enter never deletes, overwrites or starts a long job.
int CDlgDataBase::Ask(std::u16string_view text, unsigned type) {
    CMyMessageBox box;
    return box.Show(u"", this, (type & 0xF) == MB_YESNO ? MsgIcon::Question : MsgIcon::Information, text, type);
}

void CDlgDataBase::Notice(std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Warning, text, MB_OK);
}

int CDlgDataBase::SelectedCountForCommand() const {
    return allMatching_ ? database->SelectedCount() : List().GetSelectedCount();
}

bool CDlgDataBase::RequireSelection() {
    if (List().GetSelectedCount() > 0) return true;
    Notice(kNothingSelected);
    return false;
}

std::vector<int32_t> CDlgDataBase::TargetGames() const {
    if (allMatching_) return database->Selection();
    std::vector<int32_t> games;
    for (int item : List().GetSelectedItems()) games.push_back(ItemGame(item));
    return games;
}

// ---- jobs

void CDlgDataBase::StartJob(std::function<void()> work, bool jobControls) {
    JoinJob();
    if (jobControls)
        SetJobControls(true);
    else
        LockListControls(true);
    jobEnded_ = false;
    job_ = std::thread([this, work = std::move(work)] {
        // Out of memory, the job ends as a stopped one: the window leaves its
        // running state and the application reports the failure.
        platform::RunJobHandingMemoryFailure(work, [this] { PostMessage(WM_APP, kJobFailed, 0); });
        jobEnded_ = true;
    });
}

void CDlgDataBase::JoinJob() {
    if (job_.joinable()) job_.join();
}

void CDlgDataBase::WaitForJob() {
    // The jobs wait for this thread while a box or a question of theirs stands: its
    // events go on until they end. Then deliver what they posted.
    while (job_.joinable() && !jobEnded_.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    JoinJob();
    while (jobs_ && jobs_->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (jobs_) jobs_->Join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

LRESULT CDlgDataBase::OnNotice(WPARAM wp, LPARAM lp) {
    switch (static_cast<int>(wp)) {
    case kShowStatus: {
        std::lock_guard<std::mutex> lock(statusLock_);
        if (!pendingStatus_.empty()) status_ = pendingStatus_;
        sync_ = database ? database->Conditions.UsePosition : 0;
        UpdateData(false);
        PaintStatus();
        break;
    }
    case kImportDone:
        JoinJob();
        SetJobControls(false);
        RebuildList();
        ShowCounts();
        Notice(ImportMessage(importOutcome_));
        break;
    case kCleanUpDone:
        JoinJob();
        SetJobControls(false);
        RebuildList();
        ShowCounts();
        if (lp)
            Notice(FormatCount(cleanupWhole_ ? u"重複する%d件が削除されました" : u"棋譜が重複する%d件が削除されました",
                               {static_cast<int64_t>(lp)}));
        else
            Notice(cleanupWhole_ ? u"同一データがないため削除は行われませんでした"
                                 : u"同一棋譜データがないため削除は行われませんでした");
        break;
    case kExportDone:
        JoinJob();
        SetJobControls(false);
        // Only a WTHOR export lays the list out again; after the other formats its
        // order, selection and all-matching state stay as the user left them.
        if (exportFormat_ == kExportWthor) RebuildList();
        ShowCounts();
        if (!lp) Notice(kSaveFailed);
        break;
    case kProgressRange: Item<CProgressCtrl>(IDC_PROGRESS).SetRange32(0, static_cast<int>(lp)); break;
    case kProgressPos: Item<CProgressCtrl>(IDC_PROGRESS).SetPos(static_cast<int>(lp)); break;
    case kStopTimer: KillTimer(0); break;
    case kAskPassword: return AskEditPassword(0, *reinterpret_cast<std::u16string*>(lp), this) ? 1 : 0;
    case kAskDepth: {
        CDlgThorScore score(this);
        score.depth = *reinterpret_cast<int*>(lp);
        if (score.DoModal() != IDOK) return 0;
        *reinterpret_cast<int*>(lp) = score.depth;
        return 1;
    }
    case CDatabaseJobs::kPostStatusChanged:
        // The remark pass is named once as it begins; the next tick shows the
        // job's count again.
        status_ = CDatabaseJobs::kRemarkStatusText;
        UpdateData(false);
        return 0;
    case CDatabaseJobs::kPostIllegalGame:
        // A recorded move the job skipped: the job goes on when the box is closed.
        ShowSystemMessageBox(CDatabaseJobs::kIllegalGameText, MB_OK);
        if (jobs_) jobs_->IllegalGameShown();
        return 0;
    case kJobFailed:
        JoinJob();
        listUpdate_ = false;
        LockListControls(false);
        SetJobControls(false);
        RebuildList();
        ShowCounts();
        break;
    default:
        JoinJob();
        if (listUpdate_) {
            listUpdate_ = false;
            LockListControls(false);
            ShowRows(std::move(updatedRows_));
            updatedRows_.clear();
            ShowCounts();
            break;
        }
        if (jobs_) jobs_->Join();
        KillTimer(0);
        if (jobs_ && jobs_->Kind() == DBJOB_SAME_SHAPE) {
            // New remarks can take games into or out of a remark condition.
            SetStatusNow(u"リスト更新中");
            RebuildList();
        } else {
            List().RedrawItems(0, List().GetItemCount() - 1);
        }
        SetJobControls(false);
        ShowCounts();
        break;
    }
    List().SetFocus();
    return 0;
}

void CDlgDataBase::OnTimer(unsigned id) {
    if (id != 0 || !jobs_) return;
    const std::u16string text = jobs_->StatusText();
    if (!text.empty()) {
        status_ = text;
        UpdateData(false);
    }
}

void CDlgDataBase::OnStopJob() {
    if (stop_.load()) return;
    SetDlgItemText(IDC_STOP, u"停止中");
    List().SetFocus();
    EnableItem(IDC_STOP, false);
    stop_ = 1;
    if (jobs_) jobs_->Stop();
}

// ---- commands

void CDlgDataBase::OnInitialise() {
    if (Ask(u"登録された全てのデータを削除し、条件指定を初期化します", MB_OKCANCEL | MB_DEFBUTTON2) != IDOK) return;
    {
        auto lock = database->LockForWriting();
        database->DeleteGames(nullptr, 0);
        database->Title.clear();
        database->Author.clear();
        database->EditAllowed = 1;
        database->ResetConditions();
        database->Modified = 1;
    }
    items_.clear();
    List().SetItemCount(0);
    RebuildList();
    ShowCounts();
    sync_ = database->Conditions.UsePosition;
    UpdateData(false);
}

void CDlgDataBase::OnConditions() {
    UpdateData(true);
    CDlgBaseCond dlg(*database, this);
    if (dlg.DoModal() != IDOK) return;
    StartListUpdate();
}

void CDlgDataBase::OnSelectAll() {
    CReportList& list = List();
    list.View()->selectAll();
    allMatching_ = true;
    list.SetFocus();
}

// Only a click in the list ends the all-matching mode, on the selected row too; a
// selection moved with the keys keeps it.
void CDlgDataBase::OnListClick(NmHdr&) { allMatching_ = false; }

void CDlgDataBase::OnSyncMainBoard() {
    UpdateData(true);
    database->Conditions.UsePosition = sync_;
    RebuildList();
    ShowCounts();
}

void CDlgDataBase::OnColumnClick(NmHdr& nm) {
    sortColumn_ = nm.column;
    sortDescending_ = !sortDescending_;
    SortList();
}

void CDlgDataBase::SortList() {
    if (sortColumn_ < 0 || !database) return;
    auto lock = database->LockForReading();
    const int column = sortColumn_;
    const bool descending = sortDescending_;
    List().SortItems([&](int a, int b) {
        const GameEntry* ea = database->Game(ItemGame(a));
        const GameEntry* eb = database->Game(ItemGame(b));
        if (!ea || !eb) return 0;
        const int c = CompareRows(*database, *ea, *eb, column);
        return descending ? -c : c;
    });
}

void CDlgDataBase::OnDelete() {
    if (!RequireSelection()) return;
    const int count = List().GetSelectedCount();
    const std::u16string question =
        allMatching_ ? FormatCount(u"絞込条件に適合した%d件のデータを削除します", {database->SelectedCount()})
                     : FormatCount(u"リスト選択された%d件のデータを削除します", {count});
    if (Ask(question, MB_OKCANCEL | MB_DEFBUTTON2) != IDOK) return;
    SetStatusNow(u"削除中");
    std::vector<int32_t> numbers = TargetGames();
    numbers.push_back(-1);
    {
        auto lock = database->LockForWriting();
        database->Modified = 1;
        database->DeleteGames(numbers.data(), allMatching_ ? 0 : 1);
    }
    if (allMatching_) {
        RebuildList();
    } else {
        numbers.pop_back();
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
        // Keep the list's rows and order: drop the deleted items, renumber the rest.
        std::vector<int> keep;
        std::vector<uint8_t> deleted(items_.size(), 0);
        for (size_t i = 0; i < items_.size(); ++i) {
            const int32_t n = items_[i];
            if (std::binary_search(numbers.begin(), numbers.end(), n, std::greater<>())) {
                deleted[i] = 1;
                continue;
            }
            const auto lower = std::count_if(numbers.begin(), numbers.end(), [n](int32_t d) { return d < n; });
            items_[i] = n - static_cast<int32_t>(lower);
        }
        std::vector<int> rows;
        for (int row = 0; row < List().GetItemCount(); ++row) {
            const int item = List().ItemAt(row);
            if (!deleted[static_cast<size_t>(item)]) rows.push_back(item);
        }
        std::vector<int32_t> kept;
        for (int item : rows) kept.push_back(items_[static_cast<size_t>(item)]);
        items_ = kept;
        List().SetItemCount(static_cast<int>(items_.size()));
        {
            auto lock = database->LockForWriting();
            database->RebuildSelection();
        }
    }
    ShowCounts();
}

void CDlgDataBase::OnChangeEntry() {
    if (!RequireSelection()) return;
    const std::vector<int32_t> targets = TargetGames();
    if (targets.empty()) return;
    const int selected = List().GetSelectedCount();
    const int field = allMatching_ ? 2 : selected > 1 ? 1 : 0;
    CDlgDBInput& input = entryInput_;
    static const char16_t* const kCaptions[] = {u"登録内容の変更", u"登録内容の変更(複数選択)",
                                                u"登録内容の変更(全選択)"};
    input.caption = kCaptions[field];
    input.heading = field == 0 ? u"内容を変更して下さい" : u"変更項目を選択し、内容を変更して下さい";
    input.multiGame = field != 0;
    input.nameFontFamily = listFontFamily_;
    input.nameFontHeight = listFontHeight_;
    {
        auto lock = database->LockForReading();
        const GameEntry& e = *database->Game(targets.front());
        input.SetTime(e.Date);
        input.black = AnsiToUtf16(database->NameText(e.BlackPlayer));
        input.white = AnsiToUtf16(database->NameText(e.WhitePlayer));
        input.remark = AnsiToUtf16(database->NameText(e.Remark));
        auto& v = input.evalInfo.values;
        v.bestValueMade = e.BestValueEmpties != 0;
        v.bestExactEmpties = e.BestValueEmpties;
        v.bestValue = e.BestValue;
        v.gradeMade = (e.GradeInfo & CALCFLAG_GRADED) != 0;
        v.gradeDepth = e.GradeInfo & CALCFLAG_DEPTH_MASK;
        v.gradeExactEmpties = e.GradeExactEmpties;
        v.grades = e.Grades & 0x3F;
        v.completed = (e.GradeInfo & CALCFLAG_COMPLETED) != 0;
        v.movesBeforeCompletion = e.Flags & GAMEFLAG_MOVE_COUNT_MASK;
        v.replaced = e.ExactEndEmpties != 0;
        v.replaceExactEmpties = e.ExactEndEmpties;
    }
    if (input.DoModal() != IDOK) return;
    SetStatusNow(u"変更中");
    const bool all = field == 0;
    {
        auto lock = database->LockForWriting();
        database->Modified = 1;
        const std::string black = Utf16ToAnsi(input.black), white = Utf16ToAnsi(input.white),
                          remark = Utf16ToAnsi(input.remark);
        auto rename = [&](GameEntry& e, uint32_t GameEntry::*name, int kind, const std::string& text) {
            if (database->NameText(e.*name) == text) return;
            const PoolHandle added = database->FindOrAddName(kind, text.c_str());
            if (!added) return;
            database->ReleaseName(kind, e.*name);
            e.*name = added;
        };
        for (int32_t n : targets) {
            GameEntry* e = database->Game(n);
            if (!e) continue;
            if (all || input.changeDate) e->Date = input.GetTime();
            if (all || input.changeBlack) rename(*e, &GameEntry::BlackPlayer, 0, black);
            if (all || input.changeWhite) rename(*e, &GameEntry::WhitePlayer, 0, white);
            if (all || input.changeRemark) rename(*e, &GameEntry::Remark, 1, remark);
            if (all || input.changeCalc) input.evalInfo.WriteTo(*e);
        }
    }
    List().RedrawItems(0, List().GetItemCount() - 1);
    ShowCounts();
}

bool CDlgDataBase::DecodeGame(const GameEntry& e, BoardCells* cells, uint8_t* side, MoveList& moves) {
    return CGameDatabase::GameRecordToCells(e.Record, cells, side, moves) != 0;
}

void CDlgDataBase::OnMiniBoards() {
    if (!RequireSelection()) return;
    std::vector<int> items = List().GetSelectedItems();
    if (items.size() > 2) {
        Notice(u"最初の2件のみ表示します");
        items.resize(2);
    }
    MonitorList monitors;
    monitors.Refresh();
    const Rect desk = monitors.VirtualScreenRect();
    const int w = CDlgMiniBoard::ClientWidth(), h = CDlgMiniBoard::ClientHeight();
    const int n = static_cast<int>(items.size());
    for (int j = 0; j < n; ++j) {
        GameEntry e;
        {
            auto lock = database->LockForReading();
            e = *database->Game(ItemGame(items[static_cast<size_t>(j)]));
        }
        if (database->Conditions.NormalizeRecords && !(e.Flags & GAMEFLAG_NONSTANDARD_START)) {
            GameRecord normal;
            if (NormalizeGameRecord(e.Record, normal)) e.Record = normal;
        }
        BoardCells cells{};
        uint8_t side = COLOR_BLACK;
        MoveList moves;
        if (!DecodeGame(e, &cells, &side, moves)) continue;
        auto* board = new CDlgMiniBoard;
        const int x = std::max(0, (desk.Width() - n * (w - 10) - 10) / 2 + j * (w + 10));
        const int y = (desk.Height() - h) / 2;
        board->Create(FormatGameDate(e.Date, database->Conditions.LatinFont != 0), desk.left + x, desk.top + y);
        // A window of this (modal) window's own while it is open, so that it stays
        // usable above it; it lives on after the window closes.
        miniBoards_.Adopt(*this, *board);
        board->SetGame(cells, side, moves);
        int count = 0;
        while (count < 64 && moves[static_cast<size_t>(count)] != 255) ++count;
        board->ShowMove(count);
        board->SetRecordMode(0);
        board->ShowWindow(true);
    }
}

void CDlgDataBase::OnShowCalcInfo() {
    if (!RequireSelection()) return;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    {
        auto lock = database->LockForReading();
        rows = CalcInfoRows(*database->Game(ItemGame(List().GetSelectedItems().front())));
    }
    if (showInfo) {
        showInfo(u"演算情報", rows);
        return;
    }
    std::u16string text;
    for (const auto& [name, value] : rows) text += name + u": " + value + u"\n";
    CMyMessageBox box;
    box.Show(u"演算情報", this, MsgIcon::Information, text, MB_OK);
}

void CDlgDataBase::OnLoadToMainBoard() {
    if (!RequireSelection() || !loadToMainBoard) return;
    BoardCells cells{};
    uint8_t side = COLOR_BLACK;
    MoveList moves;
    {
        auto lock = database->LockForReading();
        if (!DecodeGame(*database->Game(ItemGame(List().GetSelectedItems().front())), &cells, &side, moves)) return;
    }
    loadToMainBoard(cells, side, moves);
}

void CDlgDataBase::OnRightClick(NmHdr&) {
    const QPoint cursor = QCursor::pos();
    OpenListMenu(cursor.x(), cursor.y());
}

void CDlgDataBase::OpenListMenu(int x, int y) {
    CMenu& menu = popups_[List().GetSelectedCount() == 1 ? 0 : 1];
    menuPoint_ = QPoint(x, y);
    menu.TrackPopupMenu(x, y, this);
}

void CDlgDataBase::OnDoubleClick(NmHdr&) { OnMiniBoards(); }

// ---- import and export

void CDlgDataBase::OnAddGames() {
    CDlgFileMode mode(u"データベース登録の追加", u"入力ファイル形式を選択して下さい", u"形式(&F)",
                      {kImportFormats[0], kImportFormats[1], kImportFormats[2], kImportFormats[3]}, this);
    if (mode.DoModal() != IDOK) return;
    // Marked before the files are chosen: a cancelled choice leaves the mark.
    {
        auto lock = database->LockForWriting();
        database->Modified = 1;
    }
    ImportRequest request;
    request.format = mode.choice;
    switch (request.format) {
    case kImportDatabase: request.files = ChooseFiles(*this, true, true, u"zkd", kDatabaseFilter, 6); break;
    case kImportGgf: request.files = ChooseFiles(*this, true, true, u"ggf", kGgfFilter, 18); break;
    case kImportGam: request.files = ChooseFiles(*this, true, true, u"gam", kGamFilter, 14); break;
    default: {
        request.files =
            ChooseFiles(*this, true, true, u"wtb", kWthorGamesFilter, 17, u"Thor形式ファイルの追加(1/3) - 対局データ");
        if (request.files.empty()) return;
        const auto players = ChooseFiles(*this, true, false, u"jou", kWthorPlayersFilter, 15,
                                         u"Thor形式ファイルの追加く(2/3) - 対局者データ");
        request.playersPath = players.empty() ? u"" : players.front();
        const auto tournaments = ChooseFiles(*this, true, false, u"trn", kWthorTournamentsFilter, 16,
                                             u"Thor形式ファイルの追加(3/3) - 大会データ");
        request.tournamentsPath = tournaments.empty() ? u"" : tournaments.front();
        break;
    }
    }
    if (request.files.empty()) return;
    // The job asks when it reaches a file that needs it: the window answers on its
    // own thread while the job waits. A stopped job asks nothing more.
    request.askPassword = [this](const std::u16string&, std::u16string& password) {
        return !stop_.load() && SendMessage(WM_APP, kAskPassword, reinterpret_cast<LPARAM>(&password)) == 1;
    };
    request.askDepth = [this](const std::u16string&, int& depth) {
        return !stop_.load() && SendMessage(WM_APP, kAskDepth, reinterpret_cast<LPARAM>(&depth)) == 1;
    };
    request.onFile = [this](int file, int count) {
        PostStatus(FormatCount(u"ファイルからデータを追加しています(%d/%d件)", {file + 1, count}));
    };
    const int files = static_cast<int>(request.files.size());
    PostMessage(WM_APP, kProgressRange, files * 100);
    StartJob([this, request = std::move(request)] {
        DbProgress progress([this](int32_t pos) { PostMessage(WM_APP, kProgressPos, pos); });
        importOutcome_ = ImportFiles(*database, request, &progress, &stop_);
        PostStatus(u"リスト更新中");
        PostMessage(WM_APP, kImportDone, importOutcome_.failed ? -importOutcome_.added : importOutcome_.added);
    });
}

void CDlgDataBase::OnExportGames() {
    CDlgFileMode mode(u"データベース登録の出力", u"出力ファイル形式を選択して下さい", u"形式(&F)",
                      {kImportFormats[0], kImportFormats[1], kImportFormats[2]}, this);
    if (mode.DoModal() != IDOK) return;
    ExportRequest request;
    request.format = mode.choice;
    if (request.format == kExportDatabase) {
        CDlgDataInfo info(this);
        info.nameAndVersion = database->Title;
        info.author = database->Author;
        info.editProhibited = 0;
        if (info.DoModal() != IDOK) return;
        {
            auto lock = database->LockForWriting();
            database->Title = info.nameAndVersion.substr(0, 63);
            database->Author = info.author.substr(0, 63);
            database->InfoTime = static_cast<int32_t>(std::time(nullptr));
            database->Modified = 1;
        }
        // 編集禁止 protects the copy written, not the user's own database: kept
        // on the database, it would be saved with it, and the next opening of the
        // window would offer only to discard every game.
        request.editAllowed = info.editProhibited ? 0 : 1;
        std::u16string password;
        if (!AskEditPassword(1, password, this)) return;
        const auto paths = ChooseFiles(*this, false, false, u"zkd", kDatabaseFilter, 6);
        if (paths.empty()) return;
        request.path = paths.front();
        request.password = std::move(password);
    } else if (request.format == kExportWthor) {
        const auto games = ChooseFiles(*this, false, false, u"wtb", kWthorGamesFilter, 17,
                                       u"Thor形式ファイルの出力(1/3) - 対局データ");
        if (games.empty()) return;
        request.path = games.front();
        const auto players = ChooseFiles(*this, false, false, u"jou", kWthorPlayersFilter, 15,
                                         u"Thor形式ファイルの出力(2/3) - 対局者データ");
        request.playersPath = players.empty() ? u"" : players.front();
        const auto tournaments = ChooseFiles(*this, false, false, u"trn", kWthorTournamentsFilter, 16,
                                             u"Thor形式ファイルの出力(3/3) - 大会データ");
        request.tournamentsPath = tournaments.empty() ? u"" : tournaments.front();
    } else {
        const auto paths = ChooseFiles(*this, false, false, u"ggf", kGgfFilter, 18);
        if (paths.empty()) return;
        request.path = paths.front();
    }
    PostMessage(WM_APP, kProgressRange, 100);
    exportFormat_ = request.format;
    StartJob([this, request = std::move(request)]() mutable {
        PostStatus(u"条件に一致するデータをファイル出力しています");
        DbProgress progress([this](int32_t pos) { PostMessage(WM_APP, kProgressPos, pos); });
        exportResult_ = ExportGames(*database, request, &progress, &stop_);
        // The password is needed no longer than the write.
        std::fill(request.password.begin(), request.password.end(), u'\0');
        PostMessage(WM_APP, kExportDone, exportResult_ ? 1 : 0);
    });
}

// ---- clean-up and same shape

void CDlgDataBase::OnCleanUp() {
    CDlgBaseAdjust adjust(this);
    if (adjust.DoModal() != IDOK) return;
    cleanupWhole_ = adjust.recordsOnly == 0;
    const bool newerFirst = adjust.newerFirst != 0;
    PostMessage(WM_APP, kProgressRange, 100);
    StartJob([this, newerFirst] {
        PostStatus(u"データを整理しています");
        DbProgress progress([this](int32_t pos) { PostMessage(WM_APP, kProgressPos, pos); });
        // The list goes on painting while the duplicates are looked for; only the
        // deletion holds the write lock.
        const int32_t deleted = RemoveDuplicatesShared(*database, cleanupWhole_, newerFirst, &progress, &stop_);
        PostStatus(u"リスト更新中");
        PostMessage(WM_APP, kCleanUpDone, deleted);
    });
}

void CDlgDataBase::OnCheckSameShape() {
    if (sameOptions_.DoModal() != IDOK) return;
    const std::vector<int32_t> games = TargetGames();
    const SameShapeOptions options = sameOptions_.Options();
    if (!jobs_)
        jobs_ = std::make_unique<CDatabaseJobs>(*database, [this](int code, int64_t value) {
            PostMessage(WM_APP, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
        });
    SetJobControls(true);
    SetTimer(0, 1000);
    // The status is there from the start, not from the timer's first tick.
    if (!games.empty())
        SetStatusNow(CDatabaseJobs::StatusTextFor(DBJOB_SAME_SHAPE, 0, static_cast<int32_t>(games.size())));
    jobs_->StartSameShape(games, options);
}

// ---- batch jobs

void CDlgDataBase::StartBatch(int kind) {
    if (!RequireSelection()) return;
    static const char16_t* const kAll[] = {u"絞込条件に適合した%d件について最善値を作成します",
                                           u"絞込条件に適合した%d件について格付値を作成します",
                                           u"絞込条件に適合した%d件について終盤を最善手で置き換えます",
                                           u"絞込条件に適合した%d件について着手を補完して対局を完了させます"};
    static const char16_t* const kChosen[] = {u"リスト選択された%d件について最善値を作成します",
                                              u"リスト選択された%d件について格付値を作成します",
                                              u"リスト選択された%d件について終盤を最善手で置き換えます",
                                              u"リスト選択された%d件について着手を補完して対局を完了させます"};
    const int count = SelectedCountForCommand();
    // A job's confirmation stands over the main window (restored when minimised). Like
    // every confirmation of this window it defaults to キャンセル: Enter alone never
    // starts a job that rewrites the games.
    CMyMessageBox confirm;
    if (confirm.Show(u"", nullptr, MsgIcon::Information,
                     FormatCount(allMatching_ ? kAll[kind] : kChosen[kind], {count}),
                     MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    {
        auto lock = database->LockForWriting();
        database->Modified = 1;
    }
    if (!jobs_)
        jobs_ = std::make_unique<CDatabaseJobs>(*database, [this](int code, int64_t value) {
            PostMessage(WM_APP, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
        });
    BatchSettings settings;
    settings.depth = database->Conditions.LookaheadDepth;
    settings.exact = database->Conditions.ExactEmpties;
    settings.update = database->Conditions.UpdateExisting != 0;
    std::vector<int32_t> games = TargetGames();
    SetJobControls(true);
    SetTimer(0, 1000);
    // The status is there from the start, not from the timer's first tick. A
    // completion counts only the unfinished games, which its job thread sorts out:
    // its status comes with the timer.
    if (kind != DBJOB_COMPLETE)
        SetStatusNow(CDatabaseJobs::StatusTextFor(static_cast<DbJobKind>(kind), 0, static_cast<int32_t>(games.size())));
    jobs_->StartBatch(static_cast<DbJobKind>(kind), std::move(games), settings);
}

void CDlgDataBase::OnBestValues() { StartBatch(DBJOB_BEST_VALUES); }
void CDlgDataBase::OnGrades() { StartBatch(DBJOB_GRADES); }
void CDlgDataBase::OnReplacePerfect() { StartBatch(DBJOB_REPLACE_PERFECT); }
void CDlgDataBase::OnComplete() { StartBatch(DBJOB_COMPLETE); }

// ---- OK, Cancel and size

void CDlgDataBase::OnOK() {
    if (JobRunning() || (jobs_ && jobs_->Running())) return;
    if (database && database->Modified) {
        // No is the default answer: Enter keeps the window open.
        if (Ask(u"設定内容は変更されています。更新して終了しますか？", MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
        CWaitCursor wait;
        SetStatusNow(u"保存中");
        // A protected file keeps its protection.
        if (!database->Save(databasePath.c_str(), FilePasswordOrNull(databasePassword), nullptr, 0, 100, nullptr)) {
            // The changes stay marked, so that the save at exit tries again.
            Notice(kSaveFailed);
        } else {
            database->Modified = 0;
        }
    }
    initialised_ = false;
    EndDialog(IDOK);
}

void CDlgDataBase::OnCancel() {
    if (JobRunning() || (jobs_ && jobs_->Running())) return;
    if (database && database->Modified) {
        // No is the default answer: Enter keeps the changes and the window.
        if (Ask(u"設定内容は変更されています。元に戻して終了しますか？", MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
        CWaitCursor wait;
        SetStatusNow(u"データ復元中");
        // Read into a database of its own first: a failed reload keeps what is in
        // memory (and its changed mark) instead of an emptied database. The live
        // database is then read from the file itself, so that its player and remark
        // tables keep the file's order: the conditions file names them by position.
        auto restored = std::make_unique<CGameDatabase>();
        const char16_t* password = FilePasswordOrNull(databasePassword);
        if (restored->Load(databasePath.c_str(), password, nullptr, 0, 100, nullptr, 1)) {
            auto lock = database->LockForWriting();
            const SearchConditions conditions = database->Conditions;
            if (!database->Load(databasePath.c_str(), password, nullptr, 0, 100, nullptr, 1)) {
                // The file changed under us: what was read first is still sound.
                database->DeleteGames(nullptr, 0);
                AppendGames(*database, *restored);
                database->Title = restored->Title;
                database->Author = restored->Author;
                database->EditAllowed = restored->EditAllowed;
                database->InfoTime = restored->InfoTime;
            }
            database->Conditions = conditions;
            database->Conditions.BlackPlayerFilterCount = 0;
            database->Conditions.WhitePlayerFilterCount = 0;
            database->Conditions.RemarkFilterCount = 0;
            database->Modified = 0;
        } else {
            Notice(u"データの復元に失敗しました");
        }
    }
    initialised_ = false;
    EndDialog(IDCANCEL);
}

LRESULT CDlgDataBase::OnSize(WPARAM, LPARAM) {
    Layout();
    return 0;
}

void CDlgDataBase::Layout() {
    if (!GetDlgItem(IDC_LIST)) return;
    const Rect client = GetClientRect();
    const int margin = DluX(7);
    const int bottomRow = DluY(20);
    CWnd* list = GetDlgItem(IDC_LIST);
    const Rect lr = list->GetWindowRect();
    const Rect wr = GetWindowRect();
    const int top = lr.top - wr.top - (wr.Height() - client.Height());
    const int listTop = top > 0 ? top : DluY(26);
    list->MoveWindow(margin, listTop, std::max(50, client.Width() - 2 * margin),
                     std::max(50, client.Height() - listTop - bottomRow - DluY(4)));
    const int y = client.Height() - bottomRow + DluY(3);
    auto place = [&](int id, int fromRight, int width, int height) {
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(client.Width() - fromRight, y, width, height);
    };
    place(IDCANCEL, DluX(56), DluX(49), DluY(14));
    place(IDOK, DluX(101), DluX(42), DluY(14));
    place(IDC_STOP, DluX(136), DluX(32), DluY(14));
    place(IDC_PROGRESS, DluX(240), DluX(100), DluY(12));
    // The status text ends a few units before the progress bar, as in the template.
    if (CWnd* s = GetDlgItem(IDC_STATUS))
        s->MoveWindow(margin, y + DluY(2), std::max(50, client.Width() - DluX(240) - margin - DluX(3)), DluY(10));
    columnClientWidth_ = client.Width();
    columnScale_ = columnClientWidth_ / 754.0;
    // The columns and the list's font follow the new width. The games are not
    // matched again: a drag resizes the window step by step, and matching a large
    // database at every step would hold the window for seconds; the rows, their
    // order and the selection stay as the user left them.
    if (initialised_ && database) {
        SetupColumns();
        FitRemarkColumn();
    }
}

} // namespace dbui
