/*
 * Checks the datagram header layout, byte-sum checksum, wrapping counters, packet counting,
 * address parsing and access-rule matching against fixed expected values. The checksum tests share
 * one builder that assembles a header and payload and stamps the sum last; they then alter a
 * finished datagram and ask the checker for a verdict. The parsing and matching tests are mostly
 * tables whose row name or text is printed on failure. No state carries over between tests.
 */
#include "shared/distsearch/NetPacket.h"
#include "shared/distsearch/NetAccess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> MakeDatagram(uint16_t type, int32_t field, size_t payload) {
    // The payload follows the header directly, so its first byte sits at offset 32.
    std::vector<uint8_t> d(kNetHeaderSize + payload);
    NetPacketHeader h;
    InitNetHeader(h, 3, 7, 200, 54321, type, field);
    h.sequence = 42;
    std::memcpy(d.data(), &h, sizeof h);
    // The pattern gives neighbouring bytes different values: 1, 8, 15 and so on, wrapping at 256,
    // so i = 37 yields 260 - 256 = 4.
    for (size_t i = 0; i < payload; ++i) d[kNetHeaderSize + i] = static_cast<uint8_t>(i * 7 + 1);
    // Must come after the header and payload are in place, since the sum covers both; a later
    // change needs a new stamp.
    StampNetChecksum(d.data(), d.size());
    return d;
}

TEST(NetPacketTest, HeaderIsLaidOutAsOnTheWire) {
    auto d = MakeDatagram(NCPKT_ALIVE | NCPKT_ACK_REQUESTED, 0x01020304, 0);
    // Integers are little-endian: 54321 is 0xD431, so it appears as 0x31, 0xD4. The type follows
    // it as 0x06, 0x40, which is 0x4006.
    const uint8_t expected[24] = {'1', '0', 'K', 'Z', 3,  0, 0, 0, 7,    0,    0,    0,
                                  200, 0,   0,   0,   42, 0, 0, 0, 0x31, 0xD4, 0x06, 0x40};
    EXPECT_EQ(0, std::memcmp(d.data(), expected, sizeof expected));
    // The field 0x01020304 also goes out low byte first, so offset 24 holds 0x04 and offset 27
    // holds 0x01.
    EXPECT_EQ(0x04, d[24]);
    EXPECT_EQ(0x01, d[27]);
    EXPECT_EQ(0, d[30]);
    EXPECT_EQ(0, d[31]);
}

TEST(NetPacketTest, ChecksumIsTheByteSumWithoutItsOwnField) {
    auto d = MakeDatagram(1027 | NCPKT_HAS_DATA, 100, 100);
    uint32_t sum = 0;
    for (size_t i = 0; i < d.size(); ++i)
        if (i < 28 || i > 31) sum += d[i];
    // The sum is kept modulo 65536 and stored low byte first at offsets 28 and 29.
    EXPECT_EQ(static_cast<uint16_t>(sum), static_cast<uint16_t>(d[28] | d[29] << 8));
    EXPECT_TRUE(CheckNetDatagram(d.data(), d.size()));
}

TEST(NetPacketTest, AnyCorruptedByteOutsideTheChecksumIsCaught) {
    auto good = MakeDatagram(1027 | NCPKT_HAS_DATA, 40, 40);
    for (size_t i = 0; i < good.size(); ++i) {
        if (i >= 28 && i < 32) continue;
        auto d = good;
        // Flipping one bit moves the byte sum by exactly 16 up or down, so the 16-bit sum can't
        // stay the same; '1' (0x31) becomes 0x21, for instance.
        d[i] ^= 0x10;
        EXPECT_FALSE(CheckNetDatagram(d.data(), d.size())) << "byte " << i;
    }
    auto d = good;
    d[30] = 0x55; // the zero word is not part of the sum
    EXPECT_TRUE(CheckNetDatagram(d.data(), d.size()));
    EXPECT_FALSE(CheckNetDatagram(good.data(), 31)) << "shorter than a header";
}

TEST(NetPacketTest, WrongMagicIsRefusedEvenWithAMatchingChecksum) {
    auto d = MakeDatagram(NCPKT_ALIVE, 0, 0);
    d[0] = 'X';
    // Stamping again makes the sum agree with the altered byte, leaving the magic as the reason
    // for refusal.
    StampNetChecksum(d.data(), d.size());
    EXPECT_FALSE(CheckNetDatagram(d.data(), d.size()));
}

TEST(NetPacketTest, CountersWrap) {
    EXPECT_EQ(1u, NextNetSequence(0));
    EXPECT_EQ(2u, NextNetSequence(1));
    EXPECT_EQ(255u, NextNetSequence(254));
    EXPECT_EQ(1u, NextNetSequence(255)) << "sequence numbers never take 0";
    uint32_t s = 1;
    // Sequence numbers cycle through 1 to 255, a period of 255, whereas message numbers include 0
    // and have a period of 256.
    for (int i = 0; i < 255; ++i) s = NextNetSequence(s);
    EXPECT_EQ(1u, s) << "the 255th transmission after 1 is 1 again";
    EXPECT_EQ(255u, NextNetMessageNumber(254));
    EXPECT_EQ(0u, NextNetMessageNumber(255));
}

