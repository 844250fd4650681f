// Dates and times of IPMI timestamps (seconds since 1970-01-01 UTC), shown in UTC.
#ifndef TOOLS_TIME_TEXT_H
#define TOOLS_TIME_TEXT_H

#include <cstdint>

namespace tqvtool {

// Timestamps below this count seconds since the controller started, not since 1970.
constexpr uint32_t kPreInitLimit = 0x20000000u;
constexpr uint32_t kNoTimestamp = 0xFFFFFFFFu;

// "03/18/2024" and "10:22:01" (each at least 11 bytes).
void FormatTimestamp(uint32_t seconds, char* date, char* time);
// "2024-03-18T10:22:01Z" (at least 21 bytes), for scripts.
void FormatIsoTimestamp(uint32_t seconds, char* text);

} // namespace tqvtool

#endif
