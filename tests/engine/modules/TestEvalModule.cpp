// A user evaluation module as a user would write one, built in several
// variants to exercise the module loader.
#include <cstdint>

extern "C" {

// The loader finds these by name; the declarations only give the definitions
// below a prototype to match.
__attribute__((visibility("default"))) const char* GetFuncName(std::int32_t n);
__attribute__((visibility("default"))) double GetEvalPoint(std::int32_t n, const std::uint8_t* cells);

#if !defined(KS_VARIANT_nofuncname)
__attribute__((visibility("default"))) const char* GetFuncName(std::int32_t n) {
#if defined(KS_VARIANT_nonames)
    (void)n;
    return nullptr;
#elif defined(KS_VARIANT_many)
    static const char* names[] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
    return n >= 0 && n < 10 ? names[n] : nullptr;
#else
    // The third name is CP932 ("角"), as a module for this system writes it.
    static const char* names[] = {"DiscDiff", "CornerCells", "\x8a\x70"};
    return n >= 0 && n < 3 ? names[n] : nullptr;
#endif
}
#endif

__attribute__((visibility("default"))) double GetEvalPoint(std::int32_t n, const std::uint8_t* cells) {
    switch (n) {
    case 0: {
        int own = 0, other = 0;
        for (int i = 0; i < 64; ++i) {
            own += cells[i] == 1;
            other += cells[i] == 2;
        }
        return own - other;
    }
    case 1: return cells[0] * 10 + cells[7]; // first and last cell of the first row
    case 2: return -2.9;
    default: return 0;
    }
}

} // extern "C"
