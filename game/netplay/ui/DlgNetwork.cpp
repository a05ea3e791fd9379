/*
 * Runs the two windows of a network session: a dialog that connects, disconnects and shows peer
 * and event counts, and a community window with the member list, permissions, chat and a context
 * menu. Both read their state from the NetPlayConnection they are given and hand connecting, group
 * choice and game commands to callbacks. In the community window RefreshMembers copies the peers
 * into members_, and each peer row carries its index in that copy; sorting, private chat and the
 * menu find the member of a row through it. Such an index holds only until the next refresh, so
 * code that has to outlast one keeps a copied NetPeerInfo. The refresh methods leave the controls
 * alone while there is no window.
 */
#include "game/netplay/ui/DlgNetwork.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include "game/graphics/BmpUtil.h"
#include "game/netplay/ui/DlgProfile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace netplayui {

namespace {

// clang-format off
const DialogTemplate kNetTemplate{
    357, u"ネットワーク接続/切断", 220, 130, 9,
    {
        {Ctl::Static, -1, u"接続先グループ(&G)", 8, 8, 80, 9},
        {Ctl::DropList, CDlgNet::IDC_GROUP, u"", 8, 20, 140, 14},
        {Ctl::DefButton, CDlgNet::IDC_CONNECT, u"接続(&C)", 156, 19, 56, 14},
        {Ctl::Static, CDlgNet::IDC_HUMANS, u"NetHuman: 0", 8, 42, 100, 9},
        {Ctl::Static, CDlgNet::IDC_COMPUTERS, u"NetComputer: 0", 8, 54, 100, 9},
        {Ctl::Static, CDlgNet::IDC_SERVERS, u"SrvComputer: 0", 8, 66, 100, 9},
        {Ctl::Static, CDlgNet::IDC_EVENTS, u"現在の接続イベント数: 0", 8, 80, 140, 9},
        {Ctl::Check, CDlgNet::IDC_SHOW_LOG, u"イベントログの表示(&L)", 8, 94, 120, 10},
        {Ctl::Button, CDlgNet::IDC_CHECK, u"最新の状態を確認(&C)", 8, 110, 90, 14},
    }};

// The member list has no columns here: OnInitDialog inserts them, and their widths follow the
// window. The history box is read-only and multiline because RefreshHistory writes the whole chat
// into it as one text.
const DialogTemplate kCommunityTemplate{
    321, u"コミュニティ", 300, 268, 9,
    {
        {Ctl::Static, -1, u"コミュニティメンバー(&C)", 8, 6, 120, 9},
        {Ctl::ListView, CDlgNetwork::IDC_MEMBERS, u"", 8, 16, 284, 80},
        {Ctl::Check, CDlgNetwork::IDC_ACCEPT, u"対局を許可(&R)", 8, 100, 70, 10},
        {Ctl::Check, CDlgNetwork::IDC_WATCH, u"観戦を許可(&V)", 82, 100, 70, 10},
        {Ctl::Button, CDlgNetwork::IDC_ANNOUNCE, u"通知(&X)", 156, 98, 40, 14},
        {Ctl::Check, CDlgNetwork::IDC_NOTIFY, u"新着メッセージ通知(&N)", 200, 100, 92, 10},
        {Ctl::Edit, CDlgNetwork::IDC_HISTORY, u"", 8, 116, 284, 86, kReadOnly | kMultiline},
        {Ctl::Static, -1, u"送信メッセージ(&T)", 8, 206, 80, 9},
        {Ctl::Edit, CDlgNetwork::IDC_MESSAGE, u"", 8, 216, 220, 12},
        {Ctl::DefButton, CDlgNetwork::IDC_SEND, u"送信(&M)", 236, 215, 56, 14},
        {Ctl::Check, CDlgNetwork::IDC_PRIVATE, u"プライベートメッセージ(&P)", 8, 232, 120, 10},
        {Ctl::Static, CDlgNetwork::IDC_NOTE,
         u"ハンドルとコミュニティは相手の自己申告で、認証ではありません。\n接続はパスワードなしで受け付けます。",
         8, 246, 284, 18},
    }};
// clang-format on

std::u16string NetworkDecimal(int n) {
    // std::to_string yields only ASCII digits and perhaps a minus sign, so widening each char
    // gives the right UTF-16 text.
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

std::u16string Allowed(bool on) { return on ? u"許可" : u"禁止"; }

// The order of the state column: refused, playing, watching, waiting.
int StatusRank(uint32_t flags) {
    // The tests run in order of weight: a blocked peer ranks 0 even while it plays, and one with
    // both the playing and the watching flag ranks 1.
    if (flags & NETPEER_BLOCKED) return 0;
    if (flags & gameplay::NETFLAG_PLAYING) return 1;
    if (flags & gameplay::NETFLAG_WATCHING) return 2;
    return 3;
}

// u16string::compare promises only the sign of its result, not its size. Cut to -1, 0 or 1, a
// result can be negated by SortByColumn without overflow.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The list's background as 0x00RRGGBB, the order MemberIconImage works in: red 255, green 128,
// blue 0 gives 0xFF8000.
uint32_t WindowColour() {
    const QColor c = QApplication::palette().color(QPalette::Base);
    return static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue());
}

} // namespace

