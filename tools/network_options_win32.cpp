/*
 * Turns the network options before the command into a temporary machine description and points the
 * process environment at it. TakeNetworkOptions gathers the option texts, closes the gap they
 * leave in the arguments and passes them to WriteDescription, which has NetworkKeys check them
 * before any file is touched. The keys go after the text from BaseDescription, which must be read
 * while TQVM_MACHINE_VARIABLE still names the user's own machine. g_written carries the new file's
 * path to RemoveNetworkDescription, which deletes the file at the end.
 */
#include "tools/network_options.h"
#include "refmodules/modules/file_io.h"
#include "refmodules/modules/paths.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace tqvtool {
namespace {

constexpr size_t kMaxText = 64;

// Option texts as typed, pointing into argv and wargv without a copy; null means the option was
// absent. A repeated option overwrites the earlier value, so the last one counts.
struct ShortForm {
    const char* host = nullptr;
    const char* user = nullptr;
    // Wide, because it goes to GetFullPathNameW as the user gave it.
    const wchar_t* passwordFile = nullptr;
    bool fromEnvironment = false;
    const char* privilege = nullptr;
    const char* suite = nullptr;
    const char* port = nullptr;
};

// Set once by TakeNetworkOptions: the description written for -H.
wchar_t g_written[tqvemu::kWidePathChars];

// NetworkKeys writes the host without quotes, so a blank, a line break or '=' must not get
// through. Colons and brackets are let in for IPv6 literals such as [::1]. An empty text and one
// of 65 characters are both refused.
bool HostText(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > kMaxText) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // isalnum is undefined for a negative char, hence the cast.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) == 0 && std::strchr(".-_:[]", c) == nullptr) {
            return false;
        }
    }
    return true;
}

// Printable ASCII without the quote that would end the description's value.
bool QuotableText(const char* text, size_t maximum) {
    const size_t length = std::strlen(text);
    if (length > maximum) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (text[i] < 0x20 || text[i] > 0x7E || text[i] == '"') {
            return false;
        }
    }
    return true;
}

// Ignores case but returns the table's own spelling, so "-L Operator" is written as "operator".
// Null means an unknown level.
const char* PrivilegeKey(const char* name) {
    static const char* const kNames[] = {"user", "operator", "administrator"};
    for (const char* known : kNames) {
        if (_stricmp(name, known) == 0) {
            return known;
        }
    }
    return nullptr;
}

int Usage(const Session& s, const char* what, const char* value) {
    Print(s.err, "tqvexa: %s '%s'; see 'tqvexa --help'\n", what, value);
    return kExitUsage;
}

// Checks every value and writes the description's network keys.
int NetworkKeys(const Session& s, const ShortForm& f, std::string* keys) {
    // f.host must not be null here; TakeNetworkOptions makes sure of it. The keys start with a
    // line break so that the section header gets its own line even if the base text ends without
    // one.
    if (!HostText(f.host)) {
        return Usage(s, "bad host name for -H", f.host);
    }
    *keys = "\n[controller]\ntransport = network\n[network]\nhost = ";
    *keys += f.host;
    // Each optional key brings its own leading line break, and the last line is closed once at the
    // end.
    if (f.user != nullptr) {
        if (!QuotableText(f.user, 16)) {
            return Usage(s, "bad user name for -U (at most 16 printable characters)", f.user);
        }
        *keys += std::string("\nuser = \"") + f.user + "\"";
    }
    if (f.privilege != nullptr) {
        const char* key = PrivilegeKey(f.privilege);
        if (key == nullptr) {
            return Usage(s, "bad privilege level for -L (USER, OPERATOR or ADMINISTRATOR)",
                         f.privilege);
        }
        *keys += std::string("\nprivilege = ") + key;
    }
    uint64_t number = 0;
    if (f.suite != nullptr) {
        // The parsed number is written back in decimal, so "-C 0x11" becomes "cipher_suite = 17".
        if (!ArgNumber(f.suite, 0xFF, &number) || (number != 3 && number != 17)) {
            return Usage(s,
                         "cipher suite for -C must be 3 or 17 (suite 0, without authentication, "
                         "only in a machine description that allows it)",
                         f.suite);
        }
        *keys += "\ncipher_suite = " + std::to_string(number);
    }
    if (f.port != nullptr) {
        // The maximum only bounds the port from above, so zero is ruled out separately.
        if (!ArgNumber(f.port, 0xFFFF, &number) || number == 0) {
            return Usage(s, "bad port for -p", f.port);
        }
        *keys += "\nport = " + std::to_string(number);
    }
    // The path is made absolute so that the entry does not depend on the directory it is later
    // read from. Only the path enters the description, not the password.
    if (f.passwordFile != nullptr) {
        wchar_t full[tqvemu::kWidePathChars];
        char path[tqvemu::kWidePathChars * 3];
        const DWORD length =
            GetFullPathNameW(f.passwordFile, tqvemu::kWidePathChars, full, nullptr);
        tqvemu::PathText(full, path, sizeof path);
        if (length == 0 || length >= tqvemu::kWidePathChars || !QuotableText(path, 1023)) {
            Print(s.err, "tqvexa: -f: unusable path\n");
            return kExitUsage;
        }
        *keys += std::string("\npassword_file = \"") + path + "\"";
    }
    // -E (or no password option at all) reads IPMI_PASSWORD, as ipmitool does.
    *keys += "\n";
    return kExitOk;
}

