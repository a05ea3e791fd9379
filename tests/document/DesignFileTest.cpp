#include "game/document/DesignFile.h"

#include "SettingsTestSupport.h"
#include "game/document/DataPaths.h"
#include "game/document/DocumentFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

ThemeRecord Defaults() {
    ThemeRecord r;
    DefaultThemeRecord(r, 1700000000);
    return r;
}

void PutMemoryFile(const char16_t* name, const std::vector<uint8_t>& bytes) {
    CDataFile f;
    ASSERT_TRUE(f.OpenWrite(name, kDataFileBlockSize));
    if (!bytes.empty()) f.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(f.Close());
}

// A design whose parts on these rows (16 to 22) show the user's own picture.
ThemeRecord WithOwnPictures(const std::vector<int>& rows) {
    ThemeRecord r = Defaults();
    for (int row : rows) {
        switch (row) {
        case 16: r.frame[0] = 1, r.frame[2] = 0; break;
        case 17: r.board[0] = 1, r.board[4] = 0; break;
        case 18: r.piece[0] = 1, r.piece[2] = 0; break;
        case 19: r.piece[1] = 1, r.piece[7] = 0; break;
        case 20: r.chart[0] = 1, r.chart[6] = 0; break;
        case 21: r.panel[0] = 1, r.panel[4] = 0; break;
        case 22: r.system[15] = 1, r.system[16] = 0; break;
        default: ADD_FAILURE() << row;
        }
    }
    return r;
}

// The size of a 24-bit BMP file of a picture.
size_t BmpBytes(int width, int height) { return 54 + size_t((width * 3 + 3) / 4 * 4) * size_t(height); }

// Fills each row's memory file with bytes of its own.
void PutPictures(const std::vector<int>& rows, size_t bytes) {
    for (int row : rows) PutMemoryFile(DataPaths::TableEntry(row, 0), std::vector<uint8_t>(bytes, uint8_t(row)));
}

} // namespace

TEST(DesignFile, DefaultsFollowTheTables) {
    const ThemeRecord r = Defaults();
    EXPECT_EQ(r.savedTime, 1700000000);
    EXPECT_EQ(r.editable, 1);
    EXPECT_EQ(r.frame[15], 0x404040);
    EXPECT_EQ(r.board[9], 0x808020);
    EXPECT_EQ(r.piece[17], 0xFFFF);
    EXPECT_EQ(r.chart[15], 0xC0C000);
    EXPECT_EQ(r.panel[13], 0x303030);
    EXPECT_EQ(r.system[5], 15);
    EXPECT_EQ(r.sound[11], 12);
    EXPECT_EQ(r.playMode[2], 0);
    EXPECT_EQ(docfile::WideField(r.textsJa[8], 128), u"%NOTTURN%はパスです");
    EXPECT_EQ(docfile::WideField(r.textsJa[13], 128), u"こんばんは");
    EXPECT_EQ(docfile::WideField(r.textsEn[0], 128), u"%GREETING%. Select players. And start the game.");
    EXPECT_EQ(docfile::WideField(r.textsEn[13], 128), u"Good Evening");
}

