/*
 * Builds the property sheet that edits a theme, with small live previews of the settings. Each
 * page keeps a list of bindings from controls to field numbers in its part of the record; the base
 * page fills the controls, takes changes back and redraws, while derived pages choose the pictures
 * and how they are drawn. A bound change goes into the part at once and marks the page dirty;
 * applying or testing then hands the part to the preview callback. On opening, a page with
 * previews must attach their windows and set their size before the base initialisation, which
 * loads and draws.
 */
#include "game/settingsui/DesignSheet.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>

#include <algorithm>

#include "game/document/DataPaths.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/DrawObj.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

// The picture a page shows of its own settings.
class CDesignPreviewWnd : public CCustomWnd {
public:
    void SetPicture(const CBitmap& picture) {
        picture_ = picture;
        Invalidate();
    }
    const MessageMap* GetMessageMap() const override {
        // Built once, on the first call, and shared by all windows of the class. It starts from
        // the base class's map, so that the messages handled there keep working.
        static const MessageMap map =
            MapOf<CDesignPreviewWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CDesignPreviewWnd::OnPaint);
        return &map;
    }

private:
    // Copies one bitmap pixel to one buffer pixel, cut at the smaller of the two sizes; where the
    // window is larger, the button colour stays visible. The handler reads lp as a pointer to a
    // PaintContext, so it must not be called with another value.
    LRESULT OnPaint(WPARAM, LPARAM lp) {
        QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
        buffer.fill(QApplication::palette().color(QPalette::Button));
        const int w = std::min(buffer.width(), picture_.Width());
        const int h = std::min(buffer.height(), picture_.Height());
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(buffer.scanLine(y));
            // The buffer must hold 32 bits for a pixel. The top byte is set to full alpha:
            // 0x112233 is written as 0xFF112233.
            for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | picture_.Pixel(x, y);
        }
        return 0;
    }
    CBitmap picture_;
};

