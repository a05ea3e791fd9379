/*
 * Shows the service's state, connections and tasks on a dialog page and lets the user start or
 * stop it and drop a connection. UpdateState is the hub: it asks the manager for the state and,
 * when that is running, lets UpdateLists fetch a status block and rebuild both lists. The records
 * live in peers_ and tasks_, and each list row carries the index of its record as item data, which
 * is how sorting, selection and disconnecting find the record behind a row. running_ is shared by
 * the display and the start/stop button.
 */
#include "ZKWorker/ZKWorkerConf/PageStat.h"

#include <QWidget>

#include <cstring>
#include <ctime>

#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "platform/base/Tick.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageStatTemplate{
    111, u"サービス", 250, 220, 9,
    {
        {Ctl::Group, -1, u"サービス状態", 7, 4, 236, 42},
        {Ctl::Static, CPageStat::IDC_STATE, u"", 14, 17, 160, 9},
        {Ctl::Button, CPageStat::IDC_STARTSTOP, u"開始(&S)", 180, 14, 56, 15},
        {Ctl::Static, CPageStat::IDC_USAGE, u"", 14, 31, 222, 9},
        {Ctl::Group, -1, u"接続リスト(&C)", 7, 50, 236, 82},
        {Ctl::ListView, CPageStat::IDC_CONNECTIONS, u"", 14, 62, 222, 48, kSingleSel},
        {Ctl::Button, CPageStat::IDC_DISCONNECT, u"切断(&K)", 180, 113, 56, 15},
        {Ctl::Group, -1, u"タスクリスト(&T)", 7, 136, 236, 78},
        {Ctl::ListView, CPageStat::IDC_TASKS, u"", 14, 148, 222, 60, kSingleSel},
    }};
// clang-format on

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

CPageStat::CPageStat(CZKWorkerConfApp& app) : CLivePage(&kPageStatTemplate), app_(app) {}

const MessageMap* CPageStat::GetMessageMap() const {
    static const MessageMap map = MapOf<CPageStat>(CLivePage::GetMessageMap())
                                      .Clicked(IDC_STARTSTOP, &CPageStat::OnStartStop)
                                      .Clicked(IDC_DISCONNECT, &CPageStat::OnDisconnect)
                                      .Notify(IDC_CONNECTIONS, LVN_ITEMCHANGED, &CPageStat::OnConnectionChanged)
                                      .Notify(IDC_CONNECTIONS, LVN_COLUMNCLICK, &CPageStat::OnConnectionColumn)
                                      .Notify(IDC_TASKS, LVN_COLUMNCLICK, &CPageStat::OnTaskColumn)
                                      .Message(WM_SIZE, &CPageStat::OnSize);
    return &map;
}

// Both lists get the same column shares, scaled to the page's width: at 850 pixels the scale is 2,
// so the first two columns become 180 and 200 pixels wide.
void CPageStat::InitColumns() {
    // The page's client width as the sheet made it (as large as its largest page).
    const QWidget* page = Widget();
    // Without a widget, or before it has a width, the template's width converted from dialog units
    // stands in, so the scale never becomes zero here.
    const double scale = (page && page->width() > 0 ? page->width() : DluX(Template()->width)) / 425.0;
    for (int id : {IDC_CONNECTIONS, IDC_TASKS}) {
        auto& list = Item<CListCtrl>(id);
        unsigned text = id == IDC_CONNECTIONS ? 114 : 115;
        list.InsertColumn(0, LoadStringField(text, 0), int(90 * scale));
        list.InsertColumn(1, LoadStringField(text, 1), int(100 * scale));
        // The 60 is only a starting width; the next line replaces it with the automatic one.
        list.InsertColumn(2, LoadStringField(text, 2), 60);
        list.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    }
}

