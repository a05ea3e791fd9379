#pragma once
// CWndBoard: the reversi board of the main view. It shows what the view sets on each
// square (discs, flip frames, hint marks, the last-move mark, number marks), the
// coordinate margins and the status row, and reports presses, releases, drags and
// drops to its owner as posted notifications. It decides nothing about the game.
//
// Every picture is rendered once per cell size and design into a numbered layer of
// one CDrawObj canvas (by a pool of rendering workers) and composed on the canvas;
// the canvas reaches the window through one path: the changed rectangle is copied
// into the window's back buffer and presented at once. While the window is being
// resized the window shows a smooth-scaled snapshot of the last picture until the
// layers have been rebuilt at the new size.
//
// Threads: the user-interface thread runs every public operation. Builds run on the
// calling thread, on the frame-and-glyph thread started by Create or on the rebuild
// thread started by SetCellSize; exactly one build at a time uses the worker slots
// (the build lock). Rendering threads never touch the window: the rebuild thread
// posts WM_APP to it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>

#include "game/graphics/DrawObj.h"
#include "game/graphics/PixelBuffer32.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Thread.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/TouchMouse.h"
#include "platform/ui/UiLoop.h"
#include "shared/msgqueue/Que.h"

class QTouchEvent;

class CPlayer;

// What a square shows.
enum : int32_t {
    SQUARE_BLACK = 0, // 1..35: flip frames of 5 degrees each
    SQUARE_WHITE = 36,
    SQUARE_EMPTY = 37,
    SQUARE_HINT_BLACK = 38,
    SQUARE_HINT_WHITE = 39,
    SQUARE_BLACK_LAST = 40, // with the last-move mark
    SQUARE_WHITE_LAST = 41,
    SQUARE_NONE = 255, // nothing is drawn; the square is only presented
};

// Where the user pressed: 0..63 a square, 100 + column in the top margin, 200 + row
// in the left margin, and these two.
enum : int32_t { BOARDHIT_STATUS = -1, BOARDHIT_ELSEWHERE = -2 };

// Notification codes (wParam of the owner's notification message).
// What the board tells the window that owns it. Every call is posted to the
// user-interface loop, so it arrives after the input event that caused it has
// been handled, and never after the board is gone.
class IBoardEvents {
public:
    // The left button went down on a square or a margin cell (or the pointer moved
    // onto a new one with the button down); withRight: the right button is down too.
    virtual void OnBoardPress(int square, bool withRight) = 0;
    // The left button came up over square.
    virtual void OnBoardRelease(int square) = 0;
    // While the board edits a position: a press on square, and the release that
    // ends the input.
    virtual void OnBoardInputPress(int square) = 0;
    virtual void OnBoardInputRelease(int square) = 0;
    // A talk balloon shown with a non-zero close value has closed.
    virtual void OnTalkClosed(int value) = 0;
    // A file was dropped on the board while it takes input.
    virtual void OnFileDropped(const std::u16string& path) = 0;
    // Asked at once, not posted, when a file is dragged over or dropped on the
    // board while it takes input: the board also takes clicks in waits where its
    // owner opens no file, and refuses the drag then.
    virtual bool TakesFileDrops() const { return true; }

protected:
    ~IBoardEvents() = default;
};

// Layer numbers of the board's canvas.
enum : int32_t {
    BOARDLAYER_FACE = 0,
    BOARDLAYER_LETTERS = 1,
    BOARDLAYER_DIGITS = 2,
    BOARDLAYER_ICON_BLACK = 3,
    BOARDLAYER_ICON_WHITE = 4,
    BOARDLAYER_MARKER_BLACK = 5,
    BOARDLAYER_MARKER_WHITE = 6,
    BOARDLAYER_HINT_BLACK = 7,
    BOARDLAYER_HINT_WHITE = 8,
    BOARDLAYER_PLAYER_BLACK = 9,
    BOARDLAYER_PLAYER_WHITE = 10,
    BOARDLAYER_LAST_MOVE = 11,
    BOARDLAYER_DISC = 20,   // 20 + k: the disc turned by 5k degrees
    BOARDLAYER_GLYPH1 = 57, // digits 57..66, then + - % * Loss Draw Win
    BOARDLAYER_GLYPH2 = 74,
    BOARDLAYER_TEXT = 100,
    BOARDLAYER_SCRATCH = 101, // 101 + worker
    BOARDLAYER_FRAME_PICTURE = 200,
    BOARDLAYER_BOARD_PICTURE = 201,
    BOARDLAYER_BLACK_PICTURE = 202,
    BOARDLAYER_WHITE_PICTURE = 203,
};