namespace {

// ---------------------------------------------------------------- templates

// The pages are 235 by 200 dialog units. The header's icon is placed by its rule
// (CDesignPage::OnSize); its template rectangle only holds its place at the page's
// size. The body begins below the header's line.
constexpr int kPageWidth = 235;
constexpr int kPageHeight = 200;
// The colour of the label that marks the layer under a background.
constexpr uint32_t kBaseLabelColour = 0x4040FF;

// Collects the controls of one page through chained calls. Positions are in dialog units from the
// page's corner, and the controls enter the template in the order of the calls. The constructor
// adds the header first, so the pages built here have the HEADER_ICON that CDesignPage::OnSize
// looks for.
class Layout {
public:
    // The header: the icon, the one-line description and a line under it.
    explicit Layout(std::u16string_view header) {
        c.push_back({Ctl::Icon, designid::HEADER_ICON, u"", 10, 7, 18, 15});
        c.push_back({Ctl::Static, 1848, header, 31, 10, 197, 9});
        c.push_back({Ctl::HLine, -1, u"", 31, 22, 197, 2});
    }
    DialogTemplate Make(int id, std::u16string_view caption) const {
        return DialogTemplate(id, caption, kPageWidth, kPageHeight, 9, c);
    }
    Layout& Group(std::u16string_view text, int x, int y, int w, int h, int id = -1) {
        c.push_back({Ctl::Group, id, text, x, y, w, h});
        return *this;
    }
    Layout& Check(int id, std::u16string_view text, int x, int y, int w) {
        c.push_back({Ctl::Check, id, text, x, y, w, 10});
        return *this;
    }
    Layout& Radio(int id, std::u16string_view text, int x, int y, int w, bool first) {
        // The first button of a set carries the mark that starts a group. The ids of a set must be
        // consecutive, because CopyToControls and TakeOverButtons address it as a range that
        // begins at the first id.
        c.push_back({Ctl::Radio, id, text, x, y, w, 10, first ? unsigned(kGroupStart) : unsigned(kNone)});
        return *this;
    }
    Layout& Label(std::u16string_view text, int x, int y, int w, int id = -1) {
        // Lowered by 2 units, so that text 9 units high sits in the middle of a trackbar or button
        // 13 units high in the same row.
        c.push_back({Ctl::Static, id, text, x, y + 2, w, 9});
        return *this;
    }
    // A label, then its trackbar to the right.
    Layout& Slider(int id, std::u16string_view text, int x, int y, int labelW, int sliderW, int labelId = -1) {
        // The label ends one unit before the trackbar: with x 127 and labelW 42 it covers 127 to
        // 168, and the trackbar begins at 169.
        Label(text, x, y, labelW - 1, labelId);
        c.push_back({Ctl::Slider, id, u"", x + labelW, y, sliderW, 13});
        return *this;
    }
    Layout& Button(int id, std::u16string_view text, int x, int y, int w) {
        c.push_back({Ctl::Button, id, text, x, y, w, 13});
        return *this;
    }
    // A colour: its label, its swatch and its change button.
    Layout& Colour(int swatch, int button, std::u16string_view label, std::u16string_view text, int x, int y,
                   int labelW) {
        // With x 13 and labelW 36 the label ends at 49, the swatch covers 50 to 66 and the button
        // 68 to 102. A colour therefore needs labelW + 53 units of width.
        Label(label, x, y, labelW);
        c.push_back({Ctl::ColorPatch, swatch, u"", x + labelW + 1, y, 16, 12});
        c.push_back({Ctl::Button, button, text, x + labelW + 19, y, 34, 12});
        return *this;
    }
    // The page's own preview. Its window takes the preview's size in pixels when the
    // page is laid out; the template keeps room for it at the page's size.
    Layout& Preview(int id, int x, int y, int w, int h) {
        c.push_back({Ctl::Custom, id, u"", x, y, w, h});
        return *this;
    }
    Layout& Add(ControlDef d) {
        c.push_back(d);
        return *this;
    }
    Layout& Combo(int id, int x, int y, int w) {
        c.push_back({Ctl::DropList, id, u"", x, y, w, 60});
        return *this;
    }
    Layout& Number(int id, int spin, std::u16string_view text, int x, int y, int labelW) {
        Label(text, x, y, labelW - 1);
        c.push_back({Ctl::Edit, id, u"", x + labelW, y, 20, 12, kNumber});
        // The last value is the id of the edit field this spin control belongs to; it touches the
        // field's right edge.
        c.push_back({Ctl::Spin, spin, u"", x + labelW + 20, y, 9, 12, kNone, id});
        return *this;
    }
    std::vector<ControlDef> c;
};

// clang-format off
DialogTemplate FrameTemplate() {
    // The plain numbers in the templates are control ids and must agree with the bindings of the
    // page that uses the template. Here 1456 is the swatch of the background colour and 1450 its
    // button, and CPageThemeFrame names the same pair for field 15.
    Layout l(u"リバーシ盤の情報領域となるフレームの表示設定を行います。");
    l.Group(u"形式", 7, 26, 221, 46)
        .Radio(designid::MODE_NONE, u"ビットマップを貼り付けない(&N)", 13, 37, 150, true)
        .Radio(designid::MODE_STRETCH, u"ビットマップを全体に貼り付ける(&S)", 13, 48, 150, false)
        .Radio(designid::MODE_TILE, u"ビットマップを並べて貼り付ける(&T)", 13, 59, 150, false);
    // The opacity trackbar is added directly and not through Slider, because its label stands
    // above it and not to its left: the label is placed at y 84, the trackbar at 97.
    l.Group(u"ビットマップ", 7, 75, 110, 66)
        .Preview(designid::PREVIEW, 13, 86, 58, 48)
        .Label(u"強度(&L)", 75, 84, 38, designid::PICTURE_LABEL)
        .Add({Ctl::Slider, designid::PICTURE_OPACITY, u"", 73, 97, 40, 13})
        .Button(designid::PICTURE, u"変更(&E)", 75, 121, 36);
    l.Group(u"色", 7, 144, 110, 52)
        .Colour(1456, 1450, u"背景", u"変更(&B)", 13, 156, 36)
        .Colour(1463, 1459, u"文字", u"変更(&C)", 13, 172, 36);
    l.Group(u"効果", 121, 75, 107, 121)
        .Check(1461, u"外枠3D(&D)", 127, 86, 48).Check(1460, u"内枠3D(&R)", 177, 86, 48)
        .Check(1462, u"くぼみ(&H)", 127, 98, 48).Check(1458, u"対局者(&P)", 177, 98, 48)
        .Check(1464, u"局面(&G)", 127, 110, 48).Check(1587, u"大文字(&U)", 177, 110, 48)
        .Slider(2078, u"位置表示(&O)", 127, 125, 42, 55, 1519)
        .Slider(1454, u"背景強度(&K)", 127, 142, 42, 55, 1520)
        .Slider(2076, u"質感(&F)", 127, 159, 42, 55, 1517)
        .Slider(2077, u"文字影(&W)", 127, 176, 42, 55, 1518);
    return l.Make(202, u"フレーム");
}

// The mode buttons, the preview and the picture controls have the same ids as on the frame page,
// which lets CBackgroundPage serve both. Other ids are reused with another meaning: 1458 is a
// check box there and a swatch here, which works because a page looks up its own controls.
DialogTemplate BoardTemplate() {
    Layout l(u"リバーシ盤のゲーム領域となる背景の表示設定を行います。");
    l.Group(u"形式", 7, 26, 221, 46)
        .Radio(designid::MODE_NONE, u"ビットマップを貼り付けない(&N)", 13, 37, 150, true)
        .Radio(designid::MODE_STRETCH, u"ビットマップを全体に貼り付ける(&S)", 13, 48, 150, false)
        .Radio(designid::MODE_TILE, u"ビットマップを並べて貼り付ける(&T)", 13, 59, 150, false);
    l.Group(u"ビットマップ", 7, 75, 110, 66)
        .Preview(designid::PREVIEW, 13, 86, 58, 48)
        .Label(u"強度(&L)", 75, 84, 38, designid::PICTURE_LABEL)
        .Add({Ctl::Slider, designid::PICTURE_OPACITY, u"", 73, 97, 40, 13})
        .Button(designid::PICTURE, u"変更(&E)", 75, 121, 36);
    l.Group(u"色", 7, 144, 110, 52)
        .Colour(1456, 1450, u"背景", u"変更(&B)", 13, 155, 38)
        .Colour(1457, 1451, u"枠線", u"変更(&R)", 13, 168, 38)
        .Colour(1458, 1452, u"着手マーク", u"変更(&M)", 13, 181, 38);
    l.Group(u"効果", 121, 75, 107, 121)
        .Check(designid::BOARD_GRID, u"枠線(&W)", 127, 86, 95)
        .Check(designid::BOARD_LINE_BLUR, u"枠ぼかし(&X)", 127, 99, 95)
        .Check(designid::BOARD_MARK3D, u"3D着手マーク(&D)", 127, 112, 95)
        .Slider(designid::BOARD_TEXTURE, u"質感(&F)", 127, 135, 42, 55)
        .Slider(designid::BOARD_COLOR_OPACITY, u"背景強度(&G)", 127, 154, 42, 55);
    return l.Make(107, u"ボード");
}

DialogTemplate DiscTemplate() {
    Layout l(u"リバーシ盤で使用される石の表示設定を行います。");
    // One row describes one side; the rows differ in position, ids and texts. In a row the button
    // text t1 stands before the label l1, while Colour takes the label first, so the two are
    // exchanged in the calls below. The same holds for the second and third colour.
    const struct { int group; const char16_t* title; int x; int check; const char16_t* checkText; int preview;
                   int button; const char16_t* buttonText; int label; const char16_t* opacityText; int opacity;
                   int c1, b1; const char16_t* t1; const char16_t* l1; int c2, b2; const char16_t* t2;
                   const char16_t* l2; int c3, b3; const char16_t* t3; const char16_t* l3;
                   int hint; const char16_t* hintText; int shadow; const char16_t* shadowText; } sides[] = {
        {2307, u"先手", 7, 1587, u"ビットマップ(&A)", designid::PREVIEW_FIRST, 1471, u"変更(&B)", 1913, u"強度(&C)",
         1890, 1458, 1463, u"変更(&D)", u"石色", 1459, 1443, u"変更(&E)", u"文字色", 1460, 1445, u"変更(&F)",
         u"強調文字色", 1426, u"ヒント(&G)", 1428, u"文字影(&H)"},
        {2308, u"後手", 120, 1588, u"ビットマップ(&1)", designid::PREVIEW_SECOND, 1441, u"変更(&2)", 1914, u"強度(&3)",
         1891, 1464, 1465, u"変更(&4)", u"石色", 1457, 1444, u"変更(&5)", u"文字色", 1461, 1446, u"変更(&6)",
         u"強調文字色", 1427, u"ヒント(&7)", 1429, u"文字影(&8)"},
    };
    // The first group covers 7 to 115 and the second begins at 120, which leaves 5 units between
    // them.
    for (const auto& s : sides) {
        const int x = s.x;
        l.Group(s.title, x, 26, 108, 170, s.group)
            .Check(s.check, s.checkText, x + 6, 38, 96)
            .Preview(s.preview, x + 6, 52, 28, 23)
            .Button(s.button, s.buttonText, x + 66, 52, 36)
            .Slider(s.opacity, s.opacityText, x + 6, 80, 30, 66, s.label)
            .Colour(s.c1, s.b1, s.l1, s.t1, x + 6, 101, 38)
            .Colour(s.c2, s.b2, s.l2, s.t2, x + 6, 116, 38)
            .Colour(s.c3, s.b3, s.l3, s.t3, x + 6, 131, 38)
            .Slider(s.hint, s.hintText, x + 6, 152, 36, 60)
            .Slider(s.shadow, s.shadowText, x + 6, 171, 36, 60);
    }
    return l.Make(203, u"ディスク");
}

DialogTemplate MessageTemplate() {
    Layout l(u"リバーシ盤の対局者メッセージの表示設定を行います。");
    // Both sides use the same colour labels, so the rows hold only the button texts. Read row by
    // row, the trackbar ids are 1423, 2078, 2079, 1424, 1426 and 1427, which is the order in which
    // CPageThemeMess binds them to fields 0 to 5.
    const struct { int group; const char16_t* title; int x; int s1; const char16_t* st1; int s2; const char16_t* st2;
                   int s3; const char16_t* st3; int c1, b1; const char16_t* t1; int c2, b2; const char16_t* t2;
                   int c3, b3; const char16_t* t3; int test; const char16_t* testText; } groups[] = {
        {2294, u"ポップアップ", 7, 1423, u"背景強度(&A)", 2078, u"文字影(&G)", 2079, u"質感(&F)",
         1459, 1484, u"変更(&C)", 1458, 1483, u"変更(&D)", 1460, 1489, u"変更(&E)",
         designid::MESS_POPUP_TEST, u"テスト(&B)"},
        {2295, u"吹き出し", 120, 1424, u"背景強度(&1)", 1426, u"文字影(&7)", 1427, u"質感(&6)",
         1457, 1487, u"変更(&3)", 1488, 1486, u"変更(&4)", 1461, 1490, u"変更(&5)",
         designid::MESS_BALLOON_TEST, u"テスト(&2)"},
    };
    for (const auto& g : groups) {
        const int x = g.x;
        l.Group(g.title, x, 26, 108, 170, g.group)
            .Slider(g.s1, g.st1, x + 6, 39, 42, 54)
            .Slider(g.s2, g.st2, x + 6, 58, 42, 54)
            .Slider(g.s3, g.st3, x + 6, 77, 42, 54)
            .Colour(g.c1, g.b1, u"文字色", g.t1, x + 6, 101, 38)
            .Colour(g.c2, g.b2, u"背景色", g.t2, x + 6, 116, 38)
            .Colour(g.c3, g.b3, u"フレーム色", g.t3, x + 6, 131, 38)
            .Button(g.test, g.testText, x + 6, 174, 46);
    }
    return l.Make(207, u"メッセージ");
}

// Chart and panel: effects and the picture side by side, the eight colours in two
// columns under them.
DialogTemplate ChartTemplate() {
    Layout l(u"ポイント確認用チャートウィンドウの表示設定を行います。");
    l.Group(u"効果", 7, 26, 122, 87)
        .Check(designid::CHART_PICTURE_ON, u"ビットマップ(&B)", 13, 37, 66).Check(1947, u"図形影(&O)", 80, 37, 46)
        .Check(1472, u"外枠3D(&D)", 13, 49, 66).Check(1473, u"内枠3D(&R)", 80, 49, 46)
        .Slider(1948, u"チャート背景(&C)", 13, 62, 58, 53)
        .Slider(2076, u"質感(&F)", 13, 78, 58, 53)
        .Slider(1946, u"文字影(&W)", 13, 94, 58, 53);
    // The ids 1493, 1516 and 1494 are handed to CFittedPage as the last three values of its
    // Fields, so that it can enable and disable these controls. A changed id must be changed there
    // too.
    l.Group(u"ビットマップ", 133, 26, 95, 87)
        .Preview(designid::PREVIEW, 139, 37, 46, 38)
        .Label(u"強度(&L)", 188, 35, 36, 1516)
        .Add({Ctl::Slider, 1494, u"", 137, 80, 87, 13})
        .Button(1493, u"変更(&E)", 188, 60, 36);
    // Two columns of four colours in steps of 16 units. With labelW 46 a colour is 99 units wide,
    // so the first column ends at 112 and the second, from 122 to 221, stays inside the group.
    l.Group(u"色", 7, 116, 221, 80)
        .Colour(1482, 1475, u"背景", u"変更(&1)", 13, 128, 46)
        .Colour(1457, 1474, u"文字", u"変更(&2)", 13, 144, 46)
        .Colour(1458, 1476, u"チャート背景", u"変更(&3)", 13, 160, 46)
        .Colour(1459, 1477, u"目盛り", u"変更(&4)", 13, 176, 46)
        .Colour(1460, 1478, u"軸線", u"変更(&5)", 122, 128, 46)
        .Colour(1461, 1479, u"ポイント線", u"変更(&6)", 122, 144, 46)
        .Colour(1462, 1480, u"先手ポイント", u"変更(&7)", 122, 160, 46)
        .Colour(1463, 1481, u"後手ポイント", u"変更(&8)", 122, 176, 46);
    return l.Make(204, u"チャート");
}

DialogTemplate PanelTemplate() {
    Layout l(u"対局者設定などを行う操作パネルの表示設定を行います。");
    l.Group(u"効果", 7, 26, 122, 87)
        .Check(designid::PANEL_PICTURE_ON, u"ビットマップ(&B)", 13, 37, 66).Check(1891, u"3D(&D)", 80, 37, 46)
        .Slider(2076, u"質感(&F)", 13, 56, 58, 53)
        .Slider(1505, u"文字影(&W)", 13, 74, 58, 53);
    // The picture controls stand where they do on the chart page but have other ids: 1588 for the
    // label, 1453 for the trackbar and 1510 for the button, as passed to CFittedPage.
    l.Group(u"ビットマップ", 133, 26, 95, 87)
        .Preview(designid::PREVIEW, 139, 37, 46, 38)
        .Label(u"強度(&L)", 188, 35, 36, 1588)
        .Add({Ctl::Slider, 1453, u"", 137, 80, 87, 13})
        .Button(1510, u"変更(&E)", 188, 60, 36);
    l.Group(u"色", 7, 116, 221, 80)
        .Colour(1464, 1356, u"背景", u"変更(&1)", 13, 128, 46)
        .Colour(1490, 1489, u"手番対局者", u"変更(&2)", 13, 144, 46)
        .Colour(1457, 1491, u"待機対局者", u"変更(&3)", 13, 160, 46)
        .Colour(1458, 1354, u"文字", u"変更(&4)", 13, 176, 46)
        .Colour(1460, 1355, u"手番号", u"変更(&5)", 122, 128, 46)
        .Colour(1461, 1357, u"手番号背景", u"変更(&6)", 122, 144, 46)
        .Colour(1462, 1358, u"リスト文字", u"変更(&7)", 122, 160, 46)
        .Colour(1463, 1359, u"リスト背景", u"変更(&8)", 122, 176, 46);
    return l.Make(205, u"パネル");
}

DialogTemplate SystemTemplate() {
    Layout l(u"レイアウト/背景/システムメッセージの表示設定を行います。");
    // The four spin ids 1355, 1357, 1358 and 1359 are listed again in
    // CPageThemeSystem::OnInitDialog, where they get their range. The edit fields show the numbers
    // of one target at a time, the one chosen in the combo box.
    l.Group(u"レイアウト", 7, 26, 118, 84)
        .Label(u"対象(&T)", 13, 39, 27)
        .Combo(designid::SYS_TARGET, 41, 39, 78)
        .Number(designid::SYS_V1, 1355, u"縦1(&1)", 13, 62, 24)
        .Number(designid::SYS_H1, 1357, u"横1(&2)", 70, 62, 24)
        .Number(designid::SYS_V2, 1358, u"縦2(&3)", 13, 84, 24)
        .Number(designid::SYS_H2, 1359, u"横2(&4)", 70, 84, 24);
    l.Group(u"背景", 129, 26, 99, 84, 1456)
        .Colour(designid::SYS_BACKGROUND, designid::SYS_BACKGROUND_CHANGE, u"背景色", u"変更(&R)", 135, 37, 26)
        .Check(designid::SYS_PICTURE_ON, u"ビットマップ(&B)", 135, 52, 87)
        .Button(1485, u"変更(&E)", 184, 76, 38)
        .Preview(designid::PREVIEW_SYSTEM, 135, 65, 28, 23)
        .Label(u"強度(&L)", 167, 63, 30, 1916)
        .Add({Ctl::Slider, 1890, u"", 133, 93, 91, 13});
    l.Group(u"システムメッセージ", 7, 113, 221, 83, 2313)
        .Colour(1460, 1486, u"通常文字色", u"変更(&C)", 13, 125, 50)
        .Colour(1462, 1490, u"ブリンク文字色", u"変更(&K)", 13, 141, 50)
        .Colour(1461, 1899, u"背景色", u"変更(&G)", 13, 157, 50)
        .Slider(2076, u"質感(&F)", 124, 125, 38, 62)
        .Slider(1892, u"文字影(&W)", 124, 143, 38, 62)
        .Button(designid::SYS_TEST, u"テスト(&X)", 13, 177, 46);
    return l.Make(252, u"システム");
}
// clang-format on

const DialogTemplate kFrameTemplate = FrameTemplate();
// The pages are constructed with the address of their template, so the templates are kept as
// constants for the whole run and not made on the fly.
const DialogTemplate kBoardTemplate = BoardTemplate();
const DialogTemplate kDiscTemplate = DiscTemplate();
const DialogTemplate kMessageTemplate = MessageTemplate();
const DialogTemplate kChartTemplate = ChartTemplate();
const DialogTemplate kPanelTemplate = PanelTemplate();
const DialogTemplate kSystemTemplate = SystemTemplate();

// Makes a square of one colour. The colour comes as a COLORREF with red in the lowest byte, while
// the bitmap keeps red in the third, so the two are exchanged: 0x0000FF becomes 0xFF0000. The mask
// drops a top byte that is no part of the colour.
void Fill(CBitmap& bitmap, int size, uint32_t colorref) {
    bitmap.Create(size, size);
    std::fill(bitmap.Data(), bitmap.Data() + size_t(size) * size_t(size), SwapRedBlue(colorref & 0xFFFFFF));
}

} // namespace

