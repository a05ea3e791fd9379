/*
 * Lets the user choose a built-in picture or one of their own for a slot, with the key colour that
 * marks its transparent parts. Setup takes the caller's pointers and must run before DoModal;
 * results go back through them only in OnOK. A picture that is loaded, captured or fetched from
 * the editor passes through StoreUserPicture, which fits it, checks the room and holds it in
 * memory until OK writes it to the user-picture file. List selection, key and held picture
 * together decide what the preview and the buttons show. ChoosePlayerPicture wraps the dialog for
 * a player's picture.
 */
#include "game/settingsui/DlgBitmapSelect.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/document/DataPaths.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/base/Path.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/WindowMessages.h"
#include "shared/datafile/MemFileTable.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
// The preview is 100 of the client width's 271 units square: it fills the column
// beside the list, and the user picture's commands sit in a row below both.
const DialogTemplate kBitmapSelectTemplate{
    CDlgBitmapSelect::IDD, u"", 271, 211, 9,
    {
        {Ctl::ListBox, CDlgBitmapSelect::IDC_LIST, u"", 7, 7, 96, 122},
        {Ctl::Custom, CDlgBitmapSelect::IDC_PREVIEW, u"", 110, 7, 100, 100},
        {Ctl::Static, CDlgBitmapSelect::IDC_SIZE, u"ビットマップ無し", 110, 111, 100, 9},
        {Ctl::Group, -1, u"拡張ビットマップ処理", 7, 134, 257, 50},
        {Ctl::Button, CDlgBitmapSelect::IDC_LOAD, u"読込(&O)", 14, 146, 58, 14},
        {Ctl::Button, CDlgBitmapSelect::IDC_CAPTURE, u"取込(&I)", 76, 146, 58, 14},
        {Ctl::Button, CDlgBitmapSelect::IDC_EDIT, u"編集(&E)", 138, 146, 58, 14},
        {Ctl::Button, CDlgBitmapSelect::IDC_UPDATE, u"更新(&U)", 200, 146, 58, 14},
        {Ctl::Check, CDlgBitmapSelect::IDC_MASK, u"マスクを使用(&M)", 14, 166, 80, 10},
        {Ctl::ColorPatch, CDlgBitmapSelect::IDC_COLOR, u"", 100, 164, 22, 14},
        {Ctl::Button, CDlgBitmapSelect::IDC_PICK, u"変更(&C)", 126, 164, 42, 14},
        {Ctl::DefButton, IDOK, u"OK", 158, 190, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 214, 190, 50, 14},
    }};
// clang-format on

constexpr unsigned kCaptureTimer = 1;

int Box(CWnd* owner, MsgIcon icon, std::u16string_view text, unsigned type) {
    CMyMessageBox box;
    return box.Show(u"", owner, icon, text, type);
}

std::u16string SelectNumber(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// A leading bar marks an entry of the memory file table; other paths are files on disk.
bool IsMemoryPath(const std::u16string& path) { return !path.empty() && path[0] == u'|'; }

// The alpha byte is forced to opaque because the format expects 0xFF there, while a bitmap's
// pixels may carry something else.
QImage ToImage(const CBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) row[x] = 0xFF000000u | bitmap.Pixel(x, y);
    }
    return image;
}

} // namespace

