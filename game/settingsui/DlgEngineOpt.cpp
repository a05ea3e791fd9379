/*
 * Edits a block of engine options through a dialog of combos, check boxes and spin edits. The
 * block packs its settings as single bytes, bit fields and little-endian 32-bit integers. The
 * dialog works on its own copy, block, and DoDataExchange carries values both ways between that
 * copy and the controls, storing nothing unless the range checks pass. The free functions decode
 * single settings from the same layout, so a bit that moves must move in both places. A caller
 * should take block only after IDOK, because clicking a switch already updates it.
 */
#include "game/settingsui/DlgEngineOpt.h"

#include <cstring>
#include <string>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kEngineOptTemplate{
    355, u"リバーシエンジン - オプション", 340, 210, 9,
    {
        {Ctl::Static, -1, u"初手の選択(&I)", 8, 10, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_FIRST_MOVE, u"", 90, 8, 76, 13},
        {Ctl::Static, -1, u"定石の選択(&S)", 8, 26, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_OPENING, u"", 90, 24, 76, 13},
        {Ctl::Static, -1, u"終盤の読み切り(&F)", 8, 42, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_ENDGAME, u"", 90, 40, 76, 13},
        {Ctl::Static, -1, u"キャッシュのクリア(&C)", 8, 58, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_CACHE_CLEAR, u"", 90, 56, 76, 13},
        {Ctl::Static, -1, u"キャッシュのデータ(&H)", 8, 74, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_CACHE_DATA, u"", 90, 72, 76, 13},
        {Ctl::Static, -1, u"評価演算の途中経過(&L)", 8, 90, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_PROGRESS, u"", 90, 88, 76, 13},
        {Ctl::Static, -1, u"Boo保存時圧縮(&K)", 8, 106, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_BOOK_COMPRESS, u"", 90, 104, 76, 13},
        {Ctl::Static, -1, u"DataBase保存時圧縮(&T)", 8, 122, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_DB_COMPRESS, u"", 90, 120, 76, 13},
        {Ctl::Static, -1, u"拡張Bookの扱い(&E)", 8, 138, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_EXT_BOOK, u"", 90, 136, 76, 13},
        {Ctl::Static, -1, u"更新データの保存(&U)", 8, 154, 80, 9},
        {Ctl::DropList, CDlgEngineOpt::IDC_SAVE_UPDATES, u"", 90, 152, 76, 13},

        {Ctl::Check, CDlgEngineOpt::IDC_BOOK_SKIP, u"評価を省略(&B)", 172, 8, 80, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_BOOK_SKIP_EXACT, u"完全読みを含む(&P)", 254, 8, 80, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_OFFSET_ON, u"オフセット(&O)", 172, 24, 80, 10},
        {Ctl::Static, -1, u"付加値(&V)", 254, 25, 36, 9},
        {Ctl::Edit, CDlgEngineOpt::IDC_OFFSET, u"", 290, 22, 28, 12},
        {Ctl::Spin, CDlgEngineOpt::IDC_OFFSET_SPIN, u"", 318, 22, 8, 12, kNone, CDlgEngineOpt::IDC_OFFSET},
        {Ctl::Static, -1, u"石", 328, 25, 10, 9},
        {Ctl::Check, CDlgEngineOpt::IDC_LOW_MEMORY, u"省メモリモード [変更は行わない](&M)", 172, 42, 160, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_STRUCTURE, u"構造調査(&R)", 172, 56, 160, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_NO_AUTO_WIN, u"コンピュータ勝利は自動登録禁止(&W)", 172, 70, 160, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_AUTO_EVALUATED, u"評価済みフラグの自動付加(&A)", 172, 84, 160, 10},
        {Ctl::Check, CDlgEngineOpt::IDC_LEAF_CUT, u"評価リーフ切断(&G)", 172, 98, 160, 10},

        {Ctl::Check, CDlgEngineOpt::IDC_PAR_LOOKAHEAD, u"先読み(&1)", 172, 122, 70, 10},
        {Ctl::Static, -1, u"開始深度(&X)", 244, 123, 50, 9},
        {Ctl::Edit, CDlgEngineOpt::IDC_DEPTH_LOOKAHEAD, u"", 296, 120, 28, 12},
        {Ctl::Spin, CDlgEngineOpt::IDC_LOOKAHEAD_SPIN, u"", 324, 120, 8, 12, kNone, CDlgEngineOpt::IDC_DEPTH_LOOKAHEAD},
        {Ctl::Check, CDlgEngineOpt::IDC_PAR_WLD, u"勝敗読み(&2)", 172, 138, 70, 10},
        {Ctl::Static, -1, u"開始深度(&Y)", 244, 139, 50, 9},
        {Ctl::Edit, CDlgEngineOpt::IDC_DEPTH_WLD, u"", 296, 136, 28, 12},
        {Ctl::Spin, CDlgEngineOpt::IDC_WLD_SPIN, u"", 324, 136, 8, 12, kNone, CDlgEngineOpt::IDC_DEPTH_WLD},
        {Ctl::Check, CDlgEngineOpt::IDC_PAR_EXACT, u"完全読み(&3)", 172, 154, 70, 10},
        {Ctl::Static, -1, u"開始深度(&Z)", 244, 155, 50, 9},
        {Ctl::Edit, CDlgEngineOpt::IDC_DEPTH_EXACT, u"", 296, 152, 28, 12},
        {Ctl::Spin, CDlgEngineOpt::IDC_EXACT_SPIN, u"", 324, 152, 8, 12, kNone, CDlgEngineOpt::IDC_DEPTH_EXACT},

        {Ctl::Button, CDlgEngineOpt::IDC_CPU_CORES, u"CPUコアの割り当て(&N)", 172, 170, 90, 14},
        {Ctl::Button, CDlgEngineOpt::IDC_DEFAULTS, u"デフォルトに戻す(&D)", 8, 190, 80, 14},
        {Ctl::DefButton, IDOK, u"OK", 226, 190, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 282, 190, 50, 14},
    }};
