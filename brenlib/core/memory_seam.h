/* Test seam of the allocator: make the Nth allocation fail and count the live blocks, so every
 * rollback path can be shown to leave nothing allocated. Not part of the public interface. */
#ifndef BRENLIB_CORE_MEMORY_SEAM_H
#define BRENLIB_CORE_MEMORY_SEAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* From now on, allocation number n (1 = the next one) and every later one fail; 0 disarms. */
void BLMemFailFrom(uint32_t n);
/* Only allocation number n fails; 0 disarms. */
void BLMemFailOnce(uint32_t n);
/* Blocks taken through BLMemAlloc/BLMemRealloc and not yet freed. */
int32_t BLMemLiveBlocks(void);
/* Allocations attempted since the last BLMemFailFrom/BLMemFailOnce/BLMemResetCount (attempts are
 * counted only from the first of these calls on, so the product never pays for the count). */
uint32_t BLMemAllocCount(void);
void BLMemResetCount(void);

#ifdef __cplusplus
}
#endif

#endif