// Makes a square, opaque icon from a player's picture. Pixels of the key colour become the
// background before the scaling, so the key colour is never blended into the edges of the face. A
// picture that fails the check gives a plain square of the background, so the caller gets an image
// in either case.
QImage MemberIconImage(const PlayerPicture& p, uint32_t background, int side) {
    // A side of zero or less becomes 1, since a QImage without area is a null image.
    side = std::max(1, side);
    // The pixel count must equal width times height exactly: the loop below writes one bitmap
    // pixel for each entry of p.pixels, and a longer vector would run past the bitmap's end. The
    // size is checked before the product is formed.
    const bool valid = p.kind >= 0 && PlayerPictureSizeValid(p.width, p.height) &&
                       p.pixels.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    if (!valid) {
        QImage blank(side, side, QImage::Format_RGB32);
        blank.fill(0xFF000000u | background);
        return blank;
    }
    // A key colour is a COLORREF (0x00BBGGRR) with a zero top byte; the pixels are 0xAARRGGBB.
    const bool keyed = (static_cast<uint32_t>(p.id) & 0xFF000000u) == 0;
    // Red and blue change places to match the pixels: a key of 0x00112233 becomes 0x332211, its
    // low byte 0x33 moving to the top and 0x11 to the bottom.
    const uint32_t id = static_cast<uint32_t>(p.id);
    const uint32_t key = (id & 0xFFu) << 16 | (id & 0xFF00u) | (id >> 16 & 0xFFu);
    CBitmap picture(p.width, p.height);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        // The alpha byte is dropped first, so a pixel matches the key by its colour alone.
        const uint32_t px = p.pixels[i] & 0xFFFFFFu;
        picture.Data()[i] = keyed && px == key ? background : px;
    }
    // Averaged when it shrinks, interpolated when it grows, as every picture of a
    // player is shown.
    CBitmap fitted;
    CBmpUtil::ResizeBitmap(picture, &fitted, side, side);
    QImage image(side, side, QImage::Format_RGB32);
    // The fill covers whatever the fitted picture does not reach; the loops below stop at the
    // smaller of the two sizes in each direction.
    image.fill(0xFF000000u | background);
    for (int y = 0; y < fitted.Height() && y < side; ++y) {
        // Format_RGB32 keeps each pixel as one 32-bit 0xffRRGGBB value, so a scan line can be
        // written as uint32_t; the top byte is set to 0xFF for each pixel.
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < fitted.Width() && x < side; ++x) row[x] = 0xFF000000u | fitted.Pixel(x, y);
    }
    return image;
}

// ---------------------------------------------------------------- the connection dialog

CDlgNet::CDlgNet(const ConnectionSettings& settings, NetPlayConnection& connection)
    : CDialog(&kNetTemplate), settings_(settings), connection_(connection) {}

// The base class runs first; then the groups are filled in, and UpdateCounts sets the button
// caption and the enabled state of the controls from the connection.
ui::BOOL CDlgNet::OnInitDialog() {
    CDialog::OnInitDialog();
    RefreshGroups();
    UpdateCounts();
    return TRUE;
}

// The map is built once, at the first call, and shared by all instances; being static, it outlives
// the call, so its address may be returned.
const MessageMap* CDlgNet::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgNet>(CDialog::GetMessageMap())
                                      .Clicked(IDC_CONNECT, &CDlgNet::OnConnect)
                                      .SelChange(IDC_GROUP, &CDlgNet::OnGroupChanged)
                                      .Clicked(IDC_CHECK, &CDlgNet::OnCheck)
                                      .Clicked(IDC_SHOW_LOG, &CDlgNet::OnShowLog);
    return &map;
}

