// Pieces of the install-path service shared by its files and its tests. Internal.
#ifndef BRENLIB_PATHS_PATHS_INTERNAL_H
#define BRENLIB_PATHS_PATHS_INTERNAL_H

#include "brenlib/paths/blpaths.h"

#include <stddef.h>

extern "C" {

/* One registry key of HKEY_LOCAL_MACHINE to an ANSI path in out (*size bytes on entry): BLS_OK
 * with *size the path's size; BLS_INVALID_PARAM for a missing argument; on any other failure out
 * is empty, *size 0 and the answer BLS_FAILED. */
BLStatus BLRegistryInstallPath(const char* subkey, char* out, uint32_t* size);
/* One product's registry-derived path, one trailing backslash removed; the kind is not used.
 * BLS_INVALID_PARAM for an id that is no product; otherwise a failure leaves out empty and *size
 * 0 (BLS_BUFFER_TOO_SMALL when the shared directory cannot take its suffix). */
BLStatus BLProductRegistryPath(int32_t productId, uint32_t kind, char* out, uint32_t* size);
}

namespace blpaths {

// Room for one path: the registry read, the environment value and the table's copies.
constexpr uint32_t kPathCapacity = 256;

// Where a product's registry path comes from.
enum class RegistrySource {
    OwnKey,      // the product's own key
    SharedBelow, // the parent of the Corvex key's path, followed by "\shared"
    SuiteParent, // the Shared key, else the parent of the YOLT or of the Corvex key's path
};

struct ProductRow {
    const char* key;
    int32_t id;
    RegistrySource source;
    const char* subkey; // for OwnKey
};

// The seven rows in their fixed order.
const ProductRow* ProductRows();
const ProductRow* FindProduct(int32_t productId); // null when the id is no product

// key + "installpath" in lower or upper case; false when it does not fit.
bool VariableName(const char* key, bool upper, char* out, size_t capacity);

// Path edits on a zero-terminated path whose size (length + 1) is *size.
void RemoveTrailingBackslash(char* path, uint32_t* size);
void CutAtLastBackslash(char* path, uint32_t* size);

// The offset of the first "@nvinstallpath@" in any letter case, or -1.
constexpr size_t kMarkerLength = 15;
ptrdiff_t FindMarker(const char* text);
// text with the marker at markerAt (or none, -1) replaced by path, into out as
// BLInstallPathExpand writes it.
BLStatus WriteExpansion(const char* text, ptrdiff_t markerAt, const char* path, char* out,
                        uint32_t* size);

} // namespace blpaths

#endif
