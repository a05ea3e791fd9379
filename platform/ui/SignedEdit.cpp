#include "platform/ui/SignedEdit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "platform/ui/Wnd.h"

namespace ui {

void AllowLeadingMinus(CWnd* edit) {
    auto* line = edit ? qobject_cast<QLineEdit*>(edit->Widget()) : nullptr;
    if (!line) return;
    const QValidator* old = line->validator();
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), line));
    delete old;
}

} // namespace ui
