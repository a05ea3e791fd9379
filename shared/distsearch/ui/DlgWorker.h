#pragma once
// Worker list dialog: the workers the search master knows, their order and
// enabled state, their properties, the three connection options and sending the
// evaluation data to remote workers now. The data transfer runs from a timer, so
// the dialog stays responsive and shows its progress.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ScaledLayout.h"
#include "shared/distsearch/WorkerProtocol.h"

// What the dialog needs of the search master, the network client and the
// evaluation data; the opener supplies it.
class IWorkerDialogServices {
public:
    virtual ~IWorkerDialogServices() = default;
    // The worker rows of requester slot 0 (a copy taken through the master's queue).
    virtual std::vector<WorkerListRow> ReadWorkerRows() = 0;
    // The evaluation data of target (0 basic, 1 extended) whole, and its identity;
    // false when it is missing or empty.
    virtual bool ReadEvalData(int target, std::vector<uint8_t>& data, int32_t& identity) = 0;
    // Queues the data to a worker (acknowledged); false when it could not be queued.
    virtual bool SendEvalData(const NetPeerInfo& peer, const std::vector<uint8_t>& data) = 0;
    // Packets still to deliver to the peer; -1 when the peer is gone.
    virtual int PendingSends(const NetPeerInfo& peer) = 0;
    virtual void PauseAliveCheck() = 0;
    virtual void ResumeAliveCheck() = 0;
    // Reverse lookup of an address (empty when it has no name).
    virtual std::u16string HostName(uint32_t address) = 0;
    // The program's own worker: transposition table size and data identities.
    virtual int CacheMegabytes() = 0;
    virtual int32_t LocalEvalIdentity(int target) = 0;
};

class CDlgWorker : public ui::CDialog {
public:
    enum : int {
        IDC_LIST = 2152,
        IDC_RESTORE = 1587,
        IDC_SAVE_STATE = 1353,
        IDC_SYNC_AT_CONNECT = 2175,
        IDC_TARGET = 1276,
        IDC_PERIODIC = 2230,
        IDC_PERIOD = 1417,
        IDC_PERIOD_SPIN = 1355,
        IDC_SYNC_NOW = 2176,
        IDC_PROGRESS = 2177,
        ID_PROPERTIES = 33469,
        ID_TOGGLE = 33475,
        ID_FIRST = 33573,
        ID_UP = 33473,
        ID_DOWN = 33474,
        ID_LAST = 33574,
    };
    static constexpr unsigned kSyncTimer = 1;
    // The client width at which the name column is kNameColumn pixels wide.
    static constexpr double kColumnUnits = 488.0;
    static constexpr int kNameColumn = 180;

    CDlgWorker(IWorkerDialogServices& services, ui::CWnd* parent = nullptr);
    ~CDlgWorker() override;

    ui::BOOL OnInitDialog() override;
    void DestroyWindow() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(unsigned id) override;
    const ui::MessageMap* GetMessageMap() const override;

    // In: the current settings. Out after OK: the same, the order and whether it changed.
    int restoreAtStart = 0;
    int syncAtConnect = 0;
    int periodicCheck = 0;
    int syncTarget = 0;
    int checkPeriod = 60;
    std::vector<WorkerOrderEntry> order;
    bool orderChanged = false;
    // Set when the user saved the current state (written by the opener on OK and Cancel).
    std::optional<std::vector<WorkerOrderEntry>> savedState;

    const std::vector<WorkerListRow>& Rows() const { return rows_; }
    bool Syncing() const { return syncing_; }
    // The row of the selected item, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);
    static std::u16string RowName(const WorkerListRow& row);
    // Client width / kColumnUnits, taken again at every size change.
    double Scale() const { return scale_; }
    // The keys the dialog takes first: the context-menu key released on the list
    // opens the row menu at the list's corner. True when taken.
    bool PreTranslateKey(const ui::KeyMessage& key);

private:
    void FillList();
    void UpdateEnabling();
    void OnOptionClick();
    void OnContextMenu(ui::NmHdr& nm);
    // The row menu at a screen point, for the selected row (nothing without one).
    void ShowRowMenu(int x, int y);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void SizeColumns();
    void OnProperties();
    void OnToggle();
    void MoveRow(int command);
    void OnFirst() { MoveRow(ID_FIRST); }
    void OnUp() { MoveRow(ID_UP); }
    void OnDown() { MoveRow(ID_DOWN); }
    void OnLast() { MoveRow(ID_LAST); }
    void OnSaveState();
    void OnSyncNow();
    void SyncPass();
    void EndSync();
    std::vector<WorkerOrderEntry> BuildOrder() const;

    IWorkerDialogServices& services_;
    std::vector<WorkerListRow> rows_;
    // Data transfer in progress. Each transfer keeps its worker's peer and thread,
    // not its row number: the rows can be reordered while the data goes out.
    struct Transfer {
        NetPeerInfo peer;
        int32_t threadIndex;
        bool done = false;
    };
    // The row of the transfer's worker, null when it has none.
    WorkerListRow* TransferRow(const Transfer& t);
    bool syncing_ = false;
    // A pass is running (its message boxes run the event loop, timer included).
    bool inPass_ = false;
    std::vector<Transfer> transfers_;
    int32_t syncIdentity_ = 0;
    int reached_ = 0;
    int firstPending_ = 0;
    std::unique_ptr<ui::CWaitCursor> waitCursor_;
    double scale_ = 1.0;
    bool listExists_ = false;
    int keyFilter_ = 0;
    ui::CScaledLayout layout_;
};
