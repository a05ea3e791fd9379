#include "Kestrivandole/RecognitionInput.h"

#include <QWidget>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/database/ui/DlgKifuBoard.h"
#include "game/desktoplink/BoardRecognition.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/desktop/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowMessages.h"

namespace kestrivandole {

namespace {

constexpr unsigned kPickedMsg = ui::WM_APP + 11;
constexpr unsigned kOpenMsg = ui::WM_APP + 12;
constexpr unsigned kOpenTimer = 1;

constexpr std::u16string_view kSteps = u"以下のステップに従って領域を指定して下さい。\r\n"
                                       u"正方形以外の領域にはシフトキーの併用が必要です。\r\n\r\n"
                                       u"ステップ1: 領域の左上でマウスの左ボタンを押します。\r\n"
                                       u"ステップ2: 領域の右下までマウスをドラッグします。\r\n"
                                       u"ステップ3: マウスの左ボタンを離します。";

desktoplink::Picture ToPicture(const ui::ScreenPicture& p) { return {p.width, p.height, p.pixels}; }

std::optional<uint64_t> DesktopWindowAt(int x, int y) {
    const std::unique_ptr<desktop::Desktop> desk = desktop::Desktop::Open("");
    if (!desk) return std::nullopt;
    desk->Sync();
    return desk->WindowAt(x, y);
}

} // namespace

// Only a white disc read without a number gets the white value; a cell with
// nothing on it stays empty. Giving the white value to every cell without a number
// would show each square not yet played as a white disc in the record dialog.
std::array<int32_t, 64> PartialRecordCells(const desktoplink::RecordReading& reading) {
    std::array<int32_t, 64> out{};
    for (size_t s = 0; s < out.size(); ++s) {
        const desktoplink::RecordCellResult& r = reading.cells[s];
        if (r.number > 0)
            out[s] = r.number;
        else if (r.cellClass == COLOR_BLACK)
            out[s] = CDlgKifuBoard::kBlackDisc;
        else if (r.cellClass == COLOR_WHITE)
            out[s] = CDlgKifuBoard::kWhiteDisc;
    }
    return out;
}

RecognitionInput::RecognitionInput(DocCommands& doc) : windowAt(DesktopWindowAt), doc_(doc) {}

RecognitionInput::~RecognitionInput() { picker_.Close(); }

void RecognitionInput::Start(int commandId, std::u16string name) {
    std::u16string reason;
    if (!ui::ScreenCaptureAvailable(&reason)) {
        doc_.Warn(name, reason);
        return;
    }
    commandId_ = commandId;
    name_ = std::move(name);
    picker_.Close();
    MinimizeMainWindow();
    ui::CMyMessageBox box;
    if (box.Show(name_, nullptr, ui::MsgIcon::Information, kSteps, ui::MB_OKCANCEL) != ui::IDOK) {
        RestoreMainWindow();
        return;
    }
    // A window manager may bring the main window back to show the box it owns: the
    // desktop is taken only once the window is out of the way again.
    MinimizeMainWindow();
    if (pickerDelayMs == 0)
        PostMessage(kOpenMsg);
    else
        SetTimer(kOpenTimer, pickerDelayMs);
}

void RecognitionInput::OnTimer(unsigned id) {
    if (id != kOpenTimer) return;
    KillTimer(kOpenTimer);
    OpenPicker();
}

ui::LRESULT RecognitionInput::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) {
    if (msg == kOpenMsg) {
        OpenPicker();
        return 0;
    }
    if (msg == kPickedMsg) {
        OnPicked(wp == 0);
        return 0;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

void RecognitionInput::OpenPicker() {
    if (picker_.Create(this, kPickedMsg)) return;
    RestoreMainWindow();
    doc_.Warn(name_, u"画面を取り込めませんでした");
}

void RecognitionInput::OnPicked(bool chosen) {
    if (!chosen) {
        picker_.Close();
        RestoreMainWindow();
        return;
    }
    if (!picker_.IsOpen()) return;
    const ui::Rect s = picker_.GetSelection();
    // The grid's cells are an eighth of the rectangle, rounded; the area read is
    // eight of them from the top-left corner, taken from the picture the user saw.
    const int cw = desktoplink::CellSize(s.Width()), ch = desktoplink::CellSize(s.Height());
    ui::ScreenPicture picture;
    bool got = cw > 0 && ch > 0 && picker_.GetStillPicture({s.left, s.top, s.left + 8 * cw, s.top + 8 * ch}, picture);
    if (got && commandId_ == ID_BOARD_IN_RECOGNITION) {
        // A board is read only from another program's window: with the picker off
        // the screen, a rectangle whose top-left corner lies on the bare desktop
        // finds no board to read.
        picker_.Disable();
        const std::optional<uint64_t> window = windowAt ? windowAt(s.left, s.top) : std::nullopt;
        if (window && *window == 0) got = false;
    }
    picker_.Close();
    RestoreMainWindow();
    if (commandId_ == ID_BOARD_IN_RECOGNITION) {
        if (got)
            ReadBoard(picture, cw, ch);
        else
            doc_.Warn(ui::AppTitle(), u"指定盤面の認識はできませんでした");
    } else {
        if (got)
            ReadRecord(picture, cw, ch);
        else
            doc_.Warn(ui::AppTitle(), u"指定棋譜の認識はできませんでした");
    }
}

void RecognitionInput::ReadBoard(const ui::ScreenPicture& picture, int cw, int ch) {
    BoardCells cells{};
    if (!desktoplink::RecognizeBoardPicture(ToPicture(picture), cw, ch, cells)) {
        doc_.Warn(ui::AppTitle(), u"指定盤面の認識はできませんでした");
        return;
    }
    // A board without moves needs no record load: the new game from it shows the
    // position (with its candidates) at once, and nothing runs while the side to
    // move is asked.
    gameplay::GameDriver& driver = doc_.App().View().Driver();
    driver.SetupGame(&cells, COLOR_BLACK);
    CDlgInputRadio dlg(u"開始者の指定", u"盤面の手番を指定して下さい", u"盤面の手番(&T)", u"先手", u"後手");
    if (dlg.DoModal() == ui::IDOK) driver.SetupGame(&cells, dlg.choice == 1 ? COLOR_WHITE : COLOR_BLACK);
}

void RecognitionInput::ReadRecord(const ui::ScreenPicture& picture, int cw, int ch) {
    desktoplink::RecordReading reading;
    gameplay::GameDriver& driver = doc_.App().View().Driver();
    if (desktoplink::RecognizeRecordPicture(ToPicture(picture), cw, ch, reading)) {
        driver.LoadRecord(&reading.start, reading.firstSide, reading.moves.data(), reading.moveCount);
        return;
    }
    if (!reading.cellsValid) {
        doc_.Warn(ui::AppTitle(), u"指定棋譜の認識はできませんでした");
        return;
    }
    // Every square was read but the numbers make no game: the user finishes the
    // reading in the numbered board.
    ui::CMyMessageBox box;
    if (box.Show(ui::AppTitle(), nullptr, ui::MsgIcon::Question,
                 u"指定棋譜の認識を完了できませんでした。\n\n認識結果を利用して入力を完了させますか？",
                 ui::MB_YESNO) != ui::IDYES)
        return;
    CDlgKifuBoard dlg;
    dlg.caption = u"棋譜入力";
    dlg.cellValuesMode = 1;
    dlg.cellValues = PartialRecordCells(reading);
    if (dlg.DoModal() != ui::IDOK) return;
    driver.LoadRecord(&dlg.startBoard, dlg.sideToMove + 1, dlg.moves.data(), dlg.moveCount);
}

QWidget* RecognitionInput::MainWindow() {
    QWidget* w = doc_.App().Frame().Widget();
    return w ? w->window() : nullptr;
}

void RecognitionInput::MinimizeMainWindow() {
    if (QWidget* w = MainWindow()) w->showMinimized();
}

void RecognitionInput::RestoreMainWindow() {
    if (QWidget* w = MainWindow()) {
        doc_.App().Frame().ShowUnminimised();
        w->raise();
        w->activateWindow();
    }
}

} // namespace kestrivandole
