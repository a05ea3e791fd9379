#pragma once
// Hybrid settings dialog: how the engines playing black and white mix book
// values into their searches. Edits a copy; the command below applies it.
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "shared/engine/EngineSettings.h"

namespace settingsui {

class CDlgHybridEval : public ui::CDialog {
public:
    // Per colour: use switch, min depth, max depth, no book in lookahead, from
    // move, no book in WLD/exact, offset on, offset, replacement on, loss, draw, win.
    static const int kBlackIds[12];
    static const int kWhiteIds[12];

    explicit CDlgHybridEval(const HybridSettings& settings, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    HybridSettings settings;
    // The spin that steps an edit's value (0 for a switch).
    static int SpinOf(int edit);

private:
    void UpdateEnabling();
    // A switch's click: the fields are read (a bad one is reported now), then the enabling rule.
    void OnSwitchClick();
};

// The command: stopSearches runs before the engine's record is replaced, so no
// running search reads a half-written record; on OK the record is stored and the
// file written (a failed write is reported with a warning; the settings still
// hold for this run). True when the user accepted.
bool RunHybridSettings(HybridSettings& live, const std::string& nativePath, const std::function<void()>& stopSearches,
                       ui::CWnd* parent = nullptr);

} // namespace settingsui
