#include "game/learning/ui/DlgErrGraph.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace learning_ui {

namespace {

using D = CDlgErrGraph;

// clang-format off
const DialogTemplate kErrGraphTemplate{
    315, u"評価誤差", 372, 208, 9,
    {
        {Ctl::Custom, D::IDC_GRAPH, u"", 24, 8, 340, 136},
        {Ctl::Static, D::IDC_Y_AXIS, u"Y軸:誤差の発生比率(%)", 24, 148, 150, 9},
        {Ctl::Static, D::IDC_X_AXIS, u"X軸:局面の評価誤差", 180, 148, 184, 9, kRightAlign},
        {Ctl::Radio, D::IDC_AVERAGE, u"全局面の平均誤差(&1)", 24, 164, 120, 10, kGroupStart},
        {Ctl::Radio, D::IDC_SPREAD, u"各局面の誤差分布(&2)", 24, 178, 120, 10},
        {Ctl::Static, -1, u"局面(&S)", 156, 179, 34, 9},
        {Ctl::Edit, D::IDC_MOVE, u"", 192, 177, 30, 12, kNumber},
        {Ctl::Spin, D::IDC_MOVE_SPIN, u"", 222, 177, 10, 12, kNone, D::IDC_MOVE},
        {Ctl::DefButton, IDOK, u"閉じる", 310, 186, 54, 14},
    }};
// clang-format on

const QColor kLine(0, 128, 0);
const QColor kTenthLine(0, 255, 255);

} // namespace

// ---- the picture

const MessageMap* CErrGraphWnd::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CErrGraphWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CErrGraphWnd::OnPaint);
    return &map;
}

bool CErrGraphWnd::Render(QImage& picture, const ErrorStatistics& stats, int mode, int move) {
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return false;
    move = std::clamp(move, 0, 59);
    if (mode == 0) {
        picture.fill(Qt::black);
        QPainter p(&picture);
        const double a = w / 60.0;
        for (int i = 0; i < 60; ++i) {
            p.setPen(i % 10 == 0 ? kTenthLine : kLine);
            p.drawLine(static_cast<int>(i * a), 0, static_cast<int>(i * a), h);
        }
        const double r = h / 32.0; // 32 discs span the height
        for (int e = 0; static_cast<int>(e * r) <= h; ++e) {
            p.setPen(e % 10 == 0 ? kTenthLine : kLine);
            const int y = h - static_cast<int>(e * r) - 1;
            p.drawLine(0, y, w - 1, y);
        }
        std::vector<QPoint> curve;
        for (int i = 0; i < 60; ++i) {
            double sum = 0, count = 0;
            for (int b = 0; b < 64; ++b) {
                sum += stats.errorSums[i][b];
                count += stats.positionCounts[i][b];
            }
            const double average = count > 0 ? sum / count : 0;
            // H - int(r x average) - 1; averages past 32 discs run off the top of
            // the picture (held far enough inside int).
            const double lift = std::min(1e6, r * average);
            curve.emplace_back(static_cast<int>(i * a), h - static_cast<int>(lift) - 1);
        }
        p.setPen(Qt::white);
        p.drawPolyline(curve.data(), static_cast<int>(curve.size()));
        return true;
    }
    double total = 0;
    for (int k = 0; k < 64; ++k) total += stats.positionCounts[move][k];
    if (total <= 0) return false;
    double share[64], top = 0;
    for (int k = 0; k < 64; ++k) {
        share[k] = 100 * stats.positionCounts[move][k] / total;
        top = std::max(top, share[k]);
    }
    picture.fill(Qt::black);
    QPainter p(&picture);
    const double e = w / 64.0;
    for (int i = 0; i < 64; ++i) {
        p.setPen(i % 10 == 0 ? kTenthLine : kLine);
        p.drawLine(static_cast<int>(i * e), 0, static_cast<int>(i * e), h);
    }
    // The largest bar reaches five sixths of the height.
    const double f = h * (5.0 / 6.0) / top;
    for (int n = 0; static_cast<int>(n * f) <= h; ++n) {
        p.setPen(n % 10 == 0 ? kTenthLine : kLine);
        const int y = h - static_cast<int>(n * f) - 1;
        p.drawLine(0, y, w - 1, y);
    }
    for (int k = 0; k < 64; ++k) {
        if (share[k] <= 0) continue;
        const int height = std::min(h, static_cast<int>(share[k] * f));
        p.fillRect(static_cast<int>(k * e + 1), h - height - 1, static_cast<int>(e - 2), height, Qt::white);
    }
    return true;
}

bool CErrGraphWnd::Draw(int mode, int move) {
    mode_ = mode;
    move_ = move;
    const Rect r = GetClientRect();
    if (picture_.size() != QSize(r.Width(), r.Height())) {
        picture_ = QImage(std::max(r.Width(), 1), std::max(r.Height(), 1), QImage::Format_RGB32);
        picture_.fill(Qt::black);
    }
    const bool drawn = Render(picture_, stats_, mode, move);
    Invalidate();
    return drawn;
}

LRESULT CErrGraphWnd::OnPaint(WPARAM, LPARAM lp) {
    QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
    // A new size draws the graph again at that size.
    if (picture_.size() != buffer.size()) {
        picture_ = QImage(buffer.size(), QImage::Format_RGB32);
        picture_.fill(Qt::black);
        Render(picture_, stats_, mode_, move_);
    }
    QPainter p(&buffer);
    p.drawImage(0, 0, picture_);
    return 0;
}

