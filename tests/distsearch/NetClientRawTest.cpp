// The client against hand-written datagrams: reassembly in any order, hostile
// lengths, duplicates and packets that must not be delivered.
#include "NetTestSupport.h"

#include <algorithm>

using namespace nettest;

namespace {

constexpr uint16_t kRawCode = 1028;

// The hand-written peer is admitted before each test body runs. Otherwise the host would report
// its datagrams as coming from an unknown sender, as UnknownSenderIsAnIllegalSequence shows, and
// never get as far as the checks tested here.
struct RawFixture : ::testing::Test {
    Node host{u"host"};
    RawPeer raw;
    void SetUp() override { ASSERT_TRUE(raw.Join(host)); }

    // The three packets of a 40,000-byte message, in sending order.
    std::vector<std::vector<uint8_t>> Message40000(const std::vector<uint8_t>& data, uint32_t number) {
        // A packet carries at most 16,384 bytes, so 40,000 splits into 16,384 + 16,384 + 7,232.
        // The data must hold at least 32,768 bytes, or these iterators run past its end.
        std::vector<uint8_t> p0(data.begin(), data.begin() + 16384);
        std::vector<uint8_t> p1(data.begin() + 16384, data.begin() + 32768);
        std::vector<uint8_t> p2(data.begin() + 32768, data.end());
        // The first packet carries the message code and the whole length. The others put the
        // packet count in the upper 16 bits of that field and their own index in the lower, so
        // 0x00030001 is packet 1 of 3. The shared number ties the three together.
        return {raw.Make(kRawCode | NCPKT_HAS_DATA, 40000, p0, number),
                raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030001, p1, number),
                raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030002, p2, number)};
    }
};

TEST_F(RawFixture, FragmentsReassembleInAnyOrder) {
    auto data = Pattern(40000, 9);
    // next_permutation stops after the last order in sorted sequence, so the array has to start
    // sorted for all six orders to be tried.
    int order[3] = {0, 1, 2};
    uint32_t number = 10;
    do {
        // Each round takes a new message number; with the old one, the next order would count as a
        // repeat of a message already delivered.
        auto packets = Message40000(data, number++);
        for (int i : order) raw.SendTo(host.port(), packets[static_cast<size_t>(i)]);
        EventPtr e = WaitFor(host.queue, kRawCode, 2000);
        ASSERT_TRUE(e) << order[0] << order[1] << order[2];
        EXPECT_EQ(40000, e->value);
        EXPECT_EQ(0, std::memcmp(e->data, data.data(), data.size()));
    } while (std::next_permutation(order, order + 3));
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));
}

// The host must tell fragments apart by their index, not count arrivals. Three datagrams come in
// before the check, but only packets 0 and 1 among them; a plain count would reach three and hand
// over a message with a hole at its end.
TEST_F(RawFixture, RepeatedFragmentIsNotCountedTwice) {
    auto data = Pattern(40000, 3);
    auto packets = Message40000(data, 20);
    raw.SendTo(host.port(), packets[1]);
    // Built anew instead of sending packets[1] again, so it has a sequence of its own and is not
    // dropped as a repeated datagram before reassembly sees it.
    raw.SendTo(host.port(), raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030001,
                                     std::vector<uint8_t>(data.begin() + 16384, data.begin() + 32768), 20));
    raw.SendTo(host.port(), packets[0]);
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode)) << "incomplete: the last fragment is missing";
    raw.SendTo(host.port(), packets[2]);
    EventPtr e = WaitFor(host.queue, kRawCode, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, std::memcmp(e->data, data.data(), data.size()));
}

