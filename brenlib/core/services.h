/* The start-up table: every service in its start order. Internal to the support library;
 * tests replace entries to make a start fail or to trace the order. */
#ifndef BRENLIB_CORE_SERVICES_H
#define BRENLIB_CORE_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every service in start order: its start, its stop and the name the table gives it. The starts
 * and stops are declared from this list and nowhere else; each is defined in its service's
 * folder and called only from BLStartup and BLShutdown (and from tests). */
#define BL_SERVICES(X)                                                                             \
    X(BLCoreStart, BLCoreStop, "core")                                                             \
    X(BLInstallPathStart, BLInstallPathStop, "install-path table")                                 \
    X(BLNetStart, BLNetStop, "network helpers")                                                    \
    X(BLNamedObjectsStart, BLNamedObjectsStop, "named objects")                                    \
    X(BLSerialCallStart, BLSerialCallStop, "serialised-call registry")                             \
    X(BLLogRegistryStart, BLLogRegistryStop, "event-log file registry")                            \
    X(BLFormatStart, BLFormatStop, "formatted-output lock")                                        \
    X(BLLibRegistryStart, BLLibRegistryStop, "dynamic-library registry")

/* Each start returns 1 when the service runs, 0 when it could not start; stops cannot fail. */
#define BL_SERVICE_DECLARE(start, stop, name)                                                      \
    uint16_t start(void);                                                                          \
    void stop(void);
BL_SERVICES(BL_SERVICE_DECLARE)
#undef BL_SERVICE_DECLARE

#define BL_SERVICE_COUNT_ONE(start, stop, name) +1
enum { BL_SERVICE_COUNT = 0 BL_SERVICES(BL_SERVICE_COUNT_ONE) };
#undef BL_SERVICE_COUNT_ONE

typedef struct BLService {
    const char* name;
    uint16_t (*start)(void);
    void (*stop)(void);
} BLService;

/* The live table BLStartup and BLShutdown walk; tests override entries only through
 * bltest::Seams (tests/support/seams.h), which puts them back. */
BLService* BLServiceTable(void);

#ifdef __cplusplus
}
#endif

#endif
