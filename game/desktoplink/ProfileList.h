#pragma once
// The list of registered programs as the link's dialogs hold it: loaded afresh
// from the profiles file at every opening (a damaged file is replaced only when
// the user agrees), the selected entry, registration of a newly located program
// under a name the user gives, and storing a changed profile back.
#include <functional>
#include <string>
#include <vector>

#include "game/desktoplink/AppProfiles.h"

namespace desktoplink {

struct ProfileList {
    std::vector<AutoAppProfile> entries;
    int selected = 0;
};

// The questions of loading and registering, answered by the dialogs.
struct ProfileQuestions {
    // The file is damaged: true to re-initialise it.
    std::function<bool()> reinitialise;
    // The registration name (at most 20 characters) and the title the window is
    // found by (at most 127); both start as the window's title. False: cancelled.
    std::function<bool(std::u16string& name)> askName;
    std::function<bool(std::u16string& title)> askTitle;
    // The name is taken already.
    std::function<void()> nameTaken;
    // Whether the file at path was written by this installation (unset: trusted),
    // and whether the user takes one that was not: its recorded input sequences
    // would be replayed into other programs.
    std::function<bool(const std::u16string& path)> writtenHere;
    std::function<bool()> useForeign;
    // The file at path has just been written (or accepted) by this installation.
    std::function<void(const std::u16string& path)> written;
};

// The number of entries now in the list; 0 when the file is damaged and the user
// declined to re-initialise it, when it was not written here and the user
// declined to use it, or when it holds no profile. A missing file gives the two
// pseudo entries; any other list is taken as the file holds it.
int LoadProfileList(ProfileList& list, const std::u16string& path, const ProfileQuestions& questions);
bool SaveProfileList(const ProfileList& list, const std::u16string& path, const ProfileQuestions& questions = {});

// Deep copy of the selected entry; returns its index.
int GetSelectedProfile(const ProfileList& list, AutoAppProfile& out);

// Removes entry index (2 and above only) and selects the entry now at that place,
// or the last one. False for a pseudo entry or an index out of range.
bool RemoveProfile(ProfileList& list, int index);

// Registers current under a new name: the index of the new entry, 0 when the user
// cancelled or the list is full. A name already in the list (the pseudo entries'
// included) is refused and asked again.
int RegisterProfile(ProfileList& list, const AutoAppProfile& current, const ProfileQuestions& questions);

// Index 0: nothing (0). Index 1: registers current, which then becomes a copy of
// the new entry. Index 2 and above: that entry becomes a copy of current. After a
// registration or an update the list is saved to path. Returns the index (the new
// one after a registration), 0 when the registration was cancelled.
int UpdateProfile(ProfileList& list, AutoAppProfile& current, int index, const ProfileQuestions& questions,
                  const std::u16string& path);

} // namespace desktoplink
