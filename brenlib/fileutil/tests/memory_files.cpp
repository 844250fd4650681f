/*
 * Serves the file service's stream calls from a map of path to content: the constructor replaces
 * both calls with static functions, which carry no object and so reach the map and the open-stream
 * count through one global pointer.
 */
#include "brenlib/fileutil/tests/memory_files.h"

#include <cstdio>
#include <cstdlib>

namespace fileutiltest {

namespace {
MemoryFiles* g_current = nullptr;
} // namespace

MemoryFiles::MemoryFiles() {
    if (g_current != nullptr) {
        abort();
    }
    g_current = this;
    seams_.Override(BLFileUtilOs(), &BLFileUtilOsCalls::openStream, Open);
    seams_.Override(BLFileUtilOs(), &BLFileUtilOsCalls::closeStream, Close);
}

MemoryFiles::~MemoryFiles() {
    g_current = nullptr;
}

void MemoryFiles::Add(const std::string& path, const std::string& content) {
    files_[path] = content;
}

FILE* MemoryFiles::Open(const char* path, const char* mode) {
    auto found = g_current->files_.find(path);
    if (found == g_current->files_.end()) {
        return nullptr;
    }
    // fmemopen works directly on these characters, so Add must not replace the entry while its
    // stream is open.
    std::string& content = found->second;
    // fmemopen refuses an empty buffer on some C libraries: an empty file is an empty stream.
    FILE* stream =
        content.empty() ? fopen("/dev/null", mode) : fmemopen(content.data(), content.size(), mode);
    if (stream != nullptr) {
        ++g_current->open_;
    }
    return stream;
}

int32_t MemoryFiles::Close(FILE* stream) {
    --g_current->open_;
    return fclose(stream);
}

} // namespace fileutiltest
