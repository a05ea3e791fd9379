#pragma once
// The board-image delivery's built-in web assets (viewer page, style sheet, JSON
// template and icons), and the start of the delivery from the local settings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    WEBASSET_FAVICON = 3330,      // "favicon.ico"
    WEBASSET_ANDROID_ICON = 3331, // "android-192x192.png"
    WEBASSET_APPLE_ICON = 3332,   // "apple-touch-icon.png"
    WEBASSET_JSON = 3333,         // "ch0.json" template
    WEBASSET_PAGE = 3334,         // "/" and "/index.html"
    WEBASSET_CSS = 3335,          // "virtualpage.css"
};

// A copy of a built-in asset; empty for an unknown id.
std::vector<uint8_t> LoadCustomResource(int id);

struct BoardWebAssets {
    std::vector<uint8_t> page, css, json, favicon, androidIcon, appleIcon;
};
// The six assets, made once for the whole run (in the order page, style sheet,
// template, icons).
const BoardWebAssets& LoadBoardWebAssets();

// The options block handed to the delivery service: port, 0, 0, eight image
// formats (0 JPEG, 1 PNG), eight scale percentages, eight wait times in ms.
using DeliveryOptions = std::array<int32_t, 27>;
DeliveryOptions BuildDeliveryOptions(int mode, uint16_t port);

// What the application needs of the board-image service.
class DeliveryService {
public:
    virtual ~DeliveryService() = default;
    virtual void Stop() = 0;
    virtual void SetOptions(const DeliveryOptions& options) = 0;
    virtual int32_t Start(uint16_t port) = 0;
};

// Starts the delivery from the settings (mode 0 off, 1 JPEG, 2 PNG): stops a
// running service, sets running, stores the options and starts on the port. Mode
// 0 changes nothing.
void StartDelivery(DeliveryService& service, int mode, uint16_t port, bool& running);
void StopDelivery(DeliveryService& service, bool& running);

// The icons' picture: a two-by-two corner of a reversi board in a teal frame with
// white discs on one diagonal and black ones on the other; with words, "Web" and
// "Board" written across it (the PNG icons; the icon file has no words).
std::vector<uint32_t> BoardIconPixels(int size, bool words);

// Pictures as PNG and ICO files (used for the icons): pixels 0xAARRGGBB, top row first.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int width, int height);
