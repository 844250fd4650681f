/* The network helpers' call table: the socket library's start and stop, the host and computer
 * names, the resolver and run-time loading of the adapter query. Internal; Windows only. Tests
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
    int (*wsaStartup)(WORD version, WSADATA* data);
    int (*wsaCleanup)(void);
    int (*getHostName)(char* buffer, int size);
    BOOL (*getComputerName)(char* buffer, DWORD* size); /* error through GetLastError */
    struct hostent* (*getHostByName)(const char* name);
    HMODULE (*loadLibrary)(const char* name);
    FARPROC (*getProcAddress)(HMODULE module, const char* name);
    BOOL (*freeLibrary)(HMODULE module);
} BLNetOsCalls;

/* The table every call of the service goes through. */
BLNetOsCalls* BLNetOs(void);

/* Bytes first offered to the adapter query; grows to what the system asks for. */
uint32_t BLNetAdapterBufferSize(void);

#ifdef __cplusplus
}
#endif

#endif