LRESULT CPageStat::OnSize(WPARAM, LPARAM lp) {
    const int width = LoWord(uintptr_t(lp));
    // A width of zero would collapse the columns, so they keep their last widths.
    if (width <= 0) return 0;
    const double scale = width / 425.0;
    for (int id : {IDC_CONNECTIONS, IDC_TASKS}) {
        // A size message can come before the controls exist, so a list that is not there yet is
        // skipped.
        if (!GetDlgItem(id)) continue;
        auto& list = Item<CListCtrl>(id);
        list.SetColumnWidth(0, int(90 * scale));
        list.SetColumnWidth(1, int(100 * scale));
        list.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    }
    return 0;
}

BOOL CPageStat::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    InitColumns();
    UpdateState();
    return TRUE;
}

// Each pass sets the texts, the counts and the enabled states anew from one state query. The
// button starts each pass as disabled, and only the stopped and running cases turn it on, so
// running_ is enough for OnStartStop to choose its action.
void CPageStat::UpdateState() {
    auto& button = Item<CButton>(IDC_STARTSTOP);
    std::u16string state;
    bool buttonOn = false;
    bool listsOn = false;
    switch (app_.Manager().QueryState()) {
    case ServiceState::ManagerUnavailable:
        state = LoadText(103);
        // The manager cannot say whether the service runs, so running_ keeps its value from the
        // last query and lists that were usable stay usable.
        listsOn = running_;
        break;
    case ServiceState::NotInstalled:
        state = LoadText(104);
        running_ = false;
        break;
    case ServiceState::Stopped:
        state = LoadText(107);
        button.SetWindowText(LoadText(108));
        buttonOn = true;
        running_ = false;
        // The records go together with the rows, so no row is left pointing at a record that is
        // gone.
        peers_.clear();
        tasks_.clear();
        Item<CListCtrl>(IDC_CONNECTIONS).DeleteAllItems();
        Item<CListCtrl>(IDC_TASKS).DeleteAllItems();
        break;
    case ServiceState::StartPending:
        state = LoadText(106);
        running_ = false;
        break;
    case ServiceState::StopPending:
        state = LoadText(105);
        running_ = false;
        break;
    case ServiceState::Running:
        // The service can run and still not answer. Then another text is shown, and the lists and
        // counts stay as the last good answer left them.
        state = LoadText(UpdateLists() ? 110 : 111);
        button.SetWindowText(LoadText(109));
        buttonOn = true;
        running_ = true;
        listsOn = true;
        break;
    case ServiceState::Unknown:
        state = FormatText(LoadText(112), {std::u16string(u"ZKWorker")});
        running_ = false;
        break;
    }
    SetDlgItemText(IDC_STATE, state);
    button.EnableWindow(buttonOn);
    int connections = running_ ? int(peers_.size()) : 0;
    int tasks = running_ ? int(tasks_.size()) : 0;
    SetDlgItemText(IDC_USAGE, FormatText(LoadText(113), {connections, tasks}));
    EnableItem(IDC_CONNECTIONS, listsOn && running_);
    EnableItem(IDC_TASKS, listsOn && running_);
    // Comes last because refilling or emptying the connection list may have changed the selection.
    EnableDisconnect();
}

