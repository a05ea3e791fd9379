#pragma once
// The layout check of every dialog template a test program links: each text must
// show whole in its control, and no control may cover another.
#include <gtest/gtest.h>

#include <QString>

#include <cstddef>
#include <string>

#include "platform/ui/DialogLayout.h"

namespace uitest {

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

} // namespace uitest
