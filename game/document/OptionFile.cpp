/*
 * Converts the option record and the local human player to and from the option file, and derives
 * the extended tool bar from the record. In memory the texts are UTF-16, in the file they are
 * ANSI, so the record passes through a shorter file form on its way in and out. ReadOptionFile
 * serves a start, where a usable record is needed whatever happens, and falls back to defaults;
 * LoadOptionFile imports a file chosen later and leaves everything alone on failure. Both may
 * rewrite the standard file without a password.
 */
#include "game/document/OptionFile.h"

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kOptionMagic = "ZK_Option___100";
// Linux programs standing in for the Windows defaults: the desktop's handler opens
// web pages and pictures alike.
constexpr const char16_t* kDefaultBrowser = u"xdg-open";
constexpr const char16_t* kDefaultPaint = u"xdg-open";
constexpr const char16_t* kDefaultWebAddress = u"about:blank";

// The raw view lets whole runs of fields be copied by offset. Moving a field in OptionRecord
// therefore changes what the file form holds.
const uint8_t* RecordBytes(const OptionRecord& r) { return reinterpret_cast<const uint8_t*>(&r); }
uint8_t* RecordBytes(OptionRecord& r) { return reinterpret_cast<uint8_t*>(&r); }

template <size_t N>
void PutAnsi(uint8_t* out, const char16_t (&field)[N], size_t width) {
    // Clears the full width first, so nothing of an earlier text remains behind the new one in the
    // file.
    std::memset(out, 0, width);
    platform::Utf16ToAnsi(docfile::WideField(field, N), reinterpret_cast<char*>(out), width);
}

template <size_t N>
void GetAnsi(const uint8_t* in, size_t width, char16_t (&field)[N]) {
    docfile::CopyWide(field, N, docfile::AnsiField(reinterpret_cast<const char*>(in), width));
}

// Older files stored single values where the bytes now hold two.
void FixUpRecord(OptionRecord& r, std::u16string_view soundEditorPath) {
    // An empty path is replaced by the caller's, so a record that was read gets the same editor as
    // a default one.
    if (r.soundEditor[0] == 0) docfile::CopyWide(r.soundEditor, 256, soundEditorPath);
    // The old single values 0 and 1 each get their two-byte equivalent; any other value is taken
    // to be a pair already. 0x607 is also the default.
    if (r.panelValues == 1)
        r.panelValues = 0x102;
    else if (r.panelValues == 0)
        r.panelValues = 0x607;
    // If the second byte is empty it takes over the first: 0x08 becomes 0x808, while 0x0C0A stays.
    // The upper 16 bits are kept, and a value of 0 remains 0.
    for (int32_t* v : {&r.hintDepth, &r.hintWldEmpties, &r.hintExactEmpties})
        if (((*v >> 8) & 0xFF) == 0) *v = (*v & ~0xFF00) | ((*v & 0xFF) << 8);
}

} // namespace