// Fills the box in the order of the settings, so a position in the box is also a group index,
// which OnConnect relies on. The first group is chosen unless one is named like lastGroup: with
// groups A, B, C and lastGroup B the choice is 1, and with B removed it is 0. Without groups the
// choice is -1. Of several groups with the same name the last one wins.
void CDlgNet::RefreshGroups() {
    if (!GetSafeHwnd()) return;
    auto& combo = Item<CComboBox>(IDC_GROUP);
    combo.ResetContent();
    int chosen = settings_.Count() == 0 ? -1 : 0;
    for (int i = 0; i < settings_.Count(); ++i) {
        combo.AddString(settings_.Group(i).name);
        if (settings_.Group(i).name == lastGroup) chosen = i;
    }
    combo.SetCurSel(chosen);
}

// Remembers the name and not the index, so RefreshGroups finds the group again after others were
// added or removed. The range check covers both an empty choice and a box filled before the
// settings became shorter.
void CDlgNet::OnGroupChanged() {
    const int group = Item<CComboBox>(IDC_GROUP).GetCurSel();
    if (group < 0 || group >= settings_.Count()) return;
    lastGroup = settings_.Group(group).name;
    if (onGroupChosen) onGroupChosen(lastGroup);
}

// One button serves both ways, and the state of the connection at the click decides which.
// UpdateCounts then reads that state again, so the caption follows what the callback achieved and
// not what was asked for.
void CDlgNet::OnConnect() {
    if (connection_.Connected()) {
        if (onDisconnect) onDisconnect();
    } else {
        const int group = Item<CComboBox>(IDC_GROUP).GetCurSel();
        // Without a group there is nothing to connect.
        if (group >= 0 && onConnect) onConnect(group);
    }
    UpdateCounts();
}

void CDlgNet::OnCheck() { connection_.CheckState(); }

void CDlgNet::OnShowLog() {
    // The callback's result sets the box, so the tick shows whether the log is open and not merely
    // that the box was clicked.
    if (onToggleLog) SetLogShown(onToggleLog());
    UpdateCounts();
}

// Without a window the call is dropped and the value is not kept for later.
void CDlgNet::SetLogShown(bool shown) {
    if (GetSafeHwnd()) CheckDlgButton(IDC_SHOW_LOG, shown ? 1 : 0);
}

// Brings every control that depends on the connection up to date. While connected, the group box
// is locked and the check button and log box are enabled; while disconnected it is the other way
// round. OnConnect tests the same Connected() that sets the caption here.
void CDlgNet::UpdateCounts() {
    if (!GetSafeHwnd()) return;
    const bool on = connection_.Connected();
    SetDlgItemText(IDC_CONNECT, on ? u"切断(&D)" : u"接続(&C)");
    EnableItem(IDC_GROUP, !on);
    EnableItem(IDC_CHECK, on);
    EnableItem(IDC_SHOW_LOG, on);
    const NetPlayConnection::Counts c = connection_.CountPeers();
    SetDlgItemText(IDC_HUMANS, u"NetHuman: " + NetworkDecimal(c.humans));
    SetDlgItemText(IDC_COMPUTERS, u"NetComputer: " + NetworkDecimal(c.computers));
    SetDlgItemText(IDC_SERVERS, u"SrvComputer: " + NetworkDecimal(c.servers));
    SetDlgItemText(IDC_EVENTS, u"現在の接続イベント数: " + NetworkDecimal(connection_.EventCount()));
}

// ---------------------------------------------------------------- the community window

CDlgNetwork::CDlgNetwork(NetPlayConnection& connection, gameplay::NetGame& game)
    : CDialog(&kCommunityTemplate), connection_(connection), game_(game) {
    SetResizable(true);
    // The default source of a member's player data. RefreshMembers asks it for each peer of a
    // known kind and leaves out those for which it returns false.
    memberPlayer = [this](const NetPeerInfo& m, CPlayer& out) { return connection_.PeerPlayer(m, out); };
}

CDlgNetwork::~CDlgNetwork() {
    // The filter's function holds this, so it must be gone before the object is; left registered,
    // it would be called on a destroyed window.
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
}

// The order matters: the layout is captured before anything is resized, the columns must exist
// before ResetColumns sets their widths and RefreshMembers writes their texts, and initialised_ is
// set last because OnSize touches the list only once it is true.
ui::BOOL CDlgNetwork::OnInitDialog() {
    CDialog::OnInitDialog();
    layout_.Capture(Widget());
    scale_ = GetClientRect().Width() / kColumnUnits;
    auto& list = Item<CListCtrl>(IDC_MEMBERS);
    const char16_t* headings[] = {u"ハンドル", u"タイプ", u"対局", u"観戦", u"状況"};
    // The columns start with no width and get it from ResetColumns just below. Their numbers are
    // the ones CompareMembers switches on.
    for (int i = 0; i < 5; ++i) list.InsertColumn(i, headings[i], 0);
    ResetColumns();
    list.SetMultiSelect(true);
    Item<CEdit>(IDC_MESSAGE).SetLimitText(63);
    ShowSettings();
    RefreshMembers();
    RefreshHistory();
    // Added only once: DestroyWindow leaves the filter in place, so a second creation of the
    // window must not register another.
    if (!keyFilter_) keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    initialised_ = true;
    return TRUE;
}

