// tqvexa log show|write|clear: the support library's event logs (the OS event log, the text log
// tqsys32.log and the XML log tqsys32.xml), for administrators who troubleshoot.
#include "brenlib/brenlib.h"
#include "tools/support_commands.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tqvtool {
namespace {

// Shows, writes and clears the support library's logs. RunEventLog picks ShowLog, WriteLog or
// ClearLog by the first word and hands over the remaining arguments. ShowLog finds the log's path,
// reads the whole file, then converts the UTF-16 text log or walks the LogEntry elements of the
// XML log. WriteLog and ClearLog take their targets one at a time and carry on after a failure, so
// one log that refuses does not hold up the others. With s.json set, results go out as JSON
// members instead of text.
constexpr uint32_t kTextHeaderBytes = 256; // byte-order mark and the "do not remove" block
constexpr const char kDefaultSource[] = "tqvexa";

struct EventType {
    const char* name;
    uint16_t type;
};
// The names that --type accepts, compared exactly, so "Error" is unknown.
constexpr EventType kTypes[] = {{"error", BL_EVENT_ERROR},
                                {"warning", BL_EVENT_WARNING},
                                {"information", BL_EVENT_INFORMATION},
                                {"success", BL_EVENT_SUCCESS},
                                {"audit-success", BL_EVENT_AUDIT_SUCCESS},
                                {"audit-failure", BL_EVENT_AUDIT_FAILURE}};

// The logs' names in JSON documents.
const char* TargetKey(uint8_t target) {
    // Expects a single target bit, not a mask: whatever is neither the OS log nor the text log
    // comes out as "xml".
    return target == BL_LOG_OS ? "os" : target == BL_LOG_TEXT ? "text" : "xml";
}

// "logs": ["os", "text", ...] for the targets of the mask.
void WriteTargets(JsonWriter& w, uint8_t targets) {
    w.Key("logs");
    w.BeginArray();
    // The fixed order here decides the array's order, so "--xml --os" still gives ["os", "xml"].
    for (uint8_t target : {BL_LOG_OS, BL_LOG_TEXT, BL_LOG_XML}) {
        if ((targets & target) != 0) {
            w.String(TargetKey(target));
        }
    }
    w.EndArray();
}

const char* TargetName(uint8_t target) {
    switch (target) {
    case BL_LOG_OS:
        return "the operating system's event log";
    case BL_LOG_TEXT:
        return "the text log";
    default:
        return "the XML log";
    }
}

bool ReadWholeFile(const char* path, std::string* bytes) {
    // Binary mode matters: text mode on Windows would alter line ends and could stop early inside
    // UTF-16 data.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    char chunk[16384];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        // Bytes are added to what the string already holds, so callers pass an empty one.
        bytes->append(chunk, n);
    }
    std::fclose(file);
    return true;
}

// The log's (or its backup's) path; false with the message given.
bool LogFilePath(const Session& s, uint8_t target, bool backup, char* path, uint32_t size) {
    // The size is this function's own copy, so what the library writes back to it does not reach
    // the caller.
    const BLStatus status =
        backup ? BLGetLogBackupPath(target, path, &size) : BLGetLogPath(target, path, &size);
    if (status != BLS_OK) {
        char text[64];
        Fail(s, "%s has no place: the log root is not known (%s); see 'tqvexa paths'",
             TargetName(target), StatusText(status, text, sizeof text));
        return false;
    }
    return true;
}

// The text log's UTF-16 lines as UTF-8, without its header block and with '\n' line ends.
std::string TextLogAsUtf8(const std::string& bytes) {
    size_t start = 0;
    // The header is skipped only after the bytes FF FE, the UTF-16 little-endian mark. With the
    // mark, a 1000-byte file starts at 256 and a 100-byte one at 2; without it, reading starts at
    // 0.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        start = bytes.size() >= kTextHeaderBytes ? kTextHeaderBytes : 2;
    }
    // The division drops an odd last byte: 1001 bytes from 256 on give 372 units.
    const int units = static_cast<int>((bytes.size() - start) / 2);
    std::string text;
    // WideCharToMultiByte treats a length of 0 as an error, so an empty log skips the conversion.
    if (units > 0) {
        const wchar_t* wide = reinterpret_cast<const wchar_t*>(bytes.data() + start);
        // The first call only measures. As the number of units is given, the length counts no
        // ending zero and fits the string exactly.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, wide, units, text.data(), length, nullptr, nullptr);
    }
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '\r' goes only when '\n' follows it: "a\r\nb\rc" becomes "a\nb\rc".
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

