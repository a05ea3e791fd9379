/*
 * Builds the about box and the texts it shows. CollectAboutData copies name, creator and time out
 * of the loaded data sets into a plain list, which the dialog owns from its construction on.
 * OnInitDialog places the icon, fills the title lines and the drop list, then calls
 * OnSelChangeData, which also answers later changes of the selection and turns the chosen entry
 * into the three read-only fields. List rows and collected entries are tied together by index
 * alone. A resize goes through OnSize, which places the icon again and sets its picture anew.
 */
#include "Kestrivandole/AboutDlg.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <ctime>

#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/document/DesignFile.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/InstallPaths.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace kestrivandole {

namespace {

// clang-format off
const DialogTemplate kAboutDlgTemplate{
    100, u"", 278, 150, 9,
    {
        {Ctl::Icon, CAboutDlg::IDC_ICON, u"", 7, 10, 21, 21},
        {Ctl::Static, CAboutDlg::IDC_TITLE1, u"", 40, 10, 230, 9},
        {Ctl::Static, CAboutDlg::IDC_TITLE2, u"", 40, 22, 230, 9},
        {Ctl::Group, -1, u"リソース情報", 7, 40, 264, 82},
        {Ctl::Static, -1, u"データ(&D)", 14, 54, 46, 9},
        {Ctl::DropList, CAboutDlg::IDC_DATA, u"", 62, 52, 120, 13},
        {Ctl::Static, -1, u"名称", 14, 72, 46, 9},
        {Ctl::Edit, CAboutDlg::IDC_NAME, u"", 62, 70, 202, 12, kReadOnly},
        {Ctl::Static, -1, u"製作者", 14, 88, 46, 9},
        {Ctl::Edit, CAboutDlg::IDC_CREATOR, u"", 62, 86, 202, 12, kReadOnly},
        {Ctl::Static, -1, u"更新日時", 14, 104, 46, 9},
        {Ctl::Edit, CAboutDlg::IDC_TIME, u"", 62, 102, 202, 12, kReadOnly},
        {Ctl::DefButton, IDOK, u"閉じる", 221, 129, 50, 14},
    }};
// clang-format on

constexpr std::u16string_view kItemNames[] = {u"基本評価データ", u"基本Bookデータ", u"拡張評価データ",
                                              u"拡張Bookデータ", u"定石データ",     u"データベース",
                                              u"デザイン"};

// A text field that may lack its terminator.
template <size_t N>
std::u16string Field(const char16_t (&text)[N]) {
    // The bound is tested before the character is read, so an array filled to its last element
    // gives all N characters and nothing past it is touched.
    size_t n = 0;
    while (n < N && text[n] != 0) ++n;
    return std::u16string(text, n);
}

// std::to_string gives only ASCII digits and a minus sign here, so widening each char by itself is
// valid UTF-16.
std::u16string Digits(int value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

// The program's icon at 256 x 256: the desktop theme's when it has one, else the
// picture shipped beside the program, else a drawn disc. (The application's window
// icon is no guide: it is not empty even when neither the theme nor the picture
// has one to give.)
QIcon ProgramIcon() {
    constexpr int kSide = 256;
    QPixmap pixmap;
    if (QIcon::hasThemeIcon(QStringLiteral("kestrivandole")))
        pixmap = QIcon::fromTheme(QStringLiteral("kestrivandole")).pixmap(kSide, kSide);
    // Tested on the pixmap, not on the theme: a theme icon that yields no picture falls through to
    // the file just as a missing one does.
    if (pixmap.isNull()) pixmap.load(QString::fromStdString(platform::ResourceFolder() + "kestrivandole.png"));
    // A picture that is not square gets its longer side at 256: 512 x 256 becomes 256 x 128.
    if (!pixmap.isNull()) return QIcon(pixmap.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap = QPixmap(kSide, kSide);
    // A new pixmap's content is undefined until filled; without this the corners outside the
    // rounded square would show whatever was there.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 120, 60));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(0, 0, 256, 256, 32, 32);
    p.setBrush(Qt::black);
    // Both discs are centred on (128, 128): 28 + 200 / 2 here and 68 + 120 / 2 below, which leaves
    // a black ring 40 wide around the white one.
    p.drawEllipse(28, 28, 200, 200);
    p.setBrush(Qt::white);
    p.drawEllipse(68, 68, 120, 120);
    return QIcon(pixmap);
}

} // namespace

// The order of the entries must match kItemNames, since OnSelChangeData uses the list's row as the
// index into this vector. Evaluation data and book alternate: rows 0 and 1 are slot 0 of each,
// rows 2 and 3 slot 1. A data set added here needs its name at the same place there.
std::vector<AboutDataItem> CollectAboutData(const ThemeRecord& design, const CGameDatabase& database) {
    std::vector<AboutDataItem> items;
    const auto profile = [&](int slot) {
        const EvalProfileHeader& h = g_EvalProfiles[slot].header;
        items.push_back({Field(h.name), Field(h.creator), h.modifiedTime});
    };
    const auto book = [&](int n) {
        const BookInfo& info = GetBookInfo(n);
        // A book's comment text takes the creator's place in the entry.
        items.push_back({Field(info.name), Field(info.comment), info.createdTime});
    };
    profile(0);
    book(0);
    profile(1);
    book(1);
    const COpeningTable& openings = Openings();
    items.push_back({openings.NameAndVersion(), openings.Author(), openings.Time()});
    items.push_back({database.Title, database.Author, database.InfoTime});
    items.push_back({Field(design.name), Field(design.author), design.savedTime});
    return items;
}

// The result is empty when the time cannot be converted. tm_year counts from 1900 and tm_mon from
// 0, so 124 and 2 become 2024年3月. Only minutes and seconds are padded to two digits; month, day
// and hour are not.
std::u16string FormatAboutTime(int32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return Digits(tm.tm_year + 1900) + u"年" + Digits(tm.tm_mon + 1) + u"月" + Digits(tm.tm_mday) + u"日 " +
           Digits(tm.tm_hour) + u":" + (tm.tm_min < 10 ? u"0" : u"") + Digits(tm.tm_min) + u":" +
           (tm.tm_sec < 10 ? u"0" : u"") + Digits(tm.tm_sec);
}

std::u16string CAboutDlg::VersionText() { return u"Version 0.1"; }

std::u16string CAboutDlg::TitleLine(bool avx2) {
    return std::u16string(u"Kestrivandole") + u" " + VersionText() + (avx2 ? u" AVX2" : u"");
}

std::u16string CAboutDlg::SecondTitleLine() { return u"リバーシ対局・研究プログラム"; }

CAboutDlg::CAboutDlg(std::vector<AboutDataItem> items, CWnd* parent)
    : CDialog(&kAboutDlgTemplate, parent), items_(std::move(items)) {
    SetResizable(true);
}

const MessageMap* CAboutDlg::GetMessageMap() const {
    // Built at the first call and kept for the program's life, so the returned pointer stays
    // valid. It starts from the base dialog's map.
    static const MessageMap map = MapOf<CAboutDlg>(CDialog::GetMessageMap())
                                      .SelChange(IDC_DATA, &CAboutDlg::OnSelChangeData)
                                      .Message(WM_SIZE, &CAboutDlg::OnSize);
    return &map;
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const int width = GetClientRect().Width();
    k_ = static_cast<double>(width) / kBaseWidth;
    // Placed first: the picture is made for the size the icon has.
    PlaceIcon(width);
    Item<CStaticIcon>(IDC_ICON).SetIcon(ProgramIcon());
    SetWindowText(caption);
    SetDlgItemText(IDC_TITLE1, TitleLine(platform::ProcessorReportsAvx2()));
    SetDlgItemText(IDC_TITLE2, SecondTitleLine());
    auto& list = Item<CComboBox>(IDC_DATA);
    list.ResetContent();
    // The rows are added in the order of the entries in items_; sorting the list would show one
    // data set's details under another's name.
    for (std::u16string_view name : kItemNames) list.AddString(name);
    list.SetCurSel(0);
    GotoDlgCtrl(IDC_DATA);
    // Called directly so that the fields for row 0 are filled without relying on SetCurSel to send
    // a selection change.
    OnSelChangeData();
    // Set last: a WM_SIZE that arrives earlier must not touch the icon, which is still being set
    // up here.
    initialised_ = true;
    if (IsDarkMode()) SetDarkTitleBar(this);
    return FALSE; // the focus was set
}

void CAboutDlg::OnSelChangeData() {
    const int sel = Item<CComboBox>(IDC_DATA).GetCurSel();
    // The list has seven rows however many items the caller passed, so a row without an entry is
    // possible, as is no selection at all (below 0). Both show empty fields.
    if (sel < 0 || static_cast<size_t>(sel) >= items_.size()) {
        name_.clear();
        creator_.clear();
        time_.clear();
    } else {
        const AboutDataItem& item = items_[static_cast<size_t>(sel)];
        name_ = item.name;
        creator_ = item.creator;
        time_ = FormatAboutTime(item.time);
    }
    SetDlgItemText(IDC_NAME, name_);
    SetDlgItemText(IDC_CREATOR, creator_);
    SetDlgItemText(IDC_TIME, time_);
}

// The icon keeps its place and size relative to the dialog's width.
void CAboutDlg::PlaceIcon(int clientWidth) {
    // Multiplying before dividing keeps the integer result useful; 32 / 418 alone would be 0. At a
    // width of 418 the icon is 32 wide at (11, 16), at 836 it is 64 wide at (22, 32). The top
    // follows the width too, so the dialog's height has no say.
    const int side = clientWidth * 32 / kBaseWidth;
    iconRect_ = Rect{clientWidth * 11 / kBaseWidth, clientWidth * 16 / kBaseWidth, 0, 0};
    iconRect_.right = iconRect_.left + side;
    iconRect_.bottom = iconRect_.top + side;
    if (CWnd* icon = GetDlgItem(IDC_ICON)) icon->MoveWindow(iconRect_.left, iconRect_.top, side, side);
}

LRESULT CAboutDlg::OnSize(WPARAM, LPARAM lp) {
    // WM_SIZE carries the client width in the low word. A width of 0 is left alone, so the icon
    // keeps its last place.
    const int width = static_cast<int>(lp & 0xFFFF);
    if (width <= 0) return 0;
    k_ = static_cast<double>(width) / kBaseWidth;
    if (initialised_) {
        PlaceIcon(width);
        Item<CStaticIcon>(IDC_ICON).SetIcon(ProgramIcon());
    }
    return 0;
}

} // namespace kestrivandole
