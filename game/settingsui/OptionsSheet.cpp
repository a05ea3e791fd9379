/*
 * Builds the options sheet: eight pages over one working copy of the OptionRecord. Template
 * functions lay out the controls, and field tables bind control ids to the record by byte offset.
 * A page copies the record when its window is made, exchanges its controls with that copy, and on
 * OK writes back its own fields, after which Store packs values that need more than one control.
 * The tool bar page instead edits the shared record at once. Pictures and the game history are
 * also changed directly, without waiting for OK.
 */
#include "game/settingsui/OptionsSheet.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "game/document/DataPaths.h"
#include "game/document/GameHistory.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/ScaledLayout.h"

using namespace ui;

namespace settingsui {

namespace {

// ---------------------------------------------------------------- templates

constexpr int kSheetPageWidth = 310;
// Width and height are in dialog units and apply to every page. OnSize converts them to pixels as
// the base from which the controls are scaled.
constexpr int kSheetPageHeight = 224;
// The header's icon grows with the page's width (HeaderIconRect); the body starts
// below the largest it is at the template's size.
constexpr int kSheetBodyTop = 8;

// A page's controls, laid out from the top left in dialog units; everything but
// the header moves down by kSheetBodyTop when the template is made.
class SheetLayout {
public:
    // The icon and the header text become entries 0 and 1 of c. Make counts on that when it
    // decides which controls stay in place.
    explicit SheetLayout(std::u16string_view header) {
        c.push_back({Ctl::Icon, optid::HEADER_ICON, u"", 14, 11, 24, 24});
        c.push_back({Ctl::Static, -1, header, 44, 18, 259, 9});
    }
    // Shifts a copy, so c itself keeps the unshifted places. The loop starts at 2 to skip the icon
    // and the header text; a group given at y 30 ends up at 38.
    DialogTemplate Make(int id, std::u16string_view caption) const {
        std::vector<ControlDef> placed = c;
        for (size_t i = 2; i < placed.size(); ++i) placed[i].y += kSheetBodyTop;
        return DialogTemplate(id, caption, kSheetPageWidth, kSheetPageHeight, 9, placed);
    }
    SheetLayout& Group(std::u16string_view text, int x, int y, int w, int h) {
        c.push_back({Ctl::Group, -1, text, x, y, w, h});
        return *this;
    }
    SheetLayout& Check(int id, std::u16string_view text, int x, int y, int w = 120) {
        c.push_back({Ctl::Check, id, text, x, y, w, 10});
        return *this;
    }
    // The first button of a set carries kGroupStart. The field table names just that button's id,
    // and the stored value is the position of the chosen button in the set, counted from 0.
    SheetLayout& Radio(int id, std::u16string_view text, int x, int y, int w, bool first) {
        c.push_back({Ctl::Radio, id, text, x, y, w, 10, first ? unsigned(kGroupStart) : unsigned(kNone)});
        return *this;
    }
    // The text sits 2 units below the given y, so that a 9-unit label lines up with a 12-unit edit
    // given the same y.
    SheetLayout& Label(std::u16string_view text, int x, int y, int w, int id = -1) {
        c.push_back({Ctl::Static, id, text, x, y + 2, w, 9});
        return *this;
    }
    // label, a number edit of editW with its spin, then a unit.
    SheetLayout& Number(int id, int spin, std::u16string_view text, int x, int y, int labelW, int editW = 30,
                        std::u16string_view unit = {}) {
        // With x 152, labelW 60 and editW 30 the edit starts at 214, its spin at 244 and the unit
        // at 255. A spin id of 0 leaves out the arrows, an empty unit leaves out its label. The
        // spin is tied to the edit by the edit's id.
        Label(text, x, y, labelW);
        c.push_back({Ctl::Edit, id, u"", x + labelW + 2, y, editW, 12});
        if (spin) c.push_back({Ctl::Spin, spin, u"", x + labelW + 2 + editW, y, 9, 12, kNone, id});
        if (!unit.empty()) Label(unit, x + labelW + editW + 13, y, 26);
        return *this;
    }
    SheetLayout& Edit(int id, int x, int y, int w) {
        c.push_back({Ctl::Edit, id, u"", x, y, w, 12});
        return *this;
    }
    SheetLayout& Combo(int id, int x, int y, int w) {
        c.push_back({Ctl::DropList, id, u"", x, y, w, 13});
        return *this;
    }
    SheetLayout& Button(int id, std::u16string_view text, int x, int y, int w) {
        c.push_back({Ctl::Button, id, text, x, y, w, 14});
        return *this;
    }
    SheetLayout& Add(ControlDef d) {
        c.push_back(d);
        return *this;
    }
    std::vector<ControlDef> c;
};

// The numeric ids are the ones MakeSoundPage binds to the record, so a change here needs the same
// change there. The eleven boxes step down by 13 units, from y 42 to y 172, inside a group that
// ends at 196.
DialogTemplate SoundTemplate() {
    SheetLayout l(u"各種効果音のオン/オフと発生の条件を設定します。");
    l.Group(u"効果音", 7, 30, 130, 166);
    const std::pair<int, const char16_t*> checks[] = {
        {1661, u"プログラム起動(&B)"}, {1127, u"対局開始(&S)"},       {1128, u"対局中断(&P)"},  {1662, u"対局再開(&R)"},
        {1129, u"対局終了(&E)"},       {1663, u"プログラム終了(&D)"}, {1664, u"思考時間(&T)"},  {1665, u"待ち時間(&W)"},
        {1202, u"着手(&M)"},           {1328, u"一般通知(&N)"},       {1169, u"歓声と溜息(&C)"}};
    int y = 42;
    for (const auto& [id, text] : checks) {
        l.Check(id, text, 14, y, 115);
        y += 13;
    }
    l.Group(u"思考時間のカウント", 145, 30, 158, 46)
        .Number(1666, 1176, u"開始秒(&1)", 152, 42, 60, 30, u"秒")
        .Number(1669, 1177, u"間隔秒(&2)", 152, 58, 60, 30, u"秒");
    l.Group(u"待ち時間のカウント", 145, 80, 158, 46)
        .Number(1668, 1178, u"開始秒(&3)", 152, 92, 60, 30, u"秒")
        .Number(1670, 1179, u"間隔秒(&4)", 152, 108, 60, 30, u"秒");
    l.Group(u"歓声と溜息", 145, 130, 158, 66)
        .Number(1671, 1672, u"候補の範囲(&5)", 152, 142, 60, 30, u"石以上")
        .Number(1174, 1180, u"歓声(&6)", 152, 158, 60, 30, u"点以上")
        .Number(1175, 1181, u"溜息(&7)", 152, 174, 60, 30, u"点以下");
    return l.Make(102, u"効果音");
}

// Ids are per page: 1661 and 1127 occur on the sound page too but are bound to other members
// there. An id therefore means something only together with its page.
DialogTemplate VoiceTemplate() {
    SheetLayout l(u"各種音声のオン/オフと発生の条件を設定します。");
    l.Group(u"音声", 7, 30, 130, 130);
    const std::pair<int, const char16_t*> checks[] = {
        {1661, u"プログラム起動(&B)"}, {1127, u"対局開始(&S)"}, {1128, u"対局中断(&P)"},
        {1662, u"対局再開(&R)"},       {1129, u"対局終了(&E)"}, {1663, u"プログラム終了(&D)"},
        {1673, u"手番時間経過(&W)"},   {1202, u"着手通知(&M)"}, {1674, u"パス通知(&X)"}};
    int y = 42;
    for (const auto& [id, text] : checks) {
        l.Check(id, text, 14, y, 115);
        y += 13;
    }
    l.Group(u"手番時間経過", 145, 30, 158, 46)
        .Number(1675, 1676, u"開始秒(&N)", 152, 42, 60, 30, u"秒")
        .Number(1677, 1678, u"間隔秒(&C)", 152, 58, 60, 30, u"秒");
    // Three rows of an hour and a minute. Read row by row, the edit ids have the order of
    // greetingIds in MakeVoicePage, which maps them to consecutive numbers in the record.
    l.Group(u"挨拶の時刻", 145, 80, 158, 80)
        .Label(u"朝の開始", 152, 92, 40)
        .Number(1679, 1680, u"時(&1)", 194, 92, 22, 20)
        .Number(1420, 1681, u"分(&2)", 248, 92, 22, 20)
        .Label(u"昼の開始", 152, 110, 40)
        .Number(1421, 1682, u"時(&3)", 194, 110, 22, 20)
        .Number(1422, 1358, u"分(&4)", 248, 110, 22, 20)
        .Label(u"夜の開始", 152, 128, 40)
        .Number(1423, 1359, u"時(&5)", 194, 128, 22, 20)
        .Number(1424, 1360, u"分(&6)", 248, 128, 22, 20);
    l.Label(u"音声合成エンジン(&V)", 7, 172, 90).Combo(optid::VOICE_NAME, 100, 172, 203);
    return l.Make(138, u"音声");
}

DialogTemplate VisualTemplate() {
    SheetLayout l(u"各種表示のオン/オフと表示効果の詳細を設定します。");
    l.Group(u"表示", 7, 30, 130, 170);
    const std::pair<int, const char16_t*> checks[] = {
        {1661, u"起動メッセージ(&B)"}, {1127, u"対局開始(&S)"},         {1128, u"対局中断(&P)"},
        {1662, u"対局再開(&R)"},       {1674, u"パス通知(&X)"},         {1184, u"対局結果(&L)"},
        {1663, u"プログラム終了(&D)"}, {1433, u"アンチエイリアス(&A)"}, {1167, u"着手マーク(&M)"},
        {1182, u"アニメーション(&I)"}, {1683, u"対局者コメント(&T)"}};
    int y = 42;
    for (const auto& [id, text] : checks) {
        l.Check(id, text, 14, y, 115);
        y += 13;
    }
    // The three radio buttons form one set that starts at 1691. The two sliders have no field:
    // CPageOptionVisual sets and reads them itself, because their direction is opposite to the
    // stored number.
    l.Group(u"アニメーション", 145, 30, 158, 62)
        .Radio(1691, u"標準(&1)", 152, 42, 45, true)
        .Radio(1692, u"全石(&2)", 200, 42, 45, false)
        .Radio(1693, u"一石(&3)", 248, 42, 45, false)
        .Label(u"回転(&4)", 152, 56, 40)
        .Add({Ctl::Slider, optid::VISUAL_ROTATION, u"", 194, 56, 100, 14})
        .Label(u"点滅(&5)", 152, 73, 40)
        .Add({Ctl::Slider, optid::VISUAL_BLINK, u"", 194, 73, 100, 14});
    l.Group(u"表示期間", 145, 96, 158, 46)
        .Number(1684, 1180, u"各種通知期間(&N)", 152, 108, 80, 30, u"ミリ秒")
        .Number(1418, 1181, u"対局者コメント(&C)", 152, 124, 80, 30, u"ミリ秒");
    // Spin 1355 belongs to the position edit on this page; EnablePosition switches the two
    // together. Other pages use the same id for other spins.
    l.Group(u"全画面表示", 145, 146, 158, 54)
        .Label(u"画面(&F)", 152, 158, 34)
        .Combo(optid::VISUAL_MODE, 188, 158, 108)
        .Check(optid::VISUAL_POSITION_ON, u"位置指定(&Y)", 152, 180, 60)
        .Edit(optid::VISUAL_POSITION, 214, 178, 34)
        .Add({Ctl::Spin, 1355, u"", 248, 178, 9, 12, kNone, optid::VISUAL_POSITION})
        .Label(u"ピクセル", 260, 178, 36);
    return l.Make(139, u"表示");
}

DialogTemplate HintTemplate() {
    SheetLayout l(u"各種ヒントのオン/オフと内容の詳細を設定します。");
    l.Group(u"ヒント", 7, 30, 140, 170);
    const std::pair<int, const char16_t*> checks[] = {
        {1698, u"着手時の候補位置表示(&M)"}, {1700, u"着手時の結果予測(&R)"},     {1701, u"ステータスの定石表示(&F)"},
        {1705, u"ステータスの予測表示(&C)"}, {1702, u"パネルのフラグ表示(&G)"},   {1703, u"フレームの拡張ヒント(&H)"},
        {1707, u"フレームの拡張情報(&I)"},   {1708, u"単一候補時の自動着手(&A)"}, {1709, u"拡張Book(&B)"},
        {1704, u"拡張評価データ(&V)"}};
    int y = 42;
    for (const auto& [id, text] : checks) {
        l.Check(id, text, 14, y, 128);
        y += 13;
    }
    l.Group(u"パネル", 155, 30, 148, 46)
        .Label(u"パネル値-左(&L)", 162, 42, 62)
        .Combo(optid::HINT_PANEL_LEFT, 226, 42, 70)
        .Label(u"パネル値-右(&T)", 162, 58, 62)
        .Combo(optid::HINT_PANEL_RIGHT, 226, 58, 70);
    l.Group(u"ヒントの探索範囲", 155, 80, 148, 62);
    // Each row has two edits, for the two bounds of a range, which share one number of the record.
    // Number places the first edit at 214 and its spin at 236, which leaves room for the dash at
    // 248 and the second edit at 256.
    const struct {
        int from, fromSpin, to, toSpin;
        const char16_t* text;
        const char16_t* unit;
    } ranges[] = {{1573, 1359, 1574, 1360, u"先読み(&P)", u"手"},
                  {1576, 1363, 1577, 1364, u"勝敗読み(&W)", u"残"},
                  {1575, 1362, 1578, 1365, u"完全読み(&E)", u"残"}};
    y = 92;
    for (const auto& r : ranges) {
        l.Number(r.from, r.fromSpin, r.text, 162, y, 50, 22).Label(u"-", 248, y, 6);
        l.Add({Ctl::Edit, r.to, u"", 256, y, 22, 12}).Add({Ctl::Spin, r.toSpin, u"", 278, y, 9, 12, kNone, r.to});
        l.Label(r.unit, 289, y, 10);
        y += 16;
    }
    l.Group(u"情報", 155, 146, 148, 54)
        .Number(1278, 1355, u"候補表示時間(&1)", 162, 158, 70, 26, u"秒")
        .Label(u"情報(&2)", 162, 178, 34)
        .Combo(optid::HINT_INFO, 198, 178, 62)
        .Check(optid::HINT_INFO_AUTO, u"自動", 264, 180, 34);
    return l.Make(140, u"ヒント");
}

DialogTemplate GameTemplate() {
    SheetLayout l(u"対局のオプション動作について指定します。");
    l.Group(u"持ち時間", 7, 30, 296, 70)
        .Check(optid::GAME_HUMAN_LIMIT, u"「あなた」に制限を設ける(&H)", 14, 42, 150)
        .Number(optid::GAME_HUMAN_MINUTES, 1355, u"持ち時間(&1)", 170, 40, 50, 32, u"分")
        .Check(optid::GAME_COMPUTER_LIMIT, u"コンピュータに制限を設ける(&C)", 14, 60, 150)
        .Number(optid::GAME_COMPUTER_MINUTES, 1356, u"持ち時間(&2)", 170, 58, 50, 32, u"分")
        .Check(optid::GAME_FIT, u"コンピュータの思考時間を持ち時間に合わせる(&T)", 24, 78, 200);
    // The boxes 1184 and 1185 have no field of their own; CPageOptionGame packs them as bits into
    // seriesFlags.
    l.Group(u"連続対局", 7, 104, 296, 46)
        .Check(optid::GAME_SERIES, u"複数回(&M)", 14, 118, 60)
        .Number(optid::GAME_COUNT, 1357, u"回数(&3)", 80, 116, 34, 32, u"回")
        .Check(1184, u"結果確認(&R)", 188, 118, 56)
        .Check(1185, u"手番交代(&G)", 246, 118, 56);
    l.Group(u"終了時の対局状態", 7, 154, 296, 30)
        .Radio(2191, u"保存しない(&N)", 14, 167, 80, true)
        .Radio(2192, u"毎回確認する(&D)", 100, 167, 90, false)
        .Radio(2193, u"自動保存する(&S)", 196, 167, 90, false);
    return l.Make(282, u"対局");
}

// The labels that have an id start out empty. CPageOptionBar fills them as the user chooses: the
// key text by ShowKeyText, the hint and the description by ShowTexts.
DialogTemplate BarTemplate() {
    SheetLayout l(u"拡張ツールバーの設定を行います。");
    l.Number(optid::BAR_COUNT, 1356, u"ボタン数(&N)", 7, 32, 70, 30)
        .Label(u"アクセラレータ(&L)", 7, 50, 70)
        .Combo(optid::BAR_KEYS, 79, 50, 120)
        .Label(u"", 7, 66, 296, optid::BAR_KEYS_TEXT);
    l.Group(u"ボタンの設定", 7, 82, 296, 118)
        .Label(u"対象(&T)", 14, 96, 110)
        .Combo(optid::BAR_TARGET, 126, 96, 70)
        .Label(u"メニューコマンド割り当て(&A)", 14, 114, 110)
        .Combo(optid::BAR_COMMAND, 126, 114, 170)
        .Check(optid::BAR_SEPARATOR, u"ボタンの次に区切り表示を入れる(&S)", 14, 134, 200)
        .Label(u"ヒント:", 14, 150, 30)
        .Label(u"", 46, 150, 250, optid::BAR_TOOLTIP)
        .Label(u"説明:", 14, 166, 30)
        .Label(u"", 46, 166, 250, optid::BAR_DESCRIPTION);
    return l.Make(285, u"ツールバー");
}

// The custom control just reserves the place of the face. CPageOptionSystem attaches a
// CFacePreviewWnd to it each time the page is opened.
DialogTemplate SheetSystemTemplate() {
    SheetLayout l(u"「あなた」/評価演算/ファイル/最近の戦歴の設定を行います。");
    // The face is 64 of the page's 411 units square (about 49 dialog units here).
    l.Group(u"「あなた」", 7, 30, 296, 66)
        .Add({Ctl::Custom, optid::SYS_PICTURE, u"", 14, 42, 49, 49})
        .Label(u"名前(&N)", 70, 52, 34)
        .Edit(optid::SYS_HANDLE, 106, 52, 120)
        .Button(optid::SYS_CHANGE_PICTURE, u"変更(&B)", 232, 51, 50);
    l.Group(u"評価演算", 7, 100, 296, 62)
        .Number(optid::SYS_CACHE, 1355, u"キャッシュ(&C)", 14, 112, 56, 32, u"MB")
        .Number(optid::SYS_THREADS, 1356, u"スレッド数(&T)", 14, 128, 56, 32)
        .Check(optid::SYS_LOGICAL, u"論理CPU数(&L)", 150, 130, 70)
        .Check(optid::SYS_HTT, u"HTTに最適化(&H)", 224, 130, 74)
        .Label(u"スレッド優先度(&P)", 14, 144, 70)
        .Combo(optid::SYS_PRIORITY, 86, 144, 90);
    l.Group(u"ファイル", 7, 166, 150, 46)
        .Check(optid::SYS_COMPRESS, u"圧縮モードの使用(&M)", 14, 178, 136)
        .Check(optid::SYS_PASSWORD, u"パスワード設定を行う(&W)", 14, 194, 136);
    l.Group(u"最近の戦歴", 163, 166, 140, 46)
        .Number(optid::SYS_DAYS, 1357, u"日数(&X)", 170, 178, 34, 32, u"日")
        .Button(optid::SYS_CLEAR_HISTORY, u"消去(&I)", 170, 194, 50);
    return l.Make(167, u"システム");
}

// CPageOptionHelper repeats the three group labels to make the titles of its file dialogs, so a
// changed wording has to be changed there too.
DialogTemplate HelperTemplate() {
    SheetLayout l(u"ヘルパーアプリケーションを指定します。");
    l.Group(u"Webブラウザ(&W)", 7, 30, 296, 50)
        .Edit(optid::HELPER_BROWSER, 14, 44, 228)
        .Button(optid::HELPER_BROWSE_BROWSER, u"参照(&1)", 246, 43, 50)
        .Label(u"チェックURL(&A)", 14, 62, 60)
        .Edit(optid::HELPER_URL, 76, 62, 220);
    l.Group(u"ビットマップ編集(&B)", 7, 86, 296, 32)
        .Edit(optid::HELPER_PAINT, 14, 100, 228)
        .Button(optid::HELPER_BROWSE_PAINT, u"参照(&2)", 246, 99, 50);
    l.Group(u"サウンド編集(&S)", 7, 124, 296, 32)
        .Edit(optid::HELPER_SOUND, 14, 138, 228)
        .Button(optid::HELPER_BROWSE_SOUND, u"参照(&3)", 246, 137, 50);
    return l.Make(281, u"ヘルパー");
}

// The pages keep pointers to these templates and read their size again in OnSize, so they must
// live as long as any page. Each is built once.
const DialogTemplate kSoundTemplate = SoundTemplate();
const DialogTemplate kVoiceTemplate = VoiceTemplate();
const DialogTemplate kVisualTemplate = VisualTemplate();
const DialogTemplate kHintTemplate = HintTemplate();
const DialogTemplate kGameTemplate = GameTemplate();
const DialogTemplate kBarTemplate = BarTemplate();
const DialogTemplate kSheetSystemTemplate = SheetSystemTemplate();
const DialogTemplate kHelperTemplate = HelperTemplate();

// ---------------------------------------------------------------- fields

enum class Kind { Check, Signed, Unsigned, Radio, Text };

// One value of the record bound to one control.
struct Field {
    Kind kind;
    int id;
    // Byte offset into an OptionRecord, applied to the page's own copy and to the shared record
    // alike. For every kind but Text it has to lead to an int32_t.
    size_t offset;
    // The limits of the two number kinds and of Radio; Check and Text ignore them.
    int low = 0, high = 1;
    size_t chars = 0; // Text: the array's length, its terminator included
};

// The offset must be that of an int32_t member or array element, which is KS_OPT of the member
// plus 4 for each element before it.
int32_t& IntAt(OptionRecord& r, size_t offset) {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&r) + offset);
}
char16_t* TextAt(OptionRecord& r, size_t offset) {
    return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(&r) + offset);
}

