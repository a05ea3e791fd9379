#pragma once
// A small window that shows a start position and a line of moves (a book line, a
// database game, an opening, a principal line). The user steps through it, lets
// it play itself at one move a second, switches to a numbered record view, or
// loads the line into the main board. Any number may be open; each deletes itself
// when it is closed.
#include <QPointer>

#include <memory>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Menu.h"
#include "shared/engine/BoardTypes.h"

class QObject;
class QScrollBar;
class QWidget;

// The texts under the board, static controls of the window.
enum MiniBoardControl : int {
    IDC_MINI_MOVE_TEXT = 1727,
    IDC_MINI_COUNT_TEXT = 1728,
};

enum MiniBoardCommand : int {
    ID_MINI_RECORD_MODE = 32933,
    ID_MINI_PLAY = 33510,
    ID_MINI_STOP = 33509,
    ID_MINI_FIRST = 32936,
    ID_MINI_LAST = 32937,
    ID_MINI_LOAD = 33444,
};

// The line and what showing move n of it means, without a window.
class CMiniBoardLine {
public:
    // A line that names a square outside the board or holds more than 60 moves
    // is not shown: the start position stands alone.
    void SetGame(const BoardCells& cells, int32_t side, const MoveList& moves);
    // Clamps n to 0 .. move count and works out the position and the texts.
    void ShowMove(int32_t n);

    int32_t MoveCount() const { return count_; }
    int32_t Current() const { return current_; }
    const BoardCells& Cells() const { return cells_; }
    const BoardCells& Start() const { return start_; }
    int32_t Side() const { return side_; }
    const MoveList& Moves() const { return moves_; }
    const std::u16string& MoveText() const { return moveText_; }
    const std::u16string& CountText() const { return countText_; }
    // The 129-byte block the main view loads: side, start, line, 255, 255.
    void MakeLoadBlock(uint8_t* block) const;

private:
    BoardCells start_{};
    BoardCells cells_{};
    int32_t side_ = COLOR_BLACK;
    MoveList moves_{};
    int32_t count_ = 0;
    int32_t current_ = 0;
    std::u16string moveText_, countText_;
};

class CDlgMiniBoard : public ui::CCustomWnd {
public:
    // Where "load into the main board" posts its block (freed by the receiver
    // with delete[]); set once by the program's start-up.
    static void SetLoadTarget(ui::CWnd* view, unsigned message);
    // Open windows, for the program's shutdown and for tests.
    static int32_t OpenCount();

    CDlgMiniBoard();
    ~CDlgMiniBoard() override;

    // Makes the window at (x, y) on the screen, in the size of its template.
    bool Create(std::u16string_view caption, int32_t x, int32_t y);
    // The template's client size in pixels (its dialog units in the dialog font):
    // the board, the text line under it and the scroll bar.
    static int32_t ClientWidth();
    static int32_t ClientHeight();
    void SetGame(const BoardCells& cells, int32_t side, const MoveList& moves);
    void ShowMove(int32_t n);
    void SetRecordMode(int32_t mode);
    int32_t RecordMode() const { return recordMode_; }
    // One wheel notch: a positive delta steps back one move, a negative one forward.
    void Wheel(int delta);
    void TogglePlayback();
    bool Playing() const { return playing_; }
    void LoadIntoMainBoard();
    const CMiniBoardLine& Line() const { return line_; }
    ui::CMenu& Popup(int32_t i) { return popups_[i]; }
    // The board picture as a paint draws it.
    void Render(PixelSurface& surface);

    void OnTimer(unsigned id) override;
    void OnClose() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnWheel(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnDblClk(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    void OpenMenu(int x, int y);
    void PlaceTexts();
    void OnRecordMode();
    void OnFirst() { ShowMove(0); }
    void OnLast() { ShowMove(line_.MoveCount()); }

    CMiniBoardLine line_;
    int32_t recordMode_ = 0;
    bool playing_ = false;
    bool closing_ = false;
    double scale_ = 1.0;
    ui::CMenu popups_[2];
    QScrollBar* bar_ = nullptr;
    std::unique_ptr<ui::CControl> moveText_, countText_;
};

// Makes window (a top-level window) transient for owner's window, or for none.
// The window manager keeps a dialog window above the window it is transient for.
void SetTransientOwner(QWidget& window, QWidget* owner);

// The mini boards a modal dialog opens. While the dialog is open they are windows
// of its own, so that they stay above it and take input; once it is hidden (it
// ended) they become windows of their own and live on until the user closes them.
class CMiniBoardKeeper {
public:
    CMiniBoardKeeper();
    ~CMiniBoardKeeper();
    CMiniBoardKeeper(const CMiniBoardKeeper&) = delete;
    CMiniBoardKeeper& operator=(const CMiniBoardKeeper&) = delete;

    // mini keeps its place on the screen.
    void Adopt(ui::CWnd& dialog, CDlgMiniBoard& mini);
    // Makes the kept boards windows of their own; also run when the dialog hides.
    void Release();
    // Puts the kept boards that are shown above their dialog again.
    void RaiseBoards();
    // The last kept board still open, or null.
    CDlgMiniBoard* Last() const;

private:
    class Watch;
    std::vector<std::pair<CDlgMiniBoard*, QPointer<QWidget>>> boards_;
    QPointer<QObject> watch_;
};
