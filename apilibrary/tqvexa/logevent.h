// Event records of WXL machines: built into the firmware's log entry format and submitted
// through the base module's SMBIOS commands 30 and 32.
#ifndef APILIBRARY_TQVEXA_LOGEVENT_H
#define APILIBRARY_TQVEXA_LOGEVENT_H

#include "apilibrary/tqvexa/dispatch.h"

namespace tqvexa {

// Results of the translation besides the block's status of code 32.
constexpr int32_t kLogUnknownRecordType = 1;
constexpr int32_t kLogDataTooLong = 2;
constexpr int32_t kLogInfoFailed = 9;
constexpr int32_t kLogNoMemory = -1;

// 0 when the entry was logged (or the firmware keeps no log); otherwise a failure code.
int32_t SubmitFirmwareLogEntry(EntrySmbios smbios, const LogEventRecord* record);

} // namespace tqvexa

#endif