constexpr int kBoardRenderSlots = 16;
// The board's timer that opens the context menu of a two-finger tap.
constexpr unsigned kBoardTwoFingerTapTimer = 2000;
constexpr int32_t kBoardMinCellSize = 5;
// Exported pictures are at most this many pixels on a side.
constexpr int32_t kBoardMaxExportSize = 4000;

// The design parts the board copies by value (int32 fields in file order).
using ThemeFrame = std::array<int32_t, 16>;
using ThemeBoard = std::array<int32_t, 12>;
using ThemePiece = std::array<int32_t, 18>;
using ThemeMess = std::array<int32_t, 12>;
using ThemeSystem = std::array<int32_t, 22>;

// Field numbers used by the board.
enum : int {
    FRAME_PICTURE_MODE = 0,
    FRAME_PICTURE_OPACITY = 1,
    FRAME_PICTURE_INDEX = 2,
    FRAME_PICTURE_KEY = 3,
    FRAME_NOISE = 4,
    FRAME_TEXT_SHADOW = 5,
    FRAME_COORD_SIZE = 6,
    FRAME_COLOR_OPACITY = 7,
    FRAME_OUTER_BEVEL = 8,
    FRAME_INNER_BEVEL = 9,
    FRAME_PANELS = 10,
    FRAME_SHOW_COUNTS = 11,
    FRAME_SHOW_STATUS = 12,
    FRAME_CAPITALS = 13,
    FRAME_TEXT_COLOR = 14,
    FRAME_COLOR = 15,
};
enum : int {
    BOARD_PICTURE_MODE = 0,
    BOARD_PICTURE_OPACITY = 1,
    BOARD_COLOR_OPACITY = 2,
    BOARD_NOISE = 3,
    BOARD_PICTURE_INDEX = 4,
    BOARD_PICTURE_KEY = 5,
    BOARD_GRID = 6,
    BOARD_THICK_GRID = 7,
    BOARD_MARK_STYLE = 8,
    BOARD_COLOR = 9,
    BOARD_GRID_COLOR = 10,
    BOARD_MARK_COLOR = 11,
};
enum : int {
    PIECE_BLACK_PICTURE = 0,
    PIECE_WHITE_PICTURE = 1,
    PIECE_BLACK_INDEX = 2,
    PIECE_BLACK_KEY = 3,
    PIECE_BLACK_OPACITY = 4,
    PIECE_BLACK_HINT = 5,
    PIECE_SHADOW1 = 6,
    PIECE_WHITE_INDEX = 7,
    PIECE_WHITE_KEY = 8,
    PIECE_WHITE_OPACITY = 9,
    PIECE_WHITE_HINT = 10,
    PIECE_SHADOW2 = 11,
    PIECE_BLACK_COLOR = 12,
    PIECE_GLYPH1 = 13,
    PIECE_GLYPH1_HIGH = 14,
    PIECE_WHITE_COLOR = 15,
    PIECE_GLYPH2 = 16,
    PIECE_GLYPH2_HIGH = 17,
};
// ThemeSystem: the background picture (strength, switch, number, colour key) and
// the background colour.
enum : int {
    SYSTEM_BACKGROUND_STRENGTH = 12,
    SYSTEM_BACKGROUND_PICTURE = 15,
    SYSTEM_BACKGROUND_PICTURE_NUMBER = 16,
    SYSTEM_BACKGROUND_KEY = 17,
    SYSTEM_BACKGROUND_COLOR = 18,
};

// A neutral design: flat colours, no pictures, no noise.
void DefaultBoardDesign(ThemeBoard& board, ThemeFrame& frame, ThemePiece& piece, ThemeMess& mess, ThemeSystem& system);

