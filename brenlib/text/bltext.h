/* Text toolkit: growable narrow and UTF-16 text buffers, UTF-8/UTF-16 conversions, code-page
 * conversions, hex renderings of byte arrays, an escaper for UTF-16 text and small narrow and
 * wide string utilities.
 *
 * Size arguments are in/out: on entry the capacity of the caller's output in bytes, on return
 * the bytes produced (or, with BLS_BUFFER_TOO_SMALL, the bytes needed); text sizes include the
 * terminator (1 byte narrow, 2 bytes UTF-16). Memory comes from BLMemAlloc and goes back with
 * BLMemFree.
 *
 * Thread safety: every operation is reentrant and touches only its arguments and its own scratch
 * memory; callers serialise access to a shared TextBuffer or WideTextBuffer themselves. */
#ifndef BRENLIB_TEXT_BLTEXT_H
#define BRENLIB_TEXT_BLTEXT_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A growable, always NUL-terminated byte string. While data is non-null:
 * length + 1 <= capacity and data[length] == 0. The data pointer may move at every append. */
typedef struct TextBuffer {
    char* data;        /* owned; null while unallocated */
    uint32_t capacity; /* bytes allocated for data */
    uint32_t length;   /* bytes in use, terminator not counted */
} TextBuffer;

/* The same for UTF-16 text: (length + 1) * 2 <= capacity and data[length] == 0. */
typedef struct WideTextBuffer {
    BLWChar* data;     /* owned; null while unallocated */
    uint32_t capacity; /* bytes allocated for data */
    uint32_t length;   /* 16-bit units in use, terminator not counted */
} WideTextBuffer;

/* ---- Text buffers ----
 * Growth: below 1 MiB the larger of the need and twice the capacity, from 1 MiB on the larger of
 * the need and capacity * 125 / 100. A failed growth leaves the buffer as it was and answers
 * null. A null text or an unallocated buffer appends nothing and answers data. */
char* BLTextBufferInit(TextBuffer* buffer, uint32_t capacity); /* null when 0 or on failure */
char* BLTextBufferAppend(TextBuffer* buffer, const char* text, uint32_t count); /* 0: up to NUL */
void BLTextBufferFree(TextBuffer* buffer);
BLWChar* BLWideBufferInit(WideTextBuffer* buffer, uint32_t capacity);
BLWChar* BLWideBufferAppend(WideTextBuffer* buffer, const BLWChar* text, uint32_t count);
void BLWideBufferFree(WideTextBuffer* buffer);

/* Converting appends; a failed conversion appends nothing. count 0 means the whole text. */
BLWChar* BLAppendUtf8ToWide(WideTextBuffer* wide, const char* text, uint32_t count);
BLWChar* BLAppendBufferToWide(WideTextBuffer* wide, const TextBuffer* text);
char* BLAppendWideToBuffer(TextBuffer* buffer, const BLWChar* text, uint32_t count);
/* BLS_OK, BLS_NO_RESOURCE when the scratch buffer cannot be had, BLS_FAILED otherwise. */
BLStatus BLAppendHexDumpToWide(WideTextBuffer* wide, const uint8_t* bytes, uint32_t count,
                               uint32_t base);

/* ---- Unicode ----
 * A null out measures: *size becomes the bytes needed and the result is BLS_OK. A too small out
 * answers BLS_BUFFER_TOO_SMALL with the whole need in *size, and nothing is written past its
 * capacity. Invalid Unicode answers BLS_BAD_STATE whatever the room, leaving *size alone. */
BLStatus BLUtf8ToWide(BLWChar* out, uint32_t* size, const char* text);
BLStatus BLWideToUtf8(char* out, uint32_t* size, const BLWChar* text);

/* Code-point codecs. The encoders write at most 2 units / 6 bytes; *count is in units / bytes.
 * The UTF-8 codec uses the six-byte scheme (code points up to 2^31 - 1). */
BLStatus BLCodePointToUtf16(BLWChar* out, uint32_t* count, uint32_t codePoint);
BLStatus BLUtf16ToCodePoint(uint32_t* codePoint, const BLWChar* text);
BLStatus BLCodePointToUtf8(char* out, uint32_t* count, int32_t codePoint);
BLStatus BLUtf8ToCodePoint(int32_t* codePoint, const char* text, uint32_t* length);

