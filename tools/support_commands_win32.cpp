// The table of the support-library commands and what they share.
#include "tools/support_commands.h"

#include "brenlib/brenlib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tqvtool {
namespace {

// Routes the support-library commands and converts text on its way to and from the ANSI code page.
// A name is looked up in a constant table that pairs it with help text and a handler, and the
// handler then runs between BLStartup and BLShutdown, so it finds the library started and need not
// manage it. The conversion and status helpers keep no state between calls; they write into a
// buffer or JSON writer the caller passes.
const Command kSupportCommands[] = {
    {"paths", "the product install paths and log files as the library resolves them",
     "Usage: tqvexa paths\n\n"
     "Shows, for each product of the suite, the install path and the INI, log and other roots the\n"
     "support library resolves from the environment and the registry, and the paths of the text\n"
     "and XML logs. A path the table holds whose folder no longer exists is shown as missing.\n",
     RunPaths},
    {"log", "log show [--xml] [--backup] | write ... | clear [--text] [--xml]",
     "Usage: tqvexa log show [--xml] [--backup]\n"
     "       tqvexa log write [--os] [--text] [--xml] [--type TYPE] [--category N] [--id N]\n"
     "                        [--source NAME] DESCRIPTION...\n"
     "       tqvexa log clear [--text] [--xml]\n\n"
     "The support library's event logs. 'show' prints the text log (or with --xml the XML log)\n"
     "as text, with --backup its backup. 'write' records one event in the operating system's\n"
     "event log, the text log and the XML log (or those named): TYPE is error, warning,\n"
     "information (the default), success, audit-success or audit-failure; category 1 to 6\n"
     "(default 1), event id (default 0), source (default tqvexa). 'clear' deletes the logs (both\n"
     "unless one is named) and starts each again with a \"Log was cleared\" entry.\n",
     RunEventLog},
    {"ini", "ini get FILE SECTION KEY | set FILE SECTION KEY VALUE | list FILE [SECTION]",
     "Usage: tqvexa ini get FILE SECTION KEY\n"
     "       tqvexa ini set FILE SECTION KEY VALUE\n"
     "       tqvexa ini list FILE [SECTION]\n\n"
     "Reads and writes INI files through the support library, under the file's cross-process\n"
     "lock. 'list' names the sections, or a section's keys with their values. The exit status is\n"
     "1 when the file, section or key does not exist.\n",
     RunIni},
    {"devices", "devices [--table FILE] VENDOR DEVICE [SUBVENDOR SUBDEVICE]: device names",
     "Usage: tqvexa devices [--table FILE] VENDOR DEVICE [SUBVENDOR SUBDEVICE]\n\n"
     "Looks the PCI vendor and device (and subsystem) identifiers up in a device-name table file\n"
     "(TAB-separated V, D, O and S records; devices.tab beside tqvexa.exe unless --table names\n"
     "one) and prints the names. The exit status is 1 when a name is not in the table.\n",
     RunDevices},
};

} // namespace

// The match is exact and case-sensitive, so "INI" finds nothing and gives null. A pointer that is
// returned refers to the constant table and stays valid for the whole run.
const Command* FindSupportCommand(const char* name) {
    for (const Command& c : kSupportCommands) {
        if (std::strcmp(c.name, name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

void PrintSupportCommands(const TextSink& sink) {
    for (const Command& c : kSupportCommands) {
        Print(sink, "  %-13s %s\n", c.name, c.synopsis);
    }
}

int RunSupportCommand(Session& s, const Command& command, int argc, char** argv) {
    // Only a return of 1 counts as started. On any other value the handler does not run and
    // BLShutdown is not called, which keeps the two calls paired.
    if (BLStartup() != 1) {
        Fail(s, "the support library could not be started");
        return kExitUnavailable;
    }
    const int exitCode = command.run(s, argc, argv);
    BLShutdown();
    return exitCode;
}

// Makes an absolute ANSI path from a UTF-8 argument; size counts the terminator too. After a false
// return the contents of path must not be used.
bool SupportPath(const char* argument, char* path, size_t size) {
    wchar_t wide[MAX_PATH];
    wchar_t full[MAX_PATH];
    // The flag makes malformed UTF-8 fail instead of being replaced, and an argument too long for
    // the buffer fails here as well.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, wide, MAX_PATH) == 0) {
        return false;
    }
    const DWORD length = GetFullPathNameW(wide, MAX_PATH, full, nullptr);
    // On success the length excludes the terminator, so 259 is the longest that fits; a buffer
    // that is too small returns the size needed instead.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // Set when a character has no ANSI equivalent. Such a path is refused, since the substituted
    // character would name a different file.
    BOOL lossy = FALSE;
    const int converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, full, -1, path,
                                              static_cast<int>(size), nullptr, &lossy);
    return converted != 0 && !lossy;
}

void AnsiMember(JsonWriter& w, const char* name, const char* text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The count includes the terminator because the input length is -1: "ab" gives 3 units.
    // Passing c_str() on later drops it again.
    std::wstring wide(units > 0 ? static_cast<size_t>(units) : 0u, L'\0');
    if (units <= 0 || MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units) == 0) {
        w.Member(name, text); // the writer replaces what is not UTF-8
        return;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? static_cast<size_t>(bytes) : 0u, '\0');
    if (bytes <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), bytes, nullptr,
                                          nullptr) == 0) {
        w.Member(name, text);
        return;
    }
    w.Member(name, utf8.c_str());
}

// Returns the caller's buffer, so the text lives only as long as that does. A status without a
// name reads like "status (5)".
const char* StatusText(BLStatus status, char* buffer, size_t size) {
    const char* name = BLStatusName(status);
    std::snprintf(buffer, size, "%s (%ld)", name != nullptr ? name : "status",
                  static_cast<long>(status));
    return buffer;
}

} // namespace tqvtool
