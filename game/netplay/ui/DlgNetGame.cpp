#include "game/netplay/ui/DlgNetGame.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "game/netplay/ui/NetWindowPlace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace netplayui {

namespace {

// clang-format off
const DialogTemplate kGameAckTemplate{
    398, u"Kestrivandole", 260, 250, 9,
    {
        {Ctl::Icon, CDlgGameAck::IDC_ICON, u"", 12, 8, 21, 20},
        {Ctl::Static, -1, u"ネット対局が申し込まれました。申込みを受けますか？", 46, 8, 206, 9},
        {Ctl::Static, -1, u"申込者:", 46, 22, 40, 9},
        {Ctl::Static, CDlgGameAck::IDC_APPLICANT, u"", 90, 22, 162, 9},
        {Ctl::Static, -1, u"手番:", 46, 34, 40, 9},
        {Ctl::Static, CDlgGameAck::IDC_START_SIDE, u"", 90, 34, 40, 9},
        {Ctl::Static, -1, u"自番:", 136, 34, 30, 9},
        {Ctl::Static, CDlgGameAck::IDC_OWN_SIDE, u"", 170, 34, 40, 9},
        {Ctl::Static, -1, u"時間制限:", 46, 46, 40, 9},
        {Ctl::Static, CDlgGameAck::IDC_TIME_LIMIT, u"", 90, 46, 60, 9},
        {Ctl::Static, CDlgGameAck::IDC_COMMENT, u"", 46, 58, 206, 18},
        // The answer's label takes M: C is the properties button's.
        {Ctl::Static, -1, u"コメント(&M)", 8, 206, 50, 9},
        {Ctl::Edit, CDlgGameAck::IDC_ANSWER, u"", 60, 204, 192, 12},
        {Ctl::Button, CDlgGameAck::IDC_PROFILE, u"プロフィール(&P)", 8, 228, 58, 14},
        {Ctl::Button, CDlgGameAck::IDC_PROPERTIES, u"プロパティ確認(&C)", 70, 228, 66, 14},
        {Ctl::DefButton, IDOK, u"受ける(&Y)", 140, 228, 54, 14},
        {Ctl::Button, IDCANCEL, u"拒否する(&N)", 198, 228, 54, 14},
    }};

const DialogTemplate kNetAnswerTemplate{
    399, u"Kestrivandole", 220, 96, 9,
    {
        {Ctl::Icon, CDlgNetAnswer::IDC_ICON, u"", 12, 8, 21, 20},
        {Ctl::Static, CDlgNetAnswer::IDC_QUESTION, u"", 40, 10, 172, 30},
        {Ctl::Static, -1, u"コメント(&C)", 8, 50, 50, 9},
        {Ctl::Edit, CDlgNetAnswer::IDC_ANSWER, u"", 60, 48, 152, 12},
        {Ctl::DefButton, IDOK, u"受ける(&Y)", 94, 74, 56, 14},
        {Ctl::Button, IDCANCEL, u"拒否する(&N)", 156, 74, 56, 14},
    }};

const DialogTemplate kNetPlayCompTemplate{
    400, u"コンピュータ設定", 180, 80, 9,
    {
        {Ctl::Static, -1, u"レベル(&L)", 8, 10, 40, 9},
        {Ctl::DropList, CDlgNetPlayComp::IDC_LEVEL, u"", 52, 8, 80, 14},
        {Ctl::Check, CDlgNetPlayComp::IDC_COMMENTS, u"コメントを許可する(&C)", 8, 30, 160, 10},
        {Ctl::DefButton, IDOK, u"OK", 64, 58, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 122, 58, 50, 14},
    }};

const DialogTemplate kNetPlayTemplate{
    350, u"対局の申し込み", 230, 110, 9,
    {
        {Ctl::Static, CDlgNetPlay::IDC_HEADER, u"", 8, 8, 214, 9},
        {Ctl::Check, CDlgNetPlay::IDC_LIMIT, u"対局時間を制限する(&T)", 8, 26, 110, 10},
        {Ctl::Edit, CDlgNetPlay::IDC_MINUTES, u"", 122, 24, 36, 12, kNumber},
        {Ctl::Spin, CDlgNetPlay::IDC_MINUTES_SPIN, u"", 158, 24, 10, 12, kNone, CDlgNetPlay::IDC_MINUTES},
        {Ctl::Static, -1, u"分", 172, 26, 20, 9},
        {Ctl::Static, -1, u"コメント(&C)", 8, 46, 50, 9},
        {Ctl::Edit, CDlgNetPlay::IDC_COMMENT, u"", 60, 44, 162, 12},
        {Ctl::Button, CDlgNetPlay::IDC_COMPUTER, u"コンピュータ設定(&S)", 8, 88, 80, 14},
        {Ctl::DefButton, IDOK, u"OK", 114, 88, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 172, 88, 50, 14},
    }};

const DialogTemplate kTalkMsgTemplate{
    201, u"コメント", 220, 40, 9,
    {
        {Ctl::Edit, CDlgTalkMsg::IDC_TEXT, u"", 8, 12, 150, 12},
        {Ctl::DefButton, CDlgTalkMsg::IDC_SEND, u"送信(&X)", 164, 11, 50, 14},
    }};
// clang-format on

// Both questions carry the system's question sign beside their text. Its place
// and side are lengths of a window of the reference size, so it grows with the
// window; the picture is drawn again at the new side.
void PlaceQuestionSign(CDialog& dialog, int id, double scale, double x, double y) {
    CWnd* icon = dialog.GetDlgItem(id);
    if (!icon) return;
    const int side = int(32 * scale);
    icon->MoveWindow(int(x * scale), int(y * scale), side, side);
    dialog.Item<CStaticIcon>(id).SetIconFilling(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion));
}

