/*
 * Backs the network controller's call table with the real Winsock, loader, clock and environment
 * functions. Most entries are thin wrappers that give the system's functions the plain signatures
 * and calling convention the table expects; SetReceiveTimeout and GetEnvironment also reshape
 * results. NetworkOs hands out the one writable table, so a replaced entry affects later calls
 * made through it.
 */
#include "refmodules/modules/network_os_win32.h"

namespace tqvemu {
namespace {

// A receive timeout rather than select(): under Wine every select is a round trip to the
// server, a receive that waits by itself is not.
int SetReceiveTimeout(SOCKET s, uint32_t timeoutMs) {
    // Windows takes this option as a DWORD of milliseconds, not as a timeval.
    const DWORD value = timeoutMs;
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0
               ? 0
               : -1;
}

// Returns the error code itself; WSAGetLastError is not usable when the start-up fails.
int Startup(WORD version, WSADATA* data) {
    return WSAStartup(version, data);
}
int Cleanup() {
    return WSACleanup();
}
int GetAddressInfo(const char* host, const char* service, const addrinfo* hints,
                   addrinfo** result) {
    return getaddrinfo(host, service, hints, result);
}
void FreeAddressInfo(addrinfo* info) {
    freeaddrinfo(info);
}
SOCKET OpenSocket(int family, int type, int protocol) {
    return socket(family, type, protocol);
}
int ConnectSocket(SOCKET s, const sockaddr* address, int length) {
    return connect(s, address, length);
}
int SendDatagram(SOCKET s, const char* data, int length, int flags) {
    return send(s, data, length, flags);
}
int ReceiveDatagram(SOCKET s, char* data, int length, int flags) {
    return recv(s, data, length, flags);
}
int CloseSocket(SOCKET s) {
    return closesocket(s);
}
int LastSocketError() {
    return WSAGetLastError();
}
// The 64-bit counter does not wrap after 49.7 days as the 32-bit one does, so deadlines can be
// compared directly.
uint64_t TicksMs() {
    return GetTickCount64();
}
// Only from the system directory: a planted "bcrypt.dll" beside the program is never loaded.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
FARPROC GetProcedure(HMODULE module, const char* name) {
    return GetProcAddress(module, name);
}
BOOL ReleaseLibrary(HMODULE module) {
    return FreeLibrary(module);
}
// For "abc" a buffer of 4 or more answers 3; a smaller one answers 4, the size needed with the
// terminator.
int32_t GetEnvironment(const char* name, char* value, uint32_t size) {
    SetLastError(ERROR_SUCCESS); // an empty variable answers 0 without setting an error
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    return length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1
                                                                   : static_cast<int32_t>(length);
}
BOOL SetEnvironment(const wchar_t* name, const wchar_t* value) {
    return SetEnvironmentVariableW(name, value);
}

// Filled by position, so the order must match NetworkOsCalls. Cleanup and LastSocketError have the
// same type, so swapping them would still compile.
NetworkOsCalls g_calls = {Startup,           Cleanup,       GetAddressInfo,  FreeAddressInfo,
                          OpenSocket,        ConnectSocket, SendDatagram,    ReceiveDatagram,
                          SetReceiveTimeout, CloseSocket,   LastSocketError, TicksMs,
                          LoadSystemLibrary, GetProcedure,  ReleaseLibrary,  GetEnvironment,
                          SetEnvironment};

} // namespace

NetworkOsCalls* NetworkOs() {
    return &g_calls;
}

} // namespace tqvemu
