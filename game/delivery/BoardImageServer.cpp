#include "game/delivery/BoardImageServer.h"

#include "game/graphics/BmpUtil.h"
#include "platform/base/Tick.h"
#include "platform/net/NetInterfaces.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

uint32_t NowSeconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "/<prefix><digit><suffix>" with one decimal slot number 0 to 7; -1 otherwise.
int SlotOfPath(std::string_view path, std::string_view prefix, std::string_view suffix) {
    if (path.size() != prefix.size() + 1 + suffix.size()) return -1;
    if (path.substr(0, prefix.size()) != prefix || path.substr(prefix.size() + 1) != suffix) return -1;
    const char d = path[prefix.size()];
    return d >= '0' && d < '0' + kDeliveryUrlSlots ? d - '0' : -1;
}

int SlotOfImagePath(std::string_view path) {
    const int jpg = SlotOfPath(path, "/virtualimg", ".jpg");
    return jpg >= 0 ? jpg : SlotOfPath(path, "/virtualimg", ".png");
}

void Remember(std::vector<uint32_t>& list, uint32_t address) {
    if (list.size() < kDeliveryListCapacity) list.push_back(address);
}

bool Contains(const std::vector<uint32_t>& list, uint32_t address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

constexpr uint32_t kLoopback = 0x0100007Fu; // 127.0.0.1, first octet lowest

bool IsLoopbackNet(uint32_t address) { return (address & 0xFFu) == 127; }

// Rows of red, green, blue bytes.
std::vector<uint8_t> RgbRows(const uint32_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint8_t* out = rgb.data();
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        const uint32_t p = pixels[i];
        *out++ = static_cast<uint8_t>(p >> 16);
        *out++ = static_cast<uint8_t>(p >> 8);
        *out++ = static_cast<uint8_t>(p);
    }
    return rgb;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void PngFlush(png_structp) {}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

} // namespace