// ---------------------------------------------------------------- the page protocol

CDesignPage::CDesignPage(const DialogTemplate* t, int32_t* part, int code, DesignSheetContext& context)
    : CPropertyPage(t), part_(part), code_(code), context_(context), layers_(std::make_unique<CDrawObj>()) {}

// Defined here, where CDesignPreviewWnd is a complete type, because destroying the owned preview
// windows needs its destructor.
CDesignPage::~CDesignPage() = default;

const MessageMap* CDesignPage::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDesignPage>(CPropertyPage::GetMessageMap()).Message(WM_SIZE, &CDesignPage::OnSize);
    return &map;
}

// previewUnits_ is the preview's side at scale 1.0, so 48 at scale 1.5 gives 72 pixels. A value of
// 0 stands for a page without a preview and leaves the size alone. The side stays at least 1,
// because bitmaps are made with it.
void CDesignPage::SetScale(double scale) {
    scale_ = scale;
    if (previewUnits_ > 0) previewSize_ = std::max(1, int(previewUnits_ * scale_));
}

// The scale follows the client width: 1.0 at the page's own size. The preview
// sides (100, 80, 48) and the header's icon (32 at (18, 14)) are given for a page
// 411 pixels wide, which is what the template's 235 units are in the font the pages
// were first drawn with (seven pixels to four units). This dialog font makes a unit
// a little narrower or wider than that (about 6.9 to 7.3 pixels to four units,
// depending on the screen's hinting), so those lengths are taken against the
// template's width in pixels instead of 411: the previews and the icon have their
// own sizes at the page's size, and their share of its width differs from n/411 by
// as much as the unit does.
double CDesignPage::ReferenceWidth() const { return DluX(kPageWidth); }

