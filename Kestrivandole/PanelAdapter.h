#pragma once
// The information panel and the evaluation chart as the game driver sees them.
#include <functional>
#include <vector>

#include "game/boardview/InfoPanel.h"
#include "game/boardview/PointGraph.h"
#include "game/gameplay/GameplayInterfaces.h"

namespace kestrivandole {

class PanelAdapter final : public gameplay::IInfoPanel {
public:
    PanelAdapter(CWndInfo& info, CWndPointGraph& chart) : info_(info), chart_(chart) {}
    // A rewritten record: every slot of the panel and every point of the chart.
    void SetRecordAnalysis(const std::vector<MoveAnalysis>& records) override;
    void CandidateResultStored(int moves, const MoveAnalysis& record) override;
    void BeginMove(int moves, int side) override;
    void ShowMove(int moves, int side) override;
    void SetCandidates(const MoveAnalysis& analysis) override;
    void ShowRecordCandidates(const MoveAnalysis& analysis) override;
    void SetClocks(int blackSeconds, int whiteSeconds) override;
    void SetThinking(bool on) override;
    void SetLogoActive(bool on) override { info_.Logo().SetState(on ? 1 : 0); }
    void SetPlayMark(int mark) override { mark_ = mark; }
    void MovePlayed(int moves, const MoveAnalysis& analysis) override;
    void ShowNetPlayers(const CPlayer* black, const CPlayer* white) override {
        if (onNetPlayers) onNetPlayers(black, white);
    }
    void ShowSelectedPlayers(int black, int white) override {
        info_.SelectPlayer(COLOR_BLACK, black);
        info_.SelectPlayer(COLOR_WHITE, white);
    }
    void SetInputEnabled(bool on) override {
        info_.EnableWindow(on);
        chart_.EnableWindow(on);
    }
    void SetLogoTint(uint32_t colour) override { info_.Logo().SetTint(colour); }
    void ResetLogoTint() override {
        info_.Logo().ResetTint();
        info_.Logo().SetActive(info_.Logo().GetState());
    }
    // The view puts the players of a network game into the panel's lists.
    std::function<void(const CPlayer*, const CPlayer*)> onNetPlayers;

private:
    void SetChartPoint(const MoveAnalysis& analysis);
    void ShowCandidateList(const MoveAnalysis& analysis);

    CWndInfo& info_;
    CWndPointGraph& chart_;
    int moves_ = 0;
    int mark_ = 0;
    // The move played from slot playedSlot_ (-1 none) until the next move begins.
    int playedSlot_ = -1;
    int playedSquare_ = -1;
    // The record of the last move played (number lastPlayedMove_), for the point
    // that closes the chart when that move ends the game.
    MoveAnalysis lastPlayed_{};
    int lastPlayedMove_ = -1;
};

} // namespace kestrivandole
