/*
 * Runs the book editor dialog over book 0: a tree, a preview board, a list of missing moves, and
 * the commands on them. Short edits run on the user-interface thread; long ones run on job_
 * through StartJob or RunLeafJob and report back by WM_JOB, whose end report joins the thread and
 * enables the controls again. RebuildFrom renews the tree ids, so commands that return to a
 * position keep it as a MoveList, rebuild, reselect by that line and then call Refresh. modified_
 * and nodesDeleted_ record what happened, and OnOK or OnCancel turns them into a save, a reload or
 * nothing.
 */
#include "game/book/ui/DlgBookEdit.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <new>

#include "game/boardview/DlgMiniBoard.h"
#include "game/book/BookExchange.h"
#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/document/ui/DlgDataInfo.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/base/CodePage.h"
#include "platform/base/Event.h"
#include "platform/base/JobFailure.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Path.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/SearchMessages.h"

using namespace ui;

namespace bookui {

namespace {

// Report codes of the job thread (wParam of WM_JOB).
enum : int {
    JOBREPORT_REBUILD = 0,
    JOBREPORT_READ_FAILED = 1,
    JOBREPORT_WRITE_FAILED = 2,
    JOBREPORT_SCORE = 3,
    JOBREPORT_PRUNED = 4,
    JOBREPORT_LEAVES = 5,
    // Posted after a job's other report, so the tree is already rebuilt when the controls come
    // back.
    JOBREPORT_END = 100,
    JOBREPORT_PROTECTED = -1,
    JOBREPORT_ASK_PASSWORD = 200, // sent: the user-interface thread asks, 1 when given
};

// clang-format off
const DialogTemplate kBookEditTemplate{
    234, u"Book", 330, 250, 9,
    {
        {Ctl::Static, -1, u"局面(&S)", 174, 120, 30, 9},
        {Ctl::Edit, CDlgBookEdit::IDC_POSITION, u"", 206, 118, 117, 12},
        {Ctl::Button, CDlgBookEdit::IDC_GO, u"移動(&G)", 177, 134, 46, 14},
        {Ctl::Button, CDlgBookEdit::IDC_BACK, u"前へ(&P)", 227, 134, 46, 14},
        {Ctl::Button, CDlgBookEdit::IDC_SYNC, u"同期(&B)", 277, 134, 46, 14},
        {Ctl::Tree, CDlgBookEdit::IDC_TREE, u"", 7, 7, 160, 150},
        {Ctl::Group, 1925, u"スコア登録", 7, 160, 165, 58},
        {Ctl::Static, -1, u"対象(&C)", 12, 173, 30, 9},
        {Ctl::ListBox, CDlgBookEdit::IDC_TARGETS, u"", 44, 171, 38, 42},
        {Ctl::Button, CDlgBookEdit::IDC_EVALUATE, u"評価(&E)", 88, 171, 38, 14},
        {Ctl::Static, -1, u"スコア(&V)", 88, 190, 36, 9},
        {Ctl::Edit, CDlgBookEdit::IDC_SCORE, u"", 126, 188, 40, 12},
        {Ctl::Button, CDlgBookEdit::IDC_REGISTER, u"登録(&N)", 128, 171, 38, 14},
        {Ctl::Static, CDlgBookEdit::IDC_COUNTERS, u"Node:100000 Leaf:10000", 7, 222, 140, 9},
        {Ctl::Static, CDlgBookEdit::IDC_ACTIVITY, u"*****", 150, 222, 30, 9, kHidden},
        // The preview board's place at the template's size; CBookPreviewWnd::Place
        // puts it exactly.
        {Ctl::Custom, CDlgBookEdit::IDC_PREVIEW, u"", 171, 15, 120, 96},
        {Ctl::Group, 1923, u"整理", 178, 160, 145, 58},
        {Ctl::Static, -1, u"深さ(&D)", 183, 174, 40, 9},
        {Ctl::Edit, CDlgBookEdit::IDC_PRUNE_DEPTH, u"", 225, 172, 24, 12, kNumber},
        {Ctl::Spin, CDlgBookEdit::IDC_PRUNE_DEPTH_SPIN, u"", 249, 172, 8, 12, kNone, CDlgBookEdit::IDC_PRUNE_DEPTH},
        {Ctl::Static, -1, u"以上", 259, 174, 18, 9},
        {Ctl::Button, CDlgBookEdit::IDC_PRUNE_DEPTH_RUN, u"実行(&1)", 282, 171, 36, 14},
        {Ctl::Static, -1, u"スコア(&M)", 183, 196, 40, 9},
        {Ctl::Edit, CDlgBookEdit::IDC_THRESHOLD, u"", 225, 194, 24, 12},
        {Ctl::Spin, CDlgBookEdit::IDC_THRESHOLD_SPIN, u"", 249, 194, 8, 12, kNone, CDlgBookEdit::IDC_THRESHOLD},
        {Ctl::Static, -1, u"以下", 259, 196, 18, 9},
        {Ctl::Button, CDlgBookEdit::IDC_PRUNE_SCORE_RUN, u"実行(&2)", 282, 193, 36, 14},
        {Ctl::Button, CDlgBookEdit::IDC_INITIALISE, u"初期化(&I)", 7, 232, 44, 14},
        {Ctl::Button, CDlgBookEdit::IDC_ADD, u"追加(&A)", 55, 232, 44, 14},
        {Ctl::Button, CDlgBookEdit::IDC_OUTPUT, u"出力(&O)", 103, 232, 44, 14},
        {Ctl::DefButton, IDOK, u"OK", 220, 232, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 273, 232, 50, 14},
    }};
// clang-format on

// The ten command buttons, in the order they are enabled together.
constexpr int kCommandButtons[] = {CDlgBookEdit::IDC_EVALUATE,
                                   CDlgBookEdit::IDC_REGISTER,
                                   CDlgBookEdit::IDC_PRUNE_DEPTH_RUN,
                                   CDlgBookEdit::IDC_PRUNE_SCORE_RUN,
                                   CDlgBookEdit::IDC_GO,
                                   CDlgBookEdit::IDC_BACK,
                                   CDlgBookEdit::IDC_SYNC,
                                   CDlgBookEdit::IDC_INITIALISE,
                                   CDlgBookEdit::IDC_ADD,
                                   CDlgBookEdit::IDC_OUTPUT};

// The tree's context menu: a right click opens it at the mouse without making the
// item under it current (the menu acts on the selected node). The context-menu key
// is the dialog's key filter's (its release opens the menu at a fixed place in the
// tree): the toolkit's keyboard context-menu event, which comes with the press, is
// dropped. Installed on the tree and its viewport.
class BookTreeMenuInput : public QObject {
public:
    BookTreeMenuInput(QTreeWidget* tree, std::function<void(QPoint)> open)
        : QObject(tree), tree_(tree), open_(std::move(open)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Returning true swallows right-button presses, releases and double clicks before the
            // tree can move its current item; the menu itself comes from the separate ContextMenu
            // event.
            return watched == tree_->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        case QEvent::ContextMenu: {
            const auto* e = static_cast<QContextMenuEvent*>(event);
            if (e->reason() != QContextMenuEvent::Keyboard) open_(e->globalPos());
            return true;
        }
        default: return false;
        }
    }

private:
    QTreeWidget* tree_;
    std::function<void(QPoint)> open_;
};

// Calls pressed when the left button goes down on the tree, before the tree
// moves its selection for the press.
class BookTreeLeftPress : public QObject {
public:
    BookTreeLeftPress(QTreeWidget* tree, std::function<void()> pressed) : QObject(tree), pressed_(std::move(pressed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pressed_();
        // Only watches: the event goes on to the tree, which then moves its selection as usual.
        return false;
    }

private:
    std::function<void()> pressed_;
};

// Widens byte by byte, which is right for ASCII only; the callers pass formatted numbers.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return Ascii(buf);
}

std::u16string Number(long long v) { return Ascii(std::to_string(v)); }

// Needs no new end mark because the slots after the line already hold kMoveListEnd: a third move
// goes to slot 2 and slot 3 still ends the line. A full line of 64 comes back unchanged.
MoveList EditAppend(const MoveList& line, uint8_t move) {
    MoveList out = line;
    const int n = LineLength(line);
    if (n < 64) out[static_cast<size_t>(n)] = move;
    return out;
}

// The book, text and database files of the add and output commands: extension,
// filter and remembered folder.
constexpr const char16_t* kExt[] = {u"zkb", u"txt", u"zkd"};
constexpr const char16_t* kFilter[] = {u"Book (*.zkb)|*.zkb|All Files (*.*)|*.*||",
                                       u"テキストデータ (*.txt)|*.txt|All Files (*.*)|*.*||",
                                       u"データベース (*.zkd)|*.zkd|All Files (*.*)|*.*||"};
// Folder numbers for initialDir and setInitialDir, in step with kExt and kFilter: index 0 is the
// book file, 1 text, 2 database. OnAdd and OnOutput index all three arrays with one number.
constexpr int kFolder[] = {4, 9, 6};

// Preview colours (0x00RRGGBB).
constexpr QRgb kBoardGreen = qRgb(32, 128, 128);
constexpr QRgb kStoredColour = qRgb(192, 192, 0);
constexpr QRgb kMissingColour = qRgb(192, 0, 0);

} // namespace

