/*
 * Takes the user from the page options through a save dialog to a written HTML page and, if
 * wished, a browser showing it. RunHtmlPageExport drives the steps in order and stops at the first
 * one cancelled or failed. The options dialog holds the caller's options and game information by
 * reference, so both must outlive it, and edits a copy that is written back on OK or on the few
 * actions that keep values at once. Check boxes pass through int members, which OnInitDialog loads
 * and ReadControls turns back into bools.
 */
#include "game/document/ui/HtmlPageCommand.h"

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

using HtmlPageDlg = CDlgHtmlBmpOption;

// clang-format off
const DialogTemplate kHtmlPageCommandTemplate{
    407, u"HTMLページ", 260, 130, 9,
    {
        {Ctl::Static, -1, u"タイトル(&T)", 7, 9, 72, 9},
        {Ctl::Edit, HtmlPageDlg::IDC_TITLE, u"", 82, 7, 171, 12},
        {Ctl::Check, HtmlPageDlg::IDC_EVAL_INFO, u"評価情報を付加する(&E)", 7, 24, 120, 10},
        {Ctl::Check, HtmlPageDlg::IDC_GAME_INFO, u"対局情報を付加する(&I)", 130, 24, 90, 10},
        {Ctl::Button, HtmlPageDlg::IDC_EDIT_INFO, u"編集(&M)", 221, 22, 32, 14},
        {Ctl::Static, HtmlPageDlg::IDC_COLOR_LABEL, u"ページ背景色", 7, 42, 72, 9},
        {Ctl::ColorPatch, HtmlPageDlg::IDC_COLOR, u"", 82, 39, 40, 14},
        {Ctl::Button, HtmlPageDlg::IDC_CHANGE_COLOR, u"変更(&C)", 128, 39, 40, 14},
        {Ctl::Static, -1, u"リソースフォルダ(&F)", 7, 60, 72, 9},
        {Ctl::Edit, HtmlPageDlg::IDC_RES_FOLDER, u"", 82, 58, 171, 12},
        {Ctl::Static, -1, u"フッターテキスト(&B)", 7, 76, 72, 9},
        {Ctl::Edit, HtmlPageDlg::IDC_FOOTER, u"", 82, 74, 171, 12},
        {Ctl::Check, HtmlPageDlg::IDC_OPEN_AFTER, u"作成後にページを開く(&X)", 7, 96, 120, 10},
        {Ctl::DefButton, IDOK, u"OK", 145, 110, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 203, 110, 50, 14},
    }};

using G = CDlgHtmlGameInfo;

// Keep each label directly before its edit field: in a Windows dialog the & key of a label moves
// the focus to the control that follows it.
const DialogTemplate kInfoTemplate{
    797, u"対局情報", 260, 112, 9,
    {
        {Ctl::Static, -1, u"日時(&D)", 7, 9, 54, 9},
        {Ctl::Edit, G::IDC_DATE, u"", 64, 7, 189, 12},
        {Ctl::Static, -1, u"先手(&B)", 7, 25, 54, 9},
        {Ctl::Edit, G::IDC_BLACK, u"", 64, 23, 189, 12},
        {Ctl::Static, -1, u"後手(&W)", 7, 41, 54, 9},
        {Ctl::Edit, G::IDC_WHITE, u"", 64, 39, 189, 12},
        {Ctl::Static, -1, u"結果(&R)", 7, 57, 54, 9},
        {Ctl::Edit, G::IDC_RESULT, u"", 64, 55, 189, 12},
        {Ctl::Static, -1, u"備考(&N)", 7, 73, 54, 9},
        {Ctl::Edit, G::IDC_NOTE, u"", 64, 71, 189, 12},
        {Ctl::DefButton, IDOK, u"OK", 145, 92, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 203, 92, 50, 14},
    }};
// clang-format on

constexpr int kTextLimit = 1023;
constexpr int kFolderLimit = 63;

// Pairs of description and pattern, parted by | and closed by ||, as MFC file dialogs expect them.
constexpr char16_t kFilter[] = u"html文書 (*.html)|*.html|All Files (*.*)|*.*||";

// The export's error boxes carry the command's caption (the application's title when it has none).
void HtmlPageWarn(std::u16string_view caption, CWnd* owner, std::u16string_view text) {
    // A message box that is still open is cancelled first, so that the warning does not stack on
    // top of it.
    if (CMyMessageBox* open = ActiveMessageBox()) open->OnCancel();
    CMyMessageBox box;
    box.Show(caption, owner, MsgIcon::Warning, text, MB_OK);
}

} // namespace

