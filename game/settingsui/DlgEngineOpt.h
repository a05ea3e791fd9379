#pragma once
// The engine options dialog: edits a copy of the 44-byte engine-option block of
// the local settings (first move and opening choice, endgame read-out, cache,
// book evaluation and compression, parallel search). OK writes the edited block
// into block; the command then applies it to the running engine.
#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"
#include "shared/engine/SearchOptions.h"

namespace settingsui {

class CDlgEngineOpt : public ui::CDialog {
public:
    enum : int {
        IDC_FIRST_MOVE = 1277,
        IDC_OPENING = 1276,
        IDC_ENDGAME = 1282,
        IDC_CACHE_CLEAR = 1279,
        IDC_CACHE_DATA = 1281,
        IDC_BOOK_SKIP = 2347,
        IDC_BOOK_SKIP_EXACT = 2349,
        IDC_BOOK_COMPRESS = 1283,
        IDC_DB_COMPRESS = 1284,
        IDC_LOW_MEMORY = 2350,
        IDC_PROGRESS = 1285,
        IDC_STRUCTURE = 2351,
        IDC_NO_AUTO_WIN = 2352,
        IDC_AUTO_EVALUATED = 2353,
        IDC_EXT_BOOK = 1286,
        IDC_LEAF_CUT = 2354,
        IDC_SAVE_UPDATES = 1287,
        IDC_OFFSET_ON = 2348,
        IDC_OFFSET = 1418,
        IDC_PAR_LOOKAHEAD = 1587,
        IDC_PAR_WLD = 1588,
        IDC_PAR_EXACT = 1589,
        IDC_DEPTH_LOOKAHEAD = 1417,
        IDC_DEPTH_WLD = 1576,
        IDC_DEPTH_EXACT = 1575,
        IDC_OFFSET_SPIN = 1356,
        IDC_LOOKAHEAD_SPIN = 1355,
        IDC_WLD_SPIN = 1363,
        IDC_EXACT_SPIN = 1362,
        IDC_DEFAULTS = 2118,
        IDC_CPU_CORES = 2369,
    };

    explicit CDlgEngineOpt(const uint8_t* current, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    uint8_t block[kEngineOptionBlockSize];
    // The CPU-core assignment dialog (the opener supplies it).
    std::function<void()> openCpuAffinity;

private:
    // The memory mode the dialog opened with: OK tells of a change from it.
    bool lowMemoryAtOpen_ = false;
    void UpdateEnabling();
    void OnSwitchClick();
    void OnDefaults();
    void OnCpuCores();
};

// What the block sets besides the search options: the book's and the database's
// compression on saving (0 plain, 1 compressed, -1 as the options say) and the
// book's structure survey.
int BookCompressionOf(const uint8_t* block);
int DatabaseCompressionOf(const uint8_t* block);
bool StructureSurveyOf(const uint8_t* block);
// Whether new book moves get the evaluated mark, and whether the book's evaluated
// leaves are cut from lookups and surveys.
bool AutoEvaluatedMarkOf(const uint8_t* block);
bool EvaluatedLeafCutOf(const uint8_t* block);
// Whether the block chooses the memory-saving mode (no book structures).
bool LowMemoryOf(const uint8_t* block);
// Whether a command that changes the database or book 0 saves it at once (else
// the exit save does), and whether the search cache is kept in its file between
// runs (else it is dropped at exit).
bool SaveUpdatesAtOnceOf(const uint8_t* block);
bool KeepCacheFileOf(const uint8_t* block);

} // namespace settingsui
