#pragma once
// Stands in for the application's handler of exceptions out of events while it
// lives, counting what it is handed (the user-interface library's, linked by the
// test that uses it).
#include <new>

#include "platform/ui/UiApplication.h"

namespace testsupport {

struct ApplicationHandler {
    int handled = 0;
    int outOfMemory = 0;
    ApplicationHandler() {
        ui::SetEventExceptionHandler([this] {
            ++handled;
            try {
                throw;
            } catch (const std::bad_alloc&) {
                ++outOfMemory;
            } catch (...) {}
        });
    }
    ~ApplicationHandler() { ui::SetEventExceptionHandler({}); }
    ApplicationHandler(const ApplicationHandler&) = delete;
    ApplicationHandler& operator=(const ApplicationHandler&) = delete;
};

} // namespace testsupport