CDlgHtmlGameInfo::CDlgHtmlGameInfo(CWnd* parent) : CDialog(&kInfoTemplate, parent) {}

BOOL CDlgHtmlGameInfo::OnInitDialog() {
    SetDarkTitleBar(this);
    return CDialog::OnInitDialog();
}

// One table serves both directions; pDX decides whether the texts go to the controls or come from
// them. The length check follows its own DDX_Text directly, because a DDV call refers to the
// control exchanged last. The caller fills info before DoModal and reads it after IDOK.
void CDlgHtmlGameInfo::DoDataExchange(CDataExchange* pDX) {
    const std::pair<int, std::u16string*> fields[] = {{IDC_DATE, &info.date},
                                                      {IDC_BLACK, &info.black},
                                                      {IDC_WHITE, &info.white},
                                                      {IDC_RESULT, &info.result},
                                                      {IDC_NOTE, &info.note}};
    for (const auto& [id, text] : fields) {
        DDX_Text(pDX, id, *text);
        DDV_MaxChars(pDX, *text, kTextLimit);
    }
}

// edit_ starts as a copy of the caller's options, so typing changes nothing outside until the copy
// is assigned back.
CDlgHtmlBmpOption::CDlgHtmlBmpOption(std::u16string caption, HtmlPageOptions& options, HtmlGameInfo& info, CWnd* parent)
    : CDialog(&kHtmlPageCommandTemplate, parent), caption_(std::move(caption)), options_(options), info_(info),
      edit_(options) {}

const MessageMap* CDlgHtmlBmpOption::GetMessageMap() const {
    // Built once on the first call and chained to the base map, so messages not listed here still
    // reach CDialog's handlers.
    static const MessageMap map = MapOf<CDlgHtmlBmpOption>(CDialog::GetMessageMap())
                                      .Clicked(IDC_CHANGE_COLOR, &CDlgHtmlBmpOption::OnColor)
                                      .Clicked(IDC_GAME_INFO, &CDlgHtmlBmpOption::OnGameInfoSwitch)
                                      .Clicked(IDC_EDIT_INFO, &CDlgHtmlBmpOption::OnEditGameInfo);
    return &map;
}

BOOL CDlgHtmlBmpOption::OnInitDialog() {
    // The ints must be set before CDialog::OnInitDialog, which as in MFC runs the exchange that
    // fills the controls from them.
    evalInfo_ = edit_.evalInfo;
    gameInfo_ = edit_.gameInfo;
    openAfter_ = edit_.openAfter;
    SetDarkTitleBar(this);
    SetWindowText(caption_);
    CDialog::OnInitDialog();
    // The swatch shows 0xBBGGRR; the page keeps 0xRRGGBB (the swap is its own inverse).
    Item<CColorSwatch>(IDC_COLOR).SetColor(PageColorFromDialog(edit_.pageColor));
    // Same rule as in OnGameInfoSwitch: the edit button can be used while the game information is
    // switched on.
    EnableItem(IDC_EDIT_INFO, gameInfo_ != 0);
    return TRUE;
}

// The texts go straight into edit_, the checks into the ints. The colour is missing here because
// the swatch has no exchange; OnInitDialog sets it and ReadControls reads it by hand.
void CDlgHtmlBmpOption::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_TITLE, edit_.title);
    DDV_MaxChars(pDX, edit_.title, kTextLimit);
    DDX_Check(pDX, IDC_EVAL_INFO, evalInfo_);
    DDX_Check(pDX, IDC_GAME_INFO, gameInfo_);
    DDX_Text(pDX, IDC_RES_FOLDER, edit_.resourceFolder);
    DDV_MaxChars(pDX, edit_.resourceFolder, kFolderLimit);
    DDX_Text(pDX, IDC_FOOTER, edit_.footer);
    DDV_MaxChars(pDX, edit_.footer, kTextLimit);
    DDX_Check(pDX, IDC_OPEN_AFTER, openAfter_);
}

// A colour chosen is kept at once, also when the dialog is cancelled afterwards;
// a cancelled chooser changes nothing.
void CDlgHtmlBmpOption::OnColor() {
    // bgr goes in as the chooser's starting colour and comes back as the choice.
    uint32_t bgr = Item<CColorSwatch>(IDC_COLOR).GetColor();
    if (!ChooseColor(this, GetDlgItemText(IDC_COLOR_LABEL), bgr)) return;
    Item<CColorSwatch>(IDC_COLOR).SetColor(bgr);
    // The swap turns red, 0x0000FF in the swatch, into 0xFF0000 for the page. Just this one field
    // is copied to options_, so other pending edits can still be cancelled.
    edit_.pageColor = PageColorFromDialog(bgr);
    options_.pageColor = edit_.pageColor;
}

