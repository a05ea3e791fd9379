/*
 * Edits the sounds and spoken texts of a theme on one property page, with test playback for both.
 * The selection_ struct holds the event, text slot and voice last chosen, and the handlers use it
 * to index the arrays in theme_. Edited texts reach theme_ through StoreEdits, when another slot
 * is chosen or on apply, while sound choices are written by the CDlgWaveSelect dialog. A sound
 * test lives in testSound_ until its posted end message arrives; a speech test is watched by a
 * timer.
 */
#include "game/sound/ui/PageThemeSound.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <algorithm>

#include "game/sound/ui/DlgSelectVar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidthScale.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

const SoundEventInfo kSoundEventTable[kSoundEvents] = {
    {u"プログラム起動", 4, -1}, {u"対局開始", 5, -1},       {u"対局中断", 6, 0},          {u"対局再開", 7, -1},
    {u"対局終了", 8, -1},       {u"プログラム終了", 9, -1}, {u"思考時間カウント", 10, 0}, {u"待ち時間カウント", 11, 0},
    {u"着手", 12, 0},           {u"通知一般", 13, -1},      {u"観客の歓声", 14, -1},      {u"観客の溜息", 15, -1},
};

// The position is the slot number in textsJa and textsEn, so the order must match the stored
// texts.
const char16_t* const kSoundTextNames[kSoundTexts] = {
    u"メッセージ: プログラム起動",
    u"メッセージ: 対局開始",
    u"メッセージ: 対局中断",
    u"メッセージ: 対局再開",
    u"メッセージ: 対局終了",
    u"メッセージ: プログラム終了",
    u"メッセージ: 手番時間経過",
    u"メッセージ: 着手",
    u"メッセージ: パス通知",
    u"語句: [先手]",
    u"語句: [後手]",
    u"語句: 朝の[挨拶]",
    u"語句: 昼の[挨拶]",
    u"語句: 夜の[挨拶]",
};

namespace {

// clang-format off
// The same size and header as the other pages of the design sheet: 235 by 200
// units, the icon, the description and a line under it. The header's icon is
// placed by its rule (OnSize); its template rectangle only holds its place.
const DialogTemplate kPageThemeSoundTemplate{
    206, u"サウンド", 235, 200, 9,
    {
        {Ctl::Icon, CPageThemeSound::IDC_HEADER_ICON, u"", 10, 7, 18, 15},
        {Ctl::Static, -1, u"プログラムで使用する効果音と音声の内容設定を行います。", 31, 10, 197, 9},
        {Ctl::HLine, -1, u"", 31, 22, 197, 2},
        {Ctl::Group, -1, u"効果音(&S)", 7, 26, 221, 32},
        {Ctl::DropList, CPageThemeSound::IDC_EVENT, u"", 13, 39, 106, 90},
        {Ctl::Button, CPageThemeSound::IDC_SOUND_TEST, u"テスト(&T)", 124, 38, 50, 13},
        {Ctl::Button, CPageThemeSound::IDC_CHOOSE, u"変更(&E)", 178, 38, 45, 13},
        {Ctl::Group, -1, u"音声(&V)", 7, 61, 221, 135},
        {Ctl::DropList, CPageThemeSound::IDC_TEXT, u"", 13, 74, 161, 90},
        {Ctl::Button, CPageThemeSound::IDC_SPEECH_TEST, u"テスト(&K)", 178, 73, 45, 13},
        // Each text edit takes the group's width, its label and variable button above it.
        {Ctl::Static, -1, u"日本語(&L)", 13, 95, 60, 9},
        {Ctl::Edit, CPageThemeSound::IDC_JAPANESE, u"", 13, 107, 210, 13},
        {Ctl::Button, CPageThemeSound::IDC_VAR_JA, u"変数(&M)", 178, 92, 45, 13},
        {Ctl::Static, -1, u"英語(&N)", 13, 128, 60, 9},
        {Ctl::Edit, CPageThemeSound::IDC_ENGLISH, u"", 13, 140, 210, 13},
        {Ctl::Button, CPageThemeSound::IDC_VAR_EN, u"変数(&O)", 178, 125, 45, 13},
        {Ctl::Static, -1, u"テスト用合成エンジン(&P)", 13, 161, 120, 9},
        {Ctl::DropList, CPageThemeSound::IDC_VOICE, u"", 13, 172, 210, 90},
    }};
// clang-format on

std::u16string Cut(std::u16string text) {
    // One unit of the slot is kept for the terminating zero, which leaves 127 UTF-16 units of
    // text.
    if (text.size() > size_t(kSoundTextUnits - 1)) text.resize(size_t(kSoundTextUnits - 1));
    return text;
}

// Clears the whole slot first, so that a shorter text leaves nothing of the longer one behind and
// is always followed by a zero.
void Store(char16_t (&slot)[kSoundTextUnits], const std::u16string& text) {
    std::u16string cut = Cut(text);
    std::fill(std::begin(slot), std::end(slot), u'\0');
    std::copy(cut.begin(), cut.end(), slot);
}

// Reads up to the first zero, or the full slot when there is none, and so never runs past the
// array.
std::u16string Text(const char16_t (&slot)[kSoundTextUnits]) {
    return std::u16string(slot, std::find(std::begin(slot), std::end(slot), u'\0'));
}

} // namespace

