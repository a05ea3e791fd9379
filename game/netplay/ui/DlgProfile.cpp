#include "game/netplay/ui/DlgProfile.h"

#include <algorithm>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSizeGrip>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace netplayui {

namespace {

// clang-format off
const DialogTemplate kProfileTemplate{
    366, u"", 300, 120, 9,
    {
        {Ctl::Icon, CDlgProfile::IDC_PICTURE, u"", 8, 8, 64, 64},
        {Ctl::Static, -1, u"アイコン数:", 8, 80, 44, 9},
        {Ctl::Static, CDlgProfile::IDC_COUNT, u"", 54, 80, 20, 9},
        {Ctl::Edit, CDlgProfile::IDC_INDEX, u"", 8, 94, 40, 12, kNumber},
        {Ctl::Spin, CDlgProfile::IDC_SPIN, u"", 48, 94, 10, 12, kNone, CDlgProfile::IDC_INDEX},
        {Ctl::Edit, CDlgProfile::IDC_PROFILE, u"", 80, 8, 212, 64, kReadOnly | kMultiline},
        {Ctl::DefButton, IDCANCEL, u"閉じる", 242, 98, 50, 14},
    }};
// clang-format on

std::u16string ProfileDecimal(int n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

} // namespace

bool PicturePresent(const PlayerPicture& p) { return p.kind >= 0 && !p.pixels.empty(); }

CDlgProfile::CDlgProfile(const CPlayer& player, std::u16string title, CWnd* parent)
    : CDialog(&kProfileTemplate, parent), player_(player), title_(std::move(title)) {
    SetResizable(true);
}

ui::BOOL CDlgProfile::OnInitDialog() {
    SetWindowText(title_);
    places_.clear();
    firstClient_ = Widget()->size();
    for (QObject* o : Widget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || qobject_cast<QSizeGrip*>(w)) continue;
        places_.emplace_back(w, w->geometry());
    }
    scale_ = GetClientRect().Width() / kPictureUnits;
    count_ = static_cast<int>(std::count_if(player_.pictures.begin(), player_.pictures.end(), PicturePresent));
    SetDlgItemText(IDC_COUNT, ProfileDecimal(count_));
    EnableItem(IDC_INDEX, count_ >= 2);
    Item<CSpinButtonCtrl>(IDC_SPIN).SetRange32(0, std::max(0, count_ - 1));
    SetDlgItemText(IDC_PROFILE, player_.profile.empty() ? u"プロフィール無登録" : player_.profile);
    index_ = 0;
    SetDlgItemInt(IDC_INDEX, 0);
    ShowPicture();
    ready_ = true;
    return TRUE;
}

void CDlgProfile::DestroyWindow() {
    ready_ = false;
    CDialog::DestroyWindow();
}

const MessageMap* CDlgProfile::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgProfile>(CDialog::GetMessageMap())
                                      .Changed(IDC_INDEX, &CDlgProfile::OnIndexChanged)
                                      .Message(WM_SIZE, &CDlgProfile::OnSize);
    return &map;
}

// The picture grows with the window's width and the profile text takes the
// room that is left; the labels, the index, its spin and the button keep their
// sizes.
LRESULT CDlgProfile::OnSize(WPARAM, LPARAM lp) {
    const int width = static_cast<int>(lp & 0xFFFF), height = static_cast<int>((lp >> 16) & 0xFFFF);
    PlaceControls(width, height);
    scale_ = width / kPictureUnits;
    if (ready_) ShowPicture();
    return 0;
}