// What the board needs of the program around it. The frame, the board-image server,
// the network peers and the balloons live elsewhere; every call has a harmless
// default, so a board without a host still draws and notifies.
class IBoardHost {
public:
    virtual ~IBoardHost() = default;
    // The full path of a design picture (row 16 frame, 17 board, 18 black disc, 19
    // white disc); empty when there is none.
    virtual std::u16string GetDataPath(int /*row*/, int /*column*/) { return {}; }
    // Pops up submenu n of the frame's board menu at a screen point; the chosen
    // command goes to the frame.
    virtual void TrackBoardMenu(int /*submenu*/, int /*x*/, int /*y*/) {}
    // A network player's peer kind, peer flag byte and peer value; false for a player
    // that is not a network peer.
    virtual bool GetPeerInfo(const CPlayer&, int& /*kind*/, int& /*flags*/, int& /*value*/) { return false; }
    // The board-image delivery: while it runs the board feeds it even when suppressed.
    virtual bool ImageDeliveryRunning() { return false; }
    virtual void UpdateBoardImage(const uint32_t* /*pixels*/, int32_t /*width*/, int32_t /*height*/) {}
    // The talk balloon pointing at (x, y), the message child and the wait balloon.
    virtual void ShowTalkBalloon(int /*x*/, int /*y*/, const std::u16string& /*text*/, int /*textHeight*/) {}
    virtual void HideTalkBalloon() {}
    virtual void ShowMessageChild(const std::u16string& /*text*/, const CBitmap& /*picture*/, uint32_t /*key*/) {}
    virtual void HideMessageChild() {}
    // A resize began: a shown message child is hidden with its text kept, so that
    // the relayout at the new cell size shows it again.
    virtual void SuspendMessageChild() {}
    virtual void ShowWaitMessage(const std::u16string& /*text*/, int /*timeA*/, int /*timeB*/, int /*displayMs*/,
                                 bool /*blocking*/) {}
    virtual void HideWaitMessage() {}
    // A resize began: an open wait message is hidden, not closed. Once the board
    // has its new cell size the message lays itself out at it and shows again.
    virtual void SuspendWaitMessage() {}
    virtual void RebuildWaitMessage() {}
    // The board's picture changed (all of it when whole, else in rect): an open
    // wait message that lies over the change takes the picture under it again.
    virtual void WaitMessageBoardChanged(const ui::Rect& /*rect*/, bool /*whole*/) {}
    // The balloons lay themselves out again for a new cell size, or redraw the part
    // of the board under them that changed.
    virtual void BalloonsRelayout() {}
    // The talk balloon and the message child, when shown, are painted and shown on
    // the screen before this returns (a phrase that holds the thread shows first).
    virtual void PaintBalloonsNow() {}
    virtual void BalloonsBoardChanged(const ui::Rect& /*rect*/) {}
    // The balloons take the smooth-text option and their parts of the design.
    virtual void BalloonsDesign(const ThemeMess& /*mess*/, const ThemeSystem& /*system*/, int32_t /*smooth*/) {}
};

// One job of a rendering worker.
struct RenderJob {
    int32_t command = 0; // 0 coordinates, 1 disc, 2 text, 3 last-move mark, 4 end, 5 board face
    int32_t size = 0;
    int32_t layer = 0;
    int32_t angle = 0;
    int32_t renderSize = 0;
    uint32_t faceColor = 0;
    uint32_t otherColor = 0;
    int32_t translucent = 0;
    std::u16string text;
    int32_t height = 0;
    int32_t supersample = 0;
    int32_t shadowPercent = 0;
};
enum : int32_t {
    RENDER_COORDINATES = 0,
    RENDER_DISC = 1,
    RENDER_TEXT = 2,
    RENDER_LAST_MOVE = 3,
    RENDER_END = 4,
    RENDER_FACE = 5,
};

class CWndBoard : public ui::CCustomWnd {
public:
    CWndBoard();
    ~CWndBoard() override;

    // ---- window (set players, options, design and host before Create)
    bool Create(ui::CWnd* owner, int x, int y, int width, int height);
    void DestroyWindow() override;
    void SetHost(IBoardHost* host) { host_ = host; }
    // Where the board's events go; null: nowhere.
    void SetEvents(IBoardEvents* events) { events_ = events; }
    void SetBitmapFormat(int32_t /*bitsPerPixel*/) {} // the canvas is always 32-bit
    void SetPlayers(CPlayer* black, CPlayer* white);
    // Owner links: the background picture tiled behind the board, the board's
    // position in the owner, the talk option (talk is shown while it is non-zero).
    void SetOwnerLinks(const CBitmap* background, int left, int top, const int32_t* talkOption);
    void SetOnline(int32_t online);
    void SetSuppress(int32_t suppress) { suppress_ = suppress; }
    int32_t Suppressed() const { return suppress_; }
    // Number of rendering workers per build (0: one per processor), at most 16.
    void SetWorkerCount(int count) { workerLimit_ = count; }

