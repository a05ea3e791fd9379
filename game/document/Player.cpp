/*
 * Holds the data of players: pictures, texts, and for computer players level settings and phrases,
 * with their byte form in files. Picture headers are stored early in a payload and the pixels at
 * its end, so ReadPictureArrays has to run before LoadPictures, which takes kinds and sizes from
 * it. Built-in faces are not stored as pixels but fetched through one process-wide loader.
 * CPlayerComp adds the file reading and writing, and picks comments by first classifying a move or
 * event and then drawing a phrase for the current level.
 */
#include "game/document/Player.h"

#include "game/document/BuiltInFaces.h"

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"

#include <cstring>
#include <mutex>

namespace {

// Guards g_faceLoader, which is replaced by SetFacePictureLoader and copied by LoadFace.
std::mutex g_faceLoaderLock;
FacePictureLoader g_faceLoader;

bool LoadFace(int row, int32_t k, PlayerPicture& picture) {
    FacePictureLoader loader;
    {
        // The loader is copied under the lock and called outside it, so a slow load does not block
        // other threads and a loader may itself call SetFacePictureLoader without deadlock.
        std::lock_guard<std::mutex> lock(g_faceLoaderLock);
        loader = g_faceLoader;
    }
    // Loading goes into a local picture, and the target is changed after all checks have passed. A
    // loader that is unset, fails, or returns a pixel count other than width times height leaves
    // the target as it was.
    PlayerPicture face;
    if (!loader || !loader(row, k, face) || !PlayerPictureSizeValid(face.width, face.height) ||
        face.pixels.size() != static_cast<size_t>(face.width) * static_cast<size_t>(face.height))
        return false;
    picture.width = face.width;
    picture.height = face.height;
    picture.pixels = std::move(face.pixels);
    // Faces are shown without a key colour: every pixel visible.
    for (uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) | 0x80000000u;
    return true;
}

// Converts to the ANSI code page and back, so the text held in memory equals what a field of that
// many bytes can give back after saving.
std::u16string FitAnsi(std::u16string_view text, size_t bytes) {
    std::string cut(bytes, '\0');
    platform::Utf16ToAnsi(text, cut.data(), bytes);
    return platform::AnsiToUtf16(cut.c_str());
}

} // namespace

bool LoadBuiltInFace(int row, PlayerPicture& picture) {
    // Cleared before the checks, so on failure the picture has no pixels, though its kind and size
    // stay.
    picture.pixels.clear();
    if (picture.kind < 1 || picture.kind > kBuiltInFaceCount) return false;
    return LoadFace(row, picture.kind, picture);
}

void SetDefaultNetworkPictures(CPlayer& player) {
    for (PlayerPicture& p : player.pictures) p = PlayerPicture{};
    // The kind must be set before the call, since this overload of LoadBuiltInFace reads the face
    // number from it. If no face can be loaded, the slot keeps kind 1 without pixels.
    player.pictures[0].kind = 1;
    player.pictures[0].id = 255;
    LoadBuiltInFace(kFaceRowNetwork, player.pictures[0]);
}

void SetFacePictureLoader(FacePictureLoader loader) {
    std::lock_guard<std::mutex> lock(g_faceLoaderLock);
    g_faceLoader = std::move(loader);
}

// Unlike the overload above, this one leaves out untouched on failure and does not set its kind.
bool LoadBuiltInFace(int row, int32_t k, PlayerPicture& out) { return LoadFace(row, k, out); }

// A top byte above 0x80 is brought down to 0x80, so 0xFF102030 becomes 0x80102030; words with a
// top byte of 0x80 or less pass unchanged.
uint32_t ReadPicturePixel(uint32_t word) { return (word >> 24) > 0x80 ? (word & 0xFFFFFFu) | 0x80000000u : word; }

bool PlayerPictureSizeValid(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPlayerPictureSide && height <= kMaxPlayerPictureSide;
}

std::u16string CPlayer::FitHandle(std::u16string_view text) { return FitAnsi(text, kHandleBytes); }
std::u16string CPlayer::FitProfile(std::u16string_view text) { return FitAnsi(text, kProfileBytes); }