// The request is laid out for a client 390 pixels high, the question for one 326 wide.
constexpr double kGameAckHeight = 390.0;
constexpr double kNetAnswerWidth = 326.0;

std::u16string NetGameDecimal(int n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

} // namespace

// ---------------------------------------------------------------- the request

CDlgGameAck::CDlgGameAck() : CDialog(&kGameAckTemplate), board_(std::make_unique<CWndChildBoard>()) {}
CDlgGameAck::~CDlgGameAck() = default;

void CDlgGameAck::SetRequest(const NetGameRequest& request, const NetPeerInfo& applicant) {
    request_ = request;
    applicant_ = applicant;
}

ui::BOOL CDlgGameAck::OnInitDialog() {
    initialised_ = false;
    scale_ = GetClientRect().Height() / kGameAckHeight;
    PlaceQuestionSign(*this, IDC_ICON, scale_, 22, 13);
    const int cell = std::max(1, int(18 * scale_));
    board_->Create(this, int(40 * scale_), int(130 * scale_), cell, cell);
    ShowOfferedPosition();
    SetDlgItemText(IDC_APPLICANT,
                   std::u16string(applicant_.handle, std::find(applicant_.handle, applicant_.handle + 32, u'\0')));
    SetDlgItemText(IDC_START_SIDE, request_.sideToMove == 1 ? u"先手" : u"後手");
    SetDlgItemText(IDC_OWN_SIDE, request_.receiverColour == 1 ? u"先手" : u"後手");
    SetDlgItemText(IDC_TIME_LIMIT, request_.timeLimit ? NetGameDecimal(request_.timeLimit) + u"分" : u"無制限");
    SetDlgItemText(IDC_COMMENT, GetNetText(request_.comment, sizeof request_.comment));
    Item<CEdit>(IDC_ANSWER).SetLimitText(63);
    const ui::BOOL focus = CDialog::OnInitDialog();
    initialised_ = true;
    return focus;
}

// The offered position: the moves before the offered move number.
void CDlgGameAck::ShowOfferedPosition() {
    MoveList shown = request_.moves;
    const int cut = std::clamp<int>(request_.currentMove, 0, kMaxMoves);
    for (int i = cut; i < 64; ++i) shown.move[i] = kMoveListEnd;
    board_->SetGame(request_.start, request_.sideToMove, shown);
}

