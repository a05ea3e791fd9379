#include "game/document/ui/HtmlPageCommand.h"

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

using D = CDlgHtmlPage;

// clang-format off
const DialogTemplate kTemplate{
    407, u"HTMLページ", 260, 214, 9,
    {
        {Ctl::Static, -1, u"タイトル(&T)", 7, 9, 72, 9},
        {Ctl::Edit, D::IDC_TITLE, u"", 82, 7, 171, 12},
        {Ctl::Check, D::IDC_EVAL_INFO, u"評価情報を付加する(&E)", 7, 24, 120, 10},
        {Ctl::Check, D::IDC_GAME_INFO, u"対局情報を付加する(&I)", 130, 24, 120, 10},
        {Ctl::Static, -1, u"ページ色(&C)", 7, 42, 72, 9},
        {Ctl::ColorSwatch, D::IDC_COLOR, u"", 82, 39, 40, 14},
        {Ctl::Static, -1, u"リソースフォルダ(&R)", 7, 60, 72, 9},
        {Ctl::Edit, D::IDC_RES_FOLDER, u"", 82, 58, 171, 12},
        {Ctl::Static, -1, u"フッター(&F)", 7, 76, 72, 9},
        {Ctl::Edit, D::IDC_FOOTER, u"", 82, 74, 171, 12},
        {Ctl::Group, -1, u"対局情報", 7, 92, 246, 94},
        {Ctl::Static, -1, u"日時", 13, 106, 54, 9},
        {Ctl::Edit, D::IDC_DATE, u"", 70, 104, 177, 12},
        {Ctl::Static, -1, u"先手", 13, 122, 54, 9},
        {Ctl::Edit, D::IDC_BLACK, u"", 70, 120, 177, 12},
        {Ctl::Static, -1, u"後手", 13, 138, 54, 9},
        {Ctl::Edit, D::IDC_WHITE, u"", 70, 136, 177, 12},
        {Ctl::Static, -1, u"結果", 13, 154, 54, 9},
        {Ctl::Edit, D::IDC_RESULT, u"", 70, 152, 177, 12},
        {Ctl::Static, -1, u"備考", 13, 170, 54, 9},
        {Ctl::Edit, D::IDC_NOTE, u"", 70, 168, 177, 12},
        {Ctl::Check, D::IDC_OPEN_AFTER, u"作成後にページを開く(&X)", 7, 196, 120, 10},
        {Ctl::DefButton, IDOK, u"OK", 145, 193, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 203, 193, 50, 14},
    }};
// clang-format on

constexpr char16_t kFilter[] = u"html文書 (*.html)|*.html|All Files (*.*)|*.*||";

void Warn(CWnd* owner, std::u16string_view text) {
    if (CMyMessageBox* open = ActiveMessageBox()) open->OnCancel();
    CMyMessageBox box;
    box.Show(u"", owner, MsgIcon::Warning, text, MB_OK);
}

} // namespace

CDlgHtmlPage::CDlgHtmlPage(HtmlPageOptions& options, HtmlGameInfo& info, CWnd* parent)
    : CDialog(&kTemplate, parent), options_(options), info_(info), edit_(options), editInfo_(info) {}

const MessageMap* CDlgHtmlPage::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgHtmlPage>(CDialog::GetMessageMap()).Clicked(IDC_COLOR, &CDlgHtmlPage::OnColor);
    return &map;
}

BOOL CDlgHtmlPage::OnInitDialog() {
    evalInfo_ = edit_.evalInfo;
    gameInfo_ = edit_.gameInfo;
    openAfter_ = edit_.openAfter;
    CDialog::OnInitDialog();
    // The swatch shows 0xBBGGRR; the page keeps 0xRRGGBB (the swap is its own inverse).
    Item<CColorSwatch>(IDC_COLOR).SetColor(PageColorFromDialog(edit_.pageColor));
    return TRUE;
}

void CDlgHtmlPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_TITLE, edit_.title);
    DDX_Check(pDX, IDC_EVAL_INFO, evalInfo_);
    DDX_Check(pDX, IDC_GAME_INFO, gameInfo_);
    DDX_Text(pDX, IDC_RES_FOLDER, edit_.resourceFolder);
    DDX_Text(pDX, IDC_FOOTER, edit_.footer);
    DDX_Check(pDX, IDC_OPEN_AFTER, openAfter_);
    DDX_Text(pDX, IDC_DATE, editInfo_.date);
    DDX_Text(pDX, IDC_BLACK, editInfo_.black);
    DDX_Text(pDX, IDC_WHITE, editInfo_.white);
    DDX_Text(pDX, IDC_RESULT, editInfo_.result);
    DDX_Text(pDX, IDC_NOTE, editInfo_.note);
}

void CDlgHtmlPage::OnColor() {
    uint32_t bgr = Item<CColorSwatch>(IDC_COLOR).GetColor();
    if (ChooseColor(this, u"ページ色", bgr)) Item<CColorSwatch>(IDC_COLOR).SetColor(bgr);
}

void CDlgHtmlPage::OnOK() {
    if (!UpdateData(true)) return;
    // A folder name that would leave the page's folder is not taken.
    if (SafeResourceFolderName(edit_.resourceFolder) != edit_.resourceFolder) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, u"リソースフォルダにはフォルダ名を一つだけ指定して下さい", MB_OK);
        GotoDlgCtrl(IDC_RES_FOLDER);
        return;
    }
    edit_.evalInfo = evalInfo_ != 0;
    edit_.gameInfo = gameInfo_ != 0;
    edit_.openAfter = openAfter_ != 0;
    edit_.pageColor = PageColorFromDialog(Item<CColorSwatch>(IDC_COLOR).GetColor());
    options_ = edit_;
    info_ = editInfo_;
    EndDialog(IDOK);
}

bool RunHtmlPageExport(HtmlPageOptions& options, HtmlGameInfo& info, const std::vector<MoveAnalysis>& records,
                       HtmlExportContext& context, CWnd* parent) {
    CDlgHtmlPage dlg(options, info, parent);
    if (dlg.DoModal() != IDOK) return false;
    CMyFileDialog save(false, u"html", u"zkgame.html", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
    save.initialDir = context.initialDirs.GetInitialDir(context.initialDirKind);
    if (save.DoModal() != IDOK) return false;
    const std::u16string page = save.GetPathName();
    context.initialDirs.SetInitialDir(context.initialDirKind, page);

    const HtmlPageWriter writer(options, info, records);
    const std::string nativePage = platform::NativePath(page);
    switch (WriteHtmlPage(HtmlSourcesFor(context.paths, options), nativePage, writer)) {
    case HtmlPageResult::Written: break;
    case HtmlPageResult::NoTemplate:
        Warn(parent, u"HTMLページのテンプレートを読み込めないため、ページを作成できませんでした");
        return false;
    case HtmlPageResult::WriteFailed: Warn(parent, u"ファイルを保存できませんでした"); return false;
    }

    if (options.openAfter) {
        const std::string program =
            context.browser.empty() ? std::string("xdg-open") : platform::NativePath(context.browser);
        const auto start = context.startProgram
                               ? context.startProgram
                               : static_cast<bool (*)(const std::vector<std::string>&)>(platform::StartProgram);
        if (!start({program, FileUrl(nativePage)})) Warn(parent, u"Webブラウザの起動に失敗しました");
    }
    return true;
}
