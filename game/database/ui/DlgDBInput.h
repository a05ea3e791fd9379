#pragma once
// The entry of a database game: its date and time, the players' names and the
// remark, and through a second dialog its calculation information. With the
// multi-game flag it edits several games at once: check boxes choose which items
// change.
#include <cstdint>
#include <string>

#include "game/database/ui/DlgDBEvalInfo.h"
#include "platform/ui/Dialog.h"

class CDlgDBInput : public ui::CDialog {
public:
    enum : int {
        IDC_YEAR = 1418,
        IDC_MONTH = 1280,
        IDC_DAY = 1281,
        IDC_HOUR = 2349,
        IDC_MINUTE = 2351,
        IDC_SECOND = 2350,
        IDC_YEAR_SPIN = 2352,
        IDC_MONTH_SPIN = 2353,
        IDC_DAY_SPIN = 2354,
        IDC_HOUR_SPIN = 2355,
        IDC_MINUTE_SPIN = 2356,
        IDC_SECOND_SPIN = 2357,
        IDC_BLACK = 1278,
        IDC_REMARK = 1417,
        IDC_WHITE = 1279,
        IDC_HEADING = 1848,
        IDC_CHANGE_DATE = 1850,
        IDC_CHANGE_BLACK = 1849,
        IDC_CHANGE_WHITE = 1588,
        IDC_CHANGE_REMARK = 1589,
        IDC_CHANGE_CALC = 1590,
        IDC_CALC_INFO = 2359,
    };

    explicit CDlgDBInput(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // The date fields from a time stamp (local time), and back (local time,
    // daylight saving off; out-of-range days roll over into the next month).
    // OK refuses fields whose time a game's 32-bit date cannot hold, so that
    // GetTime after OK never gives a wrapped value.
    void SetTime(int32_t stamp);
    int32_t GetTime() const;

    // The font of the name and remark edits, when a family is given (the caller's
    // list font).
    std::u16string nameFontFamily;
    int nameFontHeight = 0;
    int multiGame = 0;
    std::u16string caption;
    std::u16string heading;
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::u16string black, white, remark; // at most 31 characters each
    int changeDate = 1, changeBlack = 1, changeWhite = 1, changeRemark = 1, changeCalc = 0;
    CDlgDBEvalInfo evalInfo;

private:
    void UpdateControls();
    void OnCalcInfo();
};