// The description the network keys are added to: the one named, else the default machine.
bool BaseDescription(const Session& s, std::string* text, wchar_t* named) {
    // An empty name tells KeepStatePath later that the default machine is in use.
    named[0] = L'\0';
    if (!tqvemu::PathFromEnvironment(L"" TQVM_MACHINE_VARIABLE, named, tqvemu::kWidePathChars)) {
        *text = tqvemu::DefaultMachineText();
        return true;
    }
    char* bytes = nullptr;
    size_t length = 0;
    const tqvemu::FileRead read =
        tqvemu::ReadWholeFile(named, tqvemu::kMaxFileBytes, &bytes, &length);
    // The message is printed here, so the caller only has to choose the exit code.
    if (read != tqvemu::FileRead::Ok) {
        char path[tqvemu::kWidePathChars * 3];
        tqvemu::PathText(named, path, sizeof path);
        Print(s.err, "tqvexa: cannot emulate the machine: %s: %s\n", path,
              tqvemu::FileReadText(read));
        return false;
    }
    // The string takes a copy, after which the buffer from ReadWholeFile is given back with
    // BLMemFree.
    text->assign(bytes, length);
    BLMemFree(bytes);
    return true;
}

// The state stays where the named (or default) machine keeps it, not beside the temporary file.
bool KeepStatePath(const wchar_t* named) {
    wchar_t state[tqvemu::kWidePathChars];
    // A state path that is already set wins and stays unchanged.
    if (tqvemu::PathFromEnvironment(L"" TQVM_STATE_VARIABLE, state, tqvemu::kWidePathChars)) {
        return true;
    }
    const bool chosen =
        named[0] != L'\0' ? tqvemu::PathWithSuffix(named, L".state", state, tqvemu::kWidePathChars)
                          : tqvemu::DefaultStatePath(state, tqvemu::kWidePathChars);
    return chosen && SetEnvironmentVariableW(L"" TQVM_STATE_VARIABLE, state);
}

int WriteDescription(const Session& s, const ShortForm& f) {
    std::string keys;
    // Checked first, so that a usage error leaves neither a file nor a changed environment behind.
    int exitCode = NetworkKeys(s, f, &keys);
    if (exitCode != kExitOk) {
        return exitCode;
    }
    std::string text;
    wchar_t named[tqvemu::kWidePathChars];
    if (!BaseDescription(s, &text, named)) {
        return kExitUnavailable;
    }
    text += keys;
    wchar_t directory[MAX_PATH + 1];
    // GetTempPathW returns a path ending in a backslash, so the format below adds no separator.
    // The process id keeps tools running at the same time from sharing a file.
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    const int written =
        length == 0 ? -1
                    : std::swprintf(g_written, tqvemu::kWidePathChars, L"%lstqvexa-%lu.machine",
                                    directory, static_cast<unsigned long>(GetCurrentProcessId()));
    // The conditions run in order and stop at the first failure. The machine variable is switched
    // last, once the file it will name has been written in full.
    if (written < 0 || !KeepStatePath(named) ||
        !tqvemu::ReplaceFileContents(g_written, text.data(), text.size()) ||
        !SetEnvironmentVariableW(L"" TQVM_MACHINE_VARIABLE, g_written)) {
        g_written[0] = L'\0';
        PrintText(s.err, "tqvexa: the network machine description cannot be written\n");
        return kExitUnavailable;
    }
    return kExitOk;
}