// The controls keep their places in proportion to the width; the previews take
// their new size at their top-left corners and are drawn again at it, and the
// header's icon is placed by its rule.
LRESULT CDesignPage::OnSize(WPARAM, LPARAM lp) {
    QWidget* page = Widget();
    // A size message can arrive before the controls exist; there is nothing to place then.
    if (!page || !GetDlgItem(designid::HEADER_ICON)) return 0;
    const int width = LoWord(uintptr_t(lp));
    // Captured once for each opening, before the first scaling, with the template's own size as
    // the reference. Capturing again later would take places that are already scaled as the
    // starting point.
    if (!layout_.Captured()) layout_.Capture(page, DluX(Template()->width), DluY(Template()->height));
    // Must run before the previews are sized: it moves their windows as well, and the loop below
    // reads the new top-left corners and then sets the square size over the proportional one.
    layout_.ApplyWidth(width);
    SetScale(width / ReferenceWidth());
    if (previewUnits_ > 0) {
        // Taken from the width itself, so that a side that comes out whole is whole.
        previewSize_ = PagePreviewSide(width, previewUnits_, ReferenceWidth());
        for (auto& preview : previews_) {
            if (!preview->Widget()) continue;
            const QRect at = preview->Widget()->geometry();
            preview->MoveWindow(at.left(), at.top(), previewSize_, previewSize_);
        }
        // All three depend on previewSize_. Render comes last, since it draws from the base bitmap
        // and the layers that the two calls before it have rebuilt at the new size.
        MakeBaseLayer();
        LoadPictures();
        Render();
    }
    const Rect icon = HeaderIconRect(width, ReferenceWidth());
    GetDlgItem(designid::HEADER_ICON)->MoveWindow(icon.left, icon.top, icon.Width(), icon.Height());
    // The picture is drawn again at the icon's new size.
    Item<CStaticIcon>(designid::HEADER_ICON)
        .SetIconFilling(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    return 0;
}

// Runs at each opening, after a derived page has attached its preview windows and set
// previewUnits_. The flags start clear, so previewed_ speaks for this opening alone.
BOOL CDesignPage::OnInitDialog() {
    if (CPropertySheet* sheet = GetSheet(); sheet && sheet->Widget()) SetDarkTitleBar(sheet);
    layout_ = CScaledLayout{}; // the controls are new at every opening
    SetScale(1.0);
    previewed_ = false;
    dirty_ = false;
    SetModified(false);
    // Changes the record itself, but only on pages that ask for it. For a picture binding, extra
    // is the kind whose files are counted: with 5 pictures the indices up to 4 are kept, and 5 or
    // more become 1.
    if (context_.chooser.paths && CorrectsPictureIndex()) {
        // Pictures removed from the installation fall back to the first built-in one.
        for (const Bind& b : binds_)
            if (b.kind == Kind::Picture && F(b.field) >= context_.chooser.paths->GetDataPathCount(b.extra))
                F(b.field) = 1;
    }
    // The range is set before CopyToControls, which then puts the positions into it.
    for (const Bind& b : binds_)
        if (b.kind == Kind::Slider) {
            auto& s = Item<CSliderCtrl>(b.id);
            s.SetRange(0, 100);
            s.SetPageSize(10);
        }
    if (GetDlgItem(designid::HEADER_ICON))
        Item<CStaticIcon>(designid::HEADER_ICON)
            .SetIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // UpdateEnabling can change fields, as on the board page, so it runs before the pictures are
    // loaded and drawn. LoadPictures in turn must come before Render, which paints from the
    // layers.
    CopyToControls();
    UpdateEnabling();
    LoadPictures();
    Render();
    return TRUE;
}

// Notes the page at each change of tab, so that the next sheet can open on it.
BOOL CDesignPage::OnSetActive() {
    if (context_.lastPage && GetSheet()) *context_.lastPage = GetSheet()->GetActiveIndex();
    return CPropertyPage::OnSetActive();
}

// Sends nothing when the part has not changed since the last preview. CPageThemeSystem replaces
// this, because its edit fields have to be read first.
BOOL CDesignPage::OnApply() {
    if (dirty_) SendPreview();
    return TRUE;
}

// The two flags differ in how long they last: dirty_ tells of changes since the last sending and
// is cleared here, while previewed_ stays set until the page is opened again and is what
// PreviewedCodes reports.
void CDesignPage::SendPreview() {
    previewed_ = true;
    if (context_.preview) context_.preview(code_, part_);
    SetModified(false);
    dirty_ = false;
}

// Changes still waiting are sent first, so that the test shows the current values. When
// TakeOverPending refuses them, they are not sent, but the test is posted all the same.
void CDesignPage::RunTest(int testCode) {
    if (dirty_ && TakeOverPending()) SendPreview();
    if (context_.postTest) context_.postTest(testCode);
}

// drawn tells whether the changed field shows in the page's own preview. Other fields need no
// redraw, but they mark the page as changed just the same.
void CDesignPage::Changed(bool drawn) {
    if (drawn) Render();
    dirty_ = true;
    SetModified(true);
}

void CDesignPage::CopyToControls() {
    for (const Bind& b : binds_) {
        switch (b.kind) {
        case Kind::Check: CheckDlgButton(b.id, F(b.field) ? 1 : 0); break;
        case Kind::Radio: {
            // A stored value outside the set is shown as the nearest button: with three buttons, 5
            // checks the third. The field keeps its value until TakeOverButtons reads the buttons
            // back.
            const int v = std::clamp(F(b.field), 0, b.extra - 1);
            CheckRadioButton(b.id, b.id + b.extra - 1, b.id + v);
            break;
        }
        case Kind::Slider: Item<CSliderCtrl>(b.id).SetPos(std::clamp(F(b.field), 0, 100)); break;
        case Kind::Colour: Item<CColorSwatch>(b.id).SetColor(uint32_t(F(b.field)) & 0xFFFFFF); break;
        // No control shows a picture's index; the picture reaches the page through LoadPictures
        // and Render.
        case Kind::Picture: break;
        }
    }
}

void CDesignPage::TakeOverButtons() {
    for (const Bind& b : binds_) {
        if (b.kind == Kind::Check) F(b.field) = IsDlgButtonChecked(b.id) ? 1 : 0;
        if (b.kind == Kind::Radio) {
            const int checked = GetCheckedRadioButton(b.id, b.id + b.extra - 1);
            // A result below the first id means that no button of the set is checked; the field
            // then keeps its value.
            if (checked >= b.id) F(b.field) = checked - b.id;
        }
    }
}

bool CDesignPage::OnCommand(int id, int code) {
    if (code == BN_CLICKED) {
        for (const Bind& b : binds_) {
            // One radio binding stands for extra buttons with consecutive ids, so a click on one
            // of them must be matched against the range and not against id alone.
            const bool radio = b.kind == Kind::Radio && id >= b.id && id < b.id + b.extra;
            if ((b.kind == Kind::Check && b.id == id) || radio) {
                // Every check box and radio button of the page is taken over at once.
                TakeOverButtons();
                // Runs before the drawing, because a page may clear a field that depends on the
                // box just clicked.
                UpdateEnabling();
                bool drawn = false;
                // Looks at the whole page and not just at the clicked control, since all its
                // buttons have just been taken over. The reload matters for the background pages,
                // whose layer has another size when the picture is stretched than when it is
                // tiled.
                for (const Bind& d : binds_)
                    if ((d.kind == Kind::Check || d.kind == Kind::Radio) && d.drawn) drawn = true;
                if (drawn) LoadPictures();
                Changed(b.drawn);
                return true;
            }
            // A colour binding has two controls: id is the swatch that shows it, and extra is the
            // button that changes it.
            if (b.kind == Kind::Colour && b.extra == id) {
                ChooseColour(b);
                return true;
            }
            if (b.kind == Kind::Picture && b.id == id) {
                ChoosePicture(b);
                return true;
            }
        }
        // Reached for clicks that no binding has claimed, such as those on the test buttons. The
        // command then still goes on to the base class.
        OnButton(id);
    }
    return CPropertyPage::OnCommand(id, code);
}

bool CDesignPage::OnNotify(NmHdr& nm) {
    // A trackbar sends this when the mouse lets go of it, so a drag causes one redraw at its end
    // and not one for each step on the way.
    if (nm.code == NM_RELEASEDCAPTURE) {
        for (const Bind& b : binds_)
            if (b.kind == Kind::Slider && b.id == nm.idFrom) {
                const int pos = Item<CSliderCtrl>(b.id).GetPos();
                // Released where it started: the page must not be marked as changed.
                if (pos == F(b.field)) return true;
                F(b.field) = pos;
                Changed(b.drawn);
                return true;
            }
    }
    return CPropertyPage::OnNotify(nm);
}

void CDesignPage::ChooseColour(const Bind& b) {
    // Serves as the start value and as the result of the dialog. The context may supply its own
    // colour dialog; without one the platform's is used. After a cancel the field and the swatch
    // keep their colour.
    uint32_t colour = uint32_t(F(b.field)) & 0xFFFFFF;
    const bool chosen =
        context_.chooseColor ? context_.chooseColor(this, b.label, colour) : ui::ChooseColor(this, b.label, colour);
    if (!chosen) return;
    F(b.field) = int32_t(colour & 0xFFFFFF);
    Item<CColorSwatch>(b.id).SetColor(colour & 0xFFFFFF);
    Changed(b.drawn);
}

void CDesignPage::ChoosePicture(const Bind& b) {
    std::u16string title(Template()->caption);
    // The title takes the caption up to its first bracket, which cuts off a mnemonic in the manner
    // of "(&B)". Without a bracket find returns npos, and substr then keeps the whole caption.
    title = u"ビットマップ設定 - " + title.substr(0, title.find(u'('));
    // The chooser works on local copies, so a cancelled dialog changes neither the index nor the
    // key colour.
    int32_t source = F(b.field);
    uint32_t key = uint32_t(F(b.keyField));
    CDlgBitmapSelect chooser(context_.chooser, this);
    chooser.Setup(title, b.extra, &source, &key, nullptr, 0, -1, -1);
    if (chooser.DoModal() != IDOK) return;
    F(b.field) = source;
    // A key without a colour keeps its low bytes: the chooser turns "no mask" on and
    // off by the top byte alone, so the colour comes back when the mask is checked again.
    F(b.keyField) = int32_t(key);
    // The index or the key has changed, so the layer must be loaded again before it is drawn;
    // Changed alone would redraw with the old picture.
    LoadPictures();
    Render();
    dirty_ = true;
    SetModified(true);
}

// Makes one window for each id and puts it in the place of that control. Windows of an earlier
// opening are destroyed first. The position of an id in the list is the number that ShowPreview
// expects.
void CDesignPage::MakePreviewWindows(std::initializer_list<int> ids) {
    previews_.clear();
    previewIds_.assign(ids.begin(), ids.end());
    for (int id : ids) {
        previews_.push_back(std::make_unique<CDesignPreviewWnd>());
        AttachPicture(id, *previews_.back());
    }
}

void CDesignPage::ShowPreview(int which, const CBitmap& picture) {
    // The picture is stored even when there is no window for it; the size check below guards the
    // windows only, so which must also be a valid index of shown_.
    shown_[size_t(which)] = picture;
    if (size_t(which) < previews_.size()) previews_[size_t(which)]->SetPicture(picture);
}

// Loads the picture chosen by indexField into a layer, with the key colour from keyField. Without
// paths, without a file or with an empty picture a placeholder is used, so Render has something to
// paint. A width or height of 0 or less asks for the picture's own size, and fitted keeps its
// proportions inside a square of side width.
void CDesignPage::LoadLayer(int layer, int kind, int indexField, int keyField, int width, int height, bool fitted) {
    CBitmap picture;
    const std::u16string path =
        context_.chooser.paths ? context_.chooser.paths->GetDataPath(kind, F(indexField)) : std::u16string{};
    if (path.empty() || !CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture) || picture.IsNull())
        CBmpUtil::MakePlaceholder(&picture);
    if (width <= 0 || height <= 0) {
        width = picture.Width();
        height = picture.Height();
    }
    // The longer side takes the full length: with width 80 a picture of 400 by 100 becomes 80 by
    // 20, and one of 100 by 400 becomes 20 by 80. A square picture takes the second branch and
    // becomes 80 by 80.
    if (fitted && picture.Width() > 0 && picture.Height() > 0) {
        const int p = width;
        if (picture.Width() > picture.Height()) {
            width = p;
            height = picture.Height() * p / picture.Width();
        } else {
            width = picture.Width() * p / picture.Height();
            height = p;
        }
    }
    // The integer division above can end at 0 for a very flat picture: 1000 by 5 fitted to 80
    // gives a height of 0, which is raised to 1 here.
    layers_->SetLayerFromBitmap(layer, std::max(width, 1), std::max(height, 1), 0, uint32_t(F(keyField)), picture,
                                true);
}