// Builds the refusal text for a picture that needs more than room bytes, naming the largest size
// of the same shape that would still fit, or saying that there is no space.
std::u16string PictureTooLargeText(int width, int height, int64_t room) {
    const std::u16string size = SelectNumber(width) + u"x" + SelectNumber(height);
    // Taken from the table's own constants, so the megabytes named in the text follow a change of
    // its limits.
    const int64_t total = int64_t{CMemFileTable::kPageSize} * CMemFileTable::kPagesPerChunk * CMemFileTable::kMaxChunks;
    std::u16string text = u"この画像 (" + size +
                          u") は大きすぎるため使用できません。\n拡張ビットマップと取り込んだサウンドは合わせて" +
                          SelectNumber(int(total >> 20)) + u"MBまでです。\n";
    // The largest picture of the same shape that the room takes.
    int fitW = 0, fitH = 0;
    // A first estimate from 3 bytes a pixel after the 54 header bytes. For 1000x500 and a room of
    // 600054 the scale is sqrt(600000 / 1500000), about 0.632, so the search starts at 632x316.
    // The product is taken in double, where large sides cannot overflow.
    if (width > 0 && height > 0 && room > 54) {
        const double scale = std::min(1.0, std::sqrt(double(room - 54) / (3.0 * width * height)));
        fitW = int(width * scale);
        // The estimate counts bare pixels only, so the width steps down until the real file size
        // fits. The height is derived anew from each width to keep the shape. If no width gives a
        // height of at least 1 that fits, fitW ends at 0 and the text says there is no space.
        for (; fitW > 0; --fitW) {
            fitH = int(int64_t(fitW) * height / width);
            if (fitH > 0 && CBmpUtil::BmpImageBytes(fitW, fitH) <= room) break;
        }
    }
    if (fitW > 0 && fitH > 0)
        text +=
            u"残りの空きに収まるのは、同じ縦横比で " + SelectNumber(fitW) + u"x" + SelectNumber(fitH) + u" までです。";
    else
        text += u"空きがありません。";
    text += u"\n他の拡張ビットマップやサウンドを基本のものに戻すと空きが増えます。";
    return text;
}

// The preview: the picture scaled to fit the square (the longer side fills it),
// centred on grey.
class CBitmapPreviewWnd : public CCustomWnd {
public:
    void SetPicture(const CBitmap& picture) {
        picture_ = picture;
        Invalidate();
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CBitmapPreviewWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CBitmapPreviewWnd::OnPaint);
        return &map;
    }

private:
    LRESULT OnPaint(WPARAM, LPARAM lp) {
        QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
        buffer.fill(QColor(0x80, 0x80, 0x80));
        const int side = std::min(buffer.width(), buffer.height());
        // Without a picture the grey fill is all that is shown.
        if (picture_.IsNull() || side <= 0) return 0;
        const int w = picture_.Width(), h = picture_.Height();
        // The longer side takes the whole square and the other follows in proportion: 200x100 in a
        // square of 100 gives 100x50. A very thin picture such as 1000x2 would round to 0, hence
        // the minimum of 1.
        const int cx = w >= h ? side : std::max(1, int(int64_t(side) * w / h));
        const int cy = h >= w ? side : std::max(1, int(int64_t(side) * h / w));
        CBitmap fitted;
        CBmpUtil::ResizeBitmap(picture_, &fitted, cx, cy);
        QPainter painter(&buffer);
        painter.drawImage((buffer.width() - cx) / 2, (buffer.height() - cy) / 2, ToImage(fitted));
        return 0;
    }
    CBitmap picture_;
};

// While the key colour is being picked, the next left click in the dialog is the pick.
class PickFilter : public QObject {
public:
    PickFilter(CDlgBitmapSelect* dlg, QWidget* window) : dlg_(dlg), window_(window) {}
    // Sits on the whole application, because a press goes to the child control under the pointer
    // and not to the dialog. Presses in other windows and with other buttons pass through.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(e);
        if (!widget || widget->window() != window_ || me->button() != Qt::LeftButton) return false;
        const QPoint at = window_->mapFromGlobal(me->globalPosition().toPoint());
        // PickAt ends the pick, which destroys this filter, so no member may be used after the
        // call. Returning true then swallows the click, and a button under the pointer is not
        // pressed.
        dlg_->PickAt(at.x(), at.y());
        return true;
    }

private:
    CDlgBitmapSelect* dlg_;
    QWidget* window_;
};

CDlgBitmapSelect::CDlgBitmapSelect(PictureChooserContext context, CWnd* parent)
    : CDialog(&kBitmapSelectTemplate, parent), context_(std::move(context)) {
    SetResizable(true);
}

// A pick still running has a filter on the application that points back at this dialog, so it must
// be removed first.
CDlgBitmapSelect::~CDlgBitmapSelect() { EndPick(); }