// Sends the status command and rebuilds both lists from the same block, which carries the command
// out and the answer back. On false, records and rows are untouched, since both early returns come
// before the first change.
bool CPageStat::UpdateLists() {
    std::vector<uint8_t> block(kStatusBlockSize, 0);
    const int32_t command = SVCCMD_STATUS;
    std::memcpy(block.data() + kStatusCommandOffset, &command, 4);
    // A late answer is no answer: the block would hold whatever was there before.
    if (app_.SendServiceCommand(block) != CommandResult::Answered) return false;
    int32_t peerCount = 0, taskCount = 0;
    std::memcpy(&peerCount, block.data() + kStatusArgumentOffset, 4);
    std::memcpy(&taskCount, block.data() + kStatusTaskCountOffset, 4);
    // The counts set the size of the copies out of the block below, so they must be within the
    // record limit before they are used.
    if (peerCount < 0 || peerCount > kStatusMaxRecords || taskCount < 0 || taskCount > kStatusMaxRecords) return false;

    auto& conns = Item<CListCtrl>(IDC_CONNECTIONS);
    // The selection has to be looked up before peers_ is overwritten, because the row's item data
    // is an index into the old records.
    int sel = conns.GetNextSelected();
    bool hadSelection = sel >= 0 && size_t(conns.GetItemData(sel)) < peers_.size();
    NetPeerInfo selected{};
    if (hadSelection) selected = peers_[size_t(conns.GetItemData(sel))];
    peers_.resize(size_t(peerCount));
    if (peerCount > 0)
        std::memcpy(peers_.data(), block.data() + kStatusPeersOffset, size_t(peerCount) * sizeof(NetPeerInfo));
    while (conns.GetItemCount() < peerCount) conns.InsertItem(conns.GetItemCount(), u"");
    while (conns.GetItemCount() > peerCount) conns.DeleteItem(conns.GetItemCount() - 1);
    const uint32_t now = secondsNow();
    // Only the remembered connection keeps the selected and focused states.
    conns.SetItemFocused(-1);
    // Rows are rewritten in record order, whatever order the last sort left them in, and each gets
    // its record's index again. The sort after the loop then restores the chosen order.
    for (int i = 0; i < peerCount; ++i) {
        const NetPeerInfo& p = peers_[size_t(i)];
        conns.SetItemText(i, 0, FieldText(p.handle, 32));
        conns.SetItemData(i, i);
        conns.SetItemText(i, 1, FormatAddress(p.address));
        // Both times are widened before subtracting, so a start later than now gives a negative
        // number instead of wrapping. With now 1065 and a start of 1000, 65 seconds are formatted.
        conns.SetItemText(i, 2, FormatHms(int64_t(now) - int64_t(p.connectTime)));
        // A connection's index may differ from one answer to the next, so it is recognized by
        // address, port and remote session together.
        bool same = hadSelection && p.address == selected.address && p.port == selected.port &&
                    p.remoteSession == selected.remoteSession;
        conns.SetItemSelected(i, same);
        if (same) conns.SetItemFocused(i);
    }
    conns.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    conns.SortItems([this](intptr_t a, intptr_t b) { return CompareConnections(a, b); });

    auto& taskList = Item<CListCtrl>(IDC_TASKS);
    int tsel = taskList.GetNextSelected();
    bool hadTask = tsel >= 0 && size_t(taskList.GetItemData(tsel)) < tasks_.size();
    // The 0 is a filler; hadTask decides whether the serial is compared at all.
    int32_t serial = hadTask ? tasks_[size_t(taskList.GetItemData(tsel))].serial : 0;
    tasks_.resize(size_t(taskCount));
    if (taskCount > 0)
        std::memcpy(tasks_.data(), block.data() + kStatusTasksOffset, size_t(taskCount) * sizeof(ServiceTaskInfo));
    while (taskList.GetItemCount() < taskCount) taskList.InsertItem(taskList.GetItemCount(), u"");
    while (taskList.GetItemCount() > taskCount) taskList.DeleteItem(taskList.GetItemCount() - 1);
    // Read once, so all rows are measured against the same moment.
    const uint32_t tick = platform::GetTickCount32();
    taskList.SetItemFocused(-1);
    for (int i = 0; i < taskCount; ++i) {
        const ServiceTaskInfo& t = tasks_[size_t(i)];
        taskList.SetItemText(i, 0, FieldText(t.requester.handle, 32));
        taskList.SetItemData(i, i);
        taskList.SetItemText(i, 1, FormatTaskKind(t));
        // Ticks are milliseconds, so 65000 elapsed ticks become 65 seconds.
        taskList.SetItemText(i, 2, FormatHms(platform::TicksSince(t.startTick, tick) / 1000));
        bool same = hadTask && t.serial == serial;
        taskList.SetItemSelected(i, same);
        if (same) taskList.SetItemFocused(i);
    }
    taskList.SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    taskList.SortItems([this](intptr_t a, intptr_t b) { return CompareTasks(a, b); });
    return true;
}

