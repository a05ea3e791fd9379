/*
 * Decides what happens to the live evaluation tables once an editor closes, and zeroes the parts
 * that a method change leaves without meaning. The two After functions touch no table: they return
 * a follow-up and, for the method sheet, what to reset before the save. The Clear functions carry
 * out such a reset on one slot.
 */
#include "game/commands/EvalDataEditing.h"

#include <cstring>

#include "shared/engine/EvalProfile.h"

namespace commands {

EvalFollowUp AfterEvalEdit(const EvalEditResult& r) {
    if (!r.changed) return EvalFollowUp::None;
    return r.ok ? EvalFollowUp::SaveAndReload : EvalFollowUp::Reload;
}

EvalFollowUp AfterEvalMethod(const EvalMethodResult& r, const std::function<bool(int field)>& ask, EvalReset& reset) {
    reset = EvalReset::None;
    const bool shapeChange = r.pattern != 0 || r.function != 0 || r.module != 0;
    if (!r.ok) return shapeChange || r.pruning != 0 ? EvalFollowUp::Reload : EvalFollowUp::None;
    // Tested before pruning: when both changed, one question is enough, since ClearEvalWeights
    // clears the pruning errors too.
    if (shapeChange) {
        // No drops the edit by reloading, with reset still None.
        if (!ask(1)) return EvalFollowUp::Reload;
        reset = EvalReset::AllWeights;
        return EvalFollowUp::SaveAndReload;
    }
    if (r.pruning == 1) {
        if (!ask(2)) return EvalFollowUp::Reload;
        reset = EvalReset::PruningErrors;
        return EvalFollowUp::SaveAndReload;
    }
    if (r.pruning == 2) return EvalFollowUp::SaveAndReload;
    return EvalFollowUp::None;
}

void ClearPruningErrors(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (MpcEntry& e : p.mpc) std::memset(e.error, 0, sizeof e.error);
}

void ClearEvalWeights(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < p.patternCount && i < kMaxPatterns; ++i) {
        PatternDef& d = p.patterns[i];
        // A pattern without a weight table is skipped; the cast keeps the byte count from being
        // computed in int.
        if (d.weights)
            std::memset(d.weights.get(), 0, sizeof(int16_t) * static_cast<size_t>(d.stageCount) * d.stateCount);
    }
    for (int i = 0; i < p.featureCount && i < kMaxFeatureRows; ++i)
        std::memset(p.features[i].weight, 0, sizeof p.features[i].weight);
    ClearPruningErrors(slot);
}

std::u16string EvalMethodQuestion(int field) {
    switch (field) {
    case 0: return u"評価方式の変更を行うと全パラメータの再設定が必要になります。\n\n処理を継続しますか？";
    case 1: return u"評価方式が変更されたためパラメータの再設定が必要です。\n\n変更を適用しますか？";
    default: return u"探索枝狩りの方式が変更されたため予測誤差の再設定が必要です。\n\n変更を適用しますか？";
    }
}

} // namespace commands
