// tqvexa ipmi raw: one IPMI request, its response data in ipmitool's layout.
#include "tools/commands.h"
#include "tools/ipmi_text.h"

#include <cstring>

namespace tqvtool {
namespace {

// Sends one raw IPMI request and shows the data that comes back. RunIpmi parses the arguments into
// bytes, stops there in check-only mode, and otherwise requires the IPM hardware family before it
// calls SendIpmi. PrintResponse is reached only by a reply whose completion code is 0.
constexpr uint8_t kMaxRequestData = 64;

void PrintResponse(const Session& s, uint8_t netFn, uint8_t command, bool viaSmic,
                   const IpmiReply& reply) {
    if (s.json != nullptr) {
        s.json->Member("operation", "raw");
        s.json->Member("netfn", netFn);
        s.json->Member("cmd", command);
        s.json->Member("smic", viaSmic);
        s.json->Member("completion_code", reply.completionCode);
        s.json->Bytes("data", reply.data, reply.length);
        return;
    }
    for (uint8_t i = 0; i < reply.length; ++i) {
        Print(s.out, " %02x", reply.data[i]);
        // Sixteen bytes to a line: 18 bytes break after index 15 and again after 17, while exactly
        // 16 meet both tests at once and get a single break. An empty reply prints nothing.
        if (i % 16 == 15 || i + 1 == reply.length) {
            PrintText(s.out, "\n");
        }
    }
}

} // namespace

int RunIpmi(Session& s, int argc, char** argv) {
    if (argc == 0 || std::strcmp(argv[0], "raw") != 0) {
        return UsageError(s, "ipmi", "expected 'ipmi raw NETFN CMD [DATA...]'");
    }
    int first = 1;
    // The option counts only directly after "raw"; anywhere later it would be parsed as a number
    // and refused.
    const bool viaSmic = argc > 1 && std::strcmp(argv[1], "--smic") == 0;
    if (viaSmic) {
        ++first;
    }
    if (argc - first < 2) {
        return UsageError(s, "ipmi", "'ipmi raw' needs a network function and a command");
    }
    uint64_t netFn = 0;
    uint64_t command = 0;
    // A network function has six bits, hence the limit 0x3F; the limits also make the casts to
    // uint8_t below lossless.
    if (!ArgNumber(argv[first], 0x3F, &netFn) || !ArgNumber(argv[first + 1], 0xFF, &command)) {
        return UsageError(s, "ipmi", "bad network function or command '%s %s'", argv[first],
                          argv[first + 1]);
    }
    uint8_t data[kMaxRequestData];
    uint8_t length = 0;
    for (int i = first + 2; i < argc; ++i) {
        uint64_t byte = 0;
        // Tested before the store, so a 65th byte is refused instead of being written past the end
        // of data.
        if (length == kMaxRequestData) {
            return UsageError(s, "ipmi", "at most %u data bytes (%d given)", kMaxRequestData,
                              argc - first - 2);
        }
        if (!ArgNumber(argv[i], 0xFF, &byte)) {
            return UsageError(s, "ipmi", "bad data byte '%s': expected 0 to 0xff", argv[i]);
        }
        data[length++] = static_cast<uint8_t>(byte);
    }
    // Stands after all argument checks and before the family test, so arguments can be checked on
    // a machine without IPMI.
    if (s.checkOnly) {
        return kExitOk;
    }
    if (s.family != TQVEXA_FAMILY_IPM) {
        return Fail(s, "IPMI is not available: the machine's hardware family is %s",
                    FamilyName(s.family));
    }
    IpmiReply reply = {};
    const auto fn = static_cast<uint8_t>(netFn);
    const auto cmd = static_cast<uint8_t>(command);
    if (!SendIpmi(s.handle, fn, cmd, data, length, viaSmic, &reply)) {
        return Fail(s, "Unable to send RAW command (netfn=0x%x lun=0x0 cmd=0x%x): no response", fn,
                    cmd);
    }
    // The controller did answer here, but with an error; in IPMI only completion code 0 means
    // success. No answer at all was handled above.
    if (reply.completionCode != 0) {
        return Fail(s, "Unable to send RAW command (netfn=0x%x lun=0x0 cmd=0x%x rsp=0x%x): %s", fn,
                    cmd, reply.completionCode, CompletionCodeText(fn, cmd, reply.completionCode));
    }
    PrintResponse(s, fn, cmd, viaSmic, reply);
    return kExitOk;
}

} // namespace tqvtool
