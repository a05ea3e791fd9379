/*
 * Edits a private copy of the worker rows and hands the result back through public fields.
 * OnInitDialog fills rows_, the menu commands reorder or toggle it, and FillList redraws the list
 * from it; OnOK turns it into order. Sending evaluation data is a separate path: OnSyncNow queues
 * it to the chosen workers, SyncPass polls the deliveries from a timer, and EndSync undoes what
 * the start of the transfer changed. The flags listExists_, syncing_ and inPass_ keep size, key
 * and timer events from acting at the wrong moment.
 */
#include "shared/distsearch/ui/DlgWorker.h"

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/ui/Clipboard.h"
#include "platform/ui/DlgFileMode.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kWorkerTemplate{
    356, u"リバーシエンジン - ワーカー", 300, 236, 9,
    {
        {Ctl::Static, -1, u"ワーカーの優先順位と状態(&W)", 7, 7, 200, 9},
        {Ctl::ListView, CDlgWorker::IDC_LIST, u"", 7, 18, 286, 100, kSingleSel},
        {Ctl::Group, -1, u"オプション", 7, 122, 286, 86},
        {Ctl::Check, CDlgWorker::IDC_RESTORE, u"順位/状態を保存データから起動時に設定する(&O)", 14, 135, 190, 10},
        {Ctl::Button, CDlgWorker::IDC_SAVE_STATE, u"現在の状態を保存(&F)", 206, 132, 80, 15},
        {Ctl::Check, CDlgWorker::IDC_SYNC_AT_CONNECT, u"接続開始時に評価データの同期化を行う(&E)", 14, 152, 190, 10},
        {Ctl::Static, -1, u"対象(&D)", 206, 153, 28, 9},
        {Ctl::DropList, CDlgWorker::IDC_TARGET, u"", 236, 150, 50, 14},
        {Ctl::Check, CDlgWorker::IDC_PERIODIC, u"接続確認を定期的に行う(&P)", 14, 169, 150, 10},
        {Ctl::Static, -1, u"周期(&T)", 168, 170, 30, 9},
        {Ctl::Edit, CDlgWorker::IDC_PERIOD, u"", 200, 167, 36, 13},
        {Ctl::Spin, CDlgWorker::IDC_PERIOD_SPIN, u"", 236, 167, 10, 13, kNone, CDlgWorker::IDC_PERIOD},
        {Ctl::Static, -1, u"秒", 250, 170, 14, 9},
        {Ctl::Button, CDlgWorker::IDC_SYNC_NOW, u"今すぐ評価データを同期化(&S)", 14, 186, 130, 15},
        {Ctl::Progress, CDlgWorker::IDC_PROGRESS, u"", 150, 189, 136, 9, kHidden},
        {Ctl::DefButton, IDOK, u"OK", 187, 215, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 243, 215, 50, 14},
    }};
// clang-format on

QIcon Dot(QColor colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker());
    // A 10 pixel circle with a margin of 3 on each side fills the 16 pixel icon.
    p.drawEllipse(3, 3, 10, 10);
    return QIcon(pm);
}

std::u16string WorkerAscii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Peer names sit in fixed arrays that may be full without a terminator, so the length is limited
// by size as well as by the first zero.
std::u16string Field(const char16_t* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n]) ++n;
    return std::u16string(text, n);
}

// Replaces each %s with s and each %d with d, in any order and number; other characters, a lone %
// included, are copied. With s "ab" and d 3, "%d: %s" becomes "3: ab".
std::u16string Fill(std::u16string_view format, const std::u16string& s, int d) {
    std::u16string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
            out += s;
            ++i;
        } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd') {
            out += WorkerAscii(std::to_string(d).c_str());
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::u16string IdentityText(int32_t identity) {
    // The identity is read as seconds since 1970. Going through uint32_t keeps values with the top
    // bit set positive, so they become dates after January 2038 and not dates before 1970.
    time_t t = time_t(uint32_t(identity));
    struct tm tmv;
    char buf[64] = "";
    // If the conversion fails, buf keeps its initial empty string and the text is blank.
    if (localtime_r(&t, &tmv)) std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tmv);
    return WorkerAscii(buf);
}

} // namespace

