#pragma once
// The editor of book 0: a tree of the positions around a base position, a preview
// board of the selected one, the moves its position lacks, and the commands that
// change the book. Every change goes straight to book 0; OK writes it back to its
// file, Cancel reloads it from there. Long operations run on one job thread at a
// time, which reports to the window by posted messages; while one runs every control
// but its stop button is disabled, so nothing else touches the book or the tree.
#include <QPoint>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/book/ui/BookDialogs.h"
#include "game/book/ui/BookEditJobs.h"
#include "game/book/ui/BookEditTree.h"
#include "game/document/ui/DlgEvalDeep.h"
#include "game/graphics/PixelBuffer32.h"
#include "game/settingsui/DlgProgress.h"
#include "platform/base/Thread.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"

class CGameDatabase;

namespace bookui {

// The preview board: the position, the stored and the missing moves, the legend.
// Its place and size follow the editor's width: a scale unit is 1/439 of the
// client width, the board's top-left corner lies at 0.6 of the width and 40
// units down, a cell is 16 units. The window covers the board with its labels
// and legend and nothing more, so that it hides no control of the editor.
class CBookPreviewWnd : public ui::CCustomWnd {
public:
    void SetCells(const uint8_t cells[64]);
    const uint8_t* Cells() const { return cells_; }
    const ui::MessageMap* GetMessageMap() const override;
    // Moves the window to its place in an editor client area clientWidth pixels wide.
    void Place(int clientWidth);

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    uint8_t cells_[64] = {};
    // In the window: the board's top-left corner, the cell and the font size.
    int boardX_ = 0, boardY_ = 0, cell_ = 16, fontPixels_ = 12;
};

enum BookEditJobKind : int32_t {
    BOOKJOB_ADD_BOOK = 0,
    BOOKJOB_ADD_TEXT = 1,
    BOOKJOB_ADD_DATABASE = 2,
    BOOKJOB_SAVE_BOOK = 10,
    BOOKJOB_SAVE_TEXT = 11,
    BOOKJOB_SAVE_DATABASE = 12,
    BOOKJOB_EVALUATE = 20,
    BOOKJOB_PRUNE_DEPTH = 30,
    BOOKJOB_PRUNE_SCORE = 31,
    BOOKJOB_GENERATE_LEAVES = 40,
    BOOKJOB_COMPLETE_LEAVES = 41,
};

// What the sync button reads of the document's current game.
struct MainGamePosition {
    bool standardStart = true;
    MoveList moves{};   // up to the current move (standard start)
    BoardCells cells{}; // the current position (other starts)
    int sideToMove = COLOR_BLACK;
    int discs = 4;
};

class CDlgBookEdit : public ui::CDialog {
public:
    enum : int {
        IDC_TREE = 1754,
        IDC_COUNTERS = 1919,
        IDC_ACTIVITY = 1458,
        IDC_POSITION = 1764,
        IDC_GO = 1740,
        IDC_BACK = 1741,
        IDC_SYNC = 1769,
        IDC_PRUNE_DEPTH = 1279,
        IDC_PRUNE_DEPTH_SPIN = 1759,
        IDC_PRUNE_DEPTH_RUN = 1356,
        IDC_THRESHOLD = 1761,
        IDC_THRESHOLD_SPIN = 1956,
        IDC_PRUNE_SCORE_RUN = 1762,
        IDC_TARGETS = 1955,
        IDC_EVALUATE = 2050,
        IDC_SCORE = 1758,
        IDC_REGISTER = 1357,
        IDC_INITIALISE = 1358,
        IDC_ADD = 1953,
        IDC_OUTPUT = 1954,
        IDC_PREVIEW = 1990,
    };
    enum : int {
        ID_BEST_LINE = 33441,
        ID_DELETE_LINE = 33440,
        ID_REFERENCE = 33537,
        ID_ADD_MARKS = 33545,
        ID_CLEAR_MARKS = 33546,
        ID_DELETE_EVALUATED = 33559,
        ID_GENERATE = 33561,
        ID_COMPLETE = 33563,
        ID_BEST_LINES_FILE = 33580,
    };
    static constexpr unsigned WM_JOB = 0x8000; // WM_APP: wParam the report code

    explicit CDlgBookEdit(ui::CWnd* parent = nullptr);
    ~CDlgBookEdit() override;