void CDlgProfile::PlaceControls(int width, int height) {
    if (places_.empty() || firstClient_.isEmpty()) return;
    QWidget* picture = GetDlgItem(IDC_PICTURE)->Widget();
    QWidget* profile = GetDlgItem(IDC_PROFILE)->Widget();
    QWidget* close = GetDlgItem(IDCANCEL)->Widget();
    QRect firstPicture;
    for (const auto& [w, r] : places_)
        if (w == picture) firstPicture = r;
    // The picture's control holds the picture ShowPicture draws for this width,
    // and is never smaller than at first. What stands below it moves down as it
    // grows, what stands beside it moves right.
    const int side = std::max(firstPicture.width(), static_cast<int>(width / kPictureUnits * kPictureSide));
    const int down = std::max(0, side - firstPicture.height());
    const int across = side - firstPicture.width();
    const int dx = width - firstClient_.width(), dy = height - firstClient_.height();
    for (const auto& [w, r] : places_) {
        if (!w) continue;
        if (w == picture) {
            w->setGeometry(r.left(), r.top(), side, side);
        } else if (w == profile) {
            // Keeps its distances to the right and bottom edges.
            const int left = r.left() + across;
            w->setGeometry(left, r.top(), std::max(1, r.left() + r.width() + dx - left), std::max(1, r.height() + dy));
        } else if (w == close) {
            w->setGeometry(r.translated(dx, dy));
        } else {
            w->setGeometry(r.translated(0, down));
        }
    }
}

void CDlgProfile::OnIndexChanged() {
    if (!ready_) return;
    // Read as the dialog's data exchange reads it: a value outside 0 to count - 1
    // brings the range prompt; one past the end then shows the last picture.
    CDataExchange dx(this, true);
    dx.m_idLastControl = IDC_INDEX;
    int typed = -1;
    DDX_Text(&dx, IDC_INDEX, typed);
    if (!dx.m_bFailed) DDV_MinMaxInt(&dx, typed, 0, std::max(0, count_ - 1));
    if (typed < 0) return;
    index_ = std::min(typed, std::max(0, count_ - 1));
    if (index_ != typed) {
        ready_ = false;
        SetDlgItemInt(IDC_INDEX, index_);
        ready_ = true;
    }
    ShowPicture();
}

void CDlgProfile::ShowPicture() {
    if (refresh) {
        CPlayer now;
        if (refresh(now)) player_.pictures = now.pictures;
    }
    shownSlot_ = -1;
    int seen = 0;
    for (int slot = 0; slot < kPlayerPictureSlots; ++slot) {
        if (!PicturePresent(player_.pictures[static_cast<size_t>(slot)])) continue;
        if (seen++ == index_) {
            shownSlot_ = slot;
            break;
        }
    }
    if (shownSlot_ < 0) {
        Item<CStaticIcon>(IDC_PICTURE).SetIcon(QIcon());
        return;
    }
    const PlayerPicture& p = player_.pictures[static_cast<size_t>(shownSlot_)];
    if (!PlayerPictureSizeValid(p.width, p.height) ||
        p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
        return;
    // A key colour (COLORREF 0x00BBGGRR below 0x1000000) shows white.
    const bool keyed = p.id >= 0 && p.id < 0x1000000;
    const uint32_t key = (static_cast<uint32_t>(p.id) & 0xFF) << 16 | (static_cast<uint32_t>(p.id) & 0xFF00) |
                         (static_cast<uint32_t>(p.id) >> 16 & 0xFF);
    CBitmap picture(p.width, p.height);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t px = p.pixels[i] & 0xFFFFFFu;
        picture.Data()[i] = keyed && px == key ? 0xFFFFFFu : px;
    }
    // Smoothly to the square's side: averaged when it shrinks, interpolated when it
    // grows, as every picture of a player is shown.
    const int side = std::max(1, static_cast<int>(scale_ * kPictureSide));
    CBitmap fitted;
    CBmpUtil::ResizeBitmap(picture, &fitted, side, side);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < fitted.Height() && y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < fitted.Width() && x < side; ++x) row[x] = 0xFF000000u | fitted.Pixel(x, y);
    }
    Item<CStaticIcon>(IDC_PICTURE).SetIcon(QIcon(QPixmap::fromImage(image)));
}

} // namespace netplayui
