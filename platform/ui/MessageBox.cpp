#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "platform/ui/Display.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WindowMessages.h"

namespace ui {

namespace {

// clang-format off
const DialogTemplate kMessageBoxTemplate{
    214, u"", 187, 70, 9,
    {
        {Ctl::DefButton, IDC_MSGBOX_OK, u"OK", 33, 49, 50, 14},
        {Ctl::Button, IDC_MSGBOX_CANCEL, u"キャンセル", 104, 49, 50, 14},
        {Ctl::Icon, IDC_MSGBOX_ICON, u"", 13, 8, 20, 20},
    }};
// clang-format on

CMyMessageBox* g_active = nullptr;
HWND g_activeHwnd = 0;
std::u16string g_appTitle = u"Kestrivandole";
CWnd* g_mainWnd = nullptr;

// The width a title bar needs to show the caption whole. The window manager
// draws it in its own title font, often bold and larger than the dialog's, beside
// the window's icon and its buttons (minimise, maximise, close): a box sized
// only by its text would have its caption cut.
int TitleBarWidth(const std::u16string& caption) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics fm(font);
    constexpr int kTitleBarButtons = 4; // the icon and three buttons
    const int button = fm.height() + 8;
    // A half button of margin at each end of the title.
    return fm.horizontalAdvance(ToQ(caption)) + (kTitleBarButtons + 1) * button;
}

std::u16string TextOr(unsigned id, std::u16string_view fallback) {
    const char16_t* t = FindString(id);
    return t ? std::u16string(t) : std::u16string(fallback);
}

QIcon IconFor(MsgIcon icon) {
    QStyle* style = QApplication::style();
    switch (icon) {
    case MsgIcon::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case MsgIcon::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case MsgIcon::Question: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MsgIcon::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MsgIcon::None: break;
    }
    return {};
}

} // namespace

CMyMessageBox::CMyMessageBox() : CDialog(&kMessageBoxTemplate) {}
CMyMessageBox::~CMyMessageBox() {
    if (g_active == this) {
        g_active = nullptr;
        g_activeHwnd = 0;
    }
}

const MessageMap* CMyMessageBox::GetMessageMap() const {
    static const MessageMap map = MapOf<CMyMessageBox>(CDialog::GetMessageMap())
                                      .Clicked(IDC_MSGBOX_OK, &CMyMessageBox::OnButtonOk)
                                      .Clicked(IDC_MSGBOX_CANCEL, &CMyMessageBox::OnButtonCancel)
                                      .Message(WM_SIZE, &CMyMessageBox::OnSize);
    return &map;
}

namespace {

// The box's text: the dialog font at 12 units, drawn without antialiasing, as the
// box has always shown it.
QFont BoxTextFont(double scale) {
    QFont font(DialogFontFamily());
    font.setPixelSize(std::max(1, int(12 * scale)));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Showing a box closes the one that is open: that box was not answered.
void CloseSupersededBox(const CMyMessageBox* shown) {
    if (!g_active || g_active == shown || !IsWindow(g_activeHwnd)) return;
    g_active->closedByProgram = true;
    PostMessage(g_activeHwnd, WM_CLOSE);
}

} // namespace

int CMyMessageBox::Show(std::u16string_view caption_, CWnd* owner_, MsgIcon icon_, std::u16string_view text_,
                        unsigned type_) {
    CloseSupersededBox(this);
    closedByProgram = false;
    centre = nullptr;
    owner = owner_ ? owner_ : GetMainWnd();
    if (owner && owner->Widget() && owner->Widget()->window()->isMinimized()) ShowRestored(owner->Widget());
    type = type_;
    icon = icon_;
    text.assign(text_);
    caption = caption_.empty() ? AppTitle() : std::u16string(caption_);
    SetParentWnd(owner);
    return int(DoModal());
}

int CMyMessageBox::ShowCentered(std::u16string_view caption_, CWnd* owner_, MsgIcon icon_, std::u16string_view text_,
                                unsigned type_, const Rect& centre_) {
    CloseSupersededBox(this);
    closedByProgram = false;
    owner = owner_;
    type = type_;
    icon = icon_;
    text.assign(text_);
    caption = caption_.empty() ? AppTitle() : std::u16string(caption_);
    centre = &centre_;
    SetParentWnd(owner);
    int r = int(DoModal());
    centre = nullptr;
    return r;
}

intptr_t CMyMessageBox::DoModal() {
    const unsigned asked = type;
    laidOut = false;
    textLabel_ = nullptr;
    intptr_t result = CDialog::DoModal();
    if (g_active == this) {
        g_active = nullptr;
        g_activeHwnd = 0;
    }
    test::RecordShownMessage({caption, text, asked, int(result), icon, owner});
    return result;
}

BOOL CMyMessageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    g_active = this;
    g_activeHwnd = GetSafeHwnd();
    SetWindowText(caption);
    unsigned kind = type & ~MB_DEFBUTTON2;
    auto& ok = Item<CButton>(IDC_MSGBOX_OK);
    auto& cancel = Item<CButton>(IDC_MSGBOX_CANCEL);
    auto* okButton = qobject_cast<QPushButton*>(ok.Widget());
    auto* cancelButton = qobject_cast<QPushButton*>(cancel.Widget());
    if (kind == MB_YESNO) {
        ok.SetWindowText(TextOr(400, u"はい(&Y)"));
        cancel.SetWindowText(TextOr(401, u"いいえ(&N)"));
    } else {
        // A program without its own button text (string 402) shows the system's.
        ok.SetWindowText(TextOr(402, u"OK"));
        cancel.SetWindowText(TextOr(403, u"キャンセル"));
    }
    cancel.ShowWindow(kind == MB_OKCANCEL || kind == MB_YESNO);
    bool second = (kind == MB_OKCANCEL || kind == MB_YESNO) && (type & MB_DEFBUTTON2);
    okButton->setDefault(!second);
    cancelButton->setDefault(second);
    type = kind;
    Item<CStaticIcon>(IDC_MSGBOX_ICON).SetIcon(IconFor(icon));
    Layout();
    (second ? cancel : ok).SetFocus();
    return FALSE; // the focus is set
}

