/* tqvexa32.dll: the management-hardware interface, version 5.93.
 *
 * Call ZYROpen, then any operation with the handle it returned, then ZYRClose. Every operation
 * answers 0 when the library is not open, when the handle is not the one ZYROpen returned, or
 * when the machine's hardware family does not serve it; otherwise it answers the hardware
 * module's 16-bit result. Any thread may call any operation; calls are serialised. */
#ifndef APILIBRARY_TQVEXA_TQVEXA_H
#define APILIBRARY_TQVEXA_TQVEXA_H

#include <stdint.h>

#if defined(_WIN32)
#define TQVEXA_CALL __cdecl
#else
#define TQVEXA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's own failure value of ZYROpen. */
#define TQVEXA_INVALID_HANDLE 0xFFFFFFFFu

/* Hardware families. */
#define TQVEXA_FAMILY_NONE 0u
#define TQVEXA_FAMILY_WXL 1u
#define TQVEXA_FAMILY_RBQ 2u
#define TQVEXA_FAMILY_IPM 4u

#pragma pack(push, 1)
/* The 256-byte request block of the SMBIOS command entry point; little-endian. */
typedef struct SmbiosCommandBlock {
    uint32_t code;       /* command code (in) */
    uint32_t status;     /* 0 success, anything else failure (out) */
    uint8_t fields[248]; /* command fields; the layout depends on the code */
} SmbiosCommandBlock;

/* An event record for ZYRLogEvent. */
typedef struct LogEventRecord {
    uint32_t reserved;  /* not read */
    uint8_t recordType; /* 0 variable-length event, 1 fixed-length event */
    uint8_t eventByte;
    uint8_t data[25]; /* type 0: length byte (at most 24), then the data; type 1: 21 data bytes */
} LogEventRecord;
#pragma pack(pop)

/* Opens the interface (both arguments non-zero); the handle, or TQVEXA_INVALID_HANDLE. */
uint32_t TQVEXA_CALL ZYROpen(uint16_t first, uint32_t second);
/* Balances one ZYROpen; the last one unloads the hardware modules. 1, or 0 if not attached. */
uint16_t TQVEXA_CALL ZYRClose(uint32_t handle);
/* Writes the interface version (5, 93) to version[0..1]; 1, or 0 when not open. */
uint16_t TQVEXA_CALL ZYRAPIVersion(uint32_t handle, uint8_t* version);

/* Driver version request; the base module's result. */
uint16_t TQVEXA_CALL ZYRDriverVersion(uint32_t handle, uint32_t arg);
/* BIOS version request (IPM machines ask the IPM module first); the module's result. */
uint16_t TQVEXA_CALL ZYRBIOSVersion(uint32_t handle, uint32_t arg);
/* Host information request; the base module's result. */
uint16_t TQVEXA_CALL ZYRHostInfo(uint32_t handle, uint32_t arg);
/* Fills the system identifier, extended system identifier and host value; the module's result. */
uint16_t TQVEXA_CALL ZYRHostInfoEx(uint32_t handle, uint8_t* systemId, uint16_t* extendedId,
                                   uint32_t* hostValue);
/* Asks whether RBQ4 information is available into *present (0 or 1); 1 when the query ran. */
uint16_t TQVEXA_CALL ZYRRBQ4InfoEx(uint32_t handle, uint8_t* present);
/* Asset-tag control (IPM machines ask the IPM module first); the module's result. */
uint16_t TQVEXA_CALL ZYRHostTagControl(uint32_t handle, uint32_t a, uint32_t b);
/* Hands the block to the base module's SMBIOS command entry point; the module's result. */
uint16_t TQVEXA_CALL ZYRSMBIOSCommand(uint32_t handle, SmbiosCommandBlock* block);
/* Operating-system shutdown request through the base module; the module's result. */
uint16_t TQVEXA_CALL ZYROSShutdown(uint32_t handle, uint32_t a, uint32_t b);
/* Logs an event in the firmware or controller log (WXL, RBQ, IPM); 1 on success. */
uint16_t TQVEXA_CALL ZYRLogEvent(uint32_t handle, LogEventRecord* record);
/* Driver heart-beat interval (WXL, RBQ, IPM); the family module's result. */
uint16_t TQVEXA_CALL ZYRDriverHeartBeatInterval(uint32_t handle, uint32_t a, uint32_t b);
/* Host control (WXL, RBQ, IPM); the family module's result. */
uint16_t TQVEXA_CALL ZYRHostControl(uint32_t handle, uint32_t a, uint32_t b);
/* Hardware watchdog control (WXL, RBQ, IPM); the family module's result. */
uint16_t TQVEXA_CALL ZYRHostWatchDogControl(uint32_t handle, uint32_t a, uint32_t b);
/* RBQ2 controller command (RBQ only; runs beside other calls); the module's result. */
uint16_t TQVEXA_CALL ZYRRBQ2Command(uint32_t handle, uint32_t a, uint32_t b);
/* WXL3 controller command (WXL only); the module's result. */
uint16_t TQVEXA_CALL ZYRWXL3Command(uint32_t handle, uint32_t a, uint32_t b);
/* WXL4 controller command (WXL only); the module's result. */
uint16_t TQVEXA_CALL ZYRWXL4Command(uint32_t handle, uint32_t a, uint32_t b);
/* WXL5 controller command (WXL only); the module's result. */
uint16_t TQVEXA_CALL ZYRWXL5Command(uint32_t handle, uint32_t a, uint32_t b);
/* WXL6 controller command (WXL only); the module's result. */
uint16_t TQVEXA_CALL ZYRWXL6Command(uint32_t handle, uint32_t a, uint32_t b);
/* IPMI request over the SMIC interface (IPM only); the module's result. */
uint16_t TQVEXA_CALL ZYRSMICCommand(uint32_t handle, uint32_t a, uint32_t b);
/* IPMI request (IPM only); the module's result. */
uint16_t TQVEXA_CALL ZYRIPMICommand(uint32_t handle, uint32_t a, uint32_t b);
/* Served by no family: always 0; its arguments are not read. */
uint16_t TQVEXA_CALL ZYRNRQCommand(uint32_t handle, uint32_t a, uint32_t b);

#ifdef __cplusplus
}
#endif

#endif
