#pragma once
// Which profiles file this installation wrote. A profiles file carries input
// sequences that the link replays into other programs, so one that arrived from
// elsewhere is used only when the user agrees. The file keeps its format: the
// mark is a keyed digest of its bytes (HMAC-SHA256 with a random key of this
// installation), kept with the key in the user's own settings folder.
#include <string>

namespace desktoplink {

class ProfileSeal {
public:
    // folder: where the key and the mark are kept (created when missing, readable by
    // the user alone). The default is the user's settings folder.
    explicit ProfileSeal(std::string folder = DefaultFolder());

    // True when path holds exactly the bytes this installation last wrote there.
    bool WrittenHere(const std::u16string& path) const;
    // Marks path's present content as written here. False when it could not be kept.
    bool Mark(const std::u16string& path) const;

    static std::string DefaultFolder();

private:
    bool Digest(const std::u16string& path, std::string& out, bool createKey) const;
    std::string folder_;
};

} // namespace desktoplink
