/* The reference hardware modules: the records their entry points read and fill, the operation
 * codes of the two-argument entry points and the SMBIOS command codes of the base module.
 * docs/modules.md describes every entry point's arguments and results.
 *
 * Every record starts with its size in bytes, set by the caller; a module refuses a record that
 * is smaller than the one it knows. Addresses are 32-bit: the modules are 32-bit DLLs. Every
 * entry point answers 1 when it did its work and 0 when it refused the call (bad argument,
 * unknown operation, machine description or state file unusable). */
#ifndef REFMODULES_TQVMODULES_H
#define REFMODULES_TQVMODULES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TQVM_DONE 1u
#define TQVM_REFUSED 0u

/* Environment variables the modules read: the machine description file and, optionally, the
 * state file (otherwise "<description>.state", or the default machine's state file). */
#define TQVM_MACHINE_VARIABLE "TQVEXA_MACHINE"
#define TQVM_STATE_VARIABLE "TQVEXA_STATE"
/* Set by the IPM module, in its own process, to one line saying why the network controller did
 * not answer (never a secret); the tool reports it. */
#define TQVM_NETWORK_STATUS_VARIABLE "TQVEXA_NETWORK_STATUS"

/* ---- SMBIOS commands of TQVBASSMBIOSCommand (block code) ---- */
#define TQVM_SMBIOS_TABLE_INFO 1u
#define TQVM_SMBIOS_STRUCTURE_BY_TYPE 2u
#define TQVM_SMBIOS_STRUCTURES_FROM 3u
#define TQVM_SMBIOS_LOG_INFO 30u
#define TQVM_SMBIOS_LOG_READ 31u
#define TQVM_SMBIOS_LOG_SUBMIT 32u
#define TQVM_SMBIOS_LOG_CLEAR 33u
#define TQVM_SMBIOS_RBQ4_INFO 41u

/* Block status values. */
#define TQVM_STATUS_OK 0u
#define TQVM_STATUS_NOT_FOUND 1u
#define TQVM_STATUS_BUFFER_TOO_SMALL 2u
#define TQVM_STATUS_BAD_REQUEST 3u
#define TQVM_STATUS_NO_TABLE 4u
#define TQVM_STATUS_UNKNOWN_CODE 5u
#define TQVM_STATUS_STATE_UNAVAILABLE 6u
#define TQVM_STATUS_LOG_DISABLED 7u

/* Code 1, table source at offset 13. */
#define TQVM_TABLE_BUILTIN 0u
#define TQVM_TABLE_FILE 1u
#define TQVM_TABLE_FIRMWARE 2u

/* Size of the firmware log buffer's header area (code 30). */
#define TQVM_LOG_HEADER_SIZE 16u
/* Longest firmware log entry: 7 header bytes and 24 data bytes. */
#define TQVM_LOG_ENTRY_MAX 31u

#pragma pack(push, 1)

/* TQVBASDriverVersion(address of this record). */
typedef struct TQVDriverVersion {
    uint32_t size;
    uint16_t major, minor, revision, build;
    char text[32]; /* "5.93.0.1204" */
} TQVDriverVersion;

/* TQVBASBIOSVersion and TQVIPMBIOSVersion(address of this record). */
typedef struct TQVBiosVersion {
    uint32_t size;
    char vendor[65];
    char version[65];
    char releaseDate[16];
    uint8_t releaseMajor, releaseMinor; /* system BIOS release; 0xFF when the table has none */
    uint8_t controllerMajor;            /* management controller firmware; IPM module only */
    uint8_t controllerMinor;
    uint8_t answeredBy; /* 1 base module, 4 IPM module */
} TQVBiosVersion;

/* TQVBASHostInfo(address of this record). */
typedef struct TQVHostInfo {
    uint32_t size;
    uint8_t systemId;
    uint16_t extendedId;
    uint32_t hostValue;
    char machineName[65];
    char manufacturer[65];
    char productName[65];
    char version[65];
    char serialNumber[65];
    char uuid[37]; /* "4c4c4544-..." or empty */
    char skuNumber[65];
    char family[65];
    char assetTag[65]; /* the controller's asset tag when set, else the chassis structure's */
} TQVHostInfo;

/* TQVBASHostTagControl and TQVIPMHostTagControl(operation, address of this record). */
#define TQVM_TAG_GET 0u
#define TQVM_TAG_SET 1u
#define TQVM_TAG_CLEAR 2u
typedef struct TQVAssetTag {
    uint32_t size;
    char tag[65]; /* printable ASCII, at most 64 characters */
} TQVAssetTag;

/* TQVBASOSShutdown(action, delay in seconds): recorded, never carried out. */
#define TQVM_SHUTDOWN_HALT 0u
#define TQVM_SHUTDOWN_REBOOT 1u
#define TQVM_SHUTDOWN_POWER_OFF 2u

