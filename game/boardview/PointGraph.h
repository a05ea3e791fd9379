#pragma once
// The evaluation chart beside the board: per position of the game the range of
// the candidates' values and the value of the move played, with a cursor at the
// move on display. Every jump the user asks for is posted to the view, which
// moves the board and then the chart's cursor.
//
// CEvalChartModel holds the points, the layout and every rule that turns input
// into requests; CWndPointGraph draws it and takes the input.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPoint>

#include "game/boardview/PanelDock.h"
#include "game/boardview/PanelEvents.h"
#include "game/boardview/PanelRecords.h"
#include "game/graphics/DrawObj.h"
#include "game/graphics/PixelBuffer32.h"
#include "platform/base/OwnerLoop.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"

class DataPaths;

// One position of the record, values from black's point of view (500 per disc).
struct ChartPoint {
    int32_t side = 0; // 1 black, 2 white to move; 0 after the game
    int32_t best = 0;
    int32_t worst = 0;
    int32_t played = 0;
    int32_t flags = 0; // 7: best and worst hold a range; 8: played holds a value
};

constexpr int32_t kChartPoints = 62;
constexpr int32_t kChartRange = 7;
constexpr int32_t kChartPlayed = 8;

// Drag codes: window corners and edges, moving the window, dragging the cursor.
enum ChartDrag : int32_t {
    kDragNone = 0,
    kDragTopLeft = 16,
    kDragBottomLeft = 17,
    kDragTopRight = 18,
    kDragBottomRight = 19,
    kDragLeft = 32,
    kDragRight = 33,
    kDragTop = 34,
    kDragBottom = 35,
    kDragMove = 48,
    kDragCursor = 64,
};

// Commands of the chart's context menu.
enum ChartCommand : int {
    ID_CHART_SHOW = 32829,
    ID_CHART_FLOAT = 32910,
    ID_CHART_FIRST = 33339,
    ID_CHART_LAST = 33340,
    ID_CHART_BLACK_WORST = 33316,
    ID_CHART_BLACK_NEXT = 33317,
    ID_CHART_WHITE_WORST = 33320,
    ID_CHART_WHITE_NEXT = 33321,
};

class CEvalChartModel {
public:
    ChartPoint points[kChartPoints];
    int32_t last = 0;
    int32_t cursor = 0;
    int32_t minimum = -10000;
    int32_t maximum = 10000;

    // Layout for a client size and a display scale.
    void Layout(int32_t width, int32_t height, double scale);
    int32_t width = 0, height = 0;
    int32_t leftMargin = 0, topMargin = 0, plotWidth = 1, plotHeight = 1, triangleWidth = 0, stripHeight = 0;

    // Stores point n (0..61; others are ignored) and drops every later point.
    void SetPoint(int32_t n, int32_t side, int32_t best, int32_t worst, int32_t played, int32_t flags);
    // New values for point n in place: its side, its flags and the later points stay.
    void SetPointValues(int32_t n, int32_t best, int32_t worst, int32_t played);
    void Clear();
    // The value range over the points that hold one, in whole discs (at least -1..1).
    void ComputeRange();

    // Plot coordinates of a column position (0..61) and a value.
    int32_t X(double column) const;
    int32_t Y(double value) const;

    // Tooltip i + 1 describes point i; tool 65 the point under the cursor.
    std::u16string ToolText(int32_t tool) const;
    ui::Rect ToolRect(int32_t tool) const;

    // What the played move lost against the best candidate, for the side to move.
    int32_t Loss(int32_t i) const;
    // The jumps of the context menu: the point to show.
    int32_t GoToWorstMove(int32_t side);
    int32_t GoToNextBadMove(int32_t side);
    // Arrow keys: the position to show, none when the key does nothing.
    std::optional<int32_t> KeyRequest(int32_t vk) const;
    // A left press at (x, y): a column to show, or the start of a cursor drag
    // (drag set to kDragCursor), or nothing (drag left kDragNone).
    std::optional<int32_t> PressRequest(int32_t x, int32_t y, int32_t& drag) const;
    // The column under x while the cursor is dragged, when it asks for a move.
    std::optional<int32_t> CursorDragRequest(int32_t x) const;

    static int32_t HitTestBorder(int32_t x, int32_t y, int32_t clientRight, int32_t clientBottom);
    // The least size a border drag shrinks the floating window to.
    static constexpr int32_t kLeastFloatWidth = 201, kLeastFloatHeight = 101;
    // Applies a border drag or a move to a window rectangle; false when the window
    // would shrink below its least size, which leaves rect unchanged.
    static bool ApplyDrag(int32_t code, ui::Rect& rect, int32_t dx, int32_t dy);

    int32_t rememberedPoint[3] = {0, 0, 0};
    int32_t rememberedLoss[3] = {-1, -1, -1};
};

class CWndPointGraph : public ui::CCustomWnd {
public:
    CWndPointGraph();
    ~CWndPointGraph() override;

