// Fuzz target of the RMCP+ parsers: every datagram a controller (or anyone on the network) may
// send, against a session set up from the captured conversation (so the seeds verify) and
// against a session without integrity (so the message parser sees every mutation).
#include "refmodules/emu/rmcp.h"
#include "refmodules/tests/rmcp_support.h"

#include <cstddef>
#include <cstdint>

using namespace tqvemu;

namespace {

struct Sessions {
    rmcptest::FixedRandom random = {};
    RmcpCrypto crypto = rmcptest::Crypto(&random);
    RmcpCredentials who = rmcptest::Admin("adminpw");
    RmcpSession signedSession = {};
    RmcpSession plainSession = {};

    Sessions() {
        uint8_t out[kRmcpMaxPacket];
        uint8_t status = 0;
        signedSession.suite = FindCipherSuite(3);
        signedSession.consoleId = 0xA0A2A3A4;
        const auto open = rmcptest::Captured("04-open-session-response");
        ParseOpenSession({open.data(), open.size()}, &signedSession, &status);
        const auto rakp1 = rmcptest::Captured("05-rakp1");
        random.Next(rakp1.data() + 24, 16);
        BuildRakp1(&signedSession, who, crypto, out);
        const auto rakp2 = rmcptest::Captured("06-rakp2");
        ParseRakp2({rakp2.data(), rakp2.size()}, &signedSession, who, crypto, &status);
        plainSession = signedSession;
        plainSession.suite = FindCipherSuite(0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sessions* sessions = new Sessions();
    const ByteView packet = {data, size};
    ChannelAuthCapabilities caps = {};
    ParseChannelAuthCapabilities(packet, &caps);
    uint8_t status = 0;
    RmcpSession setup = sessions->signedSession;
    ParseOpenSession(packet, &setup, &status);
    ParseRakp2(packet, &setup, sessions->who, sessions->crypto, &status);
    ParseRakp4(packet, sessions->signedSession, sessions->crypto, &status);
    IpmiAnswer answer = {};
    for (uint8_t rqSeq = 1; rqSeq <= 7; rqSeq += 2) {
        const IpmiCall call = {kNetFnApp, kCmdGetDeviceId, nullptr, 0, rqSeq, 1};
        RmcpSession signedCopy = sessions->signedSession;
        ParseSessionResponse(packet, &signedCopy, call, sessions->crypto, &answer);
        RmcpSession plainCopy = sessions->plainSession;
        ParseSessionResponse(packet, &plainCopy, call, sessions->crypto, &answer);
    }
    return 0;
}
