// Key files of any content: the input's first line is the key, the rest the file.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/tests/memory_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t keyEnd = input.find('\n');
    if (keyEnd == std::string::npos) {
        return 0;
    }
    const std::string key = input.substr(0, keyEnd).c_str(); // as the call sees it
    fileutiltest::MemoryFiles files;
    files.Add("k", input.substr(keyEnd + 1));
    char* value = BLKeyFileValue("k", key.c_str(), nullptr);
    if (value != nullptr) {
        const size_t length = strlen(value);
        // A value never ends in the line feed or the blanks it is trimmed of.
        if (length > 0 && strchr("\n \t", value[length - 1]) != nullptr) {
            abort();
        }
        if (input.find(key + "=") == std::string::npos) {
            abort(); // a value only ever comes from a line holding key=
        }
    }
    BLMemFree(value);
    if (files.OpenStreams() != 0) {
        abort();
    }
    return 0;
}