CDlgWorker::CDlgWorker(IWorkerDialogServices& services, CWnd* parent)
    : CDialog(&kWorkerTemplate, parent), services_(services) {
    SetResizable(true);
}

CDlgWorker::~CDlgWorker() {
    // A dialog destroyed during a transfer must still resume the alive check that OnSyncNow
    // paused.
    if (syncing_) EndSync();
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
}

void CDlgWorker::DestroyWindow() {
    // Cleared before the window goes, so that late size messages and keys no longer reach for the
    // list control.
    listExists_ = false;
    // The filter's callback captures this, so it must not outlive the window. Zeroing the handle
    // afterwards keeps the destructor from removing it a second time.
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    keyFilter_ = 0;
    CDialog::DestroyWindow();
}

const MessageMap* CDlgWorker::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgWorker>(CDialog::GetMessageMap())
                                      .Clicked(IDC_RESTORE, &CDlgWorker::OnOptionClick)
                                      .Clicked(IDC_SYNC_AT_CONNECT, &CDlgWorker::OnOptionClick)
                                      .Clicked(IDC_PERIODIC, &CDlgWorker::OnOptionClick)
                                      .Clicked(IDC_SAVE_STATE, &CDlgWorker::OnSaveState)
                                      .Clicked(IDC_SYNC_NOW, &CDlgWorker::OnSyncNow)
                                      .Notify(IDC_LIST, NM_RCLICK, &CDlgWorker::OnContextMenu)
                                      .Command(ID_PROPERTIES, &CDlgWorker::OnProperties)
                                      .Command(ID_TOGGLE, &CDlgWorker::OnToggle)
                                      .Command(ID_FIRST, &CDlgWorker::OnFirst)
                                      .Command(ID_UP, &CDlgWorker::OnUp)
                                      .Command(ID_DOWN, &CDlgWorker::OnDown)
                                      .Command(ID_LAST, &CDlgWorker::OnLast)
                                      .Message(WM_SIZE, &CDlgWorker::OnSize);
    return &map;
}

std::u16string CDlgWorker::RowName(const WorkerListRow& row) {
    // The thread number is appended without a separator: handle "host" with thread 2 reads
    // "host2".
    return Field(row.entry.peer.handle, 32) + WorkerAscii(std::to_string(row.entry.threadIndex).c_str());
}

BOOL CDlgWorker::OnInitDialog() {
    // Free entries are not workers; only the rest are shown and ordered.
    for (const WorkerListRow& r : services_.ReadWorkerRows())
        if (r.entry.threadIndex >= 0) rows_.push_back(r);
    auto& target = Item<CComboBox>(IDC_TARGET);
    target.AddString(u"基本");
    target.AddString(u"拡張");
    Item<CSpinButtonCtrl>(IDC_PERIOD_SPIN).SetRange32(1, 9999);
    // The target strings must be in place before this call, which selects one by index.
    // UpdateEnabling comes after it because it reads the check boxes that are set here.
    UpdateData(false);
    UpdateEnabling();
    auto& list = Item<CListCtrl>(IDC_LIST);
    // FillList refers to these by position: 0 is the green dot for enabled, 1 the red one for any
    // other state.
    list.SetImageList({Dot(QColor(40, 170, 60)), Dot(QColor(200, 50, 40))});
    // Records the controls' starting positions, which OnSize scales from.
    layout_.Capture(Widget());
    scale_ = GetClientRect().Width() / kColumnUnits;
    list.InsertColumn(0, LoadStringField(266, 0), 0);
    list.InsertColumn(1, LoadStringField(266, 1), 0);
    SizeColumns();
    FillList();
    // Only changes made by the user from here on count as a new order.
    orderChanged = false;
    listExists_ = true;
    // Added once; the handle is kept so that the filter can be taken off again.
    if (!keyFilter_) keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    return TRUE;
}

