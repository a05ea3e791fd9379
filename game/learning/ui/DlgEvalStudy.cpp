#include "game/learning/ui/DlgEvalStudy.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <ctime>

#include "game/database/GameDatabase.h"
#include "game/learning/PlayLogDatabase.h"
#include "game/learning/ui/DlgErrGraph.h"
#include "game/learning/ui/DlgPtnRate.h"
#include "game/settingsui/DlgProgress.h"
#include "platform/base/JobFailure.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace learning_ui {

namespace {

using EvalStudyDlg = CDlgEvalStudy;

// The band between the progress line and the check boxes is left free for the
// log viewer, which is placed from the client width alone (StudyLogPlace).
// clang-format off
const DialogTemplate kEvalStudyTemplate{
    368, u"評価パラメータの学習", 348, 304, 9,
    {
        {Ctl::Static, -1, u"学習回数(&L)", 10, 12, 50, 9},
        {Ctl::Edit, EvalStudyDlg::IDC_ITERATIONS, u"", 64, 10, 36, 12, kNumber},
        {Ctl::Spin, EvalStudyDlg::IDC_ITERATIONS_SPIN, u"", 100, 10, 10, 12, kNone, EvalStudyDlg::IDC_ITERATIONS},
        {Ctl::Static, -1, u"回", 114, 12, 12, 9},
        {Ctl::Button, EvalStudyDlg::IDC_START, u"開始(&S)", 280, 9, 58, 14},
        {Ctl::Static, EvalStudyDlg::IDC_PROGRESS, u"", 10, 30, 328, 12, kSunken},
        {Ctl::Check, EvalStudyDlg::IDC_USE_DATABASE, u"現在のデータベース(&D)", 10, 100, 120, 10},
        {Ctl::Button, EvalStudyDlg::IDC_COMPLEMENT, u"補完(&C)", 140, 98, 58, 14},
        {Ctl::Check, EvalStudyDlg::IDC_USE_FILES, u"指定の外部ファイル(&X)", 10, 118, 120, 10},
        {Ctl::Button, EvalStudyDlg::IDC_ADD_FILES, u"追加(&A)", 140, 116, 58, 14},
        {Ctl::Static, -1, u"外部ファイル(&F)", 10, 134, 100, 9},
        {Ctl::ListView, EvalStudyDlg::IDC_FILES, u"", 10, 144, 328, 104, kSingleSel},
        {Ctl::Static, -1, u"外部ファイル数", 10, 253, 70, 9},
        {Ctl::Static, EvalStudyDlg::IDC_FILE_COUNT, u"0", 84, 253, 40, 9, kRightAlign},
        {Ctl::Static, -1, u"総参照数", 200, 253, 50, 9},
        {Ctl::Static, EvalStudyDlg::IDC_TOTAL, u"", 254, 253, 84, 9, kRightAlign},
        {Ctl::Button, EvalStudyDlg::IDC_ERRORS, u"評価誤差の確認(&1)", 10, 266, 100, 14},
        {Ctl::Button, EvalStudyDlg::IDC_COVERAGE, u"パターン設定率の確認(&2)", 114, 266, 120, 14},
        {Ctl::DefButton, IDOK, u"OK", 226, 284, 54, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 284, 284, 54, 14},
    }};
// clang-format on

std::u16string StudyWide(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

std::u16string Number(int v) { return QString::number(v).toStdU16String(); }

std::u16string FileName(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return StudyWide(text);
}

bool HasPatterns() { return g_EvalProfiles[0].patternCount > 0; }

// The log's colours: blue for the start and end of a job, green for a result.
uint32_t LogColour(StudyLogColour c) {
    switch (c) {
    case StudyLogColour::Blue: return 0xFF0000;
    case StudyLogColour::Green: return 0x8000;
    case StudyLogColour::Black: break;
    }
    return 0;
}

// The dialog's face colour as a COLORREF (dark on a dark dialog): the empty log
// shows it; the first line turns the log white.
uint32_t ButtonFace() { return ui::ButtonFaceColorRef(); }

// The log viewer's rectangle and the scale of its text: both follow the client
// width only, in parts of the dialog's 348 units.
struct StudyLogPlace {
    QRect rect;
    double scale;
};

StudyLogPlace StudyLogPlaceFor(int clientWidth) {
    const double scale = clientWidth / 348.0;
    return {QRect(int(clientWidth * 0.05), int(scale * 60), int(clientWidth * 0.92), int(scale * 52)), scale};
}

// The file list's columns: the name takes 220 of the 348 units, the count is
// sized to its header (the last column takes the rest of the list).
void SizeStudyFileColumns(CListCtrl& list, double scale) {
    list.SetColumnWidth(0, int(scale * 220));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

int CountDatabase(CGameDatabase& database) {
    CPlayLog counting;
    auto lock = database.LockForReading();
    AddDatabaseGames(counting, database);
    return counting.RecordCount();
}

} // namespace

CDlgEvalStudy::CDlgEvalStudy(CGameDatabase* database, int workers, int priorityIndex, CWnd* parent)
    : CDialog(&kEvalStudyTemplate, parent), database_(database) {
    study_.Setup(std::clamp(workers, 1, 32));
    study_.SetWorkerPriority(priorityIndex);
    study_.SetLog([this](StudyLogColour c, const std::string& text) { Post(c, text); });
    InstallProgress();
    // A run stopped during its weight iterations goes on with its prediction-error
    // phase, which the start button can stop in turn.
    study_.SetPredictionPhaseStart([this] { PostMessage(WM_APP, 4, 0); });
    listMenu_.AppendMenu(ID_REMOVE_FROM_LIST, u"リストから削除(&D)");
    SetResizable(true);
}

// The running job's progress line.
void CDlgEvalStudy::InstallProgress() {
    study_.SetProgress([this](const std::string& text) {
        {
            std::lock_guard lock(pendingLock_);
            pendingProgress_ = StudyWide(text);
            progressChanged_ = true;
        }
        PostMessage(WM_APP, 0, 0);
    });
}

CDlgEvalStudy::~CDlgEvalStudy() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    // A dialog torn down with its job still running stops it first: the job
    // writes into this dialog's members and the live profile. A password the
    // loader waits for is answered "none".
    if (job_.Running()) {
        study_.JobState() = STUDY_STOP_FOR_CLOSE;
        checkStop_ = true;
        {
            std::lock_guard lock(pendingLock_);
            if (passwordRequest_) passwordRequest_->set_value(std::nullopt);
            passwordRequest_ = nullptr;
        }
        job_.Join();
    }
    for (ExternalFile& f : files_) Wipe(f.password);
}

void CDlgEvalStudy::Wipe(std::u16string& text) {
    volatile char16_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

const MessageMap* CDlgEvalStudy::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgEvalStudy>(CDialog::GetMessageMap())
                                      .Clicked(IDC_START, &CDlgEvalStudy::OnStart)
                                      .Clicked(IDC_USE_DATABASE, &CDlgEvalStudy::OnUseDatabase)
                                      .Clicked(IDC_USE_FILES, &CDlgEvalStudy::OnUseFiles)
                                      .Clicked(IDC_ADD_FILES, &CDlgEvalStudy::OnAddFiles)
                                      .Clicked(IDC_COMPLEMENT, &CDlgEvalStudy::OnComplement)
                                      .Clicked(IDC_ERRORS, &CDlgEvalStudy::OnErrors)
                                      .Clicked(IDC_COVERAGE, &CDlgEvalStudy::OnCoverage)
                                      .Notify(IDC_FILES, NM_RCLICK, &CDlgEvalStudy::OnListRightClick)
                                      .Command(ID_REMOVE_FROM_LIST, &CDlgEvalStudy::OnRemoveFromList)
                                      .Message(WM_APP, &CDlgEvalStudy::OnJobNotify)
                                      .Message(WM_SIZE, &CDlgEvalStudy::OnSize);
    return &map;
}

void CDlgEvalStudy::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ITERATIONS, iterations_);
    DDV_MinMaxInt(pDX, iterations_, 1, 999);
    DDX_Check(pDX, IDC_USE_DATABASE, useDatabase_);
    DDX_Check(pDX, IDC_USE_FILES, useFiles_);
}

