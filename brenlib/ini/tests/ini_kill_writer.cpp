// The writer of the kill test: ini_kill_writer FILE REPORT [WRITES]. On start it checks what the
// last writer, killed at some moment, left: the file (read through the service, and as bytes
// through the model) must hold the content after the last write the report lists as done, or after
// the one that was under way, and nothing else. Then it goes on with the next writes, appending
// each number to REPORT once the service has answered, until it is killed, its time is up or it has
// made WRITES of them. After
// its first write no file but FILE may be left in FILE's directory. A failure goes to
// REPORT.fail before it exits with 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_kill_ops.h"
#include "brenlib/ini/tests/ini_model.h"
#include "tests/support/temp_directory.h"

namespace {

constexpr DWORD kRunLimitMs = 10000;
constexpr uint32_t kListSize = 65536;

std::string g_report;

[[noreturn]] void Fail(const std::string& why) {
    FILE* fail = fopen((g_report + ".fail").c_str(), "ab");
    if (fail != nullptr) {
        fprintf(fail, "%s\n", why.c_str());
        fclose(fail);
    }
    fprintf(stderr, "ini_kill_writer: %s\n", why.c_str());
    exit(1);
}

// The file's bytes, empty when it is missing.
std::string ReadAll(const std::string& path) {
    const std::string bytes = bltest::ReadFile(path);
    return bytes == "<missing>" ? std::string() : bytes;
}

// The numbers of the writes reported done: complete lines only, a kill may cut the last one.
uint32_t LastReported(const std::string& report) {
    const std::string text = ReadAll(report);
    uint32_t last = 0;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        last = static_cast<uint32_t>(strtoul(text.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
    }
    return last;
}

void Report(HANDLE report, uint32_t n) {
    const std::string line = std::to_string(n) + "\n";
    DWORD written = 0;
    if (!WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
        Fail("cannot write the report");
    }
}

std::vector<std::string> List(const char* section, const std::string& path) {
    std::vector<char> out(kListSize);
    uint32_t size = kListSize;
    const BLStatus status =
        BLIniRead(section, nullptr, out.data(), &size, nullptr, 0, path.c_str(), 1);
    std::vector<std::string> names;
    if (status != BLS_OK && status != BLS_NO_SECTION && status != BLS_NO_KEY) {
        Fail("listing answered " + std::to_string(status));
    }
    for (uint32_t at = 0; status == BLS_OK && out[at] != '\0';) {
        names.emplace_back(out.data() + at);
        at += static_cast<uint32_t>(names.back().size()) + 1;
    }
    return names;
}

// What the service's readers see.
initest::IniContent ReadThroughService(const std::string& path) {
    initest::IniContent content;
    for (const std::string& section : List(nullptr, path)) {
        initest::IniKeys& keys = content[section];
        for (const std::string& key : List(section.c_str(), path)) {
            char value[256];
            uint32_t size = sizeof value;
            if (BLIniRead(section.c_str(), key.c_str(), value, &size, nullptr, 0, path.c_str(),
                          1) != BLS_OK) {
                Fail("cannot read " + section + "." + key);
            }
            keys[key] = value;
        }
    }
    return content;
}

std::vector<std::string> DirectoryNames(const std::string& path) {
    return bltest::FileNamesIn(path.substr(0, path.rfind('\\')));
}

BLStatus Perform(const initest::KillWrite& write, const std::string& path) {
    const char* key = write.key.empty() ? nullptr : write.key.c_str();
    const char* value = write.value.empty() ? nullptr : write.value.c_str();
    const uint32_t size = value != nullptr ? static_cast<uint32_t>(write.value.size()) + 1 : 0;
    return BLIniWrite(write.section.c_str(), key, value, size, path.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: ini_kill_writer FILE REPORT [WRITES]\n");
        return 2;
    }
    const uint32_t most = argc == 4 ? static_cast<uint32_t>(atoi(argv[3])) : UINT32_MAX;
    const std::string path = argv[1];
    g_report = argv[2];
    HANDLE report = CreateFileA(g_report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (report == INVALID_HANDLE_VALUE) {
        Fail("cannot open the report");
    }

    // The content after the last reported write, and after the one under way when it was killed.
    uint32_t done = LastReported(g_report);
    initest::IniContent model = initest::ReadModel(initest::kKillStart);
    for (uint32_t n = 1; n <= done; ++n) {
        ApplyKillWrite(initest::KillWriteNumber(n), &model);
    }
    initest::IniContent next = model;
    ApplyKillWrite(initest::KillWriteNumber(done + 1), &next);
    const initest::IniContent seen = ReadThroughService(path);
    bool readable = false;
    const initest::IniContent bytes = initest::ReadModel(ReadAll(path), &readable);
    if (!readable || seen != bytes) {
        Fail("after write " + std::to_string(done) + " the file does not read as its bytes say");
    }
    if (seen == next && seen != model) {
        Report(report, ++done);
        model = next;
    } else if (seen != model) {
        Fail("after write " + std::to_string(done) + " the file holds something else:\n" +
             ReadAll(path));
    }

    const DWORD started = GetTickCount();
    for (uint32_t n = done + 1; n - done <= most && GetTickCount() - started < kRunLimitMs; ++n) {
        const initest::KillWrite write = initest::KillWriteNumber(n);
        const BLStatus expected = ApplyKillWrite(write, &model);
        const BLStatus status = Perform(write, path);
        if (status != expected) {
            Fail("write " + std::to_string(n) + " answered " + std::to_string(status));
        }
        Report(report, n);
        if (n == done + 1 && DirectoryNames(path).size() != 1) {
            Fail("files left beside the file after write " + std::to_string(n));
        }
    }
    CloseHandle(report);
    return 0;
}