void CDlgWorker::SizeColumns() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    // At a client width of 976 the scale is 2.0 and the name column gets 360 pixels.
    list.SetColumnWidth(0, static_cast<int>(kNameColumn * scale_));
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

// The controls grow with the dialog; the name column with its width, and the
// description column takes the rest of the list.
LRESULT CDlgWorker::OnSize(WPARAM, LPARAM lp) {
    // lp packs the new client size: width in the low 16 bits, height in the next 16.
    const int width = static_cast<int>(lp & 0xFFFF), height = static_cast<int>((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    scale_ = width / kColumnUnits;
    if (listExists_) SizeColumns();
    return 0;
}

bool CDlgWorker::PreTranslateKey(const KeyMessage& key) {
    // The filter can be called when the list is not set up or already going away; the key is then
    // left to others.
    if (!listExists_) return false;
    return TakeMenuKey(key, Item<CListCtrl>(IDC_LIST), [this](int x, int y) { ShowRowMenu(x, y); });
}

void CDlgWorker::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_RESTORE, restoreAtStart);
    DDX_Check(pDX, IDC_SYNC_AT_CONNECT, syncAtConnect);
    DDX_CBIndex(pDX, IDC_TARGET, syncTarget);
    DDX_Check(pDX, IDC_PERIODIC, periodicCheck);
    DDX_Text(pDX, IDC_PERIOD, checkPeriod);
    // The same limits as the spin control's, needed because the period can also be typed. A value
    // outside them makes UpdateData fail, and OnOK then keeps the dialog open.
    DDV_MinMaxInt(pDX, checkPeriod, 1, 9999);
}

void CDlgWorker::FillList() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    // Read before the items are deleted, because the selection lives in the control and is lost
    // with them.
    const int selected = SelectedRow();
    list.DeleteAllItems();
    for (size_t i = 0; i < rows_.size(); ++i) {
        int item = list.InsertItem(int(i), RowName(rows_[i]), rows_[i].enabledForRequester == 1 ? 0 : 1);
        // The item data is the index into rows_; SelectedRow and SelectRow rely on it.
        list.SetItemData(item, intptr_t(i));
        list.SetItemText(item, 1, Field(rows_[i].entry.peer.profile, 32));
    }
    SelectRow(selected);
}

int CDlgWorker::SelectedRow() const {
    auto& list = Item<CListCtrl>(IDC_LIST);
    int item = list.GetNextSelected();
    return item < 0 ? -1 : int(list.GetItemData(item));
}

void CDlgWorker::SelectRow(int row) {
    auto& list = Item<CListCtrl>(IDC_LIST);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        // A row of -1 matches no item, so SelectRow(-1) clears the selection.
        bool on = list.GetItemData(i) == row;
        list.SetItemSelected(i, on);
        if (on) {
            list.SetItemFocused(i);
            list.EnsureVisible(i);
        }
    }
}

void CDlgWorker::UpdateEnabling() {
    EnableItem(IDC_SAVE_STATE, IsDlgButtonChecked(IDC_RESTORE) != 0);
    EnableItem(IDC_TARGET, IsDlgButtonChecked(IDC_SYNC_AT_CONNECT) != 0);
    const bool periodic = IsDlgButtonChecked(IDC_PERIODIC) != 0;
    EnableItem(IDC_PERIOD, periodic);
    EnableItem(IDC_PERIOD_SPIN, periodic);
    // A peer address of 0 means the program's own worker. With no remote row there is nobody to
    // send to, and during a transfer a second one must not start.
    bool remote =
        std::any_of(rows_.begin(), rows_.end(), [](const WorkerListRow& r) { return r.entry.peer.address != 0; });
    EnableItem(IDC_SYNC_NOW, remote && !syncing_);
}

void CDlgWorker::OnOptionClick() { UpdateEnabling(); }