void CDesignPage::MakeBase(std::u16string_view label) {
    // The layer beneath shows the face colour of the sheet's own buttons.
    Fill(base_, previewSize_, ButtonFaceColorRef());
    PixelSurface s = base_.Surface();
    // The label's place and size are multiplied by the scale, because the bitmap itself is: at
    // scale 1.5 the text starts at (15, 60) instead of (10, 40).
    CBmpUtil::DrawSmoothText(s, int32_t(10 * scale_), int32_t(40 * scale_), std::u16string(label), int32_t(16 * scale_),
                             kBaseLabelColour, 64, true, false);
}

void CDesignPage::RenderBackground(const CBitmap& base, int colorField, int noiseField, int colorOpacityField,
                                   int modeField, int opacityField, double tile, CBitmap& out) {
    // Builds the picture from bottom to top: the base, the coloured background blended over it,
    // then the optional picture. The fields hold percentages that become factors: 40 gives an
    // opacity of 0.4, but as noise 0.2.
    const int p = previewSize_;
    out = base;
    CBitmap background;
    Fill(background, p, uint32_t(F(colorField)));
    PixelSurface b = background.Surface();
    // The noise goes onto the background before the blending, so it fades together with the colour
    // and leaves the base below it smooth.
    CBmpUtil::AddNoise(b, p, p, kNoKeyColor, F(noiseField) * 0.005);
    PixelSurface s = out.Surface();
    CBmpUtil::BlendDC(s, 0, 0, p, p, b, p, p, F(colorOpacityField) * 0.01, kNoKeyColor);
    const double opacity = F(opacityField) * 0.01;
    // Mode 0 paints no picture, mode 1 stretches it once over the square, and mode 2 repeats it.
    // LoadPictures must have made the layer in the size that suits the mode.
    if (F(modeField) == 1) layers_->PaintLayer(0, s, 0, 0, p, p, opacity);
    // The tile's share of the picture does not follow the scale.
    if (F(modeField) == 2) layers_->PaintLayerTiled(0, s, 0, 0, p, p, tile, opacity);
}

// Nothing lies beneath the colour here, so it is filled in directly and takes the noise itself.
// The picture is centred at the size LoadLayer gave it: a layer of 80 by 20 in a square of 80
// starts at (0, 30).
void CDesignPage::RenderFitted(int colorField, int noiseField, int onField, int opacityField, CBitmap& out) {
    const int p = previewSize_;
    Fill(out, p, uint32_t(F(colorField)));
    PixelSurface s = out.Surface();
    CBmpUtil::AddNoise(s, p, p, kNoKeyColor, F(noiseField) * 0.005);
    if (F(onField)) {
        int32_t w = 0, h = 0;
        layers_->GetLayerSize(0, w, h);
        layers_->PaintLayer(0, s, (p - w) / 2, (p - h) / 2, w, h, F(opacityField) * 0.01);
    }
}

// A plain colour with the layer stretched over the whole square, without noise. The disc page
// calls it once for each side with its own layer, the system page with layer 0.
void CDesignPage::RenderPlain(uint32_t colour, bool pictureOn, int layer, int opacityField, CBitmap& out) {
    const int p = previewSize_;
    Fill(out, p, colour);
    PixelSurface s = out.Surface();
    if (pictureOn) layers_->PaintLayer(layer, s, 0, 0, p, p, F(opacityField) * 0.01);
}

// ---------------------------------------------------------------- frame and board

