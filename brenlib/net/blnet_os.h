/* The network helpers' replaceable operating-system calls. Internal; tests swap entries to make
 * the socket library, the resolver or the adapter query answer what this machine cannot (an old
 * socket library, a name only the computer-name fall-back gives, a fixed adapter list) and must
 * restore them. */
#ifndef BRENLIB_NET_BLNET_OS_H
#define BRENLIB_NET_BLNET_OS_H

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

BLNetOsCalls* BLNetOs(void);

/* Bytes first offered to the adapter query; grows to what the system asks for. */
uint32_t BLNetAdapterBufferSize(void);

#ifdef __cplusplus
}
#endif

#endif