// Stored field by field, not picture by picture: the kinds of all slots, then ids, widths and
// heights. ReadPictureArrays depends on this order.
void CPlayer::WritePictureArrays(docfile::ByteWriter& out) const {
    for (const auto& p : pictures) out.I32(p.kind);
    for (const auto& p : pictures) out.I32(p.id);
    for (const auto& p : pictures) out.I32(p.width);
    for (const auto& p : pictures) out.I32(p.height);
}

bool CPlayer::ReadPictureArrays(docfile::ByteReader& in) {
    // Resetting the slots also drops old pixels. The single reads are not checked, because in.Ok()
    // reports a short payload at the end.
    for (auto& p : pictures) p = PlayerPicture{};
    for (auto& p : pictures) in.I32(p.kind);
    for (auto& p : pictures) in.I32(p.id);
    for (auto& p : pictures) in.I32(p.width);
    for (auto& p : pictures) in.I32(p.height);
    return in.Ok() && PictureArraysValid();
}

bool CPlayer::PictureArraysValid() const {
    for (const auto& p : pictures) {
        // Kind 0 means the player's own pixels, so its size must be valid. For built-in faces the
        // stored size does not matter here, as LoadFace sets it anew, and negative kinds are
        // accepted without pixels.
        if (p.kind > kBuiltInFaceCount) return false;
        if (p.kind == 0 && !PlayerPictureSizeValid(p.width, p.height)) return false;
    }
    return true;
}

void CPlayer::WriteCommon(docfile::ByteWriter& out) const {
    out.I32(kind);
    WritePictureArrays(out);
    out.Ansi(handle, kHandleBytes);
    out.Ansi(profile, kProfileBytes);
}

bool CPlayer::ReadCommon(docfile::ByteReader& in) {
    int32_t k = 0;
    if (!in.I32(k) || !ReadPictureArrays(in)) return false;
    // The texts are read into locals so that kind, handle and profile change together or not at
    // all. The pictures have already been overwritten by then, so a caller needing all or nothing
    // must read into a temporary, as ParsePayload does.
    std::u16string h, p;
    if (!in.Ansi(kHandleBytes, h) || !in.Ansi(kProfileBytes, p)) return false;
    kind = k;
    handle = std::move(h);
    profile = std::move(p);
    return true;
}

void CPlayer::WritePictures(docfile::ByteWriter& out) const {
    for (const auto& p : pictures) {
        if (p.kind != 0) continue;
        const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        // Writes exactly width times height words, filling with 0 when pixels are short: a 2 by 2
        // picture holding 3 pixels still gives 4 words. Otherwise the reader would lose its place
        // for the pictures that follow.
        for (size_t i = 0; i < n; ++i) out.I32(static_cast<int32_t>(i < p.pixels.size() ? p.pixels[i] : 0));
    }
}

bool CPlayer::LoadPictures(docfile::ByteReader& in, int faceRow) {
    for (auto& p : pictures) {
        p.pixels.clear();
        if (p.kind == 0) {
            if (!PlayerPictureSizeValid(p.width, p.height)) return false;
            const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
            // The bytes are claimed before the resize, so a truncated payload fails without
            // allocating the pixels.
            const uint8_t* bytes = in.Take(n * 4);
            if (!bytes) return false;
            p.pixels.resize(n);
            for (size_t i = 0; i < n; ++i)
                p.pixels[i] = ReadPicturePixel(static_cast<uint32_t>(docfile::GetI32(bytes + 4 * i)));
        } else if (p.kind > 0) {
            // A missing face leaves the slot without pixels; the player stays usable.
            LoadFace(faceRow, p.kind, p);
        }
    }
    return true;
}

// --- computer players ------------------------------------------------------

void DefaultLevelSettings(int32_t (&s)[kPlayerLevels][kLevelSettingCount]) {
    // The first three columns depend on the level and the other nine are equal for all. Level 2,
    // for example, gets 16, 22, 20, then -1, 1, 1, 0, 5, 5, 30, 64, 64.
    static const int32_t lookahead[] = {8, 12, 16, 20, 24};
    static const int32_t wld[] = {18, 20, 22, 24, 28};
    static const int32_t exact[] = {16, 18, 20, 22, 26};
    for (int l = 0; l < kPlayerLevels; ++l) {
        const int32_t row[kLevelSettingCount] = {lookahead[l], wld[l], exact[l], -1, 1, 1, 0, 5, 5, 30, 64, 64};
        std::memcpy(s[l], row, sizeof row);
    }
}

