#include "Kestrivandole/DesktopSync.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <utility>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/MainView.h"
#include "game/desktoplink/AssistData.h"
#include "game/desktoplink/ui/WndSync.h"
#include "platform/desktop/Desktop.h"
#include "platform/ui/Wnd.h"

namespace kestrivandole {

namespace {

constexpr std::u16string_view kAssistPlayers =
    u"まず、操作パネルで対局者を選択して下さい。\n\nアシスト対局では「あなた」の手番でアシスト機能を有効にします。\n"
    u"対局者の片方には「あなた」を、もう片方にはコンピュータプレイヤーを選択してください。";
constexpr std::u16string_view kEngineNoComputer =
    u"まず、操作パネルで対局者を選択して下さい。\n\nエンジン対局では選択されたコンピュータプレイヤーが対局を行います。"
    u"\n"
    u"対局者の片方には「あなた」を、もう片方にはコンピュータプレイヤーを選択してください。";
constexpr std::u16string_view kEnginePair =
    u"まず、操作パネルで対局者を選択して下さい。\n\nエンジン対局では「あなた」の手番が他アプリに割り当てられます。\n"
    u"対局者の片方には「あなた」を、もう片方にはコンピュータプレイヤーを選択してください。";

// The pass event's sound.
constexpr int kPassSound = 9;

void ForgetLearning(gameplay::DesktopLinkGame& game) {
    game.learnLinkedGame = nullptr;
    game.learningRuns = nullptr;
    game.deferUntilLearned = nullptr;
    game.repostEvent = nullptr;
}

} // namespace

DesktopSync::DesktopSync(DocCommands& doc) : doc_(doc) {}

DesktopSync::~DesktopSync() {
    posts_.Close();
    if (link_) {
        gameplay::DesktopLinkGame& game = doc_.App().View().Driver().DesktopLink();
        game.Attach(nullptr);
        game.analysisSink = nullptr;
        game.engineMoveSink = nullptr;
        game.hintStageSink = nullptr;
        game.searchLineSink = nullptr;
        ForgetLearning(game);
        // The switches are the user's again, whatever ends the program.
        LocalPropRecord& prop = doc_.App().LocalProp();
        prop.soundOn = savedSound_;
        prop.voiceOn = savedSpeech_;
    }
    link_.reset();
}

void DesktopSync::ShowMainWindow(bool shown) {
    QWidget* w = doc_.App().Frame().Widget();
    if (w) w = w->window();
    if (!w) return;
    w->setEnabled(shown);
    if (shown) {
        ui::ShowRestored(w);
        w->raise();
        w->activateWindow();
    } else {
        w->showMinimized();
    }
}

void DesktopSync::StartDesktopSync(int mode, const std::u16string& name) {
    if (link_) return;
    gameplay::GameDriver& driver = doc_.App().View().Driver();
    const CPlayer* black = driver.GetSelectedPlayer(COLOR_BLACK);
    const CPlayer* white = driver.GetSelectedPlayer(COLOR_WHITE);
    const int blackKind = black ? black->kind : PLAYER_HUMAN, whiteKind = white ? white->kind : PLAYER_HUMAN;
    const bool pair = (blackKind == PLAYER_HUMAN && whiteKind == PLAYER_COMPUTER) ||
                      (blackKind == PLAYER_COMPUTER && whiteKind == PLAYER_HUMAN);
    if (!pair) {
        if (mode == gameplay::LINK_ASSIST)
            doc_.Warn(name, kAssistPlayers);
        else
            doc_.Warn(name,
                      blackKind != PLAYER_COMPUTER && whiteKind != PLAYER_COMPUTER ? kEngineNoComputer : kEnginePair);
        return;
    }
    // The link needs the X11 desktop of the other program.
    std::u16string reason;
    if (!desktop::Desktop::Open("", &reason)) {
        doc_.Warn(name, reason.empty() ? u"デスクトップ連携にはX11のデスクトップが必要です。" : reason);
        return;
    }
    QWidget* main = doc_.App().Frame().Widget();
    QScreen* screen = main ? main->window()->screen() : QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const ui::Rect monitor{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};

    auto link = std::make_unique<desktoplink::CWndSync>(mode, doc_.App().Document().Path(1, 5));
    if (!link->ChooseProfile(name, monitor)) return;

    driver.StopGame();
    savedBlack_ = driver.SelectedIndex(COLOR_BLACK);
    savedWhite_ = driver.SelectedIndex(COLOR_WHITE);
    const int computerSide = blackKind == PLAYER_COMPUTER ? COLOR_BLACK : COLOR_WHITE;
    const int humanSide = OpponentColour(computerSide);
    desktoplink::LinkSetup& setup = link->Setup();
    const CPlayer* computer = driver.GetSelectedPlayer(computerSide);
    const CPlayer* human = driver.GetSelectedPlayer(humanSide);
    if (const auto* comp = dynamic_cast<const CPlayerComp*>(computer)) {
        setup.engineInfo[0] = comp->level;
        setup.engineInfo[1] = comp->bookData;
        setup.engineInfo[2] = comp->evalData;
    }
    if (setup.startFromPosition) {
        driver.Game().GetCells(setup.startCells);
        setup.startSide = driver.Game().GetSideToMove() ? driver.Game().GetSideToMove() : COLOR_BLACK;
    }
    // Engine play: the other program plays the human's colour. Assist: the
    // computer's colour, while the user plays the other one there.
    const int appSide = mode == gameplay::LINK_ENGINE ? humanSide : computerSide;
    const std::u16string playerName =
        mode == gameplay::LINK_ENGINE ? (computer ? computer->handle : u"") : (human ? human->handle : u"");
    // The information panel is left as it is: it goes on taking the linked games'
    // moves while the window is minimised, so its list needs no refill when the
    // link ends, and whether it shows stays the user's choice.
    ShowMainWindow(false);
    LocalPropRecord& prop = doc_.App().LocalProp();
    savedSound_ = prop.soundOn;
    savedSpeech_ = prop.voiceOn;
    prop.soundOn = prop.voiceOn = 0;
    link_ = std::move(link);
    const bool created = link_->Create(
        nullptr, monitor, appSide, playerName,
        [this](int code, int value, const gameplay::LinkResultInfo* info) { OnSyncEvent(code, value, info); }, &reason);
    if (!created) {
        link_.reset();
        prop.soundOn = savedSound_;
        prop.voiceOn = savedSpeech_;
        ShowMainWindow(true);
        doc_.Warn(name, reason);
        return;
    }
    gameplay::DesktopLinkGame& game = driver.DesktopLink();
    game.analysisSink = [this](int moveIndex, int flag) { SendAnalysisToSync(moveIndex, flag); };
    game.engineMoveSink = [this](int square, int value, int searchKind, int side) {
        SendMoveToSync(square, value, searchKind, side);
    };
    game.hintStageSink = [this](const std::u16string& stage) {
        if (link_) link_->DrawGameInfo(stage);
    };
    game.searchLineSink = [this](const std::u16string& line) {
        if (link_) link_->DrawGameInfo(line);
    };
    // Learning after each game covers linked games too; the link's events wait for it.
    MainView& view = doc_.App().View();
    game.learnLinkedGame = [&view](const gameplay::LinkResultInfo& names, std::function<void()> after) {
        return view.LearnLinkedGame(names, std::move(after));
    };
    game.learningRuns = [&view] { return view.Jobs().Learning(); };
    game.deferUntilLearned = [&view](std::function<void()> after) { view.Jobs().StopLearningThen(std::move(after)); };
    game.repostEvent = [this](int code) { posts_.Post([this, code] { OnSyncEvent(code, 0, nullptr); }); };
    game.Attach(link_->Session(), setup.startFromPosition ? &setup.startCells : nullptr, setup.startSide);
    // Assist play: the view remembers the colour the user plays there.
    if (mode == gameplay::LINK_ASSIST) game.SetAssistColour(humanSide);
    // Going on with the current game: the resume file holds it, and each game the
    // link starts is loaded from there with its earlier moves.
    if (setup.startFromPosition) game.ContinueCurrentGame(doc_.App().Document().Path(DATAPATH_SETUP, 7));
}

void DesktopSync::SendAnalysisToSync(int moveIndex, int flag) {
    if (!link_ || link_->Mode() != gameplay::LINK_ASSIST) return;
    MainView& view = doc_.App().View();
    gameplay::GameDriver& driver = view.Driver();
    const auto& records = driver.Records();
    if (moveIndex < 0 || static_cast<size_t>(moveIndex) >= records.size()) return;
    InfoSlot* slot = view.SlotFor(records[static_cast<size_t>(moveIndex)], moveIndex);
    ICandidateStatistics* stats = view.Statistics();
    if (!slot) return;
    if (stats) stats->AnalyzeCandidates(*slot);
    const desktoplink::SyncAnalysis analysis =
        desktoplink::BuildSyncAnalysis(slot->analysis, slot->stats, moveIndex, flag, driver.GetOpeningText(),
                                       [stats](const BoardCells& cells, int32_t side, int32_t square) {
                                           return stats ? stats->CountMatchingOpenings(cells, side, square) : 0;
                                       });
    link_->SetAnalysis(analysis);
}

void DesktopSync::SendMoveToSync(int square, int value, int searchKind, int side) {
    if (!link_) return;
    link_->SetAnalysis(
        desktoplink::BuildSyncMove(square, value, searchKind, side, doc_.App().View().Driver().GetOpeningText()));
}

void DesktopSync::OnSyncEvent(int code, int value, const gameplay::LinkResultInfo* info) {
    if (!link_) return;
    MainView& view = doc_.App().View();
    if (code == gameplay::LINK_SIDES_SWAPPED) {
        // A turn change, in the panel too: a game under way is not stopped and
        // started again, so a move of the other program queued for it is kept.
        // The players given back at the end change sides as well.
        view.RequestTurnChange();
        std::swap(savedBlack_, savedWhite_);
        view.Driver().DesktopLink().SwapAssistColour();
        return;
    }
    if (code == gameplay::LINK_SOUND) {
        // The sounds are off during the link; this one is played all the same,
        // holding the announcements after it for the design's wait.
        doc_.App().Sounds().PlayEventSound(kPassSound);
        return;
    }
    // An event held back for a running book learning comes back when it ends.
    if (!view.Driver().DesktopLink().OnLinkEvent(code, value, info)) return;
    if (code == gameplay::LINK_ENDED || code == gameplay::LINK_ENDED_AFTER_SERIES) EndOfLink();
}

void DesktopSync::EndOfLink() {
    MainView& view = doc_.App().View();
    gameplay::DesktopLinkGame& game = view.Driver().DesktopLink();
    game.Attach(nullptr);
    game.analysisSink = nullptr;
    game.engineMoveSink = nullptr;
    game.hintStageSink = nullptr;
    game.searchLineSink = nullptr;
    ForgetLearning(game);
    view.ChoosePlayers(savedBlack_, savedWhite_);
    LocalPropRecord& prop = doc_.App().LocalProp();
    prop.soundOn = savedSound_;
    prop.voiceOn = savedSpeech_;
    ShowMainWindow(true);
    // The link's window goes once the call that ended it has returned.
    posts_.Post([this] { link_.reset(); });
}

} // namespace kestrivandole
