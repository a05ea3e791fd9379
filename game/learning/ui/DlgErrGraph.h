#pragma once
// The evaluation error graph: how well the current weights predict the results of
// the learning games, as the average error at each of the 60 moves or as the
// spread of one move's positions over error sizes of 1 to 64 discs. Its data is
// the error statistics of the learning dialog's last check pass.
#include <QImage>

#include "game/learning/EvalStudy.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

namespace learning_ui {

// The graph picture. It is drawn again for each change of data, mode, move or
// size; a move without positions leaves the picture as it was.
class CErrGraphWnd : public ui::CCustomWnd {
public:
    void SetStatistics(const ErrorStatistics& stats) { stats_ = stats; }
    // Mode 0 the averages, 1 the spread of move (0..59); false when nothing was
    // drawn (a spread of a move without positions).
    bool Draw(int mode, int move);
    const QImage& Picture() const { return picture_; }
    const ui::MessageMap* GetMessageMap() const override;

    // Draws into picture (its size is the graph's); false (picture untouched) for
    // a distribution of a move without positions.
    static bool Render(QImage& picture, const ErrorStatistics& stats, int mode, int move);

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);

    ErrorStatistics stats_{};
    QImage picture_;
    int mode_ = 0;
    int move_ = 0;
};

class CDlgErrGraph : public ui::CDialog {
public:
    enum : int {
        IDC_GRAPH = 2144,
        IDC_X_AXIS = 2142,
        IDC_Y_AXIS = 2143,
        IDC_AVERAGE = 2141,
        IDC_SPREAD = 1843,
        IDC_MOVE = 1963,
        IDC_MOVE_SPIN = 1355,
    };

    explicit CDlgErrGraph(ui::CWnd* parent = nullptr);

    // Filled by the check pass; kept between showings.
    void SetStatistics(const ErrorStatistics& stats);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    CErrGraphWnd& Graph() { return graph_; }
    int Mode() const { return mode_; }

private:
    void OnAverage();
    void OnSpread();
    void OnMoveChanged();
    bool ReadFields();
    void DrawGraph();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void PlaceGraph(int clientWidth);

    CErrGraphWnd graph_;
    ui::CScaledLayout layout_;
    int mode_ = 0;
    int move_ = 0;
    int ready_ = 0;
};

} // namespace learning_ui
