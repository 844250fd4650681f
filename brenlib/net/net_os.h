/* The network helpers' call table: the socket library's start and stop, the host and computer
 * names, the resolver and run-time loading of the adapter query. Each entry has the signature of
 * the system function it defaults to. Internal; Windows only. Tests
 * override entries only through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_NET_NET_OS_H
#define BRENLIB_NET_NET_OS_H

#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLNetOsCalls {
    int(WSAAPI* wsaStartup)(WORD version, WSADATA* data);
    int(WSAAPI* wsaCleanup)(void);
    int(WSAAPI* getHostName)(char* buffer, int size);
    BOOL(WINAPI* getComputerName)(char* buffer, DWORD* size); /* error through GetLastError */
    struct hostent*(WSAAPI* getHostByName)(const char* name);
    HMODULE(WINAPI* loadLibrary)(const char* name);
    FARPROC(WINAPI* getProcAddress)(HMODULE module, const char* name);
    BOOL(WINAPI* freeLibrary)(HMODULE module);
} BLNetOsCalls;

/* The table every call of the service goes through. */
BLNetOsCalls* BLNetOs(void);

/* Bytes first offered to the adapter query; grows to what the system asks for. */
uint32_t BLNetAdapterBufferSize(void);

#ifdef __cplusplus
}
#endif

#endif
