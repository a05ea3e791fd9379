#pragma once
// The evaluation learning dialog: re-learns evaluation profile 0 from the finished
// games of the current database and of database files the user adds, on a job
// thread, with a progress line, a time-stamped log and a stop button; checks the
// current error (the error graph) and the pattern coverage of the learning data,
// and adds complement games for pattern indices the data never shows. It changes
// the profile in place and only reports whether it did; the opener keeps the
// change (save) after OK and drops it (reload) after Cancel.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/boardview/TextViewer.h"
#include "game/learning/EvalStudy.h"
#include "game/learning/ui/DlgErrGraph.h"
#include "platform/base/Thread.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScaledLayout.h"

class CGameDatabase;

namespace learning_ui {

class CDlgEvalStudy : public ui::CDialog {
public:
    enum : int {
        IDC_ITERATIONS = 1417,
        IDC_ITERATIONS_SPIN = 2147,
        IDC_START = 1724,
        IDC_PROGRESS = 1796,
        IDC_USE_DATABASE = 1587,
        IDC_COMPLEMENT = 1800,
        IDC_USE_FILES = 1822,
        IDC_ADD_FILES = 1795,
        IDC_FILES = 1797,
        IDC_FILE_COUNT = 1798,
        IDC_TOTAL = 1799,
        IDC_ERRORS = 2136,
        IDC_COVERAGE = 2137,
        ID_REMOVE_FROM_LIST = 33345,
    };
    static constexpr int kMaxFiles = 128;
    static constexpr int kDatabaseDirKind = 6; // the remembered folder of databases

    // database may be null (nothing to learn from); workers 1..32; priorityIndex
    // the workers' priority as a settings index 0..6 (3 normal).
    CDlgEvalStudy(CGameDatabase* database, int workers, int priorityIndex = 3, ui::CWnd* parent = nullptr);
    int WorkerPriority() const { return study_.WorkerPriority(); }
    ~CDlgEvalStudy() override;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    bool Changed() const { return study_.Changed(); }
    bool JobRunning() const { return job_.Running(); }
    int Iterations() const { return iterations_; }
    // The log as shown, newest line first, without the time stamps.
    const std::vector<std::u16string>& LogLines() const { return logLines_; }
    // The log as shown: time-stamped lines, the newest on top, each in its colour.
    const CWndTextViewer& LogView() const { return logView_; }
    ui::CMenu& ListMenu() { return listMenu_; }
    // The error graph, kept with its chosen move between showings.
    CDlgErrGraph& ErrorGraph() { return graph_; }

    // The remembered folder of databases for the file dialog.
    std::function<std::u16string(int kind)> initialDir;
    std::function<void(int kind, const std::u16string& folder)> setInitialDir;

private:
    enum class Job { None, Learning, Check, Loader, Complement };
    enum class View { None, Errors, Coverage };
    struct ExternalFile {
        std::u16string path;
        std::u16string password; // kept in memory only, wiped with the entry
        int references = 0;
        bool loading = true;
    };

    void OnStart();
    void OnUseDatabase();
    void OnUseFiles();
    void OnSourceBox();
    void OnAddFiles();
    void OnComplement();
    void OnErrors();
    void OnCoverage();
    void OnListRightClick(ui::NmHdr& nm);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void OnRemoveFromList();
    bool PreTranslateKey(const ui::KeyMessage& key);
    void ShowView(View view);
    void RunCheckPass();
    void InstallProgress();
    void StartJob(Job job);
    ui::LRESULT OnJobNotify(ui::WPARAM wp, ui::LPARAM lp);
    void EnableControls(bool enable, int keep = 0);
    void ReadSources();
    bool UpdateControlStates();
    int CountReferences() const;
    void ShowCounts();
    void SyncFileList();
    void RemoveFile(int row);
    void Post(StudyLogColour colour, const std::string& text);
    void EndJob(bool completed);
    bool CloseAsked(bool ok);
    // The loader job: each picked file is counted, asking for its password on
    // the user-interface thread when it needs one.
    void LoadFiles(std::vector<std::u16string> paths);
    std::optional<std::u16string> AskPassword(const std::u16string& name);
    void AnswerPassword();
    CEvalStudy::GatherFn Gatherer(Job job) const;
    static void Wipe(std::u16string& text);

    CGameDatabase* database_;
    CEvalStudy study_;
    CPlayLog data_;
    // The job thread: memory running out in it goes to the application's handler
    // and ends the job as a stopped one.
    platform::Thread job_;
    Job jobKind_ = Job::None;
    std::atomic<bool> checkStop_{false};
    bool analysed_ = false; // a complete check pass since the data changed
    int iterations_ = 300;
    int useDatabase_ = 1;
    int useFiles_ = 0;
    std::atomic<int> databaseGames_{0};
    int closeRequest_ = 0; // 1 OK, -1 Cancel once the job has ended
    int keyFilter_ = 0;
    ui::CMenu listMenu_;

    // Shared with the job thread.
    mutable std::mutex pendingLock_;
    std::vector<std::pair<uint32_t, std::u16string>> pendingLines_; // colour, text
    std::u16string pendingProgress_;
    bool progressChanged_ = false;
    std::vector<ExternalFile> files_;
    std::promise<std::optional<std::u16string>>* passwordRequest_ = nullptr;
    std::u16string passwordFile_;

    std::vector<std::u16string> logLines_;
    CWndTextViewer logView_;
    CDlgErrGraph graph_{this};
    ui::CScaledLayout layout_;
};

} // namespace learning_ui
