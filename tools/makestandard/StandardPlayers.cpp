#include "tools/makestandard/StandardPlayers.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "game/document/Player.h"
#include "platform/base/CodePage.h"

namespace {

// The side of the built-in faces (tools/makestandard/StandardPictures.cpp).
constexpr int32_t kPlayerFaceSide = 64;

struct StandardPlayer {
    const char16_t* name;
    const char16_t* profile;
    int32_t level;     // the level the player plays at, 0 to 4 (shown as 1 to 5)
    int32_t firstFace; // built-in computer face of slot 0; the next slots take the next faces
};

const StandardPlayer kPlayers[] = {
    {u"コンピュータ 初級", u"標準添付のコンピュータ。軽く読んで時々悪手を打ちます。", 0, 1},
    {u"コンピュータ 中級", u"標準添付のコンピュータ。12手先まで読みます。", 1, 4},
    {u"コンピュータ 上級", u"標準添付のコンピュータ。20手先まで読みます。", 3, 7},
};

} // namespace

bool MakeStandardPlayers(const std::string& outFolder) {
    const std::filesystem::path folder = std::filesystem::path(outFolder) / "Player";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int number = 0;
    for (const StandardPlayer& s : kPlayers) {
        CPlayerComp p;
        p.SetDefaults();
        p.handle = s.name;
        p.profile = s.profile;
        if (CPlayer::FitHandle(p.handle) != p.handle || CPlayer::FitProfile(p.profile) != p.profile) {
            std::fprintf(stderr, "a name or profile does not fit its field\n");
            return false;
        }
        p.author = u"makestandard";
        p.level = s.level;
        // The beginner's first level reads less deep than a new player's and
        // makes some move errors, so that a new user can win.
        if (s.level == 0) {
            int32_t(&row)[kLevelSettingCount] = p.levelSettings[0];
            row[0] = 4;  // lookahead
            row[1] = 12; // win/loss/draw solving
            row[2] = 10; // exact solving
            row[6] = 15; // move errors in percent
        }
        // Built-in faces are stored by number and size; the program draws them from
        // its own pictures.
        for (int i = 0; i < kPlayerPictureSlots; ++i) {
            PlayerPicture& picture = p.pictures[i];
            picture = PlayerPicture{};
            if (i >= 5) continue;
            picture.kind = (s.firstFace - 1 + i) % kBuiltInFaceCount + 1;
            picture.id = 255;
            picture.width = picture.height = kPlayerFaceSide;
        }
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", number++);
        p.filePath = platform::Utf8ToUtf16((folder / name).string());
        if (p.WriteFile(nullptr) != 0) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}