BOOL CDlgEvalStudy::OnInitDialog() {
    if (database_) databaseGames_ = CountDatabase(*database_);
    iterations_ = 300;
    useDatabase_ = 1;
    useFiles_ = 0;
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    // The arrows go past the accepted counts; the field check refuses them.
    Item<CSpinButtonCtrl>(IDC_ITERATIONS_SPIN).SetRange32(0, 66535);
    auto& list = Item<CListCtrl>(IDC_FILES);
    const StudyLogPlace place = StudyLogPlaceFor(GetClientRect().Width());
    list.InsertColumn(0, u"ファイル名", 0);
    list.InsertColumn(1, u"参照数", 0);
    SizeStudyFileColumns(list, place.scale);
    // The log shows the dialog's face until the first line arrives. It lies under
    // the other controls: a size change that is wider than it is tall brings it
    // down onto the check boxes, which then stay in sight and reachable.
    const QRect& r = place.rect;
    if (logView_.Create(this, r.left(), r.top(), r.width(), r.height(), place.scale)) {
        logView_.Widget()->lower();
        logView_.Widget()->show();
        logView_.SetBackground(ButtonFace());
    }
    ShowCounts();
    UpdateControlStates();
    // At opening the complement follows the profile's patterns; from the first
    // change of the check boxes on it follows the current-database box.
    EnableItem(IDC_COMPLEMENT, HasPatterns());
    EnableItem(IDC_COVERAGE, HasPatterns());
    analysed_ = false;
    layout_.Capture(Widget());
    keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    return TRUE;
}