void DefaultOptionRecord(OptionRecord& r, std::u16string_view soundEditorPath, std::u16string_view voiceName) {
    // Anything not set below is meant to be 0, such as the separators and the key mode, which
    // gives a tool bar without shortcuts.
    std::memset(&r, 0, sizeof r);
    std::fill(std::begin(r.soundEvents), std::end(r.soundEvents), 1);
    r.thinkCountFirst = 10;
    r.thinkCountInterval = 2;
    r.waitCountFirst = 20;
    r.waitCountInterval = 2;
    r.cheerSpread = 5;
    r.cheerAtLeast = 90;
    r.sighAtMost = 50;
    std::fill(std::begin(r.voiceEvents), std::end(r.voiceEvents), 1);
    r.turnTimeFirst = 10;
    r.turnTimeInterval = 10;
    const int32_t greetings[6] = {4, 0, 12, 0, 20, 0};
    std::copy(std::begin(greetings), std::end(greetings), r.greetings);
    docfile::CopyWide(r.voiceName, 128, voiceName);
    std::fill(std::begin(r.visualSwitches), std::end(r.visualSwitches), 1);
    r.noticeMs = 1000;
    r.commentMs = 1000;
    r.flipInterval = 25;
    r.blinkInterval = 125;
    std::fill(std::begin(r.displayMode), std::end(r.displayMode), -1);
    r.showCandidates = 1;
    r.panelValues = 0x607;
    r.panelFlags = 1;
    r.extendedHints = 1;
    r.autoSingleMove = 1;
    // Each of the three holds two values, one per byte: 8 and 8 here, then 18 and 18, then 16 and
    // 16. Both bytes are filled, so FixUpRecord would leave them as they are.
    r.hintDepth = 0x808;
    r.hintWldEmpties = 0x1212;
    r.hintExactEmpties = 0x1010;
    r.candidateSeconds = 2;
    r.cacheMb = 64;
    r.threads = 1;
    r.priorityIndex = 3;
    r.compressedFiles = 1;
    r.threadsFollowCpus = 1;
    r.historyDays = 7;
    docfile::CopyWide(r.browser, 256, kDefaultBrowser);
    docfile::CopyWide(r.webAddress, 256, kDefaultWebAddress);
    docfile::CopyWide(r.paintProgram, 256, kDefaultPaint);
    docfile::CopyWide(r.soundEditor, 256, soundEditorPath);
    r.humanMinutes = 15;
    r.computerMinutes = 15;
    r.seriesGames = 4;
    r.resumeMode = 1;
    r.buttonCount = 4;
    const uint16_t ids[4] = {33350, 32884, 32891, 57610};
    // Slots behind the four real buttons get a filler command. The bar builders stop at
    // buttonCount, so it shows up only if the count is raised without setting the id.
    for (int i = 0; i < kExtBarMaxButtons; ++i) r.commandIds[i] = i < 4 ? ids[i] : 57601;
}

void DefaultOptionHuman(CPlayerHuman& human) {
    // Starts from a fresh player so that pictures and texts from an earlier one don't survive.
    human = CPlayerHuman();
    human.handle = u"あなた";
    human.profile = u"「あなた」です";
    // Slot 0 is built-in face 1; LoadPictures fetches its pixels.
    human.pictures[0].kind = 1;
    human.pictures[0].id = 255;
    // LoadPictures expects a reader because ParseOptionPayload passes it the rest of the file. No
    // file is involved here, so it gets an empty one.
    std::vector<uint8_t> none;
    docfile::ByteReader in(none);
    human.LoadPictures(in, DATAPATH_HUMAN_FACES);
}

// Blocks of plain fields are copied unchanged and the five texts between them shrink to one byte
// per unit. The voice name, for example, takes 256 bytes in the record (0x8C to 0x18C) but 128 in
// the file (140 to 268), so the offsets drift apart after it. The last block ends at 1672.
std::vector<uint8_t> OptionRecordToFileForm(const OptionRecord& r) {
    std::vector<uint8_t> form(kOptionFileFormSize, 0);
    const uint8_t* b = RecordBytes(r);
    uint8_t* o = form.data();
    std::memcpy(o, b, 0x8C);
    PutAnsi(o + 140, r.voiceName, 128);
    std::memcpy(o + 268, b + 0x18C, 0x244 - 0x18C);
    PutAnsi(o + 452, r.browser, 256);
    PutAnsi(o + 708, r.webAddress, 256);
    PutAnsi(o + 964, r.paintProgram, 256);
    PutAnsi(o + 1220, r.soundEditor, 256);
    std::memcpy(o + 1476, b + 0xA44, 0xB08 - 0xA44);
    return form;
}

// The exact inverse of OptionRecordToFileForm; the offsets of the two must change together. It
// doesn't check the length, so the caller must supply a full file form, as ParseOptionPayload does
// with Take.
void OptionRecordFromFileForm(const uint8_t* f, OptionRecord& r) {
    uint8_t* b = RecordBytes(r);
    std::memcpy(b, f, 0x8C);
    GetAnsi(f + 140, 128, r.voiceName);
    std::memcpy(b + 0x18C, f + 268, 0x244 - 0x18C);
    GetAnsi(f + 452, 256, r.browser);
    GetAnsi(f + 708, 256, r.webAddress);
    GetAnsi(f + 964, 256, r.paintProgram);
    GetAnsi(f + 1220, 256, r.soundEditor);
    std::memcpy(b + 0xA44, f + 1476, 0xB08 - 0xA44);
}

