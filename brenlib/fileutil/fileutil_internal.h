// Pieces shared by the file utilities' sources and their tests. Internal.
#ifndef BRENLIB_FILEUTIL_FILEUTIL_INTERNAL_H
#define BRENLIB_FILEUTIL_FILEUTIL_INTERNAL_H

#include "brenlib/fileutil/blfileutil.h"

#include <stdint.h>
#include <stdio.h>

namespace blfileutil {

// Line buffers of the two text formats, and the longest piece of a line each one keeps.
constexpr uint32_t kLineBufferSize = 8451;
constexpr uint32_t kDeviceLinePiece = 8449;
constexpr uint32_t kKeyLinePiece = 8450;

// Reads the next line into buffer, keeping at most maxPiece characters (buffer holds at least
// maxPiece + 1 bytes). The rest of a longer line is read and dropped, so that its tail can never
// pass for a line of its own. False at the end of the stream.
bool ReadLine(FILE* stream, char* buffer, uint32_t maxPiece);

// An identifier field read as "%04X" reads it: leading white space, an optional sign, an optional
// "0x", at most four characters in all after the white space; a minus sign negates, and the
// identifier is the low 16 bits. kNoIdentifier when no hex digit is there.
constexpr uint32_t kNoIdentifier = 0x10000u;
uint32_t ReadHexIdentifier(const char* field);

// True when the file exists (the runtime can examine it).
bool PathExists(const char* path);

// Replaces the file at path by the one at newPath through the name backup, keeping path's
// permission bits; the statuses of BLReplaceFile.
BLStatus ReplaceThrough(const char* path, const char* newPath, const char* backup);

} // namespace blfileutil

#endif