// tts may be null, which disables the speech controls. selection is used without a check and must
// be valid for the life of the page.
CPageThemeSound::CPageThemeSound(ThemeSoundRef theme, SoundPlaces places, CTts* tts, Selection* selection,
                                 CSound::OutFactory out)
    : CPropertyPage(&kPageThemeSoundTemplate), theme_(theme), places_(std::move(places)), tts_(tts),
      selection_(selection), out_(std::move(out)) {
    // A default that returns the text unchanged, so OnSpeechTest can call it without testing
    // whether one was set.
    expandVariables = [](int, const std::u16string& text) { return text; };
}

CPageThemeSound::~CPageThemeSound() {
    EndSoundTest();
    if (tts_) tts_->StopSpeaking();
}

const MessageMap* CPageThemeSound::GetMessageMap() const {
    static const MessageMap map = MapOf<CPageThemeSound>(CPropertyPage::GetMessageMap())
                                      .SelChange(IDC_EVENT, &CPageThemeSound::OnEventChange)
                                      .SelChange(IDC_TEXT, &CPageThemeSound::OnTextChange)
                                      .SelChange(IDC_VOICE, &CPageThemeSound::OnVoiceChange)
                                      .Changed(IDC_JAPANESE, &CPageThemeSound::OnJapaneseChanged)
                                      .Changed(IDC_ENGLISH, &CPageThemeSound::OnEnglishChanged)
                                      .Clicked(IDC_SOUND_TEST, &CPageThemeSound::OnSoundTest)
                                      .Clicked(IDC_CHOOSE, &CPageThemeSound::OnChoose)
                                      .Clicked(IDC_SPEECH_TEST, &CPageThemeSound::OnSpeechTest)
                                      .Clicked(IDC_VAR_JA, &CPageThemeSound::OnVariableJa)
                                      .Clicked(IDC_VAR_EN, &CPageThemeSound::OnVariableEn)
                                      .Message(WM_SOUND_TEST_END, &CPageThemeSound::OnSoundTestEnd)
                                      .Message(WM_SIZE, &CPageThemeSound::OnSize);
    return &map;
}