// Replaces the five named XML entities in one pass from left to right and does not look at its own
// output again, so "&amp;lt;" becomes "&lt;" and not "<". Any other entity, a numeric one
// included, stays as it is.
std::string Unescaped(const std::string& text) {
    static const struct {
        const char* entity;
        char character;
    } kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& e : kEntities) {
            const size_t length = std::strlen(e.entity);
            if (text.compare(i, length, e.entity) == 0) {
                out += e.character;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

// Calls field(name, value, empty) for each child element in xml[child, end); `empty` for <Name/>.
template <typename Field>
void ForEachXmlChild(const std::string& xml, size_t child, size_t end, Field field) {
    // Children must follow one another directly: a blank or line break between two tags ends the
    // walk. For example "<Id>7</Id><User/>" gives ("Id", "7", false) and then ("User", "", true).
    while (child < end && xml[child] == '<') {
        // The name runs up to the first '/' or '>', so the tags are expected to carry no
        // attributes.
        const size_t nameEnd = xml.find_first_of("/>", child + 1);
        if (nameEnd == std::string::npos || nameEnd > end) {
            break;
        }
        const std::string name = xml.substr(child + 1, nameEnd - child - 1);
        if (xml[nameEnd] == '/') {
            field(name, std::string(), true);
            // Steps over the "/>" of the empty element.
            child = nameEnd + 2;
            continue;
        }
        const std::string endTag = "</" + name + ">";
        const size_t valueEnd = xml.find(endTag, nameEnd + 1);
        // A child that is not closed within its entry ends the walk; the fields already passed on
        // stand.
        if (valueEnd == std::string::npos || valueEnd > end) {
            break;
        }
        field(name, Unescaped(xml.substr(nameEnd + 1, valueEnd - nameEnd - 1)), false);
        child = valueEnd + endTag.size();
    }
}

// Calls begin(), field(name, value) for each child and end() for each LogEntry of the XML log.
template <typename Begin, typename Field, typename End>
void ForEachXmlEntry(const std::string& xml, Begin begin, Field field, End end) {
    const std::string open = "<LogEntry>";
    const std::string close = "</LogEntry>";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        const size_t entryEnd = xml.find(close, at);
        // An entry without its closing tag, such as one cut off at the end of the file, is left
        // out before begin() runs, so no JSON object stays open.
        if (entryEnd == std::string::npos) {
            break;
        }
        begin();
        ForEachXmlChild(xml, at + open.size(), entryEnd, field);
        // ForEachXmlChild simply returns when it meets something it cannot read, so end() still
        // follows and closes what begin() opened.
        end();
        at = entryEnd + close.size();
    }
}

// Each LogEntry's children as "Name: value" lines, an empty line after each entry; with --json
// "entries": [{"fields": [{"name": ..., "value": ...}, ...]}, ...].
void PrintXmlEntries(const Session& s, const std::string& xml) {
    JsonWriter* json = s.json;
    if (json == nullptr) {
        ForEachXmlEntry(
            xml, [] {},
            [&](const std::string& name, const std::string& value, bool empty) {
                // For <Name/> the value is an empty string and the line is "Name:" without a blank
                // after it. Both formats take the same two arguments.
                Print(s.out, empty ? "%s:%s\n" : "%s: %s\n", name.c_str(), value.c_str());
            },
            [&] { PrintText(s.out, "\n"); });
        return;
    }
    json->Key("entries");
    json->BeginArray();
    ForEachXmlEntry(
        xml,
        [&] {
            json->BeginObject();
            json->Key("fields");
            json->BeginArray();
        },
        [&](const std::string& name, const std::string& value, bool) {
            // The empty flag is dropped here, so <Name/> and <Name></Name> both give the value "".
            json->BeginObject();
            json->Member("name", name.c_str());
            json->Member("value", value.c_str());
            json->EndObject();
        },
        [&] {
            json->EndArray();
            json->EndObject();
        });
    json->EndArray();
}

// The text log as it is, or with --json "lines": [...], one string per line.
void PrintTextLog(const Session& s, const std::string& text) {
    if (s.json == nullptr) {
        PrintText(s.out, text.c_str());
        return;
    }
    s.json->Key("lines");
    s.json->BeginArray();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without '\n' still counts, while a final '\n' adds no empty string:
        // "a\n\nb\n" gives "a", "" and "b".
        end = end == std::string::npos ? text.size() : end;
        s.json->String(text.data() + start, end - start);
        start = end + 1;
    }
    s.json->EndArray();
}

