// tqvexa.exe: the management interface from the command line.
#include "tools/commands.h"
#include "tools/json_report.h"
#include "tools/network_options.h"
#include "tools/progress.h"
#include "tools/support_commands.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace tqvtool {
namespace {

constexpr int kMaxArgs = 128;

constexpr const char kOverview[] =
    "Usage: tqvexa [--machine FILE] COMMAND [ARGUMENTS]\n"
    "\n"
    "Uses the machine's management hardware through tqvexa32.dll and its hardware modules.\n"
    "With the reference modules, FILE (or the TQVEXA_MACHINE environment variable) names the\n"
    "machine description to emulate; without either, the built-in default machine of the IPM\n"
    "family is used.\n"
    "\n"
    "Commands:\n";

constexpr const char kOptions[] =
    "\n"
    "Options:\n"
    "  --machine FILE   machine description file to emulate\n"
    "  --json           one JSON document on standard output, errors as JSON on standard error\n"
    "  -H HOST          a management controller on the network (IPMI v2.0 RMCP+), before the\n"
    "                   command, with -U USER, -L USER|OPERATOR|ADMINISTRATOR, -C 3|17,\n"
    "                   -p PORT (623), and the password from -f FILE or (-E) IPMI_PASSWORD\n"
    "  --help           this text; 'tqvexa COMMAND --help' describes a command\n"
    "  --version        the tool's version\n"
    "\n"
    "Exit status: 0 done; 1 the hardware refused or failed the request; 2 wrong usage;\n"
    "3 the interface, the machine description or the state file cannot be used, or the\n"
    "network controller cannot be reached, refused the login or did not answer in time.\n";

// The order here is the order of the help overview. Names are matched exactly, and a support
// command of the same name would be found before an entry of this table.
const Command kCommands[] = {
    {"info", "interface version, hardware family, versions, host and RBQ4 information",
     "Usage: tqvexa info\n\n"
     "Shows the interface version, the detected hardware family, the driver and BIOS versions,\n"
     "the host's identifiers and SMBIOS system information, the RBQ4 information and a summary of\n"
     "the SMBIOS table.\n",
     RunInfo, true},
    {"smbios", "the SMBIOS table as dmidecode prints it, or the structures of some types",
     "Usage: tqvexa smbios [--type TYPE]...\n\n"
     "Prints the table as dmidecode does: its version, then every structure in table order,\n"
     "decoded for types 0, 1, 2, 3, 4, 17 and 38 and dumped as 'dmidecode -u' does otherwise.\n"
     "With --type, only the structures of those types. TYPE is a number or one of bios, system,\n"
     "baseboard, chassis, processor, memory (17) and ipmi (38). The exit status is 1 when the\n"
     "table holds no structure of a requested type.\n",
     RunSmbios, true},
    {"ipmi", "ipmi raw [--smic] NETFN CMD [DATA...]: send an IPMI request (IPM family)",
     "Usage: tqvexa ipmi raw [--smic] NETFN CMD [DATA...]\n\n"
     "Sends one IPMI request to the management controller and prints the response data bytes\n"
     "in hexadecimal. Numbers are decimal or 0x-prefixed hexadecimal. --smic sends the request\n"
     "over the SMIC system interface. A completion code other than 0 is reported on standard\n"
     "error with exit status 1. Example: tqvexa ipmi raw 0x06 0x01 (Get Device ID).\n",
     RunIpmi, true},
    {"watchdog", "watchdog get | set SECONDS | reset | off",
     "Usage: tqvexa watchdog get\n"
     "       tqvexa watchdog set SECONDS [--action reset|power-down|power-cycle|none]\n"
     "                                   [--pretimeout SECONDS]\n"
     "       tqvexa watchdog reset\n"
     "       tqvexa watchdog off\n\n"
     "The hardware watchdog timer. 'set' configures the timer (1 to 6553 seconds, action hard\n"
     "reset unless --action says otherwise) and starts the countdown; 'reset' restarts it and is\n"
     "refused until the timer has been set; 'off' stops it.\n",
     RunWatchdog, true},
    {"sel", "sel list | info | add TYPE NUMBER OFFSET | clear (IPM family)",
     "Usage: tqvexa sel list\n"
     "       tqvexa sel info\n"
     "       tqvexa sel add SENSOR_TYPE SENSOR_NUMBER OFFSET [--deassert]\n"
     "       tqvexa sel clear\n\n"
     "The System Event Log of the IPMI management controller. 'add' records a sensor-specific\n"
     "system event from system software (for example 0x12 0 3: System Event, entry added to\n"
     "auxiliary log).\n",
     RunSel, true},
    {"log-event", "log-event [--fixed] EVENT [DATA...]: log an event record",
     "Usage: tqvexa log-event [--fixed] EVENT [DATA...]\n\n"
     "Logs an event record through ZYRLogEvent: a variable-length record with up to 24 data\n"
     "bytes, or with --fixed a fixed-length record of 21 data bytes (missing bytes are 0).\n",
     RunLogEvent, true},
    {"firmware-log", "firmware-log [list | clear]: the firmware event log",
     "Usage: tqvexa firmware-log [list | clear]\n\n"
     "Lists or clears the firmware event log that event records are written to.\n",
     RunFirmwareLog, true},
    {"chassis", "chassis status | on | off | cycle | reset | soft",
     "Usage: tqvexa chassis status|on|off|cycle|reset|soft\n\n"
     "Host control: the emulated host's power state, power on and off, power cycle, hard reset\n"
     "and soft (operating system) shutdown.\n",
     RunChassis, true},
    {"heartbeat", "heartbeat get | set SECONDS | beat",
     "Usage: tqvexa heartbeat [get]\n"
     "       tqvexa heartbeat set SECONDS\n"
     "       tqvexa heartbeat beat\n\n"
     "The driver heart-beat interval the controller expects (0 switches it off), and a beat.\n",
     RunHeartBeat, true},
    {"asset-tag", "asset-tag get | set TAG | clear",
     "Usage: tqvexa asset-tag [get]\n"
     "       tqvexa asset-tag set TAG\n"
     "       tqvexa asset-tag clear\n\n"
     "The asset tag the controller keeps for the host (printable ASCII, up to 64 characters).\n",
     RunAssetTag, true},
};

constexpr char kVersion[] = "5.93";

// What a --json run collects until it ends.
JsonRun& TheJsonRun() {
    // One object for the whole process: the sinks and the session's json pointer refer into it
    // from Main until FinishJsonRun has written it.
    static JsonRun run;
    return run;
}

// Opens the JSON document of a --json run for the command.
void BeginJson(const Session& s, const char* command) {
    if (s.json != nullptr) {
        BeginJsonDocument(&TheJsonRun(), command);
    }
}

// Output goes to a terminal as well as to files: a control byte taken from a table, a state
// file or an argument could move the cursor or recolour the screen, so every byte below 0x20
// other than line ends and tab, and 0x7F, is shown as '.'.
void WriteFiltered(FILE* stream, const char* text, size_t length) {
    char chunk[512];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool control = (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F;
        // One byte in gives one byte out. Bytes from 0x80 up pass unchanged, so UTF-8 text
        // survives even when a character falls across two chunks.
        chunk[used++] = control ? '.' : static_cast<char>(c);
        // Emptying the chunk as soon as it is full keeps the next store within bounds; what
        // remains after the loop, possibly nothing, is written below.
        if (used == sizeof chunk) {
            std::fwrite(chunk, 1, used, stream);
            used = 0;
        }
    }
    std::fwrite(chunk, 1, used, stream);
}

void WriteOut(void*, const char* text, size_t length) {
    WriteFiltered(stdout, text, length);
}

// Messages follow what was printed before them.
void WriteErr(void*, const char* text, size_t length) {
    // Standard output is fully buffered by Main, so without this flush a message could appear
    // ahead of text printed earlier.
    std::fflush(stdout);
    WriteFiltered(stderr, text, length);
}

void PrintOverview(const TextSink& sink) {
    PrintText(sink, kOverview);
    for (const Command& c : kCommands) {
        Print(sink, "  %-13s %s\n", c.name, c.synopsis);
    }
    PrintSupportCommands(sink);
    PrintText(sink, kOptions);
}

const Command* FindCommand(const char* name) {
    for (const Command& c : kCommands) {
        if (std::strcmp(c.name, name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

bool IsHelp(const char* arg) {
    // The comparison is case-sensitive, which keeps "-h" apart from the network option "-H".
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// UTF-8 copies of the wide arguments; false when one does not convert.
bool NarrowArguments(int argc, wchar_t** wargv, char** argv, char* storage, size_t size) {
    size_t used = 0;
    for (int i = 0; i < argc; ++i) {
        // A length of -1 converts the terminator too, and the result counts it, so the copies lie
        // back to back, each terminated: "ab" at offset 0 puts the next argument at 3.
        const int length = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, storage + used,
                                               static_cast<int>(size - used), nullptr, nullptr);
        if (length == 0) {
            return false;
        }
        argv[i] = storage + used;
        used += static_cast<size_t>(length);
    }
    return true;
}

// Removes "--machine FILE" wherever it stands and makes FILE the description the modules load.
int TakeMachineOption(const Session& s, int* argc, char** argv, wchar_t** wargv) {
    // Both arrays are compacted in place and in step, so argv[i] and wargv[i] stay the same
    // argument. From "tqvexa --machine a.txt info" the entries "tqvexa" and "info" remain and the
    // count becomes 2. On failure the count is unchanged while entries may already have moved, so
    // the caller has to give up.
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--machine") != 0) {
            argv[kept] = argv[i];
            wargv[kept++] = wargv[i];
            continue;
        }
        if (i + 1 == *argc) {
            PrintText(s.err, "tqvexa: --machine needs a file name\n");
            return kExitUsage;
        }
        wchar_t full[tqvemu::kWidePathChars];
        // The path comes from the wide argument, so it does not depend on the UTF-8 copy, and it
        // is made absolute before it goes into the environment. The increment steps over the
        // value, so argv[i] in the message below is the file name. When the option is repeated,
        // the last one wins.
        const DWORD length = GetFullPathNameW(wargv[++i], tqvemu::kWidePathChars, full, nullptr);
        // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too
        // small, so a result at or above the buffer size is a refusal too.
        if (length == 0 || length >= tqvemu::kWidePathChars ||
            !SetEnvironmentVariableW(L"" TQVM_MACHINE_VARIABLE, full)) {
            Print(s.err, "tqvexa: --machine %s: unusable path\n", argv[i]);
            return kExitUsage;
        }
    }
    *argc = kept;
    return kExitOk;
}

// Removes "--json" wherever it stands.
void TakeJsonOption(int* argc, char** argv, wchar_t** wargv) {
    // Compacts both arrays as TakeMachineOption does; every occurrence is dropped, so repeating
    // the option does no harm.
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--json") != 0) {
            argv[kept] = argv[i];
            wargv[kept++] = wargv[i];
        }
    }
    *argc = kept;
}

// The checks the modules make, repeated here to say precisely what is wrong.
int CheckMachine(const Session& s, tqvemu::LoadedMachine* machine) {
    char message[tqvemu::kMessageBytes];
    if (tqvemu::LoadMachineFromEnvironment(machine, message, sizeof message) != BLS_OK) {
        Print(s.err, "tqvexa: cannot emulate the machine: %s\n", message);
        return kExitUnavailable;
    }
    if (tqvemu::CheckStateFile(*machine, message, sizeof message) != BLS_OK) {
        Print(s.err,
              "tqvexa: the controller state cannot be used: %s\n"
              "tqvexa: delete the state file to reset the emulated controller\n",
              message);
        tqvemu::FreeMachine(machine);
        return kExitUnavailable;
    }
    return kExitOk;
}

// A command that can check its arguments alone does so first, so that a wrong command line is
// a usage error even when the machine description or state is broken.
int CheckArguments(const Session& s, const Command& command, int argc, char** argv) {
    if (!command.checksArguments) {
        return kExitOk;
    }
    // The check works on a copy, so the real session keeps its json pointer and handle. The copy
    // shares the sinks, so a usage message still reaches the user. A command that does not support
    // this is passed as correct and checks its arguments in the real run.
    Session check = s;
    check.checkOnly = true;
    check.json = nullptr; // the check adds nothing to the document
    check.handle = TQVEXA_INVALID_HANDLE;
    return command.run(check, argc, argv);
}

// The wait line names a network controller's host.
void StartWaitLine(const Session& s) {
    const tqvemu::MachineDescription& d = s.machine->description;
    char what[96];
    // Gives "waiting for the controller at HOST" for a network controller and stops after
    // "controller" otherwise; a host too long for the buffer is cut short.
    std::snprintf(what, sizeof what, "waiting for the controller%s%s",
                  d.networkController != 0 ? " at " : "",
                  d.networkController != 0 ? d.networkHost : "");
    // The line is drawn on standard error directly and not through s.err, which in a --json run
    // collects the messages of the final object.
    StartControllerWatch(StandardErrorSink(), SystemClock(), ProgressWanted(s.json != nullptr),
                         what);
}

// The order matters: arguments are checked before the machine is loaded, StartWaitLine reads
// s.machine, and the watcher has to run before the first Watched call, because a ControllerCall
// made without it does nothing. Each way out after the load stops the watcher if it was started
// and frees the machine.
int RunCommand(Session& s, const Command& command, int argc, char** argv) {
    // Static, so that the session's pointer to it does not refer to this function's stack.
    static tqvemu::LoadedMachine machine;
    int exitCode = CheckArguments(s, command, argc, argv);
    if (exitCode != kExitOk) {
        return exitCode;
    }
    exitCode = CheckMachine(s, &machine);
    if (exitCode != kExitOk) {
        return exitCode;
    }
    s.machine = &machine;
    StartWaitLine(s);
    s.handle = Watched([] { return ZYROpen(1, 1); });
    if (s.handle == TQVEXA_INVALID_HANDLE) {
        // The watcher ends before the message is printed, so no wait line can be drawn into it.
        StopControllerWatch();
        PrintText(s.err,
                  "tqvexa: the management interface could not be opened (tqvexa32.dll or its "
                  "hardware modules are missing or refused the machine)\n");
        tqvemu::FreeMachine(&machine);
        return kExitUnavailable;
    }
    s.family = DetectServedFamily(s.handle);
    exitCode = command.run(s, argc, argv);
    // The interface is closed whatever the command returned, and the result of the close is
    // dropped: the exit code is the command's own. The machine is freed last, after the handle and
    // the watcher are gone.
    Watched([&s] { return ZYRClose(s.handle); });
    StopControllerWatch();
    tqvemu::FreeMachine(&machine);
    return exitCode;
}

int RunLine(Session& s, int argc, char** argv, wchar_t** wargv) {
    // Both option passes shrink argc and the arrays, so that afterwards argv[1] is the command
    // wherever the options stood.
    int exitCode = TakeMachineOption(s, &argc, argv, wargv);
    if (exitCode == kExitOk) {
        exitCode = TakeNetworkOptions(s, &argc, argv, wargv);
    }
    if (exitCode != kExitOk) {
        return exitCode;
    }
    if (argc < 2) {
        // In a --json run the overview would be split into dozens of error messages, so a single
        // line is given instead.
        if (s.json != nullptr) {
            PrintText(s.err, "tqvexa: no command given; see 'tqvexa --help'\n");
            return kExitUsage;
        }
        PrintOverview(s.err);
        return kExitUsage;
    }
    if (IsHelp(argv[1])) {
        // The document has to be begun even for help: FinishJsonRun writes one only when it was,
        // and puts the collected overview into its "text" member.
        BeginJson(s, "help");
        PrintOverview(s.out);
        return kExitOk;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        BeginJson(s, "version");
        if (s.json != nullptr) {
            s.json->Member("version", kVersion);
        } else {
            Print(s.out, "tqvexa %s\n", kVersion);
        }
        return kExitOk;
    }
    const Command* support = FindSupportCommand(argv[1]);
    // Which of the two lookups matched also decides below how the command is run; only RunCommand
    // loads a machine and opens the interface here.
    const Command* command = support != nullptr ? support : FindCommand(argv[1]);
    if (command == nullptr) {
        Print(s.err, "tqvexa: unknown command '%s'; see 'tqvexa --help'\n", argv[1]);
        return kExitUsage;
    }
    // Opened before the scan for --help, so that a command's help text also gets a document in a
    // --json run.
    BeginJson(s, command->name);
    // A help option anywhere after the command wins, even beside wrong arguments, since nothing
    // has been checked or opened yet.
    for (int i = 2; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            PrintText(s.out, command->help);
            return kExitOk;
        }
    }
    // The program and command names are dropped: for "tqvexa sel add 0x12 0 3" the command
    // receives "add 0x12 0 3" and a count of 4.
    exitCode = support != nullptr ? RunSupportCommand(s, *command, argc - 2, argv + 2)
                                  : RunCommand(s, *command, argc - 2, argv + 2);
    RemoveNetworkDescription();
    return exitCode;
}

