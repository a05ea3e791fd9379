// The main frame's furniture: the main and the extended tool bar with their
// button pictures, their places restored from and stored into the settings, the
// status and menu bars shown by the window flags, and the board's context menus.
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <cstring>

#include "Kestrivandole/FrameKeys.h"
#include "Kestrivandole/KestrivandoleApp.h"

namespace kestrivandole {

namespace {

// The main tool bar, in order; 0 separates the groups.
constexpr int kMainButtons[] = {ID_FILE_OPEN_GAME,
                                ID_FILE_SAVE_GAME,
                                0,
                                ID_VIEW_PANEL,
                                ID_VIEW_CHART,
                                0,
                                ID_GAME_NEW,
                                ID_GAME_SWAP,
                                ID_GAME_START,
                                ID_GAME_STOP,
                                0,
                                ID_GAME_HINT,
                                ID_GAME_RECORD,
                                ID_GAME_STABLE,
                                0,
                                ID_GAME_UNDO,
                                ID_GAME_RESIGN,
                                0,
                                ID_GAME_STOP_JOB};

// Button pictures follow the display scale in the same steps as the system's bars.
int ImageSize(double s) {
    if (s < 1.2) return 16;
    if (s < 1.4) return 20;
    if (s < 1.7) return 24;
    if (s < 1.9) return 28;
    return 32;
}

void Disc(QPainter& p, QPointF c, double r, bool black) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(black ? QColor(20, 20, 20) : QColor(245, 245, 245));
    p.drawEllipse(c, r, r);
}

void Arrow(QPainter& p, QPointF from, QPointF to, double head) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    p.drawLine(to, to - u * head + n * head * 0.7);
    p.drawLine(to, to - u * head - n * head * 0.7);
}

// One picture of the main bar, drawn into the square cell at x.
void DrawMainIcon(QPainter& p, int id, double x, double s) {
    const double m = s / 16.0; // one unit of a 16-pixel design
    auto P = [&](double px, double py) { return QPointF(x + px * m, py * m); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(40, 40, 40), std::max(1.0, 1.2 * m));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (id) {
    case ID_FILE_OPEN_GAME: { // open: a folder
        p.setBrush(QColor(230, 190, 80));
        QPolygonF f{P(1, 4), P(6, 4), P(7, 6), P(15, 6), P(15, 14), P(1, 14)};
        p.drawPolygon(f);
        break;
    }
    case ID_FILE_SAVE_GAME: // save: a disk
        p.setBrush(QColor(70, 100, 170));
        p.drawRect(QRectF(P(2, 2), P(14, 14)));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(P(4, 2), P(12, 7)));
        break;
    case ID_VIEW_PANEL: // the panel beside the board
        p.setBrush(QColor(40, 120, 60));
        p.drawRect(QRectF(P(1, 2), P(10, 14)));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(P(11, 2), P(15, 14)));
        break;
    case ID_VIEW_CHART: // a graph
        p.drawLine(P(2, 14), P(14, 14));
        p.drawLine(P(2, 2), P(2, 14));
        p.setPen(QPen(QColor(200, 40, 40), std::max(1.0, 1.5 * m)));
        p.drawPolyline(QPolygonF{P(3, 11), P(6, 7), P(9, 9), P(13, 3)});
        break;
    case ID_GAME_NEW: // the start position
        p.setBrush(QColor(40, 120, 60));
        p.drawRect(QRectF(P(1, 1), P(15, 15)));
        Disc(p, P(5.5, 5.5), 3 * m, false);
        Disc(p, P(10.5, 10.5), 3 * m, false);
        Disc(p, P(10.5, 5.5), 3 * m, true);
        Disc(p, P(5.5, 10.5), 3 * m, true);
        break;
    case ID_GAME_SWAP: // two arrows
        Disc(p, P(4, 4), 2.5 * m, true);
        Disc(p, P(12, 12), 2.5 * m, false);
        Arrow(p, P(7, 4), P(14, 4), 2.5 * m);
        Arrow(p, P(9, 12), P(2, 12), 2.5 * m);
        break;
    case ID_GAME_START: // play
        p.setBrush(QColor(40, 150, 60));
        p.drawPolygon(QPolygonF{P(4, 2), P(14, 8), P(4, 14)});
        break;
    case ID_GAME_STOP: // pause
        p.setBrush(QColor(60, 60, 160));
        p.drawRect(QRectF(P(3, 2), P(7, 14)));
        p.drawRect(QRectF(P(9, 2), P(13, 14)));
        break;
    case ID_GAME_HINT: // a light
        p.setBrush(QColor(250, 220, 60));
        p.drawEllipse(P(8, 6.5), 5 * m, 5 * m);
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(P(6, 11), P(10, 15)));
        break;
    case ID_GAME_RECORD: { // numbered squares
        p.drawRect(QRectF(P(1, 1), P(15, 15)));
        QFont f = p.font();
        f.setPixelSize(std::max(6, int(9 * m)));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(P(1, 1), P(15, 15)), Qt::AlignCenter, QStringLiteral("12"));
        break;
    }
    case ID_GAME_STABLE: // a corner of fixed discs
        p.drawRect(QRectF(P(1, 1), P(15, 15)));
        Disc(p, P(4, 4), 2.5 * m, true);
        Disc(p, P(9, 4), 2.5 * m, true);
        Disc(p, P(4, 9), 2.5 * m, true);
        break;
    case ID_GAME_UNDO: // back
        p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, 1.8 * m)));
        Arrow(p, P(14, 8), P(2, 8), 4 * m);
        break;
    case ID_GAME_RESIGN: // a white flag
        p.drawLine(P(3, 1), P(3, 15));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{P(3, 2), P(14, 4), P(3, 8)});
        break;
    case ID_GAME_STOP_JOB: // stop sign
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(P(8, 8), 6.5 * m, 6.5 * m);
        p.setPen(QPen(Qt::white, std::max(1.0, 1.8 * m)));
        p.drawLine(P(5, 5), P(11, 11));
        p.drawLine(P(11, 5), P(5, 11));
        break;
    default: break;
    }
    p.restore();
}