TEST(DesignFile, AllBuiltInDesignIsTheHeaderOnly) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    ThemeRecord r = Defaults();
    docfile::CopyWide(r.name, 32, u"緑の盤");
    docfile::CopyWide(r.author, 64, u"me");
    r.frame[14] = 0x123456;
    ASSERT_EQ(SaveThemeFile(tmp.Wide("d.zkt"), nullptr, r), 1);
    const std::vector<uint8_t> p = settingstest::ReadPayload(tmp.Wide("d.zkt"));
    ASSERT_EQ(p.size(), kThemeFileHeaderSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), "ZK_Theme____100");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 16)), platform::Utf16ToAnsi(u"緑の盤"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 48)), "me");
    EXPECT_EQ(settingstest::I32At(p, 112), 1700000000);                        // record 0x0C0
    EXPECT_EQ(settingstest::I32At(p, 112 + 0x0C8 - 0x0C0 + 14 * 4), 0x123456); // frame text colour
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 112 + 556 + 128)),
              platform::Utf16ToAnsi(docfile::WideField(r.textsJa[0], 128)));
    ThemeRecord back;
    ASSERT_EQ(ReadThemeFile(tmp.Wide("d.zkt"), back), 1);
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(DesignFile, OwnSoundAndPicturesTravelWithTheDesign) {
    settingstest::TempFolder tmp;
    ThemeRecord r = Defaults();
    r.sound[8] = 0; // the Move event: row 12
    r.piece[0] = 1; // black discs use their own picture: row 18
    r.piece[2] = 0;
    {
        settingstest::MemoryFiles memory;
        PutMemoryFile(u"|Move.dat", {'R', 'I', 'F', 'F', 1, 2, 3});
        PutMemoryFile(u"|Black.dat", std::vector<uint8_t>(3000, 0x42));
        PutMemoryFile(u"|Boot.dat", {9, 9}); // not referred to: not embedded
        EXPECT_EQ(ThemeEmbeddedRows(r), (std::vector<int>{12, 18}));
        ASSERT_EQ(SaveThemeFile(tmp.Wide("d.zkt"), nullptr, r), 1);
    }
    const std::vector<uint8_t> p = settingstest::ReadPayload(tmp.Wide("d.zkt"));
    ASSERT_EQ(p.size(), kThemeFileHeaderSize + 8 + 7 + 8 + 3000);
    EXPECT_EQ(settingstest::I32At(p, kThemeFileHeaderSize), 12);
    EXPECT_EQ(settingstest::I32At(p, kThemeFileHeaderSize + 4), 7);

    settingstest::MemoryFiles fresh;
    ThemeRecord back;
    ASSERT_EQ(ReadThemeFile(tmp.Wide("d.zkt"), back), 1);
    EXPECT_EQ(settingstest::ReadPayload(u"|Move.dat"), (std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3}));
    EXPECT_EQ(settingstest::ReadPayload(u"|Black.dat").size(), 3000u);
    EXPECT_EQ(fresh.Table().Lookup(u"|Boot.dat"), -1);
}

TEST(DesignFile, NonEditableDesignIsAlwaysCompressed) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    const DataFileForm saved = DefaultDataFileForm();
    SetDefaultDataFileForm(DataFileForm::Plain);
    ThemeRecord r = Defaults();
    r.editable = 0;
    ASSERT_EQ(SaveThemeFile(tmp.Wide("locked.zkt"), nullptr, r), 1);
    r.editable = 1;
    ASSERT_EQ(SaveThemeFile(tmp.Wide("open.zkt"), nullptr, r), 1);
    EXPECT_EQ(DefaultDataFileForm(), DataFileForm::Plain) << "the general option is untouched";
    SetDefaultDataFileForm(saved);
    const auto locked = settingstest::ReadBytes(tmp.File("locked.zkt"));
    const auto open = settingstest::ReadBytes(tmp.File("open.zkt"));
    EXPECT_EQ(std::string(locked.begin(), locked.begin() + 4), "FQ01");
    EXPECT_EQ(std::string(open.begin(), open.begin() + 4), "FQ00");
}