// Source follows one scheme throughout: 0 is the user picture, k above 0 is built-in picture k,
// and a negative value is none. Each pointer may be null; source, key and bitmap have to outlive
// the dialog run, since OnOK writes through them.
void CDlgBitmapSelect::Setup(std::u16string caption, int kind, int32_t* source, uint32_t* key, CBitmap* bitmap,
                             int slot, int targetWidth, int targetHeight) {
    caption_ = std::move(caption);
    kind_ = kind;
    source_ = source;
    keyOut_ = key;
    bitmap_ = bitmap;
    slot_ = slot;
    targetWidth_ = targetWidth;
    targetHeight_ = targetHeight;
    // At least 1, so that the list has its user entry even without a path table.
    count_ = context_.paths ? std::max(1, context_.paths->GetDataPathCount(kind)) : 1;
    const int s = source ? *source : -1;
    // With a count of 4 the list holds built-in pictures 1 to 3 as entries 0 to 2, then the user
    // entry. Source 2 selects entry 1, and a source of 9 is cut to entry 2, the last built-in one.
    // No picture starts at the first entry.
    initialEntry_ = s == 0 ? UserEntry() : s > 0 ? std::min(s - 1, std::max(0, count_ - 2)) : 0;
    key_ = key ? *key : kNoKeyColor;
    pending_ = CBitmap();
    hasPending_ = false;
    // With a caller's bitmap the user-picture file is replaced or deleted here, before the dialog
    // opens, so a picture left from another use is not offered for this slot. Without one the file
    // is left alone.
    if (bitmap) {
        // A caller with a picture offers it as the user picture when the slot uses one.
        if (s == 0 && !bitmap->IsNull())
            CBmpUtil::SaveBitmapToDataFile(UserPath().c_str(), *bitmap);
        else
            DeleteUserPicture();
    }
}

const MessageMap* CDlgBitmapSelect::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgBitmapSelect>(CDialog::GetMessageMap())
                                      .Command(IDC_LIST, &CDlgBitmapSelect::OnSelChange, LBN_SELCHANGE)
                                      .Clicked(IDC_MASK, &CDlgBitmapSelect::OnMask)
                                      .Clicked(IDC_PICK, &CDlgBitmapSelect::OnPick)
                                      .Clicked(IDC_LOAD, &CDlgBitmapSelect::OnLoad)
                                      .Clicked(IDC_CAPTURE, &CDlgBitmapSelect::OnCapture)
                                      .Clicked(IDC_EDIT, &CDlgBitmapSelect::OnEdit)
                                      .Clicked(IDC_UPDATE, &CDlgBitmapSelect::OnUpdateFromEditor)
                                      .Message(WM_APP, &CDlgBitmapSelect::OnApp)
                                      .Message(WM_SIZE, &CDlgBitmapSelect::OnSize);
    return &map;
}

// The controls keep their places in proportion to the client width; the preview is
// 100/271 of it square, with the size text just below. The dialog is kept at least
// as tall as that puts its controls, so that none is pushed off its bottom by a
// window made only wider.
LRESULT CDlgBitmapSelect::OnSize(WPARAM, LPARAM lp) {
    QWidget* dialog = Widget();
    // Size messages that come before OnInitDialog has made the preview, or after the window is
    // being destroyed, are ignored.
    if (!initialized_ || !dialog || !preview_ || !preview_->Widget()) return 0;
    const int width = LoWord(uintptr_t(lp));
    const int templateWidth = DluX(Template()->width), templateHeight = DluY(Template()->height);
    // The places are captured once for each opening and scaled from there, so repeated resizing
    // adds up no rounding errors.
    if (!layout_.Captured()) layout_.Capture(dialog, templateWidth, templateHeight);
    layout_.ApplyWidth(width);
    // With a template of 400 by 300 pixels, a width of 600 asks for a height of 450, while a width
    // of 300 still keeps 300.
    const int tallEnough = std::max(templateHeight, int(double(templateHeight) * width / templateWidth + 0.5));
    if (dialog->minimumHeight() != tallEnough) {
        // Set once this resize is over: a new minimum resizes the window at once.
        QPointer<QWidget> keep = dialog;
        QMetaObject::invokeMethod(
            dialog,
            [keep, tallEnough] {
                if (keep) keep->setMinimumHeight(tallEnough);
            },
            Qt::QueuedConnection);
    }
    // Only the corner that the layout gave the preview is kept. Dialog units differ across and
    // down, so its 100 by 100 units need not be square in pixels.
    const int side = ChooserPreviewSide(width);
    const QRect at = preview_->Widget()->geometry();
    preview_->MoveWindow(at.left(), at.top(), side, side);
    if (CWnd* size = GetDlgItem(IDC_SIZE); size && size->Widget()) {
        const QRect text = size->Widget()->geometry();
        size->MoveWindow(at.left(), at.top() + side + DluY(4), side, text.height());
    }
    return 0;
}