void CDlgWorker::OnContextMenu(NmHdr&) {
    const QPoint p = QCursor::pos();
    ShowRowMenu(p.x(), p.y());
}

void CDlgWorker::ShowRowMenu(int x, int y) {
    const int row = SelectedRow();
    if (row < 0) return;
    CMenu menu;
    menu.AppendMenu(ID_PROPERTIES, u"プロパティ(&P)");
    // The label depends on the row's present state, so it is chosen anew each time the menu opens.
    menu.AppendMenu(ID_TOGGLE, LoadStringField(267, rows_[size_t(row)].enabledForRequester == 1 ? 1 : 0));
    menu.AppendMenu(ID_FIRST, u"最初へ(&T)");
    menu.AppendMenu(ID_UP, u"上へ(&U)");
    menu.AppendMenu(ID_DOWN, u"下へ(&L)");
    menu.AppendMenu(ID_LAST, u"最後へ(&B)");
    menu.TrackPopupMenu(x, y, this);
}

void CDlgWorker::MoveRow(int command) {
    const int i = SelectedRow();
    const int n = int(rows_.size());
    if (i < 0) return;
    int to = i;
    switch (command) {
    case ID_UP: to = i - 1; break;
    case ID_DOWN: to = i + 1; break;
    case ID_FIRST: to = 0; break;
    case ID_LAST: to = n - 1; break;
    default: break;
    }
    orderChanged = true;
    // The target is the index the row has after the move, so it holds for the shortened vector
    // too. Moving B to the end of A B C D has i = 1 and to = 3: erasing leaves A C D, inserting at
    // 3 gives A C D B. Up on the first row or down on the last gives a target outside the range,
    // and the row stays.
    if (to >= 0 && to < n && to != i) {
        WorkerListRow moved = rows_[size_t(i)];
        rows_.erase(rows_.begin() + i);
        rows_.insert(rows_.begin() + to, moved);
    } else {
        to = i;
    }
    // With the list emptied first, FillList finds no old selection to restore.
    Item<CListCtrl>(IDC_LIST).DeleteAllItems(); // the selection follows the moved row
    FillList();
    SelectRow(to);
}

void CDlgWorker::OnToggle() {
    const int i = SelectedRow();
    if (i < 0) return;
    WorkerListRow& r = rows_[size_t(i)];
    // Disabling thread 0 of the program's own worker needs a confirmation; any answer but yes
    // leaves the row as it was. Enabling it again asks nothing.
    if (r.enabledForRequester == 1 && r.entry.peer.address == 0 && r.entry.threadIndex == 0) {
        CMyMessageBox box;
        if (box.Show(u"", this, MsgIcon::Question, LoadText(273), MB_YESNO) != IDYES) return;
    }
    // Any state other than 1 counts as disabled and becomes 1.
    r.enabledForRequester = r.enabledForRequester == 1 ? 0 : 1;
    orderChanged = true;
    FillList();
}

