/*
 * Lets the user pick the program to assist and set the colours and shadow of the marks drawn over
 * its board. Each change is written straight into the selected profile entry by the handlers that
 * GetMessageMap connects. The shadow box travels through shadow_ and the data exchange, while the
 * colours go directly from the profile to the swatches. The list, the delete button and the
 * registered details are served by the base class CDlgLinkProfile.
 */
#include "game/desktoplink/ui/DlgAssist.h"

#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageMap.h"

namespace desktoplink {

namespace {

using Dlg = CDlgAssist;
using ui::Ctl;

// clang-format off
const ui::DialogTemplate kAssistTemplate{
    269, u"アシスト対局", 300, 196, 9,
    {
        {Ctl::Static, -1, u"対局アプリ(&P)", 8, 8, 60, 9},
        {Ctl::DropList, Dlg::IDC_APPLICATION, u"", 70, 6, 160, 14},
        {Ctl::Button, Dlg::IDC_DELETE, u"削除(&K)", 238, 6, 54, 14},
        {Ctl::Group, -1, u"登録情報", 8, 24, 284, 52},
        {Ctl::Static, -1, u"ウインドウ", 16, 36, 42, 9},
        {Ctl::Static, Dlg::IDC_WINDOW_SIZE, u"???x???", 60, 36, 50, 9},
        {Ctl::Static, Dlg::IDC_WINDOW_TITLE, u"", 112, 36, 172, 9},
        {Ctl::Static, -1, u"リバーシ盤面", 16, 49, 52, 9},
        {Ctl::Static, Dlg::IDC_BOARD_RECT, u"???", 70, 49, 120, 9},
        {Ctl::Static, -1, u"先手色", 16, 62, 28, 9},
        {Ctl::ColorPatch, Dlg::IDC_FIRST_COLOR, u"", 46, 61, 20, 10},
        {Ctl::Static, -1, u"後手色", 76, 62, 28, 9},
        {Ctl::ColorPatch, Dlg::IDC_SECOND_COLOR, u"", 106, 61, 20, 10},
        {Ctl::Static, -1, u"盤面色", 136, 62, 28, 9},
        {Ctl::ColorPatch, Dlg::IDC_BOARD_COLOR, u"", 166, 61, 20, 10},
        {Ctl::Check, Dlg::IDC_FROM_POSITION, u"現在の盤面から実行(&X)", 8, 82, 200, 10},
        {Ctl::Group, -1, u"情報表示", 8, 96, 284, 78},
        {Ctl::Static, -1, u"候補の表示色", 16, 109, 60, 9},
        {Ctl::ColorPatch, Dlg::IDC_CANDIDATE_COLOR, u"", 80, 108, 20, 10},
        {Ctl::Button, Dlg::IDC_CANDIDATE_CHANGE, u"変更(&M)", 104, 106, 40, 14},
        {Ctl::Static, -1, u"最善手の表示色", 152, 109, 64, 9},
        {Ctl::ColorPatch, Dlg::IDC_BEST_COLOR, u"", 218, 108, 20, 10},
        {Ctl::Button, Dlg::IDC_BEST_CHANGE, u"変更(&V)", 242, 106, 40, 14},
        {Ctl::Static, -1, u"優勢の表示色", 16, 127, 60, 9},
        {Ctl::ColorPatch, Dlg::IDC_BETTER_COLOR, u"", 80, 126, 20, 10},
        {Ctl::Button, Dlg::IDC_BETTER_CHANGE, u"変更(&G)", 104, 124, 40, 14},
        {Ctl::Static, -1, u"劣勢の表示色", 152, 127, 64, 9},
        {Ctl::ColorPatch, Dlg::IDC_WORSE_COLOR, u"", 218, 126, 20, 10},
        {Ctl::Button, Dlg::IDC_WORSE_CHANGE, u"変更(&B)", 242, 124, 40, 14},
        {Ctl::Static, -1, u"無情報の表示色", 16, 145, 62, 9},
        {Ctl::ColorPatch, Dlg::IDC_NO_INFO_COLOR, u"", 80, 144, 20, 10},
        {Ctl::Button, Dlg::IDC_NO_INFO_CHANGE, u"変更(&N)", 104, 142, 40, 14},
        {Ctl::Check, Dlg::IDC_SHADOW, u"情報表示に影を付ける(&S)", 16, 160, 140, 10},
        {Ctl::DefButton, ui::IDOK, u"OK", 184, 178, 50, 14},
        {Ctl::Button, ui::IDCANCEL, u"キャンセル", 242, 178, 50, 14},
    }};
// clang-format on

} // namespace

// The base receives the address of the template, which has static storage and so stays valid as
// long as any dialog.
CDlgAssist::CDlgAssist(std::u16string path) : CDlgLinkProfile(&kAssistTemplate, std::move(path)) {}

// shadow_ must be set before UpdateData(false), which copies the members into the controls.
void CDlgAssist::ShowOwnFields(const AutoAppProfile& p) {
    shadow_ = p.drawShadow ? 1 : 0;
    ShowSwatches(p);
    UpdateData(false);
}

void CDlgAssist::ShowSwatches(const AutoAppProfile& p) {
    const struct {
        int id;
        uint32_t colour;
    } swatches[] = {{IDC_CANDIDATE_COLOR, p.candidateColor},
                    {IDC_WORSE_COLOR, p.worseColor},
                    {IDC_BETTER_COLOR, p.betterColor},
                    {IDC_BEST_COLOR, p.bestColor},
                    {IDC_NO_INFO_COLOR, p.noInfoColor}};
    // The swatches have no member variables and are not part of DoDataExchange, so they must be
    // set here after every change of entry or colour.
    for (const auto& s : swatches) Item<ui::CColorSwatch>(s.id).SetColor(s.colour);
}

void CDlgAssist::DoDataExchange(ui::CDataExchange* pDX) {
    // The base exchanges its own fields in the same pass; without this call its controls and
    // members would drift apart.
    CDlgLinkProfile::DoDataExchange(pDX);
    ui::DDX_Check(pDX, IDC_SHADOW, shadow_);
}

// One method serves all five colour buttons: the member pointer names the profile field to read
// and write, and title heads the colour chooser.
void CDlgAssist::ChangeColour(uint32_t AutoAppProfile::*colour, const char16_t* title) {
    if (!HasSelection()) return;
    // The chooser works on a local copy, so cancelling it leaves the profile's colour as it was.
    uint32_t value = Selected().*colour;
    if (!ui::ChooseColor(this, title, value)) return;
    Selected().*colour = value;
    // Only the swatch changes: a ticked box the user has not confirmed yet (the
    // start from the current position) stays as it is.
    ShowSwatches(Selected());
}

void CDlgAssist::OnShadow() {
    // UpdateData(true) brings the box's state into shadow_. If it fails the profile keeps its old
    // value, and without a selection there is no entry to write to.
    if (!HasSelection() || !UpdateData(true)) return;
    Selected().drawShadow = shadow_;
}

const ui::MessageMap* CDlgAssist::GetMessageMap() const {
    // Built once, on the first call, and shared by all dialogs of this class, so it holds method
    // pointers and captureless lambdas that receive the dialog as an argument. It chains to
    // CDialog's map, which is why the inherited selection and delete handlers are entered here.
    // Each CommandRange covers a single button, which lets a lambda supply the field and title for
    // ChangeColour.
    static const ui::MessageMap map =
        ui::MapOf<CDlgAssist>(CDialog::GetMessageMap())
            .SelChange(IDC_APPLICATION, &CDlgAssist::OnSelectionChanged)
            .Clicked(IDC_DELETE, &CDlgAssist::OnDeleteEntry)
            .Clicked(IDC_SHADOW, &CDlgAssist::OnShadow)
            .CommandRange(IDC_BETTER_CHANGE, IDC_BETTER_CHANGE, ui::BN_CLICKED,
                          [](CDlgAssist* d, int) { d->ChangeColour(&AutoAppProfile::betterColor, u"優勢の表示色"); })
            .CommandRange(IDC_CANDIDATE_CHANGE, IDC_CANDIDATE_CHANGE, ui::BN_CLICKED,
                          [](CDlgAssist* d, int) { d->ChangeColour(&AutoAppProfile::candidateColor, u"候補の表示色"); })
            .CommandRange(IDC_BEST_CHANGE, IDC_BEST_CHANGE, ui::BN_CLICKED,
                          [](CDlgAssist* d, int) { d->ChangeColour(&AutoAppProfile::bestColor, u"最善手の表示色"); })
            .CommandRange(IDC_WORSE_CHANGE, IDC_WORSE_CHANGE, ui::BN_CLICKED,
                          [](CDlgAssist* d, int) { d->ChangeColour(&AutoAppProfile::worseColor, u"劣勢の表示色"); })
            .CommandRange(IDC_NO_INFO_CHANGE, IDC_NO_INFO_CHANGE, ui::BN_CLICKED,
                          [](CDlgAssist* d, int) { d->ChangeColour(&AutoAppProfile::noInfoColor, u"無情報の表示色"); });
    return &map;
}

} // namespace desktoplink