// clang-format on

int32_t ReadInt(const uint8_t* block, int offset) {
    // Builds the value from the highest byte down, so the stored order is little-endian on any
    // host and offset needs no alignment. Bytes 06 00 00 00 give 6, and FF FF FF FF gives -1.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | block[offset + i];
    return static_cast<int32_t>(v);
}

// The inverse of ReadInt. Going through unsigned keeps the shifts well defined for negative
// values: -2 is stored as FE FF FF FF.
void WriteInt(uint8_t* block, int offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// DoDataExchange derives the stored value from an item's position, so the order of items is part
// of the block's format and must not be rearranged.
void Fill(CComboBox& combo, std::initializer_list<std::u16string_view> items) {
    combo.ResetContent();
    for (std::u16string_view item : items) combo.AddString(item);
}

} // namespace

// Field values 1 and 2 become 0 and 1. The other two, 0 and 3, give -1, the same cases the dialog
// shows as its third item.
int BookCompressionOf(const uint8_t* block) {
    const int bits = block[6] & 0x03;
    return bits == 1 ? 0 : bits == 2 ? 1 : -1;
}

// The same coding two bits higher, compared in place without a shift: 4 is field value 1 and 8 is
// field value 2.
int DatabaseCompressionOf(const uint8_t* block) {
    const int bits = block[6] & 0x0C;
    return bits == 4 ? 0 : bits == 8 ? 1 : -1;
}

bool StructureSurveyOf(const uint8_t* block) { return (block[6] & 0x40) != 0; }

bool AutoEvaluatedMarkOf(const uint8_t* block) { return (block[7] & 0x01) != 0; }

bool EvaluatedLeafCutOf(const uint8_t* block) { return (block[7] & 0x04) != 0; }

// The bit is inverted: clear means on, so a zeroed byte 6 reads as low memory.
bool LowMemoryOf(const uint8_t* block) { return (block[6] & 0x10) == 0; }

bool SaveUpdatesAtOnceOf(const uint8_t* block) { return (block[7] & 0x08) != 0; }

// Only exactly 1 counts. The dialog agrees, since byteCombo shows a larger byte 4 as item 0.
bool KeepCacheFileOf(const uint8_t* block) { return block[4] == 1; }

// current must point to at least sizeof block bytes. The low-memory state is noted now because
// switch clicks can change block long before OnOK compares it.
CDlgEngineOpt::CDlgEngineOpt(const uint8_t* current, CWnd* parent) : CDialog(&kEngineOptTemplate, parent) {
    std::memcpy(block, current, sizeof block);
    lowMemoryAtOpen_ = LowMemoryOf(block);
}

// The map is built on the first call and shared by every instance. The five switches can share one
// handler because UpdateEnabling reads all their states afresh.
const MessageMap* CDlgEngineOpt::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgEngineOpt>(CDialog::GetMessageMap())
                                      .Clicked(IDC_BOOK_SKIP, &CDlgEngineOpt::OnSwitchClick)
                                      .Clicked(IDC_OFFSET_ON, &CDlgEngineOpt::OnSwitchClick)
                                      .Clicked(IDC_PAR_LOOKAHEAD, &CDlgEngineOpt::OnSwitchClick)
                                      .Clicked(IDC_PAR_WLD, &CDlgEngineOpt::OnSwitchClick)
                                      .Clicked(IDC_PAR_EXACT, &CDlgEngineOpt::OnSwitchClick)
                                      .Clicked(IDC_DEFAULTS, &CDlgEngineOpt::OnDefaults)
                                      .Clicked(IDC_CPU_CORES, &CDlgEngineOpt::OnCpuCores);
    return &map;
}