BOOL CDlgBitmapSelect::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    SetWindowText(caption_);
    {
        // The monitor is noted now, while the main window is in its place: OnCapture minimises
        // that window before it centres its instructions on this monitor.
        MonitorList monitors;
        monitors.Refresh();
        const CWnd* main = GetMainWnd();
        const Rect at = main && main->Widget() ? main->GetWindowRect() : GetWindowRect();
        mainMonitor_ = monitors.MonitorRectAt(at, monitors.VirtualScreenRect());
    }
    layout_ = CScaledLayout{}; // the controls are new at every opening
    preview_ = std::make_unique<CBitmapPreviewWnd>();
    AttachPicture(IDC_PREVIEW, *preview_);
    auto& list = Item<CListBox>(IDC_LIST);
    list.ResetContent();
    // Entry i is built-in picture i + 1, and the user picture always comes last. ShowEntry and
    // OnOK rely on this order.
    for (int k = 1; k < count_; ++k) list.AddString(u"基本ビットマップ" + SelectNumber(k));
    list.AddString(u"拡張ビットマップ");
    // Has to be set before the calls below, since ShowEntry and RefreshControls do nothing without
    // it.
    initialized_ = true;
    list.SetCurSel(initialEntry_);
    ShowEntry(initialEntry_);
    RefreshControls();
    std::u16string reason;
    // RefreshControls never touches this button, so it stays disabled for the whole run, with the
    // reason as its tool tip.
    if (!ScreenCaptureAvailable(&reason)) {
        EnableItem(IDC_CAPTURE, false);
        if (QWidget* w = GetDlgItem(IDC_CAPTURE)->Widget()) w->setToolTip(QString::fromStdU16String(reason));
    }
    GotoDlgCtrl(IDC_LIST);
    return FALSE;
}

// No selection counts as the first entry, so callers always get a usable index.
int CDlgBitmapSelect::Entry() const {
    const int sel = Item<CListBox>(IDC_LIST).GetCurSel();
    return sel < 0 ? 0 : sel;
}

// Index 0 of a kind in the path table is the user picture, and the built-in ones start at 1.
// Without a table the path is empty.
std::u16string CDlgBitmapSelect::UserPath() const {
    return context_.paths ? context_.paths->GetDataPath(kind_, 0) : std::u16string{};
}

std::u16string CDlgBitmapSelect::BuiltInPath(int k) const {
    return context_.paths ? context_.paths->GetDataPath(kind_, k) : std::u16string{};
}

bool CDlgBitmapSelect::UserPictureExists() const { return hasPending_ || StoredUserPictureExists(); }

