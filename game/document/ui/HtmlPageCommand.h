#pragma once
// The "HTMLページへ" command: the page options and game information dialog, the
// save dialog, the page and its resources, and the browser started on the page.
#include <functional>
#include <string>
#include <vector>

#include "game/document/HtmlPage.h"
#include "platform/ui/Dialog.h"

class DataPaths;
class InitialDirTable;

// The game information shown on the page: date, players, result and note.
class CDlgHtmlGameInfo : public ui::CDialog {
public:
    enum : int {
        IDC_DATE = 1007,
        IDC_BLACK = 1008,
        IDC_WHITE = 1009,
        IDC_RESULT = 1010,
        IDC_NOTE = 1011,
    };
    explicit CDlgHtmlGameInfo(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    HtmlGameInfo info;
};

// The page's options; "編集(&M)" (with the game information switched on) opens the
// game information. The options change on OK; what is kept at once also through
// a Cancel: a colour chosen, the game information taken over, and every control's
// value when the game information switch is clicked.
class CDlgHtmlBmpOption : public ui::CDialog {
public:
    enum : int {
        IDC_TITLE = 1000,
        IDC_EVAL_INFO = 1001,
        IDC_GAME_INFO = 1002,
        IDC_COLOR = 1003,
        IDC_RES_FOLDER = 1004,
        IDC_FOOTER = 1005,
        IDC_OPEN_AFTER = 1006,
        IDC_EDIT_INFO = 1012,
        IDC_CHANGE_COLOR = 1013,
        IDC_COLOR_LABEL = 1014,
    };

    // caption: the command's short name.
    CDlgHtmlBmpOption(std::u16string caption, HtmlPageOptions& options, HtmlGameInfo& info, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void OnColor();
    void OnGameInfoSwitch();
    void OnEditGameInfo();
    // The controls into the working options; false when a value is refused.
    bool ReadControls();

    std::u16string caption_;
    HtmlPageOptions& options_;
    HtmlGameInfo& info_;
    HtmlPageOptions edit_;
    int evalInfo_ = 0, gameInfo_ = 0, openAfter_ = 0;
};

struct HtmlExportContext {
    const DataPaths& paths;
    InitialDirTable& initialDirs;
    int initialDirKind;
    std::u16string browser; // the registered helper for web pages; empty: none, the page is not opened
    std::function<bool(const std::vector<std::string>&)> startProgram;
};

// Runs the command on the game's records under its short name (the options'
// caption); true when a page was written. A page that cannot be made (no template,
// the file not written) is reported with a warning, as is a page to be opened
// without a registered browser. The options and the game information are kept by
// the caller between runs.
bool RunHtmlPageExport(const std::u16string& caption, HtmlPageOptions& options, HtmlGameInfo& info,
                       const std::vector<MoveAnalysis>& records, HtmlExportContext& context,
                       ui::CWnd* parent = nullptr);
