// Every file step of both log writers made to fail in turn through the file utilities' call
// table (and the file lock through the event log's own): the status says which kind of step
// failed, no earlier entry is lost, and the next write is accepted and leaves a valid file.
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blxml.h"
#include "brenlib/log/eventlog_os.h"
#include "brenlib/log/tests/eventlog_check.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using namespace eventlogcheck;

enum class Step { kOpen, kWrite, kCommit, kClose, kRename, kDelete, kResize, kLock };

struct Fault {
    Step step;
    int nth;      // which call of that step fails, from 1
    bool partial; // a failing write stores half its bytes first, as on a full disk
};

std::vector<Fault> g_faults;
int g_calls[8] = {};

const BLFileUtilOsCalls& Real() {
    return bltest::Original(BLFileUtilOs());
}

bool Hit(Step step, bool* partial = nullptr) {
    const int call = ++g_calls[static_cast<int>(step)];
    for (const Fault& fault : g_faults) {
        if (fault.step == step && fault.nth == call) {
            if (partial != nullptr) {
                *partial = fault.partial;
            }
            return true;
        }
    }
    return false;
}

FILE* FailingOpen(const char* path, const char* mode) {
    return Hit(Step::kOpen) ? nullptr : Real().openStream(path, mode);
}
int32_t FailingWrite(FILE* stream, const void* bytes, uint32_t count) {
    bool partial = false;
    if (!Hit(Step::kWrite, &partial)) {
        return Real().writeStream(stream, bytes, count);
    }
    if (partial) {
        (void)Real().writeStream(stream, bytes, count / 2);
    }
    return -1;
}
int32_t FailingCommit(FILE* stream) {
    return Hit(Step::kCommit) ? -1 : Real().commitStream(stream);
}
int32_t FailingClose(FILE* stream) {
    const int32_t closed = Real().closeStream(stream); // the handle goes in any case
    return Hit(Step::kClose) ? -1 : closed;
}
int32_t FailingRename(const char* from, const char* to) {
    return Hit(Step::kRename) ? -1 : Real().renameFile(from, to);
}
int32_t FailingDelete(const char* path) {
    return Hit(Step::kDelete) ? -1 : Real().deleteFile(path);
}
int32_t FailingResize(FILE* stream, uint32_t size) {
    return Hit(Step::kResize) ? -1 : Real().resizeStream(stream, size);
}

void* FailingCreateLock(const BLWChar* name, void* attributes) {
    return Hit(Step::kLock) ? nullptr
                            : bltest::Original(BLEventLogOs()).createLock(name, attributes);
}

enum class Kind { kText, kXml };

// Entry ids of whole entries in file order, and how many entries are torn.
struct Contents {
    std::vector<uint32_t> ids;
    int torn = 0;
};