// Stops at the terminator, or after chars units when there is none, so a full array is not read
// past its end.
std::u16string TextOf(const char16_t* text, size_t chars) {
    return std::u16string(text, std::find(text, text + chars, u'\0'));
}
// chars includes the terminator and must be at least 1: an array of 256 takes 255 units and cuts
// off the rest. Clearing the whole array first supplies the terminator and removes what a longer
// old text would leave behind.
void PutText(char16_t* dest, size_t chars, std::u16string_view text) {
    const size_t n = std::min(text.size(), chars - 1);
    std::fill(dest, dest + chars, u'\0');
    std::copy_n(text.begin(), n, dest);
}

// offsetof follows the members when they are moved, but it needs OptionRecord to stay a plain
// standard-layout struct.
#define KS_OPT(member) offsetof(OptionRecord, member)

// Binds the ids in turn to the int32_t elements of one array member, so the order of ids is the
// order of the stored switches. On the sound page ids[2], which is 1128, goes to firstOffset + 8.
// Swapping two ids would swap the meaning of saved settings.
std::vector<Field> SwitchFields(const int* ids, size_t count, size_t firstOffset) {
    std::vector<Field> f;
    for (size_t i = 0; i < count; ++i) f.push_back({Kind::Check, ids[i], firstOffset + 4 * i});
    return f;
}

