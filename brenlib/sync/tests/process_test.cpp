// A second process opens by name what this one created, shares its memory and contends for a
// file lock.
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/tests/sync_peer.h"
#include "sync_fixture.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Looks for the peer in the directory of the running test program. The + 1 keeps the separator; if
// there is none, npos + 1 wraps to 0 and the bare file name remains.
std::wstring PeerPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"sync_peer.exe";
}

// Returns a process handle that the caller must close, or null if the start failed. The path is
// quoted because it may contain spaces; base is not, so it must contain none. CreateProcessW may
// write to the command line, hence the mutable data().
HANDLE StartPeer(const std::string& base) {
    std::wstring commandLine = L"\"" + PeerPath() + L"\" " + std::wstring(base.begin(), base.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

TEST(CrossProcess, PeerOpensSharesAndContends) {
    synctest::CoreStarted core;
    const std::string base = synctest::UniqueName("peer");
    MutexObject* mutex = BLMutexCreate((base + ":mutex").c_str());
    BLSemaphore* semaphore = BLSemaphoreCreate((base + ":semaphore").c_str(), 0);
    BLEvent* event = BLEventCreate((base + ":event").c_str(), 0, 0);
    BLSharedMem* memory = BLSharedMemCreate((base + ":memory").c_str(), sizeof(PeerPage));
    ASSERT_TRUE(mutex && semaphore && event && memory);
    auto* page = static_cast<PeerPage*>(BLSharedMemAddress(memory));
    std::memset(page, 0, sizeof *page);
    std::strcpy(page->fromTest, kFromTest);
    // Taken before the peer starts and kept until it has exited, so the peer's own attempt must
    // time out.
    ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, 0));

    HANDLE peer = StartPeer(base);
    ASSERT_NE(nullptr, peer);
    // The semaphore starts at 0, so this returns only once the peer has released it. The limit
    // keeps a broken peer from hanging the test.
    ASSERT_EQ(BLS_OK, BLSemaphoreAcquire(semaphore, 20000)) << "the peer holds the file lock";

    MutexObject* file = BLRWLockCreate((base + ":file").c_str());
    ASSERT_NE(nullptr, file);
    auto start = Clock::now();
    EXPECT_EQ(BLS_TIMEOUT, BLRWLockAcquire(file, BL_RWLOCK_READ, 0));
    // The peer holds the lock until told, so a waiting answer would never come; the bound leaves
    // room for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "no wait: answered at once";
    std::string otherCase = base + ":FILE";
    MutexObject* unrelated = BLRWLockCreate(otherCase.c_str());
    EXPECT_EQ(BLS_OK, BLRWLockAcquire(unrelated, BL_RWLOCK_READ, 0)) << "another spelling";
    BLRWLockRelease(unrelated);
    BLRWLockDestroy(unrelated);

    ASSERT_EQ(BLS_OK, BLEventSet(event));
    // Read after the event is set, when the peer's hold may already be running; expecting only
    // half of kPeerHoldMs absorbs that gap.
    start = Clock::now();
    EXPECT_EQ(BLS_OK, BLRWLockAcquire(file, BL_RWLOCK_WRITE, 1));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kPeerHoldMs / 2))
        << "waited for the peer to let go";
    BLRWLockRelease(file);
    BLRWLockDestroy(file);

    // The page is read only after the peer has exited, when its results are final.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(peer, 20000));
    DWORD code = 99;
    GetExitCodeProcess(peer, &code);
    CloseHandle(peer);
    EXPECT_EQ(static_cast<DWORD>(kPeerDone), code);
    EXPECT_STREQ(kFromPeer, page->fromPeer) << "the same memory";
    EXPECT_EQ(BLS_TIMEOUT, page->mutexTry) << "the same mutex";
    EXPECT_EQ(BLS_OK, page->fileLock);

    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    BLSharedMemDestroy(memory);
    BLEventDestroy(event);
    BLSemaphoreDestroy(semaphore);
    BLMutexDestroy(mutex);
}

} // namespace