    void SetSquare(int column, int row, int32_t code, bool presentNow);
    int32_t GetSquare(int index) const { return squares_[index].code; }
    void RedrawSquares();
    // The face, the coordinates, the status row and the squares drawn again into
    // the canvas (not while a resize stretches the last picture: its rebuild draws
    // the whole board when it ends).
    void RedrawWhole();
    int32_t HitTest(int x, int y) const;
    void DrawCoordinates();

    // ---- presentation and status row
    void Present();
    void RedrawAll();
    void SetMoveStatus(int move, int side, int blackCount, int whiteCount);
    void SetGameState(int32_t state);
    const char16_t* GetStatusText();
    const std::u16string& StatusText() const { return statusText_; }
    void DrawStatus();
    // The tips of the players' areas and of the status area, as the row now shows them.
    void RefreshAreaTips();

    // ---- square marks
    void SetSquareNumber(int column, int row, int side, int value, int highlight, bool presentNow);
    void SetSquareResult(int column, int row, int side, int value, int highlight, bool presentNow);
    void SetSquareScore(int column, int row, int side, int value, int highlight, bool presentNow);
    void SetSquarePercent(int column, int row, int side, int value, int highlight, bool presentNow);
    uint8_t MarkKind(int index) const { return squares_[index].markKind; }
    int32_t MarkValue(int index) const { return squares_[index].markValue; }

    // ---- input
    int AreaHitTest(int x, int y) const;
    // The player area (1 black, 2 white, 0 none) at a point of the window, or
    // under the pointer.
    int PlayerAreaAt(int x, int y) const;
    int PlayerAreaAtCursor() const;
    // Clicks are notified and files taken only while input is enabled.
    void SetInputEnabled(int32_t enabled);
    void PostBoardInput(int32_t hit, int32_t flag);
    void RepostPress();
    void SetSquareTip(int index, std::u16string_view text);
    void ClearSquareTips();
    const std::u16string& SquareTip(int index) const { return squares_[index].tip; }
    std::u16string ToolText(int tool);
    void ShowContextMenu(int x, int y);
    void UpdateToolRects(int32_t cellSize);
    CPlayer* ContextPlayer() const { return contextPlayer_; }

    // ---- talk, faces, wait messages
    void SetPlayerFace(int side, int index);
    void DrawPlayerFace(int side);
    void SetIndicator(int side, int32_t value);
    void ShowTalk(int side, std::u16string_view text, int timeMs, bool balloon, int32_t value);
    void ClearIndicators();
    void ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking);
    void HideWaitMessage();
    const std::u16string& TalkText(int side, bool previous) const;
    int32_t FaceIndex(int side, bool previous) const;

    // ---- picture export
    void RenderImage(int32_t size, int32_t hideCounts, int32_t hideStatus, int32_t noSmoothing, int32_t hideLastMove,
                     CBitmap* out);
    std::unique_ptr<uint32_t[]> RenderImagePixels(int32_t size, int32_t hideCounts, int32_t hideStatus,
                                                  int32_t noSmoothing, int32_t hideLastMove, int64_t backgroundColor);
    static int32_t ExportCellSize(int32_t size);

    // ---- layer builds, workers, resizing
    void SetCellSize(int32_t cellSize, int32_t force);
    // Stops the rebuild and the frame-and-glyph thread; true when a rebuild was
    // stopped, whose layers may then still be the quick resample of the old size.
    bool StopRenderThread();
    void SetRenderOptions(int32_t lastMoveMark, int32_t smoothText);
    void ApplyDesign();
    void SetDesign(const ThemeBoard& board, const ThemeFrame& frame, const ThemePiece& piece, const ThemeMess& mess,
                   const ThemeSystem& system);
    void SetFrameDesign(const ThemeFrame& frame);
    void SetBoardDesign(const ThemeBoard& board);
    void SetPieceDesign(const ThemePiece& piece);
    void SetMessDesign(const ThemeMess& mess);
    void SetSystemDesign(const ThemeSystem& system);
    void MakeDiscIcons(uint32_t backgroundColorref, CBitmap* black, CBitmap* white);
    // Whether MakeDiscIcons can draw at once: the discs' pictures are made and no
    // rebuild at a new cell size is under way (one only starts from this thread).
    bool DiscIconsReady() const;

    // The canvas after composing (for tests, the export and the image service).
    CDrawObj& Canvas() { return canvas_; }
    int32_t CellSize() const { return cellSize_.load(); }
    bool StretchMode() const { return stretch_.load() != 0; }
    bool Paused() const { return paused_.load() != 0; }
    // True from a stop's request until the stopped threads are gone.
    bool Stopping() const { return stop_.load() != 0; }
    bool Created() const { return created_ != 0; }
    // True while a rendering thread (frame and glyphs, or rebuild) exists.
    bool Rendering() const;
    // Blocks until the frame-and-glyph thread and any rebuild have finished (not
    // stopping them), then runs the posted redraws.
    void WaitRenderIdle();

    // Renderers (public for the benchmark and the tests).
    void RenderBoardFace(int32_t s);
    void RenderCoordinateLayers(int32_t s);
    void RenderDiscFrame(int32_t scratch, int32_t target, int32_t angle, int32_t z, uint32_t b, uint32_t o,
                         bool translucent);
    void RenderLastMoveMark(int32_t s);
    void LoadDiscPictures(int32_t s);
    void BuildLayers(int32_t s, bool withFace, bool postEarly);
    // The layers only: the caller gives the canvas its new size on its own thread.
    void RescaleLayers(int32_t s1, int32_t s0);

