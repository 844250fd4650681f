/* The start-up table: the eight services in their start order. Internal to the support library;
 * tests replace entries to make a start fail or to trace the order. */
#ifndef BRENLIB_CORE_SERVICES_H
#define BRENLIB_CORE_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLService {
    const char* name;
    uint16_t (*start)(void);
    void (*stop)(void);
} BLService;

#define BL_SERVICE_COUNT 8

/* The live table BLStartup and BLShutdown walk; a test may overwrite entries and must restore
 * them. */
BLService* BLServiceTable(void);

/* The services' own starts and stops, each in its service's folder. */
uint16_t BLInstallPathStart(void);
void BLInstallPathStop(void);
uint16_t BLNetStart(void);
void BLNetStop(void);
uint16_t BLNamedObjectsStart(void);
void BLNamedObjectsStop(void);
uint16_t BLSerialCallStart(void);
void BLSerialCallStop(void);
uint16_t BLLogRegistryStart(void);
void BLLogRegistryStop(void);
uint16_t BLFormatStart(void);
void BLFormatStop(void);
uint16_t BLLibRegistryStart(void);
void BLLibRegistryStop(void);

#ifdef __cplusplus
}
#endif

#endif