int CDlgEvalStudy::CountReferences() const {
    int total = useDatabase_ ? databaseGames_.load() : 0;
    if (useFiles_) {
        std::lock_guard lock(pendingLock_);
        for (const ExternalFile& f : files_) total += f.references;
    }
    return total;
}

void CDlgEvalStudy::ShowCounts() {
    size_t files = 0;
    {
        std::lock_guard lock(pendingLock_);
        files = files_.size();
    }
    SetDlgItemText(IDC_FILE_COUNT, Number(static_cast<int>(files)));
    SetDlgItemText(IDC_TOTAL, Number(CountReferences()));
}

// The list shows the entries as they are now: a file being counted reads "読込中".
void CDlgEvalStudy::SyncFileList() {
    auto& list = Item<CListCtrl>(IDC_FILES);
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    {
        std::lock_guard lock(pendingLock_);
        for (const ExternalFile& f : files_)
            rows.emplace_back(FileName(f.path), f.loading ? std::u16string(u"読込中") : Number(f.references));
    }
    while (list.GetItemCount() > static_cast<int>(rows.size())) list.DeleteItem(list.GetItemCount() - 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        if (row >= list.GetItemCount()) {
            list.InsertItem(row, rows[i].first);
            list.EnsureVisible(row);
        } else if (list.GetItemText(row, 0) != rows[i].first) {
            list.SetItemText(row, 0, rows[i].first);
        }
        if (list.GetItemText(row, 1) != rows[i].second) list.SetItemText(row, 1, rows[i].second);
    }
}

// The check pass reads only the two sources: it needs no iteration count.
void CDlgEvalStudy::ReadSources() {
    useDatabase_ = IsDlgButtonChecked(IDC_USE_DATABASE);
    useFiles_ = IsDlgButtonChecked(IDC_USE_FILES);
}

