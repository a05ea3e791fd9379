#pragma once
// The desktop link's window: a small panel over the top of the monitor that holds
// the main window, with the mode's title, a line about the engine or the score,
// the prompt line of the link's state, the close button, the two state buttons
// and, in engine play, the label that says the program is driving; in assist
// play the six display kinds of the overlay and its automatic toggle. It carries
// one LinkSession: the panel shows what the flow says and hands the buttons, the
// picker's rectangle and the dialogs' answers to it.
#include <QImage>
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "game/desktoplink/AssistData.h"
#include "game/desktoplink/LinkSession.h"
#include "game/desktoplink/ui/AssistDisplay.h"
#include "game/desktoplink/ui/DlgAssist.h"
#include "game/desktoplink/ui/DlgAutoApp.h"
#include "game/desktoplink/ui/WndMyButton.h"
#include "platform/base/OwnerLoop.h"
#include "platform/desktop/ButtonGate.h"
#include "platform/desktop/InputRecording.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ScreenCapture.h"

namespace desktoplink {

class CWndSync final : public ui::CCustomWnd, private ILinkPanel, private ILinkPrompts {
public:
    // mode: gameplay::LINK_ASSIST or LINK_ENGINE; profilePath: the profiles file.
    CWndSync(int mode, std::u16string profilePath);
    ~CWndSync() override;

    // Runs the mode's profile dialog; on OK the chosen profile, its index and the
    // start-position option are taken into the setup. False when cancelled.
    bool ChooseProfile(const std::u16string& caption, const ui::Rect& placement);
    // What the link starts with; the view fills in the rest before Create. The link
    // keeps its own copy from Create on (see Linked).
    LinkSetup& Setup() { return setup_; }

    // Shows the panel in monitor and starts the link's flow in its first state.
    // False (with reason) when the desktop cannot be reached.
    bool Create(ui::CWnd* view, const ui::Rect& monitor, int appSide, std::u16string playerName,
                LinkSession::EventSink events, std::u16string* reason = nullptr);

    LinkSession* Session() { return session_.get(); }
    int Mode() const { return mode_; }
    double Scale() const { return dpiScale_; }
    const std::u16string& Prompt() const { return promptText_; }
    CWndMyButton& Button(int index) { return buttons_[static_cast<size_t>(index)]; }
    // The display kind of the overlay (1..6) and the automatic toggle.
    int AssistView() const { return assistView_; }
    bool OverlayToggle() const { return overlayToggle_ != 0; }
    // The picker over the desktop (tests drive it).
    ui::CDesktopRectPicker& Picker() { return picker_; }

    // The line of the side and the score: the side this program (engine play) or
    // the user (assist play) takes, the games won, lost and drawn (and aborted).
    std::u16string ScoreLine() const;
    // The panel's keyboard: Tab (Shift+Tab) and the arrow keys move the focus
    // through the buttons in their order; true when the key was the panel's.
    bool OnPanelKey(const ui::KeyMessage& key);
    void FocusNext();
    void FocusPrevious();
    int FocusIndex() const { return focusButton_; }
    // The button of a focus index.
    CWndMyButton& FocusButton(int index);
    // The screen's resolution or scale changed (dpi: the monitor's new DPI): the
    // panel is built again at the new scale where it stands.
    void OnDpiChanged(double dpi);
    // Draws the whole panel into buffer.
    void Render(QImage& buffer) const;
    const ui::MessageMap* GetMessageMap() const override;

    // The prompt line in one of the colour styles of the series line (1..5).
    void SetInfoLine(const std::u16string& text, int code);