// Looks only at what is stored, in the memory table or on disk, and not at a picture held aside. A
// disk file counts when it can be opened for reading.
bool CDlgBitmapSelect::StoredUserPictureExists() const {
    const std::u16string path = UserPath();
    if (path.empty()) return false;
    if (IsMemoryPath(path)) return g_pMemFileTable && g_pMemFileTable->Lookup(path.c_str()) >= 0;
    std::FILE* f = std::fopen(platform::NativePath(path).c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Drops both the held picture and the stored one, with no way back. During the dialog it is
// reached through AskDeleteUserPicture, which asks first.
void CDlgBitmapSelect::DeleteUserPicture() {
    pending_ = CBitmap();
    hasPending_ = false;
    const std::u16string path = UserPath();
    if (path.empty()) return;
    if (IsMemoryPath(path)) {
        if (g_pMemFileTable) g_pMemFileTable->Remove(path.c_str());
    } else {
        std::remove(platform::NativePath(path).c_str());
    }
}

// A held picture goes before the stored one, so the preview, the editor and OK all work with the
// newest.
bool CDlgBitmapSelect::LoadUserPicture(CBitmap& out) const {
    if (hasPending_) {
        out = pending_;
        return true;
    }
    return CBmpUtil::LoadBitmapFromDataFile(UserPath().c_str(), &out);
}

// A target width of 0 or less means no limit, and a picture within the target keeps its size. A
// larger one takes exactly the target's width and height: 300x100 for a target of 128x128 becomes
// 128x128.
void CDlgBitmapSelect::FitToTarget(const CBitmap& in, CBitmap& out) const {
    if (targetWidth_ <= 0 || (in.Width() <= targetWidth_ && in.Height() <= targetHeight_))
        CBmpUtil::CopyBitmap(in, &out);
    else
        CBmpUtil::ResizeBitmap(in, &out, targetWidth_, targetHeight_);
}

void CDlgBitmapSelect::ShowEntry(int entry) {
    if (!initialized_) return;
    CBitmap picture;
    const bool loaded = entry == UserEntry()
                            ? LoadUserPicture(picture)
                            : CBmpUtil::LoadBitmapFromDataFile(BuiltInPath(entry + 1).c_str(), &picture);
    if (loaded) {
        SetDlgItemText(IDC_SIZE, SelectNumber(picture.Width()) + u"x" + SelectNumber(picture.Height()));
    } else {
        // A missing or unreadable picture is not an error here: the placeholder stands in, and the
        // text says there is none instead of giving a size.
        CBmpUtil::MakePlaceholder(&picture);
        SetDlgItemText(IDC_SIZE, u"ビットマップ無し");
    }
    shown_ = picture;
    if (preview_) preview_->SetPicture(shown_);
}

// Works from the list selection, key_ and the existence of a user picture, so it has to follow a
// change to one of them. Mask and colour belong to the user picture alone, because OnOK gives a
// built-in one a fixed key.
void CDlgBitmapSelect::RefreshControls() {
    if (!initialized_) return;
    const bool user = Entry() == UserEntry();
    const bool keyed = IsKeyColor(key_);
    EnableItem(IDC_MASK, user);
    CheckDlgButton(IDC_MASK, user && keyed ? 1 : 0);
    EnableItem(IDC_PICK, user && keyed);
    const bool exists = UserPictureExists();
    EnableItem(IDC_EDIT, exists);
    EnableItem(IDC_UPDATE, exists);
    Item<CColorSwatch>(IDC_COLOR).SetColor(user && keyed ? key_ : ButtonFaceColorRef());
}

void CDlgBitmapSelect::OnSelChange() {
    ShowEntry(Entry());
    RefreshControls();
}

// The top byte tells whether the key is in use, and the colour stays below it. 0x0000FF becomes
// 0xFF0000FF when the box is cleared and returns unchanged when it is ticked again.
void CDlgBitmapSelect::OnMask() {
    if (IsDlgButtonChecked(IDC_MASK))
        key_ &= 0xFFFFFFu;
    else
        key_ |= 0xFF000000u;
    RefreshControls();
}

void CDlgBitmapSelect::OnPick() {
    QWidget* window = Widget() ? Widget()->window() : nullptr;
    // A second press while a pick is running must not install another filter.
    if (!window || picking_) return;
    picking_ = true;
    pickFilter_ = std::make_unique<PickFilter>(this, window);
    qApp->installEventFilter(pickFilter_.get());
    window->setCursor(Qt::CrossCursor);
}

void CDlgBitmapSelect::PickAt(int x, int y) {
    QWidget* window = Widget() ? Widget()->window() : nullptr;
    if (!window) return;
    // The top-left pixel of the 8 by 8 area at the pointer is the colour.
    const QImage area = window->grab(QRect(x, y, 8, 8)).toImage();
    // The grabbed image has red in the high byte and the key has blue there, so 0x112233 is kept
    // as 0x332211. The cleared top byte also leaves the key in use. An empty grab keeps the old
    // key.
    if (!area.isNull() && area.width() > 0 && area.height() > 0) key_ = SwapRedBlue(area.pixel(0, 0) & 0xFFFFFFu);
    EndPick();
    RefreshControls();
}

// Does nothing when no pick is running, so every way of leaving the dialog can call it.
void CDlgBitmapSelect::EndPick() {
    if (!picking_) return;
    picking_ = false;
    if (pickFilter_) qApp->removeEventFilter(pickFilter_.get());
    pickFilter_.reset();
    if (QWidget* w = Widget()) w->window()->unsetCursor();
}

// The memory files share one pool: a picture it has no room for is refused, saying
// what would fit, and the slot keeps the picture it had.
bool CDlgBitmapSelect::RoomForUserPicture(const CBitmap& picture) {
    const std::u16string path = UserPath();
    // Only the memory table has a shared limit; a file on disk is let through here, and a failed
    // write shows up in WritePendingPicture.
    if (!IsMemoryPath(path) || !g_pMemFileTable) return true;
    const int64_t room = g_pMemFileTable->RoomFor(path.c_str());
    if (CBmpUtil::BmpImageBytes(picture.Width(), picture.Height()) <= room) return true;
    Box(this, MsgIcon::Warning, PictureTooLargeText(picture.Width(), picture.Height(), room), MB_OK);
    return false;
}

void CDlgBitmapSelect::StoreUserPicture(const CBitmap& picture) {
    // Fitted before the room is checked, so that the size judged is the one that will be written.
    CBitmap fitted;
    FitToTarget(picture, fitted);
    // Refused at once rather than at OK, so the user can choose a smaller one.
    if (!RoomForUserPicture(fitted)) return;
    // Held aside: the user-picture file is what the caller's slot shows (a design
    // saved later embeds it), so it changes only with OK.
    pending_ = std::move(fitted);
    hasPending_ = true;
    Item<CListBox>(IDC_LIST).SetCurSel(UserEntry());
    RefreshControls();
    ShowEntry(UserEntry());
}

bool CDlgBitmapSelect::WritePendingPicture() {
    if (!hasPending_) return true;
    // Asked again at the moment of writing, because the pool is shared with other files. On either
    // failure the picture stays held, so the user can try again or choose another.
    if (!RoomForUserPicture(pending_)) return false;
    if (!CBmpUtil::SaveBitmapToDataFile(UserPath().c_str(), pending_)) {
        Box(this, MsgIcon::Warning, u"拡張ビットマップを保存できませんでした", MB_OK);
        return false;
    }
    pending_ = CBitmap();
    hasPending_ = false;
    return true;
}

void CDlgBitmapSelect::OnLoad() {
    UpdateData(true);
    CMyFileDialog dlg(true, u"bmp", u"", OFN_HIDEREADONLY, u"ビットマップ (*.bmp)|*.bmp|All Files (*.*)|*.*||");
    if (context_.initialDirs) dlg.initialDir = context_.initialDirs->GetInitialDir(kInitialDirEntry);
    if (dlg.DoModal() != IDOK) return;
    const std::u16string path = dlg.GetPathName();
    if (context_.initialDirs) context_.initialDirs->SetInitialDir(kInitialDirEntry, path);
    // Opened once just to tell a file that cannot be read from one whose format is not supported;
    // each has its own message.
    std::FILE* f = std::fopen(platform::NativePath(path).c_str(), "rb");
    if (!f) {
        Box(this, MsgIcon::Warning, u"指定ファイルにアクセスできません", MB_OK);
        return;
    }
    std::fclose(f);
    CBitmap picture;
    if (!CBmpUtil::LoadBmpFile(path.c_str(), &picture)) {
        Box(this, MsgIcon::Warning, u"指定ファイルはサポート外フォーマットのため読み込めません", MB_OK);
        return;
    }
    StoreUserPicture(picture);
}

void CDlgBitmapSelect::OnCapture() {
    if (!ScreenCaptureAvailable()) return;
    CWnd* main = GetMainWnd();
    // The main window stays minimised until OnApp restores it, after the selection ends or the
    // picker fails to open.
    if (main && main->Widget()) main->Widget()->showMinimized();
    CMyMessageBox box;
    box.ShowCentered(
        u"", this, MsgIcon::Information,
        u"以下のステップに従って領域を指定して下さい。\n正方形以外の領域にはシフトキーの併用が必要です。\n\n"
        u"ステップ1: 領域の左上でマウスの左ボタンを押します。\n"
        u"ステップ2: 領域の右下までマウスをドラッグします。\n"
        u"ステップ3: マウスの左ボタンを離します。",
        MB_OK, mainMonitor_);
    // The picker is opened by a message and not from here, so this handler has returned and, with
    // a delay, the windows have had time to leave the screen.
    if (captureDelayMs == 0)
        PostMessage(WM_APP, 1, 0);
    else
        SetTimer(kCaptureTimer, captureDelayMs);
}

void CDlgBitmapSelect::OnTimer(unsigned id) {
    if (id != kCaptureTimer) return;
    // The timer repeats until it is killed, and the picker is to open once.
    KillTimer(kCaptureTimer);
    PostMessage(WM_APP, 1, 0);
}

// One message serves two senders. A value of 1 comes from OnCapture or OnTimer and opens the
// picker; the picker then reports on the same message, with 0 for a finished selection and another
// value for none.
LRESULT CDlgBitmapSelect::OnApp(WPARAM wp, LPARAM) {
    CWnd* main = GetMainWnd();
    auto restore = [&] {
        if (main) ui::ShowRestored(main->Widget());
        if (QWidget* w = Widget()) {
            w->window()->raise();
            w->window()->activateWindow();
        }
    };
    if (wp == 1) {
        if (!initialized_) return 0;
        if (!picker_) picker_ = std::make_unique<CDesktopRectPicker>();
        if (!picker_->Create(this, WM_APP)) {
            restore();
            Box(this, MsgIcon::Warning, u"画面を取り込めませんでした", MB_OK);
        }
        return 0;
    }
    // A report that arrives after the picker was closed is dropped.
    if (!picker_ || !picker_->IsOpen()) return 0;
    ScreenPicture shot;
    // The pixels are fetched before Close, while the picker still holds its selection.
    const bool got = wp == 0 && picker_->GetSelectionPicture(shot);
    picker_->Close();
    if (got && initialized_) {
        CBitmap picture;
        picture.Create(shot.width, shot.height);
        std::copy(shot.pixels.begin(), shot.pixels.end(), picture.Data());
        StoreUserPicture(picture);
    }
    restore();
    return 0;
}

// Hands the editor a copy in the work file and does not wait for it. Changes made there come back
// only through OnUpdateFromEditor, so the user picture is not altered by this step.
void CDlgBitmapSelect::OnEdit() {
    Item<CListBox>(IDC_LIST).SetCurSel(UserEntry());
    ShowEntry(UserEntry());
    RefreshControls();
    if (context_.pictureEditor.empty()) {
        Box(this, MsgIcon::Warning, u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。",
            MB_OK);
        return;
    }
    CBitmap picture;
    LoadUserPicture(picture);
    const std::u16string work = context_.paths ? context_.paths->GetDataPath(DATAPATH_EDIT_WORK, 0) : u"";
    if (work.empty() || !CBmpUtil::SaveBmpFile(work.c_str(), picture)) {
        Box(this, MsgIcon::Warning, u"指定ファイルにアクセスできません", MB_OK);
        return;
    }
    // The editor gets the work file as its one argument; no shell sees either.
    platform::StartProgram({platform::NativePath(context_.pictureEditor), platform::NativePath(work)});
}

void CDlgBitmapSelect::OnUpdateFromEditor() {
    const std::u16string work = context_.paths ? context_.paths->GetDataPath(DATAPATH_EDIT_WORK, 0) : u"";
    CBitmap picture;
    CBmpUtil::LoadBmpFile(work.c_str(), &picture); // a missing work file gives the placeholder, stored as well
    StoreUserPicture(picture);
}

bool CDlgBitmapSelect::AskDeleteUserPicture() {
    if (Box(this, MsgIcon::Question, u"現在の拡張ビットマップは消去されます", MB_OKCANCEL) != IDOK) return false;
    DeleteUserPicture();
    return true;
}

// Ends in one of three ways: the user picture, no picture at all, or a built-in one. A return
// without EndDialog keeps the dialog open and the caller's values untouched.
void CDlgBitmapSelect::OnOK() {
    EndPick();
    const int entry = Entry();
    if (entry == UserEntry()) {
        // A picture that cannot be stored keeps the dialog open with it.
        if (!WritePendingPicture()) return;
        if (!UserPictureExists()) {
            // Slot 0 must have a picture; other slots may be left without one.
            if (slot_ == 0) {
                Box(this, MsgIcon::Information, u"基本ビットマップか有効な拡張ビットマップを選択して下さい", MB_OK);
                return;
            }
            if (keyOut_) *keyOut_ = key_;
            // No picture is reported in two ways: a caller with a bitmap gets source -1 and an
            // emptied bitmap, one without gets source 0, the user entry with nothing stored.
            if (bitmap_) {
                if (source_) *source_ = -1;
                bitmap_->DeleteObject();
            } else if (source_) {
                *source_ = 0;
            }
            EndDialog(IDOK);
            return;
        }
        if (keyOut_) *keyOut_ = key_;
        // A picture stored earlier may be larger than this slot's target, so it is fitted again on
        // its way out.
        if (bitmap_) {
            CBitmap picture;
            LoadUserPicture(picture);
            FitToTarget(picture, *bitmap_);
        }
        if (source_) *source_ = 0;
        EndDialog(IDOK);
        return;
    }
    // Taking a built-in picture gives up the user picture, so it needs consent; refusing returns
    // to the dialog.
    if (UserPictureExists() && !AskDeleteUserPicture()) return;
    const int k = entry + 1;
    if (bitmap_) CBmpUtil::LoadBitmapFromDataFile(BuiltInPath(k).c_str(), bitmap_);
    if (source_) *source_ = k;
    if (keyOut_) *keyOut_ = kBuiltInKeyColor;
    EndDialog(IDOK);
}

// The source still has the caller's value at this point, since only OnOK writes it.
void CDlgBitmapSelect::OnCancel() {
    EndPick();
    // A picture held aside is simply dropped. A slot that does not use the user
    // picture asks before it loses one, stored or taken here.
    if (source_ && *source_ != 0 && UserPictureExists() && !AskDeleteUserPicture()) return;
    pending_ = CBitmap();
    hasPending_ = false;
    EndDialog(IDCANCEL);
}

void CDlgBitmapSelect::DestroyWindow() {
    // Cleared first, so that a size or capture message arriving during or after the teardown finds
    // nothing to work on.
    initialized_ = false;
    EndPick();
    if (picker_) picker_->Close();
    CDialog::DestroyWindow();
}

// Shrinks only, and keeps the shape: 256x64 with a side of 128 becomes 128x32. An empty picture
// counts as side 0 and is left as it is.
void FitPictureWithin(CBitmap& bitmap, int side) {
    const int longest = bitmap.IsNull() ? 0 : std::max(bitmap.Width(), bitmap.Height());
    if (longest <= side) return;
    CBitmap fitted;
    CBmpUtil::ResizeBitmap(bitmap, &fitted, std::max(1, bitmap.Width() * side / longest),
                           std::max(1, bitmap.Height() * side / longest));
    bitmap = std::move(fitted);
}

bool ChoosePlayerPicture(const PictureChooserContext& context, CWnd* parent, std::u16string caption, int kind,
                         int slotNumber, PlayerPicture& slot) {
    CBitmap bitmap;
    // Size and pixel count have to agree before the copy, which would otherwise run past one of
    // the buffers. A slot that fails the test starts with an empty bitmap.
    if (slot.kind >= 0 && PlayerPictureSizeValid(slot.width, slot.height) &&
        slot.pixels.size() == size_t(slot.width) * size_t(slot.height)) {
        bitmap.Create(slot.width, slot.height);
        for (size_t i = 0; i < slot.pixels.size(); ++i) bitmap.Data()[i] = slot.pixels[i] & 0xFFFFFFu;
    }
    // The chooser works on copies, so the slot stays as it was unless the dialog ends with OK.
    int32_t source = slot.kind;
    uint32_t key = uint32_t(slot.id);
    CDlgBitmapSelect chooser(context, parent);
    chooser.Setup(std::move(caption), kind, &source, &key, &bitmap, slotNumber, kMaxPlayerPictureSide,
                  kMaxPlayerPictureSide);
    if (chooser.DoModal() != IDOK) return false;
    slot.kind = source;
    slot.id = int32_t(key);
    // A built-in picture comes at its own size; the player files keep at most 128 a side.
    FitPictureWithin(bitmap, kMaxPlayerPictureSide);
    // Having no picture is a valid choice and returns true. The slot is brought to one form for
    // it: kind -1, zero size and no pixels.
    if (source < 0 || bitmap.IsNull()) {
        slot.kind = -1;
        slot.width = slot.height = 0;
        slot.pixels.clear();
        return true;
    }
    slot.width = bitmap.Width();
    slot.height = bitmap.Height();
    slot.pixels.resize(size_t(slot.width) * size_t(slot.height));
    // Every pixel visible: the key colour in id says what is transparent.
    for (size_t i = 0; i < slot.pixels.size(); ++i) slot.pixels[i] = kOpaque | bitmap.Data()[i];
    return true;
}

} // namespace settingsui
