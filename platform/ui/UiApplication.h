#pragma once
// The process's Qt application and the user-interface thread's event pump.
#include <functional>
#include <memory>

class QApplication;

namespace ui {

// Creates the Qt application when none exists yet (programs and tests create one of
// these first, on the thread that becomes the user-interface thread). Japanese
// texts get a CJK font as the application's fallback. It installs the
// user-interface loop (UiLoop) as the owner loop of the process while it lives,
// unless another loop was installed first.
class UiApplication {
public:
    UiApplication(int& argc, char** argv);
    UiApplication(); // for tests: no arguments
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    int Exec();

private:
    void Init();
    std::unique_ptr<QApplication> app_;
    bool installedLoop_ = false;
};

// An exception that escapes the handler of an event is given to handler, on the
// user-interface thread, once the event is abandoned; the loop then goes on. With
// no handler set it ends the process, as it would without this.
void SetEventExceptionHandler(std::function<void()> handler);

// True on the user-interface thread.
bool IsUiThread();

// Delivers every posted message and fires every due timer, repeatedly, until
// nothing is left to do. Tests call it after posting or advancing a fake clock.
void ProcessUntilIdle();

// The default dialog font family (a CJK font when one is installed).
const char* DialogFontFamily();

} // namespace ui
