#pragma once
// The analysis report dialog: the report of one analysed game (opening, phases,
// expectations, result and grade) and its sortable move list. A double click on
// a move asks the owner to show that position; the report stays open.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/gameplay/AnalysisReport.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

namespace gameplay {

class CDlgAnaReport : public ui::CDialog {
public:
    enum : int {
        IDC_OPENING_LABEL = 1924,
        IDC_OPENING_LINE = 2153,
        IDC_OPENING_MOVES = 2160,
        IDC_MIDDLE_LABEL = 1923,
        IDC_MIDDLE_EXPECT = 2158,
        IDC_MIDDLE_MOVES = 2154,
        IDC_END_LABEL = 1925,
        IDC_END_EXPECT = 2155,
        IDC_END_MOVES = 2159,
        IDC_RESULT_LABEL = 1926,
        IDC_RESULT = 2156,
        IDC_MOVES = 2041,
    };

    explicit CDlgAnaReport(ui::CWnd* parent = nullptr);

    // Where a double-clicked move goes: jump is called with the record index of
    // the move, posted, once the double click has been handled.
    void SetJump(std::function<void(int record)> jump) { jump_ = std::move(jump); }
    void SetReport(AnalysisReportInput input, std::u16string caption);

    ui::BOOL OnInitDialog() override;
    void DestroyWindow() override;
    const ui::MessageMap* GetMessageMap() const override;

    const AnalysisReport& Report() const { return report_; }
    // The record index shown in a list row (rows in view order).
    int RecordAtRow(int row) const;
    // The dialog's scale: its client width over the width its columns are laid
    // out for.
    double Scale() const { return scale_; }

private:
    void BuildReport();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    // The list's columns for a client width of the dialog.
    void SizeColumns(int width);
    void OnColumnClick(ui::NmHdr& nm);
    void OnDoubleClick(ui::NmHdr& nm);

    AnalysisReportInput input_;
    AnalysisReport report_;
    std::vector<ReportMove> byRecord_; // indexed by the record index
    std::u16string caption_;
    std::function<void(int record)> jump_;
    std::array<bool, 8> descending_{};
    int sortColumn_ = 0;
    bool initialised_ = false;
    double scale_ = 1.0;
    ui::CScaledLayout layout_;
};

} // namespace gameplay
