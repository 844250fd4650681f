// tqvexa ini get|set|list: INI files through the support library, under each file's lock.
#include "brenlib/brenlib.h"
#include "tools/support_commands.h"

#include <cstring>
#include <string>

namespace tqvtool {
namespace {

// Reads, writes and lists INI values for the command line. RunIni turns the file name into a path
// and hands the arguments after it to Get, Set or List. Reads go through ReadAll, which leaves a
// string as large as its buffer, so its users take the text only up to a zero byte. A listing is
// the same read with a null key, and ForEachName walks the names it yields. Get and List write to
// s.json when it is set and to s.out otherwise; failed reads become messages in Missing.
constexpr uint16_t kWait = 1;
constexpr uint32_t kFirstSize = 8193; // the longest string value and its terminator
constexpr size_t kPathBytes = 520;    // a path of 260 characters, in the ANSI code page

// BLIniRead into a buffer that grows as the library asks; the status.
BLStatus ReadAll(const char* section, const char* key, const char* path, std::string* out) {
    uint32_t size = kFirstSize;
    for (;;) {
        // Refilled with zeros on each round, so nothing of a failed attempt stays behind. The
        // string keeps the buffer's size, not the text's.
        out->assign(size, '\0');
        uint32_t used = size;
        const BLStatus status =
            BLIniRead(section, key, out->data(), &used, nullptr, 0, path, kWait);
        // Another round needs a size larger than the last: 8193 offered and 9000 asked for gives a
        // second call with 9000. Without the used <= size test, a status that asks for no more
        // room would repeat the same call forever.
        if (status != BLS_BUFFER_TOO_SMALL || used <= size) {
            return status;
        }
        size = used;
    }
}

// The names of a zero-separated list ended by an empty name.
template <typename Each> void ForEachName(const std::string& list, Each each) {
    // For "a", "bc" and the empty name, the pointer stands at offsets 0, 2 and 5 and stops there.
    // If the last name fills the string to its end, the terminator behind c_str() stops the walk
    // instead.
    for (const char* name = list.c_str(); *name != '\0'; name += std::strlen(name) + 1) {
        each(name);
    }
}

// Turns a failed read into a message and returns what Fail returns. Section and key are printed
// with %s, so callers pass "" rather than null where they have none.
int Missing(const Session& s, BLStatus status, const char* path, const char* section,
            const char* key) {
    switch (status) {
    case BLS_OPEN_FAILED:
    case BLS_NOT_FOUND:
        return Fail(s, "%s: no such file", path);
    case BLS_NO_SECTION:
        return Fail(s, "%s: no section [%s]", path, section);
    case BLS_NO_KEY:
        return Fail(s, "%s: no key '%s' in [%s]", path, key, section);
    default: {
        char text[64];
        return Fail(s, "%s: %s", path, StatusText(status, text, sizeof text));
    }
    }
}

// The members every ini document starts with.
void WriteTarget(JsonWriter& w, const char* operation, const char* path, const char* section) {
    w.Member("operation", operation);
    AnsiMember(w, "file", path);
    // Null when a listing covers the whole file; the member is then left out.
    if (section != nullptr) {
        w.Member("section", section);
    }
}

void WriteValue(JsonWriter& w, const char* key, const std::string& value) {
    w.Member("key", key);
    w.Key("value");
    // Passed as a C string because a value from ReadAll carries zero padding up to at least 8193
    // bytes.
    w.String(value.c_str());
}

int Get(const Session& s, const char* path, int argc, char** argv) {
    // FILE has already been taken off by RunIni, so SECTION and KEY are the two that remain.
    if (argc != 2) {
        return UsageError(s, "ini", "ini get needs FILE SECTION KEY");
    }
    std::string value;
    const BLStatus status = ReadAll(argv[0], argv[1], path, &value);
    if (status != BLS_OK) {
        return Missing(s, status, path, argv[0], argv[1]);
    }
    if (s.json != nullptr) {
        WriteTarget(*s.json, "get", path, argv[0]);
        WriteValue(*s.json, argv[1], value);
    } else {
        Print(s.out, "%s\n", value.c_str());
    }
    return kExitOk;
}

int Set(const Session& s, const char* path, int argc, char** argv) {
    if (argc != 3) {
        return UsageError(s, "ini", "ini set needs FILE SECTION KEY VALUE");
    }
    // The terminator counts as part of the value: "abc" is written with size 4, an empty value
    // with size 1.
    const uint32_t size = static_cast<uint32_t>(std::strlen(argv[2]) + 1);
    const BLStatus status = BLIniWrite(argv[0], argv[1], argv[2], size, path, kWait);
    if (status != BLS_OK) {
        char text[64];
        return Fail(s, "%s: the value could not be written: %s", path,
                    StatusText(status, text, sizeof text));
    }
    if (s.json != nullptr) {
        WriteTarget(*s.json, "set", path, argv[0]);
        WriteValue(*s.json, argv[1], argv[2]);
    }
    return kExitOk;
}

int List(const Session& s, const char* path, int argc, char** argv) {
    if (argc > 1) {
        return UsageError(s, "ini", "ini list needs FILE [SECTION]");
    }
    // No section means a list of the file's sections; with one, its keys are listed along with
    // their values.
    const char* section = argc == 1 ? argv[0] : nullptr;
    std::string names;
    BLStatus status = ReadAll(section, nullptr, path, &names);
    if (status != BLS_OK) {
        return Missing(s, status, path, section != nullptr ? section : "", "");
    }
    JsonWriter* json = s.json;
    if (json != nullptr) {
        WriteTarget(*json, "list", path, section);
        json->Key(section == nullptr ? "sections" : "keys");
        json->BeginArray();
    }
    const auto printSection = [&](const char* name) {
        if (json != nullptr) {
            json->String(name);
        } else {
            Print(s.out, "[%s]\n", name);
        }
    };
    const auto printKey = [&](const char* key) {
        std::string value;
        // ForEachName cannot be stopped early, so once a read has failed the remaining keys are
        // passed over here. The lambda shares status with List, which reports the failure after
        // the walk.
        if (status != BLS_OK) {
            return;
        }
        status = ReadAll(section, key, path, &value);
        if (json != nullptr) {
            json->BeginObject();
            WriteValue(*json, key, value);
            json->EndObject();
        } else {
            Print(s.out, "%s=%s\n", key, value.c_str());
        }
    };
    if (section == nullptr) {
        ForEachName(names, printSection);
    } else {
        ForEachName(names, printKey);
    }
    if (json != nullptr) {
        json->EndArray();
    }
    // Only printKey can change status after the first read, and it runs only with a section, so
    // section is not null when Missing gets it.
    return status == BLS_OK ? kExitOk : Missing(s, status, path, section, "");
}

} // namespace

int RunIni(Session& s, int argc, char** argv) {
    if (argc < 2) {
        return UsageError(s, "ini", "ini needs get, set or list and a file");
    }
    char path[kPathBytes];
    // The path is converted before the verb is looked at, so an unusable file name is reported
    // even if the verb is unknown too.
    if (!SupportPath(argv[1], path, sizeof path)) {
        return UsageError(s, "ini", "ini: unusable file name '%s'", argv[1]);
    }
    if (std::strcmp(argv[0], "get") == 0) {
        return Get(s, path, argc - 2, argv + 2);
    }
    if (std::strcmp(argv[0], "set") == 0) {
        return Set(s, path, argc - 2, argv + 2);
    }
    if (std::strcmp(argv[0], "list") == 0) {
        return List(s, path, argc - 2, argv + 2);
    }
    return UsageError(s, "ini", "unknown ini command '%s'", argv[0]);
}

} // namespace tqvtool
