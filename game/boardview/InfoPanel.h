#pragma once
// The information panel beside the board: the logo, the two player boxes with
// their clocks, the start button and the move number, and the list of the shown
// position's candidates (or of the moves played). It keeps the analysis of the
// current game, one slot per move, and turns every user action into a
// notification to the view, which answers by calling the operations here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/boardview/CandidateList.h"
#include "game/boardview/ColorButton.h"
#include "game/boardview/LogoStrip.h"
#include "game/boardview/PanelDock.h"
#include "game/boardview/PanelEvents.h"
#include "game/boardview/PanelRecords.h"
#include "game/boardview/PlayerBox.h"
#include "game/graphics/DrawObj.h"
#include "platform/base/OwnerLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiLoop.h"

class CPlayer;
class DataPaths;

enum PanelCommand : int {
    ID_PANEL_SHOW = 32876,
    ID_PANEL_FLOAT = 32902,
    ID_PANEL_FIRST = 33336,
    ID_PANEL_LAST = 33337,
    ID_PANEL_LOOKAHEAD = 33353,
    ID_PANEL_WINLOSS = 33354,
    ID_PANEL_EXACT = 33356,
    ID_PANEL_REPORT = 33099,
    ID_PANEL_BOOKVIEW = 33568,
    ID_PANEL_ADD_DATABASE = 33552,
    ID_PANEL_ADD_BOOK = 33551,
    ID_PANEL_HISTORY_REPORT = 33105,
    ID_PANEL_HISTORY_BOOKVIEW = 33570,
    ID_PANEL_HISTORY_GO = 32903,
};

class CWndInfo : public ui::CCustomWnd {
public:
    CWndInfo();
    ~CWndInfo() override;

    // Before Create: the view's scale and the host that docks and floats the panel.
    void SetOwner(ui::CWnd* view, panel::IPanelDockHost* host, double mainScale, double systemScale = 1.0);
    // Where the panel's requests go; null: nowhere.
    void SetEvents(IPanelEvents* events) { events_ = events; }
    void SetStatistics(ICandidateStatistics* stats) { stats_ = stats; }
    void SetDataPaths(const DataPaths* paths) { paths_ = paths; }

    bool Create(ui::CWnd* view, const ui::Rect& placement, const ui::Rect& floatRect, int32_t* listSettings);
    void Rescale(double scale);
    void SetColors(const ThemePanel& theme);
    // The design's disc pictures for the list's rows (images 3 and 4).
    void SetDiscBitmaps(const CBitmap& black, const CBitmap& white, bool render);
    void SetTextSmoothing(int32_t flag);
    void RenderPanel();
    void SetFloating(bool dock);
    // The monitor under the floating panel now has this DPI: the panel is laid out
    // at the new scale in the rectangle given (an empty one keeps the top-left and
    // the aspect ratio). Nothing while docked.
    void OnDpiChanged(double dpi, const ui::Rect& suggested = {});
    bool IsFloating() const { return docked_ != 1; }
    double GetScale() const { return scale_; }
    ui::Rect GetFloatRect() const;
    void SetFloatRect(const ui::Rect& rect);

    void BeginMove(int32_t n, int32_t side);
    void ShowMove(int32_t n);
    void SetCandidates(const BoardCells& cells, int32_t count, const uint8_t* squares, const int32_t* values,
                       const uint8_t* kinds, const int16_t* bookValues, const MoveList* lines, bool reset);
    int32_t GetMoveAnalyses(MoveAnalysis* out) const;
    void SetMoveAnalyses(const MoveAnalysis* records, int32_t count);
    void SetThinking(bool on);
    void SetClocks(int32_t blackSeconds, int32_t whiteSeconds);
    static std::u16string ClockText(int32_t seconds);
    void RemoveAllPlayers();
    void AddPlayer(const CPlayer* player);
    // Both player combos anew from the selectable list: its players up to the
    // neutral end entry (kind 0), which is no choice.
    void SetPlayerList(const std::vector<CPlayer*>& selectable);
    void SelectPlayer(int32_t side, int32_t index);
    // Both boxes are filled again with the players they list, each keeping its
    // selection: a player's name or picture may have changed.
    void RefreshPlayers();
    int32_t GetSelectedPlayer(int32_t side) const;
    void WaitIdle();
    // Focus cue of the list (flag set) or the start button: the panel's background
    // covers the control for a moment; the control itself stays shown and focused.
    void RepaintControl(bool list);
    // The cover while it is shown or after, null before the first cue.
    QWidget* FocusCue() const;
    void OnTimer(unsigned id) override;

    // The list.
    void SetListMode(int32_t requested);
    void FillList();
    void HighlightCandidate(int32_t square);
    int32_t GetSelectedCandidate() const;
    int32_t RowOfCandidate(int32_t candidate) const;
    MoveAnalysis* CurrentAnalysis() { return &slots_[current_].analysis; }
    void SetListEnabled(bool on);
    void SetListInput(bool on);
    bool ListInput() const { return listInput_; }
    void SetValueColouring(bool on);
    bool ValueColouring() const { return colourByValue_; }
    void SetMenuEnabled(bool on) { menuEnabled_ = on; }
    bool MenuEnabled() const { return menuEnabled_; }
    std::u16string FormatStatistic(int32_t type, int32_t candidate);
    double GetStatistic(int32_t type, int32_t candidate);
    int32_t CompareRows(intptr_t a, intptr_t b);
    // A click on a column header (with the right button held: step its type).
    void ColumnClick(int32_t column, bool rightHeld, bool shift);

    // Keys before the controls see them; true when the panel took the key.
    bool PreTranslateKey(const ui::KeyMessage& key);

