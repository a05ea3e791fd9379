#pragma once
// The small dialogs of the book editor: the conditions of the leaf jobs, the depth
// an operation applies to below a node, the ranges of deleting evaluated leaves, the
// depth of a best-line listing (the look-ahead of evaluating a missing move is the
// document's lookahead dialog).
// The editor sets the members, runs DoModal and reads them after IDOK.
#include <atomic>
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace bookui {

class CDlgBookComplete : public ui::CDialog {
public:
    enum : int {
        IDC_DEPTH_FROM = 1573,
        IDC_DEPTH_TO = 1574,
        IDC_VALUE_FROM = 1419,
        IDC_VALUE_TO = 1420,
        IDC_LOOKAHEAD = 1417,
        IDC_WLD = 1576,
        IDC_EXACT = 1278,
        IDC_TO_DATABASE = 2274,
        IDC_DEPTH_FROM_SPIN = 1359,
        IDC_DEPTH_TO_SPIN = 1360,
        IDC_LOOKAHEAD_SPIN = 1355,
        IDC_WLD_SPIN = 1363,
        IDC_EXACT_SPIN = 1356
    };
    explicit CDlgBookComplete(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    std::u16string caption;
    int depthFrom = 0, depthTo = 60;
    double valueFrom = -64.0, valueTo = 64.0;
    int lookahead = 24, wldEmpties = 28, exactEmpties = 26;
    int addToDatabase = 0;
    int databaseAllowed = 1;
};

class CDlgBookConfirm : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1573, IDC_DEPTH_SPIN = 1359 };
    explicit CDlgBookConfirm(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    std::u16string caption;
    int depth = 0;
};

class CDlgBookEvalDel : public ui::CDialog {
public:
    enum : int {
        IDC_DEPTH_FROM = 1573,
        IDC_DEPTH_TO = 1574,
        IDC_VALUE_FROM = 1419,
        IDC_VALUE_TO = 1420,
        IDC_DEPTH_FROM_SPIN = 1359,
        IDC_DEPTH_TO_SPIN = 1360
    };
    explicit CDlgBookEvalDel(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnOK() override;

    int depthFrom = 0, depthTo = 60;
    double valueFrom = -64.0, valueTo = 64.0;
};

class CDlgBookBestPath : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1573, IDC_DEPTH_SPIN = 1359, IDC_FROM_START = 2070 };
    explicit CDlgBookBestPath(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int depth = 10;
    int fromStart = 0;
};

} // namespace bookui
