// A fresh directory per test under the temporary directory, and whole-file helpers, for the INI
// tests on real files.
#ifndef BRENLIB_INI_TESTS_INI_FILES_H
#define BRENLIB_INI_TESTS_INI_FILES_H

#include "tests/support/temp_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace initest {

using bltest::TempDirectory;

// The file's bytes as stored (binary mode), or "<missing>".
inline std::string ReadBytes(const std::string& path) {
    return bltest::ReadFile(path);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(bltest::WriteFile(path, bytes));
}

// The name of a file's lock: its full path in upper case, whichever way the path is spelt.
inline std::string FileLockName(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    CharUpperBuffA(full, length);
    return full;
}

} // namespace initest

#endif
