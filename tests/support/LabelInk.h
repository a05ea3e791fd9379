#pragma once
// What a label shows, read from its pixels: which of its text lines carry ink and
// how much ink its text leaves, so that a test sees a text wrapped or cut as a
// user would.
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace uitest {

namespace detail {

// The label as drawn, one image pixel per widget pixel.
inline QImage LabelImage(QLabel* label) {
    QPixmap p = label->grab();
    p.setDevicePixelRatio(1.0);
    return p.toImage().scaled(label->size());
}

inline bool Inked(QRgb pixel, QRgb background) { return std::abs(qGray(pixel) - qGray(background)) > 96; }

} // namespace detail

// For each text line of the label's font that starts in its contents (counted
// from the top), whether the middle half of that line is inked: glyphs of a
// fallback font may reach a little past their line, never to the next one's middle.
inline std::vector<bool> InkedLines(QLabel* label) {
    const QImage image = detail::LabelImage(label);
    const QRgb background = label->palette().color(label->backgroundRole()).rgb();
    const QRect inside = label->contentsRect();
    const QFontMetrics fm(label->font());
    std::vector<bool> lines;
    for (int top = inside.top(); top < inside.bottom(); top += fm.lineSpacing()) {
        bool ink = false;
        const int from = top + fm.height() / 4, to = std::min(top + fm.height() * 3 / 4, inside.bottom() + 1);
        for (int y = from; y < to && !ink; ++y)
            for (int x = inside.left(); x <= inside.right() && !ink; ++x)
                ink = detail::Inked(image.pixel(x, y), background);
        lines.push_back(ink);
    }
    return lines;
}

// The number of inked pixels inside the label's frame.
inline int InkedPixels(QLabel* label) {
    const QImage image = detail::LabelImage(label);
    const QRgb background = label->palette().color(label->backgroundRole()).rgb();
    const QRect inside = label->contentsRect();
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) n += detail::Inked(image.pixel(x, y), background);
    return n;
}

// The ink of text on one line of a label of the same font, wide enough for all of it.
inline int InkedPixelsOfWholeText(QLabel* like, const QString& text) {
    QLabel wide(text);
    wide.setFont(like->font());
    wide.setPalette(like->palette());
    wide.setTextFormat(Qt::PlainText);
    wide.resize(wide.sizeHint());
    return InkedPixels(&wide);
}

} // namespace uitest