// Reads every field (a count out of range brings the range message and leaves
// the states as they were) and enables the controls that follow the sources the
// dialog holds; false when a field was refused.
bool CDlgEvalStudy::UpdateControlStates() {
    const bool read = UpdateData(true);
    EnableItem(IDC_FILES, useFiles_ != 0);
    EnableItem(IDC_ADD_FILES, useFiles_ != 0);
    EnableItem(IDC_START, true);
    EnableItem(IDC_COMPLEMENT, useDatabase_ != 0);
    EnableItem(IDC_COVERAGE, HasPatterns());
    return read;
}

// keep: 1 the start button, 2 the complement button, 3 the add button (with the
// list) stay enabled.
void CDlgEvalStudy::EnableControls(bool enable, int keep) {
    for (int id : {IDC_USE_DATABASE, IDC_USE_FILES, IDC_ADD_FILES, IDC_START, IDC_COMPLEMENT, IDC_ERRORS, IDC_COVERAGE,
                   IDC_FILES, IDC_ITERATIONS, IDC_ITERATIONS_SPIN})
        EnableItem(id, enable);
    if (enable) {
        UpdateControlStates();
        // Only the button of the job that ran takes its idle caption again: the
        // start button reads 開始(&S) until a learning run has ended.
        if (GetDlgItemText(IDC_START) == u"終了(&G)") SetDlgItemText(IDC_START, u"開始(&G)");
        SetDlgItemText(IDC_ADD_FILES, u"追加(&A)");
        SetDlgItemText(IDC_COMPLEMENT, u"補完(&C)");
        return;
    }
    if (keep == 1) EnableItem(IDC_START, true);
    if (keep == 2) EnableItem(IDC_COMPLEMENT, true);
    if (keep == 3) {
        EnableItem(IDC_ADD_FILES, true);
        EnableItem(IDC_FILES, true);
    }
}

void CDlgEvalStudy::OnStart() {
    analysed_ = false;
    if (job_.Running()) {
        // The job stops between batches; its end message enables the controls.
        EnableItem(IDC_START, false);
        study_.JobState() = STUDY_STOP_REQUESTED;
        checkStop_ = true;
        return;
    }
    // Without learning data the fields are not read: StartJob tells about the missing data instead.
    if (CountReferences() > 0 && !UpdateData(true)) return;
    StartJob(Job::Learning);
}

void CDlgEvalStudy::OnUseDatabase() { OnSourceBox(); }

void CDlgEvalStudy::OnUseFiles() { OnSourceBox(); }

// A field that is refused leaves the sources as they were: the boxes show the
// choice the dialog still holds, with the controls that go with it.
void CDlgEvalStudy::OnSourceBox() {
    analysed_ = false;
    const int database = useDatabase_, files = useFiles_;
    if (!UpdateControlStates()) {
        useDatabase_ = database;
        useFiles_ = files;
        CheckDlgButton(IDC_USE_DATABASE, database);
        CheckDlgButton(IDC_USE_FILES, files);
        return;
    }
    ShowCounts();
}

void CDlgEvalStudy::OnErrors() { ShowView(View::Errors); }

void CDlgEvalStudy::OnCoverage() { ShowView(View::Coverage); }

// Both views need a check pass over the current learning data; the pass runs
// first when there is none, and the view opens when it completes.
void CDlgEvalStudy::ShowView(View view) {
    if (job_.Running()) return;
    if (analysed_) {
        if (view == View::Errors) {
            graph_.SetStatistics(study_.Statistics(0));
            graph_.DoModal();
        } else {
            CDlgPtnRate coverage(study_, std::min(g_EvalProfiles[0].patternCount, 128), this);
            coverage.DoModal();
        }
        return;
    }
    ReadSources();
    // Without learning data the pass merges empty tables: the view opens on them.
    RunCheckPass();
    if (analysed_) ShowView(view);
}

