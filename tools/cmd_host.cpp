// tqvexa chassis, heartbeat and asset-tag: host control, the driver heart-beat and the asset tag.
#include "tools/commands.h"

#include <cstring>

namespace tqvtool {
namespace {

// The position of a name is the operation number RunChassis passes to ZYRHostControl, so the order
// is part of the interface: "cycle" sits at index 3 and sends 3. A new name needs its message at
// the same index in kControlDone and a higher bound in the RunChassis loop.
constexpr const char* kControlNames[] = {"status", "off", "on", "cycle", "reset", "soft"};
// Matches kControlNames index by index. The first entry is empty because a status request changes
// nothing and RunChassis prints no "done" line for it.
constexpr const char* kControlDone[] = {"",
                                        "Chassis power off",
                                        "Chassis power on",
                                        "Chassis power cycle",
                                        "Chassis hard reset",
                                        "Chassis soft shutdown"};
// Upper limit in seconds for "heartbeat set", one day. It is both the limit handed to ArgNumber
// and the number shown in the usage text, so the two stay in step.
constexpr uint32_t kMaxHeartBeat = 86400;

// True when each byte lies in 0x20 to 0x7E; an empty string passes.
bool PrintableAscii(const char* text) {
    for (; *text != '\0'; ++text) {
        // Bytes from 0x80 up fail whichever way char is signed: 0xE9 is -23 as a signed char and
        // fails the first test, or 233 as an unsigned one and fails the second.
        if (*text < 0x20 || *text > 0x7E) {
            return false;
        }
    }
    return true;
}

// Turns a failed driver call into an error message, so it is called only after the call has
// failed. The session's family decides the wording: with no hardware family the feature is
// reported as absent, otherwise as having refused. The phrase in what has to read well in both
// sentences.
int FamilyRefusal(const Session& s, const char* what) {
    if (s.family == TQVEXA_FAMILY_NONE) {
        return Fail(s, "this machine has no %s (hardware family: none)", what);
    }
    return Fail(s, "the %s refused the request", what);
}

// Queries the heart-beat monitor and reports it as JSON members or as text lines. RunHeartBeat
// calls it only for "get", after the check-only exit, because it does call the driver.
int PrintHeartBeat(const Session& s) {
    TQVHeartBeat beat = {};
    beat.size = sizeof beat;
    if (Watched([&] {
            // The third argument depends on the command: the query takes the address of the struct
            // to fill, while the set command in RunHeartBeat takes the number of seconds itself.
            return ZYRDriverHeartBeatInterval(s.handle, TQVM_HEARTBEAT_QUERY, Address(&beat));
        }) != TQVM_DONE) {
        return FamilyRefusal(s, "heart-beat monitor");
    }
    if (s.json != nullptr) {
        s.json->Member("operation", "get");
        s.json->Member("interval_seconds", beat.intervalSeconds);
        s.json->Member("enabled", beat.intervalSeconds != 0);
        // All bits set stands for "no beat so far" and is not a count of seconds. JSON gives null
        // for it and the text form below says "never".
        if (beat.secondsSinceBeat == 0xFFFFFFFFu) {
            s.json->NullMember("seconds_since_beat");
        } else {
            s.json->Member("seconds_since_beat", beat.secondsSinceBeat);
        }
        s.json->Member("missed_intervals", beat.missed);
        return kExitOk;
    }
    // An interval of 0 means the monitor is off, the same rule as the "enabled" member in the JSON
    // form.
    if (beat.intervalSeconds == 0) {
        PrintText(s.out, "Heart-beat interval    : off\n");
    } else {
        Print(s.out, "Heart-beat interval    : %u seconds\n",
              static_cast<unsigned>(beat.intervalSeconds));
    }
    if (beat.secondsSinceBeat == 0xFFFFFFFFu) {
        PrintText(s.out, "Last heart-beat        : never\n");
    } else {
        Print(s.out, "Last heart-beat        : %u seconds ago\n",
              static_cast<unsigned>(beat.secondsSinceBeat));
    }
    Print(s.out, "Missed intervals       : %u\n", static_cast<unsigned>(beat.missed));
    return kExitOk;
}

} // namespace

// Takes exactly one word, finds it in kControlNames and sends its index as the operation. Each
// operation, status included, fills the same struct, so the power state is reported after a change
// as well.
int RunChassis(Session& s, int argc, char** argv) {
    if (argc != 1) {
        return UsageError(s, "chassis", "expected status, on, off, cycle, reset or soft");
    }
    for (uint32_t operation = 0; operation < 6; ++operation) {
        if (std::strcmp(argv[0], kControlNames[operation]) != 0) {
            continue;
        }
        // Placed after the name has matched and before the driver call: a check-only run still
        // rejects an unknown operation but never touches the chassis power.
        if (s.checkOnly) {
            return kExitOk;
        }
        TQVHostControl state = {};
        state.size = sizeof state;
        if (Watched([&] { return ZYRHostControl(s.handle, operation, Address(&state)); }) !=
            TQVM_DONE) {
            return FamilyRefusal(s, "host control");
        }
        if (s.json != nullptr) {
            s.json->Member("operation", kControlNames[operation]);
            s.json->Member("power_on", state.powerOn != 0);
            return kExitOk;
        }
        if (operation != TQVM_HOST_STATUS) {
            Print(s.out, "%s done.\n", kControlDone[operation]);
        }
        Print(s.out, "Chassis Power is %s\n", state.powerOn != 0 ? "on" : "off");
        return kExitOk;
    }
    // Reached only when no name matched, since a match returns from inside the loop.
    return UsageError(s, "chassis", "unknown chassis operation '%s'", argv[0]);
}

// Handles get, beat and set, with get as the default when no argument is given. All argument
// checks come before the check-only exit, and that exit comes before any driver call.
int RunHeartBeat(Session& s, int argc, char** argv) {
    const char* verb = argc > 0 ? argv[0] : "get";
    // The argument count is part of the match, so "get 5" or "beat 5" counts as neither verb and
    // falls through to the usage error below.
    const bool get = std::strcmp(verb, "get") == 0 && argc <= 1;
    const bool beat = std::strcmp(verb, "beat") == 0 && argc == 1;
    uint64_t seconds = 0;
    // The order of the tests matters: argc is compared with 2 before argv[1] is read. Past this
    // block, a request that is neither get nor beat is a valid set, with its number in seconds.
    if (!get && !beat &&
        (std::strcmp(verb, "set") != 0 || argc != 2 ||
         !ArgNumber(argv[1], kMaxHeartBeat, &seconds))) {
        return UsageError(s, "heartbeat", "expected get, beat, or set SECONDS (0 to %u)",
                          static_cast<unsigned>(kMaxHeartBeat));
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    if (get) {
        return PrintHeartBeat(s);
    }
    if (beat) {
        if (Watched([&] { return ZYRDriverHeartBeatInterval(s.handle, TQVM_HEARTBEAT_BEAT, 0); }) !=
            TQVM_DONE) {
            return FamilyRefusal(s, "heart-beat monitor");
        }
        if (s.json != nullptr) {
            s.json->Member("operation", "beat");
        } else {
            PrintText(s.out, "Heart-beat sent.\n");
        }
        return kExitOk;
    }
    if (Watched([&] {
            return ZYRDriverHeartBeatInterval(s.handle, TQVM_HEARTBEAT_SET,
                                              static_cast<uint32_t>(seconds));
        }) != TQVM_DONE) {
        return FamilyRefusal(s, "heart-beat monitor");
    }
    if (s.json != nullptr) {
        s.json->Member("operation", "set");
        s.json->Member("interval_seconds", seconds);
        // Setting 0 turns the monitor off, so "set 0" gives enabled false here and adds "(off)" to
        // the text form.
        s.json->Member("enabled", seconds != 0);
    } else {
        Print(s.out, "Heart-beat interval set to %u seconds%s.\n", static_cast<unsigned>(seconds),
              seconds == 0 ? " (off)" : "");
    }
    return kExitOk;
}

// Handles get, set TAG and clear, with get as the default. One struct serves both directions: it
// carries the new tag in for a set and holds the tag to report after the call.
int RunAssetTag(Session& s, int argc, char** argv) {
    TQVAssetTag tag = {};
    tag.size = sizeof tag;
    const char* verb = argc > 0 ? argv[0] : "get";
    uint32_t operation = TQVM_TAG_GET;
    if (std::strcmp(verb, "set") == 0 && argc == 2) {
        // A length equal to the array size is refused too, because the terminator needs the last
        // byte. This keeps the strcpy below within tag.tag, so the check has to stay ahead of it.
        // The 64 in the message is written by hand and must follow the array size.
        if (std::strlen(argv[1]) >= sizeof tag.tag) {
            return UsageError(s, "asset-tag", "the asset tag takes at most 64 characters");
        }
        if (!PrintableAscii(argv[1])) {
            return UsageError(s, "asset-tag",
                              "the asset tag takes printable ASCII characters only (0x20 to "
                              "0x7e)");
        }
        std::strcpy(tag.tag, argv[1]);
        operation = TQVM_TAG_SET;
    } else if (std::strcmp(verb, "clear") == 0 && argc == 1) {
        operation = TQVM_TAG_CLEAR;
    } else if (std::strcmp(verb, "get") != 0 || argc > 1) {
        return UsageError(s, "asset-tag", "expected get, set TAG or clear");
    }
    // The tag's length and characters have been checked by now, so a check-only run reports a bad
    // tag without sending anything.
    if (s.checkOnly) {
        return kExitOk;
    }
    if (Watched([&] { return ZYRHostTagControl(s.handle, operation, Address(&tag)); }) !=
        TQVM_DONE) {
        return Fail(s, operation == TQVM_TAG_SET
                           ? "the asset tag was refused (printable ASCII only)"
                           : "the asset tag request was refused");
    }
    if (s.json != nullptr) {
        // Indexed by the operation code, so the order relies on TQVM_TAG_GET, TQVM_TAG_SET and
        // TQVM_TAG_CLEAR being 0, 1 and 2.
        static constexpr const char* kOperations[] = {"get", "set", "clear"};
        s.json->Member("operation", kOperations[operation]);
        // An empty tag is passed as a null pointer, which keeps "no tag" apart from a tag with
        // text; the text form prints "Not Specified" instead.
        s.json->Member("asset_tag", tag.tag[0] != '\0' ? tag.tag : nullptr);
    } else if (operation == TQVM_TAG_GET) {
        Print(s.out, "Asset tag: %s\n", tag.tag[0] != '\0' ? tag.tag : "Not Specified");
    } else {
        Print(s.out, "Asset tag %s.\n", operation == TQVM_TAG_SET ? "set" : "cleared");
    }
    return kExitOk;
}

} // namespace tqvtool
