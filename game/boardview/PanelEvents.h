#pragma once
// What the panels beside the board (the information panel and the evaluation
// chart) ask of the main view. The panel's list, keys and buttons call at once,
// since they go on from what the view did; floating and docking, and the chart's
// requests, are posted, so they arrive after the panel's own event has ended.
#include <cstdint>

#include "game/document/MoveAnalysis.h"

// The information panel's actions on its candidates or its history.
enum PanelAction : int32_t {
    kPanelReport = 10,
    kPanelHistoryReport = 11,
    kPanelLookAhead = 12,   // with the selection
    kPanelWinLoss = 13,     // with the selection
    kPanelExact = 14,       // with the selection
    kPanelAddBook = 16,     // with the selection and its values
    kPanelAddDatabase = 17, // with the selection and its values
    kPanelBookView = 18,
    kPanelHistoryBookView = 19,
};

// The selected candidates handed to the view with an action.
struct PanelSelection {
    int32_t count = 0;
    uint8_t squares[kMaxCandidates] = {};
    int32_t values[kMaxCandidates] = {};
};

enum class PanelKind { Info, Chart };

// The move the view shows when a panel asks for the last one.
constexpr int kPanelLastMove = 100;

class IPanelEvents {
public:
    // The panel went into the main frame (docked) or out into a window of its own.
    virtual void OnPanelDocked(PanelKind panel, bool docked) = 0;
    // Show the position after move (kPanelLastMove: the last).
    virtual void OnPanelGoToMove(int move) = 0;
    // A candidate row became the current one: mark its square (-1: none).
    virtual void OnPanelSelect(int square) = 0;
    // Show what playing square would lead to.
    virtual void OnPanelPreview(int square) = 0;
    // Play square for the human whose turn it is.
    virtual void OnPanelPlay(int square) = 0;
    // The start button: start (true) or stop the game.
    virtual void OnPanelStart(bool start) = 0;
    // A player box chose another player (0 black's box, 1 white's); the boxes
    // already show the choice.
    virtual void OnPanelPlayerChosen(int box) = 0;
    // The list's statistics column changed (an option the view saves).
    virtual void OnPanelColumnType() = 0;
    virtual void OnPanelAction(PanelAction action, const PanelSelection& selection) = 0;

protected:
    ~IPanelEvents() = default;
};
