/*
 * Lets the user pick the program the engine plays against and set how passes, repeated games and
 * waits are handled. ShowOwnFields turns the profile into members and controls; the handlers go
 * the other way, reading the controls with UpdateData, storing into the selected entry and calling
 * ShowEntry to refresh the dialog. Both waits are stored as one number in which 0 means switched
 * off, so the members hold the switch and the number apart.
 */
#include "game/desktoplink/ui/DlgAutoApp.h"

#include <cstdio>

#include "platform/ui/MessageMap.h"

namespace desktoplink {

namespace {

using AutoAppDlg = CDlgAutoApp;
using ui::Ctl;

// clang-format off
const ui::DialogTemplate kAutoAppTemplate{
    249, u"エンジン対局", 300, 228, 9,
    {
        {Ctl::Static, -1, u"対局アプリ(&P)", 8, 8, 60, 9},
        {Ctl::DropList, AutoAppDlg::IDC_APPLICATION, u"", 70, 6, 160, 14},
        {Ctl::Button, AutoAppDlg::IDC_DELETE, u"削除(&K)", 238, 6, 54, 14},
        {Ctl::Group, -1, u"登録情報", 8, 24, 284, 52},
        {Ctl::Static, -1, u"ウインドウ", 16, 36, 42, 9},
        {Ctl::Static, AutoAppDlg::IDC_WINDOW_SIZE, u"???x???", 60, 36, 50, 9},
        {Ctl::Static, AutoAppDlg::IDC_WINDOW_TITLE, u"", 112, 36, 172, 9},
        {Ctl::Static, -1, u"リバーシ盤面", 16, 49, 52, 9},
        {Ctl::Static, AutoAppDlg::IDC_BOARD_RECT, u"???", 70, 49, 120, 9},
        {Ctl::Static, -1, u"先手色", 16, 62, 28, 9},
        {Ctl::ColorPatch, AutoAppDlg::IDC_FIRST_COLOR, u"", 46, 61, 20, 10},
        {Ctl::Static, -1, u"後手色", 76, 62, 28, 9},
        {Ctl::ColorPatch, AutoAppDlg::IDC_SECOND_COLOR, u"", 106, 61, 20, 10},
        {Ctl::Static, -1, u"盤面色", 136, 62, 28, 9},
        {Ctl::ColorPatch, AutoAppDlg::IDC_BOARD_COLOR, u"", 166, 61, 20, 10},
        {Ctl::Check, AutoAppDlg::IDC_FROM_POSITION, u"現在の盤面から実行(&X)", 8, 82, 200, 10},
        {Ctl::Group, -1, u"自動処理", 8, 96, 284, 64},
        {Ctl::Check, AutoAppDlg::IDC_HUMAN_PASS, u"人間側パス処理", 16, 108, 82, 10},
        {Ctl::Static, AutoAppDlg::IDC_HUMAN_PASS_TEXT, u"", 100, 109, 134, 9},
        {Ctl::Button, AutoAppDlg::IDC_HUMAN_PASS_DELETE, u"削除(&H)", 238, 106, 46, 14},
        {Ctl::Check, AutoAppDlg::IDC_APP_PASS, u"アプリ側パス処理", 16, 126, 82, 10},
        {Ctl::Static, AutoAppDlg::IDC_APP_PASS_TEXT, u"", 100, 127, 134, 9},
        {Ctl::Button, AutoAppDlg::IDC_APP_PASS_DELETE, u"削除(&A)", 238, 124, 46, 14},
        {Ctl::Check, AutoAppDlg::IDC_REPEAT, u"対局繰り返し処理", 16, 144, 82, 10},
        {Ctl::Static, AutoAppDlg::IDC_REPEAT_TEXT, u"", 100, 145, 134, 9},
        {Ctl::Button, AutoAppDlg::IDC_REPEAT_DELETE, u"削除(&L)", 238, 142, 46, 14},
        {Ctl::Check, AutoAppDlg::IDC_CLICK_WAIT, u"クリックにWaitを入れる(&W)", 8, 168, 130, 10},
        {Ctl::Edit, AutoAppDlg::IDC_CLICK_WAIT_MS, u"", 140, 166, 40, 12, ui::kNumber},
        {Ctl::Static, -1, u"ms", 184, 168, 20, 9},
        {Ctl::Check, AutoAppDlg::IDC_WAIT_DISPLAY, u"待ち時間の表示(&D)", 8, 184, 130, 10},
        {Ctl::Edit, AutoAppDlg::IDC_WAIT_DISPLAY_SECONDS, u"", 140, 182, 40, 12, ui::kNumber},
        {Ctl::Static, -1, u"秒", 184, 184, 20, 9},
        {Ctl::DefButton, ui::IDOK, u"OK", 184, 206, 50, 14},
        {Ctl::Button, ui::IDCANCEL, u"キャンセル", 242, 206, 50, 14},
    }};
// clang-format on

} // namespace

CDlgAutoApp::CDlgAutoApp(std::u16string path) : CDlgLinkProfile(&kAutoAppTemplate, std::move(path)) {}

// The text has three states: switched off, switched on with nothing recorded yet, and a summary of
// the recording. Two mouse actions, one key and 1500 ms give "マウスx2 / キーボードx1 (1.5秒)".
std::u16string CDlgAutoApp::SequenceText(int mode, const std::vector<AutoAppAction>& actions) {
    if (!mode) return u"手動で処理を行う";
    if (actions.empty()) return u"初回発生時に登録 (以降は自動化)";
    const ActionSummary s = SummariseActions(actions);
    char text[96];
    std::snprintf(text, sizeof text, "x%d / ", s.mouse);
    // Copied out at once because the next snprintf reuses the buffer. Only the ASCII parts go
    // through it, so they can be widened char by char.
    std::string a = text;
    std::snprintf(text, sizeof text, "x%d (%.1f", s.keys, static_cast<double>(s.delayMs) * 0.001);
    const std::string b = text;
    return u"マウス" + std::u16string(a.begin(), a.end()) + u"キーボード" + std::u16string(b.begin(), b.end()) + u"秒)";
}

void CDlgAutoApp::ShowOwnFields(const AutoAppProfile& p) {
    humanPass_ = p.humanPassMode ? 1 : 0;
    appPass_ = p.appPassMode ? 1 : 0;
    repeat_ = p.repeatGames ? 1 : 0;
    // The rows refer to the profile's own action lists without copying them, so they are only good
    // while p is.
    const struct {
        int mode, textId, deleteId;
        const std::vector<AutoAppAction>& actions;
    } rows[] = {{humanPass_, IDC_HUMAN_PASS_TEXT, IDC_HUMAN_PASS_DELETE, p.humanPassActions},
                {appPass_, IDC_APP_PASS_TEXT, IDC_APP_PASS_DELETE, p.appPassActions},
                {repeat_, IDC_REPEAT_TEXT, IDC_REPEAT_DELETE, p.repeatActions}};
    for (const auto& r : rows) {
        SetDlgItemText(r.textId, SequenceText(r.mode, r.actions));
        // A recording can only be deleted while its switch is on and it holds something.
        EnableItem(r.deleteId, r.mode && !r.actions.empty());
    }
    clickWaitOn_ = p.clickWait > 0 ? 1 : 0;
    // The edit's range starts at 1 and is checked even when the wait is off, so a stored 0 is
    // shown as 200.
    clickWaitMs_ = p.clickWait > 0 ? p.clickWait : 200;
    waitDisplayOn_ = p.waitDisplay > 0 ? 1 : 0;
    // The stored number is one more than the seconds: 0 is off, 1 shows 0 seconds and 6 shows 5.
    waitDisplaySeconds_ = p.waitDisplay > 0 ? p.waitDisplay - 1 : 0;
    EnableItem(IDC_CLICK_WAIT_MS, clickWaitOn_);
    EnableItem(IDC_WAIT_DISPLAY_SECONDS, waitDisplayOn_);
    // Comes last, when all the members are set, as it copies them into the controls.
    UpdateData(false);
}

void CDlgAutoApp::DoDataExchange(ui::CDataExchange* pDX) {
    CDlgLinkProfile::DoDataExchange(pDX);
    ui::DDX_Check(pDX, IDC_HUMAN_PASS, humanPass_);
    ui::DDX_Check(pDX, IDC_APP_PASS, appPass_);
    ui::DDX_Check(pDX, IDC_REPEAT, repeat_);
    ui::DDX_Check(pDX, IDC_CLICK_WAIT, clickWaitOn_);
    ui::DDX_Text(pDX, IDC_CLICK_WAIT_MS, clickWaitMs_);
    // A number out of range makes UpdateData(true) fail, and the handlers then return without
    // touching the profile.
    ui::DDV_MinMaxInt(pDX, clickWaitMs_, 1, kMaxClickWaitMs);
    ui::DDX_Check(pDX, IDC_WAIT_DISPLAY, waitDisplayOn_);
    ui::DDX_Text(pDX, IDC_WAIT_DISPLAY_SECONDS, waitDisplaySeconds_);
    ui::DDV_MinMaxInt(pDX, waitDisplaySeconds_, 0, 99);
}

const ui::MessageMap* CDlgAutoApp::GetMessageMap() const {
    // The three switches share one handler, as it stores all of them together. The number edits
    // are taken over when they lose the focus, not at each key.
    static const ui::MessageMap map = ui::MapOf<CDlgAutoApp>(CDialog::GetMessageMap())
                                          .SelChange(IDC_APPLICATION, &CDlgAutoApp::OnSelectionChanged)
                                          .Clicked(IDC_DELETE, &CDlgAutoApp::OnDeleteEntry)
                                          .Clicked(IDC_HUMAN_PASS, &CDlgAutoApp::OnSequenceSwitch)
                                          .Clicked(IDC_APP_PASS, &CDlgAutoApp::OnSequenceSwitch)
                                          .Clicked(IDC_REPEAT, &CDlgAutoApp::OnSequenceSwitch)
                                          .Clicked(IDC_HUMAN_PASS_DELETE, &CDlgAutoApp::OnDeleteHumanPass)
                                          .Clicked(IDC_APP_PASS_DELETE, &CDlgAutoApp::OnDeleteAppPass)
                                          .Clicked(IDC_REPEAT_DELETE, &CDlgAutoApp::OnDeleteRepeat)
                                          .Clicked(IDC_CLICK_WAIT, &CDlgAutoApp::OnClickWait)
                                          .KillFocus(IDC_CLICK_WAIT_MS, &CDlgAutoApp::OnClickWaitEdited)
                                          .Clicked(IDC_WAIT_DISPLAY, &CDlgAutoApp::OnWaitDisplay)
                                          .KillFocus(IDC_WAIT_DISPLAY_SECONDS, &CDlgAutoApp::OnWaitDisplayEdited);
    return &map;
}

void CDlgAutoApp::ShowEntry(bool keepFromPosition) {
    // Saved first, because showing the entry again through SelectProfile can change the option.
    const int fromPosition = startFromPosition;
    SelectProfile(List().selected);
    if (!keepFromPosition) return;
    startFromPosition = fromPosition;
    // The member alone does not alter the box on the screen, so the box is set as well.
    CheckDlgButton(IDC_FROM_POSITION, fromPosition);
}

void CDlgAutoApp::OnSequenceSwitch() {
    // Only the modes are stored. Recorded actions stay in the profile, so switching a sequence off
    // and on again brings its recording back.
    if (!HasSelection() || !UpdateData(true)) return;
    AutoAppProfile& p = Selected();
    p.humanPassMode = humanPass_;
    p.appPassMode = appPass_;
    p.repeatGames = static_cast<uint8_t>(repeat_);
    ShowEntry();
}

void CDlgAutoApp::OnDeleteHumanPass() {
    if (!HasSelection()) return;
    // The mode stays on, so the row goes back to saying that the sequence is recorded at its first
    // occurrence.
    Selected().humanPassActions.clear();
    ShowEntry();
}

void CDlgAutoApp::OnDeleteAppPass() {
    if (!HasSelection()) return;
    Selected().appPassActions.clear();
    ShowEntry();
}

void CDlgAutoApp::OnDeleteRepeat() {
    if (!HasSelection()) return;
    // As with the passes, only the recording goes; repeatGames keeps its setting.
    Selected().repeatActions.clear();
    ShowEntry();
}

// The members must be fresh from UpdateData(true). Switching the wait off stores 0, so the number
// typed before is lost.
void CDlgAutoApp::StoreClickWait() { Selected().clickWait = static_cast<uint16_t>(clickWaitOn_ ? clickWaitMs_ : 0); }

void CDlgAutoApp::StoreWaitDisplay() {
    // The one added keeps a display of 0 seconds apart from off. The largest entry, 99, is stored
    // as 100 and fits the byte.
    Selected().waitDisplay = static_cast<uint8_t>(waitDisplayOn_ ? waitDisplaySeconds_ + 1 : 0);
}

void CDlgAutoApp::OnClickWait() {
    if (!HasSelection() || !UpdateData(true)) return;
    // Stored before ShowEntry, which shows the entry from the profile and would otherwise bring
    // back the old setting.
    StoreClickWait();
    ShowEntry();
}

// An edit loses its focus to the OK button too, just before OK reads the
// start-position option: the edit's change keeps that option as the user left it.
void CDlgAutoApp::OnClickWaitEdited() {
    if (!HasSelection() || !UpdateData(true)) return;
    StoreClickWait();
    ShowEntry(true);
}

void CDlgAutoApp::OnWaitDisplay() {
    if (!HasSelection() || !UpdateData(true)) return;
    StoreWaitDisplay();
    // Without the argument the start-position option is not restored, unlike after an edit.
    ShowEntry();
}

void CDlgAutoApp::OnWaitDisplayEdited() {
    // An empty or out-of-range number stops here, so the last accepted wait stays in the profile.
    if (!HasSelection() || !UpdateData(true)) return;
    StoreWaitDisplay();
    ShowEntry(true);
}

} // namespace desktoplink
