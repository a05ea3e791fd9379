#pragma once
// The database window: the games that pass the search conditions in an owner-data
// list (a million games scroll without an item per row), their count, sorting by
// any column, the context menu of single-game and batch commands, and the buttons
// that add games from files, export the selection, clean up, edit the conditions,
// select every matching game and start over. Long work runs on a job thread while
// the window shows a progress bar and a stop button; the job reports through
// posted WM_APP notifications and never touches a widget.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/database/DatabaseCleanup.h"
#include "game/database/GameDatabase.h"
#include "game/database/ui/DatabaseTransfer.h"
#include "game/database/ui/DlgBaseAdjust.h"
#include "game/database/ui/DlgDBInput.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"

#include <QPoint>
#include <QPointer>

class CDlgMiniBoard;
class QWidget;

namespace ui {
class CReportList;
}

namespace dbui {

class CDatabaseJobs;

class CDlgDataBase : public ui::CDialog {
public:
    enum : int {
        IDC_ADD = 1357,
        IDC_EXPORT = 1558,
        IDC_LIST = 1771,
        IDC_STATUS = 1846,
        IDC_CONDITIONS = 1552,
        IDC_INITIALISE = 1358,
        IDC_SELECT_ALL = 1553,
        IDC_CLEANUP = 2160,
        IDC_STOP = 2091,
        IDC_PROGRESS = 2164,
        IDC_SYNC = 2070,
        // context menu
        ID_CHANGE_ENTRY = 33437,
        ID_DELETE = 33212,
        ID_CALC_INFO = 33312,
        ID_COMPLETE = 33214,
        ID_REPLACE_PERFECT = 33215,
        ID_BEST_VALUES = 33438,
        ID_GRADES = 33213,
        ID_MINI_BOARDS = 33206,
        ID_LOAD_MAIN = 33313,
        ID_SAME_SHAPE = 33535,
    };
    // wParam of the job notifications (WM_APP).
    enum Notice : int {
        kShowStatus = 0,
        kImportDone = 1,
        kCleanUpDone = 2,
        kExportDone = 3,
        kProgressRange = 4,
        kProgressPos = 5,
        kStopTimer = 6,
        kJobDone = 100,
        kJobFailed = 101, // a job of this window ran out of memory
        // Sent by the import job when it reaches a file that needs them; lParam
        // points at the job's value, the answer is 1 when given.
        kAskPassword = 200, // std::u16string*
        kAskDepth = 201,    // int*, offered as it stands
    };

    explicit CDlgDataBase(ui::CWnd* parent = nullptr);
    ~CDlgDataBase() override;

    // Set before the window is shown.
    CGameDatabase* database = nullptr;
    // The database's file: OK saves to it, Cancel reads it back. A protected file
    // comes with its password, which both need.
    std::u16string databasePath;
    std::u16string databasePassword;
    // Loads a game into the main board (start cells, first mover, moves).
    std::function<void(const BoardCells&, int side, const MoveList&)> loadToMainBoard;
    // Shows a titled list of names and values (the calculation information).
    std::function<void(const std::u16string& title, const std::vector<std::pair<std::u16string, std::u16string>>& rows)>
        showInfo;
    // The folder a file dialog of a kind starts in, and where a chosen file's
    // folder is remembered (the program's table); without them the window keeps
    // its own folders for the run.
    std::function<std::u16string(int kind)> initialDir;
    std::function<void(int kind, const std::u16string& folder)> setInitialDir;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;
    void OnTimer(unsigned id) override;

    // ---- for the program and tests ----
    ui::CReportList& List() const;
    // The game numbers the list shows, in row order.
    std::vector<int32_t> RowGames() const;
    // The game number of a list item.
    int32_t ItemGame(int item) const;
    const std::u16string& StatusText() const { return status_; }
    bool JobRunning() const { return job_.joinable(); }
    bool AllMatching() const { return allMatching_; }
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }
    // Where the list's context menu was last opened (screen pixels).
    QPoint MenuPoint() const { return menuPoint_; }
    // Waits for the running job's end and handles its notifications (tests).
    void WaitForJob();
    // The cells, first mover and moves of a game.
    static bool DecodeGame(const GameEntry& e, BoardCells* cells, uint8_t* side, MoveList& moves);