TEST_F(RawFixture, MalformedLengthsAreDroppedAndCounted) {
    // A full payload is the right size for a packet that is not the last of its message. The rows
    // that use it are therefore wrong in their index alone, while the small payload serves the
    // rows where size, flag or count is at fault.
    std::vector<uint8_t> full(16384, 1), small(100, 2);
    struct Row {
        const char* name;
        uint16_t type;
        int32_t field;
        std::vector<uint8_t> payload;
    } rows[] = {
        {"data flag without data", kRawCode | NCPKT_HAS_DATA, 0, {}},
        {"data without the flag", kRawCode, 100, small},
        {"zero length with data", kRawCode | NCPKT_HAS_DATA, 0, small},
        {"negative length", kRawCode | NCPKT_HAS_DATA, -100, small},
        {"length above the payload", kRawCode | NCPKT_HAS_DATA, 200, small},
        {"length below the payload", kRawCode | NCPKT_HAS_DATA, 50, small},
        {"long message with a short first packet", kRawCode | NCPKT_HAS_DATA, 40000, small},
        {"fragment index 0", NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030000, full},
        {"fragment index past the count", NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030003, full},
        {"fragment count 1", NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00010001, small},
        {"fragment count 0", NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00000001, small},
        {"short middle fragment", NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030001, small},
        {"fragment without data", NCPKT_FRAGMENT, 0x00030002, {}},
    };
    uint32_t number = 30;
    for (const Row& r : rows) {
        uint64_t before = host.client.GetCounters().badDatagrams;
        raw.SendTo(host.port(), raw.Make(r.type, r.field, r.payload, number++));
        // The result of the wait is not checked, because the comparison below fails with the row's
        // name if the counter never moved. It also demands a step of exactly one per datagram.
        netwait::WaitUntil([&] { return host.client.GetCounters().badDatagrams != before; });
        EXPECT_EQ(before + 1, host.client.GetCounters().badDatagrams) << r.name;
    }
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));

    // Packets of one message that disagree on the fragment count or the length.
    raw.SendTo(host.port(), raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00030002, small, 60));
    // The 100-byte fragment just sent is valid by itself as the last of three packets. This one
    // has the same message number but claims a count of four, so the two cannot belong together.
    raw.SendTo(host.port(), raw.Make(NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00040001, full, 60));
    raw.SendTo(host.port(),
               raw.Make(kRawCode | NCPKT_HAS_DATA, 40000, full, 60)); // the last one says 7,232 bytes, not 100
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));

    // The client still works.
    raw.SendTo(host.port(), raw.Make(kRawCode | NCPKT_HAS_DATA, 100, small, 70));
    EventPtr e = WaitFor(host.queue, kRawCode, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(100, e->value);
}

// The payload is one byte over the 16,384 a packet may carry, and the length field agrees with it,
// so size is the only thing wrong. The host has to report the datagram and must not deliver its
// first 16,384 bytes as a message.
TEST_F(RawFixture, OversizedDatagramIsNotReadAsAShorterOne) {
    auto d = raw.Make(kRawCode | NCPKT_HAS_DATA, 16385, std::vector<uint8_t>(16385, 4));
    raw.SendTo(host.port(), d);
    EventPtr e = WaitFor(host.queue, NCEV_ILLEGAL_PACKET, 2000);
    ASSERT_TRUE(e);
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));
}

TEST_F(RawFixture, CorruptedDatagramIsReportedWithTheSenderAddress) {
    auto d = raw.Make(kRawCode | NCPKT_HAS_DATA, 10, std::vector<uint8_t>(10, 1));
    // Flipped after Make has finished the datagram, so the lengths still agree and only the check
    // over the content can notice.
    d[35] ^= 1;
    raw.SendTo(host.port(), d);
    EventPtr e = WaitFor(host.queue, NCEV_ILLEGAL_PACKET, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<int32_t>(Loopback()), e->value);
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));
}

// The stranger shares the loopback address with the joined peer and differs in its port, so a
// known address alone does not make a sender known.
TEST_F(RawFixture, UnknownSenderIsAnIllegalSequence) {
    RawPeer stranger;
    stranger.SendTo(host.port(), stranger.Make(kRawCode, 5, {}));
    EventPtr e = WaitFor(host.queue, NCEV_ILLEGAL_SEQUENCE, 2000);
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<int32_t>(Loopback()), e->value);
}

TEST_F(RawFixture, LocalOnlyAndReservedCodesAreNotDeliveredFromTheNetwork) {
    struct Row {
        const char* name;
        uint16_t code;
        std::vector<uint8_t> payload;
    } rows[] = {
        {"search request", static_cast<uint16_t>(NCMSG_SMREQ_SEARCH), std::vector<uint8_t>(200, 1)},
        {"search request without data", static_cast<uint16_t>(NCMSG_SMREQ_SEARCH), {}},
        {"add-worker request", 16, std::vector<uint8_t>(20, 1)},
        {"disconnect event code with a fake pointer", static_cast<uint16_t>(NCEV_DISCONNECT),
         std::vector<uint8_t>(16, 0x41)},
        {"started event code", static_cast<uint16_t>(NCEV_STARTED), {}},
    };
    uint32_t number = 80;
    for (const Row& r : rows) {
        uint64_t before = host.client.GetCounters().refusedMessages;
        // Flag and length field are made to fit the payload, so that the code is the only reason
        // to refuse a row and the refusedMessages counter moves, not badDatagrams.
        uint16_t type = r.payload.empty() ? r.code : static_cast<uint16_t>(r.code | NCPKT_HAS_DATA);
        int32_t field = r.payload.empty() ? 1 : static_cast<int32_t>(r.payload.size());
        raw.SendTo(host.port(), raw.Make(type, field, r.payload, number++));
        netwait::WaitUntil([&] { return host.client.GetCounters().refusedMessages != before; });
        EXPECT_EQ(before + 1, host.client.GetCounters().refusedMessages) << r.name;
        SettleReceive(raw, host.client, host.port());
        EXPECT_EQ(0, CountCode(Drain(host.queue, 0), r.code)) << r.name;
    }
}