QImage MainStrip(int size, std::vector<ui::CFrameWnd::ToolButton>& buttons, const commands::CommandRegistry& registry) {
    int count = 0;
    for (int id : kMainButtons) count += id != 0;
    QImage strip(size * count, size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    int image = 0;
    for (int id : kMainButtons) {
        if (id == 0) {
            buttons.push_back({0, -1, {}});
            continue;
        }
        DrawMainIcon(p, id, image * size, size);
        buttons.push_back({id, image++, registry.ShortName(id)});
    }
    return strip;
}

// The extended bar's buttons are the letters the assignment dialog names them by.
QImage LetterStrip(int size) {
    QImage strip(size * kExtBarMaxButtons, size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(std::max(7, size * 11 / 16));
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < kExtBarMaxButtons; ++i) {
        const QRectF cell(i * size + 1, 1, size - 2, size - 2);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(225, 232, 245));
        p.drawRoundedRect(cell, size / 6.0, size / 6.0);
        p.setPen(QColor(20, 40, 110));
        p.drawText(cell, Qt::AlignCenter, QString(QChar('A' + i)));
    }
    return strip;
}

std::u16string KeyText(const ExtBarAccelerator& a) {
    std::u16string text;
    if (a.modifiers & ACCEL_CTRL) text += u"Ctrl+";
    if (a.modifiers & ACCEL_SHIFT) text += u"Shift+";
    if (a.modifiers & ACCEL_ALT) text += u"Alt+";
    if (a.key >= 0x70 && a.key < 0x70 + 24) {
        const std::string f = "F" + std::to_string(a.key - 0x70 + 1);
        text += std::u16string(f.begin(), f.end());
    } else {
        text += static_cast<char16_t>(a.key);
    }
    return text;
}

ui::Rect RectOf(const int32_t (&r)[4]) { return {r[0], r[1], r[2], r[3]}; }