// The value of an option that takes one, or null for another argument.
const char** ValueSlot(ShortForm* f, const char* option) {
    // -f and -E have no slot: one stores a wide string and the other takes no value, so
    // TakeNetworkOptions handles both itself.
    if (std::strcmp(option, "-H") == 0) {
        return &f->host;
    }
    if (std::strcmp(option, "-U") == 0) {
        return &f->user;
    }
    if (std::strcmp(option, "-L") == 0) {
        return &f->privilege;
    }
    if (std::strcmp(option, "-C") == 0) {
        return &f->suite;
    }
    if (std::strcmp(option, "-p") == 0) {
        return &f->port;
    }
    return nullptr;
}

} // namespace

// argv and wargv must be the same arguments in the same order, since one index serves both.
// Scanning stops at the first argument it does not know, so a -H after the command is left for the
// command.
int TakeNetworkOptions(const Session& s, int* argc, char** argv, wchar_t** wargv) {
    ShortForm f;
    bool any = false;
    int i = 1;
    for (; i < *argc; ++i) {
        const char* option = argv[i];
        const char** slot = ValueSlot(&f, option);
        const bool isFile = std::strcmp(option, "-f") == 0;
        if (std::strcmp(option, "-E") == 0) {
            f.fromEnvironment = any = true;
            continue;
        }
        if (slot == nullptr && !isFile) {
            break; // the command, or an option of the tool's own
        }
        if (i + 1 == *argc) {
            Print(s.err, "tqvexa: %s needs a value; see 'tqvexa --help'\n", option);
            return kExitUsage;
        }
        // Steps onto the value, so that the loop does not read it as an option in the next round.
        ++i;
        if (isFile) {
            f.passwordFile = wargv[i];
        } else {
            *slot = argv[i];
        }
        any = true;
    }
    // Drop what was taken: the command moves up to argv[1].
    const int taken = i - 1;
    // For "tqvexa -H bmc -p 623 sel list", i stops at 5 and taken is 4: "sel" moves from argv[5]
    // to argv[1], and argc drops from 7 to 3. argv[0] stays in place.
    for (int j = i; j < *argc; ++j) {
        argv[j - taken] = argv[j];
        wargv[j - taken] = wargv[j];
    }
    *argc -= taken;
    // Without network options taken is 0, so the arguments and the environment are as they were.
    if (!any) {
        return kExitOk;
    }
    if (f.host == nullptr) {
        PrintText(s.err, "tqvexa: -U, -E, -f, -L, -C and -p need -H HOST; see 'tqvexa --help'\n");
        return kExitUsage;
    }
    return WriteDescription(s, f);
}

void RemoveNetworkDescription() {
    // An empty path means there is nothing to delete; clearing it afterwards makes a second call
    // harmless.
    if (g_written[0] != L'\0') {
        DeleteFileW(g_written);
        g_written[0] = L'\0';
    }
}

bool PendingNetworkFailure(char* text, size_t size) {
    // On success the call returns the length without the terminator; if the buffer is too small,
    // it returns the size needed with it. With size 512, a text of 511 characters returns 511 and
    // is accepted, while one of 512 returns 513 and counts as no reason. An unset variable returns
    // 0.
    const DWORD length =
        GetEnvironmentVariableA(TQVM_NETWORK_STATUS_VARIABLE, text, static_cast<DWORD>(size));
    return length != 0 && length < size;
}

} // namespace tqvtool