// ---- preview board ----

void CBookPreviewWnd::SetCells(const uint8_t cells[64]) {
    // Copied because the caller's array is a local that is gone when the paint comes.
    std::copy(cells, cells + 64, cells_);
    Invalidate();
}

const MessageMap* CBookPreviewWnd::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CBookPreviewWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CBookPreviewWnd::OnPaint);
    return &map;
}

namespace {

// The preview's font: 12 scale units high, drawn without antialiasing.
QFont PreviewFont(int pixels) {
    QFont font(QString::fromLatin1(DialogFontFamily()));
    // Qt accepts only sizes above 0, and Place computes 0 for a client narrower than 37 pixels.
    font.setPixelSize(std::max(1, pixels));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

constexpr char16_t kMissingText[] = u"未登録";
constexpr char16_t kStoredText[] = u"登録済み";

} // namespace

void CBookPreviewWnd::Place(int clientWidth) {
    // At a client width of 439 the scale is 1: cells of 16, font 12, board corner at 263, 40. At
    // 878 the scale is 2: cells of 32, font 24, corner at 526, 80.
    const double scale = clientWidth / 439.0;
    const int x = static_cast<int>(0.6 * clientWidth);
    const int y = static_cast<int>(40 * scale);
    // Not below 2, since OnPaint fills s - 1 pixels of each cell.
    cell_ = std::max(2, static_cast<int>(16 * scale));
    fontPixels_ = static_cast<int>(12 * scale);
    // Left of the board: the row digits in a cell's width and the legend's
    // first text, which stands left of its disc under column A.
    const QFontMetrics metrics(PreviewFont(fontPixels_));
    const int left = std::max(cell_, metrics.horizontalAdvance(QString::fromUtf16(kMissingText)) + 1);
    const int top = fontPixels_ + 4; // the column letters
    // The board's corner inside this window. The window is moved left and up by the same amounts,
    // so the board stays at x, y in the dialog however wide the legend text is.
    boardX_ = left;
    boardY_ = top;
    // Down to the legend, a ninth row 3 pixels below the board.
    MoveWindow(x - left, y - top, left + 8 * cell_ + 1, top + 9 * cell_ + 3);
}

LRESULT CBookPreviewWnd::OnPaint(WPARAM, LPARAM lp) {
    // The paint message carries a PaintContext pointer in lp; drawing goes into its buffer, not to
    // the widget.
    QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
    buffer.fill(Widget() ? Widget()->palette().color(QPalette::Window) : QColor(240, 240, 240));
    const int s = cell_, x0 = boardX_, y0 = boardY_;
    QPainter p(&buffer);
    p.setFont(PreviewFont(fontPixels_));
    p.setPen(Qt::black);
    for (int i = 0; i < 8; ++i) {
        p.drawText(QRect(x0 + i * s, 0, s, y0 - 1), Qt::AlignHCenter | Qt::AlignBottom, QString(QChar('A' + i)));
        p.drawText(QRect(0, y0 + i * s, x0 - 3, s), Qt::AlignRight | Qt::AlignVCenter, QString(QChar('1' + i)));
    }
    for (int sq = 0; sq < 64; ++sq) {
        // One pixel inside the grid: with cells of 16, the first covers 1 to 15 and the lines run
        // at 0 and 16.
        const QRect cell(x0 + (sq % 8) * s + 1, y0 + (sq / 8) * s + 1, s - 1, s - 1);
        p.fillRect(cell, QColor(kBoardGreen));
        QRgb colour = kBoardGreen;
        switch (cells_[sq]) {
        case kPreviewBlack: colour = qRgb(0, 0, 0); break;
        case kPreviewWhite: colour = qRgb(255, 255, 255); break;
        case kPreviewStored: colour = kStoredColour; break;
        case kPreviewMissing: colour = kMissingColour; break;
        // continue acts on the for loop, so an empty square keeps its green cell and gets no disc.
        default: continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(colour));
        p.drawEllipse(cell);
    }
    p.setPen(Qt::black);
    for (int i = 0; i <= 8; ++i) {
        p.drawLine(x0 + i * s, y0, x0 + i * s, y0 + 8 * s);
        p.drawLine(x0, y0 + i * s, x0 + 8 * s, y0 + i * s);
    }
    // Each text stands left of its disc, right-aligned to the disc's column.
    const int legendY = y0 + 8 * s + 3;
    auto legend = [&](int column, QRgb colour, const char16_t* text) {
        // Two pixels smaller on each side than its cell. The text box reaches from the window's
        // left edge to the disc's column, which is the room Place reserves for the first entry.
        const QRect disc(x0 + column * s + 2, legendY + 2, s - 4, s - 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(colour));
        p.drawEllipse(disc);
        p.setPen(Qt::black);
        p.drawText(QRect(0, legendY, x0 + column * s, s), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf16(text));
    };
    legend(0, kMissingColour, kMissingText);
    legend(4, kStoredColour, kStoredText);
    return 0;
}

// ---- the editor ----

CDlgBookEdit::CDlgBookEdit(CWnd* parent) : CDialog(&kBookEditTemplate, parent), complete_(this), lookahead_(this) {
    // Items are not greyed here: the handlers test for a running job themselves, and those that
    // change the book also for a selection.
    menu_.AppendMenu(ID_REFERENCE, u"参照情報の表示(&R)");
    menu_.AppendMenu(ID_BEST_LINE, u"最善進行の表示(&B)");
    menu_.AppendMenu(ID_BEST_LINES_FILE, u"最善展開の出力(&O)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_DELETE_LINE, u"進行の削除(&D)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_GENERATE, u"評価リーフの生成(&L)");
    menu_.AppendMenu(ID_DELETE_EVALUATED, u"評価リーフの削除(&E)");
    menu_.AppendMenu(ID_COMPLETE, u"評価リーフの補完(&C)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_ADD_MARKS, u"評価済みフラグの付加(&F)");
    menu_.AppendMenu(ID_CLEAR_MARKS, u"評価済みフラグの削除(&K)");
}

CDlgBookEdit::~CDlgBookEdit() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    // The job thread works on this object's members, so it must be gone before they are destroyed.
    // The flag and the abort come first because Join would otherwise wait for the whole job.
    if (job_.Running()) {
        std::atomic_ref<int>(stop_).store(1);
        AbortLocalSearches();
        job_.Join();
    }
}

void CDlgBookEdit::DestroyWindow() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    // Zero keeps the destructor from removing the filter twice and lets a new OnInitDialog install
    // it again.
    keyFilter_ = 0;
    CDialog::DestroyWindow();
}

bool CDlgBookEdit::PreTranslateKey(const KeyMessage& key) {
    // False lets the key pass on. TakeMenuKey gets the tree and a callback, so the key opens the
    // same menu as a right click.
    if (!GetSafeHwnd()) return false;
    return TakeMenuKey(key, Item<CTreeCtrl>(IDC_TREE), [this](int x, int y) { OnTreeContextMenu(x, y); });
}

const MessageMap* CDlgBookEdit::GetMessageMap() const {
    // Built once, on the first call, and chained to CDialog's map, so a new handler has to be
    // listed here to be called.
    static const MessageMap map = MapOf<CDlgBookEdit>(CDialog::GetMessageMap())
                                      .Notify(IDC_TREE, TVN_SELCHANGED, &CDlgBookEdit::OnSelChanged)
                                      .Clicked(IDC_GO, &CDlgBookEdit::OnGo)
                                      .Clicked(IDC_BACK, &CDlgBookEdit::OnBack)
                                      .Clicked(IDC_SYNC, &CDlgBookEdit::OnSync)
                                      .Clicked(IDC_REGISTER, &CDlgBookEdit::OnRegister)
                                      .Clicked(IDC_INITIALISE, &CDlgBookEdit::OnInitialise)
                                      .Clicked(IDC_EVALUATE, &CDlgBookEdit::OnEvaluate)
                                      .Clicked(IDC_PRUNE_DEPTH_RUN, &CDlgBookEdit::OnPruneDepth)
                                      .Clicked(IDC_PRUNE_SCORE_RUN, &CDlgBookEdit::OnPruneScore)
                                      .Clicked(IDC_ADD, &CDlgBookEdit::OnAdd)
                                      .Clicked(IDC_OUTPUT, &CDlgBookEdit::OnOutput)
                                      .Command(ID_BEST_LINE, &CDlgBookEdit::OnBestLine)
                                      .Command(ID_DELETE_LINE, &CDlgBookEdit::OnDeleteLine)
                                      .Command(ID_REFERENCE, &CDlgBookEdit::OnReference)
                                      .Command(ID_ADD_MARKS, &CDlgBookEdit::OnAddMarks)
                                      .Command(ID_CLEAR_MARKS, &CDlgBookEdit::OnClearMarks)
                                      .Command(ID_DELETE_EVALUATED, &CDlgBookEdit::OnDeleteEvaluated)
                                      .Command(ID_GENERATE, &CDlgBookEdit::OnGenerate)
                                      .Command(ID_COMPLETE, &CDlgBookEdit::OnComplete)
                                      .Command(ID_BEST_LINES_FILE, &CDlgBookEdit::OnBestLinesFile)
                                      .Message(WM_JOB, &CDlgBookEdit::OnJobMessage)
                                      .Message(WM_SIZE, &CDlgBookEdit::OnSize);
    return &map;
}

