#pragma once
// The small dialogs of the training and analysis commands: the opening and
// endgame training set-ups, the random-start settings, the lookahead depth and
// precision, and the conditions of the move analysis. Each edits a copy of its
// values; the caller takes them over on OK.
#include <string>
#include <vector>

#include "game/gameplay/PlayChoices.h"
#include "platform/ui/Dialog.h"

namespace gameplay {

class CDlgTrainS : public ui::CDialog {
public:
    enum : int {
        IDC_OPENING = 1601,
        IDC_FIRST_F5 = 1602,
        IDC_FIRST_E6,
        IDC_FIRST_C4,
        IDC_FIRST_D3,
        IDC_SHOW_AFTER = 1606,
        IDC_SECONDS = 1607,
        IDC_SHOW_ON_MISTAKE = 1608,
        IDC_RESTART = 1609
    };
    // openings: the name and the number of moves of every registered opening.
    CDlgTrainS(const gameplay::OpeningTrainingChoice& choice, std::vector<std::pair<std::u16string, int>> openings,
               std::u16string title);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    gameplay::OpeningTrainingChoice choice;
    // The text of a list entry as the settings keep it.
    static std::u16string EntryText(const std::u16string& name, int moves);

private:
    std::vector<std::pair<std::u16string, int>> openings_;
    std::u16string title_;
    int entry_ = 0; // 0 the random choice, i + 1 opening i
    int first_ = 0, showAfter_ = 0, seconds_ = 0, showOnMistake_ = 0, restart_ = 0;
};

class CDlgTrainE : public ui::CDialog {
public:
    enum : int {
        IDC_SOURCE = 1621,
        IDC_EMPTIES = 1622,
        IDC_TARGET = 1623,
        IDC_SHOW_AFTER = 1624,
        IDC_SECONDS = 1625,
        IDC_SHOW_ON_MISTAKE = 1626,
        IDC_RESTART = 1627
    };
    CDlgTrainE(const gameplay::EndgameTrainingChoice& choice, std::u16string title);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    gameplay::EndgameTrainingChoice choice;

private:
    std::u16string title_;
    int source_ = 0, empties_ = 10, target_ = 0, showAfter_ = 0, seconds_ = 0, showOnMistake_ = 0, restart_ = 0;
};

class CDlgRandStart : public ui::CDialog {
public:
    enum : int { IDC_REPEAT = 1641, IDC_FIXED = 1642, IDC_SEQUENCE = 1643, IDC_LOWER = 1644, IDC_UPPER = 1645 };
    explicit CDlgRandStart(const gameplay::StartModeSettings& settings);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    int repeat = 1, sequence = 0, fixed = 0, lower = 10, upper = 10;

private:
    void OnFixedClick();
};

// The simulation game: which computer player follows the database and how.
class CDlgSimulation : public ui::CDialog {
public:
    enum : int {
        IDC_BLACK = 1661,
        IDC_WHITE = 1662,
        IDC_MIN_GAMES = 1663,
        IDC_WIN_LOW = 1664,
        IDC_WIN_HIGH,
        IDC_DRAW_LOW,
        IDC_DRAW_HIGH,
        IDC_LOSS_LOW,
        IDC_LOSS_HIGH,
        IDC_WIN_WEIGHT = 1670,
        IDC_DRAW_WEIGHT,
        IDC_LOSS_WEIGHT,
        IDC_MODE = 1673,
        IDC_STOP = 1674,
        IDC_FROM_CURRENT = 1675
    };
    // blackIsComputer / whiteIsComputer: which players can be chosen.
    CDlgSimulation(const gameplay::SimulationSettings& settings, int side, bool fromCurrent, bool blackIsComputer,
                   bool whiteIsComputer);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    // A rate range whose highest value lies below its lowest is refused with a
    // warning; the dialog stays open.
    void OnOK() override;

    gameplay::SimulationSettings settings;
    int side = 0;
    bool fromCurrent = false;

private:
    bool black_, white_;
    int stop_ = 0, current_ = 0;
};

// Lookahead depth and pruning precision; the values stay for the next opening.
class CDlgEvalDeep : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1573, IDC_PRECISION = 1574 };
    CDlgEvalDeep();
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int depth = 8;
    int precisionEntry = 50;
    int precision = 50;
};

// The conditions of the move analysis; the values stay for the next analysis.
class CDlgMultiAnalize : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1279, IDC_EXACT_FROM = 1280 };
    CDlgMultiAnalize();
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    std::u16string caption;
    int depth = 8;
    int exactFrom = 20;
};

} // namespace gameplay
