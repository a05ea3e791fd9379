#pragma once
// The dialogs of a network game: the incoming game request with the offered
// position, the yes/no question with a comment (take-back, turn change, rematch),
// and the application for a game with its time limit, comment and, for a server
// computer, the computer's settings.
#include <functional>
#include <memory>
#include <string>

#include "game/boardview/ChildBoard.h"
#include "game/document/NetPlayPayload.h"
#include "game/netplay/ui/PeerProperties.h"
#include "platform/ui/Dialog.h"
#include "shared/msgqueue/NetPeerInfo.h"

namespace netplayui {

class CDlgGameAck final : public ui::CDialog {
public:
    enum : int {
        IDC_APPLICANT = 1884,
        IDC_COMMENT = 2208,
        IDC_START_SIDE = 2324,
        IDC_OWN_SIDE = 2325,
        IDC_TIME_LIMIT = 2326,
        IDC_ANSWER = 1417,
        IDC_PROFILE = 1629,
        IDC_PROPERTIES = 1628,
        IDC_ICON = 1687,
    };
    CDlgGameAck();
    ~CDlgGameAck() override;
    // Sets the request and its applicant before each run.
    void SetRequest(const NetGameRequest& request, const NetPeerInfo& applicant);
    intptr_t DoModal() override;
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    // The answer comment; kept from one request to the next.
    std::u16string answer;
    // Where the applicant's profile comes from, and how its host name is found.
    NetPlayConnection* connection = nullptr;
    HostNameLookup hostLookup = SystemHostName;
    // The position the board shows (the moves before the offered move number).
    const CWndChildBoard& Board() const { return *board_; }

private:
    void OnProfile();
    void OnProperties();
    void ShowOfferedPosition();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    NetGameRequest request_{};
    NetPeerInfo applicant_{};
    std::unique_ptr<CWndChildBoard> board_;
    // Lengths of a client 390 pixels high to pixels of this one.
    double scale_ = 1.0;
    bool initialised_ = false;
};

class CDlgNetAnswer final : public ui::CDialog {
public:
    enum : int { IDC_QUESTION = 2313, IDC_ANSWER = 1417, IDC_ICON = 1687 };
    CDlgNetAnswer(std::u16string question, std::u16string yesCaption = {}, std::u16string noCaption = {});
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string comment;

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    std::u16string question_, yes_, no_;
};

// The computer settings asked of a server computer: level and comments.
class CDlgNetPlayComp final : public ui::CDialog {
public:
    enum : int { IDC_LEVEL = 1583, IDC_COMMENTS = 1589 };
    CDlgNetPlayComp();
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int level = 0;
    int commentsAllowed = 1;
};

class CDlgNetPlay final : public ui::CDialog {
public:
    // The request carries the minutes in one byte: a longer limit is refused
    // with the range message instead of being sent as 255.
    static constexpr int kMaxMinutes = 255;
    enum : int {
        IDC_HEADER = 1848,
        IDC_LIMIT = 1673,
        IDC_MINUTES = 1417,
        IDC_MINUTES_SPIN = 1355,
        IDC_COMMENT = 1278,
        IDC_COMPUTER = 2327,
    };
    CDlgNetPlay();
    // Before each application: the member's handle, whether it is a server
    // computer, and which of the four kinds of game is applied for.
    void Prepare(const std::u16string& handle, bool serverComputer, bool newGame, bool localWhite);
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    int timeLimit = 0; // the check box
    int minutes = 3;
    std::u16string comment;
    CDlgNetPlayComp computer;
    // The minutes when the time limit is on, else 0.
    int TimeLimitMinutes() const { return timeLimit ? minutes : 0; }

private:
    void OnTimeLimit();
    void OnComputerSettings();
    std::u16string header_, title_;
    bool showComputer_ = false;
};

// The modeless comment box of a running network game: send hides it, hands the
// text over and empties it.
class CDlgTalkMsg final : public ui::CDialog {
public:
    enum : int { IDC_TEXT = 1417, IDC_SEND = 1218 };
    CDlgTalkMsg();
    // Creates the window on first use, then shows it.
    void Show(ui::CWnd* parent);
    ui::BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    void OnOK() override { OnSend(); }
    const ui::MessageMap* GetMessageMap() const override;

    std::function<void(const std::u16string&)> onSend;

private:
    void OnSend();
    bool created_ = false;
};

} // namespace netplayui
