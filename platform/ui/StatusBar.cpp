#include "platform/ui/StatusBar.h"

#include <QIcon>
#include <QLabel>
#include <QStatusBar>

#include "platform/ui/QtText.h"
#include "platform/ui/ThreadContract.h"

namespace ui {

void CStatusBar::SetIndicators(const std::vector<Pane>& panes) {
    if (!bar_ || !detail::CheckUiThread("status bar")) return;
    for (QLabel* l : labels_) {
        bar_->removeWidget(l);
        delete l;
    }
    labels_.clear();
    panes_ = panes;
    for (const Pane& p : panes) {
        auto* l = new QLabel(bar_);
        l->setFrameStyle(QFrame::Panel | (p.style & SBPS_POPOUT ? QFrame::Raised : QFrame::Sunken));
        l->setTextFormat(Qt::PlainText);
        if (p.style & SBPS_STRETCH) {
            l->setMinimumWidth(p.width);
            bar_->addWidget(l, 1);
        } else {
            l->setFixedWidth(p.width);
            bar_->addPermanentWidget(l);
        }
        labels_.push_back(l);
    }
}

int CStatusBar::CommandToIndex(int id) const {
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == id) return int(i);
    return -1;
}

void CStatusBar::SetPaneText(int index, std::u16string_view text) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    QLabel* l = labels_[size_t(index)];
    l->setText(ToQ(text));
    l->setUpdatesEnabled(true);
}

void CStatusBar::SetPaneTextHeld(int index, std::u16string_view text) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    QLabel* l = labels_[size_t(index)];
    l->setUpdatesEnabled(false);
    l->setText(ToQ(text));
}

void CStatusBar::RepaintPane(int index) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    QLabel* l = labels_[size_t(index)];
    l->setUpdatesEnabled(true);
    l->repaint();
}

QLabel* CStatusBar::PaneWidget(int index) const {
    return index >= 0 && index < GetCount() ? labels_[size_t(index)] : nullptr;
}

std::u16string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? FromQ(labels_[size_t(index)]->text()) : std::u16string();
}

void CStatusBar::SetPaneIcon(int index, const QIcon& icon) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    QLabel* l = labels_[size_t(index)];
    // An icon pane shows its icon centred; an empty icon gives the text back.
    if (icon.isNull()) {
        l->setPixmap(QPixmap());
        return;
    }
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(icon.pixmap(16, 16));
}

bool CStatusBar::HasPaneIcon(int index) const {
    return index >= 0 && index < GetCount() && !labels_[size_t(index)]->pixmap().isNull();
}

int CStatusBar::GetPaneWidth(int index) const {
    return index >= 0 && index < GetCount() ? labels_[size_t(index)]->width() : 0;
}

} // namespace ui
