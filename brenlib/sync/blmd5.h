/* MD5 message digests (RFC 1321), from which the names of shared objects are derived.
 *
 * A context belongs to one thread at a time; the one-shot BLMd5 keeps no state. */
#ifndef BRENLIB_SYNC_BLMD5_H
#define BRENLIB_SYNC_BLMD5_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BL_MD5_DIGEST_BYTES 16u

typedef struct BLMd5Context {
    uint32_t state[4];
    uint64_t length;   /* message bytes taken so far */
    uint8_t block[64]; /* the bytes of a block not yet complete */
} BLMd5Context;

void BLMd5Init(BLMd5Context* context);
void BLMd5Update(BLMd5Context* context, const void* data, size_t size);
/* Pads, writes the digest and wipes the context, which must be initialised again for reuse. */
void BLMd5Final(BLMd5Context* context, uint8_t digest[BL_MD5_DIGEST_BYTES]);
/* The digest of one buffer; the working state is wiped. */
void BLMd5(const void* data, size_t size, uint8_t digest[BL_MD5_DIGEST_BYTES]);

#ifdef __cplusplus
}
#endif

#endif
