/* Network address helpers: the machine's host name and domain, name resolution to IPv4 text,
 * the machine's IPv4 and IPv6 addresses, and conversions between address text and bytes.
 *
 * Size arguments are in/out: on entry the capacity of the caller's buffer in bytes (for arrays,
 * in elements), on return the length used or needed. IPv4 addresses as 32-bit values are in
 * network byte order; every text is narrow.
 *
 * Until BLNetStart (called by BLStartup) every operation except the two IPv6 tests answers
 * BLS_NOT_STARTED. Each call starts and stops the socket library itself, so no socket state
 * outlives a call and any thread may call any operation. */
#ifndef BRENLIB_NET_BLNET_H
#define BRENLIB_NET_BLNET_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Address kinds; BLNetGetLocalAddresses also takes BL_NET_ANY for both. */
#define BL_NET_ANY 0u
#define BL_NET_IPV4 1u
#define BL_NET_IPV6 2u

/* One element of BLNetResolveIPv4's array: a NUL-terminated dotted IPv4 text. */
typedef struct BLNetIPv4Slot {
    char text[16];
} BLNetIPv4Slot;

/* One element of BLNetGetLocalAddresses' array (260 bytes, elements back to back). */
typedef struct BLNetAddressEntry {
    uint16_t kind;     /* BL_NET_IPV4 or BL_NET_IPV6 */
    uint16_t reserved; /* 0 */
    char text[256];    /* NUL-terminated address text */
} BLNetAddressEntry;

/* The host name; when the socket library cannot give it, the computer name. The text is always
 * terminated within the buffer; *size = length + 1. BLS_BUFFER_TOO_SMALL comes with the size the
 * computer name needs. */
BLStatus BLNetGetHostName(char* buffer, uint32_t* size);
/* The same in UTF-16; *size in bytes. A null buffer measures. */
BLStatus BLNetGetHostNameW(BLWChar* buffer, uint32_t* size);
/* The resolved host name's text after its first ".", or the empty text; a null buffer measures.
 * *size = length + 1, also with BLS_BUFFER_TOO_SMALL. */
BLStatus BLNetGetDomainName(char* buffer, uint32_t* size);

/* The dotted texts of every IPv4 address the name resolves to (a null name is the local host;
 * a name that does not resolve is read as dotted text). *count in: capacity in slots; out: the
 * number of addresses, also with BLS_BUFFER_TOO_SMALL. Null slots only count. */
BLStatus BLNetResolveIPv4(const char* name, uint32_t* count, BLNetIPv4Slot* slots);

/* Dotted IPv4 text to an address. No octet is read as octal ("010" is ten) and a lower-case "x"
 * is ignored wherever it stands ("0x10.0.0.1" is 10.0.0.1); "255.255.255.255" and
 * "0xff.0xff.0xff.0xff" in any letter case give the all-ones address. BLS_FAILED otherwise, with
 * *address untouched. */
BLStatus BLNetTextToIPv4(const char* text, uint32_t* address);
/* An address to its dotted text; *size = length + 1, also with BLS_BUFFER_TOO_SMALL. */
BLStatus BLNetIPv4ToText(uint32_t address, char* buffer, uint32_t* size);

/* Address text of the kind to its 4 or 16 address bytes; *size in: capacity, out: 4 or 16.
 * BLS_INVALID_PARAM for another kind or a text that is no address of the kind;
 * BLS_BUFFER_TOO_SMALL leaves *size as it was. */
BLStatus BLNetTextToAddress(uint32_t kind, const char* text, uint8_t* address, uint32_t* size);
/* 4 (BL_NET_IPV4) or 16 (BL_NET_IPV6) address bytes to text, port and scope 0. *size out: the
 * length the system reports (terminator included); BLS_BUFFER_TOO_SMALL leaves it as it was. */
BLStatus BLNetAddressToText(uint32_t kind, const uint8_t* address, uint32_t length, char* buffer,
                            uint32_t* size);

/* The machine's addresses of the kind: the IPv4 addresses its host name resolves to, then the
 * IPv6 addresses of its Ethernet and wireless adapters that are up: global ones, then site-local,
 * then link-local. *count in: capacity in entries; out: the number of addresses, also with
 * BLS_BUFFER_TOO_SMALL. Null entries only count. */
BLStatus BLNetGetLocalAddresses(uint32_t kind, uint32_t* count, BLNetAddressEntry* entries);

/* 1 when the 16 address bytes lie in fe80::/10 (link-local) or fec0::/10 (site-local), else 0
 * (also for a null pointer). They need no start. */
uint16_t BLNetIsIPv6LinkLocal(const uint8_t* address);
uint16_t BLNetIsIPv6SiteLocal(const uint8_t* address);

#ifdef __cplusplus
}
#endif

#endif