bool EncodePixelsPng(const uint32_t* pixels, int32_t width, int32_t height, std::string& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb = RgbRows(pixels, width, height);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The encoder's own defaults (compression level and filters), as for JPEG.
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodePixelsJpeg(const uint32_t* pixels, int32_t width, int32_t height, std::string& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb = RgbRows(pixels, width, height);
    jpeg_compress_struct cinfo{};
    JpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

bool IsOwnHostAddress(uint32_t address) {
    if (address == kLoopback) return true;
    platform::LocalIPv4Network nets[64];
    const int n = platform::GetLocalIPv4Networks(nets, 64);
    for (int i = 0; i < n; ++i)
        if (nets[i].address == address) return true;
    return false;
}

bool IsLocalNetworkAddress(uint32_t address) {
    if (IsLoopbackNet(address)) return true;
    platform::LocalIPv4Network nets[64];
    const int n = platform::GetLocalIPv4Networks(nets, 64);
    for (int i = 0; i < n; ++i)
        if (!nets[i].loopback && (nets[i].address & nets[i].mask) == (address & nets[i].mask)) return true;
    return false;
}

uint32_t FindDeliveryHostAddress() {
    platform::LocalIPv4Network nets[64];
    const int n = platform::GetLocalIPv4Networks(nets, 64);
    for (int i = 0; i < n; ++i)
        if (!nets[i].loopback && !IsLoopbackNet(nets[i].address) && nets[i].address != 0) return nets[i].address;
    return 0;
}

std::string DottedAddress(uint32_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu, (address >> 16) & 0xFFu,
                  address >> 24);
    return text;
}

std::string DeliveryUrl(uint32_t address, int port) {
    return "http://" + DottedAddress(address) + ":" + std::to_string(port);
}

// ---------------------------------------------------------------- the service

CBoardImageServer::CBoardImageServer() : seconds_(NowSeconds), ticks_(platform::GetTickCount32) {
    options_ = BuildDeliveryOptions(1, 8080);
    options_[DOPT_BIND_ADDRESS] = 0;
}

CBoardImageServer::~CBoardImageServer() { Stop(); }

void CBoardImageServer::SetOptions(const DeliveryOptions& options) {
    std::lock_guard lock(slotLock_);
    options_ = options;
}

void CBoardImageServer::SetClocks(std::function<uint32_t()> seconds, std::function<uint32_t()> ticks) {
    seconds_ = std::move(seconds);
    ticks_ = std::move(ticks);
}

bool CBoardImageServer::IsRunning() const { return server_ != nullptr; }

int32_t CBoardImageServer::Start(uint16_t port) {
    if (server_) return 1;
    {
        std::lock_guard lock(slotLock_);
        slots_.fill(DeliveryImageSlot{});
    }
    LoadBoardWebAssets(); // made before the first connection can ask for them
    auto server = std::make_unique<CHttpServer>();
    if (serverTick_) server->SetTickSource(serverTick_);
    const uint32_t bind = static_cast<uint32_t>(options_[DOPT_BIND_ADDRESS]);
    if (server->Start(
            port, this, HttpBoardImageVariant(), [this](HttpRequestInfo& info) { return OnHttpEvent(info); }, bind) !=
        0)
        return 0;
    port_ = server->GetPort();
    server_ = std::move(server);
    return 1;
}

void DeliveryQuestionCancel::OnCancel(std::function<void()> wake) {
    std::unique_lock lock(lock_);
    if (!cancelled_) {
        wake_ = std::move(wake);
        return;
    }
    lock.unlock();
    if (wake) wake();
}

void DeliveryQuestionCancel::Cancel() {
    std::function<void()> wake;
    {
        std::lock_guard lock(lock_);
        cancelled_ = true;
        wake.swap(wake_);
    }
    if (wake) wake();
}

bool DeliveryQuestionCancel::Cancelled() const {
    std::lock_guard lock(lock_);
    return cancelled_;
}

void CBoardImageServer::Stop() {
    if (!server_) return;
    // The connection threads are joined below: none may go on waiting for its
    // turn or for an answer, which may have to come from this very thread.
    std::shared_ptr<DeliveryQuestionCancel> open;
    {
        std::lock_guard lock(accessLock_);
        stopping_ = true;
        open = openQuestion_;
        answered_.notify_all();
    }
    if (open) open->Cancel();
    server_->Stop(); // joins every connection thread: nothing reads the slots after this
    server_.reset();
    {
        std::lock_guard lock(accessLock_);
        stopping_ = false;
    }
    std::lock_guard lock(slotLock_);
    slots_.fill(DeliveryImageSlot{});
    port_ = 0;
}

DeliveryImageSlot CBoardImageServer::Slot(int slot) const {
    std::lock_guard lock(slotLock_);
    return slot >= 0 && slot < kDeliverySlotCount ? slots_[slot] : DeliveryImageSlot{};
}

bool CBoardImageServer::UpdateImage(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!server_) return false;
    if (!pixels || width <= 0 || height <= 0) {
        std::lock_guard lock(slotLock_);
        slots_[0] = DeliveryImageSlot{};
        return true;
    }
    int32_t format, scale;
    {
        std::lock_guard lock(slotLock_);
        format = options_[DOPT_FORMAT];
        scale = options_[DOPT_SCALE];
    }
    std::vector<uint32_t> scaled;
    if (scale != 100 && scale > 0) {
        const int32_t w = static_cast<int32_t>(width * (scale * 0.01));
        const int32_t h = static_cast<int32_t>(height * (scale * 0.01));
        if (w > 0 && h > 0) {
            scaled.resize(static_cast<size_t>(w) * h);
            CBmpUtil::Resample(pixels, width, height, scaled.data(), w, h);
            pixels = scaled.data();
            width = w;
            height = h;
        }
    }
    auto image = std::make_shared<std::string>();
    const bool ok =
        format != 0 ? EncodePixelsPng(pixels, width, height, *image) : EncodePixelsJpeg(pixels, width, height, *image);
    if (!ok) image->clear();
    DeliveryImageSlot next;
    next.image = std::move(image);
    next.width = width;
    next.height = height;
    next.length = static_cast<uint32_t>(next.image->size());
    next.time = seconds_();
    next.tick = ticks_();
    std::lock_guard lock(slotLock_);
    slots_[0] = std::move(next);
    return true;
}

