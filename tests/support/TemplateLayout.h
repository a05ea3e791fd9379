/*
 * Checks dialog layouts in two ways. ExpectEveryTemplateTextFits works on the templates alone: it
 * asks the layout code for texts too big for their controls and for overlapping controls, and
 * turns each answer into a test failure. ExpectShownControlsWhole works on a dialog that already
 * exists: it measures the widgets themselves, with their own fonts and style. Both report through
 * gtest without stopping at the first problem, so one run lists them together.
 */
#pragma once
// The layout check of every dialog template a test program links: each text must
// show whole in its control, and no control may cover another.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/ui/DialogLayout.h"

namespace uitest {

// atLeastTemplates guards against an empty pass: if fewer templates are linked than the caller
// expects, the test stops here, since loops over a missing list would find nothing wrong.
inline void ExpectEveryTemplateTextFits(size_t atLeastTemplates) {
    const auto all = ui::AllDialogTemplates();
    ASSERT_GE(all.size(), atLeastTemplates);
    for (const ui::DialogTemplate* t : all) {
        for (const ui::LayoutProblem& p : ui::CheckLayout(*t)) {
            ADD_FAILURE() << "template " << p.templateId << " control " << p.controlId << " \""
                          << QString::fromStdU16String(p.text).toStdString() << "\" needs " << p.needWidth << "x"
                          << p.needHeight << ", has " << p.haveWidth << "x" << p.haveHeight;
        }
        for (const ui::OverlapProblem& p : ui::CheckOverlaps(*t)) {
            // An overlap names its two controls by index into the template, not by id, so the
            // index is looked up here to give the id, text and place.
            auto name = [&](size_t i) {
                const ui::ControlDef& c = t->controls[i];
                return "control " + std::to_string(c.id) + " \"" +
                       QString::fromStdU16String(std::u16string(c.text)).toStdString() + "\" at (" +
                       std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                       std::to_string(c.h) + ")";
            };
            ADD_FAILURE() << "template " << p.templateId << ": " << name(p.first) << " overlaps " << name(p.second);
        }
    }
}

// The text a control shows: a mnemonic's "&" takes no room.
inline QString ShownText(QString text) { return text.remove(QLatin1Char('&')); }

// A dialog as it is on screen: every control lies inside it and shows its text
// whole, measured with the control's own font (a combo box: its widest item).
inline void ExpectShownControlsWhole(const QWidget* dialog, const std::string& name) {
    // rect() starts at 0,0, and a direct child's geometry() is in the same coordinates, so the two
    // compare without mapping.
    const QRect area = dialog->rect();
    for (const QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Child windows have a place of their own on the screen, and hidden controls show nothing.
        // isVisibleTo asks whether the control would show with the dialog, so the dialog itself
        // need not be shown.
        if (w->isWindow() || !w->isVisibleTo(dialog)) continue;
        const QRect r = w->geometry();
        const QFontMetrics fm(w->font());
        QString text;
        // Stays 0 for a widget of another kind or an empty label or button, so the width check
        // then passes and only the place is tested.
        int need = 0;
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            text = ShownText(l->text());
            if (!text.isEmpty()) need = fm.horizontalAdvance(text) + 2 * l->frameWidth();
        } else if (const auto* c = qobject_cast<const QCheckBox*>(w)) {
            text = c->text();
            // The size hint counts the indicator and its gap beside the text.
            need = c->sizeHint().width();
        } else if (const auto* rb = qobject_cast<const QRadioButton*>(w)) {
            text = rb->text();
            need = rb->sizeHint().width();
        } else if (const auto* b = qobject_cast<const QPushButton*>(w)) {
            text = ShownText(b->text());
            if (!text.isEmpty())
                need = fm.horizontalAdvance(text) + 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
            text = ShownText(g->title());
            need = fm.horizontalAdvance(text) + 16;
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i) {
                widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
                // Runs after widest is updated, so text follows the widest item so far: widths 30,
                // 50, 40 leave the second item's text for the message.
                if (fm.horizontalAdvance(combo->itemText(i)) == widest) text = combo->itemText(i);
            }
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            // The style adds the frame and the arrow to the widest item's width.
            need = combo->style()
                       ->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height()), combo)
                       .width();
        }
        const std::string what = name + ": " + w->metaObject()->className() + " \"" + text.toStdString() + "\" at " +
                                 std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                                 std::to_string(r.width()) + "x" + std::to_string(r.height());
        EXPECT_TRUE(area.contains(r)) << what << " outside " << area.width() << "x" << area.height();
        EXPECT_LE(need, r.width()) << what << " needs " << need;
    }
}

} // namespace uitest
