// One writer's cost per entry under Wine, for the text and the XML log, against the least any
// durable append can cost: a bare WriteFile of the same bytes at the end of an open file and
// FlushFileBuffers. The goal: at least 1,500 entries a second for each log, which on the
// machines this was set on is 2.5 times the bare append's time (3,750 a second); both rows
// fail when the ratio is missed, and the entries per second are printed beside them.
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

void PrintRate(const char* what, const bltest::ComparisonResult& result) {
    std::printf("  %s: %.0f entries/s (bare append %.0f/s)\n", what, 1e9 / result.subject.medianNs,
                1e9 / result.peer.medianNs);
}

template <class Write>
bool CompareLog(bltest::Comparisons& rows, const char* name, const std::string& log,
                const std::string& peerPath, size_t headBytes, size_t tailBytes, Write write) {
    DeleteFileA(log.c_str());
    write();
    const std::string one = ReadAll(log);
    if (one.size() <= headBytes + tailBytes) {
        std::printf("%s: the first entry was not written\n", name);
        return false;
    }
    BareAppend peer(peerPath, one.substr(headBytes, one.size() - headBytes - tailBytes));
    if (!peer.Ready()) {
        return false;
    }
    const bltest::ComparisonResult result = bltest::Compare(write, std::ref(peer), kGoalRatio);
    rows.Row(name, result, kGoalRatio);
    PrintRate(name, result);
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
    const bool textDone =
        CompareLog(rows, "text entry vs WriteFile+FlushFileBuffers", text, peer, 256, 0, [&] {
            (void)BLWriteTextLogEntry(text.c_str(), 4, 1, 1001, "Bench source",
                                      "Fan speed below threshold", data, sizeof data,
                                      BL_LOG_MAX_LIMIT);
        });
    const bool xmlDone =
        CompareLog(rows, "XML entry vs WriteFile+FlushFileBuffers", xml, peer,
                   sizeof(BL_XML_DECLARATION) - 1 + 10, 0, [&] {
                       (void)BLWriteXmlLogEntry(xml.c_str(), 4, 1, 1001, nullptr, "Bench source",
                                                "Fan speed below threshold", nullptr, data,
                                                sizeof data, BL_LOG_MAX_LIMIT);
                   });
    RemoveDirectoryA(directory.c_str());
    BLShutdown();
    return textDone && xmlDone ? rows.ExitCode() : 1;
}