// The count is the length divided by 16384, rounded up, with zero and negative lengths giving 0.
// For 40000, two full packets carry 32768 bytes and a third carries the remaining 7232.
TEST(NetPacketTest, PacketCounts) {
    struct Row {
        const char* name;
        int64_t length;
        int64_t packets;
    } rows[] = {{"none", 0, 0},
                {"negative", -5, 0},
                {"one byte", 1, 1},
                {"one full packet", 16384, 1},
                {"one byte over", 16385, 2},
                {"forty thousand", 40000, 3},
                {"largest", kNetMaxMessageLength, 65535}};
    for (const Row& r : rows) EXPECT_EQ(r.packets, NetPacketCount(r.length)) << r.name;
}

// A leading space and trailing letters are tolerated, but a fifth part, an empty part or a value
// above 255 is refused.
TEST(NetPacketTest, ParseIpv4) {
    struct Row {
        const char* text;
        int ok;
        const char* expect;
    } rows[] = {
        {"10.0.0.1", 1, "10.0.0.1"},
        {"192.168.1.255", 1, "192.168.1.255"},
        {"255.255.255.255", 1, "255.255.255.255"},
        {" 1.2.3.4", 1, "1.2.3.4"},
        {"1.2.3.4x", 1, "1.2.3.4"},
        {"10.0.0", 0, nullptr},
        {"10.0.0.256", 0, nullptr},
        {"1000.0.0.1", 0, nullptr},
        {"1.2.3.4.5", 0, nullptr},
        {"1..3.4", 0, nullptr},
        {"-1.2.3.4", 0, nullptr},
        {"a.b.c.d", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Row& r : rows) {
        uint32_t a = 0;
        EXPECT_EQ(r.ok, ParseIpv4(r.text, &a)) << r.text;
        if (r.expect) {
            EXPECT_EQ(inet_addr(r.expect), a) << r.text;
        }
    }
}

TEST(NetPacketTest, ParseNetworkMask) {
    uint32_t a = 0, m = 0;
    EXPECT_EQ(1, ParseNetworkMask("192.168.1.0/255.255.255.0", &a, &m));
    EXPECT_EQ(inet_addr("192.168.1.0"), a);
    EXPECT_EQ(inet_addr("255.255.255.0"), m);
    // Both halves must be present and complete: a missing slash, an empty side or a three-part
    // address on either side fails the whole parse.
    for (const char* bad : {"192.168.1.0", "/255.0.0.0", "1.2.3.4/", "1.2.3/255.0.0.0", "1.2.3.4/255.0.0"})
        EXPECT_EQ(0, ParseNetworkMask(bad, &a, &m)) << bad;
}

AccessRule Rule(int32_t type, const char16_t* param) {
    AccessRule r;
    r.type = type;
    // Copies at most 63 characters and no terminator, so the text's end relies on what a
    // default-constructed AccessRule holds after them.
    for (int i = 0; param[i] && i < 63; ++i) r.parameter[i] = param[i];
    return r;
}

TEST(NetPacketTest, AccessRulesMatch) {
    NetConnectInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.community, "public");
    std::strcpy(info.handle, "guest");
    const uint32_t from = inet_addr("192.168.1.77");
    struct Row {
        const char* name;
        AccessRule rule;
        bool match;
    } rows[] = {
        {"same address", Rule(ACCESS_IP_ADDRESS, u"192.168.1.77"), true},
        {"other address", Rule(ACCESS_IP_ADDRESS, u"192.168.1.78"), false},
        {"bad address", Rule(ACCESS_IP_ADDRESS, u"192.168.1"), false},
        {"in network", Rule(ACCESS_NETWORK, u"192.168.1.0/255.255.255.0"), true},
        {"outside network", Rule(ACCESS_NETWORK, u"192.168.2.0/255.255.255.0"), false},
        {"bad network", Rule(ACCESS_NETWORK, u"192.168.1.0"), false},
        {"community", Rule(ACCESS_COMMUNITY, u"public"), true},
        {"community case", Rule(ACCESS_COMMUNITY, u"Public"), false},
        {"handle", Rule(ACCESS_HANDLE, u"guest"), true},
        {"other handle", Rule(ACCESS_HANDLE, u"gues"), false},
        {"all", Rule(ACCESS_ALL, u""), true},
        {"unknown type", Rule(9, u""), false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.match, AccessRuleMatches(r.rule, info, from)) << r.name;
}

TEST(NetPacketTest, FieldTextComparison) {
    char field[32] = "secret";
    EXPECT_TRUE(NetTextEqualConstantTime("secret", field, sizeof field));
    EXPECT_FALSE(NetTextEqualConstantTime("secreT", field, sizeof field));
    EXPECT_FALSE(NetTextEqualConstantTime("secret2", field, sizeof field));
    EXPECT_FALSE(NetTextEqualConstantTime("secre", field, sizeof field));
    char full[32];
    std::memset(full, 'a', sizeof full); // no terminator
    // All 32 bytes agree here, yet the result is false: a field with no terminator within its size
    // never counts as equal.
    EXPECT_FALSE(NetTextEqualConstantTime(std::string(32, 'a').c_str(), full, sizeof full));
    char empty[32] = {};
    EXPECT_TRUE(NetTextEqualConstantTime("", empty, sizeof empty));
}

} // namespace
