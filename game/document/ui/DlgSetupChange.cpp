/*
 * Edits the move variation settings of black and white, the same eight values for each side.
 * OnInitDialog turns the record into two Side structs, DoDataExchange moves these to and from the
 * controls through two parallel id tables, and OnOK turns them back into the record and saves it.
 * Book values are held in 500ths of a disc in the record and in whole discs in Side. The record
 * stays untouched until OK, so Cancel needs no undo.
 */
#include "game/document/ui/DlgSetupChange.h"

#include "platform/ui/MessageMap.h"

using namespace ui;

// Both tables follow one order: the switch for the side, lowest and highest book value, first and
// last move, percent, maximum count, and the stop check. DoDataExchange and UpdateEnabling go by
// position, and the ids are not in numeric order.
const int CDlgSetupChange::kBlackIds[8] = {1587, 1419, 1420, 1417, 1418, 1278, 1279, 1588};
const int CDlgSetupChange::kWhiteIds[8] = {1589, 1421, 1422, 1423, 1424, 1280, 1281, 1590};

namespace {

// clang-format off
const DialogTemplate kSetupChangeTemplate{
    823, u"変化設定", 300, 222, 9,
    {
        {Ctl::Group, -1, u"先手", 6, 4, 288, 92},
        {Ctl::Check, 1587, u"Bookから非最善手を選択する事で着手を変化させる", 12, 16, 270, 10},
        {Ctl::Static, -1, u"選択Book値", 12, 32, 60, 9},
        {Ctl::Edit, 1419, u"", 76, 30, 30, 12},
        {Ctl::Static, -1, u"石から", 110, 32, 30, 9},
        {Ctl::Edit, 1420, u"", 144, 30, 30, 12},
        {Ctl::Static, -1, u"石まで", 178, 32, 30, 9},
        {Ctl::Static, -1, u"変化局面", 12, 48, 60, 9},
        {Ctl::Edit, 1417, u"", 76, 46, 30, 12},
        {Ctl::Static, -1, u"手目から", 110, 48, 32, 9},
        {Ctl::Edit, 1418, u"", 144, 46, 30, 12},
        {Ctl::Static, -1, u"手目まで", 178, 48, 32, 9},
        {Ctl::Static, -1, u"局面毎の変化発生確率", 12, 64, 90, 9},
        {Ctl::Edit, 1278, u"", 104, 62, 30, 12},
        {Ctl::Static, -1, u"%", 138, 64, 10, 9},
        {Ctl::Static, -1, u"対局当たりの最大変化回数", 152, 64, 96, 9},
        {Ctl::Edit, 1279, u"", 250, 62, 24, 12},
        {Ctl::Static, -1, u"回", 276, 64, 10, 9},
        {Ctl::Check, 1588, u"最大変化発生後は評価関数で着手させる", 12, 80, 270, 10},

        {Ctl::Group, -1, u"後手", 6, 100, 288, 92},
        {Ctl::Check, 1589, u"Bookから非最善手を選択する事で着手を変化させる", 12, 112, 270, 10},
        {Ctl::Static, -1, u"選択Book値", 12, 128, 60, 9},
        {Ctl::Edit, 1421, u"", 76, 126, 30, 12},
        {Ctl::Static, -1, u"石から", 110, 128, 30, 9},
        {Ctl::Edit, 1422, u"", 144, 126, 30, 12},
        {Ctl::Static, -1, u"石まで", 178, 128, 30, 9},
        {Ctl::Static, -1, u"変化局面", 12, 144, 60, 9},
        {Ctl::Edit, 1423, u"", 76, 142, 30, 12},
        {Ctl::Static, -1, u"手目から", 110, 144, 32, 9},
        {Ctl::Edit, 1424, u"", 144, 142, 30, 12},
        {Ctl::Static, -1, u"手目まで", 178, 144, 32, 9},
        {Ctl::Static, -1, u"局面毎の変化発生確率", 12, 160, 90, 9},
        {Ctl::Edit, 1280, u"", 104, 158, 30, 12},
        {Ctl::Static, -1, u"%", 138, 160, 10, 9},
        {Ctl::Static, -1, u"対局当たりの最大変化回数", 152, 160, 96, 9},
        {Ctl::Edit, 1281, u"", 250, 158, 24, 12},
        {Ctl::Static, -1, u"回", 276, 160, 10, 9},
        {Ctl::Check, 1590, u"最大変化発生後は評価関数で着手させる", 12, 176, 270, 10},

        {Ctl::Button, CDlgSetupChange::IDC_DEFAULTS, u"デフォルト設定に戻す(&Z)", 6, 200, 100, 14},
        {Ctl::DefButton, IDOK, u"OK", 186, 200, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 244, 200, 50, 14},
    }};
// clang-format on

} // namespace