bool CDlgHtmlBmpOption::ReadControls() {
    // A refused value ends here, before the flags and the colour are taken; the callers then leave
    // options_ alone.
    if (!UpdateData(true)) return false;
    edit_.evalInfo = evalInfo_ != 0;
    edit_.gameInfo = gameInfo_ != 0;
    edit_.openAfter = openAfter_ != 0;
    edit_.pageColor = PageColorFromDialog(Item<CColorSwatch>(IDC_COLOR).GetColor());
    return true;
}

// The switch takes every control's value over at once, like a colour chosen:
// a later Cancel keeps them.
void CDlgHtmlBmpOption::OnGameInfoSwitch() {
    if (ReadControls()) options_ = edit_;
    // Asks the check box itself and not gameInfo_, which may be out of date when ReadControls has
    // failed.
    EnableItem(IDC_EDIT_INFO, IsDlgButtonChecked(IDC_GAME_INFO) != 0);
}

// The game information edited in its own dialog; OK takes the texts over at once.
void CDlgHtmlBmpOption::OnEditGameInfo() {
    CDlgHtmlGameInfo dlg(this);
    // The inner dialog works on a copy, so its own Cancel leaves info_ as it was.
    dlg.info = info_;
    if (dlg.DoModal() == IDOK) info_ = dlg.info;
}

// Nothing reaches options_ until the exchange and the folder check have both passed. A folder name
// is accepted if SafeResourceFolderName returns it unchanged; otherwise the dialog stays open with
// the focus on that field.
void CDlgHtmlBmpOption::OnOK() {
    if (!ReadControls()) return;
    // A folder name that would leave the page's folder is not taken.
    if (SafeResourceFolderName(edit_.resourceFolder) != edit_.resourceFolder) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"リソースフォルダにはフォルダ名を一つだけ指定して下さい", MB_OK);
        GotoDlgCtrl(IDC_RES_FOLDER);
        return;
    }
    options_ = edit_;
    EndDialog(IDOK);
}

bool RunHtmlPageExport(const std::u16string& caption, HtmlPageOptions& options, HtmlGameInfo& info,
                       const std::vector<MoveAnalysis>& records, HtmlExportContext& context, CWnd* parent) {
    CDlgHtmlBmpOption dlg(caption, options, info, parent);
    // An OK here has already changed the caller's options, and they stay changed if the save
    // dialog is cancelled next.
    if (dlg.DoModal() != IDOK) return false;
    CMyFileDialog save(false, u"html", u"zkgame.html", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
    save.initialDir = context.initialDirs.GetInitialDir(context.initialDirKind);
    if (save.DoModal() != IDOK) return false;
    const std::u16string page = save.GetPathName();
    // Remembered before the page is written, so the next save dialog starts from this choice even
    // when writing fails.
    context.initialDirs.SetInitialDir(context.initialDirKind, page);

    // Created after the options dialog has closed, so it is given the options just confirmed.
    const HtmlPageWriter writer(options, info, records);
    const std::string nativePage = platform::NativePath(page);
    switch (WriteHtmlPage(HtmlSourcesFor(context.paths, options), nativePage, writer)) {
    case HtmlPageResult::Written: break;
    case HtmlPageResult::NoTemplate:
        HtmlPageWarn(caption, parent, u"HTMLページのテンプレートを読み込めないため、ページを作成できませんでした");
        return false;
    case HtmlPageResult::WriteFailed: HtmlPageWarn(caption, parent, u"ファイルを保存できませんでした"); return false;
    }

    // The page exists from here on: a missing browser or a failed start gives a warning, but the
    // result stays true.
    if (options.openAfter && context.browser.empty()) {
        HtmlPageWarn(caption, parent,
                     u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。");
    } else if (options.openAfter) {
        const std::string program = platform::NativePath(context.browser);
        // A start function supplied in the context takes precedence over the platform's. The cast
        // names the form taking a list of strings, so both branches can become one std::function.
        const auto start = context.startProgram
                               ? context.startProgram
                               : static_cast<bool (*)(const std::vector<std::string>&)>(platform::StartProgram);
        if (!start({program, FileUrl(nativePage)})) HtmlPageWarn(caption, parent, u"Webブラウザの起動に失敗しました");
    }
    return true;
}