// A repeat can mean that the first acknowledgement was lost. The host therefore acknowledges it
// again, or the sender would go on retransmitting, but gives its owner only a duplicate event in
// place of a second message.
TEST_F(RawFixture, DuplicateDatagramIsDroppedButAcknowledged) {
    auto d = raw.Make(kRawCode | NCPKT_ACK_REQUESTED, 11, {}, 90);
    raw.SendTo(host.port(), d);
    raw.SendTo(host.port(), d);
    EXPECT_TRUE(WaitFor(host.queue, kRawCode, 2000));
    EventPtr dup = WaitFor(host.queue, NCEV_DUP_PACKET, 2000);
    ASSERT_TRUE(dup);
    EXPECT_EQ(raw.port, static_cast<NetPeerInfo*>(dup->data)->port);
    int acks = 0;
    for (int i = 0; i < 2; ++i) {
        auto a = raw.Receive(1000);
        // Silence ends the loop early, and the count below then reports the missing
        // acknowledgement.
        if (a.empty()) break;
        NetPacketHeader h = HeaderOf(a);
        EXPECT_TRUE(CheckNetDatagram(a.data(), a.size()));
        EXPECT_EQ(NCPKT_ACK, h.type);
        // An acknowledgement names the sequence it confirms in the length field and has no
        // sequence of its own, hence the zero below.
        EXPECT_EQ(static_cast<int32_t>(HeaderOf(d).sequence), h.lengthOrValue);
        EXPECT_EQ(0u, h.sequence);
        EXPECT_EQ(host.port(), h.port);
        ++acks;
    }
    EXPECT_EQ(2, acks);
}

// The two datagrams differ in sequence but share message number 91, so the repeat can be
// recognised by that number only. Neither the sequence nor the content would do: the last message
// has the same 500 bytes under number 92 and must arrive.
TEST_F(RawFixture, RetransmittedPacketWithANewSequenceIsDeliveredOnce) {
    auto payload = Pattern(500, 5);
    auto first = raw.Make(kRawCode | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED, 500, payload, 91);
    auto again = raw.Make(kRawCode | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED, 500, payload, 91);
    ASSERT_NE(HeaderOf(first).sequence, HeaderOf(again).sequence);
    raw.SendTo(host.port(), first);
    raw.SendTo(host.port(), again); // as if our acknowledgement had been lost
    EXPECT_TRUE(WaitFor(host.queue, kRawCode, 2000));
    SettleReceive(raw, host.client, host.port());
    EXPECT_EQ(0, CountCode(Drain(host.queue, 0), kRawCode));
    // The next message, even with the same content, is a new one.
    raw.SendTo(host.port(), raw.Make(kRawCode | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED, 500, payload, 92));
    EXPECT_TRUE(WaitFor(host.queue, kRawCode, 2000));
}

TEST_F(RawFixture, ControlPacketsFromOthersAreIgnored) {
    for (uint16_t type : {NCPKT_STOP, NCPKT_WAKE, NCPKT_CLOSE_HIGH, NCPKT_CLOSE_LOW})
        raw.SendTo(host.port(), raw.Make(type, 0, {}));
    // Handled in order: what the control packets made is in the queue before the message.
    raw.SendTo(host.port(), raw.Make(kRawCode, 1, {}, 93));
    std::vector<int32_t> before;
    EXPECT_TRUE(WaitFor(host.queue, kRawCode, 2000, &before)) << "the receive thread still runs";
    EXPECT_EQ(0, CountCode(before, NCEV_WAKE));
    EXPECT_EQ(1, host.client.GetPeerCount());
}

TEST_F(RawFixture, MessagesToThePeerCarryTheClientsPortAndFreshSequences) {
    NetPeerInfo to = PeerAt(raw.port);
    // Sent without asking for an acknowledgement. The raw peer gives none, and a message that
    // waited for one would hold back those behind it.
    for (int i = 0; i < 3; ++i) host.client.Send(0, to, kRawCode, i, nullptr, false);
    // Zero is no valid sequence, so the first comparison cannot fail by chance; after that each
    // sequence is compared with the one just before it.
    uint32_t last = 0;
    for (int i = 0; i < 3; ++i) {
        auto d = raw.Receive();
        ASSERT_FALSE(d.empty());
        NetPacketHeader h = HeaderOf(d);
        EXPECT_EQ(host.port(), h.port);
        EXPECT_EQ(kRawCode, h.type);
        EXPECT_EQ(i, h.lengthOrValue);
        EXPECT_NE(0u, h.sequence);
        EXPECT_NE(last, h.sequence);
        last = h.sequence;
    }
}

} // namespace
