#pragma once
// The players of a game: the base CPlayer (name, profile and ten picture slots),
// the local human and the computer players with their characters, which live in
// player files. Network peers derive from CPlayer elsewhere.
//
// Pictures are 32-bit pixel words (0x80RRGGBB visible, 0 transparent), rows from
// the top. Built-in faces are picture data files of the drawing code; the document
// does not decode them itself but asks the loader installed with
// SetFacePictureLoader, so this code only ever sees bounded pixel arrays.
#include "game/document/DocumentFiles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kPlayerPictureSlots = 10;
constexpr int32_t kMaxPlayerPictureSide = 128;
constexpr int32_t kBuiltInFaceCount = 10;

enum : int32_t { PLAYER_NEUTRAL = 0, PLAYER_HUMAN = 1, PLAYER_COMPUTER = 2, PLAYER_NETWORK = 3 };

struct PlayerPicture {
    int32_t kind = -1; // -1 none, 0 own pixels, k > 0 built-in face k
    int32_t id = 0;    // 255 for built-in faces
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // width x height words, or empty

    bool operator==(const PlayerPicture&) const = default;
};

// Fills out with built-in face k (1..10) of a face row (23 human, 24 computer,
// 25 network): width, height and pixels, every pixel visible. False when there is
// no such face.
using FacePictureLoader = std::function<bool(int row, int32_t k, PlayerPicture& out)>;
void SetFacePictureLoader(FacePictureLoader loader);
// Built-in face k of a face row through the installed loader, every pixel
// visible; false when there is no loader or no such face.
bool LoadBuiltInFace(int row, int32_t k, PlayerPicture& out);

// True for a picture size the readers accept (1..128 on each side).
bool PlayerPictureSizeValid(int32_t width, int32_t height);
// A picture pixel as the readers take it: a pixel buffer's opacity runs 0 to
// 0x80, so a word with more (pictures stored fully opaque as 0xFF) is opaque
// 0x80, which the blend draws as the colour itself.
uint32_t ReadPicturePixel(uint32_t word);

class CPlayer {
public:
    static constexpr size_t kCommonPartSize = 260;
    static constexpr size_t kHandleBytes = 32;
    static constexpr size_t kProfileBytes = 64;

    CPlayer() = default;
    explicit CPlayer(int32_t playerKind) : kind(playerKind) {}
    virtual ~CPlayer() = default;
    CPlayer(const CPlayer&) = default;
    CPlayer& operator=(const CPlayer&) = default;

    // kind, four picture arrays, handle and profile in ANSI: 260 bytes.
    void WriteCommon(docfile::ByteWriter& out) const;
    // Reads the common part into this player; the pixel buffers are dropped. False
    // on a short read or a picture entry out of its bounds (kind beyond the ten
    // faces, own picture larger than 128 x 128).
    bool ReadCommon(docfile::ByteReader& in);
    // The picture slots as stored after a handle and profile (four arrays of ten).
    void WritePictureArrays(docfile::ByteWriter& out) const;
    bool ReadPictureArrays(docfile::ByteReader& in);
    // Pixels of every kind-0 slot in slot order.
    void WritePictures(docfile::ByteWriter& out) const;
    // Reads the kind-0 pixels and builds every built-in face of faceRow. False on
    // a short read.
    bool LoadPictures(docfile::ByteReader& in, int faceRow);
    // The picture arrays' entries are within their bounds.
    bool PictureArraysValid() const;

    void CopyFrom(const CPlayer& other) { *this = other; }
    // Handle and profile as they are after a trip through their ANSI fields.
    static std::u16string FitHandle(std::u16string_view text);
    static std::u16string FitProfile(std::u16string_view text);

    int32_t kind = PLAYER_NEUTRAL;
    std::array<PlayerPicture, kPlayerPictureSlots> pictures;
    std::u16string handle;
    std::u16string profile;
};

class CPlayerHuman : public CPlayer {
public:
    CPlayerHuman() : CPlayer(PLAYER_HUMAN) {}
};

constexpr int kPlayerLevels = 5;
constexpr int kPhraseCategories = 15;
constexpr int kLevelSettingCount = 12;
// Bounds of what a player file may hold: phrases per list and bytes per phrase.
constexpr int32_t kMaxPhrasesPerList = 1000;
constexpr int32_t kMaxPhraseBytes = 4096;
constexpr size_t kMaxPlayerFilePayload = 16u << 20;

// Results of CPlayerComp::ReadFile.
enum : int { PLAYERFILE_OK = 0, PLAYERFILE_READ_FAILED = -1, PLAYERFILE_PROTECTED = -2 };

class CPlayerComp : public CPlayer {
public:
    static constexpr size_t kAuthorBytes = 65;

    CPlayerComp() : CPlayer(PLAYER_COMPUTER) {}

    // A new player: no texts, built-in computer faces 1..5 in slots 0..4, the
    // default level settings and one empty phrase per list.
    void SetDefaults();

    // Writes the player file at filePath (through a temporary file). 0 or -1.
    int WriteFile(const char16_t* password) const;
    // Reads the player file at filePath into this player, which is changed only by
    // a complete read. PLAYERFILE_OK, _READ_FAILED or _PROTECTED (also for a wrong
    // magic).
    int ReadFile(const char16_t* password);
    // The payload of a player file; false when it is not a complete, bounded one.
    bool ParsePayload(const std::vector<uint8_t>& payload, int* failure);
    std::vector<uint8_t> BuildPayload() const;

    // A phrase of the current level and category, or null; rand15 is 0..32767.
    const std::u16string* GetRandomPhrase(int category, int rand15) const;
    int ClassifyMove(int legalMoves, int played, int best, int worst, bool openingMove) const;
    int ChoosePhraseCategory(int value, int eventKind);

    int32_t level = 0;
    int32_t evalData = 0;
    int32_t bookData = 0;
    int32_t forcedWait = 500;
    int32_t commentStreak = 0; // run-time only
    int32_t editable = 1;
    int32_t badMoveThreshold = 50;
    int32_t goodMoveThreshold = 90;
    int32_t minimumSpread = 5;
    std::u16string author;
    int32_t levelSettings[kPlayerLevels][kLevelSettingCount] = {};
    std::vector<std::u16string> phrases[kPlayerLevels][kPhraseCategories];
    std::u16string filePath;
};

// The default level settings of a new computer player.
void DefaultLevelSettings(int32_t (&settings)[kPlayerLevels][kLevelSettingCount]);