TEST(DesignFile, HostileDesignsAreRefusedAndChangeNothing) {
    ThemeRecord own = Defaults();
    own.sound[0] = 0; // row 4 may be embedded
    const std::vector<uint8_t> header = BuildThemePayload(own, {});
    auto withEntry = [&](int32_t row, int32_t size, size_t bytes) {
        std::vector<uint8_t> p = header;
        docfile::ByteWriter w;
        w.I32(row);
        w.I32(size);
        w.Zeros(bytes);
        p.insert(p.end(), w.Data().begin(), w.Data().end());
        return p;
    };
    std::vector<uint8_t> wrongMagic = header;
    wrongMagic[4] = 't';
    std::vector<uint8_t> twice = withEntry(4, 1, 1);
    const std::vector<uint8_t> again = withEntry(4, 1, 1);
    twice.insert(twice.end(), again.begin() + static_cast<long>(header.size()), again.end());
    const std::vector<uint8_t> oneEntry = withEntry(4, 1, 1);
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
    };
    const Row rows[] = {
        {"empty", {}},
        {"wrong magic", wrongMagic},
        {"record cut", std::vector<uint8_t>(header.begin(), header.begin() + 2000)},
        {"settings file row", withEntry(0, 4, 4)},
        {"engine data row", withEntry(1, 4, 4)},
        {"program folder row", withEntry(29, 4, 4)},
        {"row outside the table", withEntry(1000, 4, 4)},
        {"negative row", withEntry(-5, 4, 4)},
        {"sound the design does not use", withEntry(5, 4, 4)},
        {"picture the design does not use", withEntry(16, 4, 4)},
        {"same row twice", twice},
        {"negative size", withEntry(4, -1, 0)},
        {"size beyond the data", withEntry(4, 100, 10)},
        {"size beyond the cap", withEntry(4, kMaxThemeEntryBytes + 1, 0)},
        {"half an entry", std::vector<uint8_t>(oneEntry.begin(), oneEntry.end() - 6)},
    };
    for (const Row& row : rows) {
        settingstest::TempFolder tmp;
        settingstest::MemoryFiles memory;
        PutMemoryFile(u"|Boot.dat", {1, 2, 3});
        ASSERT_TRUE(settingstest::WritePlainDataFile(tmp.Wide("bad.zkt"), row.payload)) << row.name;
        ThemeRecord live = Defaults();
        live.frame[1] = 77;
        EXPECT_EQ(LoadThemeFile(tmp.Wide("bad.zkt"), tmp.Wide("Design.zkt"), nullptr, live), 0) << row.name;
        EXPECT_EQ(live.frame[1], 77) << row.name;
        EXPECT_EQ(settingstest::ReadPayload(u"|Boot.dat"), (std::vector<uint8_t>{1, 2, 3})) << row.name;
        EXPECT_FALSE(std::filesystem::exists(tmp.File("Design.zkt"))) << row.name;
    }
    // The well-formed one of the same family is accepted.
    settingstest::MemoryFiles memory;
    ThemeRecord r;
    std::vector<ThemeEntry> entries;
    EXPECT_TRUE(ParseThemePayload(withEntry(4, 2, 2), r, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].row, 4);
}

TEST(DesignFile, DamagedStartUpDesignGivesTheBuiltInOne) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    settingstest::WriteBytes(tmp.File("Design.zkt"), {'F', 'Q', '0', '0', 3, 'Z', 'K'});
    ThemeRecord r;
    std::memset(&r, 0x33, sizeof r);
    EXPECT_EQ(ReadThemeFile(tmp.Wide("Design.zkt"), r), 0);
    EXPECT_EQ(r.board[11], 0xFFFF);
    EXPECT_EQ(r.editable, 1);
}

TEST(DesignFile, ProtectedImportAsksOnceAndLeavesAnOpenCopy) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    ThemeRecord theirs = Defaults();
    docfile::CopyWide(theirs.name, 32, u"theirs");
    theirs.sound[3] = 0;
    PutMemoryFile(u"|Resume.dat", {5, 6});
    ASSERT_EQ(SaveThemeFile(tmp.Wide("theirs.zkt"), u"pw", theirs), 1);
    memory.Table().Remove(u"|Resume.dat");

    ThemeRecord live = Defaults();
    int asked = 0;
    auto ask = [&](std::u16string& p) {
        ++asked;
        p = u"pw";
        return true;
    };
    ASSERT_EQ(LoadThemeFile(tmp.Wide("theirs.zkt"), tmp.Wide("Design.zkt"), ask, live), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(docfile::WideField(live.name, 32), u"theirs");
    EXPECT_EQ(settingstest::ReadPayload(u"|Resume.dat"), (std::vector<uint8_t>{5, 6}));
    ThemeRecord standard;
    ASSERT_EQ(ReadThemeFile(tmp.Wide("Design.zkt"), standard), 1) << "the current design opens without a password";
    EXPECT_EQ(std::memcmp(&standard, &live, sizeof live), 0);

    // A wrong password changes nothing.
    ThemeRecord other = Defaults();
    auto wrong = [](std::u16string& p) {
        p = u"nope";
        return true;
    };
    EXPECT_EQ(LoadThemeFile(tmp.Wide("theirs.zkt"), tmp.Wide("Design.zkt"), wrong, other), 0);
    EXPECT_EQ(docfile::WideField(other.name, 32), u"");
}

