/*
 * Keeps the application's settings as one fixed 812-byte record that is filled, read and written
 * as a block. LoadLocalProp is the way in: a file either passes as a whole and is corrected by
 * FixUpLocalProp, or the record gets the defaults for the given screen, followed by FixUpDelivery
 * alone. SaveLocalProp writes the same layout behind the same magic. PublishEngineOptions is a
 * separate step that neither of them takes, so the caller has to run it for the engine to see the
 * options.
 */
#include "game/document/LocalSettings.h"

#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchOptions.h"

#include <cstring>

namespace {
constexpr const char* kLocalMagic = "ZK_Local____100";
} // namespace

void DefaultLocalProp(LocalPropRecord& r, const LocalPropScreen& s) {
    // Fields not named below stay 0. The delivery port is one of them and becomes 8080 only in
    // FixUpDelivery, which has to run afterwards.
    std::memset(&r, 0, sizeof r);
    DefaultEngineOptionBlock(r.engineOptions);
    // Truncates toward zero: at scale 1.25 a width of 181 gives 226.25 and is stored as 226.
    auto scaled = [&](int32_t v) { return static_cast<int32_t>(v * s.scale); };
    r.soundOn = 1;
    r.voiceOn = 1;
    r.infoPanel = 3;
    r.secondPlayer = 1;
    r.optionsPage = -1;
    const int32_t panel[4] = {scaled(16), scaled(16), scaled(181), scaled(616)};
    const int32_t chart[4] = {scaled(16), scaled(16), scaled(416), scaled(116)};
    std::memcpy(r.panelRect, panel, sizeof panel);
    std::memcpy(r.chartRect, chart, sizeof chart);
    r.toolBarPlace = -1;
    r.extBarPlace = -1;
    // All four bar bits (menu, tool, status, extended) and no maximised or full-screen bit.
    r.windowFlags = 0xF00;
    r.windowWidth = scaled(722);
    r.windowHeight = scaled(641);
    // Needs the scaled size set above. At scale 1 on 1920 x 1080 the window lands at (599, 219); a
    // window larger than the desktop gets a negative position.
    r.windowLeft = (s.desktopWidth - r.windowWidth) / 2;
    r.windowTop = (s.desktopHeight - r.windowHeight) / 2;
    const int32_t opening[6] = {-1, 0, 1, 1, 0, 10};
    const int32_t endgame[8] = {0, 10, 0, 1, 1, 0, 10, 0};
    std::memcpy(r.openingTraining, opening, sizeof opening);
    std::memcpy(r.endgameTraining, endgame, sizeof endgame);
    for (int32_t& a : r.netComputerAnswers) a = -1;
    r.netComputerAnswers[0] = 0;
    r.communityShown = 1;
    r.communityValues[0] = r.communityValues[1] = 16;
    r.eventLogValues[0] = r.eventLogValues[1] = 16;
    r.workerSettings[4] = 10;
    r.extButtonCount = 4;
    const int32_t ids[4] = {33490, 57610, 32800, 32879};
    std::memcpy(r.extButtonIds, ids, sizeof ids);
    r.installed = 1;
}

void FixUpLocalProp(LocalPropRecord& r) {
    if (r.engineOptions[6] == 0) r.engineOptions[6] = 21;
    // Tests the two middle bytes together; the lowest and highest bytes survive, so 0x03 becomes
    // 0x0A0A03. The progress then restarts with no games played and a repeat count of 1.
    if ((r.newGameStart & 0xFFFF00) == 0) {
        r.newGameStart |= 0x0A0A00;
        r.randomProgress = 0x10000;
        r.randomSequence = 0;
    }
    FixUpDelivery(r);
}

void FixUpDelivery(LocalPropRecord& r) {
    if (r.deliveryMode > 2) r.deliveryMode = 0;
    if (r.deliveryPort == 0) r.deliveryPort = 8080;
}

void PublishEngineOptions(const LocalPropRecord& record) {
    const uint8_t* block = record.engineOptions;
    SetSearchOptions(SearchOptionsFromBlock(block));
    // The first move of a game, the choice among named openings and the detailed
    // progress (the same bit as the search master's best-line reports).
    SetSearchDriverOptions({block[0], block[1], (block[6] & 0x20) ? 1 : 0});
}

int LoadLocalProp(const std::u16string& path, const LocalPropScreen& screen, LocalPropRecord& record) {
    std::vector<uint8_t> payload;
    if (docfile::ReadDataFilePayload(path, nullptr, 64 * 1024, payload) == docfile::ReadStatus::Ok) {
        docfile::ByteReader in(payload);
        LocalPropRecord read;
        // Known by the first 15 characters of the magic (its 16th byte is taken
        // as NUL), as the option file is; game, design and player files compare
        // theirs whole.
        if (in.Magic(kLocalMagic) && in.Bytes(&read, sizeof read)) {
            // The reserved bytes never carry information: they are cleared here and again in the
            // copy that SaveLocalProp writes.
            std::memset(read.reserved, 0, sizeof read.reserved);
            FixUpLocalProp(read);
            record = read;
            return 1;
        }
    }
    DefaultLocalProp(record, screen);
    FixUpDelivery(record);
    return 0;
}

// The result reads the other way round from LoadLocalProp: 0 is success here, while there it means
// that defaults were set.
int SaveLocalProp(const std::u16string& path, const LocalPropRecord& record) {
    docfile::ByteWriter out;
    out.Magic(kLocalMagic);
    LocalPropRecord r = record;
    std::memset(r.reserved, 0, sizeof r.reserved);
    out.Bytes(&r, sizeof r);
    return docfile::WriteDataFilePayload(path, out.Data(), kDataFileBlockSize, nullptr, true) ? 0 : -1;
}

std::u16string LocalPropText(const char* field, size_t width) { return docfile::AnsiField(field, width); }

void SetLocalPropText(char* field, size_t width, std::u16string_view text) {
    // The record is saved raw, so the tail of a longer earlier text would otherwise stay in the
    // file.
    std::memset(field, 0, width);
    platform::Utf16ToAnsi(text, field, width);
}
