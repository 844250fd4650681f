// tqvexa watchdog: the hardware watchdog through the family's watchdog entry point.
#include "refmodules/emu/text_values.h"
#include "tools/commands.h"
#include "tools/ipmi_text.h"

#include <cstring>

namespace tqvtool {
namespace {

// Turns the verb into one call of the family's watchdog entry point and reports the result as text
// or JSON. RunWatchdog handles get, reset and off itself and leaves set, which has its own
// options, to Set. A TQVWatchdog record carries the request in and the answer out: Control passes
// it on, Refused explains a failure from its completion code, and the reports read its fields.
// Countdowns in the record are in ticks of 100 ms, those shown to the user in seconds.
constexpr uint64_t kMaxSeconds = 6553; // 65535 ticks of 100 ms

struct ActionName {
    const char* name;
    uint8_t action;
};
constexpr ActionName kActions[] = {{"reset", TQVM_WATCHDOG_HARD_RESET},
                                   {"power-down", TQVM_WATCHDOG_POWER_DOWN},
                                   {"power-cycle", TQVM_WATCHDOG_POWER_CYCLE},
                                   {"none", TQVM_WATCHDOG_NO_ACTION}};

// Zeroes the record and fills in size, so fields that the caller does not set go into the call as
// zero.
TQVWatchdog Record() {
    TQVWatchdog record = {};
    record.size = sizeof record;
    return record;
}

// The call is handed to Watched as a lambda. The record serves for input and output, so callers
// read the answer and completionCode from it afterwards.
uint16_t Control(const Session& s, uint32_t operation, TQVWatchdog* record) {
    return Watched([&] { return ZYRHostWatchDogControl(s.handle, operation, Address(record)); });
}

// Goes from the most exact cause to the least: 0x80 gets the advice to set the timer, other codes
// get their text, and a zero code leaves the missing hardware or a plain failure. Callers return
// its result as their exit code.
int Refused(const Session& s, const char* what, const TQVWatchdog& record) {
    if (record.completionCode == 0x80) {
        return Fail(s,
                    "watchdog %s refused: %s (completion code 0x80); set the timer first with "
                    "'tqvexa watchdog set SECONDS'",
                    what, CompletionCodeText(0x06, 0x22, 0x80));
    }
    if (record.completionCode != 0) {
        return Fail(s, "watchdog %s refused: %s (completion code 0x%02x)", what,
                    CompletionCodeText(0x06, 0x24, record.completionCode), record.completionCode);
    }
    if (s.family == TQVEXA_FAMILY_NONE) {
        return Fail(s, "this machine has no hardware watchdog (hardware family: none)");
    }
    return Fail(s, "watchdog %s failed", what);
}

const char* StateText(const TQVWatchdog& w) {
    // initialized is tested first, so a timer that is not set reads Not Set whatever running says.
    return w.initialized == 0 ? "Not Set" : w.running != 0 ? "Started/Running" : "Stopped";
}

void WriteState(JsonWriter& j, const TQVWatchdog& w) {
    j.Member("operation", "get");
    j.Member("timer_use", WatchdogTimerUseText(w.timerUse));
    j.Member("timer_use_code", w.timerUse);
    j.Member("state", StateText(w));
    j.Member("initialized", w.initialized != 0);
    j.Member("running", w.running != 0);
    j.Member("action", WatchdogActionText(w.action));
    j.Member("action_code", w.action);
    j.Member("pretimeout_seconds", w.pretimeout);
    j.Member("expiration_flags", w.expirationFlags);
    // The division drops the remainder: 95 ticks are reported as 9 seconds.
    j.Member("initial_countdown_seconds", w.initialCountdown / 10u);
    j.Member("present_countdown_seconds", w.presentCountdown / 10u);
    j.Member("expiries", w.expiries);
    // With no expiry there is no last action to name, so nullptr is passed in place of a text.
    j.Member("last_expiry_action",
             w.expiries != 0 ? WatchdogActionText(w.lastExpiryAction) : nullptr);
}

void PrintState(const Session& s, const TQVWatchdog& w) {
    if (s.json != nullptr) {
        WriteState(*s.json, w);
        return;
    }
    // Only the printed byte has bit 0x40 for a running timer: a timerUse of 0x04 shows as 0x44.
    // The JSON keeps the plain code and has its own member for running.
    const uint8_t useByte = static_cast<uint8_t>(w.timerUse | (w.running != 0 ? 0x40 : 0));
    Print(s.out, "Watchdog Timer Use:     %s (0x%02x)\n", WatchdogTimerUseText(w.timerUse),
          useByte);
    Print(s.out, "Watchdog Timer Is:      %s\n", StateText(w));
    Print(s.out, "Watchdog Timer Actions: %s (0x%02x)\n", WatchdogActionText(w.action), w.action);
    Print(s.out, "Pre-timeout interval:   %u seconds\n", w.pretimeout);
    Print(s.out, "Timer Expiration Flags: 0x%02x\n", w.expirationFlags);
    Print(s.out, "Initial Countdown:      %u sec\n", w.initialCountdown / 10u);
    Print(s.out, "Present Countdown:      %u sec\n", w.presentCountdown / 10u);
    if (w.expiries != 0) {
        Print(s.out, "Last Expiry Action:     %s (%u expiries)\n",
              WatchdogActionText(w.lastExpiryAction), static_cast<unsigned>(w.expiries));
    }
}

// Upper and lower case are equal here, unlike in the option names, and *action stays unchanged
// when no name matches.
bool ParseAction(const char* text, uint8_t* action) {
    for (const ActionName& a : kActions) {
        if (tqvemu::EqualsIgnoringCase(text, a.name)) {
            *action = a.action;
            return true;
        }
    }
    return false;
}

// The pre-timeout is one IPMI byte and must end before the time-out does.
int ParsePretimeout(const Session& s, const char* text, unsigned seconds, TQVWatchdog* record) {
    // seconds must be at least 1, as 0 would wrap the subtraction; Set has refused 0 before. A
    // time-out of 10 allows up to 9, 600 allows 255, and 1 allows only 0.
    const unsigned maximum = seconds - 1 < 255 ? seconds - 1 : 255;
    uint64_t pretimeout = 0;
    if (!ArgNumber(text, maximum, &pretimeout)) {
        return UsageError(s, "watchdog",
                          "bad pre-timeout '%s': expected 0 to %u seconds (at most 255, and less "
                          "than the %u-second time-out)",
                          text, maximum, seconds);
    }
    record->pretimeout = static_cast<uint8_t>(pretimeout);
    return kExitOk;
}

int ParseSetOptions(const Session& s, int argc, char** argv, unsigned seconds,
                    TQVWatchdog* record) {
    // argv[0] is the number of seconds, so the options start at 1 and go in pairs of name and
    // value. An option given twice keeps its last value.
    for (int i = 1; i < argc; i += 2) {
        const bool action = std::strcmp(argv[i], "--action") == 0;
        if (!action && std::strcmp(argv[i], "--pretimeout") != 0) {
            return UsageError(s, "watchdog", "unknown option '%s'", argv[i]);
        }
        // Must come before both branches below, which read argv[i + 1].
        if (i + 1 == argc) {
            return UsageError(s, "watchdog", "option '%s' needs a value", argv[i]);
        }
        if (!action) {
            const int parsed = ParsePretimeout(s, argv[i + 1], seconds, record);
            if (parsed != kExitOk) {
                return parsed;
            }
        } else if (!ParseAction(argv[i + 1], &record->action)) {
            return UsageError(s, "watchdog",
                              "unknown action '%s': expected reset, power-down, power-cycle or "
                              "none",
                              argv[i + 1]);
        }
    }
    return kExitOk;
}

int Set(Session& s, int argc, char** argv) {
    uint64_t seconds = 0;
    // argc is tested before argv[0] is read. Zero needs its own test because ArgNumber is given
    // only an upper limit.
    if (argc < 1 || !ArgNumber(argv[0], kMaxSeconds, &seconds) || seconds == 0) {
        return UsageError(s, "watchdog", "'watchdog set' needs SECONDS from 1 to %u",
                          static_cast<unsigned>(kMaxSeconds));
    }
    TQVWatchdog record = Record();
    // The limit keeps this within 16 bits: 6553 seconds make 65530 ticks, while 6554 would make
    // 65540 and be cut by the cast.
    record.initialCountdown = static_cast<uint16_t>(seconds * 10);
    // The default that --action overrides, so it must be set before the options are parsed.
    record.action = TQVM_WATCHDOG_HARD_RESET;
    const int parsed = ParseSetOptions(s, argc, argv, static_cast<unsigned>(seconds), &record);
    // Bad options and checkOnly both leave before the timer is touched.
    if (parsed != kExitOk || s.checkOnly) {
        return parsed;
    }
    if (Control(s, TQVM_WATCHDOG_SET, &record) != TQVM_DONE) {
        return Refused(s, "set", record);
    }
    // Both reports take their figures from the record after the call, not from the arguments.
    if (s.json != nullptr) {
        s.json->Member("operation", "set");
        s.json->Member("initial_countdown_seconds", record.initialCountdown / 10u);
        s.json->Member("action", WatchdogActionText(record.action));
        s.json->Member("action_code", record.action);
        s.json->Member("pretimeout_seconds", record.pretimeout);
        return kExitOk;
    }
    Print(s.out, "Watchdog timer set to %u seconds, action %s; countdown started.\n",
          record.initialCountdown / 10u, WatchdogActionText(record.action));
    return kExitOk;
}

} // namespace

int RunWatchdog(Session& s, int argc, char** argv) {
    if (argc == 0) {
        return UsageError(s, "watchdog", "expected get, set SECONDS, reset or off");
    }
    const char* verb = argv[0];
    // set leaves first, since the test below refuses any further argument.
    if (std::strcmp(verb, "set") == 0) {
        return Set(s, argc - 1, argv + 1);
    }
    const bool known = std::strcmp(verb, "get") == 0 || std::strcmp(verb, "reset") == 0 ||
                       std::strcmp(verb, "off") == 0;
    if (!known) {
        return UsageError(s, "watchdog", "unknown watchdog operation '%s'", verb);
    }
    if (argc != 1) {
        return UsageError(s, "watchdog", "unexpected argument '%s'", argv[1]);
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    TQVWatchdog record = Record();
    if (std::strcmp(verb, "get") == 0) {
        if (Control(s, TQVM_WATCHDOG_GET, &record) != TQVM_DONE) {
            return Refused(s, "get", record);
        }
        PrintState(s, record);
        return kExitOk;
    }
    if (std::strcmp(verb, "reset") == 0) {
        if (Control(s, TQVM_WATCHDOG_RESET, &record) != TQVM_DONE) {
            return Refused(s, "reset", record);
        }
        // presentCountdown went in as zero, so the time reported here is what the call left in the
        // record.
        if (s.json != nullptr) {
            s.json->Member("operation", "reset");
            s.json->Member("present_countdown_seconds", record.presentCountdown / 10u);
        } else {
            Print(s.out, "Watchdog timer reset: %u seconds to go.\n",
                  record.presentCountdown / 10u);
        }
        return kExitOk;
    }
    if (std::strcmp(verb, "off") == 0) {
        if (Control(s, TQVM_WATCHDOG_STOP, &record) != TQVM_DONE) {
            return Refused(s, "off", record);
        }
        if (s.json != nullptr) {
            s.json->Member("operation", "off");
            s.json->Member("running", false);
        } else {
            PrintText(s.out, "Watchdog timer stopped.\n");
        }
        return kExitOk;
    }
    return UsageError(s, "watchdog", "unknown watchdog operation '%s'", verb);
}

} // namespace tqvtool
