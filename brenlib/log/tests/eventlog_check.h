// Reading the log files back the way an operator's tools would, for the tests that write them
// from several threads and processes, make their steps fail or kill their writers: the text
// log as UTF-16 lines split into entries, the XML log through xmllint (the peer every XML
// reader is judged by), run as a Unix program from the Wine process.
#ifndef BRENLIB_LOG_TESTS_EVENTLOG_CHECK_H
#define BRENLIB_LOG_TESTS_EVENTLOG_CHECK_H

#include "brenlib/core/services.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/net/blnet.h"
#include "tests/support/temp_directory.h"
#include "tests/support/unix_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace eventlogcheck {

using bltest::RunUnixScript;
using bltest::StartProcess;
using bltest::UnixPath;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The text log's 256-byte header block: byte-order mark and five lines in UTF-16.
inline std::string TextLogHeader() {
    const std::string lines = "#-------------------------------\r\n"
                              "# Do not remove this block\r\n"
                              "# This data file is parsed\r\n"
                              "#------------------------------- \r\n"
                              "\r\n";
    std::string header = "\xFF\xFE";
    for (char c : lines) {
        header += c;
        header += '\0';
    }
    return header;
}

// Even length, and every surrogate in a pair.
inline bool IsValidUtf16(const std::string& bytes) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const auto unit = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) {
                return false;
            }
            const auto next = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 2]) |
                                                    (static_cast<uint8_t>(bytes[i + 3]) << 8));
            if (next < 0xDC00 || next > 0xDFFF) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}

// The text log after its 256-byte header as UTF-8 lines (the line end is CR LF).
inline std::vector<std::string> TextLines(const std::string& bytes) {
    std::vector<std::string> lines;
    if (bytes.size() <= 256) {
        return lines;
    }
    const std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data() + 256),
                            (bytes.size() - 256) / 2);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    size_t from = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    if (from < text.size()) {
        lines.push_back(text.substr(from)); // a torn last line
    }
    return lines;
}

// One text-log entry: its lines from "EventID:" to the empty line that ends it.
struct TextEntry {
    std::vector<std::string> lines;
    bool whole = false; // ten lines or more in the fixed order, ended by the empty line
};

inline bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

inline std::vector<TextEntry> TextEntries(const std::string& bytes) {
    std::vector<TextEntry> entries;
    for (const std::string& line : TextLines(bytes)) {
        if (StartsWith(line, "EventID: ") || entries.empty()) {
            entries.push_back({});
        }
        entries.back().lines.push_back(line);
    }
    for (TextEntry& entry : entries) {
        const std::vector<std::string>& l = entry.lines;
        entry.whole = l.size() >= 10 && StartsWith(l[0], "EventID: ") &&
                      StartsWith(l[1], "Source: ") && StartsWith(l[2], "Category: ") &&
                      StartsWith(l[3], "Type: ") && StartsWith(l[4], "Date and Time: ") &&
                      StartsWith(l[5], "Computer: ") && l[6] == "Description:" &&
                      l[8] == "Data: Bytes in Hex" && l.back().empty();
    }
    return entries;
}

// A Windows program's process handle, or null when it could not be started.
inline HANDLE StartProgram(const std::string& commandLine) {
    HANDLE process = nullptr;
    return StartProcess(commandLine, &process) ? process : nullptr;
}

// The directory of this test program, where its helper programs are built too.
inline std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1);
}

// xmllint's verdict on a file: empty when it is well-formed, else what xmllint said.
inline std::string XmllintProblems(const std::string& workDirectory, const std::string& path) {
    std::string output;
    int exitCode = -1;
    if (!RunUnixScript(workDirectory, "xmllint --noout '" + UnixPath(path) + "'", &output,
                       &exitCode)) {
        return "xmllint did not run";
    }
    return exitCode == 0 ? std::string() : "xmllint " + std::to_string(exitCode) + ": " + output;
}

// The text of one element of every entry, as xmllint reads it (entities resolved), in file order.
inline std::vector<std::string> XmlFieldValues(const std::string& workDirectory,
                                               const std::string& path, const std::string& name,
                                               size_t count) {
    std::string script;
    for (size_t i = 1; i <= count; ++i) {
        script += "xmllint --xpath 'string(/EventLog/LogEntry[" + std::to_string(i) + "]/" + name +
                  ")' '" + UnixPath(path) + "'; printf '\\036'\n";
    }
    std::string output;
    int exitCode = -1;
    std::vector<std::string> values;
    if (!RunUnixScript(workDirectory, script, &output, &exitCode)) {
        return values;
    }
    size_t from = 0;
    for (size_t end = output.find('\036'); end != std::string::npos;
         end = output.find('\036', from)) {
        std::string value = output.substr(from, end - from);
        if (!value.empty() && value.back() == '\n') {
            value.pop_back(); // xmllint ends what it prints with a line break
        }
        values.push_back(value);
        from = end + 1;
    }
    return values;
}

// The IDs of the XML log's entries in file order (the file is the writer's, so a plain search
// finds them: text is escaped and cannot hold a tag).
inline std::vector<uint32_t> XmlEntryIds(const std::string& bytes) {
    std::vector<uint32_t> ids;
    for (size_t at = bytes.find("<LogEntry>"); at != std::string::npos;
         at = bytes.find("<LogEntry>", at + 1)) {
        const size_t id = bytes.find("<ID>", at);
        const size_t end = bytes.find("</LogEntry>", at);
        if (id == std::string::npos || end == std::string::npos || id > end) {
            ids.push_back(UINT32_MAX); // torn
            continue;
        }
        ids.push_back(static_cast<uint32_t>(std::stoul(bytes.substr(id + 4))));
    }
    return ids;
}

// Tests that write logs into a directory of their own; the host name in every entry comes from
// the network service.
class LogDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BLNetStart(), 1);
        ASSERT_TRUE(directory_.Made());
    }
    void TearDown() override {
        BLLogFileLocksClose();
        BLNetStop();
    }

    bltest::TempDirectory directory_;
    const std::string dir_ = directory_.Path();
};

} // namespace eventlogcheck

#endif
