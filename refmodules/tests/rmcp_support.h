// Test support for the RMCP+ codec: the captured datagrams of the seed corpus, OpenSSL as the
// cryptography provider, and random numbers the test chooses.
#ifndef REFMODULES_TESTS_RMCP_SUPPORT_H
#define REFMODULES_TESTS_RMCP_SUPPORT_H

#include "refmodules/emu/rmcp.h"

#include <cstdint>
#include <vector>

namespace rmcptest {

// A datagram of tests/fuzz/refmodules_rmcp_fuzz/.
std::vector<uint8_t> Captured(const char* name);

// The next random request answers these bytes; without one, a counter.
struct FixedRandom {
    uint8_t bytes[16];
    size_t length;
    uint8_t counter;
    void Next(const uint8_t* data, size_t count);
};

tqvemu::RmcpCrypto Crypto(FixedRandom* random);
tqvemu::RmcpCredentials Admin(const char* password);

} // namespace rmcptest

#endif