protected:
    const ui::MessageMap* GetMessageMap() const override;
    void OnTimer(unsigned id) override;

private:
    struct Square {
        int32_t code = SQUARE_EMPTY;
        uint8_t markKind = 0;
        int32_t markValue = 0;
        int32_t markHighlight = 0;
        int32_t markSide = 0;
        std::u16string tip;
    };
    struct Slot {
        int32_t number = 0;
        RenderJob job;
        CQue commands;
        CQue* reply = nullptr;
        platform::Thread thread;
    };
    struct Side {
        std::u16string talk = u"........";
        std::u16string previousTalk = u"........";
        int32_t face = 0;
        int32_t previousFace = 0;
        int32_t indicator = 0;
        // The value posted when this side's phrase closes. Each side keeps its own:
        // with one value for both, the phrase that closes first would post the other
        // side's value, and what waits for that phrase (the next move) would go on
        // before its phrase had been shown for its time.
        int32_t pending = 0;
    };

    // messages
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRedrawRequest(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnDropFiles(ui::WPARAM, ui::LPARAM);
    // A file is taken while input is on and the owner opens files now; a drag
    // over the board is refused otherwise, so the pointer does not offer the drop.
    bool TakesFileNow() const;
    class DragWatch;
    void WatchDrags();
    void OnRightButtonReleased(int x, int y);
    // Touch: one finger works as the mouse of a window that keeps press-and-hold
    // (a tap clicks, a drag presses and drags, a finger held still is a right
    // click); two fingers that go down and up without moving open the context
    // menu of the point between them.
    class TouchWatch;
    void WatchTouch();
    void OnTouch(const QTouchEvent& e);
    // A left press begun by a finger ends without a release when a second finger
    // comes: the two fingers are a gesture, not a click.
    void CancelTouchPress();
    void PressArea(int area, bool previous);
    void ReleaseAreas();

    // drawing
    void DrawSquare(int column, int row);
    void DrawMark(int index);
    void DrawGlyph(int side, int highlight, int glyph, int x, int y);
    void DrawFullBoard();
    void RebuildFacesIfStale();
    void PresentRect(int x, int y, int cx, int cy, bool feedService);
    void PostEvent(std::function<void(IBoardEvents&)> call);
    void PostPress(int square, bool withRight);
    bool MayDraw() const;
    ui::Rect AreaRect(int which, int32_t s) const; // 1 black, 2 white, 3 status
    uint32_t TextColorref() const { return static_cast<uint32_t>(frame_[FRAME_TEXT_COLOR]); }

    // builds
    void BuildInitialLayers(int32_t s);
    void BuildFrameAndGlyphLayers(int32_t s);
    void AppendDiscJobs(std::vector<RenderJob>& jobs, int32_t s) const;
    void AppendFrameAndGlyphJobs(std::vector<RenderJob>& jobs, int32_t s) const;
    // Runs jobs on the worker pool; the caller holds the build lock. Jobs from
    // stopCheckFrom on are not issued once a stop is requested.
    // Runs the jobs on the rendering workers; false when one failed (no job was
    // issued after it).
    bool RunJobs(const std::vector<RenderJob>& jobs, size_t stopCheckFrom);
    // Makes valid, empty where never built, every board layer a failed build left unmade.
    void ReleaseUnbuiltLayers();
    void RenderWorker(int w);
    void RunJob(int w, const RenderJob& job);
    void RebuildThreadBody(int32_t n, int32_t previous);
    void LoadDesignPicture(int32_t layer);
    void FinishStop();
    int WorkerCount() const;

    ui::CWnd* owner_ = nullptr;
    IBoardHost* host_ = nullptr;
    IBoardHost defaultHost_;
    IBoardHost& Host() { return host_ ? *host_ : defaultHost_; }
    IBoardEvents* events_ = nullptr;
    CPlayer* players_[2] = {nullptr, nullptr};
    const CBitmap* background_ = nullptr;
    int ownerLeft_ = 0, ownerTop_ = 0;
    const int32_t* talkOption_ = nullptr;

    CDrawObj canvas_;
    std::array<Square, 64> squares_{};
    std::atomic<int32_t> cellSize_{0};
    int32_t previousCellSize_ = 0;
    int32_t pendingCellSize_ = 0;
    int32_t created_ = 0;
    std::atomic<int32_t> stretch_{0};
    std::atomic<int32_t> paused_{0};
    std::atomic<int32_t> stop_{0};
    std::atomic<int32_t> jobFailed_{0}; // a job of the running build failed
    std::atomic<int32_t> facesStale_{0};
    int32_t suppress_ = 0;
    int32_t online_ = 0;
    int32_t gameState_ = 0;

    // input
    int32_t inputEnabled_ = 1;
    int32_t boardInput_ = 0;
    int32_t leftDown_ = 0, rightDown_ = 0, areaPress_ = 0;
    int32_t lastHit_ = BOARDHIT_ELSEWHERE;
    CPlayer* contextPlayer_ = nullptr;
    struct TouchState {
        int fingers = 0;                  // most fingers down at once in this touch
        bool moved = false;               // a finger moved beyond the drag distance
        int x[2] = {0, 0}, y[2] = {0, 0}; // where the first two fingers went down
    };
    TouchState touch_;
    ui::CTouchMouse touchMouse_{GetSafeHwnd(), false}; // the first finger as the mouse
    int tapX_ = 0, tapY_ = 0;                          // the point of the last two-finger tap
    QPointer<QObject> touchWatch_;
    QPointer<QObject> dragWatch_;

    // status
    std::u16string statusText_;
    int32_t sideToMove_ = 0;
    int32_t blackCount_ = 0, whiteCount_ = 0;
    std::u16string statusTip_;
    std::u16string toolText_;

    // options
    int32_t lastMoveOption_ = 0;
    int32_t smoothText_ = 1;
    int32_t hideLastMove_ = 0;

    Side sides_[2];

    // design (written on the user-interface thread only while no build runs)
    ThemeBoard board_{};
    ThemeFrame frame_{};
    ThemePiece piece_{};
    ThemeMess mess_{};
    ThemeSystem system_{};
    CBitmap blackPicture_, whitePicture_;
    uint32_t blackKey_ = 0, whiteKey_ = 0;

    // resize snapshot (canvas words) and its size
    std::vector<uint32_t> snapshot_;
    int32_t snapshotSide_ = 0;
    void DrawSnapshot(QImage& target);
    int lastSizeCx_ = -1, lastSizeCy_ = -1;

    // rendering threads
    std::mutex buildMutex_;
    std::array<Slot, kBoardRenderSlots> slots_;
    platform::Thread createThread_;
    platform::Thread rebuildThread_;
    std::atomic<int32_t> createRunning_{0};
    std::atomic<int32_t> rebuildRunning_{0};
    int workerLimit_ = 0;

    // Closed first when the board goes: an event still queued is dropped.
    platform::PostQueue eventPosts_{ui::TheUiLoop()};
};