// Limits for the arrows alone. A number typed into the edit is checked against low and high of its
// Field.
struct SpinRange {
    int spin, low, high;
};

std::u16string SheetDigits(int value) {
    const std::string d = std::to_string(value);
    return std::u16string(d.begin(), d.end());
}

// Replaces each %d by the next value and copies the rest unchanged: "%dx%d" with 800 and 600 gives
// "800x600". Once the values have run out a further %d stays in the text, and values left over are
// ignored.
std::u16string Format(std::u16string_view pattern, std::initializer_list<int> values) {
    std::u16string out;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' && next != values.end()) {
            out += SheetDigits(*next++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The text of a label up to its mnemonic's bracket ("Webブラウザ(&W)" -> "Webブラウザ").
std::u16string LabelText(std::u16string_view text) { return std::u16string(text.substr(0, text.find(u'('))); }

// ---------------------------------------------------------------- the page contract

// A page bound to its fields of the working copy. The page reloads its values from
// the working copy whenever its window is made, and writes them back on OK only
// when every field is valid.
class COptionPage : public CPropertyPage {
public:
    // work and context are kept by reference and must outlive the page. The order of fields is
    // also the order of checking, so it decides which of several bad entries is reported first.
    COptionPage(const DialogTemplate* t, OptionRecord& work, OptionsSheetContext& context, std::vector<Field> fields,
                std::vector<SpinRange> spins)
        : CPropertyPage(t), work_(work), context_(context), fields_(std::move(fields)), spins_(std::move(spins)) {}

    BOOL OnInitDialog() override {
        if (CPropertySheet* sheet = GetSheet(); sheet && sheet->Widget()) SetDarkTitleBar(sheet);
        layout_ = CScaledLayout{}; // the controls are new at every opening
        values_ = work_;
        for (const SpinRange& s : spins_) Item<CSpinButtonCtrl>(s.spin).SetRange32(s.low, s.high);
        if (GetDlgItem(optid::HEADER_ICON))
            Item<CStaticIcon>(optid::HEADER_ICON)
                .SetIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
        // The three steps depend on each other. Load unpacks combined values into members,
        // UpdateData(false) shows them, and AfterLoad comes last because the pages' enable rules
        // read boxes and numbers that are on the screen by then.
        Load();
        UpdateData(false);
        AfterLoad();
        return TRUE;
    }
    BOOL OnSetActive() override {
        // Noted at each change of page, and once more by COptionsSheet::DoModal when the sheet has
        // closed.
        if (context_.lastPage && GetSheet()) *context_.lastPage = GetSheet()->GetActiveIndex();
        return CPropertyPage::OnSetActive();
    }
    // Reads all controls into values_ first, so a page with a refused entry leaves work_ untouched
    // and keeps the sheet open. It then copies its own fields one by one: the other pages write
    // into the same record, and copying all of values_ would bring back the state they had when
    // this page was opened. Store runs last, for what the field table cannot express.
    BOOL OnApply() override {
        if (!UpdateData(true)) return FALSE;
        for (const Field& f : fields_) {
            const size_t bytes = f.kind == Kind::Text ? f.chars * sizeof(char16_t) : sizeof(int32_t);
            std::memcpy(reinterpret_cast<char*>(&work_) + f.offset, reinterpret_cast<char*>(&values_) + f.offset,
                        bytes);
        }
        Store();
        return TRUE;
    }
    // Derived pages that have a map of their own pass this one to MapOf as its base; without that
    // WM_SIZE would no longer reach OnSize.
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<COptionPage>(CPropertyPage::GetMessageMap()).Message(WM_SIZE, &COptionPage::OnSize);
        return &map;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        // Stops at the first refused field, so one bad entry brings one message. ExchangeMore
        // therefore runs only when all fields of the table have passed.
        for (const Field& f : fields_) {
            Exchange(pDX, f);
            if (pDX->m_bFailed) return;
        }
        ExchangeMore(pDX);
    }

protected:
    // A new client size: the controls keep their places in proportion to the width,
    // the header's icon and what Resized places follow their rules on the width.
    LRESULT OnSize(WPARAM, LPARAM lp) {
        QWidget* page = Widget();
        // A size message can come before the controls exist; the missing header icon shows that,
        // and there is nothing to place yet.
        if (!page || !GetDlgItem(optid::HEADER_ICON)) return 0;
        // The low word of the parameter is the client width. The height is not used, since the
        // whole layout follows the width.
        const int width = LoWord(uintptr_t(lp));
        // The places are captured once per opening, at the first size that finds the controls.
        // OnInitDialog puts in an empty layout, which makes the new controls be captured again.
        if (!layout_.Captured()) layout_.Capture(page, DluX(Template()->width), DluY(Template()->height));
        layout_.ApplyWidth(width);
        // Has to follow ApplyWidth, which places all the captured controls; the icon then gets its
        // own rectangle. Resized comes last for the same reason.
        const Rect icon = HeaderIconRect(width);
        GetDlgItem(optid::HEADER_ICON)->MoveWindow(icon.left, icon.top, icon.Width(), icon.Height());
        // The picture is drawn again at the icon's new size.
        Item<CStaticIcon>(optid::HEADER_ICON)
            .SetIconFilling(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
        Resized(width);
        return 0;
    }
    // Hooks that do nothing here, for pages whose field table says it all. Load and AfterLoad run
    // at opening and Store after a successful OK, while ExchangeMore runs in both directions with
    // every UpdateData that got through the fields.
    virtual void Resized(int /*width*/) {}
    virtual void Load() {}
    virtual void AfterLoad() {}
    virtual void Store() {}
    virtual void ExchangeMore(CDataExchange*) {}

    // Each case works on a local value and stores it only when reading from the controls; numbers
    // and texts are stored only if neither the exchange nor the check failed. A refused entry thus
    // leaves the old value in values_.
    void Exchange(CDataExchange* pDX, const Field& f) {
        switch (f.kind) {
        case Kind::Check: {
            // Any stored number other than 0 counts as ticked: a 5 reaches the box as 1.
            int v = IntAt(values_, f.offset) != 0;
            DDX_Check(pDX, f.id, v);
            if (pDX->m_bSaveAndValidate) IntAt(values_, f.offset) = v;
            break;
        }
        case Kind::Radio: {
            int v = IntAt(values_, f.offset);
            DDX_Radio(pDX, f.id, v);
            // With no button chosen the exchange gives -1, which the clamp turns into low.
            if (pDX->m_bSaveAndValidate) IntAt(values_, f.offset) = std::clamp(v, f.low, f.high);
            break;
        }
        case Kind::Signed: {
            int v = IntAt(values_, f.offset);
            DDX_Text(pDX, f.id, v);
            // Text that is not a number ends here, so that the range check does not run on a value
            // that was not read.
            if (pDX->m_bFailed) return;
            DDV_MinMaxInt(pDX, v, f.low, f.high);
            if (pDX->m_bSaveAndValidate && !pDX->m_bFailed) IntAt(values_, f.offset) = v;
            break;
        }
        case Kind::Unsigned: {
            // A negative stored number is shown as 0; converted directly, -1 would appear as
            // 4294967295.
            unsigned v = unsigned(std::max(IntAt(values_, f.offset), 0));
            DDX_Text(pDX, f.id, v);
            if (pDX->m_bFailed) return;
            // The check takes an int. A typed 3000000000 would turn negative in a plain cast, so
            // it is capped at INT32_MAX, which lies above the high limits used in the tables and
            // is refused.
            DDV_MinMaxInt(pDX, v > unsigned(INT32_MAX) ? INT32_MAX : int(v), f.low, f.high);
            if (pDX->m_bSaveAndValidate && !pDX->m_bFailed) IntAt(values_, f.offset) = int32_t(v);
            break;
        }
        case Kind::Text: {
            std::u16string s = TextOf(TextAt(values_, f.offset), f.chars);
            DDX_Text(pDX, f.id, s);
            // The limit leaves room for the terminator, so PutText has nothing to cut off
            // afterwards.
            DDV_MaxChars(pDX, s, int(f.chars) - 1);
            if (pDX->m_bSaveAndValidate && !pDX->m_bFailed) PutText(TextAt(values_, f.offset), f.chars, s);
            break;
        }
        }
    }

    // The one record shared by all pages of the sheet.
    OptionRecord& work_;
    OptionsSheetContext& context_;
    // Private copy that the controls exchange with; OnApply carries the page's own fields from
    // here to work_.
    OptionRecord values_{};
    std::vector<Field> fields_;
    std::vector<SpinRange> spins_;
    CScaledLayout layout_;
};

// ---------------------------------------------------------------- sound, voice, display

std::unique_ptr<COptionPage> MakeSoundPage(OptionRecord& work, OptionsSheetContext& context) {
    static const int switches[] = {1661, 1127, 1128, 1662, 1129, 1663, 1664, 1665, 1202, 1328, 1169};
    // The ids stand in the order of the soundEvents array, and the count has to match both lists.
    std::vector<Field> f = SwitchFields(switches, 11, KS_OPT(soundEvents));
    f.push_back({Kind::Unsigned, 1666, KS_OPT(thinkCountFirst), 1, 999});
    f.push_back({Kind::Unsigned, 1669, KS_OPT(thinkCountInterval), 1, 999});
    f.push_back({Kind::Unsigned, 1668, KS_OPT(waitCountFirst), 1, 999});
    f.push_back({Kind::Unsigned, 1670, KS_OPT(waitCountInterval), 1, 999});
    f.push_back({Kind::Unsigned, 1671, KS_OPT(cheerSpread), 0, 64});
    f.push_back({Kind::Unsigned, 1174, KS_OPT(cheerAtLeast), 0, 100});
    f.push_back({Kind::Unsigned, 1175, KS_OPT(sighAtMost), 0, 100});
    // The base class is enough, as this page has no lists and no packed values. Each spin repeats
    // the limits of the edit it serves: 1672 works on 1671, and both run from 0 to 64.
    return std::make_unique<COptionPage>(&kSoundTemplate, work, context, std::move(f),
                                         std::vector<SpinRange>{{1176, 1, 999},
                                                                {1177, 1, 999},
                                                                {1178, 1, 999},
                                                                {1179, 1, 999},
                                                                {1672, 0, 64},
                                                                {1180, 0, 100},
                                                                {1181, 0, 100}});
}

class CPageOptionVoice : public COptionPage {
public:
    using COptionPage::COptionPage;

protected:
    void AfterLoad() override {
        auto& combo = Item<CComboBox>(optid::VOICE_NAME);
        combo.ResetContent();
        // The voices are asked for at every opening, so the list shows what is there now. Without
        // a listVoices function it stays empty.
        const std::vector<std::u16string> voices =
            context_.listVoices ? context_.listVoices() : std::vector<std::u16string>{};
        const std::u16string stored = TextOf(values_.voiceName, 128);
        // The first voice is the fallback for a stored name that is not in the list; -1 means that
        // there is no voice at all.
        int selected = voices.empty() ? -1 : 0;
        for (size_t i = 0; i < voices.size(); ++i) {
            combo.AddString(voices[i]);
            // Entry 0 is already selected, so only later entries need a match. The first match
            // ends the search, because selected is then no longer 0.
            if (selected == 0 && voices[i] == stored && i > 0) selected = int(i);
        }
        combo.SetCurSel(selected);
    }
    void Store() override {
        const auto& combo = Item<CComboBox>(optid::VOICE_NAME);
        const int sel = combo.GetCurSel();
        // The voice is stored by name, which AfterLoad looks up again, not by its position in the
        // list. With nothing selected the stored name is cleared.
        PutText(work_.voiceName, 128, sel >= 0 ? combo.GetLBText(sel) : std::u16string{});
    }
};

std::unique_ptr<COptionPage> MakeVoicePage(OptionRecord& work, OptionsSheetContext& context) {
    static const int switches[] = {1661, 1127, 1128, 1662, 1129, 1663, 1673, 1202, 1674};
    std::vector<Field> f = SwitchFields(switches, 9, KS_OPT(voiceEvents));
    f.push_back({Kind::Unsigned, 1675, KS_OPT(turnTimeFirst), 1, 999});
    f.push_back({Kind::Unsigned, 1677, KS_OPT(turnTimeInterval), 1, 999});
    // Hours and minutes alternate, so an even i has the limit 23 and an odd i 59. For i = 3 that
    // binds edit 1422 to the number at byte 12 of greetings with the range 0 to 59.
    static const int greetingIds[] = {1679, 1420, 1421, 1422, 1423, 1424};
    for (int i = 0; i < 6; ++i)
        f.push_back({Kind::Unsigned, greetingIds[i], KS_OPT(greetings) + 4 * size_t(i), 0, i % 2 ? 59 : 23});
    return std::make_unique<CPageOptionVoice>(&kVoiceTemplate, work, context, std::move(f),
                                              std::vector<SpinRange>{{1676, 1, 999},
                                                                     {1678, 1, 999},
                                                                     {1680, 0, 23},
                                                                     {1682, 0, 23},
                                                                     {1359, 0, 23},
                                                                     {1681, 0, 59},
                                                                     {1358, 0, 59},
                                                                     {1360, 0, 59}});
}

class CPageOptionVisual : public COptionPage {
public:
    using COptionPage::COptionPage;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CPageOptionVisual>(COptionPage::GetMessageMap())
                                          .Clicked(optid::VISUAL_POSITION_ON, &CPageOptionVisual::OnPositionOn);
        return &map;
    }

protected:
    void AfterLoad() override {
        auto& rotation = Item<CSliderCtrl>(optid::VISUAL_ROTATION);
        rotation.SetRange(0, 50);
        // The slider runs against the stored interval: a flipInterval of 10 puts it at 40, and
        // Store gets 50 - 40 = 10 back. The blink slider works the same way with 250. The 50 and
        // 250 here and in Store must stay equal, or the value would shift at every OK.
        rotation.SetPos(50 - std::clamp(values_.flipInterval, 0, 50));
        auto& blink = Item<CSliderCtrl>(optid::VISUAL_BLINK);
        blink.SetRange(0, 250);
        blink.SetPos(250 - std::clamp(values_.blinkInterval, 0, 250));
        auto& modes = Item<CComboBox>(optid::VISUAL_MODE);
        modes.ResetContent();
        modes.AddString(u"現在の表示モード");
        // Entry 0 is the line for the current mode, so mode i of the table is entry i + 1 of the
        // list. Entry 0 also stays selected when the stored mode is not in the table.
        int selected = 0;
        const auto& table = context_.displayModes;
        for (size_t i = 0; i < table.size(); ++i) {
            const DisplayMode& m = table[i];
            modes.AddString(Format(u"%dx%d %dbit %dHz", {m.width, m.height, m.bitsPerPixel, m.frequency}));
            if (selected == 0 && m == DisplayMode{values_.displayMode[0], values_.displayMode[1],
                                                  values_.displayMode[2], values_.displayMode[3]})
                selected = int(i) + 1;
        }
        modes.SetCurSel(selected);
        // Reads the position box from the screen, where UpdateData(false) has put the stored state
        // by now.
        EnablePosition();
    }
    void Store() override {
        work_.flipInterval = 50 - Item<CSliderCtrl>(optid::VISUAL_ROTATION).GetPos();
        work_.blinkInterval = 250 - Item<CSliderCtrl>(optid::VISUAL_BLINK).GetPos();
        const int sel = Item<CComboBox>(optid::VISUAL_MODE).GetCurSel();
        const auto& table = context_.displayModes;
        // Entry 0 or no selection stores -1 in all four numbers, which stands for the current
        // mode; AfterLoad then falls back to entry 0.
        if (sel <= 0 || size_t(sel) > table.size()) {
            for (int32_t& v : work_.displayMode) v = -1;
        } else {
            // Undoes the shift made by the extra first line: selection 3 is table[2].
            const DisplayMode& m = table[size_t(sel) - 1];
            work_.displayMode[0] = m.width;
            work_.displayMode[1] = m.height;
            work_.displayMode[2] = m.bitsPerPixel;
            work_.displayMode[3] = m.frequency;
        }
    }

private:
    // The edit and its spin have to be switched together, or the arrows could still change a
    // disabled number.
    void EnablePosition() {
        const bool on = IsDlgButtonChecked(optid::VISUAL_POSITION_ON) != 0;
        EnableItem(optid::VISUAL_POSITION, on);
        EnableItem(1355, on);
    }
    void OnPositionOn() {
        // Takes the new tick into values_ and checks the page's other fields along the way.
        // EnablePosition asks the box itself, so it follows the tick even when a number elsewhere
        // on the page was refused.
        UpdateData(true);
        EnablePosition();
    }
};

std::unique_ptr<COptionPage> MakeVisualPage(OptionRecord& work, OptionsSheetContext& context) {
    static const int switches[] = {1661, 1127, 1128, 1662, 1674, 1184, 1663, 1433, 1167, 1182, 1683};
    std::vector<Field> f = SwitchFields(switches, 11, KS_OPT(visualSwitches));
    // The position box is a member of its own and not part of the visualSwitches array, so it is
    // bound separately.
    f.push_back({Kind::Check, optid::VISUAL_POSITION_ON, KS_OPT(windowPositionGiven)});
    // Bound by the id of the first button of the set; 1691, 1692 and 1693 give 0, 1 and 2.
    f.push_back({Kind::Radio, 1691, KS_OPT(animationStyle), 0, 2});
    f.push_back({Kind::Unsigned, 1684, KS_OPT(noticeMs), 0, 9999});
    f.push_back({Kind::Unsigned, 1418, KS_OPT(commentMs), 0, 9999});
    f.push_back({Kind::Signed, optid::VISUAL_POSITION, KS_OPT(fullScreenPosition), 0, 9999});
    return std::make_unique<CPageOptionVisual>(
        &kVisualTemplate, work, context, std::move(f),
        std::vector<SpinRange>{{1180, 0, 9999}, {1181, 0, 9999}, {1355, 0, 9999}});
}

// ---------------------------------------------------------------- hint and game

const char16_t* const kPanelKinds[] = {u"評価", u"Book", u"定石", u"比率", u"勝率", u"石差", u"手差"};
// The record stores positions in these lists: for kPanelKinds the position plus 1, for kInfoKinds
// the position itself. An entry put in anywhere but at the end would change the meaning of saved
// settings.
const char16_t* const kInfoKinds[] = {u"着手候補", u"着手得点", u"Book/評価値", u"定石数",
                                      u"Book値",   u"評価値",   u"着手比率",    u"着手勝率"};

class CPageOptionHint : public COptionPage {
public:
    using COptionPage::COptionPage;

protected:
    // Ties the two edits of one hint range to the number that holds both bounds. low is the
    // smallest value either edit accepts.
    struct RangeIds {
        int from, to, low;
        size_t offset;
    };
    // from_ and to_ use the same index as this table, so its order has to match nothing else.
    static constexpr RangeIds kRanges[3] = {{1573, 1574, 1, KS_OPT(hintDepth)},
                                            {1576, 1577, 0, KS_OPT(hintWldEmpties)},
                                            {1575, 1578, 0, KS_OPT(hintExactEmpties)}};

    void Load() override {
        for (int i = 0; i < 3; ++i) {
            // The lower bound is the low byte and the upper bound the byte above it: 0x0A06 is the
            // range 6 to 10.
            const int32_t v = IntAt(values_, kRanges[i].offset);
            from_[i] = unsigned(v & 0xFF);
            to_[i] = (v >> 8) & 0xFF;
        }
        values_.hintExtendedBook = values_.hintExtendedBook != 0;
        values_.hintExtendedEval = values_.hintExtendedEval != 0;
    }
    void AfterLoad() override {
        for (int id : {optid::HINT_PANEL_LEFT, optid::HINT_PANEL_RIGHT}) {
            auto& c = Item<CComboBox>(id);
            c.ResetContent();
            for (const char16_t* k : kPanelKinds) c.AddString(k);
        }
        // The left panel's kind is in the second byte and the right one's in the first, both
        // counted from 1. 0x0301 selects entry 2 on the left and entry 0 on the right; a byte of 0
        // gives -1, which selects nothing.
        Item<CComboBox>(optid::HINT_PANEL_LEFT).SetCurSel(((values_.panelValues >> 8) & 0xFF) - 1);
        Item<CComboBox>(optid::HINT_PANEL_RIGHT).SetCurSel((values_.panelValues & 0xFF) - 1);
        auto& info = Item<CComboBox>(optid::HINT_INFO);
        info.ResetContent();
        for (const char16_t* k : kInfoKinds) info.AddString(k);
        // The low byte is the position in the list and bit 8 the automatic box: 0x102 selects
        // entry 2 and ticks the box.
        info.SetCurSel(values_.infoShown & 0xFF);
        CheckDlgButton(optid::HINT_INFO_AUTO, (values_.infoShown >> 8) & 1);
    }
    // Exchanges the bounds that the field table cannot bind, as two of them share a number. It
    // stops after the first refusal, so that later bounds bring no further message.
    void ExchangeMore(CDataExchange* pDX) override {
        for (int i = 0; i < 3; ++i) {
            DDX_Text(pDX, kRanges[i].from, from_[i]);
            if (pDX->m_bFailed) return;
            // from_ is unsigned, so a very large entry could turn negative in a cast. Anything
            // above 60 is passed on as 61, which is enough to be refused.
            DDV_MinMaxInt(pDX, from_[i] > 60 ? 61 : int(from_[i]), kRanges[i].low, 60);
            if (pDX->m_bFailed) return;
            DDX_Text(pDX, kRanges[i].to, to_[i]);
            if (pDX->m_bFailed) return;
            DDV_MinMaxInt(pDX, to_[i], kRanges[i].low, 60);
            if (pDX->m_bFailed) return;
        }
    }
    void Store() override {
        // Packs the bounds as Load reads them: 6 and 10 give 10 << 8 | 6, which is 0x0A06. Both
        // are at most 60 after the check and fit a byte.
        for (int i = 0; i < 3; ++i) IntAt(work_, kRanges[i].offset) = to_[i] << 8 | int(from_[i]);
        const int left = Item<CComboBox>(optid::HINT_PANEL_LEFT).GetCurSel();
        const int right = Item<CComboBox>(optid::HINT_PANEL_RIGHT).GetCurSel();
        // Counting from 1 turns a missing selection, -1, into 0, which AfterLoad shows as no
        // selection again.
        work_.panelValues = (left + 1) << 8 | (right + 1);
        // A missing selection counts as entry 0 here; -1 would set every bit of the packed number.
        const int info = std::max(Item<CComboBox>(optid::HINT_INFO).GetCurSel(), 0);
        work_.infoShown = info | (IsDlgButtonChecked(optid::HINT_INFO_AUTO) ? 0x100 : 0);
    }

private:
    unsigned from_[3] = {};
    int to_[3] = {};
};

std::unique_ptr<COptionPage> MakeHintPage(OptionRecord& work, OptionsSheetContext& context) {
    // The bounds of the three ranges and the list selections are not in this table, as they are
    // packed; ExchangeMore, AfterLoad and Store of the page handle them.
    std::vector<Field> f = {
        {Kind::Check, 1698, KS_OPT(showCandidates)},
        {Kind::Check, 1700, KS_OPT(predictResult)},
        {Kind::Check, 1701, KS_OPT(openingInStatus)},
        {Kind::Check, 1705, KS_OPT(predictionInStatus)},
        {Kind::Check, 1702, KS_OPT(panelFlags)},
        {Kind::Check, 1703, KS_OPT(extendedHints)},
        {Kind::Check, 1707, KS_OPT(extendedInfo)},
        {Kind::Check, 1708, KS_OPT(autoSingleMove)},
        {Kind::Check, 1709, KS_OPT(hintExtendedBook)},
        {Kind::Check, 1704, KS_OPT(hintExtendedEval)},
        {Kind::Unsigned, 1278, KS_OPT(candidateSeconds), 1, 999},
    };
    return std::make_unique<CPageOptionHint>(
        &kHintTemplate, work, context, std::move(f),
        std::vector<SpinRange>{
            {1359, 1, 60}, {1360, 1, 60}, {1363, 0, 60}, {1364, 0, 60}, {1362, 0, 60}, {1365, 0, 60}, {1355, 1, 999}});
}

class CPageOptionGame : public COptionPage {
public:
    using COptionPage::COptionPage;
    // All four boxes share one handler, since Enable works out the state of every dependent
    // control anew from all of them.
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CPageOptionGame>(COptionPage::GetMessageMap())
                                          .Clicked(optid::GAME_HUMAN_LIMIT, &CPageOptionGame::OnSwitch)
                                          .Clicked(optid::GAME_COMPUTER_LIMIT, &CPageOptionGame::OnSwitch)
                                          .Clicked(optid::GAME_FIT, &CPageOptionGame::OnSwitch)
                                          .Clicked(optid::GAME_SERIES, &CPageOptionGame::OnSwitch);
        return &map;
    }

protected:
    void Load() override {
        // One number stands behind two boxes: any value but 0 ticks the computer's limit, and
        // kComputerLimitFit ticks the fit box.
        computerLimit_ = values_.limitComputerTime != 0;
        fit_ = values_.limitComputerTime == kComputerLimitFit;
        // Bit 0 is the result check and bit 1 the change of sides, so a value of 2 ticks only the
        // second box.
        resultCheck_ = values_.seriesFlags & 1;
        swapSides_ = (values_.seriesFlags >> 1) & 1;
    }
    void AfterLoad() override { Enable(); }
    // These four boxes go through members instead of the field table, because Store combines each
    // pair of them into one number.
    void ExchangeMore(CDataExchange* pDX) override {
        DDX_Check(pDX, optid::GAME_COMPUTER_LIMIT, computerLimit_);
        DDX_Check(pDX, optid::GAME_FIT, fit_);
        DDX_Check(pDX, 1184, resultCheck_);
        DDX_Check(pDX, 1185, swapSides_);
    }
    void Store() override {
        // The fit box counts only while the limit box is ticked. A tick left in it while it is
        // disabled is dropped here.
        work_.limitComputerTime = !computerLimit_ ? kComputerLimitOff : fit_ ? kComputerLimitFit : kComputerLimitOn;
        work_.seriesFlags = (resultCheck_ ? 1 : 0) | (swapSides_ ? 2 : 0);
    }

private:
    // Reads the boxes from the screen and not from the members, so the result is right even when
    // UpdateData stopped at a bad number. Each edit is switched together with its spin, and the
    // fit box follows the computer's limit.
    void Enable() {
        const bool human = IsDlgButtonChecked(optid::GAME_HUMAN_LIMIT) != 0;
        const bool computer = IsDlgButtonChecked(optid::GAME_COMPUTER_LIMIT) != 0;
        const bool series = IsDlgButtonChecked(optid::GAME_SERIES) != 0;
        EnableItem(optid::GAME_HUMAN_MINUTES, human);
        EnableItem(1355, human);
        EnableItem(optid::GAME_COMPUTER_MINUTES, computer);
        EnableItem(1356, computer);
        EnableItem(optid::GAME_FIT, computer);
        for (int id : {int(optid::GAME_COUNT), 1357, 1184, 1185}) EnableItem(id, series);
    }
    void OnSwitch() {
        UpdateData(true);
        Enable();
    }
    int computerLimit_ = 0, fit_ = 0, resultCheck_ = 0, swapSides_ = 0;
};

