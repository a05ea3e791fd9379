#pragma once
// Record analysis and position search, the view's analysis jobs: the lookahead of
// the shown position (job 1), the move analysis of the whole record (job 2), the
// search for the position that decided the game (job 3), and the record's
// symmetries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/gameplay/DriverContext.h"
#include "game/gameplay/RecordTransform.h"
#include "game/gameplay/Training.h"

namespace gameplay {

class RecordAnalysis final {
public:
    RecordAnalysis(DriverContext& ctx, Training& trainer) : ctx_(ctx), trainer_(trainer) {}
    RecordAnalysis(const RecordAnalysis&) = delete;
    RecordAnalysis& operator=(const RecordAnalysis&) = delete;

    void RotateRecordRight90();
    void MirrorRecordLeftRight();
    void FlipRecordUpDown();
    bool ReorientRecord(int kind, std::u16string_view name);
    bool StartLookahead(int kind, int depth, int precision);
    int LookaheadKind() const { return lookaheadKind_; }
    // Job 6: the candidates chosen in the panel searched at the shown position,
    // mode 0 a lookahead of depth (precision in percent), 2 win/loss/draw, 4 exact.
    bool StartCandidateAnalysis(int mode, int depth, int precision, const uint8_t* squares, int count);
    bool StartMoveAnalysis(int depth, int exactFrom, std::u16string_view name);
    bool StartPositionSearch(int kind, std::u16string_view name);

    // The engine's answers of the jobs and their stops (null: stopped).
    void OnLookaheadDone(const SearchResult* r);
    void OnCandidateAnalysisDone(const SearchResult* r);
    void OnMoveAnalysisResult(const SearchResult& r);
    void FinishMoveAnalysis(bool stopped);
    void OnPositionSearchDone(const SearchResult* r);

private:
    void ApplyBaseTransform(BaseTransform t);
    // With the engine option to clear the cache before analysis commands, the
    // local searches' table entries are dropped first.
    void ReleaseCacheBeforeAnalysis();
    // One candidate's new result into record n (nothing when n has no such square).
    void StoreCandidateResult(int n, int kind, int square, int value, const uint8_t* line);
    // The panel and the chart after results were stored into record n.
    void ShowStoredResults(int n);
    void PostMoveAnalysisRequests();
    // A stopped analysis job: searches aborted, "処理を中止しました", busy mode left.
    void EndStoppedJob();
    // The side to move the next examined position must have (0: any).
    int SearchSideWanted() const;
    // Steps back from searchIndex_ - 1 to the next position to examine; false at
    // the start of the record.
    bool NextSearchPosition();
    void PostSearchStep(int candidate);
    void EndPositionSearch(bool found, const SearchResult* played);

    DriverContext& ctx_;
    // The record's symmetries also turn the training line.
    Training& trainer_;
    int lookaheadKind_ = -1;
    int lookaheadDepth_ = 0;
    int candidateMode_ = 0;
    std::vector<MoveAnalysis> analysisRecords_;
    int analysisLast_ = 0;
    int analysisNext_ = 0;
    int analysisDone_ = 0;
    int analysisReturnMove_ = 0;
    int analysisDepth_ = 8;
    int analysisExactFrom_ = 20;
    std::u16string analysisName_;
    int searchKind_ = 0;
    int searchIndex_ = 0;
    int searchSide_ = 0;
    int searchFinal_ = 0;
    int searchStep_ = 0;
    int searchBestValue_ = 0;
    int searchBestSquare_ = 0;
    uint8_t searchBestKind_ = 0;
    MoveList searchBestLine_{};
    std::u16string searchName_;
};

} // namespace gameplay
