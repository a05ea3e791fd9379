#pragma once
// The search conditions of the game database: which item conditions apply and how
// they combine, how the list shows its games and the depths of the batch jobs;
// each item condition has a detail dialog (date range, name lists, game state,
// score and best-value ranges, grades) whose OK writes the record at once.
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "platform/ui/Dialog.h"

namespace dbui {

class CDlgBaseCond : public ui::CDialog {
public:
    enum : int {
        IDC_USE_DATE = 1673,
        IDC_USE_BLACK = 1674,
        IDC_USE_WHITE = 1675,
        IDC_USE_STATE = 1591,
        IDC_USE_SCORE = 1185,
        IDC_USE_BEST = 1590,
        IDC_USE_GRADE = 2080,
        IDC_USE_REMARK = 1589,
        IDC_OR = 1984,
        IDC_AND = 1953,
        IDC_NEGATE = 2068,
        IDC_MAX_LISTED = 1417,
        IDC_MAX_SPIN = 1355,
        IDC_REGISTRATION = 1995,
        IDC_LATIN = 1587,
        IDC_NORMALIZE = 1739,
        IDC_DEPTH = 1573,
        IDC_DEPTH_SPIN = 1359,
        IDC_EXACT = 1278,
        IDC_EXACT_SPIN = 1356,
        IDC_UPDATE = 1966,
        IDC_SET_DATE = 1977,
        IDC_SET_BLACK = 1978,
        IDC_SET_WHITE = 1979,
        IDC_SET_STATE = 1985,
        IDC_SET_SCORE = 1982,
        IDC_SET_BEST = 1983,
        IDC_SET_GRADE = 1980,
        IDC_SET_REMARK = 1981,
    };
    explicit CDlgBaseCond(CGameDatabase& db, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void UpdateButtons();
    void OnUseClicked();
    void OnSetDate();
    void OnSetBlack();
    void OnSetWhite();
    void OnSetState();
    void OnSetScore();
    void OnSetBest();
    void OnSetGrade();
    void OnSetRemark();
    void EditNames(int which, int useId);
    void EditRange(int useId, int32_t& lower, int32_t& upper);

    CGameDatabase& db_;
    SearchConditions c_; // the dialog's own copy of the record's fields
    int combine_ = 0;
};

class CDlgBaseTime : public ui::CDialog {
public:
    enum : int {
        IDC_TODAY = 1951,
        IDC_TWO_DAYS = 1952,
        IDC_WEEK = 1953,
        IDC_MONTH = 1954,
        IDC_DETAIL = 2069,
        IDC_FROM_YEAR = 1417,
        IDC_FROM_MONTH = 1278,
        IDC_FROM_DAY = 1279,
        IDC_FROM_HOUR = 1282,
        IDC_FROM_MINUTE = 1283,
        IDC_FROM_SECOND = 1284,
        IDC_TO_YEAR = 1418,
        IDC_TO_MONTH = 1280,
        IDC_TO_DAY = 1281,
        IDC_TO_HOUR = 1285,
        IDC_TO_MINUTE = 1286,
        IDC_TO_SECOND = 1287,
    };
    // One spin per edit, in the edits' order: the start's, then the end's.
    static constexpr int kFromSpins[6] = {1355, 1361, 1362, 1366, 1367, 1368};
    static constexpr int kToSpins[6] = {1363, 1364, 1365, 1369, 1370, 1371};
    explicit CDlgBaseTime(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string caption;
    int32_t dateFrom = 0;
    int32_t dateTo = 0;
    int period = 4;
    // The clock the period radios read (tests fix it).
    static void SetClock(time_t (*now)());

    std::array<int, 6> from{}; // year, month, day, hour, minute, second
    std::array<int, 6> to{};

private:
    void OnPeriod();
};

class CDlgBaseGame : public ui::CDialog {
public:
    explicit CDlgBaseGame(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    std::u16string caption;
    std::array<int, 8> allow{}; // standard, special, over, unfinished, completed, not, replaced, not
};

class CDlgBaseResult : public ui::CDialog {
public:
    enum : int { IDC_LOWER = 1417, IDC_UPPER = 1424 };
    explicit CDlgBaseResult(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    std::u16string caption;
    int lower = -64;
    int upper = 64;
};

class CDlgBaseGrade : public ui::CDialog {
public:
    explicit CDlgBaseGrade(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    std::u16string caption;
    std::array<int, 12> allow{}; // overall A-D, black A-D, white A-D
};

// The text of a check box up to its first "(": "スコア(&R)" -> "スコア".
std::u16string LabelText(std::u16string_view text);

} // namespace dbui