// The order written here is the format: magic, record, handle, profile, picture arrays, picture
// data. ParseOptionPayload reads the parts in the same order, without any tags between them.
std::vector<uint8_t> BuildOptionPayload(const OptionRecord& record, const CPlayerHuman& human) {
    docfile::ByteWriter out;
    out.Magic(kOptionMagic);
    const std::vector<uint8_t> form = OptionRecordToFileForm(record);
    out.Bytes(form.data(), form.size());
    out.Ansi(human.handle, CPlayer::kHandleBytes);
    out.Ansi(human.profile, CPlayer::kProfileBytes);
    human.WritePictureArrays(out);
    human.WritePictures(out);
    return std::move(out.Data());
}

bool ParseOptionPayload(const std::vector<uint8_t>& payload, std::u16string_view soundEditorPath, OptionRecord& record,
                        CPlayerHuman& human) {
    docfile::ByteReader in(payload);
    // Unlike the game, design and player files, whose magic is compared whole,
    // the option file is known by the first 15 characters of its magic: a 16th
    // byte other than NUL still reads.
    if (!in.Magic(kOptionMagic)) return false;
    const uint8_t* form = in.Take(kOptionFileFormSize);
    if (!form) return false;
    // Player and record are built in locals and handed over only at the end, so a payload that
    // breaks off anywhere leaves both of the caller's objects untouched.
    CPlayerHuman h;
    if (!in.Ansi(CPlayer::kHandleBytes, h.handle) || !in.Ansi(CPlayer::kProfileBytes, h.profile)) return false;
    if (!h.ReadPictureArrays(in) || !h.LoadPictures(in, DATAPATH_HUMAN_FACES)) return false;
    OptionRecord r;
    std::memset(&r, 0, sizeof r);
    OptionRecordFromFileForm(form, r);
    // Has to follow the conversion, because it looks at the sound editor text and the packed
    // values just read.
    FixUpRecord(r, soundEditorPath);
    std::memcpy(&record, &r, sizeof r);
    human = std::move(h);
    return true;
}

int SaveOptionFile(const std::u16string& path, const char16_t* password, const OptionRecord& record,
                   const CPlayerHuman& human) {
    return docfile::WriteDataFilePayload(path, BuildOptionPayload(record, human), 0x100000, password, false) ? 0 : -1;
}

// Returns 1 when the file was read, -1 when it is protected and was not opened, and 0 for any
// other failure, including a file that opened but didn't parse. In the last two cases record and
// human hold the defaults.
int ReadOptionFile(const std::u16string& path, std::u16string_view soundEditorPath, std::u16string_view defaultVoice,
                   OptionRecord& record, CPlayerHuman& human,
                   const std::function<bool(std::u16string&)>& askPassword) {
    std::vector<uint8_t> payload;
    std::u16string password;
    // An empty askPassword means that nobody can be asked, so a protected file then ends in the
    // defaults and -1.
    const docfile::ReadStatus status =
        askPassword ? docfile::ReadDataFileAsking(path, kMaxOptionFilePayload, askPassword, password, payload)
                    : docfile::ReadDataFilePayload(path, nullptr, kMaxOptionFilePayload, payload);
    if (status == docfile::ReadStatus::Ok && ParseOptionPayload(payload, soundEditorPath, record, human)) {
        // Overwrites the characters but keeps the length, so the emptiness test below still tells
        // whether a password was used. Clearing the string here would break it.
        std::fill(password.begin(), password.end(), u'\0');
        // Opened with its password: from now on the standard file is an open one.
        if (!password.empty()) SaveOptionFile(path, nullptr, record, human);
        return 1;
    }
    DefaultOptionRecord(record, soundEditorPath, defaultVoice);
    DefaultOptionHuman(human);
    return status == docfile::ReadStatus::Protected ? -1 : 0;
}

