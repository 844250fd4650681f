/* Formatted output: the support library's own printf-style engine.
 *
 * The engine writes into the caller's buffer, never past `size` bytes, always terminates the
 * text when size is above 0, and answers the number of characters stored (terminator not
 * counted). A null buffer stores nothing and answers how many characters would have been stored.
 * The output is the same on every platform: the decimal point is ".", infinities and NaNs print
 * "Inf", "-Inf" and "NaN", negative zero prints without "-", and floating-point digits are
 * correctly rounded from the exact binary value (exact ties to the even digit).
 *
 * Arguments: every integer, character, pointer and string conversion reads a 32-bit word
 * ("l" and "ll" change nothing, "h" takes the low 16 bits); e, E, f, g and G read a double.
 * Own conversions: %S prints a UTF-16 (BLWChar) string as UTF-8; D, U and O are d, u and o.
 * See docs/format.md for every rule.
 *
 * Thread safety: any thread may call BLFormat and BLFormatV; calls are serialised by the
 * formatted-output lock. The engine must not be entered again from the thread that is inside it.
 */
#ifndef BRENLIB_FMT_BLFORMAT_H
#define BRENLIB_FMT_BLFORMAT_H

#include "brenlib/core/blcore.h"

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* BLFormatV with no truncation flag. */
int32_t BLFormat(char* buffer, uint32_t size, const char* format, ...);

/* Formats under the formatted-output lock. *truncated (when not null) becomes 1 when characters
 * had to be dropped, else 0. A %S string that is not valid UTF-16, or that finds no memory,
 * ends the output there. */
int32_t BLFormatV(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                  va_list args);

#ifdef __cplusplus
}
#endif

#endif
