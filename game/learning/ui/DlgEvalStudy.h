#pragma once
// The evaluation learning dialog: re-learns evaluation profile 0 from the finished
// games of the current database on a job thread, with a progress line, a
// time-stamped log and a stop button. It changes the profile in place and only
// reports whether it did; the opener keeps the change (save) after OK and drops
// it (reload) after Cancel.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/learning/EvalStudy.h"
#include "platform/ui/Dialog.h"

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
        IDC_TOTAL = 1799,
        IDC_LOG = 1801,
        IDC_COVERAGE = 2137,
    };

    // database may be null (nothing to learn from); workers 1..32.
    CDlgEvalStudy(CGameDatabase* database, int workers, ui::CWnd* parent = nullptr);
    ~CDlgEvalStudy() override;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    bool Changed() const { return study_.Changed(); }
    bool JobRunning() const { return job_.joinable(); }
    int Iterations() const { return iterations_; }
    // The log as shown, newest line first, without the time stamps.
    const std::vector<std::u16string>& LogLines() const { return logLines_; }

private:
    void OnStart();
    void OnUseDatabase();
    void OnCoverage();
    void StartJob(bool check);
    ui::LRESULT OnJobNotify(ui::WPARAM wp, ui::LPARAM lp);
    void EnableControls(bool enable);
    int CountReferences() const;
    void Post(StudyLogColour colour, const std::string& text);
    void EndJob(bool completed);
    bool CloseAsked(bool ok);

    CGameDatabase* database_;
    CEvalStudy study_;
    CPlayLog data_;
    std::thread job_;
    bool checkJob_ = false; // the running job is the check pass
    std::atomic<bool> checkStop_{false};
    bool analysed_ = false; // a complete check pass since the data changed
    int iterations_ = 300;
    int useDatabase_ = 1;
    int databaseGames_ = 0;
    int closeRequest_ = 0; // 1 OK, -1 Cancel once the job has ended
    std::mutex pendingLock_;
    std::vector<std::u16string> pendingLines_;
    std::u16string pendingProgress_;
    bool progressChanged_ = false;
    std::vector<std::u16string> logLines_;
    std::u16string logText_;
};

} // namespace learning_ui
