// The AVX2 legal-move generator as a bindable kernel. Compiled with a per-function
// target attribute; bound only when the processor probe allows it.
#include "shared/engine/MoveGen.h"
#include "shared/engine/MoveGenInline.h"

__attribute__((target("avx2,bmi,bmi2,popcnt"))) uint64_t LegalMovesAvx2(uint64_t P, uint64_t O) {
    return movegen::LegalMovesAvx2Inline(P, O);
}
