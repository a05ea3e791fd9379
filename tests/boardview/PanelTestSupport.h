#pragma once
// Shared by the panel tests: one offscreen Qt application made on first use, the
// engine's tables, and small builders of analysis records.
#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Kestrivandole/strings/ProgramStrings.h"
#include "game/boardview/PanelEvents.h"
#include "game/boardview/PanelRecords.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"

namespace paneltest {

inline void EnsureApp() {
    static ui::UiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* a = new ui::UiApplication();
        kestrivandole::RegisterProgramStrings();
        ui::test::SetScriptedModals(true);
        InstallQtTextRasterizer();
        return a;
    }();
    (void)app;
}

inline void EnsureTables() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)done;
}

inline void ProcessEvents() { ui::ProcessUntilIdle(); }

inline BoardCells StartCells() {
    BoardCells c{};
    c[27] = c[36] = COLOR_WHITE;
    c[28] = c[35] = COLOR_BLACK;
    return c;
}

// A move list of the given bytes, ended by 255.
inline MoveList Line(std::initializer_list<uint8_t> bytes) {
    MoveList m;
    std::memset(m.data(), kMoveListEnd, 64);
    int i = 0;
    for (uint8_t b : bytes) m[i++] = b;
    return m;
}

// A record of the start position with the given candidates (square, value, kind).
struct Candidate {
    uint8_t square;
    int32_t value;
    uint8_t kind = 10;
    int16_t book = kNoBookValue;
};
inline MoveAnalysis MakeAnalysis(std::initializer_list<Candidate> list, uint8_t side = COLOR_BLACK,
                                 uint8_t played = kNoPlayedCandidate) {
    MoveAnalysis a{};
    a.cells = StartCells();
    a.side = side;
    a.played = played;
    int i = 0;
    for (const Candidate& c : list) {
        a.squares[i] = c.square;
        a.values[i] = c.value;
        a.flags[i] = c.kind;
        a.values16[i] = c.book;
        std::memset(a.lines[i].data(), kMoveListEnd, 64);
        ++i;
    }
    a.candidateCount = static_cast<uint8_t>(i);
    return a;
}

// A window standing for the main view: it records what the panels post to it.
// The tag the recording view gives the panels' requests (messages keep theirs).
constexpr unsigned kPanelRequest = 0;

// A view that records what reaches it: messages in the application's range,
// commands, and the panels' requests, each request as {kPanelRequest, code,
// value} with the codes 1 floated, 2 docked, 3 go to a move, 4 select, 5
// preview, 7 play, 8 start or stop, 9 a player chosen, 15 the column type, and
// the action's own number for an action.
class CRecordingView : public ui::CCustomWnd, public IPanelEvents {
public:
    struct Seen {
        unsigned msg;
        ui::WPARAM wp;
        ui::LPARAM lp;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::vector<int> commands;
    PanelSelection lastSelection;

    void OnPanelDocked(PanelKind, bool docked) override { Request(docked ? 2 : 1, -1); }
    void OnPanelGoToMove(int move) override { Request(3, move); }
    void OnPanelSelect(int square) override { Request(4, square); }
    void OnPanelPreview(int square) override { Request(5, square); }
    void OnPanelPlay(int square) override { Request(7, square); }
    void OnPanelStart(bool start) override { Request(8, start ? 1 : 0); }
    void OnPanelPlayerChosen(int box) override { Request(9, box); }
    void OnPanelColumnType() override { Request(15, 0); }
    void OnPanelAction(PanelAction action, const PanelSelection& selection) override {
        lastSelection = selection;
        Request(action, 0);
    }
    void Request(int code, ui::LPARAM value) { seen.push_back({kPanelRequest, static_cast<ui::WPARAM>(code), value}); }

    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override {
        if (msg >= ui::WM_APP && msg < ui::WM_APP + 16) {
            seen.push_back({msg, wp, lp});
            return 0;
        }
        return CCustomWnd::WindowProc(msg, wp, lp);
    }
    bool OnCommand(int id, int code) override {
        commands.push_back(id);
        (void)code;
        return true;
    }
    // What arrived (posted messages are delivered first).
    std::vector<Seen> Take() {
        ProcessEvents();
        std::vector<Seen> out;
        out.swap(seen);
        return out;
    }
};

// A main frame on screen, for panels that dock into it.
inline void ShowFrame(ui::CFrameWnd& frame, int width, int height) {
    frame.Create(u"Kestrivandole");
    frame.Widget()->resize(width, height);
    frame.ShowWindow(true);
}

// Whether a panel floats in a tool window of its own, out of the frame.
inline bool FloatsAsToolWindow(ui::CFrameWnd& frame, int barId, ui::CWnd& panel) {
    QWidget* window = panel.Widget()->window();
    return frame.IsControlBarFloating(barId) && window != frame.Widget() && window->windowFlags().testFlag(Qt::Tool);
}

// Where a test keeps the pictures it makes for people to look at.
inline std::string ArtefactPath(const std::string& name) {
    const char* dir = std::getenv("KS_ARTEFACT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

} // namespace paneltest
