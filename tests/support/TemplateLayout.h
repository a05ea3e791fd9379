#pragma once
// The layout check of every dialog template a test program links: each text must
// show whole in its control.
#include <gtest/gtest.h>

#include <QString>

#include <cstddef>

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
    }
}

} // namespace uitest