// The controls keep their places in proportion, as large as the client area holds
// them. The header's icon is placed as on every page of the sheet: 32 pixels square
// at (18, 14) at the page's own size, growing with the client width.
LRESULT CPageThemeSound::OnSize(WPARAM, LPARAM lp) {
    QWidget* page = Widget();
    // A size message may come before the controls exist; there is nothing to place then.
    if (!page || !GetDlgItem(IDC_HEADER_ICON)) return 0;
    const int width = LoWord(uintptr_t(lp)), height = HiWord(uintptr_t(lp));
    // Captured once per opening, against the template's size, so later sizes are scaled from the
    // original places and rounding does not build up. OnInitDialog discards the capture.
    if (!layout_.Captured()) layout_.Capture(page, DluX(Template()->width), DluY(Template()->height));
    layout_.ApplyFit(width, height);
    const WidthScale scale(width, DluX(Template()->width));
    // Moved after the layout pass, so that the icon's own rule decides its final place.
    GetDlgItem(IDC_HEADER_ICON)->MoveWindow(scale(18), scale(14), scale(32), scale(32));
    // The picture is drawn again at the icon's new size.
    Item<CStaticIcon>(IDC_HEADER_ICON)
        .SetIconFilling(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    return 0;
}

BOOL CPageThemeSound::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    layout_ = CScaledLayout{}; // the controls are new at every opening
    Item<CStaticIcon>(IDC_HEADER_ICON).SetIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    SetModified(false);
    textsDirty_ = false;
    // A choice beyond the built-in sounds present becomes the first one.
    for (int e = 0; e < kSoundEvents; ++e) {
        // The count includes the own sound as 0: with a count of 4 the choices 0 to 3 stand and 5
        // becomes 1. The correction goes into theme_ without marking the page as modified.
        int count = places_.count ? places_.count(kSoundEventTable[e].row) : 1;
        if (theme_.sound[e] >= count) theme_.sound[e] = 1;
    }
    auto& events = Item<CComboBox>(IDC_EVENT);
    for (const SoundEventInfo& e : kSoundEventTable) events.AddString(e.name);
    events.SetCurSel(selection_->event);

    auto& voices = Item<CComboBox>(IDC_VOICE);
    const int voiceCount = tts_ ? tts_->GetVoiceCount() : 0;
    for (int i = 0; i < voiceCount; ++i) voices.AddString(tts_->GetVoiceName(i));
    // The remembered voice may come from a time when more voices were installed; the first one is
    // taken then.
    if (selection_->voice >= voiceCount) selection_->voice = 0;
    if (voiceCount > 0) voices.SetCurSel(selection_->voice);
    // Without a voice there is nothing to speak with.
    EnableItem(IDC_SPEECH_TEST, voiceCount > 0);
    EnableItem(IDC_VOICE, voiceCount > 0);

    // Forces a terminator into the last unit of each slot, whatever the theme brought along.
    for (int t = 0; t < kSoundTexts; ++t) {
        theme_.textsJa[t][kSoundTextUnits - 1] = 0;
        theme_.textsEn[t][kSoundTextUnits - 1] = 0;
    }
    auto& texts = Item<CComboBox>(IDC_TEXT);
    for (const char16_t* name : kSoundTextNames) texts.AddString(name);
    ShowTexts();
    playing_ = false;
    speaking_ = false;
    SetDlgItemText(IDC_SOUND_TEST, u"テスト(&T)");
    return TRUE;
}

// Shows the slot in selection_->text, which must be set beforehand: the change handlers compare
// the edits with that slot, so filling them with its own text does not count as a change.
void CPageThemeSound::ShowTexts() {
    const int slot = selection_->text;
    SetDlgItemText(IDC_JAPANESE, Text(theme_.textsJa[slot]));
    SetDlgItemText(IDC_ENGLISH, Text(theme_.textsEn[slot]));
    Item<CComboBox>(IDC_TEXT).SetCurSel(slot);
}

// Writes both languages into the slot in selection_->text. It has to run before that number
// changes, or the texts would land in the wrong slot.
void CPageThemeSound::StoreEdits() {
    const int slot = selection_->text;
    Store(theme_.textsEn[slot], GetDlgItemText(IDC_ENGLISH));
    Store(theme_.textsJa[slot], GetDlgItemText(IDC_JAPANESE));
}

// Compares with the stored text after cutting, so characters beyond the limit are no change.
// Typing the old text again does not clear the flags.
void CPageThemeSound::OnJapaneseChanged() {
    if (Cut(GetDlgItemText(IDC_JAPANESE)) != Text(theme_.textsJa[selection_->text])) {
        SetModified(true);
        textsDirty_ = true;
    }
}

void CPageThemeSound::OnEnglishChanged() {
    if (Cut(GetDlgItemText(IDC_ENGLISH)) != Text(theme_.textsEn[selection_->text])) {
        SetModified(true);
        textsDirty_ = true;
    }
}