void CPlayerComp::SetDefaults() {
    kind = PLAYER_COMPUTER;
    handle.clear();
    profile.clear();
    author.clear();
    level = 0;
    evalData = 0;
    bookData = 0;
    forcedWait = 500;
    commentStreak = 0;
    editable = 1;
    badMoveThreshold = 50;
    goodMoveThreshold = 90;
    minimumSpread = 5;
    DefaultLevelSettings(levelSettings);
    // Each list starts with one empty phrase, so GetRandomPhrase finds an empty text here rather
    // than returning null.
    for (auto& levelPhrases : phrases)
        for (auto& list : levelPhrases) list.assign(1, std::u16string());
    for (int i = 0; i < kPlayerPictureSlots; ++i) {
        PlayerPicture& p = pictures[i];
        p = PlayerPicture{};
        // The first five slots take faces 1 to 5; any further slot keeps the default picture.
        if (i < 5) {
            p.kind = i + 1;
            p.id = 255;
            LoadFace(DATAPATH_COMPUTER_FACES, p.kind, p);
        }
    }
}

// The order of the fields is the file format and must match ParsePayload step by step.
// commentStreak is running state and is left out.
std::vector<uint8_t> CPlayerComp::BuildPayload() const {
    docfile::ByteWriter out;
    out.Magic("ZK_Player___100");
    WriteCommon(out);
    for (int32_t v :
         {level, evalData, bookData, forcedWait, editable, badMoveThreshold, goodMoveThreshold, minimumSpread})
        out.I32(v);
    out.Ansi(author, kAuthorBytes);
    for (const auto& l : levelSettings)
        for (int32_t v : l) out.I32(v);
    // All list lengths come before the first phrase, so the reader knows every count before it
    // meets the texts.
    for (const auto& l : phrases)
        for (const auto& list : l) out.I32(static_cast<int32_t>(list.size()));
    for (const auto& l : phrases)
        for (const auto& list : l)
            for (const auto& phrase : list) {
                std::string ansi = platform::Utf16ToAnsi(phrase);
                if (ansi.size() > static_cast<size_t>(kMaxPhraseBytes)) {
                    // The extra byte leaves room for the terminator. The length written below is
                    // that of the shortened text, which keeps it within the limit ParsePayload
                    // enforces.
                    std::string cut(kMaxPhraseBytes + 1, '\0');
                    platform::Utf16ToAnsi(phrase, cut.data(), cut.size());
                    ansi = cut.c_str();
                }
                out.I32(static_cast<int32_t>(ansi.size()));
                out.Bytes(ansi.data(), ansi.size());
            }
    WritePictures(out);
    return std::move(out.Data());
}

bool CPlayerComp::ParsePayload(const std::vector<uint8_t>& payload, int* failure) {
    auto fail = [&](int code) {
        if (failure) *failure = code;
        return false;
    };
    docfile::ByteReader in(payload);
    // The whole magic, its terminator included.
    if (!in.MagicWhole("ZK_Player___100")) return fail(PLAYERFILE_PROTECTED);
    // Everything is parsed into a temporary and moved over at the end, so a failure leaves this
    // player unchanged. The file path is not part of the payload and has to be carried across, or
    // the final move would erase it.
    CPlayerComp read;
    read.filePath = filePath;
    if (!read.ReadCommon(in)) return fail(PLAYERFILE_READ_FAILED);
    // The stored kind is overridden: whatever the payload says, the result is a computer player.
    read.kind = PLAYER_COMPUTER;
    int32_t* values[] = {&read.level,    &read.evalData,         &read.bookData,          &read.forcedWait,
                         &read.editable, &read.badMoveThreshold, &read.goodMoveThreshold, &read.minimumSpread};
    for (int32_t* v : values) in.I32(*v);
    in.Ansi(kAuthorBytes, read.author);
    for (auto& l : read.levelSettings)
        for (int32_t& v : l) in.I32(v);
    int32_t counts[kPlayerLevels][kPhraseCategories] = {};
    for (auto& l : counts)
        for (int32_t& c : l) in.I32(c);
    // Covers all unchecked reads since the common part, and must come before the counts are used
    // as loop limits.
    if (!in.Ok()) return fail(PLAYERFILE_READ_FAILED);
    for (int l = 0; l < kPlayerLevels; ++l)
        for (int c = 0; c < kPhraseCategories; ++c) {
            if (counts[l][c] < 0 || counts[l][c] > kMaxPhrasesPerList) return fail(PLAYERFILE_READ_FAILED);
            auto& list = read.phrases[l][c];
            list.clear();
            for (int32_t i = 0; i < counts[l][c]; ++i) {
                int32_t length = 0;
                // Length 0 is valid and gives an empty phrase; a negative or oversized one rejects
                // the payload before any bytes are taken.
                if (!in.I32(length) || length < 0 || length > kMaxPhraseBytes) return fail(PLAYERFILE_READ_FAILED);
                const uint8_t* text = in.Take(static_cast<size_t>(length));
                if (!text) return fail(PLAYERFILE_READ_FAILED);
                list.push_back(platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(text), length)));
            }
        }
    if (!read.LoadPictures(in, DATAPATH_COMPUTER_FACES)) return fail(PLAYERFILE_READ_FAILED);
    // A level out of range falls back to 0 instead of refusing the file. It is used as an index
    // into phrases.
    if (read.level < 0 || read.level >= kPlayerLevels) read.level = 0;
    read.commentStreak = 0;
    *this = std::move(read);
    if (failure) *failure = PLAYERFILE_OK;
    return true;
}