std::unique_ptr<COptionPage> MakeGamePage(OptionRecord& work, OptionsSheetContext& context) {
    // The numbers are checked in this order: games, then the two players' minutes.
    std::vector<Field> f = {
        {Kind::Check, optid::GAME_HUMAN_LIMIT, KS_OPT(limitHumanTime)},
        {Kind::Check, optid::GAME_SERIES, KS_OPT(seriesOn)},
        {Kind::Signed, optid::GAME_COUNT, KS_OPT(seriesGames), 1, 9999},
        {Kind::Signed, optid::GAME_HUMAN_MINUTES, KS_OPT(humanMinutes), 1, 9999},
        {Kind::Signed, optid::GAME_COMPUTER_MINUTES, KS_OPT(computerMinutes), 1, 9999},
        {Kind::Radio, 2191, KS_OPT(resumeMode), 0, 2},
    };
    return std::make_unique<CPageOptionGame>(&kGameTemplate, work, context, std::move(f),
                                             std::vector<SpinRange>{{1355, 1, 9999}, {1356, 1, 9999}, {1357, 1, 9999}});
}

// ---------------------------------------------------------------- command bar

const char16_t* const kKeyModes[] = {u"使用しない", u"ファンクションキーを使用", u"数字キーを使用", u"文字キーを使用"};
// One text for each entry of kKeyModes, in the same order; ShowKeyText uses keyMode as the index,
// 0 to 3.
const char16_t* const kKeyModeTexts[] = {
    u"アクセラレータ用にキーボードは割り当てません", u"[A-L] CTRL + F1-F12 / [M-X]+SHIFT / [Y-Z]+SHIFT+ALT",
    u"[A-J] CTRL + 1-0 / [K-T]+SHIFT / [U-Z]+SHIFT+ALT", u"[A-Z] CTRL + SHIFT + A-Z"};