void CDlgBookEdit::DoDataExchange(CDataExchange* pDX) {
    // The order matters to callers: a refused field ends the exchange, so positionText is current
    // even when the depth or threshold is refused. The score is exchanged as plain text, and only
    // OnRegister checks it. 120 characters are 60 moves of two, the limit of ParsePositionText.
    DDX_Text(pDX, IDC_POSITION, positionText);
    DDV_MaxChars(pDX, positionText, 120);
    DDX_Text(pDX, IDC_PRUNE_DEPTH, pruneDepth_);
    DDV_MinMaxInt(pDX, pruneDepth_, 0, 60);
    DDX_Text(pDX, IDC_SCORE, scoreText_);
    ui::DDX_Decimal(pDX, IDC_THRESHOLD, threshold_);
    ui::DDV_MinMaxDecimal(pDX, threshold_, -64.0, 64.0);
}

BOOL CDlgBookEdit::OnInitDialog() {
    SetDarkTitleBar(this);
    {
        // Exclusive, since clearing writes to the book; plain lookups elsewhere share the lock.
        std::unique_lock lock(BookLock(0));
        if (GetBookRoot(0)) ClearBookVisitMarks(0, 0);
    }
    // The board is a picture in the editor, not a control: a click on it leaves
    // the focus where it is, so Enter and Esc keep reaching the buttons.
    AttachPicture(IDC_PREVIEW, preview_);
    preview_.Place(GetClientRect().Width());
    auto& tree = Item<CTreeCtrl>(IDC_TREE);
    {
        QPixmap black(16, 16), white(16, 16);
        for (auto [pix, colour] : {std::pair{&black, Qt::black}, std::pair{&white, Qt::white}}) {
            pix->fill(QColor(kBoardGreen));
            QPainter p(pix);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(colour));
            p.drawEllipse(QRect(2, 2, 12, 12));
        }
        // The design's own discs, as the board draws them, where the owner gave them.
        const auto icon = [](const CBitmap& picture, const QPixmap& standIn) {
            // A picture without a size, as when the owner set none, is replaced by the drawn disc.
            if (picture.Width() <= 0 || picture.Height() <= 0) return QIcon(standIn);
            QImage img(picture.Width(), picture.Height(), QImage::Format_RGB32);
            for (int32_t y = 0; y < picture.Height(); ++y)
                std::copy_n(picture.Data() + static_cast<size_t>(y) * picture.Width(), picture.Width(),
                            reinterpret_cast<uint32_t*>(img.scanLine(y)));
            return QIcon(QPixmap::fromImage(img.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        };
        // Index 0 is black and 1 is white, as FillItems picks them.
        tree.SetImageList({icon(blackDisc, black), icon(whiteDisc, white)}, 16);
    }
    if (auto* w = qobject_cast<QTreeWidget*>(tree.Widget())) {
        w->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(32,128,128); color: white; }"));
        // Owned by the tree as its QObject child. Context-menu events can arrive at the widget or
        // its viewport, so it listens on both.
        auto* menuInput = new BookTreeMenuInput(w, [this](QPoint at) { OnTreeContextMenu(at.x(), at.y()); });
        w->installEventFilter(menuInput);
        w->viewport()->installEventFilter(menuInput);
        // A click on the item that was already selected selects it again, as a
        // selection change does: the typed fields are read and what the item shows
        // (the typed position text among it) is shown afresh. A click that moved
        // the selection was handled by the change itself.
        w->viewport()->installEventFilter(new BookTreeLeftPress(w, [this, w] { selectedAtPress_ = w->currentItem(); }));
        QObject::connect(w, &QTreeWidget::itemClicked, w, [this, w](QTreeWidgetItem* item, int) {
            // selectedAtPress_ is only compared, never dereferenced, and is cleared after each
            // click so that an old pointer cannot match a later one. All three must agree:
            // clicked, current at the press and current now.
            const bool again = item && static_cast<void*>(item) == selectedAtPress_ && item == w->currentItem();
            selectedAtPress_ = nullptr;
            if (again && !refreshing_ && !job_.Running()) SelectNode(selected_);
        });
    }
    Item<CSpinButtonCtrl>(IDC_PRUNE_DEPTH_SPIN).SetRange32(0, 60);
    Item<CSpinButtonCtrl>(IDC_THRESHOLD_SPIN).SetRange32(-64, 64);
    Item<CEdit>(IDC_POSITION).SetLimitText(120);
    lookahead_.depth = 6;
    GetDlgItem(IDC_ACTIVITY)->ShowWindow(false);
    // Taken aside because Refresh below overwrites positionText with the start's empty line. It is
    // put back once the tree exists, into the field as well, since OnGo reads the field.
    const std::u16string opening = positionText;
    positionText.clear();
    CDialog::OnInitDialog();
    ShowCounters();
    RebuildFrom(EmptyLine());
    Refresh();
    // Reset after the first build: from here on these flags stand for changes the user made.
    modified_ = 0;
    nodesDeleted_ = 0;
    if (!opening.empty()) {
        positionText = opening;
        SetDlgItemText(IDC_POSITION, opening);
        OnGo();
    }
    // Installed last, when the tree the filter acts on is filled; the test avoids a second filter.
    if (!keyFilter_) keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    return TRUE;
}

// ---- the tree ----

void CDlgBookEdit::RebuildFrom(const MoveList& line) {
    auto& tree = Item<CTreeCtrl>(IDC_TREE);
    // Deleting and inserting items can raise selection changes; with this set OnSelChanged ignores
    // them instead of reading ids of the old tree.
    refreshing_ = true;
    tree.DeleteAllItems();
    topItems_.clear();
    tree_.Rebuild(line);
    FillItems(tree_.Root(), BookEditTree::kViewLevels, nullptr);
    // 0 stands for the base position, which has no item in the view. Callers go on with
    // SelectLine, if they have a line to return to, and Refresh.
    selected_ = 0;
    refreshing_ = false;
}

// Each item carries its node id as item data, the only link from the view back to tree_. The root
// gets no item: its children are the top items, kept in topItems_ for ItemOfNode.
void CDlgBookEdit::FillItems(uint32_t node, int levels, void* parent) {
    auto& tree = Item<CTreeCtrl>(IDC_TREE);
    for (uint32_t child : tree_.Node(node).children) {
        const BookEditNode& c = tree_.Node(child);
        const int image = (c.move & 0x80) ? 0 : 1;
        void* item = tree.InsertItem(BookEditTree::ItemText(c), image, image, parent);
        tree.SetItemData(item, static_cast<intptr_t>(child));
        if (!parent) topItems_.push_back(item);
        if (levels > 1) FillItems(child, levels - 1, item);
    }
}

