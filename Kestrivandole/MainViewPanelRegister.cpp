// The candidates chosen in the panel's list registered in the opening book or in
// the game database, each as the shown line followed by the candidate, with the
// candidate's value.
#include <cstdio>
#include <ctime>
#include <string>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/MainView.h"
#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/gameplay/CandidateRegistration.h"
#include "game/gameplay/CandidateValue.h"
#include "platform/base/CodePage.h"

namespace kestrivandole {

namespace {

// Fills the unused tail of a move line after its last move.
constexpr uint8_t kLineEnd = 255;

} // namespace

// Copies the moves played so far, appends the candidate for the side to move and pads to 64 bytes.
// With 10 moves played, the candidate is byte 10 and bytes 11 to 63 are 255.
std::vector<uint8_t> MainView::ShownLineWith(int square) const {
    const CReversiEngine& game = driver_->Game();
    std::vector<uint8_t> line;
    for (int i = 0; i < driver_->MovesPlayed(); ++i) line.push_back(game.GetHistory()[size_t(i)]);
    // The top bit marks a move by Black: square 19 becomes 147 (0x93) for Black and stays 19 for
    // White.
    line.push_back(static_cast<uint8_t>(square | (game.GetSideToMove() == COLOR_BLACK ? 0x80 : 0)));
    // RegisterCandidatesInDatabase reads exactly 64 bytes, so the line must have that length
    // however short the game is.
    line.resize(64, kLineEnd);
    return line;
}

void MainView::RegisterCandidatesInBook() {
    auto* doc = dynamic_cast<DocCommands*>(GetDocument());
    if (!doc || !doc_.engineStarted) return;
    if (!g_BookOptions.indexOn) {
        doc->Warn(
            u"", u"省メモリモード時には本機能は利用できません。\n\nリバーシエンジンのオプション設定を変更して下さい。");
        return;
    }
    const PanelSelection& chosen = info_.Selection();
    const gameplay::CandidateChoice choice{chosen.count, chosen.squares, chosen.values};
    // The candidates go over in one call, and the count it returns decides whether the book is
    // reported as changed.
    const int added =
        gameplay::RegisterCandidatesInBook(driver_->Game(), driver_->MovesPlayed(), choice, frameAdapter_, u"");
    if (added == 0) return;
    doc_.BookChanged();
}

// Adds one game per chosen candidate; all of them share the start position, player names and time,
// and differ only in the last move and the remark.
void MainView::RegisterCandidatesInDatabase() {
    auto* doc = dynamic_cast<DocCommands*>(GetDocument());
    CGameDatabase* database = doc_.database.get();
    if (!doc || !database) return;
    if (!doc->GuardDatabase(*database, u"")) return;
    if (!frameAdapter_.ConfirmInformation(
            u"", u"指定された着手までの棋譜をデータベースに登録します\n\n備考欄に評価値が出力されます"))
        return;
    BoardCells start;
    uint8_t firstMover = 0;
    driver_->Game().GetInitialPosition(&start, &firstMover);
    // A side without a selected player gets an empty name.
    auto nameOf = [&](int colour) {
        const CPlayer* p = driver_->GetSelectedPlayer(colour);
        return platform::Utf16ToAnsi(p ? p->handle : std::u16string());
    };
    const std::string black = nameOf(COLOR_BLACK), white = nameOf(COLOR_WHITE);
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    const PanelSelection& chosen = info_.Selection();
    const int side = driver_->Game().GetSideToMove();
    // The board panel's thread reads the games meanwhile.
    auto lock = database->LockForWriting();
    // The second bound keeps the index below kMaxCandidates even if the count is larger.
    for (int i = 0; i < chosen.count && i < kMaxCandidates; ++i) {
        const std::vector<uint8_t> line = ShownLineWith(chosen.squares[i]);
        MoveList moves{};
        for (size_t k = 0; k < 64; ++k) moves[k] = line[k];
        // The remark states the value as the book stores it.
        const std::string remark =
            gameplay::RegisteredValueRemark(gameplay::RegisteredCandidateValue(chosen.values[i], side));
        database->AddGameFromMoves(now, black.c_str(), white.c_str(), &start, firstMover, moves, remark.c_str());
    }
    // Released before the save, so the write lock covers only the adding of games.
    lock.unlock();
    if (doc_.saveDataAtOnce) doc_.SaveDatabase();
}

} // namespace kestrivandole
