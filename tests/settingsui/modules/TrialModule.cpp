// Evaluation modules for the module trial, one per way a module can be wrong.
#include <cstdint>

extern "C" {

// The loader finds these by name; the declarations only give the definitions
// below a prototype to match.
__attribute__((visibility("default"))) const char* GetFuncName(std::int32_t n);
__attribute__((visibility("default"))) double GetEvalPoint(std::int32_t n, const std::uint8_t* cells);

__attribute__((visibility("default"))) const char* GetFuncName(std::int32_t n) {
#if defined(KS_VARIANT_nonames)
    (void)n;
    return nullptr;
#else
    static const char* names[] = {"Trial0", "Trial1", "Trial2"};
    return n >= 0 && n < 3 ? names[n] : nullptr;
#endif
}

#if !defined(KS_VARIANT_noevalpoint)
__attribute__((visibility("default"))) double GetEvalPoint(std::int32_t n, const std::uint8_t* cells) {
#if defined(KS_VARIANT_loops)
    // Never returns for the last function.
    volatile bool forever = n == 2;
    while (forever) {}
#elif defined(KS_VARIANT_crashes)
    volatile std::uint8_t* nowhere = nullptr;
    if (n == 1) return *nowhere;
#endif
    return cells[0] + n;
}
#endif

} // extern "C"