void CMyMessageBox::Layout() {
    QDialog* w = DialogWidget();
    QScreen* screen = w->screen();
    scale = screen ? screen->logicalDotsPerInchY() / 96.0 : 1.0;
    const double s = scale;
    const int margin = int(10 * s), gap = int(20 * s);
    QWidget* iconW = GetDlgItem(IDC_MSGBOX_ICON)->Widget();
    iconW->setGeometry(int(21 * s), int(13 * s), int(32 * s), int(32 * s));
    Item<CStaticIcon>(IDC_MSGBOX_ICON).SetIcon(IconFor(icon));
    // Without an icon the text starts where the icon would, with no gap kept for it.
    iconW->setVisible(icon != MsgIcon::None);
    const QRect I = icon != MsgIcon::None ? iconW->geometry() : QRect(int(21 * s) - margin, int(13 * s), 0, 0);
    QWidget* okW = GetDlgItem(IDC_MSGBOX_OK)->Widget();
    QWidget* cancelW = GetDlgItem(IDC_MSGBOX_CANCEL)->Widget();
    const int bw = okW->width(), bh = okW->height();
    const bool two = type == MB_OKCANCEL || type == MB_YESNO;

    const QFont font = BoxTextFont(s);
    QFontMetrics fm(font);
    const QRect big(0, 0, 1024, 768);
    const int cw = fm.boundingRect(big, Qt::AlignLeft | Qt::AlignTop, ToQ(caption)).width();
    const QRect tr = fm.boundingRect(big, Qt::AlignLeft | Qt::AlignTop, ToQ(text));
    const int tw = tr.width(), th = tr.height();
    textHeight = th;

    int W = std::max(cw, tw) + gap + margin + (I.right() + 1);
    W = std::max(W, TitleBarWidth(caption));
    if (two) W = std::max(W, margin + 2 * (bw + gap));
    int H = th < I.height() ? margin + margin + bh + (I.bottom() + 1) : margin + margin + bh + I.top() + th;
    w->setFixedSize(W, H);
    baseWidth = int(W / s);
    baseHeight = int(H / s);
    sizeWidth_ = W;
    sizeHeight_ = H;

    Rect R;
    if (centre)
        R = *centre;
    else if (owner && owner->Widget())
        R = owner->GetWindowRect();
    else if (QScreen* sc = QApplication::primaryScreen()) {
        QRect g = sc->availableGeometry();
        R = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    w->move(R.left + (R.Width() - W) / 2, R.top + (R.Height() - H) / 2);

    const int y = H - bh - margin;
    if (two) {
        const int x1 = (W - 2 * bw - margin) / 2;
        okW->move(x1, y);
        cancelW->move(x1 + bw + margin, y);
    } else {
        okW->move((W - bw) / 2, y);
    }

    // The text is a label placed where the box draws it.
    textLabel_ = new QLabel(ToQ(text), w);
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setObjectName(QStringLiteral("text"));
    PlaceText();
    textLabel_->show();
    laidOut = true;
}

void CMyMessageBox::PlaceText() {
    if (!textLabel_) return;
    const double s = scale;
    const QFont font = BoxTextFont(s);
    textLabel_->setFont(font);
    const QRect tr = QFontMetrics(font).boundingRect(QRect(0, 0, 1024, 768), Qt::AlignLeft | Qt::AlignTop, ToQ(text));
    const int margin = int(10 * s);
    QWidget* iconW = GetDlgItem(IDC_MSGBOX_ICON)->Widget();
    // Without an icon the text starts where the icon would, with no gap kept for it.
    const QRect I = icon != MsgIcon::None ? iconW->geometry() : QRect(int(21 * s) - margin, int(13 * s), 0, 0);
    const int tx = I.right() + 1 + margin;
    // The height measured at the layout places the text, as the box paints it.
    const int ty = textHeight < I.height() ? I.top() + (I.height() - textHeight) / 2 : I.top();
    textLabel_->setGeometry(tx, ty, std::max(0, std::min(tr.width() + 2, 1000 - tx)),
                            std::max(0, std::min(tr.height(), 1000 - ty)));
}

LRESULT CMyMessageBox::OnSize(WPARAM, LPARAM lp) {
    const int width = LoWord(uintptr_t(lp));
    const int height = HiWord(uintptr_t(lp));
    // Before the layout the box takes its scale from the screen; the size it was
    // laid out at, shown, is no resize.
    if (!laidOut || baseWidth <= 0 || baseHeight <= 0 || (width == sizeWidth_ && height == sizeHeight_)) return 0;
    sizeWidth_ = width;
    sizeHeight_ = height;
    scale = (double(height) / baseHeight + double(width) / baseWidth) / 2;
    const double x = 2 * scale;
    GetDlgItem(IDC_MSGBOX_ICON)->Widget()->setGeometry(int(x * 10.5), int(x * 6.5), int(x * 16), int(x * 16));
    PlaceText();
    Widget()->update();
    return 0;
}

void CMyMessageBox::OnButtonOk() {
    g_active = nullptr;
    g_activeHwnd = 0;
    EndDialog(type == MB_YESNO ? IDYES : IDOK);
}

void CMyMessageBox::OnButtonCancel() {
    g_active = nullptr;
    g_activeHwnd = 0;
    EndDialog(type == MB_YESNO ? IDNO : IDCANCEL);
}

void CMyMessageBox::OnCancel() {
    if (g_active == this) {
        g_active = nullptr;
        g_activeHwnd = 0;
    }
    EndDialog(IDCANCEL);
}

CMyMessageBox* ActiveMessageBox() { return g_active; }

int ShowSystemMessageBox(std::u16string_view text, unsigned type) {
    MsgIcon icon = MsgIcon::None;
    switch (type & 0xF0) {
    case MB_ICONERROR: icon = MsgIcon::Error; break;
    case MB_ICONQUESTION: icon = MsgIcon::Question; break;
    case MB_ICONWARNING: icon = MsgIcon::Warning; break;
    case MB_ICONINFORMATION: icon = MsgIcon::Information; break;
    default: break;
    }
    // A system box does not close the program's own box; it stacks on it.
    CMyMessageBox box;
    box.owner = GetMainWnd();
    box.type = type & (0x0F | MB_DEFBUTTON2);
    box.icon = icon;
    box.text.assign(text);
    box.caption = AppTitle();
    box.SetParentWnd(box.owner);
    CMyMessageBox* active = g_active;
    HWND activeHwnd = g_activeHwnd;
    int r = int(box.CDialog::DoModal());
    test::RecordShownMessage({box.caption, box.text, type, r, icon, box.owner});
    if (active && IsWindow(activeHwnd)) {
        g_active = active;
        g_activeHwnd = activeHwnd;
    }
    return r;
}

void SetAppTitle(std::u16string_view title) { g_appTitle.assign(title); }
std::u16string AppTitle() { return TextOr(0xE000, g_appTitle); }
void SetMainWnd(CWnd* wnd) { g_mainWnd = wnd; }
CWnd* GetMainWnd() { return g_mainWnd; }

} // namespace ui
