#pragma once
// Temporary files of saves that replace a file whole: written beside the target
// under one recognisable name form, so that the copies a crash cut off can be
// found and removed at the next start instead of piling up.
#include <cstdio>
#include <string>

namespace platform {

// Creates a new file beside target, named target + "." + six letters or digits
// + "~", exclusively, with mode 0600 when privateFile, else 0666 less the umask.
// Returns the open descriptor and sets path, or -1.
int CreateTemporaryBeside(const std::string& target, std::string& path, bool privateFile);
// The same as a binary stdio stream for writing (mode 0666 less the umask), or null.
std::FILE* OpenTemporaryBeside(const std::string& target, std::string& path);

// Removes the files of that name form beside target (nothing else); returns how
// many were removed. Only for start-up, while no save of target can be running.
int RemoveAbandonedTemporaries(const std::string& target);

} // namespace platform