// The check pass runs behind a modal progress window with its own stop button;
// it returns when the pass has ended and the window has closed.
void CDlgEvalStudy::RunCheckPass() {
    settingsui::CDlgProgress progress(this);
    progress.SetStatus(StudyWide(std::string("学習データをチェックしています (0%)")));
    const CEvalStudy::GatherFn gather = Gatherer(Job::Check);
    study_.SetProgress([&progress](const std::string& text) {
        if (!text.empty()) progress.SetStatus(StudyWide(text));
    });
    study_.SetPercent([&progress](int percent) { progress.SetProgress(percent); });
    study_.JobState() = STUDY_RUNNING;
    checkStop_ = false;
    jobKind_ = Job::Check;
    CEvalStudy::Outcome outcome = CEvalStudy::Outcome::Stopped;
    platform::StartJobThread(
        job_, "StudyCheck",
        [this, &progress, &outcome, gather] {
            progress.WaitUntilShown();
            outcome = study_.RunCheckUntil(data_, gather,
                                           [&progress, this] { return progress.StopRequested() || checkStop_; });
            progress.Finish();
        },
        // The pass ends as a stopped one: nothing is shown.
        [&progress] { progress.Finish(); });
    progress.DoModal();
    job_.Join();
    jobKind_ = Job::None;
    study_.JobState() = STUDY_IDLE;
    study_.SetPercent({});
    InstallProgress();
    // A stopped pass shows nothing.
    analysed_ = outcome == CEvalStudy::Outcome::Completed && study_.Analysed();
}

void CDlgEvalStudy::OnAddFiles() {
    analysed_ = false;
    if (job_.Running()) {
        // The loader stops after the file it is counting.
        if (jobKind_ == Job::Loader) {
            study_.JobState() = STUDY_STOP_REQUESTED;
            EnableItem(IDC_ADD_FILES, false);
        }
        return;
    }
    CMyFileDialog file(true, u"zkd", u"", OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT,
                       u"データベース (*.zkd)|*.zkd|All Files (*.*)|*.*||");
    file.title = u"データベースの読込";
    if (initialDir) file.initialDir = initialDir(kDatabaseDirKind);
    if (file.DoModal() != IDOK) return;
    if (setInitialDir) setInitialDir(kDatabaseDirKind, file.GetFolder());
    std::vector<std::u16string> picked;
    for (uintptr_t pos = file.GetStartPosition(); pos != 0 && picked.size() < kMaxFiles;)
        picked.push_back(file.GetNextPathName(pos));
    if (picked.empty()) return;
    // The fields are read, a refused count with its message; the loader needs none
    // of them and goes on.
    UpdateData(true);
    EnableControls(false, 3);
    SetDlgItemText(IDC_ADD_FILES, u"終了(&A)");
    GotoDlgCtrl(IDC_ADD_FILES);
    jobKind_ = Job::Loader;
    study_.JobState() = STUDY_RUNNING;
    platform::StartJobThread(
        job_, "StudyLoader", [this, picked = std::move(picked)]() mutable { LoadFiles(std::move(picked)); },
        [this] {
            // A file still being counted counts no games.
            {
                std::lock_guard lock(pendingLock_);
                for (ExternalFile& f : files_)
                    if (f.loading) {
                        f.references = 0;
                        f.loading = false;
                    }
            }
            PostMessage(WM_APP, 0, 1);
        });
}

void CDlgEvalStudy::LoadFiles(std::vector<std::u16string> paths) {
    for (const std::u16string& path : paths) {
        QFile probe(QString::fromStdU16String(path));
        if (!probe.open(QIODevice::ReadOnly)) continue; // an unreadable file is left out
        probe.close();
        size_t entry = 0;
        {
            std::lock_guard lock(pendingLock_);
            if (files_.size() >= kMaxFiles) break;
            files_.push_back(ExternalFile{path, {}, 0, true});
            entry = files_.size() - 1;
        }
        PostMessage(WM_APP, 0, 0);
        int32_t count = 0, error = 0;
        bool ok = CountDatabaseGames(path.c_str(), nullptr, nullptr, &count, &error);
        std::u16string password;
        if (!ok && error == -2) {
            if (std::optional<std::u16string> given = AskPassword(FileName(path))) {
                password = std::move(*given);
                ok = CountDatabaseGames(path.c_str(), password.c_str(), nullptr, &count, &error);
            }
        }
        {
            std::lock_guard lock(pendingLock_);
            ExternalFile& f = files_[entry];
            f.references = ok ? count : 0;
            f.password = ok ? password : std::u16string{};
            f.loading = false;
        }
        Wipe(password);
        PostMessage(WM_APP, 0, 0);
        if (study_.JobState().load() < 0) break;
    }
    PostMessage(WM_APP, 0, 1);
}