// The order matters: the edits are saved under the old slot, then the slot moves, then the new
// texts are shown. With no selection the old slot is simply shown again.
void CPageThemeSound::OnTextChange() {
    StoreEdits();
    int sel = Item<CComboBox>(IDC_TEXT).GetCurSel();
    if (sel >= 0) selection_->text = sel;
    ShowTexts();
}

// With nothing selected, the list is put back on the remembered event.
void CPageThemeSound::OnEventChange() {
    int sel = Item<CComboBox>(IDC_EVENT).GetCurSel();
    if (sel >= 0) selection_->event = sel;
    Item<CComboBox>(IDC_EVENT).SetCurSel(selection_->event);
}

void CPageThemeSound::OnVoiceChange() {
    int sel = Item<CComboBox>(IDC_VOICE).GetCurSel();
    if (sel >= 0) selection_->voice = sel;
}

void CPageThemeSound::OnChoose() {
    const int e = selection_->event;
    // The chooser gets pointers straight into theme_ and writes through them only on OK.
    CDlgWaveSelect chooser(places_, this, out_);
    chooser.SetParams(std::u16string(u"効果音設定 - ") + kSoundEventTable[e].name, kSoundEventTable[e].row,
                      &theme_.sound[e], &theme_.wait[e], kSoundEventTable[e].defaultWait);
    // textsDirty_ is set for a sound change too, because OnApply clears the modified mark only
    // when that flag is on.
    if (chooser.DoModal() == IDOK) {
        Item<CComboBox>(IDC_EVENT).SetCurSel(e);
        SetModified(true);
        textsDirty_ = true;
    }
}

// Works as a toggle. Stopping is only a request: playing_ and the button text change when
// WM_SOUND_TEST_END arrives, and the button is disabled until then so that no second click falls
// in between.
void CPageThemeSound::OnSoundTest() {
    if (playing_) {
        // The end message gives the button back.
        EnableItem(IDC_SOUND_TEST, false);
        if (testSound_) testSound_->RequestStop();
        return;
    }
    const int e = selection_->event;
    const std::u16string path = places_.path ? places_.path(kSoundEventTable[e].row, theme_.sound[e]) : u"";
    testSound_ = std::make_unique<CSound>(out_);
    // The end is posted instead of handled in the callback, as OnSoundTestEnd destroys testSound_,
    // which must not happen inside that object's own call.
    HWND hwnd = GetSafeHwnd();
    if (!testSound_->Play(
            path.c_str(), [hwnd] { ui::PostMessage(hwnd, WM_SOUND_TEST_END); }, false)) {
        // Nothing plays and no end will come: the page stays idle.
        testSound_.reset();
        return;
    }
    SetDlgItemText(IDC_SOUND_TEST, u"停止(&T)");
    playing_ = true;
}

// Ends a test at once and frees its CSound; without one it does nothing, so it can be called on
// every way out. It touches neither playing_ nor the button: OnSoundTestEnd and OnKillActive reset
// those.
void CPageThemeSound::EndSoundTest() {
    if (testSound_) {
        testSound_->Abort();
        testSound_->Quit();
        testSound_.reset();
    }
}

LRESULT CPageThemeSound::OnSoundTestEnd(WPARAM, LPARAM) {
    EndSoundTest();
    SetDlgItemText(IDC_SOUND_TEST, u"テスト(&T)");
    playing_ = false;
    EnableItem(IDC_SOUND_TEST, true);
    return 0;
}

// Silences the engine only. The button text and speaking_ are reset by OnSpeechTest or, once
// IsSpeaking turns false, by the next timer tick.
void CPageThemeSound::StopSpeech() {
    if (tts_) tts_->StopSpeaking();
}

