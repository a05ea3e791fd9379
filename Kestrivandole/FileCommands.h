#pragma once
// What the File menu's commands share with the rest of the program and with
// their tests: removing the work copies of the design's sounds and pictures, the
// starter of outside programs, and the background loading of a design file.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

struct ThemeRecord;

namespace kestrivandole {

class KestrivandoleApp;
class MainView;

// Posted to the design loader: wParam 5 starts loading the file set with
// SetFile, wParam 2 applies the document's design to the windows.
constexpr unsigned WM_VIEW_THEMELOAD = ui::WM_APP + 15;
enum : int { THEMELOAD_APPLY = 2, THEMELOAD_FILE = 5 };

// Removes the memory files (or disk files) of the design's event sounds and
// pictures.
void DeleteWorkFiles();

// Starts an outside program from an argument vector (never a shell); tests put
// a recorder in its place.
using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;
void SetProgramStarter(ProgramStarter starter); // empty: the real one

// The document's design given to the board, the panel and the chart.
void ApplyDocumentDesign(KestrivandoleApp& app);

// Loads a design file on a worker thread while the program is busy; the file is
// only read there: the password question, the switch to the new design and every
// message happen on the user-interface thread.
class DesignLoader final : public ui::CWnd {
public:
    explicit DesignLoader(KestrivandoleApp& app);
    ~DesignLoader() override;

    void SetFile(std::u16string path, std::u16string shortName);
    bool Running() const { return running_; }

    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;

private:
    void Start();
    void StartRead();
    void OnReadDone();
    void Finish();

    KestrivandoleApp& app_;
    std::u16string path_;
    std::u16string shortName_;
    std::u16string password_;
    bool running_ = false;
    platform::Thread thread_;
    // Written by the worker before it posts; read after the join.
    std::vector<uint8_t> payload_;
    int status_ = 0;
};

} // namespace kestrivandole
