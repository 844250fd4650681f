// IPMI values as administrators read them: completion codes, SEL records, watchdog settings.
#ifndef TOOLS_IPMI_TEXT_H
#define TOOLS_IPMI_TEXT_H

#include <cstddef>
#include <cstdint>

namespace tqvtool {

// The meaning of a completion code; command-specific codes of the commands the tool sends are
// named for their command (netFn, command).
const char* CompletionCodeText(uint8_t netFn, uint8_t command, uint8_t completionCode);

// A system event record's (type 0x02) sensor type name, null when it has none, and its event.
const char* SelSensorTypeText(uint8_t sensorType);
void SelEventText(const uint8_t* record, char* out, size_t size);
// Whether the record type carries a timestamp (system event and timestamped OEM records).
bool SelRecordHasTime(uint8_t type);

// One "sel list" line for a 16-byte SEL record, without the line end.
void FormatSelRecord(const uint8_t* record, char* out, size_t size);

const char* WatchdogTimerUseText(uint8_t use);  // "SMS/OS"
const char* WatchdogActionText(uint8_t action); // "Hard Reset"

} // namespace tqvtool

#endif