int ShowLog(const Session& s, int argc, char** argv) {
    uint8_t target = BL_LOG_TEXT;
    bool backup = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xml") == 0) {
            target = BL_LOG_XML;
        } else if (std::strcmp(argv[i], "--backup") == 0) {
            backup = true;
        } else {
            return UsageError(s, "log", "log show: unknown argument '%s'", argv[i]);
        }
    }
    char path[BL_LOG_PATH_SIZE];
    std::string bytes;
    if (!LogFilePath(s, target, backup, path, sizeof path)) {
        return kExitFailed;
    }
    if (!ReadWholeFile(path, &bytes)) {
        return Fail(s, "%s %s does not exist", TargetName(target), path);
    }
    // Written only once the file has been read, so a missing log leaves none of these members
    // behind.
    if (s.json != nullptr) {
        s.json->Member("operation", "show");
        s.json->Member("log", TargetKey(target));
        s.json->Member("backup", backup);
        AnsiMember(*s.json, "file", path);
    }
    if (target == BL_LOG_TEXT) {
        PrintTextLog(s, TextLogAsUtf8(bytes));
    } else {
        // The XML log's bytes go on as they are; only the text log is converted.
        PrintXmlEntries(s, bytes);
    }
    return kExitOk;
}

// One event as the command line describes it. The targets are a bit mask in which 0 means none
// chosen yet. The name and source pointers are not owned: they point to constants or into argv,
// which outlive the event.
struct EventToWrite {
    uint8_t targets;
    const char* typeName;
    uint16_t type;
    uint16_t category;
    uint32_t eventId;
    const char* source;
    std::string description;
};

// Parses the options of 'log write'; kExitOk or the usage error's exit code.
int ParseEvent(const Session& s, int argc, char** argv, EventToWrite* event) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that needs a value but comes last fails its own test and ends in the "missing
        // value" branch.
        const bool hasValue = i + 1 < argc;
        uint64_t number = 0;
        if (std::strcmp(arg, "--os") == 0) {
            event->targets |= BL_LOG_OS;
        } else if (std::strcmp(arg, "--text") == 0) {
            event->targets |= BL_LOG_TEXT;
        } else if (std::strcmp(arg, "--xml") == 0) {
            event->targets |= BL_LOG_XML;
        } else if (std::strcmp(arg, "--type") == 0 && hasValue) {
            const char* name = argv[++i];
            const EventType* found = nullptr;
            for (const EventType& t : kTypes) {
                found = std::strcmp(t.name, name) == 0 ? &t : found;
            }
            if (found == nullptr) {
                return UsageError(s, "log", "log write: unknown event type '%s'", name);
            }
            event->type = found->type;
            event->typeName = found->name;
        } else if (std::strcmp(arg, "--category") == 0 && hasValue) {
            // The limit passed rules out numbers above 6, and 0 needs a test of its own. The index
            // has already moved on, so the message shows the value and not the option.
            if (!ArgNumber(argv[++i], 6, &number) || number == 0) {
                return UsageError(s, "log", "log write: the category is 1 to 6, not '%s'", argv[i]);
            }
            event->category = static_cast<uint16_t>(number);
        } else if (std::strcmp(arg, "--id") == 0 && hasValue) {
            if (!ArgNumber(argv[++i], 0xFFFFFFFFu, &number)) {
                return UsageError(s, "log", "log write: bad event id '%s'", argv[i]);
            }
            event->eventId = static_cast<uint32_t>(number);
        } else if (std::strcmp(arg, "--source") == 0 && hasValue) {
            // The next argument is taken whatever it looks like, even when it begins with two
            // dashes.
            event->source = argv[++i];
        } else if (arg[0] == '-' && arg[1] == '-') {
            return UsageError(s, "log", "log write: unknown option or missing value '%s'", arg);
        } else {
            // Words that are no option may stand anywhere and are joined by blanks: "disk --type
            // error full" describes the event as "disk full". A word with a single dash, such as
            // "-5", belongs to the description too.
            event->description += (event->description.empty() ? "" : " ") + std::string(arg);
        }
    }
    if (event->description.empty()) {
        return UsageError(s, "log", "log write needs a description");
    }
    // Settled after the loop, because a target option may still come after the description.
    if (event->targets == 0) {
        event->targets = BL_LOG_OS | BL_LOG_TEXT | BL_LOG_XML;
    }
    return kExitOk;
}

