// The network controller's replaceable operating-system calls: the socket library, the clock,
// run-time loading of the system's cryptography library ("bcrypt.dll") and the environment.
// Tests override entries only through bltest::Seams (tests/support/seams.h).
#ifndef REFMODULES_MODULES_NETWORK_OS_WIN32_H
#define REFMODULES_MODULES_NETWORK_OS_WIN32_H

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>

namespace tqvemu {

struct NetworkOsCalls {
    int (*wsaStartup)(WORD version, WSADATA* data);
    int (*wsaCleanup)();
    int (*getAddressInfo)(const char* host, const char* service, const addrinfo* hints,
                          addrinfo** result);
    void (*freeAddressInfo)(addrinfo* info);
    SOCKET (*openSocket)(int family, int type, int protocol);
    int (*connectSocket)(SOCKET s, const sockaddr* address, int length);
    int (*sendDatagram)(SOCKET s, const char* data, int length, int flags);
    int (*receiveDatagram)(SOCKET s, char* data, int length, int flags);
    // How long a receive waits before it fails with WSAETIMEDOUT: 0, or -1 when refused.
    int (*setReceiveTimeout)(SOCKET s, uint32_t timeoutMs);
    int (*closeSocket)(SOCKET s);
    int (*lastSocketError)();
    uint64_t (*ticksMs)();
    HMODULE (*loadSystemLibrary)(const wchar_t* name);
    FARPROC (*getProcAddress)(HMODULE module, const char* name);
    BOOL (*freeLibrary)(HMODULE module);
    // The variable's length (its value in value when it fits in size), or -1 when it is not set.
    int32_t (*getEnvironment)(const char* name, char* value, uint32_t size);
    BOOL (*setEnvironment)(const wchar_t* name, const wchar_t* value);
};

NetworkOsCalls* NetworkOs();

} // namespace tqvemu

#endif
