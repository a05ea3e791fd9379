/*
 * Three small modal dialogs for record and picture commands: a two-way choice, the picture size
 * and the GIF options. The two picture dialogs share one pattern: OnInitDialog copies the caller's
 * options into plain members, DoDataExchange moves these to and from the controls, and OnOK writes
 * them back through the reference, so the options must outlive the dialog. The picture size and
 * its four flags go through common helpers that pair flags and control ids by position. The
 * two-way choice hands its result over in a public member instead.
 */
#include "game/document/ui/RecordIoDialogs.h"

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kInputRadioTemplate{
    262, u"", 220, 90, 9,
    {
        {Ctl::Static, CDlgInputRadio::IDC_PROMPT, u"", 7, 7, 206, 18},
        {Ctl::Group, CDlgInputRadio::IDC_LABEL, u"", 7, 28, 206, 36},
        {Ctl::Radio, CDlgInputRadio::IDC_FIRST, u"", 14, 40, 90, 10, kGroupStart},
        {Ctl::Radio, CDlgInputRadio::IDC_SECOND, u"", 110, 40, 90, 10},
        {Ctl::DefButton, IDOK, u"OK", 106, 70, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 70, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kBmpSizeTemplate{
    319, u"", 230, 112, 9,
    {
        {Ctl::Static, -1, u"盤面サイズ(&D)", 7, 9, 70, 9},
        {Ctl::Edit, CDlgBmpSize::IDC_SIZE, u"", 80, 7, 40, 12, kNumber},
        {Ctl::Spin, CDlgBmpSize::IDC_SIZE_SPIN, u"", 120, 7, 10, 12, kNone, CDlgBmpSize::IDC_SIZE},
        {Ctl::Check, CDlgBmpSize::IDC_NO_SMOOTHING, u"文字のアンチエイリアスを禁止する(&A)", 7, 26, 216, 10},
        {Ctl::Check, CDlgBmpSize::IDC_NO_PLAYERS, u"対局者情報の表示を禁止する(&P)", 7, 40, 216, 10},
        {Ctl::Check, CDlgBmpSize::IDC_NO_POSITION, u"局面情報の表示を禁止する(&G)", 7, 54, 216, 10},
        {Ctl::Check, CDlgBmpSize::IDC_NO_MARKS, u"着手マークの表示を禁止する(&M)", 7, 68, 216, 10},
        {Ctl::DefButton, IDOK, u"OK", 116, 91, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 173, 91, 50, 14},
    }};
// clang-format on

// clang-format off
const DialogTemplate kGifOptionTemplate{
    367, u"", 250, 226, 9,
    {
        {Ctl::Static, -1, u"盤面サイズ(&D)", 7, 9, 70, 9},
        {Ctl::Edit, CDlgGifOption::IDC_SIZE, u"", 80, 7, 40, 12, kNumber},
        {Ctl::Spin, CDlgGifOption::IDC_SIZE_SPIN, u"", 120, 7, 10, 12, kNone, CDlgGifOption::IDC_SIZE},
        {Ctl::Static, -1, u"ピクセル", 134, 9, 109, 9},
        {Ctl::Check, CDlgGifOption::IDC_NO_SMOOTHING, u"文字のアンチエイリアスを禁止する(&A)", 7, 26, 236, 10},
        {Ctl::Check, CDlgGifOption::IDC_NO_PLAYERS, u"対局者情報の表示を禁止する(&P)", 7, 40, 236, 10},
        {Ctl::Check, CDlgGifOption::IDC_NO_POSITION, u"局面情報の表示を禁止する(&G)", 7, 54, 236, 10},
        {Ctl::Check, CDlgGifOption::IDC_NO_MARKS, u"着手マークの表示を禁止する(&M)", 7, 68, 236, 10},
        {Ctl::Static, -1, u"ビット/ピクセル(&B)", 7, 86, 70, 9},
        {Ctl::Edit, CDlgGifOption::IDC_BITS, u"", 80, 84, 40, 12, kNumber},
        {Ctl::Spin, CDlgGifOption::IDC_BITS_SPIN, u"", 120, 84, 10, 12, kNone, CDlgGifOption::IDC_BITS},
        {Ctl::Check, CDlgGifOption::IDC_DITHER, u"ディザリング(&T)", 134, 86, 109, 10},
        {Ctl::Static, -1, u"カラーパレット(&L)", 7, 104, 70, 9},
        {Ctl::DropList, CDlgGifOption::IDC_PALETTE, u"", 80, 102, 163, 60},
        {Ctl::Check, CDlgGifOption::IDC_WEB_SAFE, u"Webセーフカラーに制限する(&W)", 7, 122, 236, 10},
        {Ctl::Check, CDlgGifOption::IDC_INTERLACE, u"インタレース出力(&I)", 7, 136, 236, 10},
        {Ctl::Check, CDlgGifOption::IDC_CHANGE_BACKGROUND, u"背景色を変更(&S)", 7, 154, 110, 10},
        {Ctl::Static, -1, u"背景色", 124, 156, 30, 9},
        {Ctl::ColorPatch, CDlgGifOption::IDC_BACKGROUND, u"", 156, 152, 30, 14},
        {Ctl::Button, CDlgGifOption::IDC_CHANGE_COLOR, u"変更(&C)", 193, 152, 50, 14},
        {Ctl::Check, CDlgGifOption::IDC_TRANSPARENT, u"背景色を透明色として使用(&R)", 7, 172, 236, 10},
        {Ctl::DefButton, IDOK, u"OK", 136, 205, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 193, 205, 50, 14},
    }};
// clang-format on

constexpr const char16_t* kPaletteNames[] = {u"最適化パレット(サイズ優先)", u"最適化パレット(画質優先)",
                                             u"固定カラーパレット", u"グレースケールパレット"};
// An index into kPaletteNames, whose order is also the meaning of GifOptions::paletteMode. Adding
// or moving a name means changing this constant and the clamps to 0..3 as well.
constexpr int kGrayPalette = 3; // the one table the web-safe limit does not apply to

} // namespace

// ---------------------------------------------------------------- two-way choice

CDlgInputRadio::CDlgInputRadio(std::u16string caption, std::u16string prompt, std::u16string label,
                               std::u16string first, std::u16string second, CWnd* parent)
    : CDialog(&kInputRadioTemplate, parent), caption_(std::move(caption)), prompt_(std::move(prompt)),
      label_(std::move(label)), first_(std::move(first)), second_(std::move(second)) {}

// The template carries no texts of its own for the prompt, the label and the two choices; they
// come from the constructor, so one layout serves different questions.
BOOL CDlgInputRadio::OnInitDialog() {
    SetWindowText(caption_);
    SetDlgItemText(IDC_PROMPT, prompt_);
    SetDlgItemText(IDC_LABEL, label_);
    SetDlgItemText(IDC_FIRST, first_);
    SetDlgItemText(IDC_SECOND, second_);
    return CDialog::OnInitDialog();
}

// DDX_Radio is given the first button of the group and numbers the buttons from there: IDC_FIRST
// is 0, IDC_SECOND is 1. This relies on kGroupStart at IDC_FIRST and on the order in the template.
// A choice set before DoModal selects the button shown at the start.
void CDlgInputRadio::DoDataExchange(CDataExchange* pDX) { DDX_Radio(pDX, IDC_FIRST, choice); }

// ---------------------------------------------------------------- picture size

namespace {

// ids[i] and flags[i] belong together, in the order smoothing, players, position, marks. Both
// picture dialogs pass their ids in this order, and LoadFlags and StoreFlags use it too; a change
// in one place must be made in the others.
void ExchangePicture(CDataExchange* pDX, int sizeId, int& size, const int (&ids)[4], int (&flags)[4]) {
    DDX_Text(pDX, sizeId, size);
    // Needed besides the spin button's range, since a number can be typed directly into the field.
    // With 0 or 3000 the check fails on reading, UpdateData returns false and OnOK leaves the
    // dialog open.
    DDV_MinMaxInt(pDX, size, 1, 2048);
    for (int i = 0; i < 4; ++i) DDX_Check(pDX, ids[i], flags[i]);
}

// Widens the bools to ints because DDX_Check exchanges an int; StoreFlags is the way back.
void LoadFlags(const BoardPictureOptions& o, int (&flags)[4]) {
    flags[0] = o.noSmoothing, flags[1] = o.noPlayers, flags[2] = o.noPosition, flags[3] = o.noMoveMarks;
}

void StoreFlags(const int (&flags)[4], BoardPictureOptions& o) {
    o.noSmoothing = flags[0] != 0, o.noPlayers = flags[1] != 0, o.noPosition = flags[2] != 0,
    o.noMoveMarks = flags[3] != 0;
}

} // namespace

CDlgBmpSize::CDlgBmpSize(std::u16string caption, BoardPictureOptions& options, CWnd* parent)
    : CDialog(&kBmpSizeTemplate, parent), caption_(std::move(caption)), options_(options) {}

BOOL CDlgBmpSize::OnInitDialog() {
    SetWindowText(caption_);
    Item<CSpinButtonCtrl>(IDC_SIZE_SPIN).SetRange32(1, 2048);
    // The members must be loaded before the base call, whose exchange shows them; loaded later,
    // the controls would show the defaults of the class.
    size_ = options_.size;
    LoadFlags(options_, flags_);
    return CDialog::OnInitDialog();
}

void CDlgBmpSize::DoDataExchange(CDataExchange* pDX) {
    // Ordered to match LoadFlags, not by number: the players' id 2221 comes before the position's
    // 2220.
    static const int ids[4] = {IDC_NO_SMOOTHING, IDC_NO_PLAYERS, IDC_NO_POSITION, IDC_NO_MARKS};
    ExchangePicture(pDX, IDC_SIZE, size_, ids, flags_);
}

// All or nothing: when one value is refused, neither the size nor a flag reaches the caller's
// options.
void CDlgBmpSize::OnOK() {
    if (!UpdateData(true)) return;
    options_.size = size_;
    StoreFlags(flags_, options_);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- GIF options

CDlgGifOption::CDlgGifOption(std::u16string caption, GifOptions& options, CWnd* parent)
    : CDialog(&kGifOptionTemplate, parent), caption_(std::move(caption)), options_(options) {}

const MessageMap* CDlgGifOption::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgGifOption>(CDialog::GetMessageMap())
                                      .Clicked(IDC_CHANGE_COLOR, &CDlgGifOption::OnBackground)
                                      .SelChange(IDC_PALETTE, &CDlgGifOption::OnPaletteChange);
    return &map;
}

BOOL CDlgGifOption::OnInitDialog() {
    SetDarkTitleBar(this);
    SetWindowText(caption_);
    const GifOptions& o = options_;
    size_ = o.picture.size;
    LoadFlags(o.picture, flags_);
    bits_ = o.bitsPerPixel;
    // Brings a stored mode outside the list back to a valid entry: 7 becomes 3 and -1 becomes 0.
    palette_ = std::clamp(o.paletteMode, 0, 3);
    dither_ = o.dither, webSafe_ = o.webSafe, interlace_ = o.interlace;
    change_ = o.changeBackground, transparent_ = o.transparentBackground;
    auto& combo = Item<CComboBox>(IDC_PALETTE);
    // The list must be filled before the base call below, because the exchange selects an entry by
    // its index and an empty list has none to select.
    for (const char16_t* name : kPaletteNames) combo.AddString(name);
    Item<CSpinButtonCtrl>(IDC_SIZE_SPIN).SetRange32(1, 2048);
    Item<CSpinButtonCtrl>(IDC_BITS_SPIN).SetRange32(1, 8);
    // The swatch takes no part in DoDataExchange, so it is set here and read back in OnOK.
    Item<CColorSwatch>(IDC_BACKGROUND).SetColor(o.background);
    // Repeated in OnPaletteChange, so the check box is right both at the start and after a change
    // of palette.
    EnableItem(IDC_WEB_SAFE, palette_ != kGrayPalette);
    return CDialog::OnInitDialog();
}

void CDlgGifOption::OnPaletteChange() {
    // Kept at once: a later Cancel does not take the choice back.
    palette_ = std::clamp(Item<CComboBox>(IDC_PALETTE).GetCurSel(), 0, 3);
    // Just the palette mode is written through; the remaining values wait for OK.
    options_.paletteMode = palette_;
    EnableItem(IDC_WEB_SAFE, palette_ != kGrayPalette);
}

void CDlgGifOption::DoDataExchange(CDataExchange* pDX) {
    static const int ids[4] = {IDC_NO_SMOOTHING, IDC_NO_PLAYERS, IDC_NO_POSITION, IDC_NO_MARKS};
    ExchangePicture(pDX, IDC_SIZE, size_, ids, flags_);
    DDX_Text(pDX, IDC_BITS, bits_);
    // A GIF colour table is indexed with at most 8 bits, so 1 to 8 stands for 2 to 256 colours; 4
    // bits give 16.
    DDV_MinMaxInt(pDX, bits_, 1, 8);
    DDX_CBIndex(pDX, IDC_PALETTE, palette_);
    DDX_Check(pDX, IDC_DITHER, dither_);
    DDX_Check(pDX, IDC_WEB_SAFE, webSafe_);
    DDX_Check(pDX, IDC_INTERLACE, interlace_);
    DDX_Check(pDX, IDC_CHANGE_BACKGROUND, change_);
    DDX_Check(pDX, IDC_TRANSPARENT, transparent_);
}

void CDlgGifOption::OnBackground() {
    uint32_t colour = Item<CColorSwatch>(IDC_BACKGROUND).GetColor();
    // colour goes in as the chooser's starting value; a cancelled chooser leaves both the options
    // and the swatch as they were.
    if (!ChooseColor(this, u"背景色", colour)) return;
    // Kept at once, like the palette.
    options_.background = colour & 0xFFFFFF;
    // The swatch must follow the choice: OnOK reads the background from it and would otherwise put
    // the old colour back.
    Item<CColorSwatch>(IDC_BACKGROUND).SetColor(colour);
}

void CDlgGifOption::OnOK() {
    if (!UpdateData(true)) return;
    GifOptions& o = options_;
    o.picture.size = size_;
    StoreFlags(flags_, o.picture);
    o.bitsPerPixel = bits_;
    // The list gives -1 when nothing is selected; the clamp turns that into mode 0.
    o.paletteMode = std::clamp(palette_, 0, 3);
    o.dither = dither_ != 0, o.webSafe = webSafe_ != 0, o.interlace = interlace_ != 0;
    o.changeBackground = change_ != 0, o.transparentBackground = transparent_ != 0;
    // The mask clears the top byte and leaves 0x00BBGGRR; blue, for example, is 0xFF0000.
    o.background = Item<CColorSwatch>(IDC_BACKGROUND).GetColor() & 0xFFFFFF;
    EndDialog(IDOK);
}
