// The RMCP+ codec against a real conversation: the datagrams ipmitool -I lanplus -C 3 and
// OpenIPMI's ipmi_sim exchanged on loopback (user "admin", password "adminpw"), kept as the
// fuzzer's seed corpus. OpenSSL stands in for the operating system's cryptography.
#include "refmodules/emu/rmcp.h"
#include "refmodules/tests/rmcp_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tqvemu;
using rmcptest::Captured;
using rmcptest::Crypto;
using Bytes = std::vector<uint8_t>;

namespace {

// Only points into the vector. A view of a temporary, as in View(Captured(...)), is good until the
// end of the full expression, which covers the parser call it is passed to.
ByteView View(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// The session ipmitool set up, replayed step by step.
struct Replay : ::testing::Test {
    RmcpSession session = {};
    RmcpCredentials who = rmcptest::Admin("adminpw");
    rmcptest::FixedRandom random;
    // Holds a pointer to the member above, so bytes queued in random are what the codec gets when
    // it next asks.
    RmcpCrypto crypto = Crypto(&random);
    uint8_t out[kRmcpMaxPacket] = {};

    void SetUp() override {
        session.suite = FindCipherSuite(3);
        // Has to be the id ipmitool chose, since it is part of the recorded packets; any other
        // value would make the rebuilt ones differ.
        session.consoleId = 0xA0A2A3A4;
        session.tag = 0;
    }
    // Takes the session through the recorded handshake in its fixed order, each step using what
    // the earlier ones stored in it. RAKP 3 is not built here: RAKP 4 can be checked without it,
    // as the session has its keys once RAKP 2 is accepted.
    void Establish() {
        uint8_t status = 0xFF;
        ASSERT_EQ(RmcpResult::Ok,
                  ParseOpenSession(View(Captured("04-open-session-response")), &session, &status));
        const Bytes rakp1 = Captured("05-rakp1");
        // Bytes 24 to 39 of the recorded RAKP 1 are the console's random number. Queuing them
        // makes the new packet equal to the old one, and the recorded RAKP 2 and 4 verify only
        // against that number.
        random.Next(rakp1.data() + 24, 16);
        ASSERT_EQ(rakp1.size(), BuildRakp1(&session, who, crypto, out));
        ASSERT_EQ(RmcpResult::Ok,
                  ParseRakp2(View(Captured("06-rakp2")), &session, who, crypto, &status));
        ASSERT_EQ(RmcpResult::Ok, ParseRakp4(View(Captured("08-rakp4")), session, crypto, &status));
    }
    // The request ipmitool sent with this IV and numbers, as we build it.
    Bytes Request(const IpmiCall& call, const Bytes& captured) {
        // The 16 bytes after the 16-byte header are the initialization vector. With the same
        // vector and keys the encryption gives the same bytes, so the whole datagram can be
        // compared.
        random.Next(captured.data() + 16, 16);
        const size_t length = BuildSessionRequest(session, call, crypto, out);
        return Bytes(out, out + length);
    }
};

TEST_F(Replay, SetUpPacketsAreTheOnesIpmitoolSent) {
    EXPECT_EQ(Captured("01-auth-caps-request"),
              Bytes(out, out + BuildChannelAuthCapabilities(kPrivilegeAdministrator, out)));
    ChannelAuthCapabilities caps = {};
    ASSERT_EQ(RmcpResult::Ok,
              ParseChannelAuthCapabilities(View(Captured("02-auth-caps-response")), &caps));
    EXPECT_TRUE(caps.ipmi20);
    EXPECT_EQ(1, caps.channel);

    // ipmitool asks for the highest privilege the algorithms allow (0).
    EXPECT_EQ(Captured("03-open-session-request"),
              Bytes(out, out + BuildOpenSession(session, 0, out)));
    uint8_t status = 0xFF;
    ASSERT_EQ(RmcpResult::Ok,
              ParseOpenSession(View(Captured("04-open-session-response")), &session, &status));
    // The controller's own session id, which the codec took from the response.
    EXPECT_EQ(0x182u, session.bmcId);

    const Bytes rakp1 = Captured("05-rakp1");
    random.Next(rakp1.data() + 24, 16);
    // Must come before RAKP 2 is parsed, because building the packet also stores the random number
    // the check needs.
    EXPECT_EQ(rakp1, Bytes(out, out + BuildRakp1(&session, who, crypto, out)));
    ASSERT_EQ(RmcpResult::Ok,
              ParseRakp2(View(Captured("06-rakp2")), &session, who, crypto, &status));
    EXPECT_EQ(Captured("07-rakp3"), Bytes(out, out + BuildRakp3(session, who, crypto, out)));
    EXPECT_EQ(RmcpResult::Ok, ParseRakp4(View(Captured("08-rakp4")), session, crypto, &status));
}

TEST_F(Replay, WrongPasswordOrKgFailsTheKeyExchange) {
    uint8_t status = 0xFF;
    ASSERT_EQ(RmcpResult::Ok,
              ParseOpenSession(View(Captured("04-open-session-response")), &session, &status));
    const Bytes rakp1 = Captured("05-rakp1");
    random.Next(rakp1.data() + 24, 16);
    // Differs from the real password in the last letter only. The user name is the same, so the
    // RAKP 1 built from it still fits the recorded answer.
    RmcpCredentials wrong = rmcptest::Admin("adminpx");
    BuildRakp1(&session, wrong, crypto, out);
    EXPECT_EQ(RmcpResult::Forged,
              ParseRakp2(View(Captured("06-rakp2")), &session, wrong, crypto, &status));

    // A K_g the controller does not use gives other session keys: RAKP 4 does not verify.
    RmcpCredentials withKg = who;
    withKg.hasKg = true;
    // Copies the 11 characters without a terminator.
    std::memcpy(withKg.kg, "not the key", 11);
    // Works on the session that was just refused, so a forged verdict must leave the ids and
    // random numbers usable. RAKP 2 depends on the password alone, which is why the wrong K_g
    // passes here and shows only in the next step.
    ASSERT_EQ(RmcpResult::Ok,
              ParseRakp2(View(Captured("06-rakp2")), &session, withKg, crypto, &status));
    EXPECT_EQ(RmcpResult::Forged, ParseRakp4(View(Captured("08-rakp4")), session, crypto, &status));
}

TEST_F(Replay, SessionMessagesMatchIpmitoolsAndDecrypt) {
    Establish();
    const uint8_t admin = kPrivilegeAdministrator;
    // The last two numbers, 1 and 3, are the ones ipmitool used for this packet. They go into the
    // message and its header, so other values would give a different datagram.
    const IpmiCall setPrivilege = {kNetFnApp, kCmdSetSessionPrivilege, &admin, 1, 1, 3};
    EXPECT_EQ(Captured("09-set-privilege-request"),
              Request(setPrivilege, Captured("09-set-privilege-request")));
    IpmiAnswer answer = {};
    ASSERT_EQ(RmcpResult::Ok, ParseSessionResponse(View(Captured("10-set-privilege-response")),
                                                   &session, setPrivilege, crypto, &answer));
    EXPECT_EQ(0, answer.completionCode);
    // The completion code is kept apart from the data, which leaves a single byte: the privilege
    // level now in force, 4 for administrator.
    EXPECT_EQ((Bytes{0x04}), Bytes(answer.data, answer.data + answer.length));

    const IpmiCall deviceId = {kNetFnApp, kCmdGetDeviceId, nullptr, 0, 3, 5};
    EXPECT_EQ(Captured("13-get-device-id-request"),
              Request(deviceId, Captured("13-get-device-id-request")));
    // A response to another request (its sequence number, its command) is not this one's.
    EXPECT_EQ(RmcpResult::NotOurs,
              ParseSessionResponse(View(Captured("14-get-device-id-response")), &session,
                                   IpmiCall{kNetFnApp, kCmdGetDeviceId, nullptr, 0, 4, 6}, crypto,
                                   &answer));
    ASSERT_EQ(RmcpResult::Ok, ParseSessionResponse(View(Captured("14-get-device-id-response")),
                                                   &session, deviceId, crypto, &answer));
    // What ipmitool printed for "raw 0x06 0x01".
    EXPECT_EQ((Bytes{0x00, 0x03, 0x09, 0x08, 0x02, 0x9f, 0x91, 0x12, 0x00, 0x02, 0x0f, 0x00, 0x00,
                     0x00, 0x00}),
              Bytes(answer.data, answer.data + answer.length));
    // The same datagram again is a replay.
    EXPECT_EQ(RmcpResult::NotOurs, ParseSessionResponse(View(Captured("14-get-device-id-response")),
                                                        &session, deviceId, crypto, &answer));
}

TEST_F(Replay, DamagedOrForgedResponsesAreRefused) {
    Establish();
    const IpmiCall deviceId = {kNetFnApp, kCmdGetDeviceId, nullptr, 0, 3, 5};
    const Bytes good = Captured("14-get-device-id-response");
    IpmiAnswer answer = {};
    // Tries every shorter length, from nothing up to one byte less than the whole. Each round
    // parses into a fresh copy of the session, so whatever one attempt changes cannot decide the
    // next.
    for (size_t length = 0; length < good.size(); ++length) {
        RmcpSession copy = session;
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(length));
        EXPECT_NE(RmcpResult::Ok, ParseSessionResponse(View(cut), &copy, deviceId, crypto, &answer))
            << "cut at " << length;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        RmcpSession copy = session;
        Bytes flipped = good;
        // Flips the lowest bit of one byte at a time. Only "not Ok" is expected, since the kind of
        // refusal depends on which part of the datagram was hit.
        flipped[at] ^= 0x01;
        EXPECT_NE(RmcpResult::Ok,
                  ParseSessionResponse(View(flipped), &copy, deviceId, crypto, &answer))
            << "byte " << at;
    }
    // Unsigned and unencrypted: refused in a session that signs and encrypts.
    Bytes plain = {0x06, 0x00, 0xFF, 0x07, 0x06, 0x00, 0xA4, 0xA3, 0xA2, 0xA0, 0x09, 0,   0,
                   0,    0x09, 0x00, 0x81, 0x1C, 0x63, 0x20, 0x0C, 0x01, 0x00, 0x00, 0x73};
    EXPECT_EQ(RmcpResult::Malformed,
              ParseSessionResponse(View(plain), &session, deviceId, crypto, &answer));
}

TEST(RmcpSequence, WindowAcceptsEachNumberOnce) {
    RmcpSession s = {};
    // Zero is refused even by a session that has seen nothing yet.
    EXPECT_FALSE(SequenceFresh(s, 0));
    ASSERT_TRUE(SequenceFresh(s, 5));
    // SequenceFresh only answers the question; the number counts as seen once SequenceAccept
    // records it.
    SequenceAccept(&s, 5);
    EXPECT_FALSE(SequenceFresh(s, 5));
    ASSERT_TRUE(SequenceFresh(s, 8)); // two lost on the way
    SequenceAccept(&s, 8);
    EXPECT_TRUE(SequenceFresh(s, 7)); // late, not seen
    // Fills a gap behind the highest number, which stays 8. Now 5, 7 and 8 are seen and 6 is still
    // open, as the checks below confirm.
    SequenceAccept(&s, 7);
    EXPECT_FALSE(SequenceFresh(s, 7));
    EXPECT_FALSE(SequenceFresh(s, 5));
    EXPECT_TRUE(SequenceFresh(s, 6));
    EXPECT_FALSE(SequenceFresh(s, 8 + 33)); // too far ahead
    // Moves the highest number to 40, which is 32 ahead; the 41 tried above was 33 ahead and
    // refused.
    SequenceAccept(&s, 8 + 32);
    EXPECT_FALSE(SequenceFresh(s, 7)); // fell out of the window
    // 9 is 31 behind the new highest number 40 and was never seen, so it is still welcome, while 7
    // is 33 behind.
    EXPECT_TRUE(SequenceFresh(s, 9));
}

TEST(RmcpSuites, OnlyTheKnownSuites) {
    EXPECT_NE(nullptr, FindCipherSuite(0));
    // The signature is a shortened HMAC: suite 3 keeps 12 of SHA-1's 20 bytes and suite 17 keeps
    // 16 of SHA-256's 32.
    EXPECT_EQ(12, FindCipherSuite(3)->integrityBytes);
    EXPECT_EQ(16, FindCipherSuite(17)->integrityBytes);
    // An unknown suite gives null, so a caller with an id from outside has to check before using
    // the result.
    EXPECT_EQ(nullptr, FindCipherSuite(1));
    EXPECT_EQ(nullptr, FindCipherSuite(18));
    EXPECT_STREQ("unauthorized name", RmcpStatusText(0x0D));
}

} // namespace
