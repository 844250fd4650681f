/* Typed value conversions: typed values between their binary form and text, driven by one 16-bit
 * ValueType word (bits 0-7 the type code, bits 8-15 the number form); the number-text checks; the
 * 64-bit decimal parser and formatter; time, double and 32-bit numbers as narrow and UTF-16 text
 * and back.
 *
 * Size arguments are in/out: on entry the capacity of the caller's output in bytes, on return the
 * bytes produced (or, with BLS_BUFFER_TOO_SMALL, the bytes needed); text sizes include the
 * terminator (1 byte narrow, 2 bytes UTF-16). Number parsing, number rendering and time rendering
 * are this library's own code, so both targets give the same answers; only the local time zone
 * comes from the runtime library.
 *
 * Thread safety: nothing here keeps state between calls; every operation is reentrant and
 * touches only its arguments and its own scratch memory (from BLMemAlloc). */
#ifndef BRENLIB_CONVERT_BLCONVERT_H
#define BRENLIB_CONVERT_BLCONVERT_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Type code (bits 0-7) and number form (bits 8-15) of a typed value. */
typedef uint16_t ValueType;

#define BLT_BOOL 0u      /* uint16_t, 1 = true */
#define BLT_INT8 1u      /* int8_t */
#define BLT_INT16 2u     /* int16_t */
#define BLT_INT32 3u     /* int32_t */
#define BLT_INT64 4u     /* int64_t */
#define BLT_UINT8 5u     /* uint8_t */
#define BLT_UINT16 6u    /* uint16_t */
#define BLT_UINT32 7u    /* uint32_t */
#define BLT_UINT64 8u    /* uint64_t */
#define BLT_DOUBLE 9u    /* IEEE 754 double */
#define BLT_LANGID 10u   /* uint32_t Windows language identifier */
#define BLT_TIME 11u     /* int64_t seconds since 1970-01-01 00:00 UTC (rendering only) */
#define BLT_BYTES 12u    /* byte array, length given separately */
#define BLT_STRING 13u   /* NUL-terminated narrow string */
#define BLT_WSTRING 14u  /* NUL-terminated UTF-16 string */
#define BLT_IPV4 15u     /* uint32_t IPv4 address in network byte order */
#define BLT_HEXBYTES 16u /* byte array, length given separately */

#define BLF_DEFAULT 0x000u /* integers decimal; bytes plain hex digits */
#define BLF_BINARY 0x100u  /* integers base 2, bytes a hex dump (rendering only) */
#define BLF_OCTAL 0x200u   /* integers base 8 */
#define BLF_DECIMAL 0x300u /* integers decimal */
#define BLF_HEX 0x400u     /* integers base 16; bytes a "0x%02X," list */

#define BLT_TYPE_MASK 0x00FFu
#define BLF_FORM_MASK 0xFF00u

/* ---- Typed values ----
 * BLTextToValue: text to the binary form of the type in out. A null out is only a size query
 * with *size 0. Fixed-width types answer their width in *size whatever the outcome; nothing is
 * stored unless the conversion succeeded. See docs/convert.md for every type and form. */
BLStatus BLTextToValue(const char* text, void* out, uint32_t* size, ValueType type);
/* BLValueToText: the binary value to text. valueLen is read for BLT_BYTES, BLT_STRING and
 * BLT_HEXBYTES. Numbers need a fixed minimum capacity (17 signed, 16 unsigned, 33 for BLF_BINARY,
 * 33 BLT_INT64, 32 BLT_UINT64 and BLT_DOUBLE, 16 BLT_LANGID, 64 BLT_TIME); a null out answers
 * BLS_BUFFER_TOO_SMALL with the size needed. */
BLStatus BLValueToText(const void* value, uint32_t valueLen, char* out, uint32_t* size,
                       ValueType type);

/* ---- Number-text checks: BLS_OK or BLS_INVALID_PARAM (also for a null or empty text) ---- */
/* Decimal digits, after one "+" or "-" when signAllowed is non-zero (a lone sign passes). */
BLStatus BLIsDecimalText(const char* text, uint16_t signAllowed);
/* Hex digits of either case after an optional "0x"/"0X": at least one, at most maxDigits. */
BLStatus BLIsHexText(const char* text, uint32_t maxDigits);
/* Octal digits only, no sign. */
BLStatus BLIsOctalText(const char* text);

/* ---- 64-bit decimal numbers ----
 * The parsers skip leading white space, take one sign ("+" only for the unsigned one: "-" gives
 * 0) and decimal digits up to the first other character, wrapping modulo 2^64; a null text or
 * no digits gives 0. The formatters write at most 21 bytes, terminator included. */
int64_t BLParseInt64(const char* text);
uint64_t BLParseUInt64(const char* text);
void BLInt64ToText(char* out, int64_t value);
void BLUInt64ToText(char* out, uint64_t value);

/* ---- Time and floating point as narrow text ---- */
/* Local time in the 24-character form "Wed Jan 02 02:03:55 1980", cut to capacity - 1 characters
 * when it does not fit. BLS_FAILED for a null pointer, a capacity of 0, or a time the conversion
 * does not cover (before 1970-01-01 00:00:00 UTC or after 3000-12-31 23:59:59 UTC). */
BLStatus BLTimeToText(const int64_t* time, char* out, uint32_t capacity);
/* "%.3f" of the value, cut to capacity - 1 characters; answers the characters stored. */
int32_t BLDoubleToText(char* out, uint32_t capacity, double value);

/* ---- Numbers and time as UTF-16 text ----
 * BLS_OK or BLS_FAILED; a null out measures (BLS_OK with the size needed), a too small out answers
 * BLS_FAILED with the size needed in *size. Radix 2 to 36 (lower-case letters); BLLongToWide
 * writes a "-" only in radix 10 and shows other radices the 32-bit pattern. decimals 0 or more;
 * a rendering longer than 127 characters fails. */
BLStatus BLTimeToWide(const int64_t* time, BLWChar* out, uint32_t* size);
BLStatus BLLongToWide(int32_t value, int32_t radix, BLWChar* out, uint32_t* size);
BLStatus BLULongToWide(uint32_t value, int32_t radix, BLWChar* out, uint32_t* size);
BLStatus BLDoubleToWide(double value, int32_t decimals, BLWChar* out, uint32_t* size);

/* UTF-16 text to a number: leading white space, a sign, then as much of a decimal number as is
 * there (BLWideToDouble also reads exponents, hex floats, "inf", "infinity" and "nan"). 32-bit
 * readers saturate; the 64-bit ones wrap as BLParseInt64 and BLParseUInt64. 0 for a null text, a
 * text that is not valid UTF-16 or holds characters beyond ASCII, or when memory runs out. */
int32_t BLWideToLong(const BLWChar* text);
uint32_t BLWideToULong(const BLWChar* text);
int64_t BLWideToInt64(const BLWChar* text);
uint64_t BLWideToUInt64(const BLWChar* text);
double BLWideToDouble(const BLWChar* text);

#ifdef __cplusplus
}
#endif

#endif
