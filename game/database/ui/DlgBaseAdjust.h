#pragma once
// The option dialogs of the database window's maintenance: the clean-up of
// duplicate games, the same-shape check (its options last as long as the window)
// and the depth of the theoretical scores of an old WTHOR file.
#include <string>

#include "game/database/DatabaseCleanup.h"
#include "platform/ui/Dialog.h"

namespace dbui {

class CDlgBaseAdjust : public ui::CDialog {
public:
    enum : int { IDC_RECORDS_ONLY = 2070, IDC_NEWER_FIRST = 2071 };
    explicit CDlgBaseAdjust(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    int recordsOnly = 0;
    int newerFirst = 0;

private:
    void OnRecordsOnly();
};

class CDlgBaseSame : public ui::CDialog {
public:
    enum : int {
        IDC_MOVES = 1963,
        IDC_MOVES_SPIN = 1355,
        IDC_CLEAR = 1465,
        IDC_FAMILY = 1280,
        IDC_IDENTICAL = 1279,
        IDC_SYMMETRIC = 1282,
        IDC_NUMBERING = 1466,
        IDC_START = 1965,
        IDC_START_SPIN = 1357,
        IDC_DIGITS = 1964,
        IDC_DIGITS_SPIN = 1356,
    };
    explicit CDlgBaseSame(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    SameShapeOptions Options() const;

    int moves = 40;
    int clearRemarks = 0;
    std::u16string family = u"同系あり";
    std::u16string identical = u"一致対局";
    std::u16string symmetric = u"対称対局";
    int numbering = 0;
    int start = 1;
    int digits = 3;

private:
    void OnNumbering();
    void EnableNumbering();
};

class CDlgThorScore : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1573, IDC_DEPTH_SPIN = 1359 };
    explicit CDlgThorScore(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int depth = 22;
};

} // namespace dbui