    void RebuildList();
    // Matches the games against the conditions on the job thread, the window
    // staying live, then shows them.
    void StartListUpdate();
    void ShowCounts();
    void SetJobControls(bool running);
    void LockListControls(bool locked);

private:
    // commands
    void OnInitialise();
    void OnConditions();
    void OnSelectAll();
    void OnAddGames();
    void OnExportGames();
    void OnCleanUp();
    void OnStopJob();
    void OnSyncMainBoard();
    void OnChangeEntry();
    void OnDelete();
    void OnMiniBoards();
    void OnShowCalcInfo();
    void OnLoadToMainBoard();
    void OnCheckSameShape();
    void OnBestValues();
    void OnGrades();
    void OnReplacePerfect();
    void OnComplete();
    void StartBatch(int kind);
    void OnColumnClick(ui::NmHdr& nm);
    void OnDoubleClick(ui::NmHdr& nm);
    void OnRightClick(ui::NmHdr& nm);
    void OpenListMenu(int x, int y);
    void OnListClick(ui::NmHdr& nm);
    ui::LRESULT OnNotice(ui::WPARAM wp, ui::LPARAM lp);
    ui::LRESULT OnSize(ui::WPARAM wp, ui::LPARAM lp);
    void Layout();

    // The game numbers the commands act on: every matching game in all-matching
    // mode, else the selected items in list order.
    std::vector<int32_t> TargetGames() const;
    int SelectedCountForCommand() const;
    bool RequireSelection();
    int Ask(std::u16string_view text, unsigned type);
    void Notice(std::u16string_view text);
    // Shows a status text before the work that follows it on this thread.
    void SetStatusNow(std::u16string text);
    void PaintStatus();
    // Fills the list with these games, in this order.
    void ShowRows(std::vector<int32_t> rows);
    // Runs work on the job thread; it ends by posting its notification.
    // jobControls: the progress bar and the stop button show; otherwise the list's
    // controls are only locked.
    void StartJob(std::function<void()> work, bool jobControls = true);
    void JoinJob();
    // Posts the status text from a job thread.
    void PostStatus(std::u16string text);
    void SortList();
    void SetupColumns();
    // Measures the remark texts of the rows, then lets the column fill the list.
    void FitRemarkColumn();
    // The remark column at its measured width, or wider to fill the list's
    // viewport; again each time the viewport changes its size.
    void FillRemarkColumn();

    std::vector<int32_t> items_; // list item -> game number
    // The list update's result: written by the job thread, read after it is joined.
    std::vector<int32_t> updatedRows_;
    bool listUpdate_ = false; // the job thread runs a list update
    std::u16string status_;
    std::u16string pendingStatus_;
    std::mutex statusLock_;
    int sync_ = 0;
    bool allMatching_ = false;
    bool initialised_ = false;
    int sortColumn_ = -1;
    bool sortDescending_ = true;
    double columnScale_ = 1.0;      // client width / 754
    int columnClientWidth_ = 754;   // the client width the scale was taken at
    std::u16string listFontFamily_; // the list's font, also the entry dialog's name font
    int listFontHeight_ = 0;
    int remarkWidth_ = 0; // the widest remark text of the rows, or the heading
    int keyFilter_ = 0;
    QPoint menuPoint_;
    std::thread job_;
    std::atomic<bool> jobEnded_{true}; // the job's work has returned (it may still be joinable)
    StopFlag stop_{0};
    ImportOutcome importOutcome_;
    bool exportResult_ = false;
    int exportFormat_ = 0; // of the running or last export
    int32_t cleanedUp_ = 0;
    bool cleanupWhole_ = true;
    ui::CMenu popups_[2];
    CDlgBaseSame sameOptions_;
    // The entry dialog of "登録内容の変更": kept with the window, so the items a
    // user ticked for several games stay ticked at the next change.
    CDlgDBInput entryInput_;
    std::unique_ptr<CDatabaseJobs> jobs_;
    // Mini boards opened from this window: windows of its own while it is open,
    // then windows of their own that live on until the user closes them.
    CMiniBoardKeeper miniBoards_;
};

} // namespace dbui