    // Before Create: the design, the label smoothing, the owner and its scale.
    void StoreColors(const ThemeChart& theme) { theme_ = theme; }
    void StoreLabelAntialias(int32_t flag) { antialias_ = flag; }
    // Where the chart's requests go (posted); null: nowhere.
    void SetEvents(IPanelEvents* events) { events_ = events; }
    // The start-up scale places a float rectangle that lies on no monitor; by
    // default it is the main window's scale given here, before any change.
    void SetOwner(ui::CWnd* view, panel::IPanelDockHost* host, double mainScale,
                  std::optional<double> startupScale = std::nullopt);
    void SetDataPaths(const DataPaths* paths) { paths_ = paths; }

    bool Create(ui::CWnd* view, const ui::Rect& floatRect);

    void SetPoint(int32_t n, int32_t side, int32_t best, int32_t worst, int32_t played, int32_t flags, bool redraw);
    void SetPointValues(int32_t n, int32_t best, int32_t worst, int32_t played, bool redraw);
    void Clear();
    void SetCurrentMove(int32_t n);
    void Redraw();
    bool SetColors(const ThemeChart& theme);
    void SetLabelAntialias(int32_t flag);
    int32_t LabelAntialias() const { return antialias_; }
    void SetFloating(bool dock);
    bool IsFloating() const { return !docked_; }
    ui::Rect GetFloatRect() const;
    void SetFloatRect(const ui::Rect& rect);
    double GetScale() const;
    void SetScale(double scale) { ownScale_ = scale; }
    void SetMainScale(double scale) { mainScale_ = scale; }
    // The floating chart's screen now has dpi dots per inch: it takes that scale
    // and keeps its top-left corner, its size following the scale (or takes
    // suggested when given). Ignored while docked.
    void OnDpiChanged(double dpi, const ui::Rect& suggested = {});
    // Where the context menu last opened, in screen coordinates.
    QPoint MenuPoint() const { return menuPoint_; }
    // Focus cue: the plot flashes in its background colour for a moment.
    void Refresh();
    void OnTimer(unsigned id) override;

    const CEvalChartModel& Model() const { return model_; }
    // The static picture (background, bars, lines, labels) as last rendered.
    const PixelBuffer32& Picture() const { return picture_; }
    // Renders the picture and the overlay as a paint shows them.
    void ComposeInto(PixelSurface& surface);
    ui::CMenu& ContextMenu() { return menu_; }

    const ui::MessageMap* GetMessageMap() const override;

private:
    void Render();
    void DrawPlot(PixelSurface& s);
    void DrawChartLine(PixelSurface& s, double c1, double v1, double c2, double v2, uint32_t colour);
    void DrawOverlay(PixelSurface& s);
    void LoadBackground();
    void UpdateToolRects();
    void Post(std::function<void(IPanelEvents&)> call);
    void OpenMenu(const QPoint& screen);
    // The sizing cursor of a drag code while floating; the arrow otherwise.
    void ShowDragCursor(int32_t code);
    void Relayout();

    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDblClk(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnKeyUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnCloseMsg(ui::WPARAM, ui::LPARAM);
    void OnShowCommand();
    void OnFloatCommand();
    void PostGoToMove(int move);
    void OnFirst() { PostGoToMove(0); }
    void OnLast() { PostGoToMove(kPanelLastMove); }
    void OnBlackWorst() { PostGoToMove(model_.GoToWorstMove(COLOR_BLACK)); }
    void OnBlackNext() { PostGoToMove(model_.GoToNextBadMove(COLOR_BLACK)); }
    void OnWhiteWorst() { PostGoToMove(model_.GoToWorstMove(COLOR_WHITE)); }
    void OnWhiteNext() { PostGoToMove(model_.GoToNextBadMove(COLOR_WHITE)); }

    CEvalChartModel model_;
    CDrawObj canvas_; // layer 0: the chart picture
    PixelBuffer32 picture_;
    ThemeChart theme_ = DefaultThemeChart();
    int32_t antialias_ = 1;
    IPanelEvents* events_ = nullptr;
    ui::CWnd* view_ = nullptr;
    panel::IPanelDockHost* host_ = nullptr;
    const DataPaths* paths_ = nullptr;
    ui::CMenu menu_;
    int32_t drag_ = kDragNone;
    int32_t lastX_ = 0, lastY_ = 0;
    bool pressed_ = false;
    bool docked_ = true;
    bool transition_ = false;
    bool tooltipsReady_ = false;
    ui::Rect floatRect_{};
    double ownScale_ = 1.0;
    double mainScale_ = 1.0;
    double startupScale_ = 1.0;
    QPoint menuPoint_;
    std::unique_ptr<QObject> screenWatch_;
    // Closed first when the chart goes: a request still queued is dropped.
    platform::PostQueue posts_{ui::TheUiLoop()};
};