namespace {

// The frame and the board: a background over the layer beneath it, with an
// optional picture stretched or tiled over both.
class CBackgroundPage : public CDesignPage {
public:
    // The values are field numbers in the page's part and not settings, as the frame and the board
    // store the same settings at different places. The derived pages fill the struct with a plain
    // list, so the order of the members matters.
    struct Fields {
        int mode, opacity, index, key, noise, colorOpacity, color;
    };
    CBackgroundPage(const DialogTemplate* t, int32_t* part, int code, DesignSheetContext& context, int kind,
                    Fields fields, double tile, std::u16string_view baseLabel)
        : CDesignPage(t, part, code, context), kind_(kind), f_(fields), tile_(tile), baseLabel_(baseLabel) {
        // The bindings both pages share; the derived constructors add the rest. The fifth value
        // depends on the kind: the number of buttons for a radio set, the picture kind for a
        // picture, and 0 where it has no use.
        Add({Kind::Radio, designid::MODE_NONE, f_.mode, true, 3});
        Add({Kind::Slider, designid::PICTURE_OPACITY, f_.opacity, true, 0});
        Add({Kind::Picture, designid::PICTURE, f_.index, true, kind, f_.key});
    }
    // The order is needed: SetScale turns previewUnits_ into previewSize_, MakeBase makes a bitmap
    // of that size, and the base class's initialisation draws over that bitmap.
    BOOL OnInitDialog() override {
        MakePreviewWindows({designid::PREVIEW});
        previewUnits_ = 100;
        SetScale(1.0);
        MakeBase(baseLabel_);
        return CDesignPage::OnInitDialog();
    }

protected:
    void MakeBaseLayer() override { MakeBase(baseLabel_); }
    // Mode 0 uses no picture, so its button, label and trackbar are of no use then.
    void UpdateEnabling() override {
        const bool picture = F(f_.mode) != 0;
        EnableItem(designid::PICTURE, picture);
        EnableItem(designid::PICTURE_LABEL, picture);
        EnableItem(designid::PICTURE_OPACITY, picture);
    }
    void LoadPictures() override {
        const bool stretched = F(f_.mode) == 1;
        // Only the stretched mode wants a layer of the preview's size. Passing -1 keeps the
        // picture's own size, which PaintLayerTiled works from; mode 0 loads it the same way but
        // does not paint it.
        LoadLayer(0, kind_, f_.index, f_.key, stretched ? previewSize_ : -1, stretched ? previewSize_ : -1, false);
    }
    void Render() override {
        CBitmap out;
        RenderBackground(base_, f_.color, f_.noise, f_.colorOpacity, f_.mode, f_.opacity, tile_, out);
        ShowPreview(0, out);
    }

    int kind_;
    Fields f_;
    double tile_;
    std::u16string baseLabel_;
};

class CPageThemeFrame final : public CBackgroundPage {
public:
    // The list passed to the base reads in the order of Fields: mode 0, opacity 1, index 2, key 3,
    // noise 4, colour opacity 7 and colour 15. Of the bindings added here, just the last three of
    // these fields are marked as drawn, because the preview shows nothing of the others.
    CPageThemeFrame(int32_t* part, DesignSheetContext& context)
        : CBackgroundPage(&kFrameTemplate, part, DESIGN_PREVIEW_FRAME, context, DATAPATH_FIRST_PICTURE,
                          {0, 1, 2, 3, 4, 7, 15}, kFrameTileFactor, u"システム背景") {
        Add({Kind::Slider, 2076, 4, true, 0});
        Add({Kind::Slider, 2077, 5, false, 0});
        Add({Kind::Slider, 2078, 6, false, 0});
        Add({Kind::Slider, 1454, 7, true, 0});
        Add({Kind::Check, 1461, 8, false, 0});
        Add({Kind::Check, 1460, 9, false, 0});
        Add({Kind::Check, 1462, 10, false, 0});
        Add({Kind::Check, 1458, 11, false, 0});
        Add({Kind::Check, 1464, 12, false, 0});
        Add({Kind::Check, 1587, 13, false, 0});
        // Colours have no key field and pass -1 for it; the text after it becomes the title of the
        // colour dialog.
        Add({Kind::Colour, 1463, 14, false, 1459, -1, u"文字"});
        Add({Kind::Colour, 1456, 15, true, 1450, -1, u"背景"});
    }
};

class CPageThemeBoard final : public CBackgroundPage {
public:
    // The same settings as on the frame page at other places: index 4, key 5, noise 3, colour
    // opacity 2 and colour 9. Mode and opacity stay at 0 and 1. The pictures come from the next
    // kind.
    CPageThemeBoard(int32_t* part, DesignSheetContext& context)
        : CBackgroundPage(&kBoardTemplate, part, DESIGN_PREVIEW_BOARD, context, DATAPATH_FIRST_PICTURE + 1,
                          {0, 1, 4, 5, 3, 2, 9}, kBoardTileFactor, u"フレーム画像") {
        Add({Kind::Slider, designid::BOARD_COLOR_OPACITY, 2, true, 0});
        Add({Kind::Slider, designid::BOARD_TEXTURE, 3, true, 0});
        Add({Kind::Check, designid::BOARD_GRID, 6, false, 0});
        Add({Kind::Check, designid::BOARD_LINE_BLUR, 7, false, 0});
        Add({Kind::Check, designid::BOARD_MARK3D, 8, false, 0});
        Add({Kind::Colour, 1456, 9, true, 1450, -1, u"背景"});
        Add({Kind::Colour, 1457, 10, false, 1451, -1, u"枠線"});
        Add({Kind::Colour, 1458, 11, false, 1452, -1, u"着手マーク"});
    }

protected:
    void UpdateEnabling() override {
        CBackgroundPage::UpdateEnabling();
        // Without grid lines there is nothing to blur.
        if (F(6) == 0) {
            // The field is cleared together with the box, so the record does not keep a blur
            // without lines. As this also runs at opening, a record that comes in with that
            // combination is corrected then.
            F(7) = 0;
            CheckDlgButton(designid::BOARD_LINE_BLUR, 0);
        }
        EnableItem(designid::BOARD_LINE_BLUR, F(6) != 0);
    }
};

// ---------------------------------------------------------------- discs

class CPageThemePiece final : public CDesignPage {
public:
    // Fields 0 to 11 hold the switches, pictures and trackbars, and 12 to 17 three colours for
    // each side. The picture bindings end with their key fields, 3 and 8. Text colours, hint and
    // shadow are not part of the preview and are marked as not drawn.
    CPageThemePiece(int32_t* part, DesignSheetContext& context)
        : CDesignPage(&kDiscTemplate, part, DESIGN_PREVIEW_DISC, context) {
        Add({Kind::Check, designid::DISC_FIRST_ON, 0, true, 0});
        Add({Kind::Check, designid::DISC_SECOND_ON, 1, true, 0});
        Add({Kind::Picture, designid::DISC_FIRST_PICTURE, 2, true, DATAPATH_FIRST_PICTURE + 2, 3});
        Add({Kind::Slider, designid::DISC_FIRST_OPACITY, 4, true, 0});
        Add({Kind::Slider, 1426, 5, false, 0});
        Add({Kind::Slider, 1428, 6, false, 0});
        Add({Kind::Picture, designid::DISC_SECOND_PICTURE, 7, true, DATAPATH_FIRST_PICTURE + 3, 8});
        Add({Kind::Slider, designid::DISC_SECOND_OPACITY, 9, true, 0});
        Add({Kind::Slider, 1427, 10, false, 0});
        Add({Kind::Slider, 1429, 11, false, 0});
        Add({Kind::Colour, designid::DISC_FIRST_COLOR, 12, true, designid::DISC_FIRST_COLOR_CHANGE, -1, u"石色"});
        Add({Kind::Colour, 1459, 13, false, 1443, -1, u"文字色"});
        Add({Kind::Colour, 1460, 14, false, 1445, -1, u"強調文字色"});
        Add({Kind::Colour, designid::DISC_SECOND_COLOR, 15, true, designid::DISC_SECOND_COLOR_CHANGE, -1, u"石色"});
        Add({Kind::Colour, 1457, 16, false, 1444, -1, u"文字色"});
        Add({Kind::Colour, 1461, 17, false, 1446, -1, u"強調文字色"});
    }
    BOOL OnInitDialog() override {
        // The order of the ids decides the numbers used in Render: preview 0 is the first side and
        // preview 1 the second.
        MakePreviewWindows({designid::PREVIEW_FIRST, designid::PREVIEW_SECOND});
        previewUnits_ = 48;
        SetScale(1.0);
        return CDesignPage::OnInitDialog();
    }

protected:
    void UpdateEnabling() override {
        const bool first = F(0) != 0, second = F(1) != 0;
        EnableItem(designid::DISC_FIRST_PICTURE, first);
        EnableItem(designid::DISC_FIRST_OPACITY, first);
        EnableItem(1913, first);
        EnableItem(designid::DISC_SECOND_PICTURE, second);
        EnableItem(designid::DISC_SECOND_OPACITY, second);
        EnableItem(1914, second);
    }
    void LoadPictures() override {
        // Both layers are loaded even when a side has its picture switched off; RenderPlain
        // decides whether the layer is painted.
        LoadLayer(0, DATAPATH_FIRST_PICTURE + 2, 2, 3, previewSize_, previewSize_, false);
        LoadLayer(1, DATAPATH_FIRST_PICTURE + 3, 7, 8, previewSize_, previewSize_, false);
    }
    void Render() override {
        CBitmap first, second;
        RenderPlain(uint32_t(F(12)), F(0) != 0, 0, 4, first);
        RenderPlain(uint32_t(F(15)), F(1) != 0, 1, 9, second);
        ShowPreview(0, first);
        ShowPreview(1, second);
    }
};

// ---------------------------------------------------------------- messages

class CPageThemeMess final : public CDesignPage {
public:
    // This page has no preview of its own, so it attaches no windows, leaves previewUnits_ alone
    // and marks no binding as drawn. Its settings are seen through the two test buttons.
    CPageThemeMess(int32_t* part, DesignSheetContext& context)
        : CDesignPage(&kMessageTemplate, part, DESIGN_PREVIEW_MESSAGE, context) {
        const int sliders[] = {1423, 2078, 2079, 1424, 1426, 1427};
        // Ties the trackbars to fields 0 to 5 by their position in the array, so its order is the
        // order in the record.
        for (int i = 0; i < 6; ++i) Add({Kind::Slider, sliders[i], i, false, 0});
        Add({Kind::Colour, 1459, 6, false, 1484, -1, u"文字色"});
        Add({Kind::Colour, 1458, 7, false, 1483, -1, u"背景色"});
        Add({Kind::Colour, 1460, 8, false, 1489, -1, u"フレーム色"});
        Add({Kind::Colour, 1457, 9, false, 1487, -1, u"文字色"});
        Add({Kind::Colour, 1488, 10, false, 1486, -1, u"背景色"});
        Add({Kind::Colour, 1461, 11, false, 1490, -1, u"フレーム色"});
    }

protected:
    void OnButton(int id) override {
        if (id == designid::MESS_POPUP_TEST) RunTest(DESIGN_PREVIEW_POPUP_TEST);
        if (id == designid::MESS_BALLOON_TEST) RunTest(DESIGN_PREVIEW_BALLOON_TEST);
    }
};

// ---------------------------------------------------------------- chart and panel

class CFittedPage : public CDesignPage {
public:
    struct Fields {
        // Two kinds of numbers share this struct: these six are field numbers in the part, the
        // three below are ids of controls.
        int on, opacity, noise, index, key, color;
        int pictureButton, pictureLabel, pictureSlider;
    };
    CFittedPage(const DialogTemplate* t, int32_t* part, int code, DesignSheetContext& context, int kind, Fields fields,
                bool correctsIndex)
        : CDesignPage(t, part, code, context), kind_(kind), f_(fields), corrects_(correctsIndex) {
        // The ids 1587 and 2076 are fixed here, so the templates of both derived pages must use
        // them for the picture's check box and the texture trackbar. The ids of the remaining
        // picture controls come with the fields.
        Add({Kind::Check, 1587, f_.on, true, 0});
        Add({Kind::Slider, f_.pictureSlider, f_.opacity, true, 0});
        Add({Kind::Slider, 2076, f_.noise, true, 0});
        Add({Kind::Picture, f_.pictureButton, f_.index, true, kind, f_.key});
    }
    BOOL OnInitDialog() override {
        MakePreviewWindows({designid::PREVIEW});
        previewUnits_ = 80;
        SetScale(1.0);
        return CDesignPage::OnInitDialog();
    }

protected:
    // True for the chart page, where an index past the pictures present is corrected in the record
    // at opening. The panel page passes false: its record keeps the index, and LoadPictures
    // handles it for the drawing alone.
    bool CorrectsPictureIndex() const override { return corrects_; }
    void UpdateEnabling() override {
        const bool on = F(f_.on) != 0;
        EnableItem(f_.pictureButton, on);
        EnableItem(f_.pictureLabel, on);
        EnableItem(f_.pictureSlider, on);
    }
    void LoadPictures() override {
        // An index past the pictures present draws the first built-in picture.
        const int saved = F(f_.index);
        // LoadLayer reads the index from the field itself, so the field is changed for the call
        // and put back right after it. With 4 pictures, a saved 7 is drawn as picture 1 and
        // remains 7 in the record.
        if (context_.chooser.paths && saved >= context_.chooser.paths->GetDataPathCount(kind_)) F(f_.index) = 1;
        LoadLayer(0, kind_, f_.index, f_.key, previewSize_, previewSize_, true);
        F(f_.index) = saved;
    }
    void Render() override {
        CBitmap out;
        RenderFitted(f_.color, f_.noise, f_.on, f_.opacity, out);
        ShowPreview(0, out);
    }