// The record is held by reference and must outlive the dialog; the path is kept as the dialog's
// own string.
CDlgSetupChange::CDlgSetupChange(PlayControlRecord& record, std::string nativePath, CWnd* parent)
    : CDialog(&kSetupChangeTemplate, parent), record_(record), path_(std::move(nativePath)) {}

const MessageMap* CDlgSetupChange::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgSetupChange>(CDialog::GetMessageMap())
                                      .Clicked(1587, &CDlgSetupChange::OnVariationClick)
                                      .Clicked(1589, &CDlgSetupChange::OnVariationClick)
                                      .Clicked(IDC_DEFAULTS, &CDlgSetupChange::OnDefaults);
    return &map;
}

BOOL CDlgSetupChange::OnInitDialog() {
    for (int c = 0; c < 2; ++c) {
        // Index 0 is black and 1 is white, in variationOn as well as in sides_. A lowest value of
        // -1700 shows as -3, and OK then writes -1500.
        const MoveVariation& v = c == 0 ? record_.black : record_.white;
        // Book values are shown in whole discs, cut toward zero.
        sides_[c] = Side{record_.variationOn[c] != 0,
                         v.lowestValue / 500,
                         v.highestValue / 500,
                         v.firstMove,
                         v.lastMove,
                         v.percent,
                         v.maxCount,
                         v.stopAfterMax != 0};
    }
    // The base call puts sides_ into the controls, so it has to come after the loop.
    // UpdateEnabling reads the check boxes and so has to come after the base call.
    CDialog::OnInitDialog();
    UpdateEnabling();
    return TRUE;
}

// The ranges are checked even for a side that is switched off and whose fields are disabled.
void CDlgSetupChange::DoDataExchange(CDataExchange* pDX) {
    for (int c = 0; c < 2; ++c) {
        const int* ids = c == 0 ? kBlackIds : kWhiteIds;
        Side& s = sides_[c];
        DDX_Check(pDX, ids[0], s.on);
        DDX_Text(pDX, ids[1], s.lowest);
        DDV_MinMaxInt(pDX, s.lowest, -64, 64);
        DDX_Text(pDX, ids[2], s.highest);
        DDV_MinMaxInt(pDX, s.highest, -64, 64);
        DDX_Text(pDX, ids[3], s.first);
        DDV_MinMaxInt(pDX, s.first, 1, 60);
        DDX_Text(pDX, ids[4], s.last);
        DDV_MinMaxInt(pDX, s.last, 1, 60);
        DDX_Text(pDX, ids[5], s.percent);
        DDV_MinMaxInt(pDX, s.percent, 1, 100);
        DDX_Text(pDX, ids[6], s.maxCount);
        DDV_MinMaxInt(pDX, s.maxCount, 1, 60);
        DDX_Check(pDX, ids[7], s.stopAfterMax);
        // A bad value for black ends the exchange, so white's fields are not read in that pass.
        if (pDX->m_bFailed) return;
    }
}

// Reads the switch from the control, not from sides_, so the controls must be up to date first.
// Position 0, the switch itself, stays enabled so that the side can be turned on again.
void CDlgSetupChange::UpdateEnabling() {
    for (const int* ids : {kBlackIds, kWhiteIds}) {
        const bool on = IsDlgButtonChecked(ids[0]) != 0;
        for (int f = 1; f < 8; ++f) EnableItem(ids[f], on);
    }
}

void CDlgSetupChange::OnVariationClick() {
    // Reading the dialog checks all numbers of both sides. If one is refused, the enabling stays
    // as it was.
    if (UpdateData(true)) UpdateEnabling();
}

void CDlgSetupChange::OnDefaults() {
    // Both sides get the same values: off, -3 to -1 discs, moves 10 to 30, 20 percent, at most one
    // variation, and the stop check on. Only the dialog changes here; the record follows on OK.
    for (Side& s : sides_) s = Side{0, -3, -1, 10, 30, 20, 1, 1};
    UpdateData(false);
    UpdateEnabling();
}

void CDlgSetupChange::OnOK() {
    // Nothing is written to the record until every field of both sides has passed, so a refused
    // value cannot leave it half changed.
    if (!UpdateData(true)) return;
    for (int c = 0; c < 2; ++c) {
        const Side& s = sides_[c];
        MoveVariation& v = c == 0 ? record_.black : record_.white;
        record_.variationOn[c] = s.on ? 1 : 0;
        // Back from discs to record units: -3 becomes -1500 and 64 becomes 32000.
        v.lowestValue = s.lowest * 500;
        v.highestValue = s.highest * 500;
        v.firstMove = s.first;
        v.lastMove = s.last;
        v.percent = s.percent;
        v.maxCount = s.maxCount;
        v.stopAfterMax = s.stopAfterMax ? 1 : 0;
    }
    // Saved after both sides are in the record, since the file is written from it.
    SavePlayControl(path_, record_);
    EndDialog(IDOK);
}
