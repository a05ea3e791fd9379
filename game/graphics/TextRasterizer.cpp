#include "game/graphics/TextRasterizer.h"

#include <atomic>

namespace {
std::atomic<ITextRasterizer*> g_textRasterizer{nullptr};
}

void SetTextRasterizer(ITextRasterizer* rasterizer) { g_textRasterizer.store(rasterizer, std::memory_order_release); }
ITextRasterizer* GetTextRasterizer() { return g_textRasterizer.load(std::memory_order_acquire); }