intptr_t CDlgGameAck::DoModal() {
    const intptr_t result = CDialog::DoModal();
    initialised_ = false;
    return result;
}

// The sign and the board keep their places and sizes in proportion to the
// client's height; the board is made again at its new size with the same position.
LRESULT CDlgGameAck::OnSize(WPARAM, LPARAM lp) {
    const int height = HiWord(uintptr_t(lp));
    if (height <= 0) return 0;
    scale_ = height / kGameAckHeight;
    if (!initialised_) return 0;
    PlaceQuestionSign(*this, IDC_ICON, scale_, 22, 13);
    const int cell = std::max(1, int(18 * scale_));
    board_->Recreate(int(40 * scale_), int(130 * scale_), cell, cell);
    ShowOfferedPosition();
    return 0;
}

const MessageMap* CDlgGameAck::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgGameAck>(CDialog::GetMessageMap())
                                      .Clicked(IDC_PROFILE, &CDlgGameAck::OnProfile)
                                      .Clicked(IDC_PROPERTIES, &CDlgGameAck::OnProperties)
                                      .Message(WM_SIZE, &CDlgGameAck::OnSize);
    return &map;
}

void CDlgGameAck::OnProfile() { ShowPeerProfile(this, connection, applicant_); }

void CDlgGameAck::OnProperties() {
    ShowProperties(this, PeerHandle(applicant_), PeerPropertyRows(applicant_, true, hostLookup));
}

void CDlgGameAck::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ANSWER, answer);
    DDV_MaxChars(pDX, answer, 63);
}

void CDlgGameAck::OnCancel() {
    // Refusing keeps the comment typed, as accepting does.
    if (!UpdateData(true)) return;
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------- a question

CDlgNetAnswer::CDlgNetAnswer(std::u16string question, std::u16string yesCaption, std::u16string noCaption)
    : CDialog(&kNetAnswerTemplate), question_(std::move(question)), yes_(std::move(yesCaption)),
      no_(std::move(noCaption)) {}

ui::BOOL CDlgNetAnswer::OnInitDialog() {
    PlaceQuestionSign(*this, IDC_ICON, GetClientRect().Width() / kNetAnswerWidth, 11, 11);
    SetDlgItemText(IDC_QUESTION, question_);
    if (!yes_.empty()) SetDlgItemText(IDOK, yes_);
    if (!no_.empty()) SetDlgItemText(IDCANCEL, no_);
    Item<CEdit>(IDC_ANSWER).SetLimitText(63);
    return CDialog::OnInitDialog();
}

const MessageMap* CDlgNetAnswer::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgNetAnswer>(CDialog::GetMessageMap()).Message(WM_SIZE, &CDlgNetAnswer::OnSize);
    return &map;
}

// The sign keeps its place and size in proportion to the client's width.
LRESULT CDlgNetAnswer::OnSize(WPARAM, LPARAM lp) {
    const int width = LoWord(uintptr_t(lp));
    if (width > 0) PlaceQuestionSign(*this, IDC_ICON, width / kNetAnswerWidth, 11, 11);
    return 0;
}

void CDlgNetAnswer::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ANSWER, comment);
    DDV_MaxChars(pDX, comment, 63);
}