// One target at a time, so that each one's failure is reported (BLLogEvent answers only for
// the XML log).
BLStatus WriteTo(uint8_t target, const EventToWrite& e) {
    const char* text = e.description.c_str();
    if (target == BL_LOG_OS) {
        return BLReportEvent(e.type, e.category, e.eventId, e.source, text, nullptr, 0);
    }
    if (target == BL_LOG_XML) {
        return BLLogEvent(BL_LOG_XML, e.type, e.category, e.eventId, e.source, text, nullptr, 0);
    }
    char path[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof path;
    uint32_t limit = BL_LOG_DEFAULT_LIMIT;
    // The path serves twice, for asking the size limit and for the write itself, so without it the
    // entry is given up here.
    const BLStatus located = BLGetLogPath(BL_LOG_TEXT, path, &size);
    if (located != BLS_OK) {
        return located;
    }
    (void)BLGetLogSizeLimit(path, &limit); // the default limit when it answers otherwise
    return BLWriteTextLogEntry(path, e.type, e.category, e.eventId, e.source, text, nullptr, 0,
                               limit);
}

int WriteLog(const Session& s, int argc, char** argv) {
    // The defaults for options not given: no target chosen yet, an information event, category 1
    // and id 0.
    EventToWrite event{0, "information", BL_EVENT_INFORMATION, 1, 0, kDefaultSource, {}};
    const int parsed = ParseEvent(s, argc, argv, &event);
    if (parsed != kExitOk) {
        return parsed;
    }
    int exitCode = kExitOk;
    for (uint8_t target : {BL_LOG_OS, BL_LOG_TEXT, BL_LOG_XML}) {
        if ((event.targets & target) == 0) {
            continue;
        }
        const BLStatus status = WriteTo(target, event);
        if (status != BLS_OK) {
            char text[64];
            // A later log that succeeds does not reset this, so the command fails if even one log
            // refused.
            exitCode = Fail(s, "%s refused the event: %s", TargetName(target),
                            StatusText(status, text, sizeof text));
        }
    }
    if (s.json != nullptr) {
        s.json->Member("operation", "write");
        // These are the logs asked for, including one that refused; a refusal shows in its message
        // and the exit code.
        WriteTargets(*s.json, event.targets);
        s.json->Member("type", event.typeName);
        s.json->Member("category", event.category);
        s.json->Member("id", event.eventId);
        s.json->Member("source", event.source);
        s.json->Member("description", event.description.c_str());
    }
    return exitCode;
}

// Clears the text log, the XML log or, with no option, both. The OS event log is not offered:
// "--os" is an unknown argument here.
int ClearLog(const Session& s, int argc, char** argv) {
    uint8_t targets = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            targets |= BL_LOG_TEXT;
        } else if (std::strcmp(argv[i], "--xml") == 0) {
            targets |= BL_LOG_XML;
        } else {
            return UsageError(s, "log", "log clear: unknown argument '%s'", argv[i]);
        }
    }
    if (targets == 0) {
        targets = BL_LOG_TEXT | BL_LOG_XML;
    }
    int exitCode = kExitOk;
    for (uint8_t target : {BL_LOG_TEXT, BL_LOG_XML}) {
        if ((targets & target) == 0) {
            continue;
        }
        const BLStatus status = BLClearLog(target, 1, kDefaultSource);
        if (status != BLS_OK) {
            char text[64];
            exitCode = Fail(s, "%s could not be cleared (it may not exist yet): %s",
                            TargetName(target), StatusText(status, text, sizeof text));
        }
    }
    if (s.json != nullptr) {
        s.json->Member("operation", "clear");
        // As with writing, this names the logs asked for and not those that were in fact cleared.
        WriteTargets(*s.json, targets);
    }
    return exitCode;
}

} // namespace

int RunEventLog(Session& s, int argc, char** argv) {
    // Must come first, since the comparisons below read argv[0].
    if (argc == 0) {
        return UsageError(s, "log", "log needs show, write or clear");
    }
    if (std::strcmp(argv[0], "show") == 0) {
        return ShowLog(s, argc - 1, argv + 1);
    }
    if (std::strcmp(argv[0], "write") == 0) {
        return WriteLog(s, argc - 1, argv + 1);
    }
    if (std::strcmp(argv[0], "clear") == 0) {
        return ClearLog(s, argc - 1, argv + 1);
    }
    return UsageError(s, "log", "unknown log command '%s'", argv[0]);
}

} // namespace tqvtool
