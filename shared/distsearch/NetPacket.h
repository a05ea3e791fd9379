#pragma once
// Wire records of the datagram transport. Every datagram starts with the 32-byte
// NetPacketHeader; integers are little-endian, IPv4 addresses are kept in network
// byte order, ports in host order. The packed structs below are the exact wire
// (and shared-memory) layouts, checked field by field.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "shared/msgqueue/NetPeerInfo.h"

static_assert(std::endian::native == std::endian::little, "wire records are read in place");

constexpr uint32_t kNetPacketMagic = 0x5A4B3031; // "ZK01": bytes '1','0','K','Z' on the wire
constexpr int kNetHeaderSize = 32;
constexpr int kNetMaxPayload = 16384;
constexpr int kNetMaxDatagram = kNetHeaderSize + kNetMaxPayload;
// A message must need fewer than 65,536 packets: the fragment count travels in 16 bits.
constexpr int64_t kNetMaxMessageLength = int64_t{65535} * kNetMaxPayload;

// Packet types (bits 0-13 of the type field); every other code is an owner's message.
enum : uint16_t {
    NCPKT_CONNECT = 1,
    NCPKT_CONNECT_ANSWER = 2,
    NCPKT_DISCONNECT = 3,
    NCPKT_FRAGMENT = 4,
    NCPKT_ACK = 5,
    NCPKT_ALIVE = 6,
    NCPKT_STATUS = 7,
    NCPKT_STOP = 8,
    NCPKT_CLOSE_LOW = 10,
    NCPKT_WAKE = 12,
    NCPKT_CLOSE_HIGH = 14,
};
constexpr uint16_t NCPKT_TYPE_MASK = 0x3FFF;
constexpr uint16_t NCPKT_ACK_REQUESTED = 0x4000;
constexpr uint16_t NCPKT_HAS_DATA = 0x8000;

// Event codes posted to owners.
enum : int32_t {
    NCEV_STARTED = 11,
    NCEV_WAKE = 12,
    NCEV_STOPPED = 13,
    NCEV_PEER_JOINED = 128,
    NCEV_CONNECTED = 129,
    NCEV_DISCONNECT = 130,
    NCEV_PEER_STATUS = 131,
    NCEV_CHECK_ERROR = 132,
    NCEV_SEND_RETRY = 133,
    NCEV_SEND_ERROR = 134,
    NCEV_DUP_PACKET = 135,
    NCEV_DUP_ACK = 136,
    NCEV_ILLEGAL_SEQUENCE = 137,
    NCEV_REFUSED = 138,
    NCEV_ILLEGAL_PACKET = 139,
};

// Owner message codes the transport itself looks at.
constexpr int32_t NCMSG_SMREQ_FIRST = 16; // search-master requests 16..30 are local only
constexpr int32_t NCMSG_SMREQ_LAST = 30;
constexpr int32_t NCMSG_SMREQ_SEARCH = 18;
constexpr int32_t NCMSG_WATCH_END = 525; // NPM_WATCH_END of network play
constexpr int32_t NCMSG_ECHO_REQUEST = 530;
constexpr int32_t NCMSG_ECHO_REPLY = 531;

// Session kinds and flags with a meaning inside the transport.
constexpr uint16_t NET_KIND_HUMAN = 0;    // NetHuman
constexpr uint16_t NET_KIND_COMPUTER = 1; // NetComputer
constexpr uint16_t NET_KIND_WORKER = 2;
constexpr uint16_t NET_KIND_KEEPALIVE = 3; // pinged by the keep-alive thread
constexpr uint16_t NET_KIND_SRV_COMPUTER = 4;
constexpr uint32_t NETCONNECT_ANSWER_REQUESTED = 0x20;
constexpr uint16_t NETPEER_BLOCKED = 0x40;

// Bit 31 of a session id marks a relay's node slot.
constexpr uint32_t kNetRelayBit = 0x80000000u;

// NetPacketHeader is naturally aligned as laid out; NetConnectInfo needs packing
// (its flags sit at offset 2). NetPeerInfo lives with the queue records.
struct NetPacketHeader {
    uint32_t magic;
    int32_t sourceSession;
    int32_t destSession;
    uint32_t messageNumber; // 0..255
    uint32_t sequence;      // 1..255, 0 in acknowledgements and control packets
    uint16_t port;          // the sender's receive port
    uint16_t type;          // NCPKT_* or owner code | ACK_REQUESTED | HAS_DATA
    int32_t lengthOrValue;
    uint16_t checksum;
    uint16_t zero;
};

#pragma pack(push, 1)
struct NetConnectInfo {
    uint16_t kind;
    uint32_t flags;
    uint16_t port;
    int32_t session;
    uint32_t addressOverride;
    char hostHandle[32];
    char community[32];
    char handle[32];
    char password[32];
    char profile[64];
};
#pragma pack(pop)

static_assert(sizeof(NetPacketHeader) == 32);
static_assert(offsetof(NetPacketHeader, sourceSession) == 4);
static_assert(offsetof(NetPacketHeader, destSession) == 8);
static_assert(offsetof(NetPacketHeader, messageNumber) == 12);
static_assert(offsetof(NetPacketHeader, sequence) == 16);
static_assert(offsetof(NetPacketHeader, port) == 20);
static_assert(offsetof(NetPacketHeader, type) == 22);
static_assert(offsetof(NetPacketHeader, lengthOrValue) == 24);
static_assert(offsetof(NetPacketHeader, checksum) == 28);

static_assert(sizeof(NetConnectInfo) == 208);
static_assert(offsetof(NetConnectInfo, flags) == 2);
static_assert(offsetof(NetConnectInfo, port) == 6);
static_assert(offsetof(NetConnectInfo, session) == 8);
static_assert(offsetof(NetConnectInfo, addressOverride) == 12);
static_assert(offsetof(NetConnectInfo, hostHandle) == 16);
static_assert(offsetof(NetConnectInfo, community) == 48);
static_assert(offsetof(NetConnectInfo, handle) == 80);
static_assert(offsetof(NetConnectInfo, password) == 112);
static_assert(offsetof(NetConnectInfo, profile) == 144);

// The 16-bit sum of every byte of the datagram taken as unsigned, computed as if
// bytes 28-31 were zero (whatever they hold).
uint16_t NetChecksum(const uint8_t* datagram, size_t length);
// Writes the checksum into bytes 28-29 and zeroes 30-31. length >= 32.
void StampNetChecksum(uint8_t* datagram, size_t length);
// True when the datagram is at least a header long, carries the magic and its
// stored checksum matches.
bool CheckNetDatagram(const uint8_t* datagram, size_t length);

// Fills a header with the magic and the given fields, sequence and checksum 0.
void InitNetHeader(NetPacketHeader& h, int32_t sourceSession, int32_t destSession, uint32_t messageNumber,
                   uint16_t port, uint16_t type, int32_t lengthOrValue);

// Packets a message of length bytes of data is cut into (0 for none or a
// negative length, which cannot be sent).
int64_t NetPacketCount(int64_t length);

// Next values of the client-wide 8-bit counters: sequence numbers run 1..255
// and skip 0; message numbers run 0..255.
inline uint32_t NextNetSequence(uint32_t s) { return (s & 0xFF) == 255 ? 1 : (s & 0xFF) + 1; }
inline uint32_t NextNetMessageNumber(uint32_t m) { return (m + 1) & 0xFF; }

// Copies an ANSI text field that may lack its terminator into out (capacity
// includes the terminator).
void CopyNetText(const char* field, size_t fieldSize, char* out, size_t capacity);