int CPlayerComp::WriteFile(const char16_t* password) const {
    if (filePath.empty()) return -1;
    return docfile::WriteDataFilePayload(filePath, BuildPayload(), 0x100000, password, editable == 0) ? 0 : -1;
}

int CPlayerComp::ReadFile(const char16_t* password) {
    std::vector<uint8_t> payload;
    switch (docfile::ReadDataFilePayload(filePath, password, kMaxPlayerFilePayload, payload)) {
    case docfile::ReadStatus::Ok: break;
    case docfile::ReadStatus::Protected: return PLAYERFILE_PROTECTED;
    default: return PLAYERFILE_READ_FAILED;
    }
    int failure = PLAYERFILE_READ_FAILED;
    // The return value is not needed, because ParsePayload sets failure on each path, including
    // PLAYERFILE_OK on success.
    ParsePayload(payload, &failure);
    return failure;
}

const std::u16string* CPlayerComp::GetRandomPhrase(int category, int rand15) const {
    if (category < 0 || category >= kPhraseCategories || level < 0 || level >= kPlayerLevels) return nullptr;
    const auto& list = phrases[level][category];
    const int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    // Scales rand15, expected in 0 to 32767, to an index. With 4 phrases, 16384 gives 2, while
    // 32767 gives 4 and is brought back to 3 below. The returned pointer is valid until the list
    // changes.
    int index = n * rand15 / 32767;
    if (index >= n) index = n - 1;
    return &list[index];
}

int CPlayerComp::ClassifyMove(int legalMoves, int played, int best, int worst, bool openingMove) const {
    if (legalMoves == 1) return -1;
    if (openingMove) return 1;
    // With the default minimumSpread of 5, moves less than 2500 apart count as about equal and get
    // the neutral 4, even when the best one was played.
    if (best - worst < minimumSpread * 500) return 4;
    if (played == best) return 2;
    const int e =
        best == worst ? 100 : static_cast<int>((1.0 - static_cast<double>(best - played) / (best - worst)) * 100.0);
    if (e >= goodMoveThreshold) return 3;
    return e <= badMoveThreshold ? 5 : 4;
}

int CPlayerComp::ChoosePhraseCategory(int value, int eventKind) {
    if (eventKind == 101) {
        commentStreak = 0;
        return 6;
    }
    // A run of events 103 or 104 with positive values gives 10 the first time and 11 after that.
    // Any other call ends the run, so values 800, 800, 0, 800 on event 103 give 10, 11, 8, 10.
    if ((eventKind == 103 || eventKind == 104) && value > 0) {
        const int category = commentStreak == 0 ? 10 : 11;
        commentStreak = 1;
        return category;
    }
    commentStreak = 0;
    // Both limits are checked at 2500: for other events 2501 gives 7 and 2500 gives 8, while -2500
    // already gives 9.
    if (eventKind != 103 && eventKind != 104 && value > 2500) return 7;
    return value <= -2500 ? 9 : 8;
}
