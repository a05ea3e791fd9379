#include "platform/ui/DialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStyle>

#include <algorithm>

#include "platform/ui/QtText.h"
#include "platform/ui/UiApplication.h"

namespace ui {

QFont DialogFont(const DialogTemplate& t) { return QFont(DialogFontFamily(), t.pointSize > 0 ? t.pointSize : 9); }

DialogUnits UnitsOf(const DialogTemplate& t) {
    // The system's dialog base units: the average width of the 52 Latin letters and
    // the character height of the dialog font.
    const QFontMetrics fm(DialogFont(t));
    const double x =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    return {x, double(fm.height())};
}

namespace {

// The size the control's text needs, as the widget that shows it measures it.
QSize Need(const ControlDef& def, const QFont& font) {
    const QString text = MnemonicText(def.text);
    const QFontMetrics fm(font);
    switch (def.kind) {
    case Ctl::Static: {
        QLabel l(text);
        l.setFont(font);
        l.setTextFormat(Qt::PlainText);
        if (def.style & kSunken) l.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l.sizeHint();
    }
    case Ctl::Check: {
        QCheckBox b(text);
        b.setFont(font);
        return b.sizeHint();
    }
    case Ctl::Radio: {
        QRadioButton b(text);
        b.setFont(font);
        return b.sizeHint();
    }
    case Ctl::Button:
    case Ctl::DefButton: {
        QPushButton b;
        b.setFont(font);
        const int margin = b.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b);
        QString shown = text;
        shown.remove(QLatin1Char('&'));
        return {fm.horizontalAdvance(shown) + 2 * margin, fm.height()};
    }
    case Ctl::Group: {
        QGroupBox g(text);
        g.setFont(font);
        QString shown = text;
        shown.remove(QLatin1Char('&'));
        return {fm.horizontalAdvance(shown) + 16, fm.height()};
    }
    default: return {0, 0};
    }
}

// The size a wrapping label's text takes when it is broken at the label's width:
// the widest line with the frame, and the height of that many lines.
QSize WrappedNeed(const ControlDef& def, const QFont& font, int width) {
    QLabel l;
    l.setFont(font);
    if (def.style & kSunken) l.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const int frame = 2 * l.frameWidth();
    const QFontMetrics fm(font);
    const QRect r =
        fm.boundingRect(QRect(0, 0, std::max(1, width - frame), 1 << 20),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, MnemonicText(def.text));
    const int lines = std::max(1, (r.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
    return {r.width() + frame, lines * fm.height()};
}

bool Holds(Ctl kind) { return kind == Ctl::Group || kind == Ctl::Tab; }

} // namespace

QRect ControlRect(const ControlDef& def, const DialogUnits& u, const QFont& font) {
    QRect r(u.X(def.x), u.Y(def.y), u.X(def.w), u.Y(def.h));
    if (def.kind == Ctl::DropList || def.kind == Ctl::ComboEdit) {
        QComboBox closed;
        closed.setFont(font);
        closed.setEditable(def.kind == Ctl::ComboEdit);
        r.setHeight(std::min(r.height(), closed.sizeHint().height()));
    }
    return r;
}

std::vector<OverlapProblem> CheckOverlaps(const DialogTemplate& t) {
    std::vector<OverlapProblem> problems;
    const QFont font = DialogFont(t);
    const DialogUnits u = UnitsOf(t);
    std::vector<QRect> rects;
    for (const ControlDef& def : t.controls) rects.push_back(ControlRect(def, u, font));
    for (size_t i = 0; i < t.controls.size(); ++i) {
        for (size_t j = i + 1; j < t.controls.size(); ++j) {
            const ControlDef &a = t.controls[i], &b = t.controls[j];
            const QRect &ra = rects[i], &rb = rects[j];
            if (ra.isEmpty() || rb.isEmpty() || !ra.intersects(rb)) continue;
            if ((a.kind == Ctl::Spin && a.buddy == b.id) || (b.kind == Ctl::Spin && b.buddy == a.id)) continue;
            if ((Holds(a.kind) && ra.contains(rb)) || (Holds(b.kind) && rb.contains(ra))) continue;
            problems.push_back({t.id, i, j});
        }
    }
    return problems;
}

std::vector<LayoutProblem> CheckLayout(const DialogTemplate& t) {
    std::vector<LayoutProblem> problems;
    const QFont font = DialogFont(t);
    const DialogUnits u = UnitsOf(t);
    for (const ControlDef& def : t.controls) {
        if (def.text.empty()) continue;
        QSize need = Need(def, font);
        const int w = u.X(def.w), h = u.Y(def.h);
        // Heights: the lines of text (a group box's height is its frame, not text).
        const int lines = int(MnemonicText(def.text).count(QLatin1Char('\n'))) + 1;
        int needH = def.kind == Ctl::Group ? 0 : lines * QFontMetrics(font).height();
        if (def.kind == Ctl::Static && !(def.style & kNoWrap) && need.width() > w) {
            // A wrapping label too narrow for its text needs the lines the text
            // breaks into at the label's width, and the width of the widest of
            // them (a word too long for a line stays whole).
            const QSize wrapped = WrappedNeed(def, font, w);
            need.setWidth(wrapped.width());
            needH = wrapped.height();
        }
        if (need.width() > w || needH > h)
            problems.push_back({t.id, def.id, std::u16string(def.text), need.width(), w, needH, h});
    }
    return problems;
}

} // namespace ui