    // Set by the caller before DoModal.
    std::u16string positionText; // moves to open at ("F5D6..."), empty for the start
    std::u16string bookPath;     // the file of book 0
    CGameDatabase* database = nullptr;
    int databaseEditable = 1;
    // The tree's disc icons: the board's black and white discs of the current
    // design, drawn on the tree's colour. Without them plain discs stand in.
    CBitmap blackDisc, whiteDisc;
    std::function<MainGamePosition()> mainGame;
    // Saves the game database after OK when it changed and the options ask for it.
    std::function<void()> saveDatabase;
    // Remembered folders of the file dialogs (kind as the program numbers them).
    std::function<std::u16string(int kind)> initialDir;
    std::function<void(int kind, const std::u16string& folder)> setInitialDir;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DestroyWindow() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // What the window shows, for the program and its tests.
    const BookEditTree& Tree() const { return tree_; }
    uint32_t SelectedId() const { return selected_; }
    // Where the tree's context menu last opened (screen).
    QPoint MenuPoint() const { return menuPoint_; }
    bool JobRunning() const { return job_.Running(); }
    bool Modified() const { return modified_ != 0; }
    void* ItemOfNode(uint32_t id) const;
    ui::CMenu& ContextMenu() { return menu_; }
    const CBookPreviewWnd& Preview() const { return preview_; }
    // The completion dialog keeps its values from one leaf command to the next.
    CDlgBookComplete& CompletionDialog() { return complete_; }
    CDlgEvalDeep& LookaheadDialog() { return lookahead_; }

    // The commands (buttons and the tree's menu).
    void OnGo();
    void OnBack();
    void OnSync();
    void OnRegister();
    void OnInitialise();
    void OnDeleteLine();
    void OnAddMarks();
    void OnClearMarks();
    void OnDeleteEvaluated();
    void OnReference();
    void OnBestLine();
    void OnBestLinesFile();
    void OnEvaluate();
    void OnPruneDepth();
    void OnPruneScore();
    void OnAdd();
    void OnOutput();
    void OnGenerate();
    void OnComplete();

private:
    void RebuildFrom(const MoveList& line);
    void FillItems(uint32_t node, int levels, void* parent);
    void SelectLine(const MoveList& line, bool expand);
    void Refresh();
    void EnableForSelection();
    void ShowCounters();
    void SetStatus(std::u16string text);
    void EnableControls(bool on);
    void StartJob(BookEditJobKind kind, int button, std::u16string status);
    void RunJob();
    void RunLeafJob(bool completion, const std::vector<GenerationTarget>& generation,
                    const std::vector<MoveList>& completionTargets, int total);
    void Post(int code, intptr_t value = 0);
    // The completion dialog for a leaf command on the selected node, then the count
    // question; false when the user or the count ends the command.
    bool AskLeafConditions(std::u16string_view caption);
    bool ConfirmLeafTargets(int total, std::u16string_view nothing);
    bool StopIfRunning(int button);
    uint32_t SelectedBookNode() const;
    void OnSelChanged(ui::NmHdr& nm);
    // Reads the fields, then shows node (0: none) as the selected one.
    void SelectNode(uint32_t node);
    void OnTreeContextMenu(int x, int y);
    // The context-menu key on the tree: taken on its press, the menu opens on its release.
    bool PreTranslateKey(const ui::KeyMessage& key);
    ui::LRESULT OnJobMessage(ui::WPARAM wp, ui::LPARAM lp);
    ui::LRESULT OnSize(ui::WPARAM wp, ui::LPARAM lp);
    void OnTimer(unsigned id) override;
    int Ask(std::u16string_view text, unsigned type, ui::MsgIcon icon);
    void Warn(std::u16string_view text);
    void WarnOverMain(std::u16string_view text);
    void Inform(std::u16string_view text);

    BookEditTree tree_;
    CBookPreviewWnd preview_;
    ui::CMenu menu_;
    CDlgBookComplete complete_;
    CDlgEvalDeep lookahead_;
    std::vector<void*> topItems_;
    std::vector<uint8_t> missing_;
    uint32_t selected_ = 0;
    // The tree's selected item when the left button last went down on it.
    void* selectedAtPress_ = nullptr;
    MoveList targetLine_ = EmptyLine();
    int pruneDepth_ = 60;
    double threshold_ = -64.0;
    std::u16string scoreText_;
    std::u16string status_;
    int modified_ = 0;
    int nodesDeleted_ = 0;
    bool refreshing_ = false;
    QPoint menuPoint_;
    int keyFilter_ = 0;

    // The job and what it works on (written before the thread starts, read by it).
    platform::Thread job_;
    BookEditJobKind jobKind_ = BOOKJOB_ADD_BOOK;
    int jobButton_ = 0;
    int stop_ = 0;
    std::u16string jobPath_;
    std::u16string jobPassword_;
    int fullSearch_ = 0;
    int outputEditAllowed_ = 1;
    uint32_t jobNode_ = 0;
    MoveList jobLine_ = EmptyLine();
    uint8_t jobMove_ = 0;
    double jobScore_ = 0;
    int activity_ = 1;
    LeafJobConditions leaf_;
    std::vector<GenerationTarget> generation_;
    std::vector<MoveList> completion_;
    int leafTotal_ = 0;
    settingsui::CDlgProgress* progress_ = nullptr;
    // The best lines' mini boards, usable above this modal editor.
    CMiniBoardKeeper miniBoards_;
};

} // namespace bookui
