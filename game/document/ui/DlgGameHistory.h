#pragma once
// The recently played games: a summary of results and move scores over the games
// shown, and a list of them that sorts by any column; computer games and network
// games can each be hidden.
#include <array>
#include <string>

#include "game/document/GameHistory.h"
#include "platform/ui/Dialog.h"

class CDlgGameHistory : public ui::CDialog {
public:
    enum : int {
        IDD = 365,
        IDC_GAMES = 2240,
        IDC_WIN_RATE = 2241,
        IDC_MOVES = 2242,
        IDC_AVERAGE = 2243,
        IDC_LIST = 2152,
        IDC_SHOW_COMPUTER = 2181,
        IDC_SHOW_NETWORK = 1587,
    };
    explicit CDlgGameHistory(ui::CWnd* parent = nullptr);

    // The entries shown (not owned; they outlive the dialog's run) and the title.
    void SetEntries(const GameHistoryEntry* entries, int count);
    void SetTitle(std::u16string title) { title_ = std::move(title); }

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;
    void DestroyWindow() override;

    void UpdateSummary();
    void FillList();
    int SortColumn() const { return sortColumn_; }
    bool Descending(int column) const { return descending_[size_t(column)]; }
    // The average of an entry's move scores; 0 without scored moves.
    static int EntryScore(const GameHistoryEntry& entry);

    int showComputer = 1;
    int showNetwork = 1;

private:
    bool Shown(const GameHistoryEntry& entry) const;
    int Compare(intptr_t a, intptr_t b) const;
    void Sort();
    void OnColumnClick(ui::NmHdr& nm);
    void OnFilter();
    // The columns keep their shares of the client width: 130, 80 and 40 of 389
    // for the first three; the score column fits its texts.
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    void SizeColumns();

    std::u16string title_;
    const GameHistoryEntry* entries_ = nullptr;
    int count_ = 0;
    std::u16string games_, winRate_, moves_, average_;
    double scale_ = 1.0; // the client width / 389
    bool listExists_ = false;
    int sortColumn_ = 0;
    std::array<bool, 4> descending_{};
};
