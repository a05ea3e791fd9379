#include <gtest/gtest.h>

#include <QString>

#include "platform/ui/DialogLayout.h"

using namespace ui;

// Every dialog and page of the utility shows each of its texts whole.
TEST(Layout, EveryTextOfEveryTemplateFitsItsControl) {
    const auto all = AllDialogTemplates();
    ASSERT_GE(all.size(), 8u);
    for (const DialogTemplate* t : all) {
        for (const LayoutProblem& p : CheckLayout(*t)) {
            ADD_FAILURE() << "template " << p.templateId << " control " << p.controlId << " \""
                          << QString::fromStdU16String(p.text).toStdString() << "\" needs " << p.needWidth << "x"
                          << p.needHeight << ", has " << p.haveWidth << "x" << p.haveHeight;
        }
    }
}
