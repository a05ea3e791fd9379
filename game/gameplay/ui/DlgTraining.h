#pragma once
// The small dialogs of the training and analysis commands: the opening and
// endgame training set-ups, the random-start settings and the conditions of the
// move analysis (the lookahead dialog is the document's). Each edits a copy of
// its values; the caller takes them over on OK.
#include <string>
#include <vector>

#include "game/document/ui/DlgEvalDeep.h"
#include "game/gameplay/PlayChoices.h"
#include "platform/ui/Dialog.h"

namespace gameplay {

class CDlgTrainS : public ui::CDialog {
public:
    enum : int {
        IDC_OPENING = 1276,
        IDC_FIRST_F5 = 1211,
        IDC_FIRST_E6 = 1212,
        IDC_FIRST_C4 = 1161,
        IDC_FIRST_D3 = 2192,
        IDC_SHOW_AFTER = 1127,
        IDC_SECONDS = 1417,
        IDC_SECONDS_SPIN = 1355,
        IDC_SHOW_ON_MISTAKE = 1129,
        IDC_RESTART = 2009
    };
    // openings: the name and the number of moves of every registered opening.
    CDlgTrainS(const gameplay::OpeningTrainingChoice& choice, std::vector<std::pair<std::u16string, int>> openings,
               std::u16string title);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    gameplay::OpeningTrainingChoice choice;
    // The text of a list entry as the settings keep it.
    static std::u16string EntryText(const std::u16string& name, int moves);

private:
    void OnShowAfterClick();

    std::vector<std::pair<std::u16string, int>> openings_;
    std::u16string title_;
    int entry_ = 0; // 0 the random choice, i + 1 opening i
    int first_ = 0, showAfter_ = 0, seconds_ = 0, showOnMistake_ = 0, restart_ = 0;
};

class CDlgTrainE : public ui::CDialog {
public:
    enum : int {
        IDC_SOURCE = 1276,
        IDC_EMPTIES = 1417,
        IDC_EMPTIES_SPIN = 1355,
        IDC_TARGET = 1419,
        IDC_TARGET_SPIN = 1357,
        IDC_TARGET_LABEL = 2193,
        IDC_SHOW_AFTER = 1127,
        IDC_SECONDS = 1418,
        IDC_SECONDS_SPIN = 1356,
        IDC_SHOW_ON_MISTAKE = 1129,
        IDC_RESTART = 2009
    };
    CDlgTrainE(const gameplay::EndgameTrainingChoice& choice, std::u16string title);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // The target disc difference is for positions the engine makes; the time
    // edit belongs to its check box.
    void UpdateControls();

    gameplay::EndgameTrainingChoice choice;

private:
    std::u16string title_;
    int source_ = 0, empties_ = 10, target_ = 0, showAfter_ = 0, seconds_ = 0, showOnMistake_ = 0, restart_ = 0;
};

class CDlgRandStart : public ui::CDialog {
public:
    enum : int {
        IDC_LOWER = 2365,
        IDC_LOWER_SPIN = 1788,
        IDC_UPPER = 1964,
        IDC_UPPER_SPIN = 1789,
        IDC_FIXED = 1587,
        IDC_SEQUENCE = 1421,
        IDC_REPEAT = 1419,
        IDC_REPEAT_SPIN = 1357
    };
    explicit CDlgRandStart(const gameplay::StartModeSettings& settings);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    // An upper bound below the lower one is refused with a warning; the dialog
    // stays open.
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    int repeat = 1, sequence = 0, fixed = 0, lower = 10, upper = 10;

private:
    void OnFixedClick();
};

// The simulation game: which computer player follows the database and how.
class CDlgSimulation : public ui::CDialog {
public:
    enum : int {
        IDC_PLAYER = 1277,
        IDC_MODE = 1276,
        IDC_FROM_CURRENT = 1587,
        IDC_STOP = 2225,
        IDC_MIN_GAMES = 1278,
        IDC_WIN_LOW = 1284,
        IDC_WIN_HIGH = 1285,
        IDC_LOSS_LOW = 1286,
        IDC_LOSS_HIGH = 1287,
        IDC_DRAW_LOW = 1288,
        IDC_DRAW_HIGH = 1289,
        IDC_WIN_WEIGHT = 1279,
        IDC_LOSS_WEIGHT = 1280,
        IDC_DRAW_WEIGHT = 1281
    };
    // side: the player chosen last (0 black, 1 white). blackIsComputer /
    // whiteIsComputer: when only one of them is a computer, it is the choice.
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

// The lookahead dialog is the one the book editor uses too.
using ::CDlgEvalDeep;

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
