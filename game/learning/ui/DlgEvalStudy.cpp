#include "game/learning/ui/DlgEvalStudy.h"

#include <QString>
#include <algorithm>
#include <ctime>

#include "game/database/GameDatabase.h"
#include "game/learning/PlayLogDatabase.h"
#include "game/learning/ui/DlgPtnRate.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace learning_ui {

namespace {

// clang-format off
const DialogTemplate kTemplate{
    368, u"評価パラメータの学習", 348, 230, 9,
    {
        {Ctl::Static, -1, u"学習回数(&L)", 10, 12, 50, 9},
        {Ctl::Edit, CDlgEvalStudy::IDC_ITERATIONS, u"", 64, 10, 36, 12, kNumber},
        {Ctl::Spin, CDlgEvalStudy::IDC_ITERATIONS_SPIN, u"", 100, 10, 10, 12, kNone, CDlgEvalStudy::IDC_ITERATIONS},
        {Ctl::Static, -1, u"回", 114, 12, 12, 9},
        {Ctl::Button, CDlgEvalStudy::IDC_START, u"開始(&G)", 280, 9, 58, 14},
        {Ctl::Static, CDlgEvalStudy::IDC_PROGRESS, u"", 10, 30, 328, 12, kSunken},
        {Ctl::Check, CDlgEvalStudy::IDC_USE_DATABASE, u"現在のデータベース(&D)", 10, 50, 120, 10},
        {Ctl::Static, -1, u"総参照数", 200, 51, 50, 9},
        {Ctl::Static, CDlgEvalStudy::IDC_TOTAL, u"", 254, 51, 84, 9, kRightAlign},
        {Ctl::Edit, CDlgEvalStudy::IDC_LOG, u"", 10, 66, 328, 134, kMultiline | kReadOnly},
        {Ctl::Button, CDlgEvalStudy::IDC_COVERAGE, u"パターン設定率の確認(&2)", 10, 208, 120, 14},
        {Ctl::DefButton, IDOK, u"OK", 226, 208, 54, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 284, 208, 54, 14},
    }};
// clang-format on

constexpr const char16_t* kTitle = u"評価パラメータの学習";

std::u16string Wide(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

std::u16string Number(int v) { return QString::number(v).toStdU16String(); }

std::u16string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return Wide(text);
}

} // namespace

CDlgEvalStudy::CDlgEvalStudy(CGameDatabase* database, int workers, CWnd* parent)
    : CDialog(&kTemplate, parent), database_(database) {
    study_.Setup(std::clamp(workers, 1, 32));
    study_.SetLog([this](StudyLogColour c, const std::string& text) { Post(c, text); });
    study_.SetProgress([this](const std::string& text) {
        {
            std::lock_guard lock(pendingLock_);
            pendingProgress_ = Wide(text);
            progressChanged_ = true;
        }
        PostMessage(WM_APP, 0, 0);
    });
}

CDlgEvalStudy::~CDlgEvalStudy() {
    // A dialog torn down with its job still running stops it first: the job
    // writes into this dialog's members and the live profile.
    if (job_.joinable()) {
        study_.JobState() = STUDY_STOP_FOR_CLOSE;
        job_.join();
    }
}

const MessageMap* CDlgEvalStudy::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgEvalStudy>(CDialog::GetMessageMap())
                                      .Clicked(IDC_START, &CDlgEvalStudy::OnStart)
                                      .Clicked(IDC_USE_DATABASE, &CDlgEvalStudy::OnUseDatabase)
                                      .Clicked(IDC_COVERAGE, &CDlgEvalStudy::OnCoverage)
                                      .Message(WM_APP, &CDlgEvalStudy::OnJobNotify);
    return &map;
}

void CDlgEvalStudy::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ITERATIONS, iterations_);
    DDV_MinMaxInt(pDX, iterations_, 1, 999);
    DDX_Check(pDX, IDC_USE_DATABASE, useDatabase_);
}

BOOL CDlgEvalStudy::OnInitDialog() {
    if (database_) {
        CPlayLog counting;
        AddDatabaseGames(counting, *database_);
        databaseGames_ = counting.RecordCount();
    }
    iterations_ = 300;
    useDatabase_ = 1;
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    Item<CSpinButtonCtrl>(IDC_ITERATIONS_SPIN).SetRange32(0, 999);
    SetDlgItemText(IDC_TOTAL, Number(CountReferences()));
    EnableItem(IDC_COVERAGE, g_EvalProfiles[0].patternCount > 0);
    return TRUE;
}

int CDlgEvalStudy::CountReferences() const { return useDatabase_ ? databaseGames_ : 0; }

void CDlgEvalStudy::OnUseDatabase() {
    analysed_ = false;
    useDatabase_ = IsDlgButtonChecked(IDC_USE_DATABASE);
    SetDlgItemText(IDC_TOTAL, Number(CountReferences()));
}