// Lists and spin ranges are set up before the base call, since an index can be selected only in a
// filled list. UpdateEnabling comes after it because it reads the check boxes.
BOOL CDlgEngineOpt::OnInitDialog() {
    Fill(Item<CComboBox>(IDC_FIRST_MOVE), {u"ランダムに選択", u"F5を選択", u"E6を選択", u"C4を選択", u"D3を選択"});
    Fill(Item<CComboBox>(IDC_OPENING), {u"ランダムに選択", u"優先順位に従う"});
    auto& endgame = Item<CComboBox>(IDC_ENDGAME);
    endgame.ResetContent();
    endgame.AddString(u"使用しない");
    // With the entry above this makes 17 items, the count given to byteCombo, and item n stands
    // for byte value n.
    for (int n = 1; n <= 16; ++n) {
        const std::string digits = std::to_string(n);
        endgame.AddString(u"先読み+" + std::u16string(digits.begin(), digits.end()) + u"残");
    }
    Fill(Item<CComboBox>(IDC_CACHE_CLEAR), {u"クリアしない", u"評価コマンド前", u"Ok後にクリア"});
    Fill(Item<CComboBox>(IDC_CACHE_DATA), {u"終了時に破棄", u"ファイル保存する"});
    Fill(Item<CComboBox>(IDC_PROGRESS), {u"重視しない", u"重視する", u"Nodes表示", u"重視する+Nodes"});
    Fill(Item<CComboBox>(IDC_BOOK_COMPRESS), {u"圧縮しない", u"圧縮する", u"オプションに従う"});
    Fill(Item<CComboBox>(IDC_DB_COMPRESS), {u"圧縮しない", u"圧縮する", u"オプションに従う"});
    Fill(Item<CComboBox>(IDC_EXT_BOOK), {u"オプションを適用", u"オプションを非適用"});
    Fill(Item<CComboBox>(IDC_SAVE_UPDATES), {u"終了時に保存", u"更新時に保存"});
    // These ranges repeat the limits checked in DoDataExchange, which also catch typed numbers.
    // Change both together.
    Item<CSpinButtonCtrl>(IDC_OFFSET_SPIN).SetRange32(-64, 64);
    for (int spin : {IDC_LOOKAHEAD_SPIN, IDC_WLD_SPIN, IDC_EXACT_SPIN}) Item<CSpinButtonCtrl>(spin).SetRange32(0, 60);
    CDialog::OnInitDialog();
    UpdateEnabling();
    if (IsDarkMode()) SetDarkTitleBar(this);
    return TRUE;
}

// The controls show the default options; only OK stores them. The switch that
// keeps computer wins out of automatic registration is the user's own choice
// and stays as it is.
void CDlgEngineOpt::OnDefaults() {
    // Starting from the current block keeps whatever is not assigned below, such as bytes 9 to 11.
    uint8_t defaults[kEngineOptionBlockSize];
    std::memcpy(defaults, block, sizeof defaults);
    defaults[0] = 0;
    defaults[1] = 0;
    defaults[2] = 6;
    defaults[3] = 0;
    defaults[4] = 0;
    defaults[5] = 2;
    // 0x55 sets both compression fields to 1 (item 0), turns low memory off, leaves progress bit 5
    // clear and turns the structure survey on. Bit 7 comes from the check box, not from block, so
    // a click not yet stored survives.
    defaults[6] = static_cast<uint8_t>(0x55 | (IsDlgButtonChecked(IDC_NO_AUTO_WIN) ? 0x80 : 0));
    // Of the low four bits only the leaf cut stays set. The high four have no control here and are
    // kept.
    defaults[7] = static_cast<uint8_t>((block[7] & 0xF0) | 0x04);
    defaults[8] = static_cast<uint8_t>(block[8] & ~0x01);
    WriteInt(defaults, 12, 0);
    WriteInt(defaults, 16, 0);
    // The three search switches, at offsets 20, 24 and 28, go on. Their depths follow at 32, 36
    // and 40.
    for (int i = 0; i < 3; ++i) WriteInt(defaults, 20 + 4 * i, 1);
    WriteInt(defaults, 32, 6);
    WriteInt(defaults, 36, 10);
    WriteInt(defaults, 40, 10);
    uint8_t kept[kEngineOptionBlockSize];
    std::memcpy(kept, block, sizeof kept);
    // UpdateData reads from block, so the defaults stand in for it just long enough to fill the
    // controls.
    std::memcpy(block, defaults, sizeof block);
    UpdateData(false);
    // From here the defaults exist only in the controls, until the next successful
    // UpdateData(true).
    std::memcpy(block, kept, sizeof block);
    UpdateEnabling();
}

