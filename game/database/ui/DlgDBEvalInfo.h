#pragma once
// The calculation information of one database game: its best value, its grade,
// the best-move completion and the perfect-move replacement, each with the
// numbers it was made with. Opened from the game-entry dialog; the caller reads
// the members whatever the dialog's result (Cancel puts back what it found).
#include <string>

#include "platform/ui/Dialog.h"

struct GameEntry;

class CDlgDBEvalInfo : public ui::CDialog {
public:
    enum : int {
        IDC_BEST_MADE = 2079,
        IDC_GRADE_MADE = 2080,
        IDC_COMPLETED = 2181,
        IDC_REPLACED = 1130,
        IDC_BEST_EXACT = 1278,
        IDC_BEST_VALUE = 1417,
        IDC_GRADE_DEPTH = 1418,
        IDC_GRADE_EXACT = 1279,
        IDC_GRADES = 1280,
        IDC_COMPLETION_MOVES = 1281,
        IDC_REPLACE_EXACT = 1282,
        IDC_BEST_EXACT_SPIN = 1355,
        IDC_BEST_VALUE_SPIN = 1356,
        IDC_GRADE_DEPTH_SPIN = 1357,
        IDC_GRADE_EXACT_SPIN = 1358,
        IDC_COMPLETION_SPIN = 1360,
        IDC_REPLACE_SPIN = 1361,
    };

    explicit CDlgDBEvalInfo(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    struct Values {
        int grades = 0; // both players bits 4-5, black 2-3, white 0-1
        int bestValueMade = 0;
        int gradeMade = 0;
        int completed = 0;
        int replaced = 0;
        int bestExactEmpties = 1;
        int bestValue = 0;
        int gradeDepth = 0;
        int gradeExactEmpties = 0;
        int movesBeforeCompletion = 0;
        int replaceExactEmpties = 1;
    };
    Values values;

    // Writes the values into bytes 17 to 23 of a game; the bits that belong to
    // nothing here stay as they are.
    void WriteTo(GameEntry& e) const;

private:
    void UpdateControls();
    void ReadControls();
    void OnBestValueCheck();
    void OnGradeCheck();
    void OnCompletedCheck();
    void OnReplacedCheck();

    Values saved_;
    std::u16string letters_;
};

// The grade letters ("ABD") of the 6-bit grades, and back; false for a text that
// is not three letters A to D.
std::u16string GradeLetters(int grades);
bool ParseGradeLetters(const std::u16string& text, int& grades);
