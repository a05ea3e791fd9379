#include "game/commands/CommandUpdate.h"

#include <algorithm>
#include <iterator>

namespace commands {

namespace {

constexpr int kAlwaysEnabled[] = {32891, 57610, 33508};

constexpr int kIdleOrHumanTurn[] = {
    57604, 33350, 33351, 32884, 32883, 32885, 33504, 33347, 32970, 32971, 33588, 33516, 33488,
    32915, 32844, 32880, 32838, 32781, 32888, 33270, 33097, 33497, 32931, 32865, 32893, 33422,
    33502, 33521, 32926, 33107, 33507, 33578, 33166, 33555, 33377, 33169, 33363, 33172, 33557,
    33173, 33532, 33225, 33499, 33447, 33456, 33584, 33457, 33229, 33093, 33334};
static_assert(std::size(kIdleOrHumanTurn) == 50);

constexpr int kStoppedOnly[] = {57601, 32776, 32835, 33066, 33068, 33011, 33012, 33582,
                                33333, 33434, 33433, 32982, 33054, 32930, 32864, 32892,
                                33424, 33419, 33418, 33076, 33249, 33252, 33264, 33265};
static_assert(std::size(kStoppedOnly) == 24);

constexpr int kPositionAnalysis[] = {32843, 32878, 32986, 33053, 32853, 33052, 33242, 33243, 33244};
constexpr int kRecordTransform[] = {33427, 33428, 33430, 33519, 33195, 33196, 33197, 33198};

template <size_t N>
bool In(const int (&ids)[N], int id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool Idle(const CommandState& s) { return s.playState == PLAY_STOPPED || s.playState == PLAY_HUMAN; }

CommandUpdate Enable(bool on) { return CommandUpdate{on, std::nullopt}; }

// A toggle whose mark follows a switch only while the menus are on.
CommandUpdate Toggle(const CommandState& s, bool condition, bool mark)
{
    if (!s.menusOn) return Enable(false);
    return CommandUpdate{condition, mark};
}

} // namespace

std::optional<CommandUpdate> UpdateCommand(int id, CommandState& s)
{
    const bool fullScreen = (s.barFlags & BAR_FULL_SCREEN) != 0;
    if (In(kAlwaysEnabled, id)) return Enable(true);
    if (In(kIdleOrHumanTurn, id)) return Enable(s.menusOn && Idle(s));
    if (In(kStoppedOnly, id)) return Enable(s.menusOn && s.playState == PLAY_STOPPED);
    if (In(kPositionAnalysis, id)) return Enable(s.menusOn && Idle(s) && s.docSideToMove != 0);
    if (In(kRecordTransform, id))
        return Enable(s.menusOn && (s.playState == PLAY_STOPPED || (s.playState == PLAY_HUMAN && !s.networkPlayerInGame)));
    if (id >= 33407 && id <= 33411) return CommandUpdate{std::nullopt, s.popupPlayerLevel == id - 33407};

    switch (id) {
    case 32875: return Enable(s.menusOn && s.gameRunning);
    case 33200: return Enable(s.menusOn && s.playState == PLAY_HUMAN);
    case 32836: return Enable(s.menusOn && s.movesPlayed >= 2 && s.viewSideToMove != 0 && s.playState == PLAY_HUMAN);
    case 33493: return Enable(s.menusOn && !s.netPlayIdleOrWatching);
    case 33492: return Enable(s.jobRunning);
    case 32876: return Toggle(s, true, s.panel);
    case 32829: return Toggle(s, true, s.pointChart);
    case 33153:
    case 32832: {
        if (!s.menusOn) return Enable(false);
        const bool visible = id == 33153 ? s.extBarVisible : s.toolBarVisible;
        const uint32_t flag = id == 33153 ? BAR_EXT_BAR : BAR_TOOL_BAR;
        // The flag follows a bar the user closed with its own close button.
        s.barFlags = visible ? s.barFlags | flag : s.barFlags & ~flag;
        return CommandUpdate{!fullScreen, visible};
    }
    case 32831: return Toggle(s, !fullScreen, (s.barFlags & BAR_STATUS_BAR) != 0);
    case 32997: return Toggle(s, !fullScreen, (s.barFlags & BAR_MAIN_MENU) != 0);
    case 32833: return Toggle(s, true, fullScreen);
    case 33479:
        return Toggle(s, s.netConnected, s.netConnected ? s.netPanelVisible : s.savedNetPanelShown);
    case 33480:
        return Toggle(s, s.netConnected, s.netConnected ? s.eventLogVisible : s.savedEventLogShown);
    case 32800: return Toggle(s, Idle(s), s.sound);
    case 32879: return Toggle(s, Idle(s), s.voice);
    case 33576: return Toggle(s, Idle(s), (s.startOptions & 2) != 0);
    case 33506: return Toggle(s, Idle(s), (s.startOptions & 1) != 0);
    case 33486:
        if (!s.menusOn) return Enable(false);
        // A choice that is no longer a local computer player is dropped here.
        if (!s.answerPlayerIsComputer) s.connectAsComputer = false;
        return CommandUpdate{!s.netConnected && s.answerPlayerIsComputer, s.connectAsComputer};
    case 33379: return Enable(s.menusOn && !s.netConnected && s.computerPlayerCount > 0);
    case 33365: return Toggle(s, Idle(s), s.autoDatabase);
    case 33362: return Toggle(s, Idle(s), s.autoBook);
    case 33591: return Toggle(s, Idle(s), s.autoLearn);
    default: return std::nullopt;
    }
}

} // namespace commands