// The arguments are item data, that is indexes into peers_, not row positions. An index out of
// range compares as equal, and so does an unknown column.
int CPageStat::CompareConnections(intptr_t ia, intptr_t ib) const {
    if (ia < 0 || ib < 0 || size_t(ia) >= peers_.size() || size_t(ib) >= peers_.size()) return 0;
    const NetPeerInfo& a = peers_[size_t(ia)];
    const NetPeerInfo& b = peers_[size_t(ib)];
    int r = 0;
    switch (connColumn_) {
    case 0: r = CompareUnits(FieldText(a.handle, 32), FieldText(b.handle, 32)); break;
    case 1: r = CompareUnits(FormatAddress(a.address), FormatAddress(b.address)); break;
    // The column shows elapsed time but the order goes by start time, so direction 1 puts the
    // longest connection first. Starts of 100 and 160 give -1, which direction -1 turns into 1.
    case 2: r = Sign(int64_t(int32_t(a.connectTime)) - int64_t(int32_t(b.connectTime))); break;
    default: break;
    }
    return connDirection_ < 0 ? -r : r;
}

// Works like CompareConnections, on tasks_ and with its own column and direction, so the two lists
// are sorted independently.
int CPageStat::CompareTasks(intptr_t ia, intptr_t ib) const {
    if (ia < 0 || ib < 0 || size_t(ia) >= tasks_.size() || size_t(ib) >= tasks_.size()) return 0;
    const ServiceTaskInfo& a = tasks_[size_t(ia)];
    const ServiceTaskInfo& b = tasks_[size_t(ib)];
    int r = 0;
    switch (taskColumn_) {
    case 0: r = CompareUnits(FieldText(a.requester.handle, 32), FieldText(b.requester.handle, 32)); break;
    case 1: r = CompareUnits(FormatTaskKind(a), FormatTaskKind(b)); break;
    case 2: r = Sign(int64_t(a.startTick) - int64_t(b.startTick)); break;
    default: break;
    }
    return taskDirection_ < 0 ? -r : r;
}

void CPageStat::EnableDisconnect() {
    EnableItem(IDC_DISCONNECT, Item<CListCtrl>(IDC_CONNECTIONS).GetNextSelected() >= 0);
}

void CPageStat::OnConnectionChanged(NmHdr&) { EnableDisconnect(); }

// The direction flips at every click, also when the column changes. It begins at 1, so the first
// click sorts in descending order and the second in ascending order. UpdateLists reuses both
// values, which keeps the order across refreshes.
void CPageStat::OnConnectionColumn(NmHdr& nm) {
    connColumn_ = nm.column;
    connDirection_ = -connDirection_;
    Item<CListCtrl>(IDC_CONNECTIONS).SortItems([this](intptr_t a, intptr_t b) { return CompareConnections(a, b); });
}

void CPageStat::OnTaskColumn(NmHdr& nm) {
    taskColumn_ = nm.column;
    taskDirection_ = -taskDirection_;
    Item<CListCtrl>(IDC_TASKS).SortItems([this](intptr_t a, intptr_t b) { return CompareTasks(a, b); });
}

void CPageStat::OnStartStop() {
    // Nothing is reported; the next refresh shows the new state.
    if (running_)
        app_.Manager().Stop();
    else
        app_.Manager().Start();
}

void CPageStat::OnDisconnect() {
    auto& conns = Item<CListCtrl>(IDC_CONNECTIONS);
    int sel = conns.GetNextSelected();
    // Nothing is sent without a selected row whose index still falls within peers_.
    if (sel < 0 || size_t(conns.GetItemData(sel)) >= peers_.size()) return;
    app_.SendSimpleCommand(SVCCMD_KILLCONNECT, peers_[size_t(conns.GetItemData(sel))].nodeId);
}