void StoreRect(int32_t (&out)[4], const ui::Rect& r) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

bool OffDesktop(const ui::Rect& r, const QRect& desk) {
    return r.left >= desk.right() + 1 || r.right <= desk.left() || r.top >= desk.bottom() + 1 || r.bottom <= desk.top();
}

} // namespace

double DisplayScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

void MainFrame::CreateToolBars(const LocalPropRecord& settings, const OptionRecord& options) {
    const int size = ImageSize(DisplayScale());
    std::vector<ToolButton> buttons;
    const QImage strip = MainStrip(size, buttons, app_.Commands().Registry());
    CreateToolBar(BAR_TOOL, u"ツールバー", strip, size, buttons);
    CreateToolBar(BAR_EXT, u"拡張ツールバー", LetterStrip(size), size, {});
    RebuildExtBar(options);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
    const ui::Rect toolRect = RectOf(settings.toolBarRect);
    const ui::Rect extRect = RectOf(settings.extBarRect);
    const bool fallBack = settings.toolBarPlace < 0 || settings.extBarPlace < 0 ||
                          (settings.toolBarPlace == kFloating && OffDesktop(toolRect, desk)) ||
                          (settings.extBarPlace == kFloating && OffDesktop(extRect, desk));
    const bool toolOn = (settings.windowFlags & WINFLAG_TOOL_BAR) != 0;
    const bool extOn = (settings.windowFlags & WINFLAG_EXT_BAR) != 0;
    // A bar that starts docked floats, when the user first floats it, at the width
    // it last had floating; from then on the frame remembers its floating place.
    if (fallBack || settings.toolBarPlace != kFloating) SetFirstFloatWidth(BAR_TOOL, settings.toolBarFloatWidth);
    if (fallBack || settings.extBarPlace != kFloating) SetFirstFloatWidth(BAR_EXT, settings.extBarFloatWidth);
    if (fallBack) {
        // Both at the top, the extended bar beside the main one. A bar that
        // floated at exit stays hidden here too, docked, until it is asked for.
        DockControlBar(BAR_TOOL, kTop);
        DockControlBar(BAR_EXT, kTop);
        ShowControlBar(BAR_TOOL, settings.toolBarPlace != kFloating && toolOn);
        ShowControlBar(BAR_EXT, settings.extBarPlace != kFloating && extOn);
        return;
    }
    // A bar that floated at exit comes back there, hidden until it is asked for.
    SetBarState(BAR_TOOL, {settings.toolBarPlace, toolRect, settings.toolBarPlace != kFloating && toolOn});
    SetBarState(BAR_EXT, {settings.extBarPlace, extRect, settings.extBarPlace != kFloating && extOn});
}

void MainFrame::RebuildExtBar(const OptionRecord& options) {
    const commands::CommandRegistry& registry = app_.Commands().Registry();
    std::vector<ToolButton> buttons;
    const int count = std::clamp(options.buttonCount, 0, kExtBarMaxButtons);
    for (int i = 0; i < count; ++i) {
        buttons.push_back({options.commandIds[i], i, registry.ShortName(options.commandIds[i])});
        if (options.separators[i]) buttons.push_back({0, -1, {}});
    }
    SetToolBarButtons(BAR_EXT, buttons);
    std::vector<std::pair<int, std::u16string>> keys;
    for (const ExtBarAccelerator& a : BuildExtBarAccelerators(options)) keys.emplace_back(a.commandId, KeyText(a));
    SetAcceleratorTable(BAR_EXT, keys);
}