// BuildLists cuts a longer menu at this length, so commands beyond it cannot be chosen.
constexpr size_t kMaxMenuEntries = 256;

// Writes into the working copy at every change; OK has nothing left to do.
class CPageOptionBar : public COptionPage {
public:
    using COptionPage::COptionPage;
    // The count is taken when its edit loses the focus and not at each key: on the way to 12 the
    // text reads 1 for a moment, and OnCount would then clear the separators of all buttons after
    // the first.
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CPageOptionBar>(COptionPage::GetMessageMap())
                                          .SelChange(optid::BAR_TARGET, &CPageOptionBar::ShowButton)
                                          .SelChange(optid::BAR_COMMAND, &CPageOptionBar::OnAssign)
                                          .Clicked(optid::BAR_SEPARATOR, &CPageOptionBar::OnSeparator)
                                          .KillFocus(optid::BAR_COUNT, &CPageOptionBar::OnCount)
                                          .SelChange(optid::BAR_KEYS, &CPageOptionBar::OnKeys);
        return &map;
    }
    // Replaces the base version, since the field table is empty and the handlers have already
    // written to work_. The count is still checked, so a bad one keeps the sheet open.
    BOOL OnApply() override { return UpdateData(true) ? TRUE : FALSE; }

protected:
    // Read from work_ and not from values_, because this page edits work_ directly and values_ is
    // just the state at opening.
    void Load() override { count_ = work_.buttonCount; }
    void ExchangeMore(CDataExchange* pDX) override {
        DDX_Text(pDX, optid::BAR_COUNT, count_);
        if (pDX->m_bFailed) return;
        DDV_MinMaxInt(pDX, count_, 1, kExtBarMaxButtons);
    }
    void AfterLoad() override {
        auto& keys = Item<CComboBox>(optid::BAR_KEYS);
        keys.ResetContent();
        for (const char16_t* k : kKeyModes) keys.AddString(k);
        keys.SetCurSel(work_.keyMode);
        // Ends with ShowButton, so the command, the separator box and both texts are filled for
        // the first button as well.
        BuildLists();
        ShowKeyText();
    }