// Returns 1 on success and 0 otherwise. Unlike ReadOptionFile it sets no defaults: after a failure
// the current options and player go on as before.
int LoadOptionFile(const std::u16string& path, const std::u16string& standardPath, std::u16string_view soundEditorPath,
                   const std::function<bool(std::u16string&)>& askPassword, OptionRecord& record, CPlayerHuman& human) {
    std::vector<uint8_t> payload;
    std::u16string password;
    if (docfile::ReadDataFileAsking(path, kMaxOptionFilePayload, askPassword, password, payload) !=
        docfile::ReadStatus::Ok)
        return 0;
    OptionRecord read;
    CPlayerHuman readHuman;
    if (!ParseOptionPayload(payload, soundEditorPath, read, readHuman)) return 0;
    // Which programs this computer starts is the local user's choice, never a file's.
    std::memcpy(read.browser, record.browser, sizeof read.browser);
    std::memcpy(read.paintProgram, record.paintProgram, sizeof read.paintProgram);
    std::memcpy(read.soundEditor, record.soundEditor, sizeof read.soundEditor);
    // Comes after the three program paths were copied into read; the other way round the file's
    // paths would already have replaced the local ones. The web address does come from the file.
    std::memcpy(&record, &read, sizeof read);
    human = std::move(readHuman);
    // The standard file is written anew without a password; a protected standard
    // file loaded onto itself is so opened for good.
    const bool protectedFile = !password.empty();
    std::fill(password.begin(), password.end(), u'\0');
    // Importing another file makes it the new standard one. Loading the standard file onto itself
    // writes nothing unless it was protected. A failed write doesn't change the result, as the
    // options in memory are already in force.
    if (path != standardPath || protectedFile) SaveOptionFile(standardPath, nullptr, record, human);
    return 1;
}

std::vector<uint16_t> BuildExtBarButtons(const OptionRecord& r) {
    std::vector<uint16_t> buttons;
    // The count may come from a file, so it is limited to the slots that exist before it is used
    // as an index.
    const int count = std::clamp(r.buttonCount, 0, kExtBarMaxButtons);
    for (int i = 0; i < count; ++i) {
        buttons.push_back(r.commandIds[i]);
        // A 0 stands for a separator after its button: ids 33350 and 32884 with a separator after
        // the first give 33350, 0, 32884.
        if (r.separators[i]) buttons.push_back(0);
    }
    return buttons;
}

std::vector<ExtBarAccelerator> BuildExtBarAccelerators(const OptionRecord& r) {
    std::vector<ExtBarAccelerator> table;
    const int count = std::clamp(r.buttonCount, 0, kExtBarMaxButtons);
    // A key mode outside 1 to 3 skips the loop and leaves the table empty, which means no
    // shortcuts.
    for (int i = 0; i < count && r.keyMode >= 1 && r.keyMode <= 3; ++i) {
        ExtBarAccelerator a{0, 0, r.commandIds[i]};
        switch (r.keyMode) {
        case 1:
            // 0x70 is the virtual key code of F1. The twelve function keys repeat with other
            // modifiers: button 0 is Ctrl+F1, button 13 Ctrl+Shift+F2, button 24 Ctrl+Alt+F1.
            a.key = static_cast<uint16_t>(0x70 + i % 12);
            a.modifiers = i < 12 ? ACCEL_CTRL : i < 24 ? ACCEL_CTRL | ACCEL_SHIFT : ACCEL_CTRL | ACCEL_ALT;
            break;
        case 2:
            // Follows the keyboard's digit row, 1 to 9 and then 0: button 9 is Ctrl+0 and button
            // 10 starts over with Ctrl+Shift+1.
            a.key = static_cast<uint16_t>(i % 10 == 9 ? '0' : '1' + i % 10);
            a.modifiers = i < 10 ? ACCEL_CTRL : i < 20 ? ACCEL_CTRL | ACCEL_SHIFT : ACCEL_CTRL | ACCEL_ALT;
            break;
        default:
            // One letter per button with fixed modifiers and no wrap-around, so it yields letters
            // for the first 26 buttons only.
            a.key = static_cast<uint16_t>('A' + i);
            a.modifiers = ACCEL_CTRL | ACCEL_SHIFT;
            break;
        }
        table.push_back(a);
    }
    return table;
}

// Returns the index of the record's voice in the list, compared exactly. If it isn't there,
// fixVoice decides: the first voice is put into the record and 0 returned, or the record stays as
// it is and -1 is returned. An empty list gives -1 either way.
int SelectVoice(OptionRecord& record, const std::vector<std::u16string>& voices, bool fixVoice) {
    const std::u16string name = docfile::WideField(record.voiceName, 128);
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i] == name) return static_cast<int>(i);
    if (!fixVoice || voices.empty()) return -1;
    // Cut to 127 units so that the terminating NUL still fits. Only the record in memory changes;
    // saving it is up to the caller.
    docfile::CopyWide(record.voiceName, 128, std::u16string_view(voices[0]).substr(0, 127));
    return 0;
}