void MainFrame::SaveBarState(LocalPropRecord& settings, const OptionRecord& options) const {
    settings.extButtonCount = std::clamp(options.buttonCount, 0, kExtBarMaxButtons);
    for (int i = 0; i < kExtBarMaxButtons; ++i) {
        settings.extButtonIds[i] = options.commandIds[i];
        settings.extSeparators[i] = options.separators[i];
    }
    const BarState tool = GetBarState(BAR_TOOL);
    const BarState ext = GetBarState(BAR_EXT);
    // The width each bar last floated at in this run, docked or not now; a bar
    // that never floated keeps the width it came with.
    if (const int w = LastFloatWidth(BAR_TOOL); w > 0) settings.toolBarFloatWidth = w;
    if (const int w = LastFloatWidth(BAR_EXT); w > 0) settings.extBarFloatWidth = w;
    settings.toolBarPlace = tool.place;
    StoreRect(settings.toolBarRect, tool.rect);
    settings.extBarPlace = ext.place;
    StoreRect(settings.extBarRect, ext.rect);
}

void MainFrame::ApplyBarFlags(int32_t windowFlags) {
    ShowMenuBar((windowFlags & WINFLAG_MENU_BAR) != 0);
    ShowStatusBar((windowFlags & WINFLAG_STATUS_BAR) != 0);
}

void MainFrame::DisableMenus() {
    auto* window = dynamic_cast<QMainWindow*>(Widget());
    // menuBar() would make a bar where there is none.
    auto* bar = window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar) return;
    for (QAction* item : bar->actions()) item->setEnabled(false);
}

void MainFrame::ShowStatusBar(bool show) {
    if (QStatusBar* bar = StatusBar().Bar()) bar->setVisible(show);
}

bool MainFrame::IsStatusBarShown() const {
    auto* window = dynamic_cast<QMainWindow*>(Widget());
    return window && window->statusBar() && !window->statusBar()->isHidden();
}

void MainFrame::SetupStatusBar(bool searchPanes) {
    // The message pane keeps its text when the panes are made again.
    const std::u16string message = StatusBar().GetPaneText(0);
    const double scale = DisplayScale();
    std::vector<ui::CStatusBar::Pane> panes = {{0, 200, ui::SBPS_STRETCH | ui::SBPS_POPOUT}};
    nodePane_ = ratePane_ = -1;
    if (searchPanes) {
        nodePane_ = int(panes.size());
        panes.push_back({799, int(55 * scale), ui::SBPS_POPOUT});
        ratePane_ = int(panes.size());
        panes.push_back({800, int(90 * scale), ui::SBPS_POPOUT});
    }
    const int icons[4] = {61204, 105, 106, 107};
    for (int i = 0; i < 4; ++i) {
        netPane_[i] = int(panes.size());
        panes.push_back({icons[i], 18, ui::SBPS_POPOUT});
    }
    StatusBar().SetIndicators(panes);
    StatusBar().SetPaneText(0, message);
}

