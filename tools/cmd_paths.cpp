// tqvexa paths: the install-path table as the support library resolves it.
#include "brenlib/brenlib.h"
#include "tools/support_commands.h"

namespace tqvtool {
namespace {

// Prints the install paths of each known product, then the two log paths. RunPaths tries each id
// in the range, and PrintProduct queries one path per kKinds row for those that have a key. Both
// product and log paths end in PrintPath, which uses a row's label for text and its key for JSON.
// A path is used only when its status is BLS_OK; otherwise the status itself is shown.
struct PathKind {
    uint32_t kind;
    const char* label;
    const char* key; // its member with --json
};
// The leading spaces in the labels indent the paths under their product's line.
constexpr PathKind kKinds[] = {{BL_PATH_INSTALL, "  Install path", "install"},
                               {BL_PATH_INIROOT, "  INI root", "ini_root"},
                               {BL_PATH_LOGROOT, "  Log root", "log_root"},
                               {BL_PATH_DIR4, "  Directory 4", "directory_4"},
                               {BL_PATH_DIR16, "  Directory 16", "directory_16"}};
// The product ids lie in this range; the library names the ones that exist.
constexpr int32_t kFirstProductId = -1;
// Inclusive, as the loop in RunPaths uses <=: -1 to 88 makes 90 lookups.
constexpr int32_t kLastProductId = 88;

// "key": {"status": "ok", "path": "C:\\..."}; the path is null unless the status is "ok".
void WritePath(JsonWriter& w, const char* key, BLStatus status, const char* path) {
    // Room for the text of a status that has no fixed wording below; it must live until Member has
    // been called.
    char text[64];
    w.Key(key);
    w.BeginObject();
    w.Member("status", status == BLS_OK          ? "ok"
                       : status == BLS_NOT_FOUND ? "not set"
                       : status == BLS_BAD_STATE ? "folder missing"
                                                 : StatusText(status, text, sizeof text));
    if (status == BLS_OK) {
        AnsiMember(w, "path", path);
    } else {
        w.NullMember("path");
    }
    w.EndObject();
}

// Reads only label and key, never kind, so PrintLog can pass rows that have no path kind.
void PrintPath(const Session& s, const PathKind& k, BLStatus status, const char* path) {
    if (s.json != nullptr) {
        WritePath(*s.json, k.key, status, path);
        return;
    }
    const char* label = k.label;
    char text[64];
    switch (status) {
    case BLS_OK:
        PrintField(s.out, label, "%s", path);
        break;
    case BLS_NOT_FOUND:
        PrintField(s.out, label, "(not set)");
        break;
    case BLS_BAD_STATE:
        PrintField(s.out, label, "(folder missing)");
        break;
    default:
        PrintField(s.out, label, "(%s)", StatusText(status, text, sizeof text));
        break;
    }
}

void PrintProduct(const Session& s, int32_t product, const char* key) {
    if (s.json != nullptr) {
        // Stays open across the loop so that each path becomes a member of the product's object;
        // it is closed after the last one.
        s.json->BeginObject();
        AnsiMember(*s.json, "key", key);
        s.json->Member("id", product);
    } else {
        Print(s.out, "%s (%ld)\n", key, static_cast<long>(product));
    }
    for (const PathKind& k : kKinds) {
        // Not initialised: its contents are read only if the query returns BLS_OK.
        char path[BL_LOG_PATH_SIZE];
        // Handed over by address, so it is set to the full buffer size again for each kind.
        uint32_t size = sizeof path;
        const BLStatus status = BLInstallPathQuery(product, k.kind, path, &size);
        PrintPath(s, k, status, path);
    }
    if (s.json != nullptr) {
        s.json->EndObject();
    }
}

void PrintLog(const Session& s, const PathKind& k, uint8_t target) {
    char path[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof path;
    // The order in which the arguments are evaluated does not matter: path is passed as a pointer,
    // and BLGetLogPath has returned before PrintPath reads through it.
    PrintPath(s, k, BLGetLogPath(target, path, &size), path);
}

} // namespace

int RunPaths(Session& s, int argc, char** argv) {
    if (argc != 0) {
        return UsageError(s, "paths", "paths takes no arguments, not '%s'", argv[0]);
    }
    if (s.json != nullptr) {
        s.json->Key("products");
        s.json->BeginArray();
    }
    for (int32_t product = kFirstProductId; product <= kLastProductId; ++product) {
        char* key = BLProductKeyById(product);
        // A null key means no product has this id. Otherwise the key belongs to this loop and must
        // be released with BLMemFree after its last use.
        if (key != nullptr) {
            PrintProduct(s, product, key);
            BLMemFree(key);
        }
    }
    if (s.json != nullptr) {
        // Closed before the log paths are written, which makes text_log and xml_log members beside
        // "products", not elements in it.
        s.json->EndArray();
    } else {
        PrintText(s.out, "\n");
    }
    // The kind is 0 as a mere filler; the target constant selects the log.
    PrintLog(s, {0, "Text log", "text_log"}, BL_LOG_TEXT);
    PrintLog(s, {0, "XML log", "xml_log"}, BL_LOG_XML);
    return kExitOk;
}

} // namespace tqvtool