bool CBoardImageServer::GetVariable(int slot, std::string_view name, std::string& value) const {
    if (slot < 0 || slot >= kDeliveryUrlSlots) return false;
    DeliveryImageSlot s;
    int32_t format, wait;
    {
        std::lock_guard lock(slotLock_);
        s = slots_[slot];
        format = options_[DOPT_FORMAT + slot];
        wait = options_[DOPT_WAIT + slot];
    }
    char text[96];
    if (name == "FQEXTENDER_IMGPATH")
        std::snprintf(text, sizeof text, format == 0 ? "virtualimg%d.jpg?P=%d_%d" : "virtualimg%d.png?P=%d_%d", slot,
                      static_cast<int32_t>(s.time), static_cast<int32_t>(s.tick));
    else if (name == "FQEXTENDER_IMGCX")
        std::snprintf(text, sizeof text, "%d", s.width);
    else if (name == "FQEXTENDER_IMGCY")
        std::snprintf(text, sizeof text, "%d", s.height);
    else if (name == "FQEXTENDER_WAITMS")
        std::snprintf(text, sizeof text, "%d", wait);
    else
        return false;
    value = text;
    return true;
}

bool CBoardImageServer::ExpandTemplate(int slot, std::string& text) const {
    if (slot < 0 || slot >= kDeliveryUrlSlots) return false;
    enum { kText, kPercent, kName, kNamePercent } state = kText;
    std::string out, name, value;
    bool expanded = false;
    for (const char ch : text) {
        switch (state) {
        case kText:
            if (ch == '%')
                state = kPercent;
            else
                out.push_back(ch);
            break;
        case kPercent:
            if (ch == '%') {
                state = kName;
                name.clear();
            } else {
                out.push_back('%');
                out.push_back(ch);
                state = kText;
            }
            break;
        case kName:
            if (ch == '%')
                state = kNamePercent;
            else if (name.size() < 255)
                name.push_back(ch);
            break;
        case kNamePercent:
            if (ch == '%') {
                if (GetVariable(slot, name, value))
                    out += value;
                else
                    out += "%%" + name + "%%";
                expanded = true;
                state = kText;
            } else {
                if (name.size() < 254) {
                    name.push_back('%');
                    name.push_back(ch);
                }
                state = kName;
            }
            break;
        }
    }
    if (!expanded) return false;
    text = std::move(out);
    return true;
}

int32_t CBoardImageServer::OnRequest(HttpRequestInfo& info) {
    const std::string& path = info.path;
    info.status = 200;
    info.reason = "OK";
    info.lastModified = -1;
    info.expires = -1;
    info.contentType.clear();
    const BoardWebAssets& assets = LoadBoardWebAssets();
    if (const int slot = SlotOfImagePath(path); slot >= 0) {
        std::shared_ptr<const std::string> image;
        {
            std::lock_guard lock(slotLock_);
            image = slots_[slot].image;
        }
        if (!image || image->empty()) return 0;
        info.body = *image;
    } else if (const int jsonSlot = SlotOfPath(path, "/ch", ".json"); jsonSlot >= 0) {
        info.body = Text(assets.json);
        ExpandTemplate(jsonSlot, info.body);
    } else if (path == "/" || path == "/index.html") {
        info.body = Text(assets.page);
    } else if (path == "/virtualpage.css") {
        info.body = Text(assets.css);
    } else if (path == "/favicon.ico") {
        info.body = Text(assets.favicon);
    } else if (path == "/android-192x192.png") {
        info.body = Text(assets.androidIcon);
    } else if (path == "/apple-touch-icon.png") {
        info.body = Text(assets.appleIcon);
    } else {
        info.body.clear();
    }
    return static_cast<int32_t>(info.body.size());
}

