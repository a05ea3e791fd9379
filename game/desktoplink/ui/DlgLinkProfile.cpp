/*
 * Loads the registered programs, shows the selected one and saves the list on OK. A row of the
 * drop-down list and an index into the entries are taken as the same number, so both are filled in
 * the same order and rebuilt together after a removal. Each change of selection ends in
 * SelectProfile, which refreshes the shared controls and then hands the entry to the derived
 * dialog. Loading, registering and saving all take their user prompts and seal checks from
 * Questions.
 */
#include "game/desktoplink/ui/DlgLinkProfile.h"

#include "platform/ui/Controls.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"

namespace desktoplink {

namespace {

// Decimal digits and the minus sign are ASCII, so widening each char gives the right UTF-16 text.
std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

CDlgLinkProfile::CDlgLinkProfile(const ui::DialogTemplate* dialogTemplate, std::u16string path)
    : CDialog(dialogTemplate), path_(std::move(path)) {}

// Builds the callbacks from copies of the placement and the seal folder, so they hold no reference
// to the dialog. A later change of either field shows up only in the next set built.
ProfileQuestions CDlgLinkProfile::Questions() {
    ProfileQuestions q;
    const ui::Rect centre = placement;
    q.reinitialise = [] {
        ui::CMyMessageBox box;
        return box.Show(u"", nullptr, ui::MsgIcon::Question, u"登録ファイルに異常があります。初期化しますか？",
                        ui::MB_YESNO) == ui::IDYES;
    };
    q.askName = [centre](std::u16string& name) {
        ui::CInputDialog d;
        d.centreOn = centre;
        d.title = u"対局アプリの登録 (1/2)";
        d.prompt = u"対局アプリの登録名を入力して下さい";
        d.label = u"登録名(&N)";
        d.maxChars = 20;
        d.value = name;
        // Cancelling leaves the caller's name as it was; the text is copied out after OK alone.
        // The title prompt works the same way.
        if (d.DoModal() != ui::IDOK) return false;
        name = d.value;
        return true;
    };
    q.askTitle = [centre](std::u16string& title) {
        ui::CInputDialog d;
        d.centreOn = centre;
        d.title = u"対局アプリの登録 (2/2)";
        d.prompt = u"ウインドウ認識に使用するタイトルを入力して下さい";
        d.label = u"タイトル(&T)";
        d.maxChars = 127;
        d.value = title;
        if (d.DoModal() != ui::IDOK) return false;
        title = d.value;
        return true;
    };
    q.nameTaken = [centre] {
        ui::CMyMessageBox box;
        box.ShowCentered(u"", nullptr, ui::MsgIcon::Warning, u"同一名の既存登録があります。別の名前にして下さい。",
                         ui::MB_OK, centre);
    };
    const ProfileSeal seal(sealFolder);
    q.writtenHere = [seal](const std::u16string& file) { return seal.WrittenHere(file); };
    q.written = [seal](const std::u16string& file) { seal.Mark(file); };
    q.useForeign = [centre] {
        ui::CMyMessageBox box;
        // The second button, No, is the default, so pressing Enter at once declines the foreign
        // file.
        return box.ShowCentered(u"", nullptr, ui::MsgIcon::Warning,
                                u"対局アプリの登録ファイルは、このプログラムで保存されたものではありません。\n"
                                u"登録ファイルの操作手順は他のアプリにそのまま送られます。このファイルを使用しますか？",
                                ui::MB_YESNO | ui::MB_DEFBUTTON2, centre) == ui::IDYES;
    };
    return q;
}

int CDlgLinkProfile::UpdateProfile(AutoAppProfile& current, int index) {
    // The qualified name is needed: inside the class, plain UpdateProfile would find this member
    // and not the free function.
    return desktoplink::UpdateProfile(list_, current, index, Questions(), path_);
}

ui::BOOL CDlgLinkProfile::OnInitDialog() {
    // A result of 0 closes the dialog as cancelled before any control is filled, so the code below
    // can count on a loaded list.
    if (LoadProfileList(list_, path_, Questions()) == 0) {
        EndDialog(ui::IDCANCEL);
        return ui::TRUE;
    }
    if (!caption.empty()) SetWindowText(caption);
    auto& names = Item<ui::CComboBox>(IDC_APPLICATION);
    names.ResetContent();
    for (const AutoAppProfile& p : list_.entries) names.AddString(p.name);
    CDialog::OnInitDialog();
    // Comes after the names are in the drop-down list, since selecting a row needs the row to be
    // there.
    SelectProfile(0);
    return ui::TRUE;
}

void CDlgLinkProfile::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Check(pDX, IDC_FROM_POSITION, startFromPosition);
}

void CDlgLinkProfile::SelectProfile(int index) {
    // An empty list has to leave here: the upper bound below would be -1, and std::clamp requires
    // the upper bound not to be less than the lower.
    if (list_.entries.empty()) return;
    // With five entries, index 9 becomes 4, and the -1 of a combo box without a selection becomes
    // 0.
    list_.selected = std::clamp(index, 0, static_cast<int>(list_.entries.size()) - 1);
    Item<ui::CComboBox>(IDC_APPLICATION).SetCurSel(list_.selected);
    const AutoAppProfile& p = Selected();
    // A window width of 0 marks an entry whose window has not been located. Its size and board
    // then show question marks, its title is blank and the colour swatches are hidden.
    const bool located = p.windowWidth != 0;
    SetDlgItemText(IDC_WINDOW_SIZE, located ? Number(p.windowWidth) + u"x" + Number(p.windowHeight) : u"???x???");
    SetDlgItemText(IDC_WINDOW_TITLE, located ? p.windowTitle : u"");
    SetDlgItemText(IDC_BOARD_RECT, located ? u"(" + Number(p.boardRect.left) + u"," + Number(p.boardRect.top) + u")-(" +
                                                 Number(p.boardRect.right) + u"," + Number(p.boardRect.bottom) + u")"
                                           : u"???");
    const struct {
        int id;
        uint32_t colour;
    } swatches[] = {
        {IDC_FIRST_COLOR, p.firstColor}, {IDC_SECOND_COLOR, p.secondColor}, {IDC_BOARD_COLOR, p.boardColor}};
    for (const auto& s : swatches) {
        auto& swatch = Item<ui::CColorSwatch>(s.id);
        swatch.SetColor(s.colour);
        swatch.ShowWindow(located);
    }
    // Entries 0 and 1 can be neither deleted nor started from the current position; both options
    // begin at index 2.
    EnableItem(IDC_DELETE, list_.selected >= 2);
    EnableItem(IDC_FROM_POSITION, list_.selected >= 2);
    // The option belongs to one selection, so the member and the check box are cleared together
    // whenever an entry is shown.
    startFromPosition = 0;
    CheckDlgButton(IDC_FROM_POSITION, 0);
    ShowOwnFields(p);
}

void CDlgLinkProfile::OnSelectionChanged() { SelectProfile(Item<ui::CComboBox>(IDC_APPLICATION).GetCurSel()); }

void CDlgLinkProfile::OnDeleteEntry() {
    if (!RemoveProfile(list_, Item<ui::CComboBox>(IDC_APPLICATION).GetCurSel())) return;
    auto& names = Item<ui::CComboBox>(IDC_APPLICATION);
    names.ResetContent();
    for (const AutoAppProfile& p : list_.entries) names.AddString(p.name);
    // The removal may have left the selected index past the end, and SelectProfile brings it back
    // into range. When nothing was removed, the method has already returned and the controls stay
    // as they were.
    SelectProfile(list_.selected);
    names.SetFocus();
}

void CDlgLinkProfile::OnOK() {
    // When the transfer from the controls fails, the dialog stays open and nothing is saved.
    if (!UpdateData(true)) return;
    SaveProfileList(list_, path_, Questions());
    EndDialog(ui::IDOK);
}

} // namespace desktoplink
