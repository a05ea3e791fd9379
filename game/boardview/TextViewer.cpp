/*
 * Keeps coloured text lines, draws the visible ones into an off-screen picture and shows that
 * picture inside a sunken edge. Calls that change the lines, the scroll position, the size or the
 * background end in Redraw, which repaints the whole picture. Redraw then reaches ApplyScrollBar,
 * directly on the user-interface thread or through a posted message from another one.
 * ApplyScrollBar brings the bar into step and invalidates the window, and OnPaint copies the
 * finished picture out. Redraw does nothing until Create has finished, so lines added earlier are
 * stored and appear with its closing Redraw.
 */
#include "game/boardview/TextViewer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>

#include "game/graphics/qt/Raster.h"
#include "platform/ui/ScrollBarWheel.h"

namespace {

// Posted to the viewer when another thread changed the lines.
constexpr unsigned kApplyMessage = ui::WM_APP + 9;

// The sunken client edge around the lines: two pixels on every side. The lines'
// picture keeps the window's size and is shown inside the edge, cut at its far
// sides, as a list control shows its client area.
constexpr int32_t kEdge = CWndTextViewer::kEdge;

// Without an application object the answer is false, so Redraw then posts instead of touching the
// bar.
bool OnUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

CWndTextViewer::CWndTextViewer() = default;

CWndTextViewer::~CWndTextViewer() { DestroyWindow(); }

// Sets sizes only and leaves a new picture without the lines, so the caller has to Redraw
// afterwards. The lower bounds of 1 keep the division for page_ valid. With scale 1.5 the font is
// 18 pixels high; a height of 200 and a measured line height of 24 give a page of 8, the partly
// visible ninth line not counted.
void CWndTextViewer::Layout(int32_t width, int32_t height, double scale) {
    std::lock_guard lock(lock_);
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    picture_ = PixelBuffer32(width_, height_);
    fontHeight_ = std::max(1, static_cast<int32_t>(scale * 12));
    int32_t cx = 0, cy = 0;
    TextFont font;
    font.height = fontHeight_;
    font.fixedPitch = true;
    // With no rasterizer cy stays 0, and the line height falls back to 1.
    if (ITextRasterizer* r = GetTextRasterizer()) r->Measure(u"1", font, cx, cy);
    lineHeight_ = std::max(1, cy);
    page_ = std::max(1, height_ / lineHeight_);
}

bool CWndTextViewer::Create(ui::CWnd* parent, int32_t x, int32_t y, int32_t width, int32_t height, double scale) {
    Layout(width, height, scale);
    if (!CCustomWnd::Create(parent, {x, y, x + width, y + height}, ui::WS_CHILD | ui::WS_VISIBLE)) return false;
    // No Tab stop, and a click does not give the focus by itself: OnLButtonDown
    // takes it when there is a line to look at.
    Widget()->setFocusPolicy(Qt::NoFocus);
    // The widget is the bar's Qt parent and deletes it, so nothing here does.
    bar_ = new QScrollBar(Qt::Vertical, Widget());
    // Qt sends this signal before the slider's new position becomes its value. That is why the
    // drag reads sliderPosition(), and why the setValue in ApplyScrollBar can still overrule the
    // bar's own move.
    QObject::connect(bar_, &QScrollBar::actionTriggered, [this](int action) {
        if (action == QAbstractSlider::SliderSingleStepSub)
            LineUp();
        else if (action == QAbstractSlider::SliderSingleStepAdd)
            LineDown();
        else if (action == QAbstractSlider::SliderMove)
            ThumbTrack(bar_->sliderPosition());
        else
            Redraw(); // a page or an end moves no line: the thumb goes back to the top line
    });
    ui::RouteScrollBarWheel(*bar_, [this](int delta) { Wheel(delta); });
    // Set only once the bar exists, as this opens Redraw to every caller.
    ready_ = true;
    Redraw();
    return true;
}

void CWndTextViewer::Resize(int32_t x, int32_t y, int32_t width, int32_t height, double scale) {
    Layout(width, height, scale);
    MoveWindow(x, y, width, height);
    Redraw();
}

void CWndTextViewer::SetBackground(uint32_t colour) {
    {
        std::lock_guard lock(lock_);
        if (colour == background_) return;
        background_ = colour;
    }
    Redraw();
}

void CWndTextViewer::AddLine(uint32_t colour, const std::u16string& text) {
    std::lock_guard lock(lock_);
    // A count that grows in tens and reserves nothing: the eleventh line raises it from 10 to 20.
    if (static_cast<int32_t>(lines_.size()) == capacity_) capacity_ += 10;
    // Both vectors take the new entry at the front, so one index always names a text and its
    // colour.
    lines_.insert(lines_.begin(), text);
    colours_.insert(colours_.begin(), colour);
    // A new line brings the view back to the newest one, even if the user had scrolled down.
    top_ = 0;
    Redraw();
}

void CWndTextViewer::LineUp() {
    std::lock_guard lock(lock_);
    top_ = std::max(0, top_ - 1);
    Redraw();
}

void CWndTextViewer::LineDown() {
    std::lock_guard lock(lock_);
    // The last top index that still fills a page: 30 lines with a page of 8 give 22, and fewer
    // lines than a page give 0.
    const int32_t last = std::max(0, static_cast<int32_t>(lines_.size()) - page_);
    top_ = std::clamp(top_ + 1, 0, last);
    Redraw();
}

void CWndTextViewer::ThumbTrack(int32_t position) {
    std::lock_guard lock(lock_);
    const int32_t last = std::max(0, static_cast<int32_t>(lines_.size()) - page_);
    top_ = std::clamp(position, 0, last);
    Redraw();
}

// Only the sign counts: each call moves one line however large the delta is, and zero moves
// nothing.
void CWndTextViewer::Wheel(int32_t delta) {
    if (delta > 0)
        LineUp();
    else if (delta < 0)
        LineDown();
}

void CWndTextViewer::Redraw() {
    std::lock_guard lock(lock_);
    if (!ready_) return;
    PixelSurface s{picture_.Data(), width_, height_, width_};
    CRaster r(s);
    r.FillRect(0, 0, width_, height_, background_);
    TextFont font;
    font.height = fontHeight_;
    font.fixedPitch = true;
    r.SetFont(font);
    int32_t y = 0;
    for (size_t i = static_cast<size_t>(top_); i < lines_.size() && y < height_; ++i) {
        r.TextOut(0, y, lines_[i], colours_[i]);
        // An empty line is measured as a blank so that it keeps its height, and the minimum of 1
        // makes y advance on each pass.
        y += std::max<int32_t>(1, r.TextExtent(lines_[i].empty() ? u" " : lines_[i]).height());
    }
    if (OnUiThread())
        ApplyScrollBar();
    else
        PostMessage(kApplyMessage);
}

void CWndTextViewer::ApplyScrollBar() {
    int32_t count, top, page;
    {
        std::lock_guard lock(lock_);
        count = static_cast<int32_t>(lines_.size());
        top = top_;
        page = page_;
    }
    if (bar_) {
        const int32_t barWidth = bar_->sizeHint().width();
        bar_->setGeometry(width_ - kEdge - barWidth, kEdge, barWidth, std::max(0, height_ - 2 * kEdge));
        bar_->setRange(0, std::max(0, count - page));
        bar_->setPageStep(page);
        // Must follow setRange, because the bar clamps its value to the range it has at that
        // moment.
        bar_->setValue(top);
        bar_->setVisible(page < count);
    }
    Invalidate();
}

int32_t CWndTextViewer::Count() const {
    std::lock_guard lock(lock_);
    return static_cast<int32_t>(lines_.size());
}

int32_t CWndTextViewer::Capacity() const {
    std::lock_guard lock(lock_);
    return capacity_;
}

int32_t CWndTextViewer::Top() const {
    std::lock_guard lock(lock_);
    return top_;
}

int32_t CWndTextViewer::Page() const {
    std::lock_guard lock(lock_);
    return page_;
}

std::u16string CWndTextViewer::Line(int32_t i) const {
    std::lock_guard lock(lock_);
    // An index out of range gives an empty string, which looks the same as a stored empty line.
    return i >= 0 && i < static_cast<int32_t>(lines_.size()) ? lines_[i] : std::u16string();
}

uint32_t CWndTextViewer::LineColour(int32_t i) const {
    std::lock_guard lock(lock_);
    return i >= 0 && i < static_cast<int32_t>(colours_.size()) ? colours_[i] : 0;
}

uint32_t CWndTextViewer::Background() const {
    std::lock_guard lock(lock_);
    return background_;
}

int32_t CWndTextViewer::FontHeight() const {
    std::lock_guard lock(lock_);
    return fontHeight_;
}

// Asks isHidden() rather than isVisible(), which would also be false while a parent window is
// hidden.
bool CWndTextViewer::ScrollBarShown() const { return bar_ && !bar_->isHidden(); }

PixelBuffer32 CWndTextViewer::Picture() const {
    std::lock_guard lock(lock_);
    return picture_;
}

const ui::MessageMap* CWndTextViewer::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CWndTextViewer>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndTextViewer::OnPaint)
                                          .Message(kApplyMessage, &CWndTextViewer::OnApply)
                                          .Message(ui::WM_MOUSEWHEEL, &CWndTextViewer::OnWheel)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndTextViewer::OnLButtonDown)
                                          .Message(ui::WM_SETFOCUS, &CWndTextViewer::OnFocus)
                                          .Message(ui::WM_KILLFOCUS, &CWndTextViewer::OnFocus);
    return &map;
}

