// Loaded libraries: the operating system's loader (dynlib_os.h) behind records of kind
// BL_KIND_LIBRARY.
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/dynlib/dynlib_os.h"
#include "brenlib/text/bltext.h"

#include <cstring>

namespace {

// A size in bytes: 256 UTF-16 units, which is 255 for the name and one for the terminator.
constexpr uint32_t kWideNameBytes = 512;

// The caller must have ruled out null. The kind is tested first, so the module field is not read
// from a record of another kind.
bool IsLoadedLibrary(const BLLibrary* library) {
    return library->kind == BL_KIND_LIBRARY && library->module != nullptr;
}

BLStatus CheckLibrary(const BLLibrary* library) {
    if (library == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return IsLoadedLibrary(library) ? BLS_OK : BLS_BAD_STATE;
}

} // namespace

extern "C" {

BLLibrary* BLLibraryLoad(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    BLWChar wideName[kWideNameBytes / sizeof(BLWChar)];
    // Goes in as the buffer's capacity in bytes; a name that does not fit fails the conversion and
    // so the load.
    uint32_t wideSize = kWideNameBytes;
    if (BLUtf8ToWide(wideName, &wideSize, name) != BLS_OK) {
        return nullptr;
    }
    const size_t nameBytes = std::strlen(name) + 1;
    // Record and name share one block, so a single free releases both and the name must never be
    // freed alone.
    auto* library = static_cast<BLLibrary*>(BLMemAlloc(sizeof(BLLibrary) + nameBytes));
    if (library == nullptr) {
        return nullptr;
    }
    library->kind = BL_KIND_LIBRARY;
    library->name = reinterpret_cast<char*>(library + 1);
    std::memcpy(library->name, name, nameBytes);
    // Loading comes last, so running out of memory can never leave a module loaded, and a failed
    // load has just one block to undo.
    library->module = BLDynlibOs()->load(wideName);
    if (library->module == nullptr) {
        BLMemFree(library);
        return nullptr;
    }
    return library;
}

BLStatus BLLibraryFree(BLLibrary* library) {
    const BLStatus status = CheckLibrary(library);
    if (status != BLS_OK) {
        return status;
    }
    // When the system refuses, the record is left whole and the caller still owns it.
    if (BLDynlibOs()->unload(library->module) != 1) {
        return BLS_FAILED;
    }
    library->name = nullptr;
    BLMemFree(library);
    return BLS_OK;
}

void* BLLibraryModule(const BLLibrary* library) {
    return CheckLibrary(library) == BLS_OK ? library->module : nullptr;
}

void* BLLibraryTakeModule(BLLibrary* library) {
    if (CheckLibrary(library) != BLS_OK) {
        return nullptr;
    }
    // Read before the free, because the handle lives in the record. Nothing is unloaded here.
    void* module = library->module;
    BLMemFree(library);
    return module;
}

BLSymbol BLLibraryGetSymbol(BLLibrary* library, const char* name) {
    if (CheckLibrary(library) != BLS_OK || name == nullptr) {
        return nullptr;
    }
    return BLDynlibOs()->resolve(library->module, name);
}

// The system has no release for a single entry point, so this only checks its arguments; the name
// need not have been resolved before.
BLStatus BLLibraryReleaseSymbol(BLLibrary* library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return IsLoadedLibrary(library) ? BLS_OK : BLS_BAD_STATE;
}

} // extern "C"
