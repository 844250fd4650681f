// Values written as text in description and state files and on the tool's command line.
#ifndef REFMODULES_EMU_TEXT_VALUES_H
#define REFMODULES_EMU_TEXT_VALUES_H

#include <cstddef>
#include <cstdint>

namespace tqvemu {

// Letter case of A-Z aside.
bool EqualsIgnoringCase(const char* a, const char* b);
// A decimal number, or hexadecimal after "0x"; the whole text, at most maximum.
bool ParseNumber(const char* text, uint64_t maximum, uint64_t* value);
// Between minParts and maxParts decimal numbers of at most 65535 joined by '.'; missing parts 0.
bool ParseDotted(const char* text, uint16_t* parts, size_t minParts, size_t maxParts);
bool ParseBool(const char* text, uint8_t* value);
// Between minCount and maxCount numbers of at most 255, separated by spaces.
bool ParseByteList(const char* text, uint8_t* bytes, size_t minCount, size_t maxCount);
// "BB:DD.F" in hexadecimal: bus, device up to 0x1F, function up to 7.
bool ParsePciAddress(const char* text, uint8_t* bus3);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into 16 bytes in reading order.
bool ParseUuid(const char* text, uint8_t* bytes);
// Exactly 2 * count hexadecimal digits into count bytes.
bool ParseHexBytes(const char* text, uint8_t* bytes, size_t count);
// Writes 2 * count hexadecimal digits and a terminator (out holds 2 * count + 1 bytes).
void FormatHexBytes(const uint8_t* bytes, size_t count, char* out);

// Copies text that fits into size bytes with its terminator; false (out emptied) otherwise.
bool CopyText(const char* text, char* out, size_t size);
// The same for printable ASCII only.
bool CopyPrintable(const char* text, char* out, size_t size);
// Copies at most size - 1 bytes of text and terminates, cutting what does not fit.
void CopyTruncated(const char* text, char* out, size_t size);

} // namespace tqvemu

#endif
