#pragma once
// The design sheet's sound page: which sound each of the twelve program events
// plays and how the program waits for it, and the fourteen texts (Japanese and
// English) the spoken messages are made of. Sounds and texts can be tried out:
// an event's sound on a sound thread of the page's own, a text with a chosen voice.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/sound/Sound.h"
#include "game/sound/Tts.h"
#include "game/sound/ui/DlgWaveSelect.h"
#include "game/sound/ui/SoundPlaces.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScaledLayout.h"

constexpr int kSoundEvents = 12;
constexpr int kSoundTexts = 14;
constexpr int kSoundTextUnits = 128;

// The sound part of a design, as the page edits it.
struct ThemeSoundRef {
    int32_t* sound = nullptr;                       // [12] 0 own sound, k built-in sound k
    int32_t* wait = nullptr;                        // [12] -1 wait for the end, n >= 0 go on after n ms
    char16_t (*textsJa)[kSoundTextUnits] = nullptr; // [14]
    char16_t (*textsEn)[kSoundTextUnits] = nullptr; // [14]
};

struct SoundEventInfo {
    const char16_t* name; // the event combo text
    int row;              // its row of the data-path table
    int defaultWait;
};
extern const SoundEventInfo kSoundEventTable[kSoundEvents];
extern const char16_t* const kSoundTextNames[kSoundTexts];

class CPageThemeSound : public ui::CPropertyPage {
public:
    enum : int {
        IDC_EVENT = 1497,
        IDC_SOUND_TEST = 1440,
        IDC_CHOOSE = 1498,
        IDC_TEXT = 1529,
        IDC_SPEECH_TEST = 1503,
        IDC_JAPANESE = 1527,
        IDC_ENGLISH = 1528,
        IDC_VAR_JA = 1530,
        IDC_VAR_EN = 1531,
        IDC_VOICE = 1502,
        IDC_HEADER_ICON = 1687,
    };
    static constexpr unsigned WM_SOUND_TEST_END = 0x8001;

    // What survives closing and reopening the sheet.
    struct Selection {
        int event = 0;
        int text = 0;
        int voice = 0;
    };

    CPageThemeSound(ThemeSoundRef theme, SoundPlaces places, CTts* tts, Selection* selection,
                    CSound::OutFactory out = {});
    ~CPageThemeSound() override;

    // Fills in the variables of a text (language flag 1 Japanese, 0 English).
    std::function<std::u16string(int japanese, const std::u16string& text)> expandVariables;
    // Picks a variable to insert into a text ("%NAME%"); empty: the page's own
    // variable picker.
    std::function<std::u16string(int japanese)> pickVariable;
    // Where the sheet's index of this page is kept when the page comes to the front,
    // so that the next sheet opens on it (none: not kept).
    int32_t* lastPage = nullptr;

    ui::BOOL OnInitDialog() override;
    ui::BOOL OnApply() override;
    ui::BOOL OnSetActive() override;
    ui::BOOL OnKillActive() override;
    void OnCancel() override;
    void OnReset() override;
    void OnTimer(unsigned id) override;
    const ui::MessageMap* GetMessageMap() const override;

    bool SoundTestPlaying() const { return playing_; }
    bool SpeechTestRunning() const { return speaking_; }

private:
    void OnEventChange();
    void OnTextChange();
    void OnVoiceChange();
    void OnJapaneseChanged();
    void OnEnglishChanged();
    void OnSoundTest();
    void OnChoose();
    void OnSpeechTest();
    void OnVariableJa();
    void OnVariableEn();
    void InsertVariable(int japanese);
    ui::LRESULT OnSoundTestEnd(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void EndSoundTest();
    void StopSpeech();
    void StoreEdits();
    void ShowTexts();

    ThemeSoundRef theme_;
    SoundPlaces places_;
    CTts* tts_;
    Selection* selection_;
    CSound::OutFactory out_;
    bool textsDirty_ = false;
    bool playing_ = false;
    bool speaking_ = false;
    std::unique_ptr<CSound> testSound_;
    ui::CScaledLayout layout_;
};