void* CDlgBookEdit::ItemOfNode(uint32_t id) const {
    if (!id) return nullptr;
    auto& tree = Item<CTreeCtrl>(IDC_TREE);
    // A depth-first walk with its own stack; children are pushed in reverse so that items come off
    // in display order.
    std::vector<void*> stack(topItems_.rbegin(), topItems_.rend());
    while (!stack.empty()) {
        void* item = stack.back();
        stack.pop_back();
        if (static_cast<uint32_t>(tree.GetItemData(item)) == id) return item;
        std::vector<void*> kids;
        for (void* c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return nullptr;
}

void CDlgBookEdit::SelectLine(const MoveList& line, bool expand) {
    auto& tree = Item<CTreeCtrl>(IDC_TREE);
    // Follows the line as far as the tree holds it, so a line that leaves the tree selects its
    // last node there, and one with no node in it selects the base position.
    const std::vector<uint32_t> passed = tree_.WalkLine(line);
    void* last = nullptr;
    for (uint32_t id : passed) {
        void* item = ItemOfNode(id);
        if (!item) break;
        if (expand) tree.Expand(item);
        last = item;
    }
    // The selection is set silently and selected_ by hand: going through SelectNode would read the
    // typed fields and refresh a second time.
    refreshing_ = true;
    tree.SelectItem(last);
    refreshing_ = false;
    selected_ = last ? static_cast<uint32_t>(tree.GetItemData(last)) : 0;
}

void CDlgBookEdit::OnSelChanged(NmHdr& nm) {
    if (refreshing_) return;
    SelectNode(nm.treeItem ? static_cast<uint32_t>(Item<CTreeCtrl>(IDC_TREE).GetItemData(nm.treeItem)) : 0);
}

void CDlgBookEdit::SelectNode(uint32_t node) {
    // What the user typed into the fields is taken before the selection moves on:
    // a job started later shows the members in the fields again, and would put
    // back what was there before the typing. A refused field says so here, and
    // the selection moves all the same.
    UpdateData(true);
    selected_ = node;
    Refresh();
}

void CDlgBookEdit::OnTreeContextMenu(int x, int y) {
    if (job_.Running()) return;
    menuPoint_ = QPoint(x, y);
    menu_.TrackPopupMenu(x, y, this);
}

void CDlgBookEdit::Refresh() {
    const uint32_t at = selected_ ? selected_ : tree_.Root();
    positionText = FormatLine(tree_.NodeLine(selected_));
    SetDlgItemText(IDC_POSITION, positionText);
    // The list box is filled in step with this vector: row i is missing_[i], which OnRegister and
    // OnEvaluate rely on with GetCurSel.
    missing_ = tree_.MissingMoves(at);
    auto& list = Item<CListBox>(IDC_TARGETS);
    list.ResetContent();
    for (uint8_t m : missing_) {
        const char16_t text[3] = {static_cast<char16_t>(u'A' + (m & 63) % 8),
                                  static_cast<char16_t>(u'1' + (m & 63) / 8), 0};
        list.AddString(text);
    }
    if (!missing_.empty()) list.SetCurSel(0);
    uint8_t cells[64];
    tree_.PreviewCells(selected_, missing_, cells);
    preview_.SetCells(cells);
    EnableForSelection();
}

// The pruning buttons need a selected node, evaluating and registering a target.
void CDlgBookEdit::EnableForSelection() {
    const bool running = job_.Running();
    EnableItem(IDC_PRUNE_DEPTH_RUN, !running && selected_ != 0);
    EnableItem(IDC_PRUNE_SCORE_RUN, !running && selected_ != 0);
    EnableItem(IDC_EVALUATE, !running && !missing_.empty());
    EnableItem(IDC_REGISTER, !running && !missing_.empty());
    EnableItem(IDC_SCORE, !running && !missing_.empty());
}

void CDlgBookEdit::ShowCounters() {
    // Also brings the counters back after SetStatus has used the same label.
    status_ = BookCounterText();
    SetDlgItemText(IDC_COUNTERS, status_);
}

// Painted at once: the callers go on to work that holds this thread.
void CDlgBookEdit::SetStatus(std::u16string text) {
    status_ = std::move(text);
    SetDlgItemText(IDC_COUNTERS, status_);
    if (QWidget* label = GetDlgItem(IDC_COUNTERS)->Widget()) label->repaint();
}

uint32_t CDlgBookEdit::SelectedBookNode() const {
    // The lock ends on return, so the node number is good only while nothing else changes the
    // book; the prune jobs take it as jobNode_ with the controls disabled.
    std::shared_lock lock(BookLock(0));
    return BookNodeOfLine(tree_.NodeLine(selected_));
}

int CDlgBookEdit::Ask(std::u16string_view text, unsigned type, MsgIcon icon) {
    CMyMessageBox box;
    return box.Show(u"", this, icon, text, type);
}

void CDlgBookEdit::Warn(std::u16string_view text) { Ask(text, MB_OK, MsgIcon::Warning); }

// What a finished job has to say stands over the main window, as the program's
// other reports of file work do.
void CDlgBookEdit::WarnOverMain(std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", nullptr, MsgIcon::Warning, text, MB_OK);
}
void CDlgBookEdit::Inform(std::u16string_view text) { Ask(text, MB_OK, MsgIcon::Information); }

// ---- navigation ----

void CDlgBookEdit::OnGo() {
    if (job_.Running()) return;
    // A refusal does not matter here: the position is exchanged first, so a bad depth or threshold
    // does not block moving about.
    UpdateData(true);
    MoveList line;
    if (!ParsePositionText(positionText, line)) {
        Warn(u"入力値に問題があります。再入力して下さい。");
        GotoDlgCtrl(IDC_POSITION);
        return;
    }
    MoveList nearest;
    // The view moves in both cases. If F5D6C3 is typed and only F5D6 is stored, the warning
    // appears and the tree opens at F5D6.
    if (!FindNearestBookLine(line, nearest)) Warn(u"データは存在しません。最も近いBook内容を表示します");
    RebuildFrom(nearest);
    Refresh();
}

void CDlgBookEdit::OnBack() {
    if (job_.Running()) return;
    // Steps back from the base line, not from the selection, so the view moves up one level and
    // its selection is cleared.
    MoveList line = tree_.BaseLine();
    const int n = LineLength(line);
    if (n == 0) return;
    line[static_cast<size_t>(n - 1)] = kMoveListEnd;
    RebuildFrom(line);
    Refresh();
}

void CDlgBookEdit::OnSync() {
    if (job_.Running() || !mainGame) return;
    const MainGamePosition g = mainGame();
    // A game from the standard start can be followed by its moves. Another start has no such line,
    // so the book is searched for the position and the path found becomes the base line.
    if (g.standardStart) {
        MoveList nearest;
        if (!FindNearestBookLine(g.moves, nearest)) Warn(u"データは存在しません。最も近いBook内容を表示します");
        RebuildFrom(nearest);
        Refresh();
        return;
    }
    uint8_t line[64];
    std::fill(line, line + 64, kMoveListEnd);
    uint32_t found = 0;
    {
        // Held for this block only: RebuildFrom locks the book again, and a std::shared_mutex must
        // not be locked twice by one thread.
        std::shared_lock lock(BookLock(0));
        found = FindBookPositionPath(GetBookRoot(0), g.cells, g.sideToMove, g.discs, 0, line);
    }
    if (!found) {
        Warn(u"データが存在しないため、メイン盤面との同期は行えませんでした");
        return;
    }
    MoveList m = EmptyLine();
    std::copy(line, line + 64, m.move);
    RebuildFrom(m);
    Refresh();
}

// ---- edits on the user-interface thread ----

void CDlgBookEdit::OnRegister() {
    if (job_.Running()) return;
    CWaitCursor wait;
    // A refused field (the prune depth, the threshold) stops the exchange before
    // or after the score: the score held then may be one the user did not type,
    // so nothing is registered until every field reads.
    if (!UpdateData(true)) return;
    const int chosen = Item<CListBox>(IDC_TARGETS).GetCurSel();
    // No row chosen gives a negative index; the upper test keeps the index within missing_.
    if (chosen < 0 || chosen >= static_cast<int>(missing_.size())) return;
    double score = 0;
    if (!ui::ParseLeadingDecimal(scoreText_, score) || score < -64.0 || score > 64.0) {
        Warn(u"正しいスコアを入力して下さい");
        GotoDlgCtrl(IDC_SCORE);
        return;
    }
    // 500 units a disc, cut toward zero: 1.2345 gives 617.25 and is passed on as 617. The range
    // check before it keeps the value within -32000 to 32000, which BookEditNode's int16_t can
    // hold.
    const int value = static_cast<int>(std::trunc(score * 500.0));
    const MoveList line = EditAppend(tree_.NodeLine(selected_), missing_[static_cast<size_t>(chosen)]);
    // Values above the new leaf need recomputing only if a line was added, so the full update is
    // skipped otherwise.
    if (AddBookLine(0, value, line.data(), 1) > 0) UpdateBookValues(0, nullptr);
    modified_ = 1;
    RebuildFrom(tree_.BaseLine());
    // The line ends with the new move, so the registered leaf becomes the selection if it lies
    // within the levels shown.
    SelectLine(line, true);
    Refresh();
    ShowCounters();
}

void CDlgBookEdit::OnInitialise() {
    if (job_.Running()) return;
    if (Ask(u"現在の全データが破棄されます。\n\n初期化を実行しますか？", MB_YESNO | MB_DEFBUTTON2, MsgIcon::Question) !=
        IDYES)
        return;
    CWaitCursor wait;
    // Only the book in memory is emptied. The file stays until OnOK saves over it, and OnCancel
    // can read it back.
    ResetBookTree(0);
    RebuildFrom(EmptyLine());
    ShowCounters();
    Refresh();
    modified_ = 1;
}

void CDlgBookEdit::OnDeleteLine() {
    if (job_.Running() || selected_ == 0 || selected_ == tree_.Root()) return;
    if (Ask(u"選択ノード以降を削除します", MB_OKCANCEL, MsgIcon::Information) != IDOK) return;
    CWaitCursor wait;
    SetStatus(u"ノード削除中");
    // The line is what carries the place over the deletion and the rebuild; afterwards it is
    // shortened to the nearest position still stored.
    const MoveList line = tree_.NodeLine(selected_);
    const uint32_t node = SelectedBookNode();
    // The root is never pruned here. A depth of 0 removes from the node itself down, and the local
    // stop flag stays 0, so nothing interrupts the pruning.
    if (node && node != GetBookRoot(0)) {
        int stop = 0;
        PruneBookAtDepth(node, 0, &stop);
        UpdateBookValues(0, nullptr);
    }
    RebuildFrom(tree_.BaseLine());
    MoveList nearest;
    FindNearestBookLine(line, nearest);
    SelectLine(nearest, true);
    Refresh();
    ShowCounters();
    modified_ = 1;
    // Makes OnOK reset and reload the book after saving.
    nodesDeleted_ = 1;
}

void CDlgBookEdit::OnAddMarks() {
    if (job_.Running()) return;
    CDlgBookConfirm dialog(this);
    dialog.caption = u"評価済みフラグの付加";
    dialog.depth = 1;
    if (dialog.DoModal() != IDOK || selected_ == 0 || selected_ == tree_.Root()) return;
    CWaitCursor wait;
    const MoveList line = tree_.NodeLine(selected_);
    // Only marks change, so no UpdateBookValues follows here or in OnClearMarks.
    if (const uint32_t node = SelectedBookNode()) SetEvaluatedMarks(node, dialog.depth);
    RebuildFrom(tree_.BaseLine());
    SelectLine(line, false);
    modified_ = 1;
    Refresh();
    ShowCounters();
}

void CDlgBookEdit::OnClearMarks() {
    if (job_.Running() || selected_ == 0 || selected_ == tree_.Root()) return;
    CDlgBookConfirm dialog(this);
    dialog.caption = u"評価済みフラグの削除";
    dialog.depth = 60;
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor wait;
    const MoveList line = tree_.NodeLine(selected_);
    // Depth 0 changes nothing. Otherwise the node's own mark goes first and each child subtree
    // gets one level less: 60 becomes 59 for the children.
    if (const uint32_t node = SelectedBookNode(); node && dialog.depth != 0) {
        SetBookNodeMove(node, static_cast<uint8_t>(ReadBookNode(0, node).move & ~kBookMoveEvaluated));
        uint32_t kids[64];
        const int k = GetBookChildren(0, node, kids);
        for (int i = 0; i < k; ++i) ClearEvaluatedMarks(kids[i], dialog.depth - 1);
    }
    RebuildFrom(tree_.BaseLine());
    SelectLine(line, false);
    modified_ = 1;
    Refresh();
    ShowCounters();
}

void CDlgBookEdit::OnDeleteEvaluated() {
    if (job_.Running() || selected_ == 0 || selected_ == tree_.Root()) return;
    CDlgBookEvalDel dialog(this);
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor wait;
    SetStatus(u"評価リーフ削除中");
    const MoveList line = tree_.NodeLine(selected_);
    if (const uint32_t node = SelectedBookNode()) {
        // Cut to whole discs before scaling: 2.7 becomes 2 and then 1000, -2.7 becomes -1000.
        const int low = static_cast<int>(std::trunc(dialog.valueFrom)) * 500;
        const int high = static_cast<int>(std::trunc(dialog.valueTo)) * 500;
        // One depth per call, deepest first: a node that loses its children in one pass is met
        // childless in the next. If depthFrom exceeds depthTo nothing is deleted.
        for (int d = dialog.depthTo; d >= dialog.depthFrom; --d) DeleteEvaluatedLeaves(node, d, d, low, high);
        UpdateBookValues(0, nullptr);
    }
    RebuildFrom(tree_.BaseLine());
    SelectLine(line, false);
    modified_ = 1;
    Refresh();
    ShowCounters();
}

void CDlgBookEdit::OnReference() {
    if (job_.Running()) return;
    CWaitCursor wait;
    const uint32_t node = SelectedBookNode();
    int32_t nodes = 0, leaves = 0;
    auto count = [&](int32_t limit) {
        // Reset because count may run twice. The walk leaves visit marks in the book's nodes,
        // hence the exclusive lock and the clearing before it is released.
        nodes = leaves = 0;
        if (!node) return;
        std::unique_lock lock(BookLock(0));
        CollectBookLeaves(0, node, 0, &nodes, &leaves, limit);
        ClearBookVisitMarks(0, 0);
    };
    // A first count capped at 1000 leaves answers small subtrees at once; only a larger one asks
    // before the full count with -1.
    count(1000);
    if (leaves >= 1000) {
        const std::u16string q = u"参照リーフ数:" + Number(leaves) + u"以上 / ノード数:" + Number(nodes) +
                                 u"以上\n\n正確な値の算出には時間がかかる場合があります。\n\n処理を行いますか？";
        if (Ask(q, MB_YESNO, MsgIcon::Information) != IDYES) return;
        count(-1);
    }
    Inform(u"参照リーフ数:" + Number(leaves) + u"  / ノード数:" + Number(nodes));
}

void CDlgBookEdit::OnBestLine() {
    if (job_.Running()) return;
    UpdateData(true);
    const MoveList line = tree_.NodeLine(selected_);
    MoveList extended = EmptyLine();
    {
        std::shared_lock lock(BookLock(0));
        ExtendLineByBook(0, line.data(), extended.data());
    }
    const int n = LineLength(line);
    std::u16string caption = u"Book最善手";
    // An empty line has no last move to name. For F5D6 n is 2, the last square is 43, and the
    // caption ends in (2手目D6).
    if (n > 0 && n < 64) {
        const int sq = line[static_cast<size_t>(n - 1)] & 63;
        const char16_t move[3] = {static_cast<char16_t>(u'A' + sq % 8), static_cast<char16_t>(u'1' + sq / 8), 0};
        caption = u"Book最善手 (" + Number(n) + u"手目" + move + u")";
    }
    auto* mini = new CDlgMiniBoard;
    const Rect r = GetWindowRect();
    // A board whose window could not be created is deleted here; a created one is handed to
    // miniBoards_ and lives on after this method returns.
    if (!mini->Create(caption, r.left + 40, r.top + 40)) {
        delete mini;
        return;
    }
    BoardCells start;
    BitboardsToCells(kStartBlack, kStartWhite, start);
    miniBoards_.Adopt(*this, *mini);
    mini->SetGame(start, COLOR_BLACK, extended);
    mini->SetRecordMode(0);
    mini->ShowMove(LineLength(extended));
    mini->ShowWindow(true);
}

void CDlgBookEdit::OnBestLinesFile() {
    if (job_.Running()) return;
    CDlgBookBestPath options(this);
    if (options.DoModal() != IDOK) return;
    CMyFileDialog file(false, u"txt", u"新しい最善展開", OFN_OVERWRITEPROMPT,
                       u"テキストデータ (*.txt)|*.txt|All Files (*.*)|*.*||");
    file.title = u"最善展開の出力";
    if (initialDir) file.initialDir = initialDir(9);
    if (file.DoModal() != IDOK) return;
    if (setInitialDir) setInitialDir(9, file.GetFolder());
    const MoveList line = tree_.NodeLine(selected_);
    CWaitCursor wait;
    char16_t* text = nullptr;
    int count = 0;
    {
        std::shared_lock lock(BookLock(0));
        count = ListBestLines(0, line.data(), options.depth, options.fromStart, &text);
    }
    // ListBestLines hands over a buffer to be released with std::free; wrapping it at once covers
    // every return below.
    std::unique_ptr<char16_t, decltype(&std::free)> owned(text, &std::free);
    if (count <= 0 || !text) {
        Warn(u"サイズが大きくなり過ぎたため処理を中止しました。\n\n指定を変更して下さい。");
        return;
    }
    // A text file: its lines end in CR LF, as the book's text export writes them.
    std::u16string lines;
    for (const char16_t* c = text; *c; ++c) {
        if (*c == u'\n') lines += u'\r';
        lines += *c;
    }
    const std::string ansi = platform::Utf16ToAnsi(lines);
    std::FILE* f = std::fopen(platform::NativePath(file.GetPathName()).c_str(), "w");
    if (!f) {
        Warn(u"ファイル保存に失敗しました");
        return;
    }
    const bool ok = std::fwrite(ansi.data(), 1, ansi.size(), f) == ansi.size();
    // fclose runs even after a short write, and its result counts too, because buffered bytes may
    // fail only when they are flushed there.
    if (std::fclose(f) != 0 || !ok) Warn(u"ファイル保存に失敗しました");
}

// ---- jobs ----

bool CDlgBookEdit::StopIfRunning(int button) {
    // During a job its own button reads 中止, so the handlers call this first: true means the click
    // was a stop request and the command must not start.
    if (!job_.Running()) return false;
    // An evaluation is one search that would go on until done, so it is cut short; the other jobs
    // are given the flag to notice by themselves.
    if (button == IDC_EVALUATE || jobKind_ == BOOKJOB_EVALUATE) AbortLocalSearches();
    std::atomic_ref<int>(stop_).store(1);
    EnableItem(button, false);
    SetStatus(u"中止処理中");
    return true;
}

void CDlgBookEdit::EnableControls(bool on) {
    for (int id : kCommandButtons) EnableItem(id, on);
    for (int id :
         {int(IDC_TREE), int(IDC_POSITION), int(IDC_PRUNE_DEPTH), int(IDC_THRESHOLD), int(IDC_PRUNE_DEPTH_SPIN),
          int(IDC_THRESHOLD_SPIN), int(IDC_TARGETS), int(IDC_SCORE), int(IDOK), int(IDCANCEL)})
        EnableItem(id, on);
}

void CDlgBookEdit::Post(int code, intptr_t value) {
    // The cast through intptr_t keeps JOBREPORT_PROTECTED at -1 on its way through the unsigned
    // WPARAM; OnJobMessage reverses it. Posting does not wait, so the job thread can go on while
    // the user-interface thread is busy.
    ui::PostMessage(GetSafeHwnd(), WM_JOB, static_cast<WPARAM>(static_cast<intptr_t>(code)), value);
}

// What the job needs must be in the job members before this call. They are left alone while it
// runs, since the controls that would change them are disabled; jobPassword_ is the exception,
// filled while the job waits for it.
void CDlgBookEdit::StartJob(BookEditJobKind kind, int button, std::u16string status) {
    jobKind_ = kind;
    jobButton_ = button;
    SetStatus(std::move(status));
    UpdateData(false);
    SetDlgItemText(IDC_COUNTERS, status_);
    // Cleared before the thread starts, or a stop left from the last job would end this one at
    // once.
    std::atomic_ref<int>(stop_).store(0);
    EnableControls(false);
    activity_ = 1;
    SetDlgItemText(IDC_ACTIVITY, u"*");
    GetDlgItem(IDC_ACTIVITY)->ShowWindow(true);
    SetTimer(0, 200);
    // All controls are off by now; the job's own button comes back on as the stop button.
    if (button) {
        SetDlgItemText(button, u"中止(&X)");
        EnableItem(button, true);
    }
    job_.Start("BookEditJob", [this] {
        try {
            RunJob();
        } catch (const std::bad_alloc&) {
            platform::HandJobExceptionToApplication(std::current_exception());
            // The job ends as usual, so that the editor does not wait for it.
            Post(JOBREPORT_END);
        }
    });
}

void CDlgBookEdit::RunJob() {
    int* stop = &stop_;
    switch (jobKind_) {
    case BOOKJOB_ADD_BOOK:
    case BOOKJOB_ADD_DATABASE: {
        auto load = [&](const char16_t* password) {
            return jobKind_ == BOOKJOB_ADD_BOOK ? LoadOrMergeBook(0, jobPath_.c_str(), password, stop)
                                                : ImportBookFromDatabase(0, jobPath_.c_str(), password, stop, 64);
        };
        int r = load(nullptr);
        if (r == -2) {
            // SendMessage holds this thread until the password dialog is answered, so jobPassword_
            // is complete when it is read here. Declining turns into -1 and is reported as a
            // failed read.
            if (ui::SendMessage(GetSafeHwnd(), WM_JOB, static_cast<WPARAM>(JOBREPORT_ASK_PASSWORD), 0) == 1)
                r = load(jobPassword_.c_str());
            else
                r = -1;
        }
        // -3 has its own report. A book load fails on negative results only, a database import on
        // every result but 0.
        if (r == -3)
            Post(JOBREPORT_PROTECTED);
        else if (r < 0 || (jobKind_ == BOOKJOB_ADD_DATABASE && r != 0))
            Post(JOBREPORT_READ_FAILED);
        else
            Post(JOBREPORT_REBUILD);
        break;
    }
    case BOOKJOB_ADD_TEXT: {
        int errorLine = 0;
        Post(ImportBookText(0, jobPath_.c_str(), &errorLine, stop) ? JOBREPORT_REBUILD : JOBREPORT_READ_FAILED);
        break;
    }
    case BOOKJOB_SAVE_BOOK:
        if (!SaveBook(0, jobPath_.c_str(), jobPassword_.empty() ? nullptr : jobPassword_.c_str(), outputEditAllowed_,
                      stop))
            Post(JOBREPORT_WRITE_FAILED);
        break;
    case BOOKJOB_SAVE_TEXT:
        if (!ExportBookText(0, jobPath_.c_str(), stop, fullSearch_)) Post(JOBREPORT_WRITE_FAILED);
        break;
    case BOOKJOB_SAVE_DATABASE:
        if (!ExportBookToDatabaseFile(0, jobPath_.c_str(), stop, nullptr, nullptr, fullSearch_))
            Post(JOBREPORT_WRITE_FAILED);
        break;
    case BOOKJOB_EVALUATE: {
        double discs = 0;
        // The stop flag is read again after the search, so a stopped evaluation leaves the score
        // field as it was. jobScore_ is written before the report is posted, and read only when it
        // arrives.
        if (EvaluateMove(jobLine_, jobMove_, lookahead_.depth, lookahead_.precision, &discs) &&
            !std::atomic_ref<int>(stop_).load()) {
            jobScore_ = discs;
            Post(JOBREPORT_SCORE);
        }
        break;
    }
    case BOOKJOB_PRUNE_DEPTH:
    case BOOKJOB_PRUNE_SCORE: {
        const int r = jobKind_ == BOOKJOB_PRUNE_DEPTH ? PruneBookAtDepth(jobNode_, pruneDepth_, stop)
                                                      : PruneBookByValue(jobNode_, -threshold_, stop);
        // Whatever was removed, the values above it are recomputed in full.
        UpdateBookValues(0, nullptr);
        // The result travels as lParam; 0 makes OnJobMessage warn that the pruning is incomplete.
        Post(JOBREPORT_PRUNED, r);
        break;
    }
    case BOOKJOB_GENERATE_LEAVES:
    case BOOKJOB_COMPLETE_LEAVES: break; // run by RunLeafJob
    }
    // Sent for every kind, failed or stopped, because only this report joins the thread and
    // enables the controls.
    Post(JOBREPORT_END);
}

void CDlgBookEdit::RunLeafJob(bool completion, const std::vector<GenerationTarget>& generation,
                              const std::vector<MoveList>& completionTargets, int total) {
    settingsui::CDlgProgress progress(this);
    progress.SetStatus(completion ? u"リーフの補完中" : u"評価リーフの生成中");
    // The stop button (or a first close request) ends the job after its current
    // search, whose results are still added; only a dialog closed for good (below)
    // cuts the search short.
    progress.abortSearches = [this] { std::atomic_ref<int>(stop_).store(1); };
    progress_ = &progress;
    jobKind_ = completion ? BOOKJOB_COMPLETE_LEAVES : BOOKJOB_GENERATE_LEAVES;
    jobButton_ = 0;
    std::atomic_ref<int>(stop_).store(0);
    // Turned on again by JOBREPORT_END, not here: the job posts it and OnJobMessage handles it
    // like that of any other job.
    EnableControls(false);
    // The editor behind the progress dialog shows the job's activity as for its own jobs.
    activity_ = 1;
    SetDlgItemText(IDC_ACTIVITY, u"*");
    GetDlgItem(IDC_ACTIVITY)->ShowWindow(true);
    SetTimer(0, 200);
    job_.Start("BookLeafJob", [this, completion, &generation, &completionTargets, total, &progress] {
        // Waits for the dialog, so that the status, the percentage and Finish have one to act on.
        progress.WaitUntilShown();
        try {
            LeafJobReport report;
            report.text = [&progress](const std::u16string& t) { progress.SetStatus(t); };
            report.percent = [&progress](int percent) { progress.SetProgress(percent); };
            if (completion)
                CompleteLeaves(completionTargets, leaf_, &stop_, database, report);
            else
                GenerateLeaves(generation, total, leaf_, &stop_, database, report);
            // Neither GenerateLeaves nor CompleteLeaves updates the values above the leaves, so it
            // is done once here, also after a stop.
            report.text(u"スコア更新中");
            UpdateBookValues(0, nullptr);
        } catch (const std::bad_alloc&) {
            platform::HandJobExceptionToApplication(std::current_exception());
            // The progress dialog and the editor do not wait for a job that is gone.
            progress.Finish();
            Post(JOBREPORT_END);
            return;
        }
        progress.Finish();
        Post(JOBREPORT_LEAVES);
        Post(JOBREPORT_END);
    });
    progress.DoModal();
    // The job normally closes the dialog when it is done. A stop followed by a
    // close request closes it at once, and a dialog that never came up leaves
    // the job waiting for it: either way the job is stopped here, its search cut
    // short (a cancelled search adds nothing), and joined, since it reads the
    // targets of this frame and reports to the dialog. It only posts, never waits
    // for this thread.
    if (job_.Running()) {
        std::atomic_ref<int>(stop_).store(1);
        AbortLocalSearches();
        progress.Release();
    }
    job_.Join();
    progress_ = nullptr;
}

// The preview board's place and size follow the client width.
LRESULT CDlgBookEdit::OnSize(WPARAM, LPARAM lp) {
    // The low 16 bits of WM_SIZE's lParam are the client width: 0x012C01B7 gives 0x01B7, 439
    // pixels.
    preview_.Place(static_cast<int>(lp & 0xFFFF));
    return 0;
}

// Runs on the user-interface thread. The return value matters for JOBREPORT_ASK_PASSWORD alone,
// which is sent; the others are posted and nobody waits for them.
LRESULT CDlgBookEdit::OnJobMessage(WPARAM wp, LPARAM lp) {
    const int code = static_cast<int>(static_cast<intptr_t>(wp));
    switch (code) {
    case JOBREPORT_REBUILD:
        RebuildFrom(EmptyLine());
        Refresh();
        break;
    case JOBREPORT_READ_FAILED:
        // A failed read is not taken to have left the book as it was, so the view is rebuilt as
        // after a good one.
        RebuildFrom(EmptyLine());
        Refresh();
        WarnOverMain(u"ファイルの読み込みに失敗しました");
        break;
    case JOBREPORT_WRITE_FAILED: WarnOverMain(u"ファイル保存に失敗しました"); break;
    case JOBREPORT_SCORE:
        // Kept in the member as well as the field: a later UpdateData(false) writes the member
        // back. 1.5 shows as 1.500, a form OnRegister can read.
        scoreText_ = Format("%.3lf", jobScore_);
        SetDlgItemText(IDC_SCORE, scoreText_);
        break;
    case JOBREPORT_PRUNED:
        if (lp == 0) WarnOverMain(u"整理は途中までしか行われませんでした");
        RebuildFrom(tree_.BaseLine());
        Refresh();
        break;
    case JOBREPORT_LEAVES:
        RebuildFrom(tree_.BaseLine());
        // targetLine_ was saved when the conditions were asked; selected_ was reset by the rebuild
        // just above.
        SelectLine(targetLine_, false);
        modified_ = 1;
        Refresh();
        ShowCounters();
        break;
    case JOBREPORT_PROTECTED:
        RebuildFrom(EmptyLine());
        Refresh();
        WarnOverMain(u"指定ファイルは編集禁止のため追加できません");
        break;
    case JOBREPORT_ASK_PASSWORD: return AskEditPassword(0, jobPassword_, this) ? 1 : 0;
    case JOBREPORT_END:
        // Join comes first: EnableForSelection tests job_.Running() and would keep its buttons
        // off. The post is the job's last act, so the wait is short.
        job_.Join();
        KillTimer(0);
        GetDlgItem(IDC_ACTIVITY)->ShowWindow(false);
        // Every stop button gets its caption back, whichever one was in use; the texts must match
        // the template's.
        SetDlgItemText(IDC_PRUNE_SCORE_RUN, u"実行(&2)");
        SetDlgItemText(IDC_PRUNE_DEPTH_RUN, u"実行(&1)");
        SetDlgItemText(IDC_EVALUATE, u"評価(&E)");
        SetDlgItemText(IDC_ADD, u"追加(&A)");
        SetDlgItemText(IDC_OUTPUT, u"出力(&O)");
        // The jobs that change the tree have rebuilt it with their report; the
        // others leave the selection and the chosen target as the user left them.
        EnableControls(true);
        // EnableControls has just turned everything on; this turns off again what lacks a
        // selection or a target.
        EnableForSelection();
        ShowCounters();
        break;
    default: break;
    }
    return 0;
}

void CDlgBookEdit::OnTimer(unsigned id) {
    if (id != 0) return;
    if (!job_.Running()) {
        KillTimer(0);
        return;
    }
    // Relies on the order of BookEditJobKind, in which the three add kinds come first; only for
    // them is GetBookProgress shown.
    if (jobKind_ <= BOOKJOB_ADD_DATABASE) {
        const BookProgress p = GetBookProgress();
        // Two workers that meet at one transposed node both count it: never past 100.
        const int percent = p.total > 0 ? std::min(100, static_cast<int>(p.done * 100.0 / p.total)) : 0;
        // While total is 0 the percentage is 0; 50 of 200 gives 25.
        switch (p.phase) {
        case 0: SetDlgItemText(IDC_COUNTERS, u"データ追加中: " + Number(percent) + u"%"); break;
        case 1: SetDlgItemText(IDC_COUNTERS, u"構造調査中"); break;
        case 2: SetDlgItemText(IDC_COUNTERS, u"構造調査中: " + Number(percent) + u"%"); break;
        case 3: SetDlgItemText(IDC_COUNTERS, u"スコア更新中: " + Number(percent) + u"%"); break;
        default: break;
        }
    }
    SetDlgItemText(IDC_ACTIVITY, std::u16string(static_cast<size_t>(activity_), u'*'));
    // Cycles through 1 to 5 stars: 4 % 5 + 1 is 5, and 5 % 5 + 1 is 1 again.
    activity_ = activity_ % 5 + 1;
}

void CDlgBookEdit::OnEvaluate() {
    // First, before the target is looked at: during a job this click means stop.
    if (StopIfRunning(IDC_EVALUATE)) return;
    const int chosen = Item<CListBox>(IDC_TARGETS).GetCurSel();
    if (chosen < 0 || chosen >= static_cast<int>(missing_.size())) return;
    if (lookahead_.DoModal() != IDOK) return;
    // Copied out of the tree, so the search does not depend on tree_ or missing_.
    jobLine_ = tree_.NodeLine(selected_);
    jobMove_ = missing_[static_cast<size_t>(chosen)];
    StartJob(BOOKJOB_EVALUATE, IDC_EVALUATE, u"評価中: " + Number(lookahead_.depth) + u"手読み");
}

void CDlgBookEdit::OnPruneDepth() {
    if (StopIfRunning(IDC_PRUNE_DEPTH_RUN) || selected_ == 0) return;
    if (!UpdateData(true)) return;
    if (Ask(u"指定ノードからの深さが" + Number(pruneDepth_) + u"以上になるノードとリーフを削除します",
            MB_OKCANCEL | MB_DEFBUTTON2, MsgIcon::Information) != IDOK)
        return;
    jobNode_ = SelectedBookNode();
    if (!jobNode_) return;
    // Set before the job starts, since even a stopped pruning may have removed nodes.
    modified_ = 1;
    nodesDeleted_ = 1;
    StartJob(BOOKJOB_PRUNE_DEPTH, IDC_PRUNE_DEPTH_RUN, u"整理中: 深さ" + Number(pruneDepth_) + u"以上");
}

void CDlgBookEdit::OnPruneScore() {
    if (StopIfRunning(IDC_PRUNE_SCORE_RUN) || selected_ == 0) return;
    if (!UpdateData(true)) return;
    if (Ask(u"指定ノード以降でスコアが" + Format("%.3lf", threshold_) + u"以下のノードとリーフを削除します",
            MB_OKCANCEL | MB_DEFBUTTON2, MsgIcon::Information) != IDOK)
        return;
    // Looked up after the question and before the flags, so a selection without a book node
    // changes nothing and starts nothing.
    jobNode_ = SelectedBookNode();
    if (!jobNode_) return;
    modified_ = 1;
    nodesDeleted_ = 1;
    StartJob(BOOKJOB_PRUNE_SCORE, IDC_PRUNE_SCORE_RUN, u"整理中: スコア" + Format("%.3lf", threshold_) + u"以下");
}

void CDlgBookEdit::OnAdd() {
    if (StopIfRunning(IDC_ADD)) return;
    static const char16_t* const kFormats[] = {u"標準バイナリ形式", u"テキスト形式", u"データベース形式"};
    CDlgFileMode mode(u"Bookデータの追加", u"ファイル形式を選択して下さい", u"形式(&F)",
                      {kFormats[0], kFormats[1], kFormats[2]}, this);
    if (mode.DoModal() != IDOK || mode.choice < 0 || mode.choice > 2) return;
    const int f = mode.choice;
    CMyFileDialog file(true, kExt[f], u"", OFN_HIDEREADONLY, kFilter[f]);
    file.title = std::u16string(u"Bookデータの追加 (") + kFormats[f] + u")";
    if (initialDir) file.initialDir = initialDir(kFolder[f]);
    if (file.DoModal() != IDOK) return;
    jobPath_ = file.GetPathName();
    if (setInitialDir) setInitialDir(kFolder[f], file.GetFolder());
    // An earlier job's password must not be used again; the job asks for one if the file wants it.
    jobPassword_.clear();
    modified_ = 1;
    // No progress of an earlier job shows before this one reports its own.
    ResetBookProgress();
    // The format choice doubles as the job kind: 0, 1 and 2 are the book, text and database kinds
    // in BookEditJobKind.
    StartJob(static_cast<BookEditJobKind>(f), IDC_ADD, std::u16string(u"追加中: ") + kFormats[f]);
}

void CDlgBookEdit::OnOutput() {
    if (StopIfRunning(IDC_OUTPUT)) return;
    static const char16_t* const kFormats[] = {u"標準バイナリ形式", u"テキスト形式", u"データベース形式",
                                               u"テキスト形式 (全検索)", u"データベース形式 (全検索)"};
    CDlgFileMode mode(u"Bookデータの出力", u"ファイル形式を選択して下さい", u"形式(&F)",
                      {kFormats[0], kFormats[1], kFormats[2], kFormats[3], kFormats[4]}, this);
    if (mode.DoModal() != IDOK || mode.choice < 0 || mode.choice > 4) return;
    const int f = mode.choice;
    jobPassword_.clear();
    if (f == 0) {
        CDlgDataInfo info(this);
        BookInfo& bi = GetBookInfo(0);
        // The search stops at the first zero or after 64 characters, so a field filled to its end
        // is not read beyond it.
        info.nameAndVersion = std::u16string(bi.name, std::find(bi.name, bi.name + 64, u'\0'));
        info.author = std::u16string(bi.comment, std::find(bi.comment, bi.comment + 64, u'\0'));
        if (info.DoModal() != IDOK) return;
        modified_ = 1;
        outputEditAllowed_ = info.editProhibited ? 0 : 1;
        std::fill(std::begin(bi.name), std::end(bi.name), u'\0');
        std::fill(std::begin(bi.comment), std::end(bi.comment), u'\0');
        // At most 63 characters go into the cleared field, so a zero stays at its end.
        std::copy_n(info.nameAndVersion.begin(), std::min<size_t>(63, info.nameAndVersion.size()), bi.name);
        std::copy_n(info.author.begin(), std::min<size_t>(63, info.author.size()), bi.comment);
        if (!AskEditPassword(1, jobPassword_, this)) return;
    }
    // Five choices share three formats: 1 and 3 are text, 2 and 4 database, and the last two only
    // add fullSearch_. Choice 4 thus gives field 2 and fullSearch_ 1.
    const bool text = f == 1 || f == 3;
    const int field = f == 0 ? 0 : text ? 1 : 2;
    CMyFileDialog file(false, kExt[field], u"新しいBook", OFN_OVERWRITEPROMPT, kFilter[field]);
    file.title = std::u16string(u"Bookデータの出力 (") + kFormats[field] + u")";
    if (initialDir) file.initialDir = initialDir(kFolder[field]);
    if (file.DoModal() != IDOK) return;
    jobPath_ = file.GetPathName();
    if (setInitialDir) setInitialDir(kFolder[field], file.GetFolder());
    fullSearch_ = f >= 3 ? 1 : 0;
    const BookEditJobKind kind = field == 0   ? BOOKJOB_SAVE_BOOK
                                 : field == 1 ? BOOKJOB_SAVE_TEXT
                                              : BOOKJOB_SAVE_DATABASE;
    StartJob(kind, IDC_OUTPUT, std::u16string(u"出力中: ") + kFormats[field]);
}

bool CDlgBookEdit::AskLeafConditions(std::u16string_view caption) {
    if (job_.Running() || selected_ == 0 || selected_ == tree_.Root()) return false;
    complete_.caption = std::u16string(caption);
    // Without an editable database the dialog is told not to allow one, and addToDatabase is
    // forced to 0 below even if an earlier run left it set.
    complete_.databaseAllowed = databaseEditable && database ? 1 : 0;
    if (complete_.DoModal() != IDOK) return false;
    // The editor's own fields too, so that what was typed there outlives the job.
    UpdateData(true);
    // Filled by position: the order must follow the members of LeafJobConditions.
    leaf_ = LeafJobConditions{complete_.depthFrom,    complete_.depthTo,
                              complete_.valueFrom,    complete_.valueTo,
                              complete_.lookahead,    complete_.wldEmpties,
                              complete_.exactEmpties, complete_.databaseAllowed ? complete_.addToDatabase : 0};
    targetLine_ = tree_.NodeLine(selected_);
    return true;
}

bool CDlgBookEdit::ConfirmLeafTargets(int total, std::u16string_view nothing) {
    if (total == 0) {
        Inform(nothing);
        return false;
    }
    // Collecting generation targets stops at this limit, so reaching it means at least that many:
    // 9999 is the most that can be confirmed.
    if (total >= kLeafTargetLimit) {
        Ask(u"対象が多すぎます(" + Number(kLeafTargetLimit) + u"件以上)\n\n条件を変更して下さい", MB_OK,
            MsgIcon::Question);
        return false;
    }
    return Ask(u"対象は" + Number(total) + u"件あります。\n\n処理を実行しますか？", MB_YESNO, MsgIcon::Question) ==
           IDYES;
}

void CDlgBookEdit::OnGenerate() {
    if (!AskLeafConditions(u"評価リーフの生成")) return;
    // Counts moves, not targets, since one position may lack several; it is the figure the user
    // confirms.
    int total = 0;
    std::vector<GenerationTarget> targets;
    {
        CWaitCursor wait;
        targets = CollectGenerationTargets(targetLine_, leaf_, &total);
    }
    if (!ConfirmLeafTargets(total, u"生成対象はありません")) return;
    // targets is a local that the job reads; RunLeafJob joins the job before it returns.
    RunLeafJob(false, targets, {}, total);
}

void CDlgBookEdit::OnComplete() {
    if (!AskLeafConditions(u"リーフの補完")) return;
    std::vector<MoveList> targets;
    {
        CWaitCursor wait;
        targets = CollectCompletionTargets(targetLine_, leaf_);
    }
    const int total = static_cast<int>(targets.size());
    if (!ConfirmLeafTargets(total, u"補完対象はありません")) return;
    RunLeafJob(true, {}, targets, total);
}

// ---- closing ----

void CDlgBookEdit::OnOK() {
    if (job_.Running()) return;
    if (modified_) {
        if (Ask(u"設定内容は変更されています。更新して終了しますか？", MB_YESNO | MB_DEFBUTTON2, MsgIcon::Question) !=
            IDYES)
            return;
        CWaitCursor wait;
        SetStatus(u"保存中");
        GetBookInfo(0).createdTime = static_cast<int32_t>(std::time(nullptr));
        if (!SaveBook(0, bookPath.c_str(), nullptr, 1, nullptr)) {
            // The book stays changed in memory and the editor open: nothing is lost,
            // and the user may try again or undo the changes.
            Warn(u"ファイル保存に失敗しました");
            ShowCounters();
            return;
        }
        // After deletions the book is emptied and read back from the file just written, so this
        // must come after a successful save.
        if (nodesDeleted_) {
            SetStatus(u"メモリ最適化中");
            ResetBookTree(0);
            LoadBook(0, bookPath.c_str(), nullptr);
        }
        modified_ = 0;
    }
    tree_.Clear();
    // The database is saved on this way out alone, and even if the book is unchanged; OnCancel
    // does not touch it.
    if (database && database->Modified && saveDatabase) saveDatabase();
    EndDialog(IDOK);
}

void CDlgBookEdit::OnCancel() {
    if (job_.Running()) return;
    if (modified_) {
        if (Ask(u"設定内容は変更されています。元に戻して終了しますか？", MB_YESNO | MB_DEFBUTTON2, MsgIcon::Question) !=
            IDYES)
            return;
        CWaitCursor wait;
        SetStatus(u"データ復元中");
        // Cancelling undoes the edits by reading the file again; an unchanged book skips this.
        if (LoadBook(0, bookPath.c_str(), nullptr) != 0) {
            // The file could not be read back: the book keeps what it holds now
            // rather than becoming empty, so that no later save writes an empty
            // book over the file.
            Warn(u"データの復元に失敗しました");
        }
        // Cleared even if the reload failed, because the dialog closes either way.
        modified_ = 0;
    }
    tree_.Clear();
    EndDialog(IDCANCEL);
}

} // namespace bookui