class LogFaults : public LogDirectoryTest {
public:
    void SetUp() override {
        LogDirectoryTest::SetUp();
        BLFileUtilOsCalls* os = BLFileUtilOs();
        seams_.Override(os, &BLFileUtilOsCalls::openStream, FailingOpen);
        seams_.Override(os, &BLFileUtilOsCalls::writeStream, FailingWrite);
        seams_.Override(os, &BLFileUtilOsCalls::commitStream, FailingCommit);
        seams_.Override(os, &BLFileUtilOsCalls::closeStream, FailingClose);
        seams_.Override(os, &BLFileUtilOsCalls::renameFile, FailingRename);
        seams_.Override(os, &BLFileUtilOsCalls::deleteFile, FailingDelete);
        seams_.Override(os, &BLFileUtilOsCalls::resizeStream, FailingResize);
        seams_.Override(BLEventLogOs(), &BLEventLogOsCalls::createLock, FailingCreateLock);
    }
    void TearDown() override {
        seams_.Restore(); // the base tear-down runs on the real calls
        LogDirectoryTest::TearDown();
    }
    void Use(Kind kind) {
        kind_ = kind;
        path_ = dir_ + (kind == Kind::kText ? "\\tqsys32.log" : "\\tqsys32.xml");
        backup_ = path_.substr(0, path_.size() - 1) + "_";
        DeleteFileA(path_.c_str());
        DeleteFileA(backup_.c_str());
    }
    void Arm(std::vector<Fault> faults) {
        g_faults = std::move(faults);
        for (int& calls : g_calls) {
            calls = 0;
        }
        BLLogFileLocksClose(); // so that the lock is created, and can fail, again
    }
    BLStatus Write(uint32_t id, uint32_t limit = BL_LOG_DEFAULT_LIMIT) {
        const std::string description = "entry " + std::to_string(id);
        if (kind_ == Kind::kText) {
            return BLWriteTextLogEntry(path_.c_str(), 4, 1, id, "Src", description.c_str(), nullptr,
                                       0, limit);
        }
        return BLWriteXmlLogEntry(path_.c_str(), 4, 1, id, nullptr, "Src", description.c_str(),
                                  nullptr, nullptr, 0, limit);
    }
    Contents Read(const std::string& path) const {
        Contents contents;
        const std::string bytes = ReadBytes(path);
        if (kind_ == Kind::kText) {
            EXPECT_TRUE(bytes.empty() || IsValidUtf16(bytes)) << path;
            for (const TextEntry& entry : TextEntries(bytes)) {
                if (entry.whole) {
                    contents.ids.push_back(std::stoul(entry.lines[0].substr(9)));
                } else {
                    ++contents.torn;
                }
            }
            return contents;
        }
        for (uint32_t id : XmlEntryIds(bytes)) {
            if (id == UINT32_MAX) {
                ++contents.torn;
            } else {
                contents.ids.push_back(id);
            }
        }
        return contents;
    }
    // The file as every reader must find it after a write that succeeded.
    void ExpectSound(const std::string& path) const {
        if (kind_ == Kind::kXml) {
            EXPECT_EQ("", XmllintProblems(dir_, path)) << path;
        } else {
            EXPECT_EQ(TextLogHeader(), ReadBytes(path).substr(0, 256)) << path;
        }
    }

    bltest::Seams seams_;
    Kind kind_ = Kind::kText;
    std::string path_, backup_;
};

struct FaultCase {
    const char* what;
    std::vector<Fault> faults;
    BLStatus status;
    bool rotate;                    // the failing write and the next one each start a fresh file
    bool oldBackup;                 // a backup exists before
    bool unchanged;                 // the failed write left the file byte for byte as it was
    std::vector<uint32_t> logAfter; // whole entries once the next write is done
    std::vector<uint32_t> backupAfter;
    int tornAfter;
};

// Ids: 101 and 102 are there before, 103 is the write that fails, 104 the next; 1 is the
// "Log backup created" entry and 2 the XML log's repair notice.
std::vector<FaultCase> Cases(Kind kind) {
    const bool text = kind == Kind::kText;
    return {
        {"open", {{Step::kOpen, 1, false}}, BLS_FAILED, false, false, true, {101, 102, 104}, {}, 0},
        {"file lock",
         {{Step::kLock, 1, false}},
         BLS_NO_RESOURCE,
         false,
         false,
         true,
         {101, 102, 104},
         {},
         0},
        {"write, nothing stored",
         {{Step::kWrite, 1, false}},
         BLS_WRITE_ERROR,
         false,
         false,
         true,
         {101, 102, 104},
         {},
         0},
        {"write, half stored and undone",
         {{Step::kWrite, 1, true}},
         BLS_WRITE_ERROR,
         false,
         false,
         true,
         {101, 102, 104},
         {},
         0},
        {"write half stored, undo fails too",
         {{Step::kWrite, 1, true}, {Step::kWrite, 2, false}, {Step::kResize, 1, false}},
         BLS_WRITE_ERROR,
         false,
         false,
         false,
         text ? std::vector<uint32_t>{101, 102, 104} : std::vector<uint32_t>{101, 102, 2, 104},
         {},
         text ? 1 : 0},
        {"commit",
         {{Step::kCommit, 1, false}},
         BLS_WRITE_ERROR,
         false,
         false,
         true,
         {101, 102, 104},
         {},
         0},
        {"close",
         {{Step::kClose, 1, false}},
         BLS_WRITE_ERROR,
         false,
         false,
         false,
         {101, 102, 103, 104},
         {},
         0},
        {"rename of a full log",
         {{Step::kRename, 1, false}},
         BLS_OK,
         true,
         false,
         false,
         {1, 104},
         {101, 102, 103},
         0},
        {"delete of the old backup",
         {{Step::kDelete, 1, false}},
         BLS_OK,
         true,
         true,
         false,
         {1, 104},
         {101, 102, 103},
         0},
    };
}