// The standard design saved with a password and then loaded onto itself: it is
// written anew without one, so that the start-up read, which asks nothing, takes it.
TEST(DesignFile, AProtectedStandardDesignLoadedOntoItselfIsLeftOpen) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    ThemeRecord mine = Defaults();
    docfile::CopyWide(mine.name, 32, u"mine");
    ASSERT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), u"pw", mine), 1);

    ThemeRecord live = Defaults();
    auto ask = [](std::u16string& p) {
        p = u"pw";
        return true;
    };
    ASSERT_EQ(LoadThemeFile(tmp.Wide("Design.zkt"), tmp.Wide("Design.zkt"), ask, live), 1);
    ThemeRecord standard;
    ASSERT_EQ(ReadThemeFile(tmp.Wide("Design.zkt"), standard), 1) << "the start-up read takes it";
    EXPECT_EQ(docfile::WideField(standard.name, 32), u"mine");
}

TEST(DesignFile, FailedSaveKeepsTheOldFile) {
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    ThemeRecord r = Defaults();
    ASSERT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), nullptr, r), 1);
    const std::vector<uint8_t> before = settingstest::ReadBytes(tmp.File("Design.zkt"));
    r.sound[0] = 0; // its own start sound, whose memory file does not exist
    docfile::CopyWide(r.name, 32, u"changed");
    EXPECT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), nullptr, r), 0);
    EXPECT_EQ(settingstest::ReadBytes(tmp.File("Design.zkt")), before);
    EXPECT_EQ(SaveThemeFile(tmp.Wide("no/such/folder/Design.zkt"), nullptr, Defaults()), 0);
}

// The user's own pictures are kept at their own size; pictures of a screen's
// size travel with the design and come back whole.
TEST(DesignFile, ScreenSizedPicturesSaveAndReadBack) {
    const struct {
        const char* name;
        std::vector<int> rows;
        int width, height;
    } cases[] = {
        {"a 2560x1440 background", {22}, 2560, 1440},
        {"a 3840x2160 board", {17}, 3840, 2160},
        {"a 2560x1440 frame and background", {16, 22}, 2560, 1440},
    };
    const DataFileForm form = DefaultDataFileForm();
    SetDefaultDataFileForm(DataFileForm::Plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settingstest::TempFolder tmp;
        const ThemeRecord r = WithOwnPictures(c.rows);
        {
            settingstest::MemoryFiles memory;
            PutPictures(c.rows, BmpBytes(c.width, c.height));
            ASSERT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), nullptr, r), 1);
        }
        settingstest::MemoryFiles fresh;
        ThemeRecord back;
        ASSERT_EQ(ReadThemeFile(tmp.Wide("Design.zkt"), back), 1);
        EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
        for (int row : c.rows) {
            const std::vector<uint8_t> picture = settingstest::ReadPayload(DataPaths::TableEntry(row, 0));
            EXPECT_EQ(picture.size(), BmpBytes(c.width, c.height)) << row;
            EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [row](uint8_t b) { return b == row; })) << row;
        }
    }
    SetDefaultDataFileForm(form);
}

