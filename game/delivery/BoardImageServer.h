#pragma once
// CBoardImageServer: the live board for web browsers. It owns an HTTP server, the
// encoded board picture (slot 0 of sixteen, of which 0 to 7 can be asked for by
// URL) and the viewer page's assets. The board window pushes every new canvas
// with UpdateImage on the user-interface thread; the picture is encoded there,
// outside the slot lock, and connection threads copy the bytes under the lock.
//
// Who may connect: everybody (the default), the hosts of the local networks only,
// or the access decision of allow and deny lists with a policy for the others.
// A question to the user about a new viewer runs without any of this object's
// locks held, so other viewers are served meanwhile. One question is open at a
// time: other new addresses wait for their turn (giving their slot up to any new
// connection that needs it) and are refused once their wait ends; an address
// whose question is open or waits holds one connection, its others are refused.
#include "game/document/WebAssets.h"
#include "shared/http/HttpServer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum : int32_t {
    DELIVERY_POLICY_ASK = 0,
    DELIVERY_POLICY_ALLOW = 1,
    DELIVERY_POLICY_DENY = 2,
};

// The restriction word of the options.
enum : int32_t {
    DELIVERY_ACCEPT_ALL = 0,
    DELIVERY_ACCESS_LISTS = 1,  // own host, then the lists, then the policy
    DELIVERY_LOCAL_NETWORK = 2, // loopback and the networks of the local interfaces
};

// Places in a DeliveryOptions block.
enum : int {
    DOPT_PORT = 0,
    DOPT_RESTRICTION = 1,
    DOPT_BIND_ADDRESS = 2, // network order, 0 = every local address
    DOPT_FORMAT = 3,       // eight words: 0 JPEG, otherwise PNG
    DOPT_SCALE = 11,       // eight percentages
    DOPT_WAIT = 19,        // eight poll intervals in ms
};

constexpr int kDeliverySlotCount = 16;
constexpr int kDeliveryUrlSlots = 8;
constexpr int kDeliveryListCapacity = 256;
// How long a new address waits for the question before it to be answered.
constexpr uint32_t kDeliveryTurnWaitMs = 30000;

struct DeliveryImageSlot {
    std::shared_ptr<const std::string> image; // null: no picture
    int32_t width = 0;
    int32_t height = 0;
    uint32_t length = 0;
    uint32_t time = 0; // seconds since 1970
    uint32_t tick = 0; // millisecond counter
};

// Lets the service end an open question at once when it stops: the user-
// interface thread that would answer it may be the one that stops the service.
class DeliveryQuestionCancel {
public:
    // Called by the question before it waits: wake ends its wait (and runs at
    // once when the question was cancelled already).
    void OnCancel(std::function<void()> wake);
    void Cancel();
    bool Cancelled() const;

private:
    mutable std::mutex lock_;
    std::function<void()> wake_;
    bool cancelled_ = false;
};

// Asks the user whether a new viewer may connect; true for yes. Called on a
// connection thread; it must answer (no on time-out) in bounded time, and no at
// once when cancelled.
using DeliveryAccessQuestion = std::function<bool(uint32_t address, DeliveryQuestionCancel& cancel)>;

class CBoardImageServer : public DeliveryService {
public:
    CBoardImageServer();
    ~CBoardImageServer() override;
    CBoardImageServer(const CBoardImageServer&) = delete;
    CBoardImageServer& operator=(const CBoardImageServer&) = delete;

    void SetOptions(const DeliveryOptions& options) override;
    // 1 when the service runs afterwards (also when it ran already), 0 when the
    // server cannot listen (the service then stays stopped). Port 0 takes a
    // free port (see Port).
    int32_t Start(uint16_t port) override;
    void Stop() override;
    bool IsRunning() const;
    // The port listened on; 0 while stopped.
    uint16_t Port() const { return port_; }

    // pixels: width x height words 0xAARRGGBB, or null to empty slot 0. False only
    // when the service is not running.
    bool UpdateImage(const uint32_t* pixels, int32_t width, int32_t height);
    DeliveryImageSlot Slot(int slot) const;

    // The HTTP server's callback and its request part.
    int32_t OnHttpEvent(HttpRequestInfo& info);
    int32_t OnRequest(HttpRequestInfo& info);

    // Replaces every completed %%NAME%% in text; false (text unchanged) when no
    // name was completed or the slot is above 7.
    bool ExpandTemplate(int slot, std::string& text) const;
    bool GetVariable(int slot, std::string_view name, std::string& value) const;

    // flag > 0: allow list, otherwise deny list; each holds at most 256 addresses.
    void AddAccessAddress(uint32_t address, int flag);
    // 1 allowed, 0 denied, -1 in neither list.
    int CheckAccessAddress(uint32_t address) const;
    void SetPolicy(int32_t policy);
    // The question of DELIVERY_POLICY_ASK; without one, unknown viewers are refused.
    void SetAccessQuestion(DeliveryAccessQuestion question);
    // New addresses waiting for their question while another one is open.
    int WaitingQuestionCount() const;
    // The clocks of the update time and tick (tests).
    void SetClocks(std::function<uint32_t()> seconds, std::function<uint32_t()> ticks);
    // The clock the HTTP server's connection waits read, from the next Start (tests).
    void SetServerTickSource(std::function<uint64_t()> tick) { serverTick_ = std::move(tick); }

private:
    bool Admit(uint32_t address, HttpConnectionWait* wait);

    mutable std::mutex slotLock_;
    std::array<DeliveryImageSlot, kDeliverySlotCount> slots_{};
    DeliveryOptions options_{};
    std::unique_ptr<CHttpServer> server_;
    uint16_t port_ = 0;
    std::function<uint32_t()> seconds_;
    std::function<uint32_t()> ticks_;
    std::function<uint64_t()> serverTick_;

    mutable std::mutex accessLock_;
    std::condition_variable answered_; // with accessLock_
    std::vector<uint32_t> allow_, deny_;
    std::set<uint32_t> asking_;  // addresses whose question is open or waits for its turn
    std::deque<uint32_t> turns_; // addresses waiting for their question, first in turn first
    bool questionOpen_ = false;
    std::shared_ptr<DeliveryQuestionCancel> openQuestion_; // while questionOpen_
    bool stopping_ = false;                                // Stop runs: no new question, no further wait
    int32_t policy_ = DELIVERY_POLICY_ASK;
    DeliveryAccessQuestion question_;
};

// 127.0.0.1 or one of this computer's interface addresses (network order).
bool IsOwnHostAddress(uint32_t address);
// Loopback, or inside the network of one of the local interfaces.
bool IsLocalNetworkAddress(uint32_t address);
// The address browsers on the network reach this computer at: the first IPv4
// address of an interface that is up and not loopback; 0 when there is none.
uint32_t FindDeliveryHostAddress();
// "a.b.c.d" with the first octet in the lowest byte of address.
std::string DottedAddress(uint32_t address);
// "http://a.b.c.d:port".
std::string DeliveryUrl(uint32_t address, int port);

// Board pictures as PNG and JPEG (opaque; the opacity byte is dropped).
bool EncodePixelsPng(const uint32_t* pixels, int32_t width, int32_t height, std::string& out);
bool EncodePixelsJpeg(const uint32_t* pixels, int32_t width, int32_t height, std::string& out);