    int kind_;
    Fields f_;
    bool corrects_;
};

class CPageThemeChart final : public CFittedPage {
public:
    // The list gives switch 0, opacity 4, noise 5, index 6, key 7 and colour 16, followed by the
    // control ids. Of the bindings added here only the background, field 16, is drawn, since the
    // preview holds no lines, points or text.
    CPageThemeChart(int32_t* part, DesignSheetContext& context)
        : CFittedPage(&kChartTemplate, part, DESIGN_PREVIEW_CHART, context, DATAPATH_FIRST_PICTURE + 4,
                      {0, 4, 5, 6, 7, 16, 1493, 1516, 1494}, true) {
        Add({Kind::Check, 1947, 1, false, 0});
        Add({Kind::Slider, 1946, 2, false, 0});
        Add({Kind::Slider, 1948, 3, false, 0});
        Add({Kind::Check, 1472, 8, false, 0});
        Add({Kind::Check, 1473, 9, false, 0});
        Add({Kind::Colour, 1462, 10, false, 1480, -1, u"先手ポイント"});
        Add({Kind::Colour, 1463, 11, false, 1481, -1, u"後手ポイント"});
        Add({Kind::Colour, 1457, 12, false, 1474, -1, u"文字"});
        Add({Kind::Colour, 1459, 13, false, 1477, -1, u"目盛り"});
        Add({Kind::Colour, 1461, 14, false, 1479, -1, u"ポイント線"});
        Add({Kind::Colour, 1458, 15, false, 1476, -1, u"チャート背景"});
        Add({Kind::Colour, 1482, 16, true, 1475, -1, u"背景"});
        Add({Kind::Colour, 1460, 17, false, 1478, -1, u"軸線"});
    }
};

class CPageThemePanel final : public CFittedPage {
public:
    // Fields here are switch 0, opacity 2, noise 3, index 4, key 5 and colour 14. As on the chart
    // page, the background is the one colour that the preview shows.
    CPageThemePanel(int32_t* part, DesignSheetContext& context)
        : CFittedPage(&kPanelTemplate, part, DESIGN_PREVIEW_PANEL, context, DATAPATH_FIRST_PICTURE + 5,
                      {0, 2, 3, 4, 5, 14, 1510, 1588, 1453}, false) {
        Add({Kind::Slider, 1505, 1, false, 0});
        Add({Kind::Check, 1891, 6, false, 0});
        Add({Kind::Colour, 1458, 7, false, 1354, -1, u"文字"});
        Add({Kind::Colour, 1460, 8, false, 1355, -1, u"手番号"});
        Add({Kind::Colour, 1461, 9, false, 1357, -1, u"手番号背景"});
        Add({Kind::Colour, 1490, 10, false, 1489, -1, u"手番対局者"});
        Add({Kind::Colour, 1457, 11, false, 1491, -1, u"待機対局者"});
        Add({Kind::Colour, 1462, 12, false, 1358, -1, u"リスト文字"});
        Add({Kind::Colour, 1463, 13, false, 1359, -1, u"リスト背景"});
        Add({Kind::Colour, 1464, 14, true, 1356, -1, u"背景"});
    }

protected:
    void UpdateEnabling() override {
        CFittedPage::UpdateEnabling();
        // On this page the preview window is disabled together with the picture controls, although
        // RenderFitted goes on drawing the colour and its noise into it.
        EnableItem(designid::PREVIEW, F(0) != 0);
    }
};

// ---------------------------------------------------------------- system

const char16_t* const kLayoutTargets[] = {u"通常ウインドウ", u"最大化ウインドウ", u"フルスクリーン"};

class CPageThemeSystem final : public CDesignPage {
public:
    // The bindings start at field 12. Fields 0 to 11 are the layout numbers, four for each of
    // three targets, which pass through edits_ in ShowTarget and TakeOverPending instead.
    CPageThemeSystem(int32_t* part, DesignSheetContext& context)
        : CDesignPage(&kSystemTemplate, part, DESIGN_PREVIEW_SYSTEM, context) {
        Add({Kind::Slider, 1890, 12, true, 0});
        Add({Kind::Slider, 1892, 13, false, 0});
        Add({Kind::Slider, 2076, 14, false, 0});
        Add({Kind::Check, designid::SYS_PICTURE_ON, 15, true, 0});
        Add({Kind::Picture, 1485, 16, true, DATAPATH_FIRST_PICTURE + 6, 17});
        Add({Kind::Colour, designid::SYS_BACKGROUND, 18, true, designid::SYS_BACKGROUND_CHANGE, -1, u"背景色"});
        Add({Kind::Colour, 1460, 19, false, 1486, -1, u"通常文字色"});
        Add({Kind::Colour, 1462, 20, false, 1490, -1, u"ブリンク文字色"});
        Add({Kind::Colour, 1461, 21, false, 1899, -1, u"背景色"});
    }
    BOOL OnInitDialog() override {
        MakePreviewWindows({designid::PREVIEW_SYSTEM});
        previewUnits_ = 48;
        SetScale(1.0);
        // Filling the edit fields sends EN_CHANGE just as typing does. While this is set OnCommand
        // ignores it, so that opening the page does not mark it as changed.
        loading_ = true;
        // Without a stored target the first is shown, and a number outside 0 to 2 is moved into
        // the range, since it takes part in the field numbers below.
        target_ = context_.layoutTarget ? std::clamp(*context_.layoutTarget, 0, 2) : 0;
        for (int spin : {1355, 1357, 1358, 1359}) Item<CSpinButtonCtrl>(spin).SetRange32(0, 999);
        auto& combo = Item<CComboBox>(designid::SYS_TARGET);
        combo.ResetContent();
        for (const char16_t* t : kLayoutTargets) combo.AddString(t);
        combo.SetCurSel(target_);
        ShowTarget();
        const BOOL r = CDesignPage::OnInitDialog();
        loading_ = false;
        return r;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        // The position in this list is the row in the record: H1 begins at field 0, H2 at 3, V1 at
        // 6 and V2 at 9.
        const int ids[] = {designid::SYS_H1, designid::SYS_H2, designid::SYS_V1, designid::SYS_V2};
        for (int i = 0; i < 4; ++i) {
            DDX_Text(pDX, ids[i], edits_[i]);
            DDV_MinMaxInt(pDX, edits_[i], 0, 999);
            // Stops at the first refused value. The fields after it are not read, which does no
            // harm to the record, since TakeOverPending then writes none of the four.
            if (pDX->m_bFailed) return;
        }
    }
    BOOL OnApply() override {
        // A refused number leaves the part unsent and the page marked as changed.
        if (dirty_ && TakeOverPending()) SendPreview();
        return TRUE;
    }
    bool OnCommand(int id, int code) override {
        // The combo box and the edit fields have no bindings, so their messages are dealt with
        // before the base class gets the rest.
        if (id == designid::SYS_TARGET && code == CBN_SELCHANGE) {
            OnTarget();
            return true;
        }
        if (code == EN_CHANGE &&
            (id == designid::SYS_H1 || id == designid::SYS_H2 || id == designid::SYS_V1 || id == designid::SYS_V2)) {
            // The value reaches the part when the layout is taken over.
            if (!loading_) {
                dirty_ = true;
                SetModified(true);
            }
            return true;
        }
        return CDesignPage::OnCommand(id, code);
    }

protected:
    bool TakeOverPending() override {
        if (!UpdateData(true)) return false;
        // The numbers lie three apart, one for each target: for target 1 they go to fields 1, 4, 7
        // and 10.
        for (int i = 0; i < 4; ++i) F(i * 3 + target_) = edits_[i];
        return true;
    }
    void OnButton(int id) override {
        if (id == designid::SYS_TEST) RunTest(DESIGN_PREVIEW_SYSTEM_TEST);
    }
    void UpdateEnabling() override {
        // The colour stays available when the picture is off, because RenderPlain fills with it in
        // either case.
        const bool on = F(15) != 0;
        EnableItem(1890, on);
        EnableItem(1916, on);
        EnableItem(1485, on);
    }
    void LoadPictures() override {
        LoadLayer(0, DATAPATH_FIRST_PICTURE + 6, 16, 17, previewSize_, previewSize_, false);
    }
    void Render() override {
        CBitmap out;
        RenderPlain(uint32_t(F(18)), F(15) != 0, 0, 12, out);
        ShowPreview(0, out);
    }

private:
    void ShowTarget() {
        for (int i = 0; i < 4; ++i) edits_[i] = F(i * 3 + target_);
        // The old state is put back instead of false, because OnInitDialog calls this while it is
        // still loading and must stay guarded afterwards.
        const bool was = loading_;
        loading_ = true;
        UpdateData(false);
        loading_ = was;
    }
    void OnTarget() {
        auto& combo = Item<CComboBox>(designid::SYS_TARGET);
        // The numbers on screen belong to the old target, so they are stored while target_ still
        // names it. If one is refused, the combo box goes back to that target and the user can
        // correct it.
        if (!TakeOverPending()) {
            combo.SetCurSel(target_);
            return;
        }
        // No selection, reported as -1, counts as target 0.
        target_ = std::clamp(combo.GetCurSel(), 0, 2);
        if (context_.layoutTarget) *context_.layoutTarget = target_;
        ShowTarget();
    }

