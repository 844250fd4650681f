// One run of the tool: the open interface, the detected family, the machine the modules emulate,
// and the helpers every command uses to talk and to report.
#ifndef TOOLS_SESSION_H
#define TOOLS_SESSION_H

#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/modules/machine_runtime.h"
#include "refmodules/tqvmodules.h"
#include "tools/controller_wait.h"
#include "tools/json_writer.h"
#include "tools/text_sink.h"

#include <cstdint>

namespace tqvtool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;      // the hardware refused or failed the request
constexpr int kExitUsage = 2;       // the command line is wrong
constexpr int kExitUnavailable = 3; // the interface, description or state cannot be used

struct Session {
    uint32_t handle;
    uint32_t family;
    const tqvemu::LoadedMachine* machine;
    TextSink out;
    TextSink err;
    // Set for a first run that only checks the arguments: the command returns before it uses the
    // interface, the family or the machine.
    bool checkOnly;
    // With --json: the open top-level object the command adds its members to; null otherwise.
    JsonWriter* json;
};

// "tqvexa: <message>" on standard error; the exit code to return.
int Fail(const Session& s, const char* format, ...) TQV_PRINTF_LIKE(2, 3);
int UsageError(const Session& s, const char* command, const char* format, ...)
    TQV_PRINTF_LIKE(3, 4);

const char* FamilyName(uint32_t family);        // "IPM"
const char* FamilyDescription(uint32_t family); // "IPMI management controller"
// The family the interface serves, found by asking each family's own operation.
uint32_t DetectServedFamily(uint32_t handle);

inline uint32_t Address(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// An IPMI request through the interface; false when it never reached the controller (the
// completion code is then meaningless).
struct IpmiReply {
    uint8_t completionCode;
    uint8_t length;
    uint8_t data[64];
};
bool SendIpmi(uint32_t handle, uint8_t netFn, uint8_t command, const uint8_t* data, uint8_t length,
              bool viaSmic, IpmiReply* reply);
// Reports a completion code other than 0 in ipmitool's words; the exit code.
int IpmiFailure(const Session& s, uint8_t netFn, uint8_t command, uint8_t completionCode);
// Sends a request that must succeed; reports a failure in ipmitool's words.
bool IpmiOrFail(const Session& s, uint8_t netFn, uint8_t command, const uint8_t* data,
                uint8_t length, IpmiReply* reply, int* exitCode);

// Numbers on the command line: decimal or 0x-prefixed hexadecimal.
bool ArgNumber(const char* text, uint64_t maximum, uint64_t* value);

} // namespace tqvtool

#endif