    // Reading the state (the view and tests).
    int32_t MoveCount() const { return moveCount_; }
    int32_t CurrentSlot() const { return current_; }
    int32_t ListMode() const { return listMode_; }
    InfoSlot& Slot(int32_t n) { return slots_[n]; }
    const PanelSelection& Selection() const { return selection_; }
    const std::u16string& CommandCaption() const { return commandCaption_; }
    bool Thinking() const { return thinking_; }
    ui::CListCtrl* List() const { return list_.get(); }
    ui::CEdit* MoveEdit() const { return edit_.get(); }
    ui::CSpinButtonCtrl* Spin() const { return spin_.get(); }
    CWndPlayerBox& Box(int32_t side) { return side == COLOR_WHITE ? whiteBox_ : blackBox_; }
    CWndColorButton& StartButton() { return button_; }
    CWndLogo& Logo() { return logo_; }
    ui::CMenu& Popup(int32_t index) { return popups_[index]; }
    const PixelBuffer32& Background() const { return back_; }
    // Draws the panel and its children as they show (for pictures of it).
    QImage Grab();

    const ui::MessageMap* GetMessageMap() const override;

private:
    void RenderBackground();
    void CreateChildren();
    void Relayout();
    void PlaceList();
    void LoadTexture();
    void LayoutControls();
    // While floating: follows the screen of the panel's window for DPI changes.
    void FollowScreen();
    void UpdateSizeCursor(int y);
    int32_t S(double v) const { return static_cast<int32_t>(v * scale_); }
    void BuildSelection(bool withValues);
    void SendSelection(PanelAction action, bool withValues);
    // Tells the view now; Later posts it.
    void Tell(const std::function<void(IPanelEvents&)>& call);
    void TellLater(std::function<void(IPanelEvents&)> call);
    void OpenPopup(int32_t index, int x, int y);
    void OpenListMenu(bool keyboard, int x, int y);
    void SetColumns();
    void SortList();
    int32_t FirstSelectedRow() const;

    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnButton(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnPlayerBox(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnRButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnLButtonDblClk(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnGetMinMax(ui::WPARAM, ui::LPARAM);
    void OnListChanged(ui::NmHdr& nm);
    void OnListDblClk(ui::NmHdr& nm);
    void OnListRClick(ui::NmHdr& nm);
    void OnListColumn(ui::NmHdr& nm);
    void OnSpin(ui::NmHdr& nm);
    void OnShowCommand();
    void OnFloatCommand() { SetFloating(docked_ != 1); }
    void OnFirst() {
        Tell([](IPanelEvents& e) { e.OnPanelGoToMove(0); });
    }
    void OnLast() {
        Tell([](IPanelEvents& e) { e.OnPanelGoToMove(kPanelLastMove); });
    }
    void OnLookAhead() { SendSelection(kPanelLookAhead, false); }
    void OnWinLoss() { SendSelection(kPanelWinLoss, false); }
    void OnExact() { SendSelection(kPanelExact, false); }
    void OnAddBook() { SendSelection(kPanelAddBook, true); }
    void OnAddDatabase() { SendSelection(kPanelAddDatabase, true); }
    void OnReport();
    void OnHistoryReport();
    void OnBookView() {
        Tell([](IPanelEvents& e) { e.OnPanelAction(kPanelBookView, {}); });
    }
    void OnHistoryBookView() {
        Tell([](IPanelEvents& e) { e.OnPanelAction(kPanelHistoryBookView, {}); });
    }
    void OnHistoryGo();

    int32_t moveCount_ = 0;
    InfoSlot slots_[kInfoSlots];
    std::unique_ptr<ui::CListCtrl> list_;
    std::unique_ptr<ui::CEdit> edit_;
    std::unique_ptr<ui::CSpinButtonCtrl> spin_;
    std::u16string commandCaption_;
    CWndPlayerBox blackBox_, whiteBox_;
    CWndColorButton button_;
    ICandidateStatistics* stats_ = nullptr;
    const DataPaths* paths_ = nullptr;
    int32_t* listSettings_ = nullptr;
    int32_t ownSettings_ = 0;
    int32_t listMode_ = -1;
    PanelSelection selection_;
    bool menuEnabled_ = true;
    CWndLogo logo_;
    double scale_ = 1.0;
    double mainScale_ = 1.0;
    double systemScale_ = 1.0;
    std::vector<const CPlayer*> players_;
    int32_t blackSelection_ = 0, whiteSelection_ = 0;
    CDrawObj texture_;
    PixelBuffer32 back_;
    PixelSurface backSurface_{};
    ui::CMenu popups_[3];
    int32_t dragX_ = 0, dragY_ = 0;
    ThemePanel theme_ = DefaultThemePanel();
    ui::Rect floatRect_{};
    ui::CWnd* view_ = nullptr;
    panel::IPanelDockHost* host_ = nullptr;
    bool thinking_ = false;
    int32_t requestedMode_ = candlist::kCandidates;
    bool sortDescending_ = true;
    int32_t sortColumn_ = 1;
    int32_t dragMode_ = 0;
    int32_t current_ = 0;
    int32_t selectedRow_ = 255;
    bool layoutReady_ = false;
    bool listEnabled_ = true;
    bool listInput_ = true;
    bool colourByValue_ = false;
    int32_t textSmoothing_ = 1;
    int32_t docked_ = 1;
    bool filling_ = false;
    int keyFilter_ = 0;
    QObject* mouseGuard_ = nullptr;
    // Connections to the floating window's screen; dropped when the panel docks.
    std::unique_ptr<QObject> screenWatch_;
    CBitmap discs_[2];
    bool cueList_ = true;
    IPanelEvents* events_ = nullptr;
    // Closed first when the panel goes: a request still queued is dropped.
    platform::PostQueue posts_{ui::TheUiLoop()};
};
