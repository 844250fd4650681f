// tqvexa paths: the install-path table as the support library resolves it.
#include "brenlib/brenlib.h"
#include "tools/support_commands_win32.h"

namespace tqvtool {
namespace {

// Prints, as plain text, the install paths of each known product and then the two log paths.
// RunPaths walks the id range and passes each id that has a key to PrintProduct, which makes one
// query per kKinds row. PrintProduct and PrintLog both leave the choice between path and status
// text to PrintPath.
struct PathKind {
    uint32_t kind;
    const char* label;
};
// The order here is the order of the output, and the two leading spaces set the paths below their
// product's line.
constexpr PathKind kKinds[] = {{BL_PATH_INSTALL, "  Install path"},
                               {BL_PATH_INIROOT, "  INI root"},
                               {BL_PATH_LOGROOT, "  Log root"},
                               {BL_PATH_DIR4, "  Directory 4"},
                               {BL_PATH_DIR16, "  Directory 16"}};
// The product ids lie in this range; the library names the ones that exist.
constexpr int32_t kFirstProductId = -1;
constexpr int32_t kLastProductId = 88;

// Reads path only for BLS_OK, so callers may pass a buffer that a failed query left unfilled.
void PrintPath(const Session& s, const char* label, BLStatus status, const char* path) {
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
    Print(s.out, "%s (%ld)\n", key, static_cast<long>(product));
    for (const PathKind& k : kKinds) {
        char path[BL_LOG_PATH_SIZE];
        // Set anew for each kind, because the query receives its address and could change it.
        uint32_t size = sizeof path;
        const BLStatus status = BLInstallPathQuery(product, k.kind, path, &size);
        PrintPath(s, k.label, status, path);
    }
}

void PrintLog(const Session& s, const char* label, uint8_t target) {
    char path[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof path;
    // BLGetLogPath returns before PrintPath starts, so the buffer is ready whichever argument is
    // evaluated first.
    PrintPath(s, label, BLGetLogPath(target, path, &size), path);
}

} // namespace

int RunPaths(Session& s, int argc, char** argv) {
    if (argc != 0) {
        return UsageError(s, "paths", "paths takes no arguments, not '%s'", argv[0]);
    }
    for (int32_t product = kFirstProductId; product <= kLastProductId; ++product) {
        char* key = BLProductKeyById(product);
        // Ids without a product give null and are skipped. A key that was returned is released
        // here once PrintProduct is done with it.
        if (key != nullptr) {
            PrintProduct(s, product, key);
            BLMemFree(key);
        }
    }
    PrintText(s.out, "\n");
    PrintLog(s, "Text log", BL_LOG_TEXT);
    PrintLog(s, "XML log", BL_LOG_XML);
    return kExitOk;
}

} // namespace tqvtool