private:
    void BuildLists() {
        auto& target = Item<CComboBox>(optid::BAR_TARGET);
        target.ResetContent();
        // The clamp keeps the names, and with them the index that ShowButton uses, within the
        // arrays of the record. i = 2 gives "ボタンC".
        for (int i = 0; i < std::clamp(work_.buttonCount, 0, kExtBarMaxButtons); ++i)
            target.AddString(u"ボタン" + std::u16string(1, char16_t(u'A' + i)));
        target.SetCurSel(0);
        // The list items hold indexes into table_, so the table and the command list must be
        // refilled together, as happens here.
        table_ = context_.menu ? context_.menu() : std::vector<MenuCommandEntry>{};
        if (table_.size() > kMaxMenuEntries) table_.resize(kMaxMenuEntries);
        auto& commands = Item<CComboBox>(optid::BAR_COMMAND);
        commands.ResetContent();
        for (size_t i = 0; i < table_.size(); ++i) {
            // Popups and separators take no place in the list, so list positions and table indexes
            // drift apart. With a popup at index 0 and commands at 1 and 2, list entry 0 carries
            // the item data 1.
            if (table_[i].popup || table_[i].separator) continue;
            const int at = commands.AddString(LabelText(table_[i].text));
            commands.SetItemData(at, intptr_t(i));
        }
        ShowButton();
    }
    void ShowButton() {
        const int b = Item<CComboBox>(optid::BAR_TARGET).GetCurSel();
        if (b < 0 || b >= kExtBarMaxButtons) return;
        CheckDlgButton(optid::BAR_SEPARATOR, work_.separators[b] ? 1 : 0);
        auto& commands = Item<CComboBox>(optid::BAR_COMMAND);
        // When the button's command is not in the list, the first entry is shown selected. work_
        // is not changed by that, and the texts below still belong to the stored command.
        int selected = commands.GetCount() > 0 ? 0 : -1;
        for (int i = 0; i < commands.GetCount(); ++i)
            if (table_[size_t(commands.GetItemData(i))].id == work_.commandIds[b]) {
                selected = i;
                break;
            }
        commands.SetCurSel(selected);
        ShowTexts(work_.commandIds[b]);
    }
    void ShowTexts(int id) {
        std::u16string text = context_.commandText ? context_.commandText(id) : std::u16string{};
        // Cut before the search, so a line feed beyond 256 units counts as missing.
        if (text.size() > 256) text.resize(256);
        // The text before the line feed is the description and the text after it the hint: "Starts
        // a game\nStart" puts "Start" into the hint. Without a line feed all of it is the
        // description and the hint is emptied.
        const size_t lf = text.find(u'\n');
        SetDlgItemText(optid::BAR_DESCRIPTION, text.substr(0, lf));
        SetDlgItemText(optid::BAR_TOOLTIP, lf == std::u16string::npos ? u"" : text.substr(lf + 1));
    }
    void OnAssign() {
        const int b = Item<CComboBox>(optid::BAR_TARGET).GetCurSel();
        auto& commands = Item<CComboBox>(optid::BAR_COMMAND);
        const int sel = commands.GetCurSel();
        // Without a chosen button or command there is nothing to assign, and -1 must not be used
        // as an index.
        if (b < 0 || sel < 0) return;
        const uint32_t id = table_[size_t(commands.GetItemData(sel))].id;
        // The record is changed at once, so switching to another button and back shows the new
        // command. Ids are kept in 16 bits.
        work_.commandIds[b] = uint16_t(id);
        ShowTexts(int(id));
    }
    void OnSeparator() {
        const int b = Item<CComboBox>(optid::BAR_TARGET).GetCurSel();
        if (b >= 0) work_.separators[b] = IsDlgButtonChecked(optid::BAR_SEPARATOR) ? 1 : 0;
    }
    void OnCount() {
        // A refused count leaves the record, the separators and the lists as they were.
        if (!UpdateData(true)) return;
        work_.buttonCount = count_;
        // Buttons beyond the new count lose their separators and come back without them if the
        // count is raised again. Their command ids are kept.
        for (int i = count_; i < kExtBarMaxButtons; ++i) work_.separators[i] = 0;
        // Rebuilding also sends the choice of button back to the first one.
        BuildLists();
    }
    void OnKeys() {
        work_.keyMode = Item<CComboBox>(optid::BAR_KEYS).GetCurSel();
        ShowKeyText();
    }
    void ShowKeyText() {
        // A mode outside 0 to 3, such as the -1 of a missing selection, has no text, so the old
        // one stays.
        if (work_.keyMode >= 0 && work_.keyMode < 4) SetDlgItemText(optid::BAR_KEYS_TEXT, kKeyModeTexts[work_.keyMode]);
    }

    int count_ = 0;
    std::vector<MenuCommandEntry> table_;
};

