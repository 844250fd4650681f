// The shared temporary directory and file helpers, under the names these tests use.
#ifndef BRENLIB_FILEUTIL_TESTS_TEMP_DIRECTORY_H
#define BRENLIB_FILEUTIL_TESTS_TEMP_DIRECTORY_H

#include "tests/support/temp_directory.h"

namespace fileutiltest {
using bltest::Exists;
using bltest::ReadFile;
using bltest::TempDirectory;
using bltest::WriteFile;
} // namespace fileutiltest

#endif
