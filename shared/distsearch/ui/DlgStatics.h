#pragma once
// The engine statistics dialog: one of four views of the running program's
// statistics in a two-column list (the distributed search per worker, the basic
// and the extended engine, the network connection events) and a reset of all
// of them. The dialog owns no statistics; it reads their owners.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"

class CSearchMaster;
struct ProfileStatRow;

// Connections, disconnections, send retries, refused connections, duplicate
// acknowledgements, duplicate packets, send errors, sequence-error and
// data-error packets.
using ConnectionEventCounters = std::array<uint32_t, 9>;

class CDlgStatics : public ui::CDialog {
public:
    enum : int { IDC_VIEW = 1276, IDC_LIST = 1771, IDC_RESET = 1627 };

    // master may be null (no worker view rows).
    CDlgStatics(CSearchMaster* master, ConnectionEventCounters& counters, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    void UpdateList();
    // The rows shown now.
    const std::vector<std::pair<std::u16string, std::u16string>>& Rows() const { return rows_; }

private:
    void OnReset();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);

    CSearchMaster* master_;
    ConnectionEventCounters& counters_;
    std::vector<std::pair<std::u16string, std::u16string>> rows_;
    bool listExists_ = false;
};

// The twelve rows of an engine's statistics.
std::vector<std::pair<std::u16string, std::u16string>> EngineStatisticsRows(const ProfileStatRow& row);
