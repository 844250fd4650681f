// One writer's cost per entry under Wine, for the text and the XML log, against the least any
// durable append can cost: a bare WriteFile of the same bytes at the end of an open file and
// FlushFileBuffers. The goal: at least 1,500 entries a second for each log, which on the
// machines this was set on is 2.5 times the bare append's time (3,750 a second); both rows
// fail when the ratio is missed, and the entries per second are printed beside them.
//
// A second row per log compares the entry with the least the log's promises cost: the same
// bytes appended under a kernel mutex to a file opened and closed for the entry. What the entry
// costs beyond that is the library's own; the locked append's ratio to the bare one is printed
// too, since it bounds what any writer that keeps those promises can reach on this machine.
#include "brenlib/core/blcore.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "tests/support/bench_compare.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr double kGoalRatio = 2.5;
// What the library may add to the locked append: building the entry, placing it, the checks.
constexpr double kLibraryGoalRatio = 1.25;

constexpr const char* kTextRows[2] = {"text entry vs WriteFile+FlushFileBuffers",
                                      "text entry vs locked open+write+flush+close"};
constexpr const char* kXmlRows[2] = {"XML entry vs WriteFile+FlushFileBuffers",
                                     "XML entry vs locked open+write+flush+close"};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BackupOf(std::string path) {
    path.back() = '_';
    return path;
}

// The bare append, on a file opened once.
class BareAppend {
public:
    BareAppend(const std::string& path, std::string bytes) : path_(path), bytes_(std::move(bytes)) {
        file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~BareAppend() {
        CloseHandle(file_);
        DeleteFileA(path_.c_str());
    }
    bool Ready() const { return file_ != INVALID_HANDLE_VALUE; }
    void operator()() {
        DWORD written = 0;
        SetFilePointer(file_, 0, nullptr, FILE_END);
        WriteFile(file_, bytes_.data(), static_cast<DWORD>(bytes_.size()), &written, nullptr);
        FlushFileBuffers(file_);
    }

private:
    std::string path_;
    std::string bytes_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// One entry's worth of the promises: the file lock's wait, an open (the file is not kept
// between entries), the size, the write at the end, the flush, the close and the release.
class LockedAppend {
public:
    LockedAppend(const std::string& path, std::string bytes)
        : path_(path), bytes_(std::move(bytes)) {
        lock_ = CreateMutexA(nullptr, FALSE, nullptr);
    }
    ~LockedAppend() {
        CloseHandle(lock_);
        DeleteFileA(path_.c_str());
    }
    bool Ready() const { return lock_ != nullptr; }
    void operator()() {
        WaitForSingleObject(lock_, INFINITE);
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size = {};
        GetFileSizeEx(file, &size);
        DWORD written = 0;
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        WriteFile(file, bytes_.data(), static_cast<DWORD>(bytes_.size()), &written, nullptr);
        FlushFileBuffers(file);
        CloseHandle(file);
        ReleaseMutex(lock_);
    }

private:
    std::string path_;
    std::string bytes_;
    HANDLE lock_ = nullptr;
};

void PrintRate(const char* what, const bltest::ComparisonResult& result) {
    std::printf("  %s: %.0f entries/s (bare append %.0f/s)\n", what, 1e9 / result.subject.medianNs,
                1e9 / result.peer.medianNs);
}

// The entry against the locked append of the same bytes, and that append against the bare one.
template <class Write>
void CompareWithPromises(bltest::Comparisons& rows, const char* name, Write& write,
                         BareAppend& bare, const std::string& path, const std::string& bytes) {
    LockedAppend locked(path, bytes);
    if (!locked.Ready()) {
        return;
    }
    const bltest::ComparisonResult result =
        bltest::Compare(std::ref(write), std::ref(locked), kLibraryGoalRatio);
    rows.Row(name, result, kLibraryGoalRatio);
    const bltest::ComparisonResult floor =
        bltest::Compare(std::ref(locked), std::ref(bare), kGoalRatio);
    std::printf("  locked append vs bare append: %.2fx (%.0f entries/s at most)\n", floor.ratio,
                1e9 / floor.subject.medianNs);
}

template <class Write>
bool CompareLog(bltest::Comparisons& rows, const char* const names[2], const std::string& log,
                const std::string& peerPath, size_t headBytes, size_t tailBytes, Write write) {
    const char* name = names[0];
    DeleteFileA(log.c_str());
    write();
    const std::string one = ReadAll(log);
    if (one.size() <= headBytes + tailBytes) {
        std::printf("%s: the first entry was not written\n", name);
        return false;
    }
    const std::string bytes = one.substr(headBytes, one.size() - headBytes - tailBytes);
    BareAppend peer(peerPath, bytes);
    if (!peer.Ready()) {
        return false;
    }
    const bltest::ComparisonResult result = bltest::Compare(write, std::ref(peer), kGoalRatio);
    rows.Row(name, result, kGoalRatio);
    PrintRate(name, result);
    CompareWithPromises(rows, names[1], write, peer, peerPath + "2", bytes);
    DeleteFileA(log.c_str());
    DeleteFileA(BackupOf(log).c_str());
    return true;
}

} // namespace

int main() {
    if (BLStartup() != 1) {
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string directory =
        std::string(temp) + "eventlog_bench" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(directory.c_str(), nullptr);
    const std::string text = directory + "\\tqsys32.log";
    const std::string xml = directory + "\\tqsys32.xml";
    const std::string peer = directory + "\\peer.log";
    const uint8_t data[16] = {1, 2, 3};
    bltest::Comparisons rows;
    bltest::Comparisons::PrintHeader();
    const bool textDone = CompareLog(rows, kTextRows, text, peer, 256, 0, [&] {
        (void)BLWriteTextLogEntry(text.c_str(), 4, 1, 1001, "Bench source",
                                  "Fan speed below threshold", data, sizeof data, BL_LOG_MAX_LIMIT);
    });
    const bool xmlDone =
        CompareLog(rows, kXmlRows, xml, peer, sizeof(BL_XML_DECLARATION) - 1 + 10, 0, [&] {
            (void)BLWriteXmlLogEntry(xml.c_str(), 4, 1, 1001, nullptr, "Bench source",
                                     "Fan speed below threshold", nullptr, data, sizeof data,
                                     BL_LOG_MAX_LIMIT);
        });
    RemoveDirectoryA(directory.c_str());
    BLShutdown();
    return textDone && xmlDone ? rows.ExitCode() : 1;
}
