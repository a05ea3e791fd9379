#pragma once
// Board and record input by recognition: the main window steps aside, the user
// drags a rectangle around a board picture or a numbered game record anywhere on
// the desktop, and the picture is read into a position or a game. The carrier is a
// window only to take the picker's message; it is never shown.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/desktoplink/BoardRecognition.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Wnd.h"

class QWidget;

namespace kestrivandole {

class DocCommands;

// The numbered board's cells for a reading that made no game: the move number read
// on a disc, a disc without one as a black or white disc, every other square empty.
std::array<int32_t, 64> PartialRecordCells(const desktoplink::RecordReading& reading);

class RecognitionInput final : public ui::CWnd {
public:
    explicit RecognitionInput(DocCommands& doc);
    ~RecognitionInput() override;

    // Runs the board (ID_BOARD_IN_RECOGNITION) or record (ID_RECORD_IN_RECOGNITION)
    // input; name is the command's short name.
    void Start(int commandId, std::u16string name);

    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;
    void OnTimer(unsigned id) override;

    // Time the main window is given to step aside before the desktop is taken;
    // tests set 0 (the picker then opens at the next message).
    unsigned pickerDelayMs = 100;
    // The other program's window under a desktop point (0: only the desktop is
    // there), asked once the picker is off the screen; no answer (nullopt) when the
    // desktop's windows cannot be seen. Tests put a desktop of their own here.
    std::function<std::optional<uint64_t>(int x, int y)> windowAt;
    ui::CDesktopRectPicker& Picker() { return picker_; }

private:
    void OpenPicker();
    void OnPicked(bool chosen);
    void ReadBoard(const ui::ScreenPicture& picture, int cw, int ch);
    void ReadRecord(const ui::ScreenPicture& picture, int cw, int ch);
    QWidget* MainWindow();
    void MinimizeMainWindow();
    void RestoreMainWindow();

    DocCommands& doc_;
    int commandId_ = 0;
    std::u16string name_;
    ui::CDesktopRectPicker picker_;
};

} // namespace kestrivandole