    int target_ = 0;
    int edits_[4] = {};
    bool loading_ = false;
};

} // namespace

// ---------------------------------------------------------------- the sheet

CDesignSheet::CDesignSheet(std::u16string caption, ThemeRecord& working, DesignSheetContext& context, CWnd* parent)
    : working_(working), context_(context) {
    // The order of these calls is the order of the tabs, and so also the meaning of the index kept
    // in lastPage. Each page gets the array of its own part and writes into it directly.
    pages_.push_back(std::make_unique<CPageThemeFrame>(working_.frame, context_));
    pages_.push_back(std::make_unique<CPageThemeBoard>(working_.board, context_));
    pages_.push_back(std::make_unique<CPageThemePiece>(working_.piece, context_));
    pages_.push_back(std::make_unique<CPageThemeMess>(working_.mess, context_));
    pages_.push_back(std::make_unique<CPageThemeChart>(working_.chart, context_));
    pages_.push_back(std::make_unique<CPageThemePanel>(working_.panel, context_));
    pages_.push_back(std::make_unique<CPageThemeSystem>(working_.system, context_));
    // The last tab is the sound page, which may be missing. The remembered index is therefore
    // limited to the pages present: of eight tabs, 7 becomes 6 when there is no sound page.
    const int count = context_.soundPage ? kDesignPageCount : kDesignPageCount - 1;
    const int start = context_.lastPage ? std::clamp(*context_.lastPage, 0, count - 1) : 0;
    sheet_ = std::make_unique<CPropertySheet>(std::move(caption), parent, start);
    sheet_->SetResizable(true);
    // Eight tabs need more width than a page: they go into rows over it.
    sheet_->SetTabRows(true);
    // The sheet gets plain pointers. These pages are owned by pages_, whereas the sound page comes
    // from the context and is not destroyed here.
    for (auto& p : pages_) sheet_->AddPage(p.get());
    if (context_.soundPage) sheet_->AddPage(context_.soundPage);
}

// The sheet must go first: it holds pointers to the pages, which are destroyed after this body
// with the members.
CDesignSheet::~CDesignSheet() { sheet_.reset(); }

intptr_t CDesignSheet::DoModal() {
    const intptr_t result = sheet_->DoModal();
    // Stores the tab that was open at the end; a negative index means there is none, and the
    // remembered page is then kept.
    if (context_.lastPage && sheet_->GetActiveIndex() >= 0) *context_.lastPage = sheet_->GetActiveIndex();
    return result;
}

// Lists the parts that were handed to the preview callback at least once since their page was last
// opened, also when they were changed again later. The sound page is not in pages_ and so does not
// appear.
std::vector<int> CDesignSheet::PreviewedCodes() const {
    std::vector<int> codes;
    for (const auto& p : pages_)
        if (p->Previewed()) codes.push_back(p->Code());
    return codes;
}

} // namespace settingsui
