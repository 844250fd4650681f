// The machine a test module pretends to be, and the log of every call it receives. The test
// program owns one TestMachine and hands its address to the modules it loads into the same
// process through the environment variable "TQVTEST_MACHINE" (hexadecimal); only C types cross.
#ifndef APILIBRARY_TQVEXA_TESTS_MODULES_TESTMACHINE_H
#define APILIBRARY_TQVEXA_TESTS_MODULES_TESTMACHINE_H

#include "apilibrary/tqvexa/interface_table.h"
#include "apilibrary/tqvexa/tqvexa.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TQVTEST_MACHINE_VARIABLE "TQVTEST_MACHINE"
#define TQVTEST_MAGIC 0x54514D31u

/* Every entry point of the four modules, TE_<entry point>, in the interface table's order. */
#define TQVTEST_ENTRY_ENUM(name, rank) TE_##name,
#define TQVTEST_GROUP_ENUM(group, file, entries) entries(TQVTEST_ENTRY_ENUM)
typedef enum TestEntry { TQVEXA_MODULE_GROUPS(TQVTEST_GROUP_ENUM) TE_COUNT } TestEntry;
#undef TQVTEST_GROUP_ENUM
#undef TQVTEST_ENTRY_ENUM

/* The answer to one SMBIOS command code. */
typedef struct TestSmbiosAnswer {
    uint16_t result;   /* what the entry point returns */
    uint32_t status;   /* written to the block's status */
    uint8_t reply[32]; /* written to block offsets 8..39 when replyLength > 0 */
    uint32_t replyLength;
} TestSmbiosAnswer;

typedef struct TestCall {
    uint32_t entry;           /* TestEntry */
    uint32_t args[3];         /* 32-bit arguments as received (pointers as addresses) */
    uint32_t thread;          /* id of the calling thread */
    SmbiosCommandBlock block; /* for TE_TQVBASSMBIOSCommand: the block as received */
} TestCall;

#define TQVTEST_MAX_CALLS 512
#define TQVTEST_MAX_SUBMITTED 512

typedef struct TestMachine {
    uint32_t magic;
    /* TQVBASHostInfoEx */
    uint8_t systemId;
    uint16_t extendedId;
    uint32_t hostValue;
    /* Result of every entry point except TQVBASSMBIOSCommand (see smbios). */
    uint16_t results[TE_COUNT];
    /* Milliseconds an entry point sleeps before it answers. */
    uint32_t delayMs[TE_COUNT];
    /* Answers of TQVBASSMBIOSCommand by code: 1, 2, 30, 32, 41; any other code answers 0. */
    TestSmbiosAnswer smbios[64];
    /* Code 2 copies this structure into the caller's buffer when its length is non-zero. */
    uint8_t structure[64];
    uint32_t structureLength;
    /* Code 32: a copy of the submitted buffer. */
    uint8_t submitted[TQVTEST_MAX_SUBMITTED];
    uint32_t submittedLength;
    /* Calls received, in order. */
    volatile int32_t callCount;
    TestCall calls[TQVTEST_MAX_CALLS];
    /* Calls running now, and the most that ran at once. */
    volatile int32_t running;
    volatile int32_t mostRunning;
} TestMachine;

#ifdef __cplusplus
}
#endif

#endif
