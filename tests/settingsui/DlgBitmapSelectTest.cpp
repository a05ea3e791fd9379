/*
 * Tests the picture chooser dialog by running it modally with a queued script in place of the
 * user. A test fills local source, key and bitmap variables, passes their addresses to Setup,
 * queues handlers in the order the windows will open, then calls DoModal; the first handler clicks
 * inside the dialog and the later ones answer the file dialogs and message boxes it raises. What
 * the dialog wrote back through the pointers is checked afterwards, together with the user picture
 * kept in the fixture's memory file table. The last tests call the drag geometry, the size message
 * and the player-picture entry point directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <filesystem>

#include "game/document/DataPaths.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/base/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ScreenCapture.h"
#include "shared/datafile/MemFileTable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using namespace settingsui;
using namespace ui;

namespace {

constexpr int kFaces = DATAPATH_HUMAN_FACES;
// One of the picture kinds in the range from DATAPATH_FIRST_PICTURE to DATAPATH_FIRST_PICTURE + 6
// that the room test clears before each row.
constexpr int kBoardPicture = DATAPATH_FIRST_PICTURE + 1;

// Writes the value into w * h consecutive pixels, so it relies on rows without padding. The value
// is stored as given; red sits in the low byte, so 0x0000FF is red, the same layout the key
// colours use.
CBitmap SolidBitmap(int w, int h, uint32_t rgb) {
    CBitmap b(w, h);
    for (int i = 0; i < w * h; ++i) b.Data()[i] = rgb;
    return b;
}

// Gives each test its own folders on disk, its own memory file table and two built-in pictures per
// kind. GoogleTest builds a new fixture for each test, so user pictures can leak between the rows
// of one test but not between tests; tests with rows therefore remove them at the top of the loop.
class ChooserTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        saved_ = g_pMemFileTable;
        // User pictures are saved and loaded through this global table, so it must point at table_
        // before a dialog opens. TearDown puts the old pointer back, because table_ dies with the
        // fixture.
        g_pMemFileTable = &table_;
        folders_.resource = dir_.File("Resource/");
        folders_.config = dir_.File("config/");
        folders_.data = dir_.File("data/");
        folders_.user = dir_.File("user/");
        std::filesystem::create_directories(folders_.resource + "Design");
        std::filesystem::create_directories(folders_.config + "Setup");
        // Two built-in faces and two built-in board pictures.
        for (int k = 1; k <= 2; ++k) {
            // The tests depend on these sizes. For k = 1 the face is 64x64 and the board picture
            // 32x32; for k = 2 they are 128x64 and 32x64. Built-in number k is list entry k - 1,
            // which puts the user entry at index 2.
            SaveBuiltIn("Design/Face" + std::to_string(k) + ".dat", SolidBitmap(64 * k, 64, 0x112233 * k));
            SaveBuiltIn("Design/Bitmap" + std::to_string(k) + ".dat", SolidBitmap(32, 32 * k, 0x445566));
        }
        // Made once the pictures are on disk. The player-picture test, which adds files later,
        // makes a second DataPaths after writing them.
        paths_ = std::make_unique<DataPaths>(folders_);
        context_.paths = paths_.get();
        context_.initialDirs = &dirs_;
    }
    // Fails the test if a window opened without a handler or a queued handler never ran. A test
    // that queues a reply which may go unused has to call ClearModalScript itself first.
    void TearDown() override {
        g_pMemFileTable = saved_;
        SetScreenSourceForTests({});
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // A failed ASSERT returns from this helper only, so the calling test or SetUp runs on with the
    // failure recorded.
    void SaveBuiltIn(const std::string& name, const CBitmap& b) {
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(platform::ProgramPath(folders_.resource + name).c_str(), b));
    }
    // Returns the path even when saving fails. It uses EXPECT because ASSERT can't be used in a
    // function that returns a value.
    std::string SaveBmp(const std::string& name, const CBitmap& b) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(CBmpUtil::SaveBmpFile(platform::ProgramPath(path).c_str(), b));
        return path;
    }
    // Queues a body for the next window in line, which runs inside DoModal. The cast is unchecked,
    // so the queue order must match the order in which windows open: the chooser first, then its
    // file dialog, then any message box. The body is copied, but what it captures by reference
    // must live until DoModal returns. An ASSERT in a body leaves the body only, not the test.
    static void Script(const std::function<void(CDlgBitmapSelect&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<CDlgBitmapSelect&>(w)); });
    }
    // Stands for a user who picks one file and accepts. Queue it either after Script and before
    // DoModal, or inside the script just before the load button is clicked; in both cases it is
    // then next in line when the file dialog opens.
    static void ChooseFile(const std::string& path) {
        test::PushModal([path](CWnd& w) {
            auto& f = static_cast<CMyFileDialog&>(w);
            f.SetChosen({platform::ProgramPath(path)});
            f.EndDialog(IDOK);
        });
    }
    // Lookup gives a slot index, so 0 counts as found and a negative value means there is no such
    // file.
    bool UserPictureInMemory(int kind) const { return table_.Lookup(paths_->GetDataPath(kind, 0).c_str()) >= 0; }
    // Decodes the stored file again, so callers compare what reached the table rather than the
    // bitmap the dialog handed back.
    CBitmap UserPicture(int kind) const {
        CBitmap b;
        CBmpUtil::LoadBitmapFromDataFile(paths_->GetDataPath(kind, 0).c_str(), &b);
        return b;
    }
    // Gives an empty string when nothing was shown, so a missing message fails the comparison
    // instead of calling back() on an empty list.
    std::u16string LastMessage() const {
        return test::ShownMessages().empty() ? u"" : test::ShownMessages().back().text;
    }

    // Declared first and so destroyed last: the folder outlives the members that were set up from
    // its paths.
    testsupport::TempFolder dir_{"settingsui_"};
    CMemFileTable table_;
    CMemFileTable* saved_ = nullptr;
    DataFolders folders_;
    // A pointer because DataPaths needs folders_ filled in, which happens in SetUp. context_ keeps
    // plain pointers to this object and to dirs_; both are declared before it and so outlive it.
    std::unique_ptr<DataPaths> paths_;
    InitialDirTable dirs_;
    PictureChooserContext context_;
};

// Source 0 stands for the user picture, -1 for no picture and n for built-in n. The rows check
// which entry each of them selects on opening and the size text that goes with it.
TEST_F(ChooserTest, OpeningSelectsTheEntryOfTheSource) {
    struct Row {
        const char* name;
        int32_t source;
        bool withBitmap;
        int entry;
        const char16_t* size;
    } rows[] = {
        {"user picture of the caller", 0, true, 2, u"40x30"},
        {"no picture selects the first built-in", -1, true, 0, u"64x64"},
        {"built-in 2", 2, false, 1, u"128x64"},
        {"user entry without a user picture", 0, false, 2, u"ビットマップ無し"},
    };
    for (const Row& r : rows) {
        // Opening with source 0 and a bitmap puts that bitmap into the table as the user picture,
        // and it stays there after Cancel. Without this line the last row would still find the
        // 40x30 picture of the first.
        table_.Remove(paths_->GetDataPath(kFaces, 0).c_str());
        CBitmap bitmap = SolidBitmap(40, 30, 0x00FF00);
        int32_t source = r.source;
        uint32_t key = kNoKeyColor;
        CDlgBitmapSelect dlg(context_);
        // The sixth argument says whether the slot may end up without a picture: 1 allows it,
        // while 0 makes OK refuse an empty user entry. The last two are the target size for loaded
        // pictures, with -1 for no limit.
        dlg.Setup(u"顔", kFaces, &source, &key, r.withBitmap ? &bitmap : nullptr, 1, 128, 128);
        Script([&](CDlgBitmapSelect& d) {
            // Two built-in faces from SetUp plus the user entry, which comes last and is listed
            // even when there is no user picture.
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetCount(), 3) << r.name;
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetCurSel(), r.entry) << r.name;
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetText(2), u"拡張ビットマップ") << r.name;
            EXPECT_EQ(d.GetDlgItemText(CDlgBitmapSelect::IDC_SIZE), r.size) << r.name;
            d.ClickButton(IDCANCEL);
        });
        // Only the second row meets both conditions. Its reply stays in the queue, and
        // ClearModalScript below drops it before TearDown counts pending handlers.
        if (r.source != 0 && r.withBitmap) test::PushModalResult(IDOK); // never asked: no user picture
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << r.name;
        // Cancel leaves the caller's value alone. In the second row source is still -1, although
        // the dialog showed the first built-in as selected.
        EXPECT_EQ(source, r.source) << r.name;
        test::ClearModalScript();
    }
}

// A dialog made only wider grows taller with it: every control stays inside it,
// the commands at its bottom too.
TEST_F(ChooserTest, ControlsStayInsideADialogMadeOnlyWider) {
    int32_t source = 1;
    uint32_t key = kNoKeyColor;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, nullptr, 1, 128, 128);
    Script([&](CDlgBitmapSelect& d) {
        QWidget* window = d.Widget();
        const QSize first = window->size();
        // Only the width changes in the call: one and a half times and twice the first width, each
        // with the first height. Growing taller is left to the dialog.
        for (const int width : {first.width() * 3 / 2, first.width() * 2}) {
            SCOPED_TRACE(width);
            window->resize(width, first.height());
            // Lets the dialog finish the layout work that follows the resize before any geometry
            // is read.
            QCoreApplication::processEvents();
            // Direct children only, because geometry() is relative to the parent; a deeper child's
            // rectangle could not be compared with the window's own.
            for (const QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Skips children that are windows of their own, which may lie outside the dialog,
                // and hidden controls, whose geometry doesn't matter.
                if (control->isWindow() || !control->isVisibleTo(window)) continue;
                EXPECT_TRUE(window->rect().contains(control->geometry()))
                    << control->metaObject()->className() << " at " << control->geometry().y() << "+"
                    << control->height() << " in " << window->width() << "x" << window->height();
            }
        }
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The preview is 100/271 of the client width square, at its default size and when
// the dialog is made larger; the controls keep their places in proportion.
TEST_F(ChooserTest, PreviewFollowsTheClientWidth) {
    int32_t source = 1;
    uint32_t key = kNoKeyColor;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, nullptr, 1, 128, 128);
    Script([&](CDlgBitmapSelect& d) {
        QWidget* window = d.Widget();
        const QSize first = window->size();
        const QWidget* holder = d.GetDlgItem(CDlgBitmapSelect::IDC_PREVIEW)->Widget();
        // 542 is twice 271, so by the ratio above the preview is 200 pixels square there.
        for (int width : {first.width(), 406, 542}) {
            SCOPED_TRACE(width);
            // Scales the height by the same factor as the width, so the dialog keeps its
            // proportions, apart from the fraction lost in the integer division.
            window->resize(width, first.height() * width / first.width());
            // Looks up the widget one pixel inside the placeholder's corner, so the size checked
            // is that of the widget a user sees there and not of the placeholder. childAt returns
            // null when nothing is there.
            const QWidget* shown = window->childAt(holder->geometry().topLeft() + QPoint(1, 1));
            ASSERT_NE(shown, nullptr);
            const int side = ChooserPreviewSide(window->width());
            EXPECT_EQ(shown->size(), QSize(side, side));
            // The size text stays below the preview.
            EXPECT_GT(d.GetDlgItem(CDlgBitmapSelect::IDC_SIZE)->Widget()->geometry().top(), shown->geometry().bottom());
        }
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Checks all the values a caller gets back for each way of leaving the dialog. In the first row
// the slot uses a 50x40 user picture, entry 1 is chosen and the question is confirmed: source
// becomes 2, the key 0x0000FF, the user picture is deleted and the caller's bitmap is 128 wide.
TEST_F(ChooserTest, OkAndCancelMatrix) {
    // answer: the reply to "現在の拡張ビットマップは消去されます" when it is asked (0: not asked).
    struct Row {
        const char* name;
        int32_t source;
        bool userPicture; // a user picture exists when the dialog opens (from the caller's bitmap)
        int select;       // list entry chosen before the button
        int button;
        int answer;
        bool closes;
        // A built-in entry e gives source e + 1. The user entry gives 0, or -1 when there is no
        // user picture.
        int32_t wantSource;
        // Taking a built-in picture sets the key to 0x0000FF. In the other rows the caller's
        // 0x123456 stays, even when the result is no picture.
        uint32_t wantKey;
        bool userPictureAfter;
    } rows[] = {
        {"built-in over a user picture, confirmed", 0, true, 1, IDOK, IDOK, true, 2, 0x0000FF, false},
        {"built-in over a user picture, refused", 0, true, 1, IDOK, IDCANCEL, false, 0, 0x123456, true},
        {"built-in without a user picture", 1, false, 1, IDOK, 0, true, 2, 0x0000FF, false},
        {"user picture kept", 0, true, 2, IDOK, 0, true, 0, 0x123456, true},
        {"user entry without a picture gives none", 1, false, 2, IDOK, 0, true, -1, 0x123456, false},
        {"cancel with the user picture in use", 0, true, 1, IDCANCEL, 0, true, 0, 0x123456, true},
        {"cancel without a user picture", 1, false, 0, IDCANCEL, 0, true, 1, 0x123456, false},
    };
    for (const Row& r : rows) {
        table_.Remove(paths_->GetDataPath(kFaces, 0).c_str());
        // Without a user picture the bitmap has the size and colour of built-in face 1, which is
        // what source 1 names. It must not turn into a user picture merely because it was passed
        // in.
        CBitmap bitmap = r.userPicture ? SolidBitmap(50, 40, 0x0000FF) : SolidBitmap(64, 64, 0x112233);
        int32_t source = r.source;
        uint32_t key = 0x123456;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
        bool ended = false;
        Script([&](CDlgBitmapSelect& d) {
            auto& list = d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST);
            list.Choose(r.select);
            d.ClickButton(r.button);
            // Read before the fallback Cancel, so it tells whether the row's own button closed the
            // dialog. When the question is refused the dialog stays open, and Cancel is needed for
            // DoModal to return.
            ended = d.HasEnded();
            if (!ended) d.ClickButton(IDCANCEL);
        });
        // Queued after the script because the question comes up while the script's button click is
        // running. With 0 nothing is queued, so an unexpected question counts as unscripted and
        // fails in TearDown.
        if (r.answer) test::PushModalResult(r.answer);
        dlg.DoModal();
        EXPECT_EQ(ended, r.closes) << r.name;
        EXPECT_EQ(source, r.wantSource) << r.name;
        EXPECT_EQ(key, r.wantKey) << r.name;
        EXPECT_EQ(UserPictureInMemory(kFaces), r.userPictureAfter) << r.name;
        if (r.closes && r.button == IDOK) {
            // built-in 2 is 128 wide; the user picture 50; "none" empties the caller's bitmap.
            const int wantWidth = r.wantSource == 2 ? 128 : r.wantSource == 0 ? 50 : 0;
            EXPECT_EQ(bitmap.Width(), wantWidth) << r.name;
        }
        // Must come before ClearModalScript, which would drop an unused reply and hide that the
        // question was never asked.
        EXPECT_EQ(test::PendingModalHandlers(), 0u) << r.name << ": the question was asked exactly when expected";
        test::ClearModalScript();
    }
}

// A picture loaded, captured or updated in the chooser is held aside: the slot's
// user-picture file (what the design shows and saves) changes only with OK, and
// Cancel, Esc or the close box leave it byte for byte as it was.
TEST_F(ChooserTest, ATakenPictureReachesTheUserPictureOnlyWithOk) {
    // Replaces the real screen with a plain one in the same colour as the loaded file and the
    // editor's work file, so a single pixel check after OK serves all three ways of taking a
    // picture.
    SetScreenSourceForTests([](const Rect& r, ScreenPicture& out) {
        out.width = r.Width();
        out.height = r.Height();
        out.pixels.assign(size_t(out.width) * size_t(out.height), 0x00C000u);
        return true;
    });
    const std::string file = SaveBmp("new.bmp", SolidBitmap(30, 20, 0x00C000));
    // The update button reads this file. SetUp doesn't create its folder, so the folder is made
    // here first.
    const std::string work = paths_->GetNativePath(DATAPATH_EDIT_WORK, 0);
    std::filesystem::create_directories(std::filesystem::path(work).parent_path());
    ASSERT_TRUE(CBmpUtil::SaveBmpFile(platform::ProgramPath(work).c_str(), SolidBitmap(30, 20, 0x00C000)));
    enum Take { kLoad, kCapture, kUpdate };
    enum End { kOk, kCancel, kEsc, kClose };
    struct Row {
        const char* name;
        Take take;
        End end;
        int32_t source; // 0: the slot uses its user picture, 2: a built-in one
    } const rows[] = {
        {"load, cancel", kLoad, kCancel, 0},
        {"load, Esc", kLoad, kEsc, 0},
        {"load, close box", kLoad, kClose, 0},
        {"capture, cancel", kCapture, kCancel, 0},
        {"capture, Esc", kCapture, kEsc, 0},
        {"update, cancel", kUpdate, kCancel, 0},
        {"update, close box", kUpdate, kClose, 0},
        {"load, OK", kLoad, kOk, 0},
        {"capture, OK", kCapture, kOk, 0},
        {"update, OK", kUpdate, kOk, 0},
        {"built-in slot: load, cancel", kLoad, kCancel, 2},
    };
    const std::u16string own = paths_->GetDataPath(kBoardPicture, 0);
    // Returns the raw stored file, or an empty vector when there is none. For the built-in slot
    // the state before is therefore empty, and comparing with it also proves that no file was
    // created.
    auto bytes = [&] {
        std::vector<uint8_t> out;
        const int32_t slot = table_.Find(own.c_str());
        if (slot < 0) return out;
        out.resize(size_t(table_.GetSize(slot)));
        table_.Read(slot, out.data(), int32_t(out.size()));
        return out;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        table_.Remove(own.c_str());
        if (r.source == 0) {
            ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(own.c_str(), SolidBitmap(64, 48, 0x0000FF)));
        }
        const std::vector<uint8_t> before = bytes();
        int32_t source = r.source;
        uint32_t key = kNoKeyColor;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 0, -1, -1);
        dlg.captureDelayMs = 0;
        Script([&](CDlgBitmapSelect& d) {
            if (r.take == kLoad) {
                ChooseFile(file);
                d.ClickButton(CDlgBitmapSelect::IDC_LOAD);
            } else if (r.take == kUpdate) {
                d.ClickButton(CDlgBitmapSelect::IDC_UPDATE);
            } else {
                test::PushModalResult(IDOK); // the explanation
                d.ClickButton(CDlgBitmapSelect::IDC_CAPTURE);
                // WM_APP with 1 opens the rectangle picker, and with 0 it ends the capture and
                // takes the picture. Both are sent directly, so the row doesn't wait for posted
                // messages.
                d.SendMessage(WM_APP, 1, 0);
                ASSERT_NE(d.RectPicker(), nullptr);
                d.RectPicker()->Press(10, 10);
                d.RectPicker()->Drag(42, 42, false);
                d.RectPicker()->Release(42, 42, false);
                d.SendMessage(WM_APP, 0, 0);
            }
            // The drag from (10, 10) to (42, 42) makes a 32x32 frame; the picture is the inside of
            // that frame, one pixel less on each side, hence 30x30.
            EXPECT_EQ(d.GetDlgItemText(CDlgBitmapSelect::IDC_SIZE), r.take == kCapture ? u"30x30" : u"30x20")
                << "the new picture is shown";
            // Checked after the picture is shown and before the dialog closes: the size text
            // already describes the new picture while the table still holds the old bytes.
            EXPECT_TRUE(bytes() == before) << "the new picture is not yet stored";
            if (r.source != 0) test::PushModalResult(IDOK); // the slot does not use it: dropped after the question
            switch (r.end) {
            case kOk: d.ClickButton(IDOK); break;
            case kCancel: d.ClickButton(IDCANCEL); break;
            // Esc and the close box go through the widget instead of a button, so these rows show
            // that both ways out drop the held picture just as Cancel does.
            case kEsc: uitest::Key(d.Widget(), Qt::Key_Escape); break;
            case kClose: d.Widget()->close(); break;
            }
            EXPECT_TRUE(d.HasEnded());
        });
        const intptr_t result = dlg.DoModal();
        EXPECT_EQ(result, r.end == kOk ? IDOK : IDCANCEL);
        if (r.end == kOk) {
            EXPECT_EQ(source, 0);
            EXPECT_EQ(UserPicture(kBoardPicture).Pixel(0, 0), 0x00C000u);
        } else {
            EXPECT_EQ(source, r.source);
            EXPECT_TRUE(bytes() == before) << "the user picture is as it was";
        }
        test::ClearModalScript();
    }
}

// A picture with either side over the target is stretched to the whole target without keeping its
// proportions: 129x10 becomes 128x128, although only the width is too large by one pixel. A
// picture that fits is never enlarged.
TEST_F(ChooserTest, LoadedPicturesLargerThanTheTargetAreScaledToIt) {
    struct Row {
        const char* name;
        int w, h, targetW, targetH;
        int wantW, wantH;
    } rows[] = {
        {"300x200 for a face", 300, 200, 128, 128, 128, 128},
        {"100x50 stays", 100, 50, 128, 128, 100, 50},
        {"no limit", 300, 200, -1, -1, 300, 200},
        {"one side over", 129, 10, 128, 128, 128, 128},
    };
    for (const Row& r : rows) {
        const std::string file = SaveBmp("load.bmp", SolidBitmap(r.w, r.h, 0x336699));
        int32_t source = 1;
        uint32_t key = kNoKeyColor;
        CBitmap bitmap = SolidBitmap(64, 64, 0);
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, r.targetW, r.targetH);
        Script([&](CDlgBitmapSelect& d) {
            d.ClickButton(CDlgBitmapSelect::IDC_LOAD);
            // The dialog opened on built-in 1; loading moves the selection to the user entry,
            // which is why OK below gives source 0 and raises no question.
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetCurSel(), d.UserEntry()) << r.name;
            EXPECT_TRUE(d.GetDlgItem(CDlgBitmapSelect::IDC_EDIT)->IsWindowEnabled()) << r.name;
            d.ClickButton(IDOK);
        });
        // Queued second, after the script, because the file dialog opens from the load click
        // inside it.
        ChooseFile(file);
        ASSERT_EQ(dlg.DoModal(), IDOK) << r.name;
        EXPECT_EQ(source, 0) << r.name;
        EXPECT_EQ(bitmap.Width(), r.wantW) << r.name;
        EXPECT_EQ(bitmap.Height(), r.wantH) << r.name;
        EXPECT_EQ(UserPicture(kFaces).Width(), r.wantW) << r.name;
        // The folder of the chosen file is remembered in the table that context_ shares with the
        // dialog, so it is still there after the dialog has gone.
        EXPECT_EQ(dirs_.GetInitialDir(CDlgBitmapSelect::kInitialDirEntry),
                  InitialDirTable::GetFolderPart(platform::ProgramPath(file)))
            << r.name;
    }
}

TEST_F(ChooserTest, UnreadableOrForeignFilesAreRefusedWithTheirMessage) {
    const std::string text = dir_.File("notes.bmp");
    // The name ends in .bmp but the bytes are plain text, so it is the content that gets the file
    // refused.
    testsupport::WriteBytes(text, std::vector<uint8_t>(200, 'x'));
    struct Row {
        const char* name;
        std::string path;
        const char16_t* message;
    } rows[] = {
        {"missing", dir_.File("none.bmp"), u"指定ファイルにアクセスできません"},
        {"not a picture", text, u"指定ファイルはサポート外フォーマットのため読み込めません"},
    };
    for (const Row& r : rows) {
        int32_t source = 2;
        uint32_t key = kNoKeyColor;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 1, -1, -1);
        Script([&](CDlgBitmapSelect& d) {
            d.ClickButton(CDlgBitmapSelect::IDC_LOAD);
            // Source 2 opens on entry 1. A failed load must leave that selection alone and not
            // move to the user entry.
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetCurSel(), 1) << r.name << ": selection kept";
            d.ClickButton(IDCANCEL);
        });
        ChooseFile(r.path);
        // Answers the error message, which appears only after the file dialog has returned, so it
        // has to be queued after ChooseFile.
        test::PushModalResult(IDOK);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(LastMessage(), r.message) << r.name;
        EXPECT_FALSE(UserPictureInMemory(kBoardPicture)) << r.name;
    }
}

// A key whose top byte is 0 is in use, so the mask box starts ticked. Clearing it turns 0x00FF00
// into 0xFF00FF00: the colour bits stay and only the top byte marks the key as off.
TEST_F(ChooserTest, MaskSwitchSetsTheTopByteOfTheKey) {
    CBitmap bitmap = SolidBitmap(20, 20, 0x0000FF);
    int32_t source = 0;
    uint32_t key = 0x00FF00;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
    Script([&](CDlgBitmapSelect& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgBitmapSelect::IDC_MASK), 1);
        EXPECT_TRUE(d.GetDlgItem(CDlgBitmapSelect::IDC_PICK)->IsWindowEnabled());
        d.ClickButton(CDlgBitmapSelect::IDC_MASK);
        EXPECT_FALSE(d.GetDlgItem(CDlgBitmapSelect::IDC_PICK)->IsWindowEnabled());
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(key, 0xFF00FF00u);
    EXPECT_FALSE(IsKeyColor(key));
}

// The preview is a picture: a click on it, or a key colour picked on it, leaves
// the focus on the control that had it, so Enter and Esc still close the chooser.
TEST_F(ChooserTest, AClickOnThePreviewLeavesEnterAndEscToTheDialog) {
    constexpr uint32_t kRed = 0x0000FF, kPicked = 0x30A030; // the same as a picture pixel and as a key
    const struct {
        const char* name;
        bool pick; // the click picks the key colour
        Qt::Key key;
        intptr_t result;
        uint32_t keyAfter;
    } rows[] = {
        {"click, Esc", false, Qt::Key_Escape, IDCANCEL, kRed},
        {"click, Enter", false, Qt::Key_Return, IDOK, kRed},
        {"key colour picked, Esc", true, Qt::Key_Escape, IDCANCEL, kRed},
        {"key colour picked, Enter", true, Qt::Key_Return, IDOK, kPicked},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The whole picture has one colour, so a pick at the centre gives kPicked whatever the
        // preview's scale.
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(paths_->GetDataPath(kBoardPicture, 0).c_str(),
                                                   SolidBitmap(64, 64, kPicked)));
        int32_t source = 0;
        uint32_t key = kRed;
        bool open = true;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 0, -1, -1);
        Script([&](CDlgBitmapSelect& d) {
            uitest::Activate(d.Widget());
            QWidget* list = d.GetDlgItem(CDlgBitmapSelect::IDC_LIST)->Widget();
            // The list has the focus when the dialog opens; the later check compares against this
            // same widget.
            ASSERT_EQ(d.Widget()->focusWidget(), list);
            const QWidget* holder = d.GetDlgItem(CDlgBitmapSelect::IDC_PREVIEW)->Widget();
            // The holder's geometry is in its parent's coordinates, so the lookup has to be made
            // on the parent.
            QWidget* preview = holder->parentWidget()->childAt(holder->geometry().topLeft() + QPoint(1, 1));
            ASSERT_NE(preview, nullptr);
            // Starts picking, so that the next click takes a key colour. The focus check below
            // covers this button click as well as the one on the preview.
            if (r.pick) d.ClickButton(CDlgBitmapSelect::IDC_PICK);
            QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, preview->rect().center());
            EXPECT_EQ(d.Widget()->focusWidget(), list) << "the focus stays on the list";
            // Sends the key to whichever widget has the focus, as a keyboard would, so the result
            // depends on where the click left it.
            uitest::KeyToFocus(d.Widget(), r.key);
            open = !d.HasEnded();
            // Closes the dialog if the key didn't, so that DoModal returns and the failure is
            // reported below.
            if (open) d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), r.result);
        EXPECT_FALSE(open) << "the key reached the dialog";
        EXPECT_EQ(source, 0);
        // A picked colour is written back with OK only; after Esc the caller still has kRed.
        EXPECT_EQ(key, r.keyAfter);
    }
}

// The key colour's sample only shows the colour: a click on it, or a key colour
// picked on it, leaves the focus on the control that had it, so Enter and Esc still
// close the chooser.
TEST_F(ChooserTest, AClickOnTheKeyColourSampleLeavesEnterAndEscToTheDialog) {
    constexpr uint32_t kRed = 0x0000FF;
    const struct {
        const char* name;
        bool pick; // the click picks the key colour: the sample's own
        Qt::Key key;
        intptr_t result;
    } rows[] = {
        {"click, Enter", false, Qt::Key_Return, IDOK},
        {"click, Esc", false, Qt::Key_Escape, IDCANCEL},
        {"key colour picked on the sample, Enter", true, Qt::Key_Return, IDOK},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The picture's colour differs from the key, so a pick that wrongly read the picture would
        // show up in the checks for kRed.
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(paths_->GetDataPath(kBoardPicture, 0).c_str(),
                                                   SolidBitmap(64, 64, 0x30A030)));
        int32_t source = 0;
        uint32_t key = kRed;
        bool open = true;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 0, -1, -1);
        Script([&](CDlgBitmapSelect& d) {
            uitest::Activate(d.Widget());
            QWidget* list = d.GetDlgItem(CDlgBitmapSelect::IDC_LIST)->Widget();
            ASSERT_EQ(d.Widget()->focusWidget(), list);
            QWidget* sample = d.GetDlgItem(CDlgBitmapSelect::IDC_COLOR)->Widget();
            // With NoFocus, Qt gives the widget the focus neither by Tab nor by a click.
            EXPECT_EQ(sample->focusPolicy(), Qt::NoFocus) << "no tab stop";
            if (r.pick) d.ClickButton(CDlgBitmapSelect::IDC_PICK);
            QTest::mouseClick(sample, Qt::LeftButton, Qt::NoModifier, sample->rect().center());
            EXPECT_EQ(d.Widget()->focusWidget(), list) << "the focus stays on the list";
            // Picking on the sample takes the colour it already shows, so both the sample and the
            // key stay kRed in every row.
            EXPECT_EQ(d.Item<CColorSwatch>(CDlgBitmapSelect::IDC_COLOR).GetColor(), kRed);
            uitest::KeyToFocus(d.Widget(), r.key);
            open = !d.HasEnded();
            if (open) d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), r.result);
        EXPECT_FALSE(open) << "the key reached the dialog";
        EXPECT_EQ(source, 0);
        EXPECT_EQ(key, kRed);
    }
}

// A built-in entry shows no key even though the caller's value is a usable one, and a user entry
// shows none when the key's top byte is set. In both cases the sample takes the dialog's own
// button colour, in the light and the dark theme alike.
TEST_F(ChooserTest, SampleWithoutAKeyShowsTheDialogsButtonFace) {
    struct Row {
        const char* name;
        bool dark;
        int32_t source;
        uint32_t key;
    } rows[] = {
        {"built-in entry, dark desktop", true, 1, 0x0000FF},
        {"user entry without a key, dark desktop", true, 0, 0xFF0000FF},
        {"built-in entry, light desktop", false, 1, 0x0000FF},
    };
    CBitmap bitmap = SolidBitmap(20, 20, 0x00FF00);
    for (const Row& r : rows) {
        // Answers the theme query in place of the desktop: 0 for dark, 1 for light, and true to
        // say that a value was found. It is set before the dialog is created.
        ResetDarkModeForTest([&r](int& lightTheme) {
            lightTheme = r.dark ? 0 : 1;
            return true;
        });
        int32_t source = r.source;
        uint32_t key = r.key;
        uint32_t sample = 0;
        QColor face;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
        Script([&](CDlgBitmapSelect& d) {
            sample = static_cast<CColorSwatch*>(d.GetDlgItem(CDlgBitmapSelect::IDC_COLOR))->GetColor();
            face = d.Widget()->window()->palette().color(QPalette::Button);
            d.ClickButton(IDCANCEL);
        });
        dlg.DoModal();
        // Packs the Qt colour with red in the low byte, as the sample stores it: red 1, green 2,
        // blue 3 gives 0x030201.
        const uint32_t expected = uint32_t(face.red()) | uint32_t(face.green()) << 8 | uint32_t(face.blue()) << 16;
        EXPECT_EQ(sample, expected) << r.name;
        // Makes sure that the theme really took effect; otherwise the colours could match in a
        // dark row while the dialog was still light.
        EXPECT_EQ(face.lightness() < 128, r.dark) << r.name;
    }
    // Ends with a source that reports no value, so the last row's theme doesn't carry over into
    // later tests.
    ResetDarkModeForTest([](int&) { return false; });
}

// The key passed in has a top byte of 0 and would tick the mask for a user picture. With a
// built-in entry the box is still clear and disabled.
TEST_F(ChooserTest, BuiltInEntriesDisableTheMask) {
    int32_t source = 1;
    uint32_t key = 0x0000FF;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 1, -1, -1);
    Script([&](CDlgBitmapSelect& d) {
        EXPECT_FALSE(d.GetDlgItem(CDlgBitmapSelect::IDC_MASK)->IsWindowEnabled());
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgBitmapSelect::IDC_MASK), 0);
        EXPECT_FALSE(d.GetDlgItem(CDlgBitmapSelect::IDC_EDIT)->IsWindowEnabled()) << "no user picture to edit";
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

TEST_F(ChooserTest, SlotThatMustHaveAPictureRefusesAnEmptyUserEntry) {
    int32_t source = 0;
    uint32_t key = kNoKeyColor;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 0, -1, -1);
    Script([&](CDlgBitmapSelect& d) {
        // The user entry is selected but has no picture, and Setup was given 0 for the sixth
        // argument, so OK shows a message and the dialog stays open.
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.ClickButton(IDCANCEL);
    });
    test::PushModalResult(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(LastMessage(), u"基本ビットマップか有効な拡張ビットマップを選択して下さい");
    EXPECT_EQ(source, 0);
}

// SetUp fills only paths and initialDirs in the context, so no editor is registered. The caller's
// bitmap becomes the user picture, which gives the edit button something to work on.
TEST_F(ChooserTest, EditingWithoutAnEditorSaysWhereToRegisterOne) {
    CBitmap bitmap = SolidBitmap(20, 20, 0x0000FF);
    int32_t source = 0;
    uint32_t key = kNoKeyColor;
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
    Script([&](CDlgBitmapSelect& d) {
        d.ClickButton(CDlgBitmapSelect::IDC_EDIT);
        d.ClickButton(IDCANCEL);
    });
    test::PushModalResult(IDOK);
    dlg.DoModal();
    EXPECT_EQ(LastMessage(), u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。");
}

TEST_F(ChooserTest, UpdateTakesTheEditorsWorkFile) {
    const std::string work = paths_->GetNativePath(DATAPATH_EDIT_WORK, 0);
    std::filesystem::create_directories(std::filesystem::path(work).parent_path());
    ASSERT_TRUE(CBmpUtil::SaveBmpFile(platform::ProgramPath(work).c_str(), SolidBitmap(30, 20, 0xABCDEF)));
    int32_t source = 0;
    uint32_t key = kNoKeyColor;
    CBitmap bitmap = SolidBitmap(64, 64, 0);
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
    Script([&](CDlgBitmapSelect& d) {
        // Moves to a built-in entry first, so the test also shows that an update brings the user
        // entry back: OK hands over the 30x20 work file and not the face at entry 0.
        d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).Choose(0);
        d.ClickButton(CDlgBitmapSelect::IDC_UPDATE);
        EXPECT_EQ(d.GetDlgItemText(CDlgBitmapSelect::IDC_SIZE), u"30x20");
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(bitmap.Width(), 30);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xABCDEFu);
}

TEST_F(ChooserTest, CaptureStoresTheDraggedRectangle) {
    // The screen: each pixel's colour tells where it is.
    SetScreenSourceForTests([](const Rect& r, ScreenPicture& out) {
        out.width = r.Width();
        out.height = r.Height();
        out.pixels.resize(size_t(out.width) * size_t(out.height));
        // Stores x << 12 | y of the absolute screen position. The offset by r.left and r.top keeps
        // the value right whichever rectangle is asked for, as long as y stays below 4096.
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint32_t((r.left + x) << 12 | (r.top + y));
        return true;
    });
    int32_t source = 1;
    uint32_t key = kNoKeyColor;
    CBitmap bitmap = SolidBitmap(64, 64, 0);
    CDlgBitmapSelect dlg(context_);
    dlg.Setup(u"顔", kFaces, &source, &key, &bitmap, 1, 128, 128);
    dlg.captureDelayMs = 0;
    Script([&](CDlgBitmapSelect& d) {
        EXPECT_TRUE(d.GetDlgItem(CDlgBitmapSelect::IDC_CAPTURE)->IsWindowEnabled());
        // The explanation stands in the middle of the main window's monitor, not
        // over the dialog, which is moved to a corner.
        d.Widget()->move(0, 0);
        const Rect monitor = d.MainMonitor();
        ASSERT_GT(monitor.Width(), 0);
        // Takes the place of a plain reply so that the box's position can be checked while it is
        // open. The tolerance of 2 allows for rounding in the two centres. It must be queued
        // before the click that opens the box.
        test::PushModal([monitor](CWnd& box) {
            const Rect r = box.GetWindowRect();
            EXPECT_NEAR((r.left + r.right) / 2, (monitor.left + monitor.right) / 2, 2);
            EXPECT_NEAR((r.top + r.bottom) / 2, (monitor.top + monitor.bottom) / 2, 2);
            static_cast<CDialog&>(box).EndDialog(IDOK);
        });
        d.ClickButton(CDlgBitmapSelect::IDC_CAPTURE);
        d.SendMessage(WM_APP, 1, 0); // the start message the click posted
        ASSERT_NE(d.RectPicker(), nullptr);
        ASSERT_TRUE(d.RectPicker()->IsOpen());
        // The drag is 52 wide and 20 high, and the height follows the width, so the frame is (10,
        // 20) to (62, 72) and its inside (11, 21) to (61, 71).
        d.RectPicker()->Press(10, 20);
        d.RectPicker()->Drag(62, 40, false);
        d.RectPicker()->Release(62, 40, false); // square without Shift: 52 x 52, 50 x 50 inside the frame
        d.SendMessage(WM_APP, 0, 0);
        EXPECT_FALSE(d.RectPicker()->IsOpen());
        EXPECT_EQ(d.GetDlgItemText(CDlgBitmapSelect::IDC_SIZE), u"50x50");
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(source, 0);
    ASSERT_EQ(bitmap.Width(), 50);
    EXPECT_EQ(bitmap.Pixel(0, 0), uint32_t(11 << 12 | 21));
    // The last pixel lies 49 further along both ways: 11 + 49 = 60 and 21 + 49 = 70. Together with
    // the first pixel this shows that the picture is neither shifted nor scaled.
    EXPECT_EQ(bitmap.Pixel(49, 49), uint32_t(60 << 12 | 70));
}

// The user pictures share the memory files' 32 MiB: a picture with no room left
// for it is refused when it is chosen, saying what would fit, and the slot keeps
// the picture it had, whole. A slot's own old picture makes room for its new one.
TEST_F(ChooserTest, PictureWithNoRoomIsRefusedAndTheOldOneKept) {
    constexpr int kFramePicture = DATAPATH_FIRST_PICTURE;
    constexpr int kBackground = DATAPATH_FIRST_PICTURE + 6;
    // Even at three bytes a pixel this picture and a 2560x1440 one need 24,883,200 + 11,059,200 =
    // 35,942,400 bytes, more than the 33,554,432 in 32 MiB. The third row can succeed only because
    // the old picture's space is counted as free.
    const std::string large = SaveBmp("large.bmp", SolidBitmap(3840, 2160, 0x204060));
    struct Row {
        const char* name;
        int otherKind; // another slot's user picture, 0 for none
        int otherW, otherH;
        int ownW, ownH; // the board's user picture before the load
        bool refused;
    } rows[] = {
        {"after a 2560x1440 background", kBackground, 2560, 1440, 64, 48, true},
        {"after a 3840x2160 frame", kFramePicture, 3840, 2160, 64, 48, true},
        {"over its own 3840x2160", 0, 0, 0, 3840, 2160, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Empties every picture kind this test uses, since anything left by the previous row would
        // take up room and change the outcome.
        for (int kind = DATAPATH_FIRST_PICTURE; kind <= kBackground; ++kind)
            table_.Remove(paths_->GetDataPath(kind, 0).c_str());
        test::ShownMessages().clear();
        if (r.otherKind) {
            ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(paths_->GetDataPath(r.otherKind, 0).c_str(),
                                                       SolidBitmap(r.otherW, r.otherH, 0x010203)));
        }
        const std::u16string own = paths_->GetDataPath(kBoardPicture, 0);
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(own.c_str(), SolidBitmap(r.ownW, r.ownH, 0x0000FF)));
        // Measured with the other slot's picture and the slot's own old one in place, before the
        // dialog opens. The same figure is needed below to build the exact message expected.
        const int64_t room = table_.RoomFor(own.c_str());
        int32_t source = 0;
        uint32_t key = kNoKeyColor;
        CDlgBitmapSelect dlg(context_);
        dlg.Setup(u"盤", kBoardPicture, &source, &key, nullptr, 0, -1, -1);
        Script([&](CDlgBitmapSelect& d) {
            d.ClickButton(CDlgBitmapSelect::IDC_LOAD);
            EXPECT_EQ(d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).GetCurSel(), d.UserEntry());
            // After a refusal the size text still names the old picture, and the OK that follows
            // keeps it in use.
            const std::u16string kept = r.refused ? u"64x48" : u"3840x2160";
            EXPECT_EQ(d.GetDlgItemText(CDlgBitmapSelect::IDC_SIZE), kept);
            d.ClickButton(IDOK);
        });
        ChooseFile(large);
        if (r.refused) test::PushModalResult(IDOK);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(source, 0);
        if (r.refused) {
            EXPECT_EQ(LastMessage(), PictureTooLargeText(3840, 2160, room));
        } else {
            EXPECT_TRUE(test::ShownMessages().empty());
        }
        const CBitmap after = UserPicture(kBoardPicture);
        EXPECT_EQ(after.Width(), r.refused ? r.ownW : 3840);
        EXPECT_EQ(after.Pixel(0, 0), r.refused ? 0x0000FFu : 0x204060u);
        // The refused load must not have cost the other slot its picture either.
        if (r.otherKind) {
            EXPECT_EQ(UserPicture(r.otherKind).Width(), r.otherW);
        }
        test::ClearModalScript();
    }
}

// With room for exactly 1920x1080 that size is offered. One byte less drops the width to 1919, and
// 1919 * 2160 / 3840 = 1079.4 gives a height of 1079. With no room at all the text says so instead
// of naming a size.
TEST(PictureTooLargeText, NamesThePoolAndWhatFits) {
    struct Row {
        int w, h;
        int64_t room;
        const char16_t* fits;
    } rows[] = {
        {3840, 2160, CBmpUtil::BmpImageBytes(1920, 1080), u"同じ縦横比で 1920x1080 までです。"},
        {3840, 2160, CBmpUtil::BmpImageBytes(1920, 1080) - 1, u"同じ縦横比で 1919x1079 までです。"},
        {1000, 10, 0, u"空きがありません。"},
    };
    for (const Row& r : rows) {
        const std::u16string text = PictureTooLargeText(r.w, r.h, r.room);
        EXPECT_NE(text.find(u"この画像 (" + std::u16string(r.w == 3840 ? u"3840x2160" : u"1000x10") + u")"),
                  std::u16string::npos);
        EXPECT_NE(text.find(u"32MB"), std::u16string::npos);
        EXPECT_NE(text.find(r.fits), std::u16string::npos) << r.room;
    }
}

// Without Shift both sides take the larger of the two signed offsets. From (100, 100) to (50, 80)
// the offsets are -50 and -20; -20 is the larger, so the square runs from (80, 80) to (100, 100).
// The result always has its left and top first, also for a drag up and to the left.
TEST(DragRect, SquareBySignedOffsetsUnlessShift) {
    struct Row {
        const char* name;
        int ax, ay, x, y;
        bool shift;
        Rect want;
    } rows[] = {
        {"wider than high: y follows dx", 100, 100, 180, 140, false, {100, 100, 180, 180}},
        {"shift keeps the drag", 100, 100, 180, 140, true, {100, 100, 180, 140}},
        {"higher than wide: x follows dy", 10, 10, 30, 50, false, {10, 10, 50, 50}},
        {"up left: the signed rule, not the larger magnitude", 100, 100, 50, 80, false, {80, 80, 100, 100}},
        {"no movement", 5, 5, 5, 5, false, {5, 5, 5, 5}},
    };
    for (const Row& r : rows) EXPECT_EQ(DragRect(r.ax, r.ay, r.x, r.y, r.shift), r.want) << r.name;
}

// Takes one pixel off each side of the frame but keeps at least one pixel each way. Right and
// bottom are exclusive: a frame from 100 to 180 leaves 101 to 179, which is 78 pixels.
TEST(DragRect, TheSelectionIsTheInsideOfTheFrame) {
    EXPECT_EQ(InsideDragFrame(Rect{100, 100, 180, 180}), (Rect{101, 101, 179, 179}));
    EXPECT_EQ(InsideDragFrame(Rect{5, 5, 6, 6}), (Rect{6, 6, 7, 7})) << "a tiny drag selects one pixel";
    EXPECT_EQ(InsideDragFrame(Rect{5, 5, 5, 5}), (Rect{6, 6, 7, 7})) << "a click without movement";
    EXPECT_EQ(InsideDragFrame(Rect{5, 5, 40, 6}), (Rect{6, 6, 39, 7})) << "a flat drag keeps one row";
}

// Runs without the fixture and installs no screen source, so it sees the plain answer of the
// offscreen platform: false, together with a reason to show the user.
TEST(ScreenCapture, OffscreenSaysWhyItCannotCapture) {
    std::u16string reason;
    EXPECT_FALSE(ScreenCaptureAvailable(&reason));
    EXPECT_FALSE(reason.empty());
}

// A computer player's picture slot through the chooser: built-in faces fitted
// within 128 x 128 and every pixel visible, the key colour in the slot's id, the
// own picture offered again, no picture, and Cancel changing nothing.
TEST_F(ChooserTest, PlayerPictureSlotTakesTheChoice) {
    // The large face is fitted with its proportions kept, 256x128 becoming 128x64, unlike a loaded
    // file, which is stretched to the target. The small one stays 40x30.
    SaveBuiltIn("Design/CompFace1.dat", SolidBitmap(256, 128, 0x102030));
    SaveBuiltIn("Design/CompFace2.dat", SolidBitmap(40, 30, 0x405060));
    // A separate DataPaths, made after the two computer faces were written; the copied context
    // differs from the fixture's only in pointing at it.
    DataPaths paths(folders_);
    PictureChooserContext context = context_;
    context.paths = &paths;
    PlayerPicture own;
    own.kind = 0;
    own.id = 0x00FF00;
    own.width = 3;
    own.height = 2;
    // Three by two pixels, so exactly six values, as width and height require. The top byte 0x80
    // marks a visible pixel, and the first one is what the "own picture kept" row looks for.
    own.pixels = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0x80FFFFFFu, 0x80000000u, 0x80123456u};
    struct Row {
        const char* name;
        PlayerPicture before;
        int entry; // -1 cancels; 99 the user entry
        bool ok;
        int32_t kind, id, width, height;
        uint32_t firstPixel;
    } const rows[] = {
        {"large built-in face", PlayerPicture{}, 0, true, 1, 0x0000FF, 128, 64, 0x80102030u},
        {"small built-in face", own, 1, true, 2, 0x0000FF, 40, 30, 0x80405060u},
        {"own picture kept", own, 99, true, 0, 0x00FF00, 3, 2, 0x80FF0000u},
        {"no picture", PlayerPicture{}, 99, true, -1, 0, 0, 0, 0},
        {"cancelled", own, -1, false, 0, 0x00FF00, 3, 2, 0x80FF0000u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::u16string caption;
        int count = 0;
        Script([&](CDlgBitmapSelect& d) {
            caption = d.GetWindowText();
            auto& list = d.Item<CListBox>(CDlgBitmapSelect::IDC_LIST);
            count = list.GetCount();
            if (r.entry < 0) {
                d.ClickButton(IDCANCEL);
                return;
            }
            // 99 stands for the user entry because its index depends on how many built-in faces
            // there are; the dialog is asked for it.
            list.Choose(r.entry == 99 ? d.UserEntry() : r.entry);
            d.ClickButton(IDOK);
        });
        // Leaving a built-in entry with a user picture asks before deleting it.
        if (r.before.kind == 0 && r.entry >= 0 && r.entry != 99) test::PushModalResult(IDOK);
        PlayerPicture slot = r.before;
        EXPECT_EQ(
            ChoosePlayerPicture(context, nullptr, u"ビットマップ設定 - プレイヤー", DATAPATH_COMPUTER_FACES, 3, slot),
            r.ok);
        EXPECT_EQ(caption, u"ビットマップ設定 - プレイヤー");
        EXPECT_EQ(count, 3) << "the two computer faces and the user picture";
        EXPECT_EQ(slot.kind, r.kind);
        EXPECT_EQ(slot.width, r.width);
        EXPECT_EQ(slot.height, r.height);
        // An ASSERT, because the code below reads front(), which is only valid when the size is
        // right. The row that ends with no picture has no pixels, so that read is also guarded by
        // the kind.
        ASSERT_EQ(slot.pixels.size(), size_t(r.width) * size_t(r.height));
        if (r.kind >= 0) {
            EXPECT_EQ(slot.id, r.id);
            EXPECT_EQ(slot.pixels.front(), r.firstPixel);
        }
        // Compares the whole value, so a kept picture has to come back from the dialog with its
        // key and every pixel unchanged.
        if (r.entry == 99 && r.kind == 0) {
            EXPECT_EQ(slot, own);
        }
    }
}

} // namespace