// The two permission boxes show the pending choice in game_.permissions, which may differ from
// what the session has announced; UpdateButtons enables the announce button when it does.
void CDlgNetwork::ShowSettings() {
    if (!GetSafeHwnd()) return;
    CheckDlgButton(IDC_ACCEPT, (game_.permissions & gameplay::NETFLAG_ACCEPT_GAMES) ? 1 : 0);
    CheckDlgButton(IDC_WATCH, (game_.permissions & gameplay::NETFLAG_ALLOW_WATCH) ? 1 : 0);
    CheckDlgButton(IDC_NOTIFY, notifyChat ? 1 : 0);
    UpdateButtons();
}

// The flag is cleared before the window goes, so a size message that arrives during the teardown
// does not refill the list.
void CDlgNetwork::DestroyWindow() {
    initialised_ = false;
    CDialog::DestroyWindow();
}

void CDlgNetwork::ResetColumns() {
    if (!GetSafeHwnd()) return;
    // A hidden window hears of a new size only when it is shown: the scale is
    // taken from the size it has now.
    scale_ = GetClientRect().Width() / kColumnUnits;
    auto& list = Item<CListCtrl>(IDC_MEMBERS);
    // Units of a window kColumnUnits wide, scaled and cut to whole pixels: at a scale of 1.5 the
    // columns become 150, 120, 60, 60 and 60.
    static constexpr int kWidths[] = {100, 80, 40, 40, 40};
    for (int i = 0; i < 5; ++i) list.SetColumnWidth(i, static_cast<int>(kWidths[i] * scale_));
}