void CDlgWorker::OnProperties() {
    const int i = SelectedRow();
    if (i < 0) return;
    const WorkerListRow& r = rows_[size_t(i)];
    const WorkerEntry& e = r.entry;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    auto yesNo = [](bool b) { return std::u16string(LoadText(b ? 274 : 275)); };
    char buf[64];
    if (e.peer.address != 0) {
        uint32_t a = e.peer.address;
        // The first number of the address is in the lowest byte: 0x04030201 prints 1, 2, 3 and 4
        // in that order.
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
        rows.emplace_back(LoadText(284), WorkerAscii(buf));
        rows.emplace_back(LoadText(285), WorkerAscii(std::to_string(e.peer.port).c_str()));
        std::u16string host = services_.HostName(a);
        // An address without a name gets a substitute text, so the row is never blank for that
        // reason.
        rows.emplace_back(LoadText(282), host.empty() ? std::u16string(LoadText(283)) : host);
        rows.emplace_back(LoadText(276), yesNo(e.hyperThreading != 0));
        std::snprintf(buf, sizeof buf, "%dMB", e.cacheMegabytes);
        rows.emplace_back(LoadText(277), WorkerAscii(buf));
        rows.emplace_back(LoadText(278), IdentityText(e.evalIdentity));
        rows.emplace_back(LoadText(281), std::u16string(LoadStringField(58117, e.acceptsEvalData == 1 ? 0 : 1)));
    } else {
        rows.emplace_back(LoadText(276), yesNo(e.hyperThreading != 0));
        // For the program's own worker the cache size and both data identities come from the
        // services, not from the row's entry.
        std::snprintf(buf, sizeof buf, "%dMB", services_.CacheMegabytes());
        rows.emplace_back(LoadText(277), WorkerAscii(buf));
        rows.emplace_back(LoadText(279), IdentityText(services_.LocalEvalIdentity(0)));
        rows.emplace_back(LoadText(280), IdentityText(services_.LocalEvalIdentity(1)));
    }
    CDlgInfoDisp info(this);
    info.title = RowName(r);
    for (auto& [name, value] : rows) info.AddItem(std::move(name), std::move(value));
    info.DoModal();
}

// The position in the result is the worker's priority, since the rows are copied in list order.
// Free entries cannot appear, as OnInitDialog left them out of rows_.
std::vector<WorkerOrderEntry> CDlgWorker::BuildOrder() const {
    std::vector<WorkerOrderEntry> out;
    for (const WorkerListRow& r : rows_) {
        WorkerOrderEntry o{};
        std::copy(std::begin(r.entry.peer.handle), std::end(r.entry.peer.handle), o.handle);
        o.threadIndex = r.entry.threadIndex;
        o.state = r.enabledForRequester;
        out.push_back(o);
    }
    return out;
}

void CDlgWorker::OnSaveState() {
    // Each pair is compared once by its displayed name. If two rows share a name, nothing is saved
    // and an earlier savedState stays as it is.
    for (size_t i = 0; i < rows_.size(); ++i)
        for (size_t j = i + 1; j < rows_.size(); ++j)
            if (RowName(rows_[i]) == RowName(rows_[j])) {
                CMyMessageBox box;
                box.Show(u"", this, MsgIcon::Warning, LoadText(271), MB_OK);
                return;
            }
    // Kept apart from order, so the saved state survives a later Cancel.
    savedState = BuildOrder();
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Information, LoadText(272), MB_OK);
}

void CDlgWorker::OnOK() {
    // The disabled OK button is not the only way here, so a running transfer is tested as well. If
    // the fields fail their checks, the dialog stays open and order is not written.
    if (syncing_ || !UpdateData(true)) return;
    order = BuildOrder();
    EndDialog(IDOK);
}

void CDlgWorker::OnCancel() {
    if (syncing_) EndSync(); // the transfer goes on in the client; only the watching stops
    CDialog::OnCancel();
}

void CDlgWorker::OnSyncNow() {
    CDlgFileMode choice(LoadStringField(270, 0), LoadStringField(270, 1), LoadStringField(270, 2),
                        {LoadStringField(269, 0), LoadStringField(269, 1)}, this);
    if (choice.DoModal() != IDOK) return;
    std::vector<uint8_t> data;
    // Also sets syncIdentity_, which decides below who needs the data and is later written into
    // the rows that received it.
    if (!services_.ReadEvalData(choice.choice, data, syncIdentity_) || data.empty()) {
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, LoadStringField(268, 2), MB_OK);
        return;
    }
    // Nothing has been paused before this point, so the returns above need no cleanup. From here
    // on EndSync has to run, whatever the outcome.
    services_.PauseAliveCheck();
    transfers_.clear();
    reached_ = 0;
    for (const WorkerListRow& r : rows_) {
        const WorkerEntry& e = r.entry;
        // Thread 0 stands for the whole remote process, so a worker with four threads gets the
        // data once. Workers that already have this identity are skipped. The send comes last in
        // the condition so that it runs only for a worker that passed the other tests, and a
        // worker whose send could not be queued is not watched.
        if (e.acceptsEvalData == 1 && e.peer.address != 0 && e.threadIndex == 0 && e.evalIdentity != syncIdentity_ &&
            services_.SendEvalData(e.peer, data))
            transfers_.push_back({e.peer, e.threadIndex});
    }
    syncing_ = true;
    firstPending_ = 0;
    UpdateEnabling();
    EnableItem(IDOK, false);
    waitCursor_ = std::make_unique<CWaitCursor>();
    // The first pass runs at once. If there is nothing to deliver it already ends the transfer,
    // which is why syncing_ is tested again before the timer starts.
    SyncPass();
    if (syncing_) SetTimer(kSyncTimer, 500);
}