void MainFrame::BuildContextMenus() {
    struct Item {
        int id;
        const char16_t* text;
    };
    // Pop-ups 0 to 2 of the board: the game commands over a square, the display
    // switches elsewhere on the board, the data commands over the status area.
    static const Item kPopups[3][17] = {
        {{ID_GAME_RECENT, u"最近の戦歴(&V)...\tCtrl+V"},
         {0, nullptr},
         {ID_GAME_NEW, u"新規対局(&N)\tCtrl+N"},
         {ID_GAME_SWAP, u"手番交代(&X)\tCtrl+X"},
         {ID_GAME_START, u"対局開始(&R)\tCtrl+R"},
         {ID_GAME_STOP, u"対局中断(&P)\tCtrl+P"},
         {0, nullptr},
         {ID_GAME_HINT, u"ヒント(&H)\tCtrl+H"},
         {ID_GAME_RECORD, u"棋譜(&K)\tCtrl+K"},
         {ID_GAME_STABLE, u"確定石(&F)\tCtrl+F"},
         {0, nullptr},
         {ID_GAME_UNDO, u"待った(&U)\tCtrl+Z"},
         {ID_GAME_RESIGN, u"降参(&G)\tCtrl+E"},
         {0, nullptr},
         {ID_GAME_COMMENT, u"コメント(&T)...\tCtrl+T"},
         {ID_GAME_STOP_JOB, u"処理中止(&C)\tCtrl+C"},
         {-1, nullptr}},
        {{ID_VIEW_PANEL, u"操作パネル(&P)\tF1"},
         {ID_VIEW_CHART, u"ポイントチャート(&C)\tF2"},
         {ID_VIEW_EXT_BAR, u"拡張ツールバー(&E)\tF3"},
         {ID_VIEW_TOOL_BAR, u"ツールバー(&B)\tF4"},
         {ID_VIEW_STATUS_BAR, u"ステータスバー(&S)\tF5"},
         {ID_VIEW_MAIN_MENU, u"メインメニュー(&M)\tF6"},
         {ID_VIEW_NET_PANEL, u"ネット対局パネル(&N)\tF7"},
         {0, nullptr},
         {ID_VIEW_FULLSCREEN, u"フルスクリーン(&F)\tF8"},
         {-1, nullptr}},
        {{ID_FILE_OPEN_GAME, u"対局を開く(&O)...\tCtrl+O"},
         {ID_FILE_SAVE_GAME, u"対局を保存(&S)...\tCtrl+S"},
         {0, nullptr},
         {ID_FILE_LOAD_OPTIONS, u"オプションの読み込み(&L).."},
         {ID_FILE_SAVE_OPTIONS, u"オプションの保存(&I).."},
         {ID_FILE_LOAD_DESIGN, u"デザインの読み込み(&T)..."},
         {ID_FILE_SAVE_DESIGN, u"デザインの保存(&G).."},
         {ID_FILE_LOAD_PLAYER, u"プレイヤーの読み込み(&P)..."},
         {ID_FILE_LOAD_DATABASE, u"データベースの読み込み(&D)"},
         {ID_FILE_LOAD_OPENINGS, u"定石データの読み込み(&F).."},
         {ID_FILE_LOAD_BOOK, u"Bookデータの読み込み(&B).."},
         {ID_FILE_LOAD_EVAL, u"評価データの読み込み(&E).."},
         {0, nullptr},
         {ID_FILE_NETWORK_CONNECT, u"ネットワーク接続/切断(&N).."},
         {ID_FILE_MAKE_APPLET_PAGE, u"アプレットページの作成(&A).."},
         {ID_FILE_CHECK_WEB_PAGE, u"Webページをチェック(&W)"},
         {ID_FILE_EXIT, u"プログラムの終了(&X)"}},
    };
    for (int popup = 0; popup < 3; ++popup) {
        for (const Item& item : kPopups[popup]) {
            if (item.id < 0) break;
            if (item.id == 0)
                context_[popup].AppendSeparator();
            else
                context_[popup].AppendMenu(item.id, item.text);
        }
    }
}

bool MainFrame::OnCmdMsg(int id, int code) {
    // The request to take the bar away is posted ahead of the command: a dialog
    // the command opens handles it first thing in its own loop, so the bar is not
    // left over the dialog. A command that opens none finds the bar gone as it
    // returns.
    if (code == 0 && !app_.Closed() && IsMenuBarTemporary(app_)) app_.View().PostMessage(WM_VIEW_HIDEMENUBAR);
    const bool handled = ui::CFrameWnd::OnCmdMsg(id, code);
    if (code == 0 && !app_.Closed() && IsMenuBarTemporary(app_)) HideTemporaryMenuBar(app_);
    return handled;
}

ui::LRESULT MainFrame::OnAppMessage(ui::WPARAM wp, ui::LPARAM lp) {
    QWidget* window = Widget();
    if (wp != 0 || !window) return 0;
    if (lp == 0)
        window->showMinimized();
    else if (window->isMinimized())
        ShowUnminimised();
    return 0;
}

void MainFrame::ShowUnminimised() { ui::ShowRestored(Widget()); }

void MainFrame::TrackContextMenu(int popup, int x, int y) {
    if (popup < 0 || popup >= 7 || context_[popup].Items().empty()) return;
    context_[popup].UpdateFrom(this);
    context_[popup].TrackPopupMenu(x, y, this);
}

} // namespace kestrivandole
