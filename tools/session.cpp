/*
 * Sends IPMI requests to the controller, finds out which family answers, and turns failures into
 * messages and exit codes. SendIpmi chooses between two module calls, and both routes fill the
 * same IpmiReply, so its callers need not tell them apart. IpmiOrFail builds on it and separates a
 * request that got no usable answer from one the controller answered with an error code. Both
 * cases end in Fail, which lets a pending network failure replace the message and the exit code.
 */
#include "tools/session.h"
#include "refmodules/emu/text_values.h"
#include "tools/ipmi_text.h"
#include "tools/network_options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

// Uses up args, while va_start and va_end stay with the caller. Text beyond 1023 characters is
// cut. The finished text is printed through "%s", so a percent sign in it is not interpreted
// again.
void PrintPrefixed(const TextSink& sink, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    Print(sink, "tqvexa: %s\n", text);
}

// Relies on SendIpmi having limited length to 64. A true result only means that an answer came
// back: its completion code may still report an error. On false, reply is left untouched.
bool SendRecord(uint32_t handle, uint8_t netFn, uint8_t command, const uint8_t* data,
                uint8_t length, IpmiReply* reply) {
    TQVIpmiRequest request = {};
    request.size = sizeof request;
    request.netFn = netFn;
    request.command = command;
    request.dataLength = length;
    // data may be null when length is 0, as in DetectServedFamily.
    if (length != 0) {
        std::memcpy(request.data, data, length);
    }
    TQVIpmiResponse response = {};
    response.size = sizeof response;
    if (Watched([&] { return ZYRIPMICommand(handle, Address(&request), Address(&response)); }) !=
            TQVM_DONE ||
        response.dataLength > sizeof reply->data) {
        return false;
    }
    reply->completionCode = response.completionCode;
    reply->length = response.dataLength;
    std::memcpy(reply->data, response.data, response.dataLength);
    return true;
}

// Carries the same request as raw message bytes: netFn and command, then the data. It keeps the
// same contract as SendRecord.
bool SendMessage(uint32_t handle, uint8_t netFn, uint8_t command, const uint8_t* data,
                 uint8_t length, IpmiReply* reply) {
    TQVSmicMessage request = {};
    request.size = sizeof request;
    // The network function fills the upper six bits and the logical unit number, here 0, the lower
    // two: netFn 0x06 becomes 0x18.
    request.bytes[0] = static_cast<uint8_t>(netFn << 2);
    request.bytes[1] = command;
    if (length != 0) {
        std::memcpy(request.bytes + 2, data, length);
    }
    request.length = 2u + length;
    TQVSmicMessage response = {};
    response.size = sizeof response;
    // An answer needs at least three bytes, because the completion code is the third. That is
    // tested before 3 is subtracted, and the rest must fit reply->data. An answer of 18 bytes
    // leaves 15 bytes of data.
    if (Watched([&] { return ZYRSMICCommand(handle, Address(&request), Address(&response)); }) !=
            TQVM_DONE ||
        response.length < 3 || response.length > sizeof response.bytes ||
        response.length - 3 > sizeof reply->data) {
        return false;
    }
    reply->completionCode = response.bytes[2];
    reply->length = static_cast<uint8_t>(response.length - 3);
    std::memcpy(reply->data, response.bytes + 3, reply->length);
    return true;
}

} // namespace

// Returns kExitFailed, or kExitUnavailable when the network reason is printed instead; the format
// and its arguments are then ignored.
int Fail(const Session& s, const char* format, ...) {
    // A network controller that did not answer is the reason, whatever the command saw.
    char network[512];
    if (PendingNetworkFailure(network, sizeof network)) {
        Print(s.err, "tqvexa: %s\n", network);
        return kExitUnavailable;
    }
    va_list args;
    va_start(args, format);
    PrintPrefixed(s.err, format, args);
    va_end(args);
    return kExitFailed;
}