/* TQV*HostWatchDogControl(operation, address of this record). */
#define TQVM_WATCHDOG_GET 0u
#define TQVM_WATCHDOG_SET 1u   /* configure from the record and start the countdown */
#define TQVM_WATCHDOG_RESET 2u /* restart the countdown from the initial value */
#define TQVM_WATCHDOG_STOP 3u
/* Timeout actions. */
#define TQVM_WATCHDOG_NO_ACTION 0u
#define TQVM_WATCHDOG_HARD_RESET 1u
#define TQVM_WATCHDOG_POWER_DOWN 2u
#define TQVM_WATCHDOG_POWER_CYCLE 3u
typedef struct TQVWatchdog {
    uint32_t size;
    uint16_t initialCountdown; /* in (set) and out: 100 ms units, 1 to 65535 */
    uint16_t presentCountdown; /* out */
    uint8_t action;            /* in (set) and out */
    uint8_t pretimeout;        /* in (set) and out: seconds before the timeout */
    uint8_t running;           /* out */
    uint8_t initialized;       /* out: 1 once the timer has been set */
    uint8_t timerUse;          /* out: IPMI timer use, 1 BIOS FRB2 ... 4 SMS/OS, 5 OEM */
    uint8_t expirationFlags;   /* out: IPMI timer use expiration flags */
    uint8_t completionCode;    /* out: 0, 0x80 reset before any set, 0xCC bad value */
    uint8_t lastExpiryAction;  /* out: action taken at the last expiry, 0xFF never expired */
    uint32_t expiries;         /* out: expiries since the state file was created */
} TQVWatchdog;

/* TQV*DriverHeartBeatInterval(operation, value). */
#define TQVM_HEARTBEAT_QUERY 0u /* value: address of a TQVHeartBeat */
#define TQVM_HEARTBEAT_SET 1u   /* value: interval in seconds, 0 disables, at most 86400 */
#define TQVM_HEARTBEAT_BEAT 2u  /* value: not read */
typedef struct TQVHeartBeat {
    uint32_t size;
    uint32_t intervalSeconds;
    uint32_t secondsSinceBeat; /* 0xFFFFFFFF before the first beat */
    uint32_t missed;           /* intervals that passed without a beat */
} TQVHeartBeat;

/* TQV*HostControl(operation, address of a TQVHostControl or 0). */
#define TQVM_HOST_STATUS 0u
#define TQVM_HOST_POWER_OFF 1u
#define TQVM_HOST_POWER_ON 2u
#define TQVM_HOST_POWER_CYCLE 3u
#define TQVM_HOST_HARD_RESET 4u
#define TQVM_HOST_SOFT_SHUTDOWN 5u
typedef struct TQVHostControl {
    uint32_t size;
    uint8_t powerOn;     /* out */
    uint8_t lastControl; /* out: the last operation carried out, 0xFF none */
    uint32_t controls;   /* out: operations carried out since the state file was created */
} TQVHostControl;

/* TQVIPMCommand(address of a request, address of a response). */
typedef struct TQVIpmiRequest {
    uint32_t size;
    uint8_t netFn; /* request network function (even) */
    uint8_t lun;
    uint8_t command;
    uint8_t dataLength;
    uint8_t data[64];
} TQVIpmiRequest;
typedef struct TQVIpmiResponse {
    uint32_t size;
    uint8_t completionCode;
    uint8_t dataLength; /* bytes after the completion code */
    uint8_t data[64];
} TQVIpmiResponse;

/* TQVIPMSMICCommand(address of the request message, address of the response message): the
 * interface's byte format, NetFn/LUN, command, data; the response adds the completion code. */
typedef struct TQVSmicMessage {
    uint32_t size;
    uint32_t length; /* bytes used in bytes[] */
    uint8_t bytes[68];
} TQVSmicMessage;

/* Controller registers of the WXL and RBQ controllers: TQVWXL3Command(register, address of a
 * uint32_t) reads, TQVWXL4Command(register, value) writes, TQVRBQ2Command(operation << 16 |
 * register, address of a uint32_t) does either (operation 0 read, 1 write). */
#define TQVM_REG_CONTROLLER_ID 0x00u
#define TQVM_REG_FIRMWARE 0x01u         /* major << 8 | minor */
#define TQVM_REG_POWER 0x02u            /* 1 on, 0 off */
#define TQVM_REG_WATCHDOG_TIMEOUT 0x03u /* seconds; writing starts it, 0 stops it */
#define TQVM_REG_WATCHDOG_LEFT 0x04u    /* seconds left */
#define TQVM_REG_HEARTBEAT 0x05u        /* interval in seconds; writable */
#define TQVM_REG_LOG_ENTRIES 0x06u
#define TQVM_REG_LOG_CAPACITY 0x07u
#define TQVM_RBQ2_READ 0u
#define TQVM_RBQ2_WRITE 1u

/* TQVWXL5Command(index, address of this record) reads one firmware log entry (0 the oldest);
 * TQVWXL6Command(TQVM_CLEAR_CONFIRM, 0) clears the firmware log. */
#define TQVM_CLEAR_CONFIRM 0x00524C43u /* "CLR" */
typedef struct TQVFirmwareLogEntry {
    uint32_t size;
    uint32_t recordId;
    uint32_t timestamp; /* seconds since 1970-01-01 UTC */
    uint8_t length;
    uint8_t entry[TQVM_LOG_ENTRY_MAX]; /* marker, event byte, length, 4 zero bytes, data */
} TQVFirmwareLogEntry;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

#endif