ui::LRESULT CWndTextViewer::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    {
        // The picture changes on job threads: copy it under the lock.
        std::lock_guard lock(lock_);
        // Negative when the image is narrower than both edges; the copy below then takes no
        // pixels. An image and a picture both 200 wide give 196 columns, so the picture's last
        // four are not shown.
        const int32_t w = std::min(image.width() - 2 * kEdge, picture_.Width());
        const int32_t h = std::min(image.height() - 2 * kEdge, picture_.Height());
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(picture_.Data() + static_cast<size_t>(y) * picture_.Width(), std::max(0, w),
                        reinterpret_cast<uint32_t*>(image.scanLine(y + kEdge)) + kEdge);
    }
    QPainter painter(&image);
    // Drawn without a fill brush, so only the edge is painted and the copied lines stay.
    qDrawWinPanel(&painter, image.rect(), Widget()->palette(), true);
    return 0;
}

// Reads the state as it is now, not as it was when posted, so several waiting messages all lead to
// the latest one.
ui::LRESULT CWndTextViewer::OnApply(ui::WPARAM, ui::LPARAM) {
    ApplyScrollBar();
    return 0;
}

ui::LRESULT CWndTextViewer::OnWheel(ui::WPARAM wp, ui::LPARAM) {
    Wheel(ui::HiWord(wp));
    return 0;
}

ui::LRESULT CWndTextViewer::OnLButtonDown(ui::WPARAM, ui::LPARAM) {
    if (Count() > 0) SetFocus();
    return 0;
}

ui::LRESULT CWndTextViewer::OnFocus(ui::WPARAM, ui::LPARAM) {
    Redraw();
    return 0;
}