void CDlgNetAnswer::OnCancel() {
    if (!UpdateData(true)) return;
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------- the application

CDlgNetPlayComp::CDlgNetPlayComp() : CDialog(&kNetPlayCompTemplate) {}

ui::BOOL CDlgNetPlayComp::OnInitDialog() {
    auto& combo = Item<CComboBox>(IDC_LEVEL);
    for (int i = 1; i <= 5; ++i) combo.AddString(u"Level" + NetGameDecimal(i));
    return CDialog::OnInitDialog();
}

void CDlgNetPlayComp::DoDataExchange(CDataExchange* pDX) {
    DDX_CBIndex(pDX, IDC_LEVEL, level);
    DDX_Check(pDX, IDC_COMMENTS, commentsAllowed);
}

// Kept for the run: the time limit and comment of the last request are offered again,
// and so is a choice read at the time-limit box and then cancelled.
CDlgNetPlay::CDlgNetPlay() : CDialog(&kNetPlayTemplate) {}

void CDlgNetPlay::Prepare(const std::u16string& handle, bool serverComputer, bool newGame, bool localWhite) {
    header_ = u"「" + handle + u"」さんに対局を申し込みます";
    title_ = newGame ? (localWhite ? u"対局の申し込み - 新規対局(後手)" : u"対局の申し込み - 新規対局(先手)")
                     : (localWhite ? u"対局の申し込み - 継続対局(後手)" : u"対局の申し込み - 継続対局(先手)");
    showComputer_ = serverComputer;
    computer.level = 0;
    computer.commentsAllowed = 1;
}

ui::BOOL CDlgNetPlay::OnInitDialog() {
    SetWindowText(title_);
    SetDlgItemText(IDC_HEADER, header_);
    GetDlgItem(IDC_COMPUTER)->ShowWindow(showComputer_);
    Item<CSpinButtonCtrl>(IDC_MINUTES_SPIN).SetRange32(1, kMaxMinutes);
    Item<CEdit>(IDC_COMMENT).SetLimitText(63);
    const ui::BOOL r = CDialog::OnInitDialog();
    EnableItem(IDC_MINUTES, timeLimit != 0);
    return r;
}

const MessageMap* CDlgNetPlay::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgNetPlay>(CDialog::GetMessageMap())
                                      .Clicked(IDC_LIMIT, &CDlgNetPlay::OnTimeLimit)
                                      .Clicked(IDC_COMPUTER, &CDlgNetPlay::OnComputerSettings);
    return &map;
}

// A refused value is not kept: the last good one stays. A refused minutes value
// kept for the next opening would be checked again at every later OK, even with the
// limit unticked and its field disabled, and no application could be sent until the
// box was ticked again to correct it.
void CDlgNetPlay::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_LIMIT, timeLimit);
    const int goodMinutes = minutes;
    DDX_Text(pDX, IDC_MINUTES, minutes);
    DDV_MinMaxInt(pDX, minutes, 1, kMaxMinutes);
    if (pDX->m_bFailed) {
        minutes = goodMinutes;
        return;
    }
    const std::u16string goodComment = comment;
    DDX_Text(pDX, IDC_COMMENT, comment);
    DDV_MaxChars(pDX, comment, 63);
    if (pDX->m_bFailed) comment = goodComment;
}

void CDlgNetPlay::OnTimeLimit() {
    // Every field is taken first, so a bad one is reported at the click; the box
    // still governs the minutes.
    UpdateData(true);
    timeLimit = IsDlgButtonChecked(IDC_LIMIT);
    EnableItem(IDC_MINUTES, timeLimit != 0);
}

void CDlgNetPlay::OnComputerSettings() {
    computer.SetParentWnd(this);
    computer.DoModal();
}

// ---------------------------------------------------------------- the comment box

CDlgTalkMsg::CDlgTalkMsg() : CDialog(&kTalkMsgTemplate) {}

void CDlgTalkMsg::Show(CWnd* parent) {
    if (!created_) {
        // Made hidden and shown once placed: a window shown, hidden and shown
        // again at once can stay off the screen.
        Create(parent, false);
        created_ = true;
        // Made over its parent, centred on it with its own size.
        if (parent) {
            ShowNetWindowCentred(*this, *parent);
            return;
        }
    }
    ShowNetWindow(*this);
}

ui::BOOL CDlgTalkMsg::OnInitDialog() {
    Item<CEdit>(IDC_TEXT).SetLimitText(31);
    return CDialog::OnInitDialog();
}

const MessageMap* CDlgTalkMsg::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgTalkMsg>(CDialog::GetMessageMap()).Clicked(IDC_SEND, &CDlgTalkMsg::OnSend);
    return &map;
}

void CDlgTalkMsg::OnSend() {
    std::u16string text = GetDlgItemText(IDC_TEXT);
    if (text.size() > 31) text.resize(31);
    ShowWindow(false);
    if (onSend) onSend(text);
    SetDlgItemText(IDC_TEXT, u"");
}

} // namespace netplayui
