// Shared by the event-log tests that write real files: the product's log root is a temporary
// directory fed to the install-path service through a made-up environment, and every test checks
// that it leaves no memory block or handle behind.
#ifndef BRENLIB_LOG_TESTS_EVENTLOG_LOG_ROOT_H
#define BRENLIB_LOG_TESTS_EVENTLOG_LOG_ROOT_H

#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/net/blnet.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/tests/fake_machine.h"
#include "tests/support/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace eventlogtest {

using pathstest::FakeMachine;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// UTF-16 little-endian bytes of an ASCII text.
inline std::string Wide(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The file after its header block as ASCII lines (the tests write ASCII only).
inline std::vector<std::string> EntryLines(const std::string& bytes, size_t from = 256) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        const char c = bytes[i];
        if (c == '\n' && !line.empty() && line.back() == '\r') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

inline std::string HostName() {
    char host[64];
    uint32_t size = sizeof host;
    EXPECT_EQ(BLS_OK, BLNetGetHostName(host, &size));
    return host;
}

inline const std::string kHeader =
    std::string("\xFF\xFE", 2) + Wide("#-------------------------------\r\n"
                                      "# Do not remove this block\r\n"
                                      "# This data file is parsed\r\n"
                                      "#------------------------------- \r\n"
                                      "\r\n");

// "Wed Jan 02 02:03:55 1980": the shape, not the moment.
inline bool LooksLikeLocalTime(const std::string& text) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != ' ') {
        return false;
    }
    for (const char* day : days) {
        if (text.compare(0, 3, day) == 0) {
            return true;
        }
    }
    return false;
}

class LogRoot : public ::testing::Test {
protected:
    void SetUp() override {
        blocks_ = BLMemLiveBlocks();
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        root_ = std::string(temp) + "eventlog" + std::to_string(GetCurrentProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root_);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
        machine_.SetVariable("sondariuminstallpath", root_);
        machine_.AddPath(root_);
        ASSERT_EQ(1, BLInstallPathStart());
        ASSERT_EQ(1, BLLogRegistryStart());
        ASSERT_EQ(1, BLNetStart());
        // First uses that open handles for the process's lifetime: the socket library and the
        // directory of named objects.
        (void)HostName();
        BLLogFileLock lock{};
        ASSERT_EQ(BLS_OK, BLLogFileLockTake((root_ + "\\warm-up").c_str(), &lock));
        BLLogFileLockGive(&lock);
        BLLogFileLocksClose(); // the process keeps a file lock per path until the registry stops
        log_ = root_ + "\\log\\tqsys32.log";
        backup_ = root_ + "\\log\\tqsys32.lo_";
        handles_ = bltest::OpenHandleCount();
    }
    void TearDown() override {
        BLLogFileLocksClose();
        EXPECT_EQ(handles_, bltest::OpenHandleCount());
        BLNetStop();
        BLLogRegistryStop();
        BLInstallPathStop();
        EXPECT_EQ(blocks_, BLMemLiveBlocks());
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    BLStatus Write(uint16_t type, uint16_t category, uint32_t eventId, const char* source,
                   const char* description, const uint8_t* data = nullptr, uint32_t size = 0,
                   uint32_t limit = BL_LOG_DEFAULT_LIMIT) {
        return BLWriteTextLogEntry(log_.c_str(), type, category, eventId, source, description, data,
                                   size, limit);
    }
    void MakeLogDirectory() { ASSERT_TRUE(CreateDirectoryA((root_ + "\\log").c_str(), nullptr)); }

    FakeMachine machine_;
    std::string root_;
    std::string log_;
    std::string backup_;

    DWORD handles_ = 0;

private:
    int32_t blocks_ = 0;
};

} // namespace eventlogtest

#endif
