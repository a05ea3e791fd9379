#pragma once
// Starting helper programs (browser, editors) with an argument vector, never
// through a shell, so that no part of a path or URL is read as a command.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// argv[0] is looked up in PATH when it has no '/'. The program runs on its own; a
// detached waiter reaps it. False when it could not be started.
bool StartProgram(const std::vector<std::string>& argv);
// As above; when the program has ended, onExit gets its exit status (-1 when a
// signal ended it), on the waiter thread.
bool StartProgram(const std::vector<std::string>& argv, std::function<void(int status)> onExit);

} // namespace platform