// A design too large to be held is not written: the picture that no longer fits
// the memory files is dropped, the save fails and the last design that reads back
// stays on disk.
TEST(DesignFile, DesignTooLargeToHoldIsNotWritten) {
    const std::vector<int> rows = {16, 17, 18, 22};
    settingstest::TempFolder tmp;
    settingstest::MemoryFiles memory;
    ASSERT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), nullptr, Defaults()), 1);
    const std::vector<uint8_t> before = settingstest::ReadBytes(tmp.File("Design.zkt"));
    size_t held = 0;
    for (int row : rows) {
        CDataFile f;
        ASSERT_TRUE(f.OpenWrite(DataPaths::TableEntry(row, 0), kDataFileBlockSize));
        const std::vector<uint8_t> picture(BmpBytes(2560, 1440), uint8_t(row));
        f.Write(picture.data(), static_cast<int32_t>(picture.size()));
        if (f.Close()) held += picture.size();
    }
    ASSERT_LT(held, rows.size() * BmpBytes(2560, 1440)) << "the memory files took every picture";
    EXPECT_EQ(SaveThemeFile(tmp.Wide("Design.zkt"), nullptr, WithOwnPictures(rows)), 0);
    EXPECT_EQ(settingstest::ReadBytes(tmp.File("Design.zkt")), before);
    ThemeRecord back;
    EXPECT_EQ(ReadThemeFile(tmp.Wide("Design.zkt"), back), 1);
}

// What the editing dialogs stored in the design's memory files goes back, byte for
// byte, when the edit is dropped: a replaced file, a removed one and a new one,
// while a file outside the design stays as the edit left it. The new files nearly
// fill the pool, so the old ones fit again only once every changed file is gone.
TEST(DesignFile, ADroppedEditPutsTheMemoryFilesBack) {
    settingstest::MemoryFiles memory;
    CMemFileTable& table = memory.Table();
    constexpr int32_t kMiB = 1 << 20;
    auto put = [&](const char16_t* name, int32_t bytes, uint8_t fill) {
        const int32_t slot = table.Create(name);
        ASSERT_GE(slot, 0);
        const std::vector<uint8_t> data(static_cast<size_t>(bytes), fill);
        ASSERT_EQ(table.Write(slot, data.data(), bytes), bytes);
    };
    auto read = [&](const char16_t* name) {
        std::vector<uint8_t> out;
        const int32_t slot = table.Find(name);
        if (slot < 0) return out;
        out.resize(static_cast<size_t>(table.GetSize(slot)));
        table.Read(slot, out.data(), static_cast<int32_t>(out.size()));
        return out;
    };
    const char16_t* frame = DataPaths::TableEntry(16, 0);
    const char16_t* board = DataPaths::TableEntry(17, 0);
    const char16_t* back = DataPaths::TableEntry(22, 0);
    const char16_t* sound = DataPaths::TableEntry(5, 0);
    const char16_t* faces = DataPaths::TableEntry(DATAPATH_HUMAN_FACES, 0);
    put(board, 12 * kMiB, 17);
    put(back, 12 * kMiB, 22);
    put(sound, 1000, 5);
    const std::vector<uint8_t> boardBefore = read(board), backBefore = read(back), soundBefore = read(sound);

    const ThemeMemoryFilesBackup backup;
    EXPECT_FALSE(backup.Restore()) << "nothing changed";

    ASSERT_TRUE(table.Remove(board));
    put(back, 28 * kMiB, 0xBB);
    put(frame, 2 * kMiB, 0xFF);
    put(sound, 800, 0x55);
    put(faces, 1000, 0x23);
    EXPECT_TRUE(backup.Restore());
    EXPECT_LT(table.Lookup(frame), 0) << "a file the design did not have is gone";
    EXPECT_TRUE(read(board) == boardBefore);
    EXPECT_TRUE(read(back) == backBefore);
    EXPECT_TRUE(read(sound) == soundBefore);
    EXPECT_EQ(read(faces).size(), 1000u) << "not a file of the design";
    EXPECT_FALSE(backup.Restore()) << "all back already";
}