WorkerListRow* CDlgWorker::TransferRow(const Transfer& t) {
    for (WorkerListRow& r : rows_) {
        const NetPeerInfo& p = r.entry.peer;
        // The session is compared too, so a row with the same address and port but another session
        // is not taken for this worker.
        if (r.entry.threadIndex == t.threadIndex && p.address == t.peer.address && p.port == t.peer.port &&
            p.remoteSession == t.peer.remoteSession)
            return &r;
    }
    return nullptr;
}

// One pass over the transfers: a worker whose packets are all delivered has the
// data; one that went away is reported once and not counted.
void CDlgWorker::SyncPass() {
    // Holds back timer passes while a message box below runs the event loop; otherwise a nested
    // pass could walk the same transfers.
    inPass_ = true;
    int pending = 0;
    for (Transfer& t : transfers_) {
        if (t.done) continue;
        int n = services_.PendingSends(t.peer);
        if (n < 0) {
            // Marked before the box opens, so that the loss is reported once.
            t.done = true;
            CMyMessageBox box;
            box.Show(u"", this, MsgIcon::Warning, Fill(LoadStringField(268, 1), Field(t.peer.handle, 32), 0), MB_OK);
        } else if (n == 0) {
            t.done = true;
            // With the new identity in its row, the worker is skipped if the same data is sent
            // again. It still counts as reached when its row is not found.
            if (WorkerListRow* r = TransferRow(t)) r->entry.evalIdentity = syncIdentity_;
            ++reached_;
        } else {
            pending += n;
        }
    }
    auto& progress = Item<CProgressCtrl>(IDC_PROGRESS);
    // The largest total seen so far is the full bar: with 10 packets pending at first and 4 now,
    // the range is 0 to 10 and the position 6.
    if (pending > firstPending_) firstPending_ = pending;
    progress.ShowWindow(pending > 0);
    // The upper end is at least 1, so the range is not empty when there was nothing to send.
    progress.SetRange32(0, std::max(1, firstPending_));
    progress.SetPos(firstPending_ - pending);
    inPass_ = false;
    if (pending == 0) {
        // Ends the transfer before the closing message, so the timer is off and the buttons are
        // back while the box is open.
        EndSync();
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Information, Fill(LoadStringField(268, 0), u"", reached_), MB_OK);
    }
}

void CDlgWorker::EndSync() {
    KillTimer(kSyncTimer);
    // Cleared before UpdateEnabling, which reads it to decide whether a new transfer may start.
    syncing_ = false;
    waitCursor_.reset();
    services_.ResumeAliveCheck();
    // The destructor may call this when the controls no longer exist; the timer, cursor and alive
    // check are then still put back.
    if (GetDlgItem(IDC_PROGRESS)) {
        Item<CProgressCtrl>(IDC_PROGRESS).ShowWindow(false);
        EnableItem(IDOK, true);
        UpdateEnabling();
    }
}

// The test of syncing_ drops a timer message that arrives after EndSync.
void CDlgWorker::OnTimer(unsigned id) {
    // A message of the running pass may be open: the next pass waits for it.
    if (id == kSyncTimer && syncing_ && !inPass_) SyncPass();
}