/* Code pages through the operating system (Windows only): the ANSI code page of the moment and
 * OEM code page 437. BLS_OK or BLS_FAILED. */
BLStatus BLAnsiToWide(BLWChar* out, uint32_t* size, const char* text);
BLStatus BLOemToWide(BLWChar* out, uint32_t* size, const char* text);
BLStatus BLWideToAnsi(char* out, uint32_t* size, const BLWChar* text);
BLStatus BLWideToOem(char* out, uint32_t* size, const BLWChar* text);

/* ---- Byte-array renderings; new arrays and strings are released with BLMemFree ---- */
char* BLBytesToHex(const uint8_t* bytes, uint32_t* count);     /* "01ABFF"; *count = 2n + 1 */
char* BLBytesToHexList(const uint8_t* bytes, uint32_t* count); /* "0x01,0xAB"; *count = 5n */
uint8_t* BLHexToBytes(const char* text, uint32_t* size);       /* *size in: length + 1 */
uint8_t* BLHexListToBytes(const char* text, uint32_t* size);   /* *size in: length + 1 */
/* One 79-column line plus CR LF per 16 bytes: address, hex bytes, printable characters. */
BLStatus BLHexDump(TextBuffer* buffer, const uint8_t* bytes, uint32_t count, uint32_t base);
char* BLHexDumpAlloc(const uint8_t* bytes, uint32_t* count, uint32_t base);

/* TAB, LF, CR and backslash as \t \n \r \\, 0x20-0x7F as themselves, the rest as \uXXXX.
 * BLS_BAD_ARGUMENT for a null text; a null out measures. Without a size pointer the caller
 * guarantees the room. */
BLStatus BLEscapeWide(char* out, uint32_t* size, const BLWChar* text);

/* ---- Narrow string utilities ---- */
char* BLStrDup(const char* text);
char* BLStrDupLen(const char* text, uint32_t* size); /* *size = length + 1, or 0 on failure */
char* BLStrFind(const char* haystack, const char* needle);
char* BLTrimLeft(char* text);  /* blanks are TAB, LF, CR and space; leading ones become NULs */
char* BLTrimRight(char* text); /* trailing blanks become NULs */
int32_t BLStrNICmp(const char* a, const char* b, uint32_t n); /* folds only A-Z */

/* ---- Wide strings ----
 * Each behaves as the runtime-library function of the same shape on 16-bit units, identically on
 * both targets. The bounded (S) members never write outside their stated capacity; where the
 * runtime function would return an error code they return the destination, and, where the
 * destination and its capacity allow it, leave it as an empty string. */
#define BL_TRUNCATE ((size_t)-1)

size_t BLWcsLen(const BLWChar* text);
BLWChar* BLWcsCpy(BLWChar* dest, const BLWChar* src);
BLWChar* BLWcsCpyS(BLWChar* dest, size_t destCount, const BLWChar* src);
BLWChar* BLWcsCat(BLWChar* dest, const BLWChar* src);
BLWChar* BLWcsCatS(BLWChar* dest, size_t destCount, const BLWChar* src);
BLWChar* BLWcsNCat(BLWChar* dest, const BLWChar* src, size_t count);
BLWChar* BLWcsNCatS(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count);
BLWChar* BLWcsNCpy(BLWChar* dest, const BLWChar* src, size_t count);
BLWChar* BLWcsNCpyS(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count);
BLWChar* BLWcsStr(const BLWChar* text, const BLWChar* sought);
BLWChar* BLWcsChr(const BLWChar* text, BLWChar unit);
size_t BLWcsCSpn(const BLWChar* text, const BLWChar* stops);
size_t BLWcsSpn(const BLWChar* text, const BLWChar* accepted);
BLWChar* BLWcsTokS(BLWChar* text, const BLWChar* delimiters, BLWChar** context);
BLWChar* BLWcsNSet(BLWChar* text, BLWChar unit, size_t count);
BLWChar* BLWcsNSetS(BLWChar* text, size_t textCount, BLWChar unit, size_t count);
BLWChar* BLWcsSet(BLWChar* text, BLWChar unit);
BLWChar* BLWcsSetS(BLWChar* text, size_t textCount, BLWChar unit);
BLWChar* BLWcsRev(BLWChar* text);
int32_t BLWcsCmp(const BLWChar* a, const BLWChar* b); /* -1, 0 or 1 */

#ifdef __cplusplus
}
#endif

#endif
