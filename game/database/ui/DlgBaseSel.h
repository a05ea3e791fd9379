#pragma once
// The names of one name-list condition (black players, white players or remarks):
// the names outside the condition on the left, those in it on the right, each
// side with a live substring filter, and buttons that move names across. The
// lists show at most 10000 names; choosing all rows of a cut list moves every name
// its filter admits.
#include <functional>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "platform/ui/Dialog.h"

namespace dbui {

class CDlgBaseSel : public ui::CDialog {
public:
    enum : int {
        IDC_LEFT = 1986,
        IDC_LEFT_COUNT = 1988,
        IDC_LEFT_ALL = 1358,
        IDC_LEFT_FILTER = 1418,
        IDC_ADD = 1357,
        IDC_REMOVE = 1548,
        IDC_RIGHT = 1989,
        IDC_RIGHT_COUNT = 1987,
        IDC_RIGHT_ALL = 1359,
        IDC_RIGHT_FILTER = 1417,
    };
    static constexpr int kMaxShown = 10000;

    // which: 0 black players, 1 white players, 2 remarks.
    CDlgBaseSel(const CGameDatabase& db, int which, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string caption;
    std::vector<PoolHandle> chosen; // the condition's names (in and out)

    // Admitted by each side's filter (counted in full).
    int LeftAdmitted() const { return leftAdmitted_; }
    int RightAdmitted() const { return rightAdmitted_; }

private:
    void FillLeft();
    void FillRight();
    void OnLeftFilter();
    void OnRightFilter();
    void OnLeftAll();
    void OnRightAll();
    void OnAdd();
    void OnRemove();
    // A cut list (kMaxShown rows of more admitted names) with every row selected
    // stands for every admitted name, however its rows were selected.
    static bool StandsForAll(int admitted, size_t selected);
    // Lays a list's one column out for its rows; entries: the names of that side
    // (N on the left, M on the right), name: the name of a list item.
    void FitColumn(int id, int entries, const std::function<PoolHandle(int item)>& name);
    PoolHandle TableAt(int i) const;
    int TableSize() const;
    static void Filter(const std::string& needle, const std::vector<std::string>& names, std::vector<uint8_t>& flags);

    const CGameDatabase& db_;
    int which_;
    std::vector<int> leftRows_;  // list item -> table position
    std::vector<int> rightRows_; // list item -> position in the condition
    std::vector<uint8_t> leftFlags_, rightFlags_;
    int leftAdmitted_ = 0, rightAdmitted_ = 0;
};

} // namespace dbui