// ---------------------------------------------------------------- system and helpers

// The local player's face on white, scaled to the square.
class CFacePreviewWnd : public CCustomWnd {
public:
    // Keeps its own copy of the picture, so a later change in the player shows only after another
    // call.
    void SetPicture(const PlayerPicture& picture) {
        picture_ = picture;
        Invalidate();
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CFacePreviewWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CFacePreviewWnd::OnPaint);
        return &map;
    }

private:
    LRESULT OnPaint(WPARAM, LPARAM lp) {
        QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
        buffer.fill(Qt::white);
        const PlayerPicture& p = picture_;
        CBitmap face;
        uint32_t key = kNoKeyColor;
        // The pixels are used only if the size is valid and their number is exactly width times
        // height; otherwise the placeholder is drawn. The loop below runs over all pixels and
        // relies on this to stay inside the bitmap.
        if (p.kind >= 0 && PlayerPictureSizeValid(p.width, p.height) &&
            p.pixels.size() == size_t(p.width) * size_t(p.height)) {
            face.Create(p.width, p.height);
            // Drops the top byte and leaves the three colour bytes. The picture's id is what
            // FitOnWhite receives as the key colour; the placeholder goes with kNoKeyColor.
            for (size_t i = 0; i < p.pixels.size(); ++i) face.Data()[i] = p.pixels[i] & 0xFFFFFFu;
            key = uint32_t(p.id);
        } else {
            CBmpUtil::MakePlaceholder(&face);
        }
        CBitmap fitted;
        CBmpUtil::FitOnWhite(face, key, &fitted, buffer.width(), buffer.height());
        // Stops at the smaller of the two sizes in each direction, so neither the bitmap nor the
        // buffer is overrun.
        for (int y = 0; y < fitted.Height() && y < buffer.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(buffer.scanLine(y));
            // The top byte is the alpha of a 32-bit image; 0xFF makes the pixel opaque.
            for (int x = 0; x < fitted.Width() && x < buffer.width(); ++x) row[x] = 0xFF000000u | fitted.Pixel(x, y);
        }
        return 0;
    }
    PlayerPicture picture_;
};

// The position in this list is the stored priorityIndex. The clamps to 0..5 on this page belong to
// its six entries.
const char16_t* const kPriorities[] = {u"アイドルレベル", u"最低レベル", u"低レベル",
                                       u"通常レベル",     u"高レベル",   u"最高レベル"};

class CPageOptionSystem : public COptionPage {
public:
    using COptionPage::COptionPage;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CPageOptionSystem>(COptionPage::GetMessageMap())
                                          .Changed(optid::SYS_THREADS, &CPageOptionSystem::OnThreads)
                                          .Clicked(optid::SYS_LOGICAL, &CPageOptionSystem::OnLogical)
                                          .Clicked(optid::SYS_CHANGE_PICTURE, &CPageOptionSystem::OnPicture)
                                          .Clicked(optid::SYS_CLEAR_HISTORY, &CPageOptionSystem::OnClearHistory);
        return &map;
    }
    // After a successful OK the flag is cleared, so that later change notices no longer run the
    // thread rule. A refused OK leaves it set, because the page stays in use.
    BOOL OnApply() override {
        if (!COptionPage::OnApply()) return FALSE;
        initialised_ = false;
        return TRUE;
    }
    void OnCancel() override { initialised_ = false; }

protected:
    void Load() override {
        // Cleared before UpdateData(false) writes the thread count: the change notice of that edit
        // would otherwise run OnThreads in the middle of loading.
        initialised_ = false;
        handle_ = context_.human ? context_.human->handle : std::u16string{};
    }
    void ExchangeMore(CDataExchange* pDX) override {
        DDX_Text(pDX, optid::SYS_HANDLE, handle_);
        // Store cuts the name at the same 31 units.
        DDV_MaxChars(pDX, handle_, 31);
        if (pDX->m_bFailed) return;
        // The priority is not in the field table, so it passes through values_ here and Store
        // copies it to the record. The clamp turns a missing selection, -1, into 0.
        int priority = values_.priorityIndex;
        DDX_CBIndex(pDX, optid::SYS_PRIORITY, priority);
        if (pDX->m_bSaveAndValidate) values_.priorityIndex = std::clamp(priority, 0, 5);
    }
    void AfterLoad() override {
        auto& combo = Item<CComboBox>(optid::SYS_PRIORITY);
        combo.ResetContent();
        for (const char16_t* p : kPriorities) combo.AddString(p);
        // The list was still empty when UpdateData(false) ran ExchangeMore, so the selection has
        // to be made here, after filling it.
        combo.SetCurSel(std::clamp(values_.priorityIndex, 0, 5));
        preview_ = std::make_unique<CFacePreviewWnd>();
        AttachPicture(optid::SYS_PICTURE, *preview_);
        // The same rule as in OnThreads, which does nothing during loading: a single thread clears
        // and disables the HTT box.
        if (IntThreads() == 1) {
            CheckDlgButton(optid::SYS_HTT, 0);
            EnableItem(optid::SYS_HTT, false);
        }
        EnableThreads();
        ShowFace();
        // Set last, after every write to the controls, so that from here on only changes made on
        // the open page count.
        initialised_ = true;
    }
    void Store() override {
        work_.priorityIndex = values_.priorityIndex;
        // The name belongs to the player and not to the option record, so it is written there. The
        // player's profile text is cut to 63 units on the same occasion.
        if (context_.human) {
            context_.human->handle = handle_.substr(0, 31);
            if (context_.human->profile.size() > 63) context_.human->profile.resize(63);
        }
    }

