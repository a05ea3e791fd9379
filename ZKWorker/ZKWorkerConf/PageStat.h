#pragma once
// The service page: the service's state with a start/stop button, its connections
// and running tasks, refreshed once a second while the page is in front.
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "ZKWorker/ZKWorkerConf/LivePage.h"

class CPageStat : public CLivePage {
public:
    enum : int {
        IDC_STATE = 1051,
        IDC_STARTSTOP = 1046,
        IDC_USAGE = 1052,
        IDC_CONNECTIONS = 1045,
        IDC_DISCONNECT = 1049,
        IDC_TASKS = 1044
    };
    explicit CPageStat(CZKWorkerConfApp& app);

    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    void UpdateState();
    // True when the service answered and the lists were refilled.
    bool UpdateLists();
    int CompareConnections(intptr_t a, intptr_t b) const;
    int CompareTasks(intptr_t a, intptr_t b) const;
    bool Running() const { return running_; }

    // The calendar time in seconds that connection times are counted against
    // (tests give a fixed one).
    std::function<uint32_t()> secondsNow = [] { return uint32_t(std::time(nullptr)); };

private:
    void Refresh() override { UpdateState(); }
    void InitColumns();
    // The columns follow the page's client width: 90 and 100 of 425 parts.
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void OnStartStop();
    void OnDisconnect();
    void OnConnectionChanged(ui::NmHdr&);
    void OnConnectionColumn(ui::NmHdr& nm);
    void OnTaskColumn(ui::NmHdr& nm);
    void EnableDisconnect();

    CZKWorkerConfApp& app_;
    bool running_ = false;
    std::vector<NetPeerInfo> peers_;
    std::vector<ServiceTaskInfo> tasks_;
    int connColumn_ = 1, connDirection_ = 1;
    int taskColumn_ = 1, taskDirection_ = 1;
};