int32_t CBoardImageServer::OnHttpEvent(HttpRequestInfo& info) {
    if (info.kind == HTTPEV_CONNECT) return info.open == 0 || Admit(info.clientAddress, info.wait) ? 1 : 0;
    if (info.kind != HTTPEV_REQUEST) return -1;
    if (info.method == HTTPMETHOD_GET) return OnRequest(info);
    // The service takes no posted data.
    info.status = 405;
    info.reason = "Method Not Allowed";
    info.body.clear();
    return 0;
}

void CBoardImageServer::AddAccessAddress(uint32_t address, int flag) {
    std::lock_guard lock(accessLock_);
    Remember(flag > 0 ? allow_ : deny_, address);
}

int CBoardImageServer::CheckAccessAddress(uint32_t address) const {
    std::lock_guard lock(accessLock_);
    if (Contains(allow_, address)) return 1;
    if (Contains(deny_, address)) return 0;
    return -1;
}

void CBoardImageServer::SetPolicy(int32_t policy) {
    std::lock_guard lock(accessLock_);
    policy_ = policy;
}

int CBoardImageServer::WaitingQuestionCount() const {
    std::lock_guard lock(accessLock_);
    return static_cast<int>(turns_.size());
}

void CBoardImageServer::SetAccessQuestion(DeliveryAccessQuestion question) {
    std::lock_guard lock(accessLock_);
    question_ = std::move(question);
}

bool CBoardImageServer::Admit(uint32_t address, HttpConnectionWait* wait) {
    int32_t restriction;
    {
        std::lock_guard lock(slotLock_);
        restriction = options_[DOPT_RESTRICTION];
    }
    if (restriction == DELIVERY_ACCEPT_ALL) return true;
    if (restriction == DELIVERY_LOCAL_NETWORK) return IsLocalNetworkAddress(address);
    if (IsOwnHostAddress(address)) return true;

    std::unique_lock lock(accessLock_);
    // While an address is being asked about (or waits to be), its further
    // connections are refused rather than held: they would take the slots.
    if (asking_.count(address) != 0) return false;
    const auto stopping = [&] { return stopping_; };
    if (Contains(allow_, address)) return true;
    if (Contains(deny_, address)) return false;
    if (policy_ == DELIVERY_POLICY_ALLOW) {
        Remember(allow_, address);
        return true;
    }
    if (policy_ == DELIVERY_POLICY_DENY || !question_) {
        Remember(deny_, address);
        return false;
    }
    if (stopping()) return false;
    asking_.insert(address);
    turns_.push_back(address);
    if (wait) {
        // Waiting for the turn holds the connection's slot: the server may take
        // it back for another client, and then wakes this wait.
        wait->wake = [this] {
            std::lock_guard wakeLock(accessLock_);
            answered_.notify_all();
        };
        wait->yielding.store(true);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeliveryTurnWaitMs);
    const auto myTurn = [&] { return !questionOpen_ && turns_.front() == address; };
    const auto givenUp = [&] { return wait && wait->abandoned.load(); };
    while (!myTurn() && !givenUp() && !stopping())
        if (answered_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    if (wait) wait->yielding.store(false);
    if (!myTurn() || givenUp() || stopping()) {
        // Not asked: refused this time, nothing remembered.
        turns_.erase(std::find(turns_.begin(), turns_.end(), address));
        asking_.erase(address);
        answered_.notify_all();
        return false;
    }
    turns_.pop_front();
    questionOpen_ = true;
    openQuestion_ = std::make_shared<DeliveryQuestionCancel>();
    std::shared_ptr<DeliveryQuestionCancel> cancel = openQuestion_;
    DeliveryAccessQuestion question = question_;
    lock.unlock();
    // No lock is held while the user thinks; a time-out counts as no, so a host
    // cannot raise the question again and again.
    const bool yes = question(address, *cancel);
    lock.lock();
    questionOpen_ = false;
    openQuestion_.reset();
    asking_.erase(address);
    answered_.notify_all();
    // A question cut short by a stop was not answered: nothing is remembered.
    if (cancel->Cancelled()) return false;
    // Once a list is full an answer is not remembered: the address is asked
    // about again next time, still one question at a time.
    Remember(yes ? allow_ : deny_, address);
    answered_.notify_all();
    return yes;
}
