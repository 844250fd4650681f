// Files held in memory behind the service's stream calls, for the native tests and fuzzers of
// the text formats. Native only: streams come from fmemopen.
#ifndef BRENLIB_FILEUTIL_TESTS_MEMORY_FILES_H
#define BRENLIB_FILEUTIL_TESTS_MEMORY_FILES_H

#include "brenlib/fileutil/fileutil_os.h"
#include "tests/support/seams.h"

#include <map>
#include <string>

namespace fileutiltest {

// Installs itself in the service's table while it lives; one at a time.
class MemoryFiles {
public:
    MemoryFiles();
    ~MemoryFiles();
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void Add(const std::string& path, const std::string& content);
    int OpenStreams() const { return open_; } // streams opened and not closed yet

private:
    static FILE* Open(const char* path, const char* mode);
    static int32_t Close(FILE* stream);

    bltest::Seams seams_;
    std::map<std::string, std::string> files_;
    int open_ = 0;
};

} // namespace fileutiltest

#endif