// On the loader's thread: the question goes to the user-interface thread, and the
// loader waits for the answer (none when the dialog stops or closes first).
std::optional<std::u16string> CDlgEvalStudy::AskPassword(const std::u16string& name) {
    std::promise<std::optional<std::u16string>> request;
    std::future<std::optional<std::u16string>> answer = request.get_future();
    {
        std::lock_guard lock(pendingLock_);
        if (study_.JobState().load() < 0) return std::nullopt;
        passwordRequest_ = &request;
        passwordFile_ = name;
    }
    PostMessage(WM_APP, 3, 0);
    return answer.get();
}

void CDlgEvalStudy::AnswerPassword() {
    std::promise<std::optional<std::u16string>>* request = nullptr;
    {
        std::lock_guard lock(pendingLock_);
        request = passwordRequest_;
        passwordRequest_ = nullptr;
    }
    if (!request) return;
    std::u16string password;
    if (study_.JobState().load() >= 0 && AskEditPassword(0, password, this)) {
        request->set_value(password);
        Wipe(password);
        return;
    }
    request->set_value(std::nullopt);
}

void CDlgEvalStudy::OnComplement() {
    analysed_ = false;
    if (job_.Running()) {
        if (jobKind_ == Job::Complement) {
            EnableItem(IDC_COMPLEMENT, false);
            study_.JobState() = STUDY_STOP_REQUESTED;
        }
        return;
    }
    CMyMessageBox box;
    if (box.Show(ui::AppTitle(), this, MsgIcon::Warning,
                 u"現在のデータベースにパターン学習用補完データを作成します\n\n本処理では拡張評価データを使用します",
                 MB_OKCANCEL) != IDOK)
        return;
    // As for the loader: the complement job needs no field, a refused count only
    // brings its message.
    UpdateData(true);
    StartJob(Job::Complement);
}

CEvalStudy::GatherFn CDlgEvalStudy::Gatherer(Job job) const {
    std::vector<std::pair<std::u16string, std::u16string>> files;
    if (useFiles_) {
        std::lock_guard lock(pendingLock_);
        // A learning run reads every listed file: one that cannot be read (its
        // password was not given) ends the run as interrupted, with the log's
        // note, rather than leaving its games out unnoticed. The other jobs leave
        // out a file that gave no games.
        for (const ExternalFile& f : files_)
            if (!f.loading && (f.references > 0 || job == Job::Learning)) files.emplace_back(f.path, f.password);
    }
    CGameDatabase* database = useDatabase_ ? database_ : nullptr;
    return [database, files, job](CPlayLog& log) {
        bool ok = true;
        if (database) {
            auto lock = database->LockForReading();
            ok = AddDatabaseGames(log, *database);
        }
        // The check pass ends only when the current database fails; the
        // complement job works with whatever was gathered.
        if (job == Job::Check && !ok) return false;
        for (const auto& [path, password] : files) {
            int32_t error = 0;
            const bool added =
                AddDatabaseFile(log, path.c_str(), password.empty() ? nullptr : password.c_str(), nullptr, &error);
            if (job == Job::Learning) ok = ok && added;
        }
        return job == Job::Learning ? ok : true;
    };
}