// ---- the dialog

CDlgErrGraph::CDlgErrGraph(CWnd* parent) : CDialog(&kErrGraphTemplate, parent) { SetResizable(true); }

void CDlgErrGraph::SetStatistics(const ErrorStatistics& stats) { graph_.SetStatistics(stats); }

const MessageMap* CDlgErrGraph::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgErrGraph>(CDialog::GetMessageMap())
                                      .Clicked(IDC_AVERAGE, &CDlgErrGraph::OnAverage)
                                      .Clicked(IDC_SPREAD, &CDlgErrGraph::OnSpread)
                                      .Changed(IDC_MOVE, &CDlgErrGraph::OnMoveChanged)
                                      .Message(WM_SIZE, &CDlgErrGraph::OnSize);
    return &map;
}

BOOL CDlgErrGraph::OnInitDialog() {
    ready_ = 0;
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    // Shown again, the dialog takes its graph window into its new place; the
    // data, the mode and the move stay.
    CWnd* place = GetDlgItem(IDC_GRAPH);
    if (graph_.Widget() && place && place->Widget()) {
        QWidget* holder = place->Widget();
        QWidget* w = graph_.Widget();
        w->setParent(holder->parentWidget());
        w->setGeometry(holder->geometry());
        w->show();
        holder->hide();
    } else {
        AttachPicture(IDC_GRAPH, graph_);
    }
    Item<CSpinButtonCtrl>(IDC_MOVE_SPIN).SetRange32(0, 59);
    mode_ = 0;
    CheckDlgButton(IDC_AVERAGE, 1);
    CheckDlgButton(IDC_SPREAD, 0);
    SetDlgItemInt(IDC_MOVE, move_);
    EnableItem(IDC_MOVE, false);
    EnableItem(IDC_MOVE_SPIN, false);
    layout_.Capture(Widget());
    PlaceGraph(GetClientRect().Width());
    DrawGraph();
    ready_ = 1;
    return TRUE;
}

// The controls keep their places scaled to the new size; the graph is drawn
// again at its new size.
LRESULT CDlgErrGraph::OnSize(WPARAM, LPARAM lp) {
    if (!ready_) return 0;
    layout_.Apply(int(lp & 0xFFFF), int((lp >> 16) & 0xFFFF));
    PlaceGraph(int(lp & 0xFFFF));
    DrawGraph();
    return 0;
}

// The graph keeps its proportions: (25, 10), 500 by 200, in parts of a client
// width of 543. It reaches no lower than the place the layout gives it, so that
// a dialog widened more than heightened keeps the axis text and the mode
// buttons below it in sight.
void CDlgErrGraph::PlaceGraph(int clientWidth) {
    const double s = clientWidth / 543.0;
    const int left = int(25 * s), top = int(10 * s);
    int height = int(200 * s);
    if (const QWidget* w = graph_.Widget()) height = std::min(height, w->geometry().bottom() + 1 - top);
    graph_.MoveWindow(left, top, std::max(1, int(500 * s)), std::max(1, height));
}

// The graph of the current mode with the axis texts of that graph. A move
// without positions draws nothing, and the axes keep naming what the picture
// still shows.
void CDlgErrGraph::DrawGraph() {
    if (!graph_.Draw(mode_, move_)) return;
    SetDlgItemText(IDC_X_AXIS, mode_ == 0 ? u"局面 (第1手目～第60手目) →" : u"評価誤差 (1石～64石以上) →");
    SetDlgItemText(IDC_Y_AXIS, mode_ == 0 ? u"↑平均誤差" : u"↑発生比率(%)");
}

// Reads the move field as the dialog's data exchange does: a number from 0 to
// 59 becomes the move; anything else brings the framework's message (no integer,
// or the range) and the move stays. The field is not written back.
bool CDlgErrGraph::ReadFields() {
    CDataExchange dx(this, true);
    int move = move_;
    DDX_Text(&dx, IDC_MOVE, move);
    DDV_MinMaxInt(&dx, move, 0, 59);
    if (dx.m_bFailed) return false;
    move_ = move;
    return true;
}

// A switch reads the fields and goes on with the move it has whatever the read
// says.
void CDlgErrGraph::OnAverage() {
    if (mode_ == 0) return;
    ReadFields();
    mode_ = 0;
    EnableItem(IDC_MOVE, false);
    EnableItem(IDC_MOVE_SPIN, false);
    DrawGraph();
}

void CDlgErrGraph::OnSpread() {
    if (mode_ == 1) return;
    ReadFields();
    mode_ = 1;
    EnableItem(IDC_MOVE, true);
    EnableItem(IDC_MOVE_SPIN, true);
    DrawGraph();
}

// A field that is no number from 0 to 59 is refused with the fields' message
// and draws nothing.
void CDlgErrGraph::OnMoveChanged() {
    if (!ready_) return;
    if (ReadFields() && mode_ == 1) DrawGraph();
}

void CDlgErrGraph::OnOK() {
    ready_ = 0;
    EndDialog(IDOK);
}

void CDlgErrGraph::OnCancel() {
    ready_ = 0;
    EndDialog(IDCANCEL);
}

} // namespace learning_ui