void RunCases(LogFaults& test, Kind kind) {
    for (const FaultCase& c : Cases(kind)) {
        SCOPED_TRACE(c.what);
        test.Use(kind);
        test.Arm({});
        ASSERT_EQ(BLS_OK, test.Write(101));
        ASSERT_EQ(BLS_OK, test.Write(102));
        if (c.oldBackup) {
            std::ofstream(test.backup_) << "older backup";
        }
        const std::string before = ReadBytes(test.path_);
        const uint32_t limit = c.rotate ? 1 : BL_LOG_DEFAULT_LIMIT;
        test.Arm(c.faults);
        EXPECT_EQ(c.status, test.Write(103, limit));
        test.Arm({});
        if (c.unchanged) {
            EXPECT_EQ(before, ReadBytes(test.path_));
        }
        const Contents failed = test.Read(test.path_);
        ASSERT_GE(failed.ids.size(), 2u);
        EXPECT_EQ(101u, failed.ids[0]);
        EXPECT_EQ(102u, failed.ids[1]);
        ASSERT_EQ(BLS_OK, test.Write(104, limit));
        const Contents log = test.Read(test.path_);
        EXPECT_EQ(c.logAfter, log.ids);
        EXPECT_EQ(c.tornAfter, log.torn);
        test.ExpectSound(test.path_);
        if (!c.backupAfter.empty()) {
            EXPECT_EQ(c.backupAfter, test.Read(test.backup_).ids);
            test.ExpectSound(test.backup_);
        }
    }
}

TEST_F(LogFaults, EachStepOfTheTextLogFailingInTurn) {
    RunCases(*this, Kind::kText);
}

TEST_F(LogFaults, EachStepOfTheXmlLogFailingInTurn) {
    RunCases(*this, Kind::kXml);
}

// Cutting trailing bytes is a step of its own: it happens only when the file held more after
// its closing tag than the new entry covers.
TEST_F(LogFaults, AFailedCutOfTheXmlLogsTrailingBytesIsUndone) {
    Use(Kind::kXml);
    ASSERT_EQ(BLS_OK, Write(101));
    const std::string sound = ReadBytes(path_);
    std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(5000, ' ');
    Arm({{Step::kResize, 1, false}});
    EXPECT_EQ(BLS_WRITE_ERROR, Write(103));
    Arm({});
    EXPECT_EQ(sound, ReadBytes(path_));
    ASSERT_EQ(BLS_OK, Write(104));
    EXPECT_EQ((std::vector<uint32_t>{101, 104}), Read(path_).ids);
    ExpectSound(path_);
}

TEST_F(LogFaults, ClearingThatCannotDeleteKeepsTheLog) {
    for (Kind kind : {Kind::kText, Kind::kXml}) {
        Use(kind);
        ASSERT_EQ(BLS_OK, Write(101));
        Arm({{Step::kDelete, 1, false}});
        EXPECT_EQ(BLS_FAILED, kind == Kind::kText
                                  ? BLClearTextLog(path_.c_str(), 1, "Src")
                                  : BLClearXmlLog(path_.c_str(), 1, "Local System", "Src"));
        Arm({});
        ASSERT_EQ(BLS_OK, Write(104));
        EXPECT_EQ((std::vector<uint32_t>{101, 104}), Read(path_).ids);
    }
}

} // namespace