void CDlgEvalStudy::StartJob(Job job) {
    analysed_ = false;
    if ((job == Job::Complement && !database_) || (job != Job::Complement && CountReferences() <= 0)) {
        CMyMessageBox box;
        box.Show(ui::AppTitle(), this, MsgIcon::Warning, u"開始する前に学習データを指定してください", MB_OK);
        return;
    }
    const int keep = job == Job::Complement ? 2 : 1;
    EnableControls(false, keep);
    SetDlgItemText(keep == 2 ? IDC_COMPLEMENT : IDC_START, u"終了(&G)");
    GotoDlgCtrl(keep == 2 ? IDC_COMPLEMENT : IDC_START);
    study_.JobState() = STUDY_RUNNING;
    checkStop_ = false;
    jobKind_ = job;
    const CEvalStudy::GatherFn gather = Gatherer(job);
    CGameDatabase* database = database_;
    const int iterations = iterations_;
    platform::StartJobThread(
        job_, job == Job::Learning ? "StudyLearning" : "StudyComplement",
        [this, database, iterations, job, gather] {
            CEvalStudy::Outcome outcome = CEvalStudy::Outcome::Completed;
            if (job == Job::Learning) {
                outcome = study_.RunLearning(data_, gather, iterations);
            } else {
                // The count of the current database's games is taken again once
                // the games are made (not after a stop in the coverage pass).
                study_.SetComplementMade([this, database] {
                    databaseGames_ = CountDatabase(*database);
                    PostMessage(WM_APP, 0, 0);
                });
                outcome = study_.RunComplement(data_, gather, *database);
                study_.SetComplementMade(nullptr);
            }
            PostMessage(WM_APP, outcome == CEvalStudy::Outcome::Completed ? 2 : 0, 1);
        },
        // The job ends as an interrupted one: the dialog takes its controls back.
        [this] { PostMessage(WM_APP, 0, 1); });
}

void CDlgEvalStudy::Post(StudyLogColour colour, const std::string& text) {
    {
        std::lock_guard lock(pendingLock_);
        pendingLines_.emplace_back(LogColour(colour), StudyWide(text));
    }
    PostMessage(WM_APP, 0, 0);
}

LRESULT CDlgEvalStudy::OnJobNotify(WPARAM wp, LPARAM lp) {
    if (wp == 3) {
        AnswerPassword();
        return 0;
    }
    if (wp == 4) {
        // The caption stays "終了(&G)".
        if (job_.Running() && jobKind_ == Job::Learning && closeRequest_ == 0) EnableItem(IDC_START, true);
        return 0;
    }
    std::vector<std::pair<uint32_t, std::u16string>> lines;
    std::u16string progress;
    bool progressChanged = false;
    {
        std::lock_guard lock(pendingLock_);
        lines.swap(pendingLines_);
        progress = pendingProgress_;
        progressChanged = progressChanged_;
        progressChanged_ = false;
    }
    if (progressChanged) SetDlgItemText(IDC_PROGRESS, progress);
    if (!lines.empty()) {
        if (logView_.GetSafeHwnd()) logView_.SetBackground(0xFFFFFF);
        // Newest line first.
        for (const auto& [colour, line] : lines) {
            logLines_.insert(logLines_.begin(), line);
            if (logView_.GetSafeHwnd()) logView_.AddLine(colour, u"[" + Stamp() + u"] " + line);
        }
    }
    SyncFileList();
    ShowCounts();
    if (lp == 1) EndJob(wp == 2);
    return 0;
}

void CDlgEvalStudy::EndJob(bool) {
    if (job_.Running()) job_.Join();
    jobKind_ = Job::None;
    study_.JobState() = STUDY_IDLE;
    EnableControls(true);
    SyncFileList();
    ShowCounts();
    if (closeRequest_ != 0) {
        EndDialog(closeRequest_ > 0 ? IDOK : IDCANCEL);
        return;
    }
}

// ---- the file list

void CDlgEvalStudy::RemoveFile(int row) {
    {
        std::lock_guard lock(pendingLock_);
        if (row < 0 || row >= static_cast<int>(files_.size())) return;
        Wipe(files_[static_cast<size_t>(row)].password);
        files_.erase(files_.begin() + row);
    }
    Item<CListCtrl>(IDC_FILES).DeleteItem(row);
    ShowCounts();
}

