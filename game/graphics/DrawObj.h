#pragma once
// CDrawObj: the software compositor of every custom-drawn window. One canvas (32-bit
// words 0x00RRGGBB, top-down) and 1024 numbered layers of PixelBuffer32 pictures.
// Owners build pictures into layers once and draw them onto the canvas (or paint
// them onto another surface) at positions of their choice.
//
// Layers may be built on one thread and drawn on another. Each layer has a busy bit
// (a thread holds it) and a valid bit (its pictures are complete); both change only
// under one mutex, and every change that can let a waiter go on wakes the waiters,
// so a draw waiting for a layer returns as soon as someone makes it valid.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "game/graphics/PixelBuffer32.h"

constexpr uint8_t LAYER_BUSY = 1;
constexpr uint8_t LAYER_VALID = 2;
constexpr int32_t kDrawObjLayers = 1024;

class CDrawObj {
public:
    CDrawObj();
    virtual ~CDrawObj();
    CDrawObj(const CDrawObj&) = delete;
    CDrawObj& operator=(const CDrawObj&) = delete;

    void CreateCanvas(int32_t width, int32_t height);

    // Building layers.
    void SetLayer(int32_t layer, int32_t width, int32_t height, double factor, int32_t blurRadius, int32_t sourceWidth,
                  int32_t sourceHeight, const uint32_t* source, bool makeValid);
    void OverlayLayer(int32_t layer, double factor, int32_t blurRadius, int32_t sourceWidth, int32_t sourceHeight,
                      const uint32_t* source, bool makeValid);
    // The canvas owns the buffer from then on (width x height words).
    uint32_t* AttachLayerPixels(int32_t layer, int32_t width, int32_t height, std::unique_ptr<uint32_t[]> pixels);
    void FillBackground(int32_t width, int32_t height, uint32_t colorref);
    void SetLayerFromBitmap(int32_t layer, int32_t width, int32_t height, int32_t blurRadius, uint32_t key,
                            const CBitmap& bitmap, bool makeValid);
    void OverlayBitmap(int32_t layer, uint32_t key, const CBitmap& bitmap);
    void SetLayerFromDC(int32_t layer, int32_t width, int32_t height, double factor, int32_t blurRadius, uint32_t key,
                        int32_t cx, int32_t cy, const PixelSurface& dc, int32_t x, int32_t y, bool makeValid);
    void OverlayFromDC(int32_t layer, double factor, int32_t blurRadius, uint32_t key, int32_t cx, int32_t cy,
                       const PixelSurface& dc, bool makeValid);
    void SetTextLayer(int32_t layer, const std::u16string& text, int32_t width, int32_t height, int32_t weight,
                      bool italic, bool supersample, int32_t shadowPercent);
    void FreeLayer(int32_t layer);
    void MoveLayer(int32_t destLayer, int32_t sourceLayer);
    std::unique_ptr<uint32_t[]> TakeLayer1Pixels();

    // Drawing layers onto the canvas (each waits until the canvas is not paused and
    // the layer is valid).
    void DrawLayer(int32_t layer, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                   bool restoreBackground);
    void DrawLayerAt(int32_t layer, int32_t x, int32_t y, bool restoreBackground);
    void DrawLayerTinted(int32_t layer, int32_t x, int32_t y, uint32_t tintColorref, bool restoreBackground);
    void DrawLayerShadow(int32_t layer, int32_t x, int32_t y, double keepFactor, bool restoreBackground);
    void RestoreCellBackground(int32_t x, int32_t y);

    // Painting onto another surface (neither waits for nor takes the layer).
    void PaintLayer(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, double opacity);
    void PaintLayerTiled(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, double scale,
                         double opacity);
    void PaintLayerKeyed(int32_t layer, PixelSurface& dc, int32_t x, int32_t y, int32_t cx, int32_t cy, double opacity,
                         uint32_t keyColorref);
    void BlitCanvas(PixelSurface& dc, int32_t x, int32_t y);
    void BlitCanvasRect(PixelSurface& dc, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t cx,
                        int32_t cy);

    // Access and locking.
    void GetCanvasSize(int32_t& width, int32_t& height) const;
    uint32_t* GetCanvasPixels() { return canvas_.get(); }
    PixelSurface CanvasSurface() { return PixelSurface{canvas_.get(), canvasWidth_, canvasHeight_, canvasWidth_}; }
    void GetLayerSize(int32_t layer, int32_t& width, int32_t& height) const;
    uint32_t* GetLayerPixels(int32_t layer) const;
    uint8_t GetLayerFlags(int32_t layer) const;
    void LockLayer(int32_t layer);
    void UnlockLayer(int32_t layer);
    // Owners that changed a held layer's pixels directly mark it complete with this.
    void SetLayerValid(int32_t layer, bool valid);
    void WaitLayerReady(int32_t layer);
    void SetPaused(int32_t value);

private:
    struct Layer {
        uint8_t flags = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::unique_ptr<uint32_t[]> pixels;
    };

    void ReleaseLayer(int32_t layer, uint8_t newFlags);
    void DrawHeld(const Layer& l, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                  const uint32_t* tint);
    void RestoreBackground(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);

    std::unique_ptr<uint32_t[]> canvas_;
    int32_t canvasWidth_ = 0;
    int32_t canvasHeight_ = 0;
    std::unique_ptr<Layer[]> layers_;
    int32_t paused_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
};