void CDlgEngineOpt::OnCpuCores() {
    if (openCpuAffinity) openCpuAffinity();
}

// A switch reads the controls first, so that a bad value is reported at once.
void CDlgEngineOpt::OnSwitchClick() {
    // The result is ignored on purpose of order: even when a value is rejected and block stays as
    // it was, the enabling must match the boxes as they now stand.
    UpdateData(true);
    UpdateEnabling();
}

void CDlgEngineOpt::UpdateEnabling() {
    // A value's spin goes with its edit, so that a switched-off value cannot be stepped.
    const struct {
        int check, edit, spin;
    } values[] = {{IDC_OFFSET_ON, IDC_OFFSET, IDC_OFFSET_SPIN},
                  {IDC_PAR_LOOKAHEAD, IDC_DEPTH_LOOKAHEAD, IDC_LOOKAHEAD_SPIN},
                  {IDC_PAR_WLD, IDC_DEPTH_WLD, IDC_WLD_SPIN},
                  {IDC_PAR_EXACT, IDC_DEPTH_EXACT, IDC_EXACT_SPIN}};
    // Disabling does not clear this box. Its tick is simply ignored on saving while the first box
    // is off.
    EnableItem(IDC_BOOK_SKIP_EXACT, IsDlgButtonChecked(IDC_BOOK_SKIP) != 0);
    for (const auto& v : values) {
        const bool on = IsDlgButtonChecked(v.check) != 0;
        EnableItem(v.edit, on);
        EnableItem(v.spin, on);
    }
}