// A second click stops the speech. The text is taken from the edit, not from theme_, so unsaved
// typing can be heard; each failing step returns before the button changes.
void CPageThemeSound::OnSpeechTest() {
    UpdateData(true);
    if (speaking_) {
        StopSpeech();
        SetDlgItemText(IDC_SPEECH_TEST, u"テスト(&K)");
        speaking_ = false;
        KillTimer(0);
        return;
    }
    if (!tts_) return;
    // The voice is found again by its displayed name, and the engine's own number for it is used
    // from here on.
    const std::u16string name = Item<CComboBox>(IDC_VOICE).GetLBText(Item<CComboBox>(IDC_VOICE).GetCurSel());
    const int voice = tts_->FindVoice(name);
    if (!tts_->SelectVoice(voice)) return;
    // The voice's language picks the edit: a Japanese voice speaks the Japanese text, any other
    // the English one. The same choice goes to expandVariables as 1 or 0.
    const bool japanese = tts_->GetVoiceLanguage(voice) == kLanguageJapanese;
    const std::u16string text = Cut(GetDlgItemText(japanese ? IDC_JAPANESE : IDC_ENGLISH));
    std::u16string spoken = expandVariables(japanese ? 1 : 0, text);
    // Expansion can make the text longer than the edit allows, hence a second limit of 511 units.
    if (spoken.size() > 511) spoken.resize(511);
    if (!tts_->Speak(spoken)) return;
    SetDlgItemText(IDC_SPEECH_TEST, u"停止(&K)");
    speaking_ = true;
    // Speech reports its end by polling: every 100 ms OnTimer asks whether the engine still
    // speaks.
    SetTimer(0, 100);
}

// Ignores other timers and waits while speech goes on. The first tick after the end stops the
// timer and turns the button back into a test button.
void CPageThemeSound::OnTimer(unsigned id) {
    if (id != 0 || (tts_ && tts_->IsSpeaking())) return;
    KillTimer(0);
    if (speaking_) {
        SetDlgItemText(IDC_SPEECH_TEST, u"テスト(&K)");
        speaking_ = false;
    }
}

// Puts a variable into one of the two edits, the Japanese one for a nonzero argument. A cancelled
// dialog or an empty result changes nothing.
void CPageThemeSound::InsertVariable(int japanese) {
    std::u16string v;
    if (pickVariable) {
        // What the callback returns is inserted as it is, so it must bring its own percent signs;
        // the dialog's keyword gets them below.
        v = pickVariable(japanese);
    } else {
        CDlgSelectVar picker(this);
        AddEventTextVariables(picker);
        if (picker.DoModal() != IDOK) return;
        v = u"%" + picker.Keyword(picker.selected) + u"%";
    }
    if (v.empty()) return;
    // Straight into the edit at the caret (over a selection): the user's clipboard
    // is left alone. The text keeps its limit of 127 characters.
    const int edit = japanese ? IDC_JAPANESE : IDC_ENGLISH;
    Item<CEdit>(edit).ReplaceSel(v);
    const std::u16string text = GetDlgItemText(edit);
    // The cut takes the end of the whole text, not the inserted part: 120 units plus a variable of
    // 10 make 130, and the last 3 are dropped.
    if (text.size() > size_t(kSoundTextUnits - 1)) SetDlgItemText(edit, Cut(text));
}

void CPageThemeSound::OnVariableJa() { InsertVariable(1); }

void CPageThemeSound::OnVariableEn() { InsertVariable(0); }

// Both tests are stopped first. The edits are stored only if something changed; the slot shown is
// enough, since OnTextChange saved the others when they were left.
BOOL CPageThemeSound::OnApply() {
    EndSoundTest();
    StopSpeech();
    if (textsDirty_) {
        StoreEdits();
        SetModified(false);
        textsDirty_ = false;
    }
    return TRUE;
}

// Notes the sheet's active page for the owner, if it gave a place for it, so the index outlives
// the sheet.
BOOL CPageThemeSound::OnSetActive() {
    if (lastPage && GetSheet()) *lastPage = GetSheet()->GetActiveIndex();
    return CPropertyPage::OnSetActive();
}

// The button is reset here directly, without waiting for the end message, so the page is idle when
// it is shown again.
BOOL CPageThemeSound::OnKillActive() {
    EndSoundTest();
    if (playing_) {
        playing_ = false;
        SetDlgItemText(IDC_SOUND_TEST, u"テスト(&T)");
        EnableItem(IDC_SOUND_TEST, true);
    }
    return CPropertyPage::OnKillActive();
}

// Stops both tests and stores nothing: text still only in the edits is dropped.
void CPageThemeSound::OnReset() {
    EndSoundTest();
    StopSpeech();
}

void CPageThemeSound::OnCancel() {
    EndSoundTest();
    StopSpeech();
    CPropertyPage::OnCancel();
}
