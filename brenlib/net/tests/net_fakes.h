// Stand-ins for the socket library, the resolver and the IP helper library, swapped into the
// network helpers' call table so that tests can show what this machine cannot produce. Every
// fake that starts the socket library really starts it, so the helpers' bracketing is real.
#ifndef BRENLIB_NET_TESTS_NET_FAKES_H
#define BRENLIB_NET_TESTS_NET_FAKES_H

#include "brenlib/core/services.h"
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_os.h"
#include "tests/support/seams.h"

#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace nettest {

// Socket-library starts and undos seen, and what the start grants.
inline int g_starts = 0;
inline int g_cleanups = 0;
inline bool g_startFails = false;
inline WORD g_granted = 0; // 0: what the system grants

inline int WSAAPI CountingStartup(WORD version, WSADATA* data) {
    ++g_starts;
    if (g_startFails) {
        return WSASYSNOTREADY;
    }
    const int result = bltest::Original(BLNetOs()).wsaStartup(version, data);
    if (result == 0 && g_granted != 0) {
        data->wVersion = g_granted;
    }
    return result;
}

inline int WSAAPI CountingCleanup() {
    ++g_cleanups;
    return bltest::Original(BLNetOs()).wsaCleanup();
}

// Starts the service with counting socket starts; the real calls come back with the test's end.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams_.Override(BLNetOs(), &BLNetOsCalls::wsaStartup, CountingStartup);
        seams_.Override(BLNetOs(), &BLNetOsCalls::wsaCleanup, CountingCleanup);
        ASSERT_EQ(1, BLNetStart());
    }
    void TearDown() override {
        BLNetStop();
        EXPECT_EQ(g_starts - (g_startFails ? g_starts : 0), g_cleanups)
            << "every socket start is undone once";
    }

    bltest::Seams seams_;
};

// ---- Host name and computer name ----

inline int WSAAPI FailingHostName(char*, int) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
}

inline std::string g_computerName;
inline DWORD g_computerNameError = 0; // nonzero: fail with this error

// Behaves as the system's: the size needed, terminator included, with a too-small answer.
inline BOOL WINAPI FakeComputerName(char* buffer, DWORD* size) {
    if (g_computerNameError != 0) {
        SetLastError(g_computerNameError);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(g_computerName.size() + 1);
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, g_computerName.c_str(), needed);
    *size = needed - 1;
    return TRUE;
}

// The host name refused, so the computer name stands in.
inline void FallBackToFakeComputerName(bltest::Seams& seams) {
    seams.Override(BLNetOs(), &BLNetOsCalls::getHostName, FailingHostName);
    seams.Override(BLNetOs(), &BLNetOsCalls::getComputerName, FakeComputerName);
}

// ---- Resolver ----

struct FakeHost {
    bool resolves = true;
    std::string official;
    std::vector<std::string> addresses; // dotted
};

inline FakeHost g_fakeHost;
inline std::vector<std::string> g_namesAsked;
inline hostent g_hostent;
inline in_addr g_hostAddresses[16];
inline char* g_hostList[17];

inline hostent* WSAAPI FakeHostByName(const char* name) {
    g_namesAsked.push_back(name != nullptr ? name : "(null)");
    if (!g_fakeHost.resolves) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    size_t i = 0;
    for (; i < g_fakeHost.addresses.size() && i < 16; ++i) {
        g_hostAddresses[i].s_addr = inet_addr(g_fakeHost.addresses[i].c_str());
        g_hostList[i] = reinterpret_cast<char*>(&g_hostAddresses[i]);
    }
    g_hostList[i] = nullptr;
    g_hostent.h_name = const_cast<char*>(g_fakeHost.official.c_str());
    g_hostent.h_aliases = nullptr;
    g_hostent.h_addrtype = AF_INET;
    g_hostent.h_length = 4;
    g_hostent.h_addr_list = g_hostList;
    return &g_hostent;
}

inline void UseFakeHost(bltest::Seams& seams, FakeHost host) {
    g_fakeHost = std::move(host);
    seams.Override(BLNetOs(), &BLNetOsCalls::getHostByName, FakeHostByName);
}

// ---- Every helper that starts the socket library, with arguments that are all present ----

struct Helper {
    const char* name;
    BLStatus (*call)();
};

inline char g_text[256];
inline BLWChar g_wide[128];
inline uint8_t g_bytes[16];
inline BLNetIPv4Slot g_slots[8];
inline BLNetAddressEntry g_entries[8];

inline uint32_t* RoomySize(uint32_t bytes) {
    static uint32_t size;
    size = bytes;
    return &size;
}

inline const Helper kEveryHelper[] = {
    {"GetHostName", [] { return BLNetGetHostName(g_text, RoomySize(sizeof g_text)); }},
    {"GetHostNameW", [] { return BLNetGetHostNameW(g_wide, RoomySize(sizeof g_wide)); }},
    {"GetDomainName", [] { return BLNetGetDomainName(g_text, RoomySize(sizeof g_text)); }},
    {"ResolveIPv4", [] { return BLNetResolveIPv4("localhost", RoomySize(8), g_slots); }},
    {"TextToIPv4", [] { return BLNetTextToIPv4("1.2.3.4", reinterpret_cast<uint32_t*>(g_bytes)); }},
    {"IPv4ToText", [] { return BLNetIPv4ToText(0x0100007F, g_text, RoomySize(sizeof g_text)); }},
    {"TextToAddress",
     [] { return BLNetTextToAddress(BL_NET_IPV6, "::1", g_bytes, RoomySize(sizeof g_bytes)); }},
    {"AddressToText",
     [] { return BLNetAddressToText(BL_NET_IPV4, g_bytes, 4, g_text, RoomySize(sizeof g_text)); }},
    {"GetLocalAddresses",
     [] { return BLNetGetLocalAddresses(BL_NET_ANY, RoomySize(8), g_entries); }},
};

} // namespace nettest

#endif
