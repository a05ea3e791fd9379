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

// Where a save that replaces target whole must write: the file a chain of
// symbolic links starting at target ends in (target itself when it is no link),
// so that the save changes the file the link names and keeps the link. False when
// that file exists and is not a regular file (a device, a FIFO, a folder) or is
// one its user may not write, or the links loop: such a target is never replaced.
bool ResolveReplaceTarget(const std::string& target, std::string& resolved);

// Finishes a save: gives the written temporary file (still open as fd) the mode
// and, where permitted, the owner of the file at target when there is one, then
// renames it over target. False, with the temporary removed and target as it was,
// when target is no longer a regular file or anything failed. fd stays open.
bool ReplaceWithTemporary(int fd, const std::string& temp, const std::string& target);

// Removes the files of that name form beside target (nothing else); returns how
// many were removed. Only for start-up, while no save of target can be running.
int RemoveAbandonedTemporaries(const std::string& target);

} // namespace platform