// The controls grow with the window, the columns with its width; the list is
// filled again at the new size.
LRESULT CDlgNetwork::OnSize(WPARAM, LPARAM lp) {
    // WM_SIZE packs the width in the low 16 bits and the height in the next 16: 0x01F40320 is 800
    // wide and 500 high.
    const int width = static_cast<int>(lp & 0xFFFF), height = static_cast<int>((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    scale_ = width / kColumnUnits;
    // A size can arrive before OnInitDialog has finished. The layout and the scale are taken even
    // then, but the list is left alone.
    if (!initialised_) return 0;
    ResetColumns();
    RefreshMembers();
    return 0;
}

bool CDlgNetwork::PreTranslateKey(const KeyMessage& key) {
    // The key filter stays registered after the window is destroyed, so the window is checked
    // before the list is looked up.
    if (!GetSafeHwnd()) return false;
    return TakeMenuKey(key, Item<CListCtrl>(IDC_MEMBERS), [this](int x, int y) { ShowMemberMenu(x, y); });
}

const MessageMap* CDlgNetwork::GetMessageMap() const {
    using D = CDlgNetwork;
    static const MessageMap map = MapOf<D>(CDialog::GetMessageMap())
                                      .Clicked(IDC_SEND, &D::OnSend)
                                      .Clicked(IDC_ACCEPT, &D::OnAcceptClicked)
                                      .Clicked(IDC_WATCH, &D::OnWatchClicked)
                                      .Clicked(IDC_ANNOUNCE, &D::OnAnnounce)
                                      .Clicked(IDC_NOTIFY, &D::OnNotifyClicked)
                                      .Clicked(IDC_PRIVATE, &D::UpdateButtons)
                                      .Changed(IDC_MESSAGE, &D::UpdateButtons)
                                      .Notify(IDC_MEMBERS, LVN_ITEMCHANGED, &D::OnMembersChanged)
                                      .Notify(IDC_MEMBERS, NM_RCLICK, &D::OnMemberRightClick)
                                      .Notify(IDC_MEMBERS, LVN_COLUMNCLICK, &D::OnColumnClick)
                                      .Message(WM_SIZE, &D::OnSize);
    return &map;
}

// Gives the index in members_ for a list row, or -1. The user's own row gives -1 because its item
// data is -1; so do a row outside the list and an index beyond the end of members_. A caller that
// must tell these apart has to check the row first, as RunMemberCommand does.
int CDlgNetwork::RowMember(int row) const {
    // The rows carry their member's index, so a sorted list still names the right one.
    const auto& list = Item<CListCtrl>(IDC_MEMBERS);
    if (row < 0 || row >= list.GetItemCount()) return -1;
    const intptr_t i = list.GetItemData(row);
    return i >= 0 && static_cast<size_t>(i) < members_.size() ? static_cast<int>(i) : -1;
}

// Takes a fresh copy of the peers and rebuilds the whole list from it: the user's own row first,
// then the listed peers in the connection's order. The old rows go, and with them the selection
// and any order made by SortByColumn. Without a window members_ is still renewed.
void CDlgNetwork::RefreshMembers() {
    members_ = connection_.Peers();
    if (!GetSafeHwnd()) return;
    // The listed members with their faces first: the list takes an item's icon
    // when the item is inserted.
    std::vector<size_t> listed;
    const uint32_t background = WindowColour();
    const PlayerPicture none;
    std::vector<QIcon> icons;
    // Icon 0 is the user's own face, so the icon of a listed peer is its place in listed plus one.
    // Without a localPlayer a default picture stands in.
    icons.emplace_back(QPixmap::fromImage(MemberIconImage(localPlayer ? localPlayer->pictures[0] : none, background)));
    for (size_t i = 0; i < members_.size(); ++i) {
        const NetPeerInfo& m = members_[i];
        if (m.kind != NET_KIND_HUMAN && m.kind != NET_KIND_COMPUTER && m.kind != NET_KIND_SRV_COMPUTER) continue;
        // A member is listed once its connection is known and its face is there (a
        // copy: the receive thread changes the original). It still gets public chat.
        CPlayer player;
        if (!memberPlayer || !memberPlayer(m, player) || !PicturePresent(player.pictures[0])) continue;
        icons.emplace_back(QPixmap::fromImage(MemberIconImage(player.pictures[0], background)));
        listed.push_back(i);
    }
    auto& list = Item<CListCtrl>(IDC_MEMBERS);
    list.DeleteAllItems();
    list.SetImageList(std::move(icons));
    const uint32_t own = connection_.SessionFlags();
    int row = list.InsertItem(0, localHandle, 0);
    // -1 marks the own row; RowMember and CompareMembers recognise it by that.
    list.SetItemData(row, -1);
    list.SetItemText(row, 1, connection_.SessionKind() != NET_KIND_HUMAN ? u"Computer" : u"Human");
    list.SetItemText(row, 2, Allowed(own & gameplay::NETFLAG_ACCEPT_GAMES));
    list.SetItemText(row, 3, Allowed(own & gameplay::NETFLAG_ALLOW_WATCH));
    list.SetItemText(row, 4,
                     (own & gameplay::NETFLAG_PLAYING)    ? u"対局"
                     : (own & gameplay::NETFLAG_WATCHING) ? u"観戦"
                                                          : u"待機");
    for (size_t n = 0; n < listed.size(); ++n) {
        const size_t i = listed[n];
        const NetPeerInfo& m = members_[i];
        // The icon number counts the listed peers, the item data counts all members: if members 0,
        // 2 and 5 are listed, the last has icon 3 and data 5.
        row = list.InsertItem(list.GetItemCount(), PeerHandle(m), static_cast<int>(n) + 1);
        list.SetItemData(row, static_cast<intptr_t>(i));
        list.SetItemText(row, 1, PeerKindText(m.kind));
        list.SetItemText(row, 2, Allowed(m.flags & gameplay::NETFLAG_ACCEPT_GAMES));
        list.SetItemText(row, 3, Allowed(m.flags & gameplay::NETFLAG_ALLOW_WATCH));
        const bool opponent = game_.HasOpponent() && gameplay::NetGame::SamePeer(m, game_.Opponent());
        // The first match wins: a blocked peer reads 拒否 even while it watches the user's game. The
        // star marks the peers that take part in the user's own game, its watchers and, while the
        // session is playing, the opponent.
        const std::u16string status = (m.flags & NETPEER_BLOCKED)                       ? u"拒否"
                                      : game_.IsWatcher(m)                              ? u"観戦*"
                                      : (opponent && (own & gameplay::NETFLAG_PLAYING)) ? u"対局*"
                                      : (m.flags & gameplay::NETFLAG_PLAYING)           ? u"対局"
                                      : (m.flags & gameplay::NETFLAG_WATCHING)          ? u"観戦"
                                                                                        : u"待機";
        list.SetItemText(row, 4, status);
    }
    // In a Win32 list view this value stretches the last column over the remaining width, so it
    // replaces the width ResetColumns gave the state column.
    list.SetColumnWidth(4, LVSCW_AUTOSIZE_USEHEADER);
    // The rebuilt list has lost its selection, on which the send button depends for private
    // messages.
    UpdateButtons();
}

// Orders two rows by the chosen column; a negative result puts a before b. The arguments are the
// rows' item data, so the own row arrives as -1 and is compared by the session's values, which
// lets it move among the peers.
int CDlgNetwork::CompareMembers(intptr_t a, intptr_t b) const {
    struct Key {
        std::u16string handle;
        int kind;
        uint32_t flags;
    };
    auto keyOf = [this](intptr_t i) {
        // An index that names no member stands for the own row.
        if (i < 0 || static_cast<size_t>(i) >= members_.size())
            return Key{localHandle, static_cast<int>(connection_.SessionKind()), connection_.SessionFlags()};
        const NetPeerInfo& m = members_[static_cast<size_t>(i)];
        return Key{PeerHandle(m), static_cast<int>(m.kind), static_cast<uint32_t>(m.flags)};
    };
    const Key x = keyOf(a), y = keyOf(b);
    auto bit = [](uint32_t flags, uint32_t mask) { return (flags & mask) ? 1 : 0; };
    switch (sortColumn_) {
    case 0: return Sign(x.handle.compare(y.handle));
    case 1: return Sign(x.kind - y.kind);
    // A missing permission counts 0 and a granted one 1, so 禁止 comes before 許可 in ascending order.
    case 2: return bit(x.flags, gameplay::NETFLAG_ACCEPT_GAMES) - bit(y.flags, gameplay::NETFLAG_ACCEPT_GAMES);
    case 3: return bit(x.flags, gameplay::NETFLAG_ALLOW_WATCH) - bit(y.flags, gameplay::NETFLAG_ALLOW_WATCH);
    // The state column goes by the flags alone: a starred state is ranked like the flags of its
    // peer, not by its text.
    default: return Sign(StatusRank(x.flags) - StatusRank(y.flags));
    }
}

void CDlgNetwork::SortByColumn(int column) {
    // One direction for every column: each click reverses it. The order lasts
    // until the next refresh, which lists the members in the connection's order.
    sortColumn_ = column;
    sortDescending_ = !sortDescending_;
    if (!GetSafeHwnd()) return;
    const bool descending = sortDescending_ != 0;
    // The comparison reads members_ through the rows' indices, which match because RefreshMembers
    // replaces both together. An equal pair stays 0 in either direction.
    Item<CListCtrl>(IDC_MEMBERS).SortItems([this, descending](intptr_t a, intptr_t b) {
        const int c = CompareMembers(a, b);
        return descending ? -c : c;
    });
}

// The text is built anew from the whole history each time, so calling this twice adds no line
// twice.
void CDlgNetwork::RefreshHistory() {
    if (!GetSafeHwnd()) return;
    std::u16string text;
    for (const NetChatLine& l : connection_.ChatHistory()) text += FormatChatLine(l);
    SetDlgItemText(IDC_HISTORY, text);
    // A count beyond any real length brings the end of the text into view.
    Item<CEdit>(IDC_HISTORY).LineScroll(1000000);
}

void CDlgNetwork::UpdateButtons() {
    if (!GetSafeHwnd()) return;
    const uint32_t bits = gameplay::NETFLAG_ACCEPT_GAMES | gameplay::NETFLAG_ALLOW_WATCH;
    // Only the two permission bits are compared, so playing or watching does not enable the
    // button. If the session accepts games only and the user ticks watching as well, the button is
    // enabled; unticking it again disables it.
    EnableItem(IDC_ANNOUNCE, (connection_.SessionFlags() & bits) != (game_.permissions & bits));
    const bool priv = IsDlgButtonChecked(IDC_PRIVATE) != 0;
    const bool text = !GetDlgItemText(IDC_MESSAGE).empty();
    // A private message needs a selected row; the user's own row alone keeps the
    // message in the history and sends it to nobody.
    bool selected = false;
    const auto& list = Item<CListCtrl>(IDC_MEMBERS);
    for (int row = 0; row < list.GetItemCount() && !selected; ++row) selected = list.IsItemSelected(row);
    EnableItem(IDC_SEND, text && (!priv || selected));
}

void CDlgNetwork::OnSend() {
    std::u16string text = GetDlgItemText(IDC_MESSAGE);
    // The send button is disabled for an empty text, but the handler checks for itself and does
    // not rely on that.
    if (text.empty()) return;
    if (IsDlgButtonChecked(IDC_PRIVATE)) {
        const auto& list = Item<CListCtrl>(IDC_MEMBERS);
        // The recipients are the selected peers; the own row gives -1 and is skipped. The list is
        // passed even when it is empty, since the call without one is the public message.
        std::vector<NetPeerInfo> only;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const int i = RowMember(row);
            if (i >= 0 && list.IsItemSelected(row)) only.push_back(members_[static_cast<size_t>(i)]);
        }
        connection_.SendChat(text, &only);
    } else {
        connection_.SendChat(text);
    }
    SetDlgItemText(IDC_MESSAGE, u"");
    RefreshHistory();
    UpdateButtons();
}

// Each box sets or clears its own pending bit; the other stays as it is.
void CDlgNetwork::SetPendingBit(int box, uint32_t bit) {
    // Only the pending choice changes here; the session learns of it when OnAnnounce runs.
    if (IsDlgButtonChecked(box))
        game_.permissions |= bit;
    else
        game_.permissions &= ~bit;
    UpdateButtons();
}

void CDlgNetwork::OnAcceptClicked() { SetPendingBit(IDC_ACCEPT, gameplay::NETFLAG_ACCEPT_GAMES); }
void CDlgNetwork::OnWatchClicked() { SetPendingBit(IDC_WATCH, gameplay::NETFLAG_ALLOW_WATCH); }

void CDlgNetwork::OnAnnounce() {
    connection_.AnnouncePermissions(game_.permissions);
    // The own row shows the session's flags, so it is drawn again after the announcement; the
    // refresh also ends in UpdateButtons, which compares the pending bits anew.
    RefreshMembers();
}

void CDlgNetwork::OnNotifyClicked() {
    notifyChat = IsDlgButtonChecked(IDC_NOTIFY) != 0;
    if (onNotifyChanged) onNotifyChanged(notifyChat);
}

// The commands offered for a row, in menu order. A free peer that allows games and watching, met
// by a free user, gets the profile, the four game items, watching, blocking and the properties; if
// that peer is playing, the game items drop out and watching stays.
std::vector<int> CDlgNetwork::MenuFor(int row) const {
    const int i = RowMember(row);
    if (i < 0) return {ID_MEMBER_PROFILE, ID_MEMBER_PROPERTIES};
    const NetPeerInfo& m = members_[static_cast<size_t>(i)];
    // Busy by the own session's flags only: while a game or watch request of the
    // user waits for its answer the game items stay offered, and choosing one
    // withdraws the waiting request before the new one goes out.
    const uint32_t own = connection_.SessionFlags();
    const bool userBusy = (own & (gameplay::NETFLAG_PLAYING | gameplay::NETFLAG_WATCHING)) != 0;
    // Tested before the busy case: a watcher of the user's game usually meets a user who is
    // playing, and the next test would return a menu without the item that forbids watching.
    if (game_.IsWatcher(m)) return {ID_MEMBER_PROFILE, ID_MEMBER_FORBID_WATCH, ID_MEMBER_BLOCK, ID_MEMBER_PROPERTIES};
    if ((m.flags & NETPEER_BLOCKED) || (m.flags & gameplay::NETFLAG_WATCHING) || userBusy)
        return {ID_MEMBER_PROFILE, ID_MEMBER_BLOCK, ID_MEMBER_PROPERTIES};
    const bool playing = (m.flags & gameplay::NETFLAG_PLAYING) != 0;
    const bool games = (m.flags & gameplay::NETFLAG_ACCEPT_GAMES) != 0;
    const bool watch = (m.flags & gameplay::NETFLAG_ALLOW_WATCH) != 0;
    std::vector<int> items = {ID_MEMBER_PROFILE};
    if (!playing && games) {
        items.insert(items.end(),
                     {ID_MEMBER_NEW_BLACK, ID_MEMBER_NEW_WHITE, ID_MEMBER_CONTINUE_BLACK, ID_MEMBER_CONTINUE_WHITE});
        if (watch) items.push_back(ID_MEMBER_WATCH);
    } else if (watch) {
        items.push_back(ID_MEMBER_WATCH);
    }
    items.push_back(ID_MEMBER_BLOCK);
    items.push_back(ID_MEMBER_PROPERTIES);
    return items;
}

void CDlgNetwork::RunMemberCommand(int row, int command) {
    const auto& list = Item<CListCtrl>(IDC_MEMBERS);
    // The row is checked here because RowMember gives -1 for a missing row too, and RunCommandOn
    // would take that for the user's own row.
    if (row < 0 || row >= list.GetItemCount()) return;
    RunCommandOn(RowMember(row), command);
}

// Carries out a command on a member index, a negative one meaning the user. The caller must pass
// an index below members_.size(), as the upper end is not checked here.
void CDlgNetwork::RunCommandOn(int i, int command) {
    if (i < 0) {
        // The own row: the user's profile and whether pictures are exchanged.
        if (command == ID_MEMBER_PROFILE) {
            // The profile shows a copy with the current handle put in, so localPlayer itself stays
            // unchanged.
            CPlayer shown;
            if (localPlayer) shown = *localPlayer;
            shown.handle = localHandle;
            ShowOwnProfile(this, shown);
        } else if (command == ID_MEMBER_PROPERTIES) {
            ShowProperties(this, localHandle, OwnPropertyRows(connection_.SessionFlags()));
        }
        return;
    }
    // A copy: the member array is rebuilt whenever peers come and go.
    NetPeerInfo member = members_[static_cast<size_t>(i)];
    if (command == ID_MEMBER_PROFILE) {
        ShowPeerProfile(this, &connection_, member);
        return;
    }
    if (command == ID_MEMBER_PROPERTIES) {
        ShowProperties(this, PeerHandle(member), PeerPropertyRows(member, false, hostLookup));
        return;
    }
    if (command == ID_MEMBER_BLOCK) {
        // The state read here decides both the question and the new value: a blocked peer brings
        // up the question about lifting the block, and a yes sends 0.
        const bool blocked = (member.flags & NETPEER_BLOCKED) != 0;
        const std::u16string question =
            u"「" + PeerHandle(member) +
            (blocked ? u"」さんへの着信拒否を解除しますか？" : u"」さんからの着信を拒否しますか？");
        CMyMessageBox box;
        if (box.Show(u"Kestrivandole", this, MsgIcon::Question, question, MB_YESNO) == IDYES)
            connection_.Client().SetPeerBlocked(member, blocked ? 1 : 0);
        // The list is refreshed after a no as well, which picks up any change made while the
        // question was open.
        RefreshMembers();
        return;
    }
    // What is left, such as starting, continuing or watching a game and forbidding watching,
    // belongs to the owner of the window.
    if (onMemberCommand) onMemberCommand(command, member);
}

void CDlgNetwork::OnMemberRightClick(NmHdr&) {
    // QCursor::pos gives screen coordinates, which the menu is opened at.
    const QPoint at = QCursor::pos();
    ShowMemberMenu(at.x(), at.y());
}

void CDlgNetwork::ShowMemberMenu(int x, int y) {
    const auto& list = Item<CListCtrl>(IDC_MEMBERS);
    // Only with exactly one row selected.
    if (list.GetSelectedCount() != 1) return;
    const int row = list.GetNextSelected();
    static const std::pair<int, const char16_t*> kTexts[] = {
        {ID_MEMBER_PROFILE, u"プロフィール(&F)"},         {ID_MEMBER_NEW_BLACK, u"新規対局-先手(&1)"},
        {ID_MEMBER_NEW_WHITE, u"新規対局-後手(&2)"},      {ID_MEMBER_CONTINUE_BLACK, u"継続対局-先手(&3)"},
        {ID_MEMBER_CONTINUE_WHITE, u"継続対局-後手(&4)"}, {ID_MEMBER_WATCH, u"対局の観戦(&W)"},
        {ID_MEMBER_FORBID_WATCH, u"観戦禁止(&N)"},        {ID_MEMBER_BLOCK, u"着信拒否(&D)"},
        {ID_MEMBER_PROPERTIES, u"プロパティ(&P)"},
    };
    CMenu menu;
    // MenuFor decides which items appear and in what order; the table only supplies their texts,
    // so an id without an entry there would not be shown.
    for (int id : MenuFor(row))
        for (const auto& [itemId, text] : kTexts)
            if (itemId == id) menu.AppendMenu(id, text);
    const int i = RowMember(row);
    // The tick tells the user that the peer is blocked already and that the item will lift the
    // block.
    if (i >= 0 && (members_[static_cast<size_t>(i)].flags & NETPEER_BLOCKED)) menu.CheckMenuItem(ID_MEMBER_BLOCK, 1);
    // Members come and go while the menu is open and the list is rebuilt under it:
    // the command goes to the member the menu was opened for, found again by its
    // connection, and to nobody when it has gone.
    const std::optional<NetPeerInfo> opened =
        i >= 0 ? std::optional<NetPeerInfo>(members_[static_cast<size_t>(i)]) : std::nullopt;
    const int chosen = menu.TrackPopupMenu(x, y, this);
    // Zero means the menu was closed without a choice.
    if (chosen == 0) return;
    // The menu was opened for the own row, which no change of members can move.
    if (!opened) {
        RunCommandOn(-1, chosen);
        return;
    }
    // If the menu was opened for index 2 and the peer at index 0 has left since, the member is
    // found at index 1 and the command goes there. The index taken before the menu would by now
    // name another peer.
    for (size_t now = 0; now < members_.size(); ++now) {
        if (!gameplay::NetGame::SamePeer(members_[now], *opened)) continue;
        RunCommandOn(static_cast<int>(now), chosen);
        return;
    }
}

} // namespace netplayui