// The narrowed arguments without "--json", then the line run; the exit code.
int RunArguments(Session& s, int argc, wchar_t** wargv) {
    // The argument pointers refer into storage for the whole run; being static, the 64 KB buffer
    // also stays off the stack.
    static char* argv[kMaxArgs];
    static char storage[64 * 1024];
    // NarrowArguments fills argv without knowing its size, so the count is checked first. The
    // program name takes one of the 128 places, hence 127 in the message; options removed later
    // count as well.
    if (argc > kMaxArgs) {
        Print(s.err, "tqvexa: more than %d arguments; see 'tqvexa --help'\n", kMaxArgs - 1);
        return kExitUsage;
    }
    if (!NarrowArguments(argc, wargv, argv, storage, sizeof storage)) {
        PrintText(s.err, "tqvexa: the command line is too long or not valid text\n");
        return kExitUsage;
    }
    TakeJsonOption(&argc, argv, wargv);
    return RunLine(s, argc, argv, wargv);
}

int Main(int argc, wchar_t** wargv) {
    Session s = {};
    s.out = {WriteOut, nullptr};
    s.err = {WriteErr, nullptr};
    // Whole pages, not a write per line: a large table prints in a fraction of the time.
    static char outputBuffer[64 * 1024];
    // The buffer has to be set before anything is printed and must stay valid as long as the
    // stream uses it, which is why it is static.
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // Known before the arguments are checked, so that even their refusal comes as JSON.
    bool json = false;
    // The wide arguments are searched because narrowing them can itself fail, and that refusal
    // must come as JSON too. The test matches the one in TakeJsonOption, so the mode and the
    // removal of the option agree.
    for (int i = 1; i < argc; ++i) {
        json = json || std::wcscmp(wargv[i], L"--json") == 0;
    }
    if (json) {
        // From here on the run only collects. The real writers come back for FinishJsonRun, which
        // sends the finished JSON through the same control byte filter as plain output.
        s.out = OutputCollector(&TheJsonRun());
        s.err = ErrorCollector(&TheJsonRun());
        s.json = &TheJsonRun().document;
    }
    const int exitCode = RunArguments(s, argc, wargv);
    if (json) {
        FinishJsonRun(&TheJsonRun(), exitCode, {WriteOut, nullptr}, {WriteErr, nullptr});
    }
    std::fflush(stdout);
    return exitCode;
}

} // namespace
} // namespace tqvtool

int wmain(int argc, wchar_t** argv) {
    return tqvtool::Main(argc, argv);
}