// Does not look for a pending network failure, because a wrong command line is wrong whatever the
// controller did.
int UsageError(const Session& s, const char* command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintPrefixed(s.err, format, args);
    va_end(args);
    Print(s.err, "Try 'tqvexa %s --help'.\n", command);
    return kExitUsage;
}

// Never returns null: TQVEXA_FAMILY_NONE and unknown values both give "none".
const char* FamilyName(uint32_t family) {
    switch (family) {
    case TQVEXA_FAMILY_WXL:
        return "WXL";
    case TQVEXA_FAMILY_RBQ:
        return "RBQ";
    case TQVEXA_FAMILY_IPM:
        return "IPM";
    default:
        return "none";
    }
}

const char* FamilyDescription(uint32_t family) {
    switch (family) {
    case TQVEXA_FAMILY_WXL:
        return "WXL management controller";
    case TQVEXA_FAMILY_RBQ:
        return "RBQ management controller";
    case TQVEXA_FAMILY_IPM:
        return "IPMI management controller";
    default:
        return "base module only";
    }
}

// The families are tried in a fixed order and the first to answer wins, so an interface that
// answers IPMI is reported as IPM without trying the others.
uint32_t DetectServedFamily(uint32_t handle) {
    IpmiReply reply = {};
    // This is Get Device ID, which IPMI controllers must support. The completion code is not
    // checked, since even an error shows that something answers.
    if (SendIpmi(handle, 0x06, 0x01, nullptr, 0, false, &reply)) {
        return TQVEXA_FAMILY_IPM;
    }
    uint32_t value = 0;
    if (Watched([&] { return ZYRWXL3Command(handle, TQVM_REG_CONTROLLER_ID, Address(&value)); }) ==
        TQVM_DONE) {
        return TQVEXA_FAMILY_WXL;
    }
    if (Watched([&] {
            // The operation goes in the upper 16 bits and the register in the lower 16; the shift
            // binds tighter than the OR. The value read is not used, only whether the call
            // succeeded.
            return ZYRRBQ2Command(handle, TQVM_RBQ2_READ << 16 | TQVM_REG_CONTROLLER_ID,
                                  Address(&value));
        }) == TQVM_DONE) {
        return TQVEXA_FAMILY_RBQ;
    }
    return TQVEXA_FAMILY_NONE;
}

bool SendIpmi(uint32_t handle, uint8_t netFn, uint8_t command, const uint8_t* data, uint8_t length,
              bool viaSmic, IpmiReply* reply) {
    // Both senders copy length bytes into a fixed request without a check of their own, so the
    // limit has to be applied here.
    if (length > 64) {
        return false;
    }
    return viaSmic ? SendMessage(handle, netFn, command, data, length, reply)
                   : SendRecord(handle, netFn, command, data, length, reply);
}

bool IpmiOrFail(const Session& s, uint8_t netFn, uint8_t command, const uint8_t* data,
                uint8_t length, IpmiReply* reply, int* exitCode) {
    // Uses the record route. When the result is false, the message is already printed and
    // *exitCode is set; on success *exitCode is not written.
    if (!SendIpmi(s.handle, netFn, command, data, length, false, reply)) {
        *exitCode = Fail(s, "the IPMI request (netfn=0x%x cmd=0x%02x) did not reach the controller",
                         netFn, command);
        return false;
    }
    if (reply->completionCode != 0) {
        *exitCode = IpmiFailure(s, netFn, command, reply->completionCode);
        return false;
    }
    return true;
}

int IpmiFailure(const Session& s, uint8_t netFn, uint8_t command, uint8_t completionCode) {
    return Fail(s, "IPMI command netfn=0x%x cmd=0x%02x failed: %s (0x%02x)", netFn, command,
                CompletionCodeText(netFn, command, completionCode), completionCode);
}

bool ArgNumber(const char* text, uint64_t maximum, uint64_t* value) {
    return tqvemu::ParseNumber(text, maximum, value);
}

} // namespace tqvtool
