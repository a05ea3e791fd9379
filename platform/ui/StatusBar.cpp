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
    held_.assign(panes.size(), std::nullopt);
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
    held_[size_t(index)].reset();
    labels_[size_t(index)]->setText(ToQ(text));
}

void CStatusBar::SetPaneTextHeld(int index, std::u16string_view text) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    // The label keeps its text, so that it paints whole whenever the window system
    // asks it to in the meantime.
    held_[size_t(index)] = std::u16string(text);
}

void CStatusBar::RepaintPane(int index) {
    if (index < 0 || index >= GetCount() || !detail::CheckUiThread("status pane")) return;
    QLabel* l = labels_[size_t(index)];
    std::optional<std::u16string> held = std::move(held_[size_t(index)]);
    held_[size_t(index)].reset();
    const QString text = held ? ToQ(*held) : l->text();
    if (text != l->text()) {
        l->setText(text); // painted in this pass of the event loop
        return;
    }
    l->repaint();
}

QLabel* CStatusBar::PaneWidget(int index) const {
    return index >= 0 && index < GetCount() ? labels_[size_t(index)] : nullptr;
}

std::u16string CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= GetCount()) return std::u16string();
    if (held_[size_t(index)]) return *held_[size_t(index)];
    return FromQ(labels_[size_t(index)]->text());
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
