/*
 * Drives the design settings sheet with scripted clicks, edits and keys, and checks its page
 * previews, the theme record it edits and what it sends to the view. Each test hands a body to
 * Run, which queues it as the handler of the next modal window and then opens the sheet, so the
 * body runs while the sheet is open and has to close it. The callbacks in the context stand in for
 * the view and the colour chooser and record their calls in the fixture, where the test compares
 * them. The sheet changes the fixture's record in place, so tests set its fields before Run and
 * can read them during and after it.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/DesignSheet.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/base/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiTypes.h"
#include "shared/datafile/MemFileTable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TemplateLayout.h"
#include "tests/support/UiInput.h"

using namespace settingsui;
using namespace ui;

namespace {

// The built-in pictures: solid squares, none of them in the key colour (red).
constexpr uint32_t kPictureRgb[] = {0x00C000, 0x2040E0, 0xE0E000};
// Must not exceed the entries of kPictureRgb: SetUp reads entry k - 1 for picture file k.
constexpr int kPictures = 3;

CBitmap Solid(int w, int h, uint32_t rgb) {
    CBitmap b(w, h);
    for (int i = 0; i < w * h; ++i) b.Data()[i] = rgb;
    return b;
}

// One call of the preview callback, with its own copy of the fields, so later edits to the record
// can't change what was sent.
struct Sent {
    int code;
    std::vector<int32_t> fields;
};

// Gives each test a fresh record with the default theme, a temporary set of data folders holding
// three built-in pictures, and a context whose callbacks only record. A test replaces single
// fields of the record before it calls Run.
class DesignSheetTest : public testing::Test {
protected:
    void SetUp() override {
        // The modal script and the list of shown messages are shared by all tests in the process,
        // so leftovers of an earlier test are dropped first.
        test::ClearModalScript();
        test::ShownMessages().clear();
        // The global table is exchanged before the first picture file is written and put back in
        // TearDown, because table_ ends with the fixture.
        saved_ = g_pMemFileTable;
        g_pMemFileTable = &table_;
        folders_.resource = dir_.File("Resource/");
        folders_.config = dir_.File("config/");
        folders_.data = dir_.File("data/");
        folders_.user = dir_.File("user/");
        std::filesystem::create_directories(folders_.resource + "Design");
        std::filesystem::create_directories(folders_.config + "Setup");
        for (int k = 1; k <= kPictures; ++k)
            ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(
                platform::ProgramPath(folders_.resource + "Design/Bitmap" + std::to_string(k) + ".dat").c_str(),
                Solid(64, 64, kPictureRgb[k - 1])));
        paths_ = std::make_unique<DataPaths>(folders_);
        context.chooser.paths = paths_.get();
        context.chooser.initialDirs = &dirs_;
        // The callback gets a bare pointer, so the number of fields to copy has to follow from the
        // code: 16 for the frame, 22 for the system page and 12 for the others. If a record grows,
        // its number here must grow too.
        context.preview = [this](int code, const int32_t* fields) {
            const size_t n = code == DESIGN_PREVIEW_FRAME ? 16 : code == DESIGN_PREVIEW_SYSTEM ? 22 : 12;
            sent.push_back({code, std::vector<int32_t>(fields, fields + n)});
        };
        context.postTest = [this](int code) { posted.push_back(code); };
        // Stands in for the colour dialog. An empty nextColour acts as Cancel, and a set one is
        // returned for every choice until the test changes it. The title is recorded in both
        // cases, so chooserTitles counts openings, not accepted colours.
        context.chooseColor = [this](CWnd*, std::u16string_view title, uint32_t& colour) {
            chooserTitles.push_back(std::u16string(title));
            if (!nextColour) return false;
            colour = *nextColour;
            return true;
        };
        // The sheet gets the addresses of the fixture's own members, so tests can set the page and
        // target to open with and read back what the sheet left there.
        context.lastPage = &lastPage;
        context.layoutTarget = &layoutTarget;
        DefaultThemeRecord(working);
    }
    // Besides restoring the table, this checks that the script came out even: no modal window
    // opened without a handler, and no queued handler was left unused.
    void TearDown() override {
        g_pMemFileTable = saved_;
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // Opens the sheet and returns the result it was closed with. The handler is queued before
    // DoModal, since DoModal returns only after the sheet is closed, so a body that leaves it open
    // would hang the test. The previewed codes are read here because the sheet object ends with
    // this function.
    intptr_t Run(const std::function<void(CDesignSheet&, CPropertySheet&)>& body) {
        CDesignSheet sheet(u"デザイン", working, context);
        test::PushModal([&](CWnd& w) { body(sheet, static_cast<CPropertySheet&>(w)); });
        const intptr_t r = sheet.DoModal();
        previewed = sheet.PreviewedCodes();
        return r;
    }
    // Brings a page to the front and returns it. EXPECT is used because ASSERT needs a function
    // that returns void.
    static CDesignPage& Show(CDesignSheet& d, CPropertySheet& s, int index) {
        EXPECT_TRUE(s.SetActivePage(index));
        return d.Page(index);
    }
    // The bottom right pixel serves for previews that are filled to the edge; for the discs the
    // tests read the centre instead.
    static uint32_t Corner(const CBitmap& b) { return b.Pixel(b.Width() - 1, b.Height() - 1); }
    static uint32_t Centre(const CBitmap& b) { return b.Pixel(b.Width() / 2, b.Height() / 2); }

    ThemeRecord working{};
    DesignSheetContext context;
    std::vector<Sent> sent;
    std::vector<int> posted;
    std::vector<int> previewed;
    std::vector<std::u16string> chooserTitles;
    // In the byte order of the record, with red in the low byte; bitmap pixels have red in the
    // third byte.
    std::optional<uint32_t> nextColour;
    int32_t lastPage = 0;
    int32_t layoutTarget = 0;

private:
    // Declared first among the private members, so it is destroyed after the others, which use its
    // folders.
    testsupport::TempFolder dir_{"designsheet_"};
    CMemFileTable table_;
    CMemFileTable* saved_ = nullptr;
    DataFolders folders_;
    std::unique_ptr<DataPaths> paths_;
    InitialDirTable dirs_;
};

TEST_F(DesignSheetTest, ColourChangeRedrawsThePreviewAtOnceAndApplySendsOnce) {
    working.board[3] = 0; // no texture: the preview is the plain colour
    const intptr_t r = Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& board = Show(d, s, DESIGN_PAGE_BOARD);
        // Record colours and bitmap pixels have red and blue exchanged: the default 0x808020 shows
        // as 0x208080, and the 0x0000FF chosen below shows as 0xFF0000.
        EXPECT_EQ(Corner(board.PreviewPicture()), SwapRedBlue(0x808020u));
        EXPECT_FALSE(s.IsApplyEnabled());
        nextColour = 0x0000FF;
        board.ClickButton(designid::BOARD_BACKGROUND_CHANGE);
        EXPECT_EQ(Corner(board.PreviewPicture()), 0xFF0000u) << "the page preview follows at once";
        EXPECT_TRUE(sent.empty()) << "the view sees nothing before Apply";
        EXPECT_TRUE(s.IsApplyEnabled());
        EXPECT_EQ(chooserTitles, std::vector<std::u16string>{u"背景"});
        s.PressButton(ID_APPLY_NOW);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, DESIGN_PREVIEW_BOARD);
        // Field 9 of the board record is the background colour. It is sent in record order, not in
        // the order of the preview's pixels.
        EXPECT_EQ(sent[0].fields[9], 0x0000FF);
        EXPECT_FALSE(s.IsApplyEnabled());
        s.PressButton(ID_APPLY_NOW);
        EXPECT_EQ(sent.size(), 1u) << "a second Apply without a change sends nothing";
        // A chooser left with Cancel changes nothing.
        nextColour.reset();
        board.ClickButton(designid::BOARD_BACKGROUND_CHANGE);
        EXPECT_FALSE(s.IsApplyEnabled());
        s.PressButton(IDCANCEL);
    });
    // Cancel comes after an Apply, so the view has already seen the new colour. The sheet still
    // reports the board code, which tells the caller what to set back.
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(previewed, std::vector<int>{DESIGN_PREVIEW_BOARD}) << "the caller restores what the view saw";
}

TEST_F(DesignSheetTest, TheLayerBeneathABoardWithoutColourIsTheSheetsButtonFace) {
    struct Row {
        const char* name;
        bool dark;
    } rows[] = {{"dark desktop", true}, {"light desktop", false}};
    for (const Row& r : rows) {
        // Replaces the source of the desktop's theme setting: 0 means dark, 1 light, and returning
        // true means the setting was found. It has to be in place before Run builds the sheet.
        ResetDarkModeForTest([&r](int& lightTheme) {
            lightTheme = r.dark ? 0 : 1;
            return true;
        });
        // No picture, no noise and a colour at opacity 0: the preview is the base itself.
        working.board[0] = 0;
        working.board[2] = 0;
        working.board[3] = 0;
        uint32_t corner = 0;
        QColor face;
        Run([&](CDesignSheet& d, CPropertySheet& s) {
            CDesignPage& board = Show(d, s, DESIGN_PAGE_BOARD);
            corner = Corner(board.PreviewPicture());
            // Taken while the sheet is open, because its widgets are gone once Run returns.
            face = board.Widget()->window()->palette().color(QPalette::Button);
            s.PressButton(IDCANCEL);
        });
        // QColor::rgb() carries the alpha in its top byte, which a bitmap pixel lacks: 0xFFF0F0F0
        // is compared as 0xF0F0F0. The lightness check then shows that the theme really switched;
        // otherwise both rows could pass with the same face colour.
        EXPECT_EQ(corner, face.rgb() & 0xFFFFFFu) << r.name;
        EXPECT_EQ(face.lightness() < 128, r.dark) << r.name;
    }
    // Also drops the last row's function, which refers to data of this test.
    ResetDarkModeForTest([](int&) { return false; });
}

TEST_F(DesignSheetTest, OkSendsEachChangedPageOnceAndKeepsTheWorkingCopy) {
    const intptr_t r = Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& disc = Show(d, s, DESIGN_PAGE_DISC);
        EXPECT_EQ(Centre(disc.PreviewPicture(0)), 0x000000u) << "plain black without pictures";
        EXPECT_EQ(Centre(disc.PreviewPicture(1)), 0xFFFFFFu) << "plain white without pictures";
        nextColour = 0x00FF00;
        disc.ClickButton(designid::DISC_SECOND_COLOR_CHANGE);
        EXPECT_EQ(Centre(disc.PreviewPicture(1)), 0x00FF00u);
        CDesignPage& frame = Show(d, s, DESIGN_PAGE_FRAME);
        // A value the page preview does not show still marks the page changed.
        const CBitmap before = frame.PreviewPicture();
        // No mouse moves the slider here, so the notification that ends a drag is sent by hand.
        // The page then reads the position and stores 10 in frame[5].
        frame.Item<CSliderCtrl>(2077).SetPos(10);
        NmHdr nm;
        nm.idFrom = 2077;
        nm.code = NM_RELEASEDCAPTURE;
        frame.OnNotify(nm);
        EXPECT_TRUE(frame.Dirty());
        EXPECT_EQ(std::vector<uint32_t>(before.Data(), before.Data() + before.Width() * before.Height()),
                  std::vector<uint32_t>(frame.PreviewPicture().Data(),
                                        frame.PreviewPicture().Data() + before.Width() * before.Height()));
        s.PressButton(IDOK);
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(sent.size(), 2u);
    // Comparing the sum of the codes leaves open which of the two pages sends first.
    EXPECT_EQ(sent[0].code + sent[1].code, DESIGN_PREVIEW_DISC + DESIGN_PREVIEW_FRAME);
    // This green has the same value in record and pixel order, so it needs no exchange of bytes
    // here or in the preview check above.
    EXPECT_EQ(working.piece[15], 0x00FF00);
    EXPECT_EQ(working.frame[5], 10);
}

// Every page follows its client width: the scale, the preview's size (control and
// picture) and the header's icon, at the size the pages are drawn for and larger.
TEST_F(DesignSheetTest, PagesScaleWithTheirWidth) {
    // units is the side of the preview in pixels at scale 1, and preview is the control whose
    // place it takes. The message page has no preview; its 0 ends the checks after the header
    // icon.
    const struct {
        const char* name;
        int page, units, preview;
    } pages[] = {
        {"frame", DESIGN_PAGE_FRAME, 100, designid::PREVIEW},
        {"board", DESIGN_PAGE_BOARD, 100, designid::PREVIEW},
        {"disc", DESIGN_PAGE_DISC, 48, designid::PREVIEW_FIRST},
        {"message", DESIGN_PAGE_MESSAGE, 0, 0},
        {"chart", DESIGN_PAGE_CHART, 80, designid::PREVIEW},
        {"panel", DESIGN_PAGE_PANEL, 80, designid::PREVIEW},
        {"system", DESIGN_PAGE_SYSTEM, 48, designid::PREVIEW_SYSTEM},
    };
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        for (const auto& p : pages) {
            CDesignPage& page = Show(d, s, p.page);
            // The sheet is made larger in both directions, keeping the page's shape.
            const QSize first = page.Widget()->size();
            const int reference = int(page.ReferenceWidth());
            for (int width : {reference, reference * 3 / 2, reference * 2}) {
                SCOPED_TRACE(std::string(p.name) + " " + std::to_string(width));
                // Multiplying before dividing keeps the whole-number height from losing the ratio:
                // width / first.width() alone would give 1 for a page half as wide again.
                page.Widget()->resize(width, first.height() * width / first.width());
                // The expected scale comes from the width really set, not from 1.5. With a
                // reference width of 411 the middle step is 411 * 3 / 2 = 616, so the scale is 616
                // / 411.
                EXPECT_DOUBLE_EQ(page.Scale(), width / page.ReferenceWidth());
                const QRect icon = page.GetDlgItem(designid::HEADER_ICON)->Widget()->geometry();
                // The right and bottom edges are added up by hand, because QRect::right() and
                // bottom() give the last pixel inside, one less than left + width and top +
                // height.
                EXPECT_EQ((Rect{icon.left(), icon.top(), icon.left() + icon.width(), icon.top() + icon.height()}),
                          HeaderIconRect(width, reference));
                const auto* iconLabel = qobject_cast<const QLabel*>(page.GetDlgItem(designid::HEADER_ICON)->Widget());
                ASSERT_NE(iconLabel, nullptr);
                EXPECT_EQ(iconLabel->pixmap().size(), icon.size()) << "the picture fills the icon";
                if (!p.units) continue;
                const int side = PagePreviewSide(width, p.units, reference);
                EXPECT_EQ(page.PreviewSize(), side);
                EXPECT_EQ(page.PreviewPicture().Width(), side);
                EXPECT_EQ(page.PreviewPicture().Height(), side);
                // The window drawn in the template control's place, from its top-left corner.
                const QWidget* holder = page.GetDlgItem(p.preview)->Widget();
                // childAt finds the visible child under a point, here one pixel inside the
                // holder's corner. That is the window the user really sees, so it proves both that
                // the preview is shown and that it starts where the template control stands.
                const QWidget* shown = page.Widget()->childAt(holder->geometry().topLeft() + QPoint(1, 1));
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->geometry(), QRect(holder->geometry().topLeft(), QSize(side, side)));
            }
        }
        s.PressButton(IDCANCEL);
    });
}

// Every page is 235 by 200 dialog units and opens at that size, with the scale 1:
// the previews and the header's icon at their own sizes, every control inside the
// page and every text whole in its control. The eight tabs stand in rows over the
// pages, none cut.
TEST_F(DesignSheetTest, PagesOpenAtTheirOwnSizeWithEveryTextWhole) {
    // id is the number of the page's dialog template. units is again the preview's side, and
    // previews lists each control that has one, two on the disc page.
    const struct {
        const char* name;
        int page, id, units;
        std::vector<int> previews;
    } pages[] = {
        {"frame", DESIGN_PAGE_FRAME, 202, 100, {designid::PREVIEW}},
        {"board", DESIGN_PAGE_BOARD, 107, 100, {designid::PREVIEW}},
        {"disc", DESIGN_PAGE_DISC, 203, 48, {designid::PREVIEW_FIRST, designid::PREVIEW_SECOND}},
        {"message", DESIGN_PAGE_MESSAGE, 207, 0, {}},
        {"chart", DESIGN_PAGE_CHART, 204, 80, {designid::PREVIEW}},
        {"panel", DESIGN_PAGE_PANEL, 205, 80, {designid::PREVIEW}},
        {"system", DESIGN_PAGE_SYSTEM, 252, 48, {designid::PREVIEW_SYSTEM}},
    };
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        for (const auto& p : pages) {
            SCOPED_TRACE(p.name);
            CDesignPage& page = Show(d, s, p.page);
            const DialogTemplate& t = *page.Template();
            EXPECT_EQ(t.id, p.id);
            EXPECT_EQ(t.width, 235);
            EXPECT_EQ(t.height, 200);
            // The width has to match the template exactly, since the scale follows from it. The
            // height is only a lower limit, so a page may be taller than its template.
            EXPECT_EQ(page.Widget()->width(), page.DluX(235));
            EXPECT_GE(page.Widget()->height(), page.DluY(200));
            EXPECT_DOUBLE_EQ(page.Scale(), 1.0);
            EXPECT_EQ(page.GetDlgItem(designid::HEADER_ICON)->Widget()->geometry(), QRect(18, 14, 32, 32));
            EXPECT_EQ(page.PreviewSize(), p.units);
            for (int id : p.previews) {
                const QWidget* holder = page.GetDlgItem(id)->Widget();
                const QWidget* shown = page.Widget()->childAt(holder->geometry().topLeft() + QPoint(1, 1));
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->size(), QSize(p.units, p.units)) << id;
            }
            uitest::ExpectShownControlsWhole(page.Widget(), p.name);
        }
        // Every tab in sight and whole, whichever row it stands in.
        int tabs = 0;
        // The tabs may be spread over several tab bars, so every visible bar is searched. Hidden
        // tabs and tabs without text are passed over.
        for (QTabBar* bar : s.Widget()->findChildren<QTabBar*>()) {
            if (!bar->isVisible()) continue;
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty()) continue;
                ++tabs;
                const QRect r = bar->tabRect(i);
                EXPECT_GE(r.width(), QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)));
                // tabRect is relative to its bar, so the corner is mapped to the sheet before it
                // is compared with the sheet's width.
                EXPECT_LE(bar->mapTo(s.Widget(), r.topRight()).x(), s.Widget()->width());
            }
        }
        // The count keeps the loop from passing just because it skipped everything; 7 matches the
        // pages in the table above.
        EXPECT_EQ(tabs, 7);
        s.PressButton(IDCANCEL);
    });
}

// A tiled picture keeps the size of its tiles at every scale: the previews of a
// wider page begin with the same pixels.
TEST_F(DesignSheetTest, TiledPicturesKeepTheirTileSizeAtEveryScale) {
    // A checkered pattern of cells 8 wide and 16 high: pixel (8, 0) gives 1 + 0, so white, and (8,
    // 16) gives 1 + 1, so dark. Any stretching of the tiles moves these edges and shows up as
    // differing pixels.
    CBitmap stripes(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.Data()[y * 64 + x] = (x / 8 + y / 16) % 2 ? 0xFFFFFF : 0x203040;
    const struct {
        const char* name;
        int page, kind;
    } rows[] = {
        {"frame", DESIGN_PAGE_FRAME, DATAPATH_FIRST_PICTURE},
        {"board", DESIGN_PAGE_BOARD, DATAPATH_FIRST_PICTURE + 1},
    };
    // Index 0 is the user's own picture, the one both records select below. The files have to
    // exist before the sheet opens and draws its previews.
    for (const auto& r : rows)
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(context.chooser.paths->GetDataPath(r.kind, 0).c_str(), stripes));
    // The user picture tiled, opaque, over the whole preview.
    working.frame[0] = 2;
    // Mode 2 tiles the picture and 100 makes it opaque. The picture index and key colour follow at
    // once in the frame record, but stand at 4 and 5 in the board record, where 2 and 3 hold the
    // colour's opacity and the texture.
    working.frame[1] = 100;
    working.frame[2] = 0;
    working.frame[3] = -1;
    working.board[0] = 2;
    working.board[1] = 100;
    working.board[4] = 0;
    working.board[5] = -1;
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            CDesignPage& page = Show(d, s, r.page);
            const int reference = int(page.ReferenceWidth());
            // Only the width changes, since the scale depends on it alone: the preview grows from
            // 100 to 200 pixels at twice the reference width.
            page.Widget()->resize(reference, page.Widget()->height());
            const CBitmap small = page.PreviewPicture();
            ASSERT_EQ(small.Width(), 100);
            page.Widget()->resize(reference * 2, page.Widget()->height());
            const CBitmap large = page.PreviewPicture();
            ASSERT_EQ(large.Width(), 200);
            // Counts the differing pixels of the shared top left 100 by 100 area, so a failure
            // gives one number instead of up to 10,000 messages.
            int differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) differ += small.Pixel(x, y) != large.Pixel(x, y);
            EXPECT_EQ(differ, 0);
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(DesignSheetTest, BoardGridLinesRuleTheLineBlur) {
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& board = Show(d, s, DESIGN_PAGE_BOARD);
        EXPECT_TRUE(board.GetDlgItem(designid::BOARD_LINE_BLUR)->IsWindowEnabled());
        board.ClickButton(designid::BOARD_GRID);
        // Switching the grid off clears the stored blur as well as the grid, not just the check
        // box. That is why the blur comes back enabled but unchecked when the grid is switched on
        // again.
        EXPECT_EQ(working.board[6], 0);
        EXPECT_EQ(working.board[7], 0);
        EXPECT_EQ(board.IsDlgButtonChecked(designid::BOARD_LINE_BLUR), 0);
        EXPECT_FALSE(board.GetDlgItem(designid::BOARD_LINE_BLUR)->IsWindowEnabled());
        board.ClickButton(designid::BOARD_GRID);
        EXPECT_TRUE(board.GetDlgItem(designid::BOARD_LINE_BLUR)->IsWindowEnabled());
        EXPECT_EQ(board.IsDlgButtonChecked(designid::BOARD_LINE_BLUR), 0) << "stays clear";
        // Without a picture its controls are off; choosing a mode turns them on.
        EXPECT_FALSE(board.GetDlgItem(designid::PICTURE)->IsWindowEnabled());
        board.ClickButton(designid::MODE_TILE);
        EXPECT_EQ(working.board[0], 2);
        EXPECT_TRUE(board.GetDlgItem(designid::PICTURE)->IsWindowEnabled());
        s.PressButton(IDCANCEL);
    });
}

TEST_F(DesignSheetTest, PictureIndexPastThePicturesFallsBackExceptOnThePanel) {
    // Only pictures 1 to 3 exist, so 7 and 9 both point past the end.
    working.board[4] = 7;
    working.panel[4] = 9;
    working.panel[0] = 1; // the panel's picture on, without texture
    working.panel[3] = 0;
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        Show(d, s, DESIGN_PAGE_BOARD);
        // Showing the page is enough to correct the record; no click or OK is needed.
        EXPECT_EQ(working.board[4], 1);
        CDesignPage& panel = Show(d, s, DESIGN_PAGE_PANEL);
        EXPECT_EQ(working.panel[4], 9) << "the panel keeps its index";
        EXPECT_EQ(Centre(panel.PreviewPicture()), kPictureRgb[0]) << "and draws the first built-in picture";
        s.PressButton(IDOK);
    });
    EXPECT_EQ(working.board[4], 1);
    EXPECT_EQ(working.panel[4], 9);
}

TEST_F(DesignSheetTest, DiscPictureChosenShowsInThePreview) {
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& disc = Show(d, s, DESIGN_PAGE_DISC);
        EXPECT_FALSE(disc.GetDlgItem(designid::DISC_FIRST_PICTURE)->IsWindowEnabled());
        // Switching the picture on without choosing one draws the first built-in picture, so the
        // preview changes before the chooser is ever opened.
        disc.ClickButton(designid::DISC_FIRST_ON);
        EXPECT_TRUE(disc.GetDlgItem(designid::DISC_FIRST_PICTURE)->IsWindowEnabled());
        EXPECT_EQ(Centre(disc.PreviewPicture(0)), kPictureRgb[0]);
        std::u16string title;
        // Queued before the click, because the click opens the chooser and returns only after it
        // is closed. The title is copied inside the handler, while the window still exists.
        test::PushModal([&](CWnd& w) {
            auto& chooser = static_cast<CDlgBitmapSelect&>(w);
            title = chooser.GetWindowText();
            // The list counts from 0 and the record from 1, so row 2 becomes picture 3 in piece[2]
            // and the colour kPictureRgb[2].
            chooser.Item<CListBox>(CDlgBitmapSelect::IDC_LIST).Choose(2); // built-in picture 3
            chooser.ClickButton(IDOK);
        });
        disc.ClickButton(designid::DISC_FIRST_PICTURE);
        EXPECT_EQ(title, u"ビットマップ設定 - ディスク");
        EXPECT_EQ(working.piece[2], 3);
        EXPECT_EQ(Centre(disc.PreviewPicture(0)), kPictureRgb[2]);
        EXPECT_TRUE(disc.Dirty());
        // A chooser left with Cancel changes nothing.
        test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDCANCEL); });
        disc.ClickButton(designid::DISC_FIRST_PICTURE);
        EXPECT_EQ(working.piece[2], 3);
        s.PressButton(IDOK);
    });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields[0], 1);
    EXPECT_EQ(sent[0].fields[2], 3);
}

TEST_F(DesignSheetTest, KeyColourSwitchedOffComesBackWhenTheMaskIsCheckedAgain) {
    // The user picture of the first disc, with a red key colour.
    ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(
        context.chooser.paths->GetDataPath(DATAPATH_FIRST_PICTURE + 2, 0).c_str(), Solid(32, 32, 0x0000FF)));
    working.piece[0] = 1;
    working.piece[2] = 0;
    working.piece[3] = 0x0000FF;
    // Switching the mask off keeps the colour and sets only the top byte: 0x0000FF becomes
    // 0xFF0000FF. The colour is therefore still there when the mask is checked again. Both steps
    // run in one sheet, and the second starts from what the first left.
    struct Step {
        const char* name;
        int checkedBefore;
        uint32_t keyAfter;
    } steps[] = {
        {"mask switched off", 1, 0xFF0000FFu},
        {"mask switched on again", 0, 0x0000FFu},
    };
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& disc = Show(d, s, DESIGN_PAGE_DISC);
        for (const Step& step : steps) {
            // -1 is neither checked nor unchecked, so it shows up if the handler never ran.
            int checked = -1;
            uint32_t sample = 0;
            test::PushModal([&](CWnd& w) {
                auto& chooser = static_cast<CDlgBitmapSelect&>(w);
                checked = chooser.IsDlgButtonChecked(CDlgBitmapSelect::IDC_MASK);
                chooser.ClickButton(CDlgBitmapSelect::IDC_MASK);
                sample = chooser.Item<CColorSwatch>(CDlgBitmapSelect::IDC_COLOR).GetColor();
                chooser.ClickButton(IDOK);
            });
            disc.ClickButton(designid::DISC_FIRST_PICTURE);
            EXPECT_EQ(checked, step.checkedBefore) << step.name;
            // The field is a signed 32-bit number and 0xFF0000FF would read as negative, so it is
            // compared as unsigned.
            EXPECT_EQ(uint32_t(working.piece[3]), step.keyAfter) << step.name;
            if (step.checkedBefore == 0) {
                EXPECT_EQ(sample, 0x0000FFu) << step.name << ": the old key colour is back";
            }
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(DesignSheetTest, SystemLayoutIsTakenOverPerTargetAndRefusedOutOfRange) {
    // The page has to open on target 1, so the first edit belongs to that target.
    layoutTarget = 1;
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& sys = Show(d, s, DESIGN_PAGE_SYSTEM);
        auto& combo = sys.Item<CComboBox>(designid::SYS_TARGET);
        EXPECT_EQ(combo.GetCurSel(), 1);
        sys.SetDlgItemText(designid::SYS_H1, u"20");
        EXPECT_EQ(working.system[1], 0) << "an edit reaches the part only when taken over";
        EXPECT_TRUE(s.IsApplyEnabled());
        // Changing the target first stores the edited numbers for the old one, then shows those of
        // the new one. The 20 goes to system[1], H1 of target 1, while the fields now show target
        // 2 with its own 0, 15, 15, 15.
        combo.Choose(2);
        EXPECT_EQ(working.system[1], 20);
        const int full[] = {designid::SYS_H1, designid::SYS_H2, designid::SYS_V1, designid::SYS_V2};
        const int want[] = {0, 15, 15, 15};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(sys.GetDlgItemInt(full[i]), want[i]) << i;

        // One more than the largest allowed value, 999. Taking it over fails, so the message
        // appears, the combo box goes back to target 2 and the stored V1 at 6 + 2 keeps its 15.
        sys.SetDlgItemText(designid::SYS_V1, u"1000");
        test::PushModalResult(IDOK); // the range message
        combo.Choose(0);
        EXPECT_EQ(combo.GetCurSel(), 2) << "the target stays";
        EXPECT_EQ(working.system[6 + 2], 15);
        ASSERT_FALSE(test::ShownMessages().empty());
        EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 999));

        // Apply takes over the numbers of the target in front, so this edit reaches the view
        // without a change of target.
        sys.SetDlgItemText(designid::SYS_V1, u"7");
        s.PressButton(ID_APPLY_NOW);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, DESIGN_PREVIEW_SYSTEM);
        EXPECT_EQ(sent[0].fields[6 + 2], 7);
        s.PressButton(IDCANCEL);
    });
    // The target is kept even though the sheet was left with Cancel.
    EXPECT_EQ(layoutTarget, 2) << "kept for the next opening";
}

TEST_F(DesignSheetTest, TestButtonsSendAChangeFirstThenPostTheTest) {
    Run([&](CDesignSheet& d, CPropertySheet& s) {
        CDesignPage& mess = Show(d, s, DESIGN_PAGE_MESSAGE);
        nextColour = 0x123456;
        // The change button of the popup's text colour, which is field 6 of the message record.
        mess.ClickButton(1484);
        mess.ClickButton(designid::MESS_POPUP_TEST);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, DESIGN_PREVIEW_MESSAGE);
        EXPECT_EQ(sent[0].fields[6], 0x123456);
        mess.ClickButton(designid::MESS_BALLOON_TEST);
        EXPECT_EQ(sent.size(), 1u) << "nothing new to send";
        EXPECT_EQ(posted, (std::vector<int>{DESIGN_PREVIEW_POPUP_TEST, DESIGN_PREVIEW_BALLOON_TEST}));
        // Nothing was changed on the system page, so its test is posted without a preview, and the
        // message code stays the only one previewed.
        Show(d, s, DESIGN_PAGE_SYSTEM).ClickButton(designid::SYS_TEST);
        EXPECT_EQ(posted.back(), DESIGN_PREVIEW_SYSTEM_TEST);
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(previewed, std::vector<int>{DESIGN_PREVIEW_MESSAGE});
}

TEST_F(DesignSheetTest, SheetOpensOnThePageLastInFront) {
    lastPage = DESIGN_PAGE_CHART;
    // -1 is no page, so the check after Run fails if the handler never stored an index.
    int first = -1;
    Run([&](CDesignSheet&, CPropertySheet& s) {
        first = s.GetActiveIndex();
        ASSERT_TRUE(s.SetActivePage(DESIGN_PAGE_SYSTEM));
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(first, DESIGN_PAGE_CHART);
    EXPECT_EQ(lastPage, DESIGN_PAGE_SYSTEM);
}

// A page preview is a picture: a click on it leaves the focus where it was, so
// Enter and Esc typed after the click still reach the sheet.
TEST_F(DesignSheetTest, AClickOnAPagePreviewLeavesEnterAndEscToTheSheet) {
    const struct {
        const char* name;
        int page, preview;
        Qt::Key key;
        intptr_t result;
    } rows[] = {
        {"board, Esc", DESIGN_PAGE_BOARD, designid::PREVIEW, Qt::Key_Escape, IDCANCEL},
        {"frame, Enter", DESIGN_PAGE_FRAME, designid::PREVIEW, Qt::Key_Return, IDOK},
        {"disc, second side, Esc", DESIGN_PAGE_DISC, designid::PREVIEW_SECOND, Qt::Key_Escape, IDCANCEL},
        {"disc, first side, Enter", DESIGN_PAGE_DISC, designid::PREVIEW_FIRST, Qt::Key_Return, IDOK},
        {"chart, Esc", DESIGN_PAGE_CHART, designid::PREVIEW, Qt::Key_Escape, IDCANCEL},
        {"panel, Enter", DESIGN_PAGE_PANEL, designid::PREVIEW, Qt::Key_Return, IDOK},
        {"system, Enter", DESIGN_PAGE_SYSTEM, designid::PREVIEW_SYSTEM, Qt::Key_Return, IDOK},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Stays true if the body ends before the key is sent, so an early failure can't look like
        // a closed sheet.
        bool open = true;
        const intptr_t result = Run([&](CDesignSheet& d, CPropertySheet& s) {
            CDesignPage& page = Show(d, s, r.page);
            uitest::Activate(s.Widget());
            // Remembered before the click, so the check compares the same widget and doesn't
            // depend on which control a page focuses first.
            QWidget* focus = s.Widget()->focusWidget();
            const QWidget* holder = page.GetDlgItem(r.preview)->Widget();
            QWidget* preview = page.Widget()->childAt(holder->geometry().topLeft() + QPoint(1, 1));
            ASSERT_NE(preview, nullptr);
            QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            EXPECT_EQ(s.Widget()->focusWidget(), focus) << "the focus stays where it was";
            uitest::KeyToFocus(s.Widget(), r.key);
            open = s.Widget()->isVisible();
            // Closes the sheet if the key did not, or Run would never return. This fallback also
            // gives IDCANCEL, so for the Esc rows only open tells a working key from a lost one.
            if (open) s.PressButton(IDCANCEL);
        });
        EXPECT_FALSE(open) << "the key reached the sheet";
        EXPECT_EQ(result, r.result);
    }
}

// A colour's swatch only shows the colour: its change button chooses it. A click on
// the swatch after a choice opens no chooser and leaves the focus where it was, so
// Enter still presses the sheet's OK and the chosen colour stays.
TEST_F(DesignSheetTest, AClickOnAColourSwatchLeavesEnterToTheSheet) {
    // label is the title the chooser must be opened with. The swatch and its change button are
    // separate controls, named here as a pair.
    const struct {
        const char* name;
        int page, swatch, change;
        const char16_t* label;
    } rows[] = {
        {"frame background", DESIGN_PAGE_FRAME, designid::FRAME_BACKGROUND, designid::FRAME_BACKGROUND_CHANGE, u"背景"},
        {"board background", DESIGN_PAGE_BOARD, designid::BOARD_BACKGROUND, designid::BOARD_BACKGROUND_CHANGE, u"背景"},
        {"first disc", DESIGN_PAGE_DISC, designid::DISC_FIRST_COLOR, designid::DISC_FIRST_COLOR_CHANGE, u"石色"},
        {"second disc", DESIGN_PAGE_DISC, designid::DISC_SECOND_COLOR, designid::DISC_SECOND_COLOR_CHANGE, u"石色"},
        {"popup text", DESIGN_PAGE_MESSAGE, 1459, 1484, u"文字色"},
        {"chart background", DESIGN_PAGE_CHART, 1482, 1475, u"背景"},
        {"panel list text", DESIGN_PAGE_PANEL, 1462, 1358, u"リスト文字"},
        {"system background", DESIGN_PAGE_SYSTEM, designid::SYS_BACKGROUND, designid::SYS_BACKGROUND_CHANGE, u"背景色"},
    };
    // Its three bytes all differ, so an exchange of red and blue, 0x40C020, would be noticed.
    constexpr uint32_t kChosen = 0x20C040;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The list lasts through all rows of this test and is expected to hold exactly one title
        // per row; a chooser opened by the swatch would add a second.
        chooserTitles.clear();
        nextColour = kChosen;
        bool open = true;
        uint32_t shown = 0;
        const intptr_t result = Run([&](CDesignSheet& d, CPropertySheet& s) {
            CDesignPage& page = Show(d, s, r.page);
            uitest::Activate(s.Widget());
            page.ClickButton(r.change);
            // Read after the change button was used, since the test is about the focus at the
            // moment the swatch is clicked.
            QWidget* focus = s.Widget()->focusWidget();
            QWidget* swatch = page.GetDlgItem(r.swatch)->Widget();
            QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, swatch->rect().center());
            EXPECT_EQ(s.Widget()->focusWidget(), focus) << "the focus stays where it was";
            EXPECT_EQ(swatch->focusPolicy(), Qt::NoFocus) << "no tab stop either";
            // Read before Enter is sent, as that key should close the sheet.
            shown = page.Item<CColorSwatch>(r.swatch).GetColor();
            uitest::KeyToFocus(s.Widget(), Qt::Key_Return);
            open = s.Widget()->isVisible();
            if (open) s.PressButton(IDCANCEL);
        });
        EXPECT_FALSE(open) << "Enter reached the sheet";
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(chooserTitles, std::vector<std::u16string>{r.label}) << "only the change button chose";
        EXPECT_EQ(shown, kChosen);
    }
}

} // namespace