// Runs in both directions. All work is done on the copy b, so an early return leaves block
// untouched.
void CDlgEngineOpt::DoDataExchange(CDataExchange* pDX) {
    const bool save = pDX->m_bSaveAndValidate;
    uint8_t b[kEngineOptionBlockSize];
    std::memcpy(b, block, sizeof b);

    // Combos whose index is the byte itself (clamped into the list on the way in).
    const auto byteCombo = [&](int id, int offset, int count) {
        // A byte beyond the list shows as item 0: with 17 endgame items, a stored 20 shows as 0
        // and is saved as 0. No selection (-1) is also saved as 0.
        int v = b[offset] < count ? b[offset] : 0;
        DDX_CBIndex(pDX, id, v);
        if (save) b[offset] = static_cast<uint8_t>(v < 0 ? 0 : v);
    };
    byteCombo(IDC_FIRST_MOVE, 0, 5);
    byteCombo(IDC_OPENING, 1, 2);
    byteCombo(IDC_ENDGAME, 2, 17);
    byteCombo(IDC_CACHE_CLEAR, 3, 3);
    byteCombo(IDC_CACHE_DATA, 4, 2);

    // One byte feeds two boxes: 0 ticks neither, 1 the first, 2 or more both. On saving, the
    // second box counts only with the first, so second alone gives 0.
    int skip = b[5] >= 1, skipExact = b[5] >= 2;
    DDX_Check(pDX, IDC_BOOK_SKIP, skip);
    DDX_Check(pDX, IDC_BOOK_SKIP_EXACT, skipExact);
    if (save) b[5] = static_cast<uint8_t>(skip ? (skipExact ? 2 : 1) : 0);

    // Byte 6: two compression combos (items 1..3 of each field; anything else
    // shows as "as the options say"), the low-memory switch (bit clear = on),
    // progress, structure survey and no automatic registration of computer wins.
    int bookCompress = (b[6] & 0x03) == 0 ? 2 : (b[6] & 0x03) - 1;
    // For b[6] = 0x55 the shifted field is 1, which selects item 0. Saving adds the 1 back.
    int dbCompress = ((b[6] >> 2) & 0x03) == 0 ? 2 : ((b[6] >> 2) & 0x03) - 1;
    int lowMemory = (b[6] & 0x10) == 0;
    // The index joins two bits stored apart: bit 5 of byte 6 adds 1 and bit 0 of byte 8 adds 2, so
    // index 3 means both.
    int progress = ((b[6] & 0x20) ? 1 : 0) | ((b[8] & 0x01) ? 2 : 0);
    int structure = (b[6] & 0x40) != 0;
    int noAutoWin = (b[6] & 0x80) != 0;
    DDX_CBIndex(pDX, IDC_BOOK_COMPRESS, bookCompress);
    DDX_CBIndex(pDX, IDC_DB_COMPRESS, dbCompress);
    DDX_Check(pDX, IDC_LOW_MEMORY, lowMemory);
    DDX_CBIndex(pDX, IDC_PROGRESS, progress);
    DDX_Check(pDX, IDC_STRUCTURE, structure);
    DDX_Check(pDX, IDC_NO_AUTO_WIN, noAutoWin);
    if (save) {
        // Byte 6 can be rebuilt from zero because each of its eight bits has a control. Book item
        // 0 and database item 2 give 1 | (3 << 2) = 0x0D. No selection is stored as 3, like the
        // third item.
        uint8_t v = static_cast<uint8_t>((bookCompress < 0 ? 2 : bookCompress) + 1);
        v |= static_cast<uint8_t>(((dbCompress < 0 ? 2 : dbCompress) + 1) << 2);
        if (!lowMemory) v |= 0x10;
        if (progress & 1) v |= 0x20;
        if (structure) v |= 0x40;
        if (noAutoWin) v |= 0x80;
        b[6] = v;
        // Only bit 0 of byte 8 belongs to this dialog, so the other bits pass through.
        b[8] = static_cast<uint8_t>((b[8] & ~0x01) | ((progress & 2) ? 1 : 0));
    }

    int autoEvaluated = (b[7] & 0x01) != 0;
    int extBook = (b[7] & 0x02) ? 1 : 0;
    int leafCut = (b[7] & 0x04) != 0;
    int saveUpdates = (b[7] & 0x08) ? 1 : 0;
    DDX_Check(pDX, IDC_AUTO_EVALUATED, autoEvaluated);
    DDX_CBIndex(pDX, IDC_EXT_BOOK, extBook);
    DDX_Check(pDX, IDC_LEAF_CUT, leafCut);
    DDX_CBIndex(pDX, IDC_SAVE_UPDATES, saveUpdates);
    if (save)
        b[7] = static_cast<uint8_t>((b[7] & 0xF0) | (autoEvaluated ? 1 : 0) | (extBook == 1 ? 2 : 0) |
                                    (leafCut ? 4 : 0) | (saveUpdates == 1 ? 8 : 0));

    int offsetOn = ReadInt(b, 12) != 0;
    int offset = ReadInt(b, 16);
    DDX_Check(pDX, IDC_OFFSET_ON, offsetOn);
    DDX_Text(pDX, IDC_OFFSET, offset);
    // The range is checked whether or not the switch is on, so a switched-off value must be valid
    // too before OK can close the dialog.
    DDV_MinMaxInt(pDX, offset, -64, 64);
    if (pDX->m_bFailed) return;

    constexpr int kSwitchIds[3] = {IDC_PAR_LOOKAHEAD, IDC_PAR_WLD, IDC_PAR_EXACT};
    constexpr int kDepthIds[3] = {IDC_DEPTH_LOOKAHEAD, IDC_DEPTH_WLD, IDC_DEPTH_EXACT};
    int on[3], depth[3];
    // Switch i lies at 20 + 4i and its depth at 32 + 4i, so the exact search (i = 2) uses 28 and
    // 40.
    for (int i = 0; i < 3; ++i) {
        on[i] = ReadInt(b, 20 + 4 * i) != 0;
        depth[i] = ReadInt(b, 32 + 4 * i);
        DDX_Check(pDX, kSwitchIds[i], on[i]);
        DDX_Text(pDX, kDepthIds[i], depth[i]);
        DDV_MinMaxInt(pDX, depth[i], 0, 60);
        if (pDX->m_bFailed) return;
    }

    if (!save) return;
    WriteInt(b, 12, offsetOn ? 1 : 0);
    WriteInt(b, 16, offset);
    for (int i = 0; i < 3; ++i) {
        WriteInt(b, 20 + 4 * i, on[i] ? 1 : 0);
        WriteInt(b, 32 + 4 * i, depth[i]);
    }
    // The single point where control values reach block, after the last range check, so it never
    // holds a half-read mixture.
    std::memcpy(block, b, sizeof b);
}

void CDlgEngineOpt::OnOK() {
    // A rejected value keeps the dialog open.
    if (!UpdateData(true)) return;
    // Compared with the state at opening, so switching the mode and then back shows no message.
    if (LowMemoryOf(block) != lowMemoryAtOpen_) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Information, u"省メモリモードの変更は次回プログラム起動時から有効になります。",
                 MB_OK);
    }
    EndDialog(IDOK);
}

} // namespace settingsui