private:
    // Unreadable text counts as 0, which the thread rule treats like any number other than 1.
    int IntThreads() const {
        bool ok = false;
        const int v = GetDlgItemInt(optid::SYS_THREADS, &ok);
        return ok ? v : 0;
    }
    // While the count follows the logical processors, the edit and its spin are both disabled.
    void EnableThreads() {
        const bool logical = IsDlgButtonChecked(optid::SYS_LOGICAL) != 0;
        EnableItem(optid::SYS_THREADS, !logical);
        EnableItem(1356, !logical);
    }
    void OnThreads() {
        if (!initialised_) return;
        initialised_ = false; // the write-back below changes the text again
        // Every field is read and a refused one reported; the rule goes on with the
        // count as typed all the same, a refused count included.
        const bool read = UpdateData(true);
        if (IntThreads() == 1) {
            // Cleared in values_ first, so that the UpdateData(false) below shows the box without
            // its tick.
            values_.hyperThreading = 0;
            // After a refusal only the box is written: the other fields would get
            // back the values they had before what was typed there.
            if (read)
                UpdateData(false);
            else
                CheckDlgButton(optid::SYS_HTT, 0);
            EnableItem(optid::SYS_HTT, false);
        } else {
            EnableItem(optid::SYS_HTT, true);
        }
        initialised_ = true;
    }
    void OnLogical() {
        UpdateData(true);
        EnableThreads();
    }
    void ShowFace() {
        if (preview_ && context_.human) preview_->SetPicture(context_.human->pictures[0]);
    }
    // The face is 64 units square; it keeps its top-left corner.
    void Resized(int width) override {
        // Sizes can arrive before AfterLoad has made the preview.
        if (!preview_ || !preview_->Widget()) return;
        const int side = PagePreviewSide(width, 64);
        // ApplyWidth has just moved the control, so its corner is already right for this width;
        // only the sides are replaced, to keep it square.
        const QRect at = preview_->Widget()->geometry();
        preview_->MoveWindow(at.left(), at.top(), side, side);
    }
    void OnPicture() {
        if (!context_.human) return;
        // The choice goes into the player's own picture at once and does not wait for OK. The
        // preview is drawn again only if a picture was chosen.
        if (ChoosePlayerPicture(context_.chooser, this, u"ビットマップ設定 - 「あなた」", DATAPATH_HUMAN_FACES, 0,
                                context_.human->pictures[0]))
            ShowFace();
    }
    void OnClearHistory() {
        // Without a history the count is 0, so the test count > 0 below also guards the pointer.
        // The question is asked even when there is nothing to clear.
        const int count = context_.history ? int(context_.history->entries.size()) : 0;
        CMyMessageBox box;
        const int answer =
            box.Show(u"", this, MsgIcon::Question,
                     Format(u"現在、戦歴は%d件保存されています。\n\n消去を実行しますか？", {count}), MB_YESNO);
        // Clears at once; cancelling the sheet afterwards does not bring the entries back.
        if (answer == IDYES && count > 0) ClearGameHistory(*context_.history);
    }

    // True only while the page is open and filled. OnThreads ignores change notices otherwise and
    // lowers the flag around its own write-back.
    bool initialised_ = false;
    std::u16string handle_;
    std::unique_ptr<CFacePreviewWnd> preview_;
};

std::unique_ptr<COptionPage> MakeSystemPage(OptionRecord& work, OptionsSheetContext& context) {
    // priorityIndex and the player's name are missing from this table because ExchangeMore and
    // Store carry them.
    std::vector<Field> f = {
        {Kind::Signed, optid::SYS_CACHE, KS_OPT(cacheMb), 0, 4096},
        {Kind::Signed, optid::SYS_THREADS, KS_OPT(threads), 1, 32},
        {Kind::Check, optid::SYS_COMPRESS, KS_OPT(compressedFiles)},
        {Kind::Check, optid::SYS_PASSWORD, KS_OPT(passwordSwitch)},
        {Kind::Check, optid::SYS_LOGICAL, KS_OPT(threadsFollowCpus)},
        {Kind::Check, optid::SYS_HTT, KS_OPT(hyperThreading)},
        {Kind::Unsigned, optid::SYS_DAYS, KS_OPT(historyDays), 1, 9999},
    };
    return std::make_unique<CPageOptionSystem>(&kSheetSystemTemplate, work, context, std::move(f),
                                               std::vector<SpinRange>{{1355, 0, 512}, {1356, 1, 16}, {1357, 1, 9999}});
}

class CPageOptionHelper : public COptionPage {
public:
    using COptionPage::COptionPage;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CPageOptionHelper>(COptionPage::GetMessageMap())
                                          .Clicked(optid::HELPER_BROWSE_BROWSER, &CPageOptionHelper::OnBrowser)
                                          .Clicked(optid::HELPER_BROWSE_PAINT, &CPageOptionHelper::OnPaint)
                                          .Clicked(optid::HELPER_BROWSE_SOUND, &CPageOptionHelper::OnSound);
        return &map;
    }

private:
    void Browse(int edit, std::u16string_view group, int dirEntry) {
        // A program on this system has no extension: the first filter lists the
        // files that may be run.
        CMyFileDialog dlg(true, u"", u"", OFN_HIDEREADONLY, u"実行ファイル|*|All Files (*.*)|*.*||");
        dlg.executableFilter = 1;
        dlg.title = LabelText(group);
        // The dialog starts in the folder remembered under dirEntry, and the path chosen there
        // updates the same entry. After a cancel neither the entry nor the edit changes.
        if (context_.initialDirs) dlg.initialDir = context_.initialDirs->GetInitialDir(dirEntry);
        if (dlg.DoModal() != IDOK) return;
        const std::u16string path = dlg.GetPathName();
        if (context_.initialDirs) context_.initialDirs->SetInitialDir(dirEntry, path);
        // Fills the edit alone. The path reaches the record on OK, through the Text field bound to
        // that edit.
        SetDlgItemText(edit, path);
    }
    // Each of the three programs has its own entry in the remembered folders, so browsing for one
    // does not move the starting folder of another.
    void OnBrowser() { Browse(optid::HELPER_BROWSER, u"Webブラウザ(&W)", 19); }
    void OnPaint() { Browse(optid::HELPER_PAINT, u"ビットマップ編集(&B)", 20); }
    void OnSound() { Browse(optid::HELPER_SOUND, u"サウンド編集(&S)", 21); }
};

std::unique_ptr<COptionPage> MakeHelperPage(OptionRecord& work, OptionsSheetContext& context) {
    // Text fields do not use the two limits, hence the zeros. 256 is the array length with its
    // terminator, so up to 255 units can be entered.
    std::vector<Field> f = {
        {Kind::Text, optid::HELPER_BROWSER, KS_OPT(browser), 0, 0, 256},
        {Kind::Text, optid::HELPER_URL, KS_OPT(webAddress), 0, 0, 256},
        {Kind::Text, optid::HELPER_PAINT, KS_OPT(paintProgram), 0, 0, 256},
        {Kind::Text, optid::HELPER_SOUND, KS_OPT(soundEditor), 0, 0, 256},
    };
    return std::make_unique<CPageOptionHelper>(&kHelperTemplate, work, context, std::move(f), std::vector<SpinRange>{});
}

} // namespace

// ---------------------------------------------------------------- the sheet

COptionsSheet::COptionsSheet(std::u16string caption, const OptionRecord& current, OptionsSheetContext& context,
                             CWnd* parent)
    : working_(current), context_(context) {
    // The order of these calls is the order of the tabs and gives the index kept in lastPage its
    // meaning. kOptionPageCount has to agree with the number of pages added.
    pages_.push_back(MakeSoundPage(working_, context_));
    pages_.push_back(MakeVoicePage(working_, context_));
    pages_.push_back(MakeVisualPage(working_, context_));
    pages_.push_back(MakeHintPage(working_, context_));
    pages_.push_back(MakeGamePage(working_, context_));
    // The tool bar page gets an empty field table, as its handlers write to the working copy
    // themselves.
    pages_.push_back(std::make_unique<CPageOptionBar>(&kBarTemplate, working_, context_, std::vector<Field>{},
                                                      std::vector<SpinRange>{{1356, 1, kExtBarMaxButtons}}));
    pages_.push_back(MakeSystemPage(working_, context_));
    pages_.push_back(MakeHelperPage(working_, context_));
    // A remembered index outside the pages is brought to the nearest valid one; without a place to
    // remember it the first page opens.
    const int start = context_.lastPage ? std::clamp(*context_.lastPage, 0, kOptionPageCount - 1) : 0;
    sheet_ = std::make_unique<CPropertySheet>(std::move(caption), parent, start);
    sheet_->SetResizable(true);
    // Every page takes effect on OK; there is nothing to apply before it.
    sheet_->HideApplyButton();
    // The sheet receives bare pointers; pages_ stays the owner.
    for (auto& p : pages_) sheet_->AddPage(p.get());
}

// The sheet goes first, while the pages it points to still exist, whatever the order of the
// members in the class.
COptionsSheet::~COptionsSheet() { sheet_.reset(); }

intptr_t COptionsSheet::DoModal() {
    const intptr_t result = sheet_->DoModal();
    // A negative index means that no page is active; the value noted by OnSetActive then stays.
    if (context_.lastPage && sheet_->GetActiveIndex() >= 0) *context_.lastPage = sheet_->GetActiveIndex();
    return result;
}

} // namespace settingsui