void CDlgEvalStudy::OnRemoveFromList() {
    // Rows are not removed while a job reads the list. A check pass that
    // included the removed file no longer describes the learning data.
    if (job_.Running()) return;
    const int row = Item<CListCtrl>(IDC_FILES).GetNextSelected();
    if (row < 0) return;
    if (useFiles_) analysed_ = false;
    RemoveFile(row);
}

// The controls keep their places scaled to the new size; the log viewer goes to
// its place for the new width and lays its lines out again there.
LRESULT CDlgEvalStudy::OnSize(WPARAM, LPARAM lp) {
    if (!layout_.Captured()) return 0;
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    const StudyLogPlace place = StudyLogPlaceFor(width);
    if (logView_.GetSafeHwnd()) {
        const QRect& r = place.rect;
        logView_.Resize(r.left(), r.top(), r.width(), r.height(), place.scale);
        // The face colour again, as at the start; the next line turns it white.
        if (logView_.Background() != ButtonFace()) logView_.SetBackground(ButtonFace());
    }
    SizeStudyFileColumns(Item<CListCtrl>(IDC_FILES), place.scale);
    return 0;
}

void CDlgEvalStudy::OnListRightClick(NmHdr&) {
    // With no row selected the removal does nothing.
    const QPoint cursor = QCursor::pos();
    listMenu_.TrackPopupMenu(cursor.x(), cursor.y(), this);
}

bool CDlgEvalStudy::PreTranslateKey(const KeyMessage& key) {
    if (!GetSafeHwnd()) return false;
    auto& list = Item<CListCtrl>(IDC_FILES);
    if (key.hwnd != list.GetSafeHwnd()) return false;
    if (key.msg == WM_KEYDOWN && key.vk == VK_DELETE) {
        OnRemoveFromList();
        return true;
    }
    if (key.msg == WM_KEYUP && key.vk == VK_APPS && list.GetNextSelected() >= 0) {
        const Rect r = list.GetWindowRect();
        listMenu_.TrackPopupMenu(r.left + 30, r.top + 50, this);
        return true;
    }
    return false;
}

// ---- closing

// A change is confirmed first; No keeps the dialog open. While a job runs,
// closing then stops it, and the dialog ends when the job's end arrives.
bool CDlgEvalStudy::CloseAsked(bool ok) {
    CMyMessageBox box;
    if (study_.Changed()) {
        const char16_t* text = ok ? u"設定内容は変更されています。更新して終了しますか？"
                                  : u"設定内容は変更されています。元に戻して終了しますか？";
        if (box.Show(ui::AppTitle(), this, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
    }
    if (job_.Running()) {
        const char16_t* text = ok ? u"現在、処理を実行中です。処理を停止して終了しますか?"
                                  : u"現在、処理を実行中です。処理を停止してキャンセルしますか";
        if (box.Show(ui::AppTitle(), this, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
        // The job may have ended while the question was up.
        if (!job_.Running()) return true;
        closeRequest_ = ok ? 1 : -1;
        // Nothing but the job's end leads out of the stop for closing. The job's own
        // button, the one of the three still enabled, would otherwise act on it: a
        // handler that starts its job whenever the state is not "running" would
        // start a second job beside the ending one, and a stop in its place would
        // let a learning run go on to its prediction-error phase before the dialog
        // can end. OK and Cancel stay: either asks again, and its Yes sets the
        // result the dialog ends with.
        for (int id : {int(IDC_START), int(IDC_ADD_FILES), int(IDC_COMPLEMENT)}) EnableItem(id, false);
        study_.JobState() = STUDY_STOP_FOR_CLOSE;
        checkStop_ = true;
        return false;
    }
    return true;
}

void CDlgEvalStudy::OnOK() {
    if (!job_.Running() && !UpdateData(true)) return;
    if (CloseAsked(true)) EndDialog(IDOK);
}

void CDlgEvalStudy::OnCancel() {
    if (CloseAsked(false)) EndDialog(IDCANCEL);
}

} // namespace learning_ui
