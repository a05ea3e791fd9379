#pragma once
// The frame's status bar: panes by index with texts and icons; the first pane
// may stretch, panes may have the pop-out (raised) look.
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QStatusBar;
class QIcon;

namespace ui {

constexpr unsigned SBPS_NORMAL = 0;
constexpr unsigned SBPS_POPOUT = 0x0200;
constexpr unsigned SBPS_STRETCH = 0x0800;

class CStatusBar {
public:
    struct Pane {
        int id;         // indicator id
        int width;      // pixels
        unsigned style; // SBPS_*
    };
    void Attach(QStatusBar* bar) { bar_ = bar; }
    QStatusBar* Bar() const { return bar_; }

    // Rebuilds the panes (texts and icons start empty).
    void SetIndicators(const std::vector<Pane>& panes);
    int GetCount() const { return int(labels_.size()); }
    int CommandToIndex(int id) const;
    void SetPaneText(int index, std::u16string_view text);
    // The pane takes the text but goes on showing the one it has until RepaintPane:
    // a burst of texts costs one repaint. GetPaneText gives the held text.
    void SetPaneTextHeld(int index, std::u16string_view text);
    // Paints the pane with the text it holds.
    void RepaintPane(int index);
    // The pane's widget (null for an index out of range).
    QLabel* PaneWidget(int index) const;
    std::u16string GetPaneText(int index) const;
    void SetPaneIcon(int index, const QIcon& icon);
    bool HasPaneIcon(int index) const;
    int GetPaneWidth(int index) const;

private:
    QStatusBar* bar_ = nullptr;
    std::vector<QLabel*> labels_;
    std::vector<Pane> panes_;
    // Per pane, a text taken but not shown yet.
    std::vector<std::optional<std::u16string>> held_;
};

} // namespace ui
