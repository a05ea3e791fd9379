#pragma once
// Chooses the sound of one game event: a built-in sound or the event's own
// (extended) sound, with its format and length, a test playback, and the own
// sound loaded from a .wav file, recorded, or edited by the sound helper. Changes
// of the own sound are kept aside until OK; Cancel leaves the stored one as it was.
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "game/sound/Sound.h"
#include "game/sound/ui/DlgSndRec.h"
#include "game/sound/ui/SoundPlaces.h"
#include "platform/ui/Dialog.h"

class CDlgWaveSelect : public ui::CDialog {
public:
    enum : int {
        IDC_LIST = 1531,
        IDC_RATE = 1938,
        IDC_BITS = 1939,
        IDC_CHANNELS = 1940,
        IDC_TIME = 1941,
        IDC_TEST = 1440,
        IDC_LOAD = 1559,
        IDC_CAPTURE = 1534,
        IDC_EDIT = 1353,
        IDC_UPDATE = 1590,
        IDC_ASYNC = 1587,
        IDC_WAIT = 1937,
    };
    static constexpr unsigned WM_TEST_END = 0x8001;

    explicit CDlgWaveSelect(SoundPlaces places, ui::CWnd* parent = nullptr, CSound::OutFactory out = {},
                            CDlgSndRec::Devices recordDevices = {});
    ~CDlgWaveSelect() override;

    void SetParams(std::u16string title, int row, int* choice, int* wait, int defaultWait);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // The column of the list selection (0 = the own sound).
    int SelectedColumn() const;
    // The file the own sound is read from now: the pending change or the stored one.
    std::u16string OwnSoundPath() const;
    bool Playing() const { return playing_; }
    // Whether Edit could start the helper (tests replace the start).
    std::function<bool(const std::u16string& program, const std::u16string& file)> startHelper;

    // Refreshes the format texts and the enabled controls.
    void RefreshInfo();

private:
    void OnTest();
    void OnSelChange();
    void OnLoad();
    void OnCapture();
    void OnEditInHelper();
    void OnUpdate();
    ui::LRESULT OnTestEnd(ui::WPARAM, ui::LPARAM);
    bool TakeIntoPending(const std::u16string& wavFile);
    bool OwnSoundExists() const;
    bool ConfirmDiscardOwnSound();
    void Warn(std::u16string_view text);
    void SelectOwnSound();

    SoundPlaces places_;
    CSound::OutFactory out_;
    CDlgSndRec::Devices recordDevices_;
    std::u16string title_;
    int row_ = 4;
    int* choice_ = nullptr;
    int* wait_ = nullptr;
    int defaultWait_ = -1;
    int columns_ = 1;
    int async_ = 0;
    int waitValue_ = 0;
    bool playing_ = false;
    QTemporaryDir pendingFolder_; // holds the own sound until OK
    int pendingSerial_ = 0;
    std::u16string pending_;    // the pending own sound as a data file, empty when none
    std::u16string pendingWav_; // the same as plain WAV
    std::unique_ptr<CSound> sound_;
};
