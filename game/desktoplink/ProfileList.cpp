#include "game/desktoplink/ProfileList.h"

#include <algorithm>

namespace desktoplink {

int LoadProfileList(ProfileList& list, const std::u16string& path, const ProfileQuestions& questions) {
    std::vector<AutoAppProfile> loaded;
    switch (LoadProfiles(path, loaded)) {
    case ProfileLoad::Loaded:
        // A file without a single profile leaves nothing to choose from: the
        // dialogs close as cancelled, with no question (there are no recorded
        // sequences in it to be wary of) and the file left as it is.
        if (loaded.empty()) {
            list.entries.clear();
            list.selected = 0;
            return 0;
        }
        if (questions.writtenHere && !questions.writtenHere(path)) {
            if (!questions.useForeign || !questions.useForeign()) {
                list.entries.clear();
                list.selected = 0;
                return 0;
            }
            if (questions.written) questions.written(path);
        }
        list.entries = std::move(loaded);
        break;
    case ProfileLoad::Missing:
        // No file, or one the container refuses (an interrupted save): it is written
        // at once with the two entries.
        list.entries = InitialProfiles();
        SaveProfileList(list, path, questions);
        break;
    case ProfileLoad::Damaged:
        if (!questions.reinitialise || !questions.reinitialise()) {
            list.entries.clear();
            list.selected = 0;
            return 0;
        }
        list.entries = InitialProfiles();
        SaveProfileList(list, path, questions);
        break;
    }
    list.selected = 0;
    return static_cast<int>(list.entries.size());
}

bool SaveProfileList(const ProfileList& list, const std::u16string& path, const ProfileQuestions& questions) {
    if (!SaveProfiles(path, list.entries)) return false;
    if (questions.written) questions.written(path);
    return true;
}

int GetSelectedProfile(const ProfileList& list, AutoAppProfile& out) {
    if (list.selected < 0 || list.selected >= static_cast<int>(list.entries.size())) return -1;
    out = list.entries[static_cast<size_t>(list.selected)];
    return list.selected;
}

bool RemoveProfile(ProfileList& list, int index) {
    if (index < 2 || index >= static_cast<int>(list.entries.size())) return false;
    list.entries.erase(list.entries.begin() + index);
    list.selected = std::min(index, static_cast<int>(list.entries.size()) - 1);
    return true;
}

int RegisterProfile(ProfileList& list, const AutoAppProfile& current, const ProfileQuestions& questions) {
    if (list.entries.size() >= static_cast<size_t>(kMaxProfiles) || !questions.askName || !questions.askTitle) return 0;
    // The prompt starts from the window's whole title: its length check refuses
    // one longer than a name may be.
    std::u16string name = current.windowTitle;
    for (;;) {
        if (!questions.askName(name)) return 0;
        name = name.substr(0, 20);
        bool taken = false;
        for (const AutoAppProfile& p : list.entries) taken = taken || p.name == name;
        if (!taken) break;
        if (questions.nameTaken) questions.nameTaken();
        name = current.windowTitle;
    }
    std::u16string title = current.windowTitle.substr(0, 127);
    if (!questions.askTitle(title)) return 0;
    AutoAppProfile entry = current;
    entry.name = name;
    entry.windowTitle = title.substr(0, 127);
    list.entries.push_back(std::move(entry));
    list.selected = static_cast<int>(list.entries.size()) - 1;
    return list.selected;
}

int UpdateProfile(ProfileList& list, AutoAppProfile& current, int index, const ProfileQuestions& questions,
                  const std::u16string& path) {
    if (index <= 0) return 0;
    if (index == 1) {
        const int added = RegisterProfile(list, current, questions);
        if (added == 0) return 0;
        current = list.entries[static_cast<size_t>(added)];
        SaveProfileList(list, path, questions);
        return added;
    }
    if (index >= static_cast<int>(list.entries.size())) return 0;
    list.entries[static_cast<size_t>(index)] = current;
    SaveProfileList(list, path, questions);
    return index;
}

} // namespace desktoplink
