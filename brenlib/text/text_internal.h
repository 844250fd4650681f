// Pieces shared by the text toolkit's sources; not part of the public interface.
#ifndef BRENLIB_TEXT_TEXT_INTERNAL_H
#define BRENLIB_TEXT_TEXT_INTERNAL_H

#include "brenlib/text/bltext.h"

#include <stdint.h>

namespace bltext {

// Initial capacity of the scratch buffer a hex dump is rendered into.
constexpr uint32_t kHexDumpScratch = 2048;

// The string conversions over at most `limit` units of the source (it also ends at a NUL); a
// sequence cut by the limit is undecodable.
BLStatus Utf8ToWide(BLWChar* out, uint32_t* size, const char* text, size_t limit);
BLStatus WideToUtf8(char* out, uint32_t* size, const BLWChar* text, size_t limit);

// Two upper-case hex digits per byte and a terminator: out holds 2 * count + 1 bytes.
void PutHexDigits(char* out, const uint8_t* bytes, uint32_t count);

} // namespace bltext

#endif