    // The view's analysis of a position (assist play) or the engine's move about to
    // be played: the prediction and the information line follow it, and in assist
    // play the marks when the automatic toggle is on. The record is copied.
    void SetAnalysis(const SyncAnalysis& analysis);
    // The information line of a running game; drawn when it changed or when forced.
    void UpdateInfoLine(bool force);
    // While a game runs, the prompt line says how far the engine's evaluation of
    // the position has got (text: its stage, e.g. "12手読み").
    void DrawGameInfo(const std::u16string& text);
    // Kind 0 removes the marks over the other program's board; 1 to 6 draws that
    // kind (bringing the other program forward when activate is set).
    void DrawOverlay(int kind, bool activate = true);
    // A button event seen anywhere on the desktop while an assist game runs (the
    // mouse watch posts them here; tests call it).
    void OnDesktopMouse(const desktop::InputEvent& event);
    AssistDisplay* Assist() { return assist_.get(); }
    // Button events taken from the mouse watch so far.
    int DesktopButtonsSeen() const { return buttonsSeen_; }

private:
    // ILinkPanel
    void ShowState(int state, const StateFace& face) override;
    void ShowEscLabel(const std::u16string& text) override;
    void Redraw() override;
    void Close() override;
    void BoardSeen(int result) override;
    void BringForward() override;
    void GameStarted() override;
    void EnableStateButtons(bool on) override;
    void ShowAnalysisMarks() override;
    // ILinkPrompts
    bool AskSeriesLength(int& games) override;
    void OpenPicker() override;
    void ClosePicker() override;
    bool RegisterProfile(AutoAppProfile& profile, int& index) override;
    void StoreProfile(const AutoAppProfile& profile, int index) override;

    void BuildPanel();
    void CreateButtons(bool keepCaptions);
    void FollowScreen();
    void SetPrompt(const std::u16string& text, uint32_t band, uint32_t colour);
    void SelectAssistKind(CWndMyButton& button);
    void WatchMouse(bool on);
    // What the button gate needs to decide on its own thread, taken from the flow.
    void UpdateGate();
    bool TakesPress(const desktop::GateEvent& e) const;
    CDlgLinkProfile& Dialog();
    // The link's setup as it stands: from Create on the session's, which takes the
    // board marked on the picker, a new registration and the window found.
    const LinkSetup& Linked() const { return session_ ? session_->Setup() : setup_; }

    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnButton(ui::WPARAM wp, ui::LPARAM lp);
    ui::LRESULT OnPickerDone(ui::WPARAM wp, ui::LPARAM);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnSetFocus(ui::WPARAM, ui::LPARAM);

    int mode_;
    LinkSetup setup_;
    CDlgAutoApp autoAppDialog_;
    CDlgAssist assistDialog_;
    std::unique_ptr<LinkSession> session_;
    std::array<CWndMyButton, 11> buttons_;
    ui::CDesktopRectPicker picker_;
    ui::Rect monitor_;
    double dpiScale_ = 1.0;
    int panelWidth_ = 583, panelHeight_ = 68;
    std::u16string promptText_;
    uint32_t promptColor_ = 0xFFFFFF, promptBackColor_ = 0x006060;
    int focusButton_ = 0;
    int assistView_ = 1;
    int overlayToggle_ = 0;
    bool dragging_ = false;
    ui::Point dragAnchor_;
    bool closed_ = false;
    bool rebuilding_ = false;
    int keyFilter_ = 0;
    std::unique_ptr<AssistDisplay> assist_;
    std::unique_ptr<desktop::InputRecording> mouseWatch_;
    // Presses over the other program's board that show the marks stay here.
    std::unique_ptr<desktop::ButtonGate> gate_;
    std::atomic<uint64_t> gateDiscs_{0};            // the squares that hold a disc
    std::atomic<bool> gateUserMoves_{false};        // an assist game runs and the user is to move
    std::atomic<bool> gateShown_{false};            // the marks are shown
    std::atomic<desktop::WindowId> gateOverlay_{0}; // the marks' window
    ProfileRect gateBoard_{};                       // the board in the window (fixed while a game runs)
    bool overlayDeferred_ = false;
    int buttonsSeen_ = 0;
    platform::PostQueue posts_;
};

} // namespace desktoplink