void CDlgEvalStudy::EnableControls(bool enable) {
    for (int id : {IDC_ITERATIONS, IDC_ITERATIONS_SPIN, IDC_USE_DATABASE}) EnableItem(id, enable);
    EnableItem(IDC_COVERAGE, enable && g_EvalProfiles[0].patternCount > 0);
    EnableItem(IDC_START, true);
    SetDlgItemText(IDC_START, enable ? u"開始(&G)" : u"終了(&G)");
}

void CDlgEvalStudy::OnStart() {
    if (job_.joinable()) {
        // The job stops between batches; its end message enables the controls.
        EnableItem(IDC_START, false);
        study_.JobState() = STUDY_STOP_REQUESTED;
        checkStop_ = true;
        return;
    }
    if (!UpdateData(true)) return;
    StartJob(false);
}

// The coverage needs the samples of a check pass over the current learning data;
// the pass runs first when there is none, and the dialog opens when it completes.
void CDlgEvalStudy::OnCoverage() {
    if (job_.joinable()) return;
    if (analysed_) {
        CDlgPtnRate coverage(study_, std::min(g_EvalProfiles[0].patternCount, 128), this);
        coverage.DoModal();
        return;
    }
    if (!UpdateData(true)) return;
    StartJob(true);
}

void CDlgEvalStudy::StartJob(bool check) {
    analysed_ = false;
    if (CountReferences() <= 0 || !database_) {
        CMyMessageBox box;
        box.Show(kTitle, this, MsgIcon::Warning, u"開始する前に学習データを指定してください", MB_OK);
        return;
    }
    EnableControls(false);
    GotoDlgCtrl(IDC_START);
    study_.JobState() = STUDY_RUNNING;
    checkStop_ = false;
    checkJob_ = check;
    CGameDatabase* database = database_;
    const int iterations = iterations_;
    job_ = std::thread([this, database, iterations, check] {
        const auto gather = [database](CPlayLog& log) {
            auto lock = database->LockForReading();
            return AddDatabaseGames(log, *database);
        };
        const CEvalStudy::Outcome outcome =
            check ? study_.RunCheck(data_, gather, &checkStop_) : study_.RunLearning(data_, gather, iterations);
        PostMessage(WM_APP, outcome == CEvalStudy::Outcome::Completed ? 2 : 0, 1);
    });
}

void CDlgEvalStudy::Post(StudyLogColour, const std::string& text) {
    {
        std::lock_guard lock(pendingLock_);
        pendingLines_.push_back(Wide(text));
    }
    PostMessage(WM_APP, 0, 0);
}

LRESULT CDlgEvalStudy::OnJobNotify(WPARAM wp, LPARAM lp) {
    std::vector<std::u16string> lines;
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
        // Newest line first.
        for (const std::u16string& line : lines) {
            logLines_.insert(logLines_.begin(), line);
            logText_ = u"[" + Stamp() + u"] " + line + (logText_.empty() ? u"" : u"\r\n") + logText_;
        }
        SetDlgItemText(IDC_LOG, logText_);
    }
    if (lp == 1) EndJob(wp == 2);
    return 0;
}

void CDlgEvalStudy::EndJob(bool completed) {
    if (job_.joinable()) job_.join();
    study_.JobState() = STUDY_IDLE;
    EnableControls(true);
    if (closeRequest_ != 0) {
        EndDialog(closeRequest_ > 0 ? IDOK : IDCANCEL);
        return;
    }
    if (checkJob_ && completed && study_.Analysed()) {
        analysed_ = true;
        OnCoverage();
    }
}

// While a job runs, closing first stops it; the dialog ends when the job's end
// arrives. Otherwise a change is confirmed; No keeps the dialog open.
bool CDlgEvalStudy::CloseAsked(bool ok) {
    CMyMessageBox box;
    if (job_.joinable()) {
        const char16_t* text = ok ? u"現在、処理を実行中です。処理を停止して終了しますか?"
                                  : u"現在、処理を実行中です。処理を停止してキャンセルしますか";
        if (box.Show(kTitle, this, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
        closeRequest_ = ok ? 1 : -1;
        EnableItem(IDC_START, false);
        EnableItem(IDOK, false);
        EnableItem(IDCANCEL, false);
        study_.JobState() = STUDY_STOP_FOR_CLOSE;
        return false;
    }
    if (!study_.Changed()) return true;
    const char16_t* text = ok ? u"設定内容は変更されています。更新して終了しますか？"
                              : u"設定内容は変更されています。元に戻して終了しますか？";
    return box.Show(kTitle, this, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void CDlgEvalStudy::OnOK() {
    if (!job_.joinable() && !UpdateData(true)) return;
    if (CloseAsked(true)) EndDialog(IDOK);
}

void CDlgEvalStudy::OnCancel() {
    if (CloseAsked(false)) EndDialog(IDCANCEL);
}

} // namespace learning_ui
