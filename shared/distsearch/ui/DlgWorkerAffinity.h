#pragma once
// CPU-core assignment dialog: edits a copy of the affinity record; OK makes the
// copy the application's record and writes the file. Changes take effect at the
// next start.
#include <functional>
#include <string>

#include "platform/base/CpuTopology.h"
#include "platform/ui/Dialog.h"

class CDlgWorkerAffinity : public ui::CDialog {
public:
    enum : int {
        IDC_MODE = 1276,
        IDC_PHYSICAL = 1587,
        IDC_CONTROLLER = 1418,
        IDC_SET_ALL = 2201,
        IDC_WORKER = 1354,
        IDC_WORKER_MASK = 1417,
        IDC_UPDATE = 1547,
    };

    // record: the application's record; filePath: where OK writes it (the data
    // root's "Setup/zkcpuaff.bin"). topology: the processor to compute for (tests
    // give a fixed one; default: this machine).
    CDlgWorkerAffinity(platform::CpuAffinityRecord& record, std::string filePath, ui::CWnd* parent = nullptr,
                       std::function<platform::CpuTopology()> topology = {});

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    const platform::CpuAffinityRecord& Copy() const { return copy_; }

    // Reads the hexadecimal number a mask text begins with (blanks, an optional "+"
    // and "0x" before it; anything after it is ignored). False when the text does
    // not begin with one, for a sign "-" and for a value above ffffffff.
    static bool ParseHexMask(const std::u16string& text, uint32_t& value);

private:
    void Recompute();
    void UpdateEnabling();
    void ShowSelectedWorker();
    void OnModeChange();
    void OnWorkerChange();
    void OnUpdate();
    void OnSetAll();
    bool TakeController();

    platform::CpuAffinityRecord& record_;
    platform::CpuAffinityRecord copy_{};
    std::string filePath_;
    std::function<platform::CpuTopology()> topology_;
};
