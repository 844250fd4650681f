// Joinable and detached threads, kill, and critical sections.
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blthread.h"
#include "brenlib/sync/thread_os.h"
#include "sync_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using synctest::CoreStarted;
using Clock = std::chrono::steady_clock;

// A thread is slow to start while this is set: the process's thread-attach callback, which runs
// on the new thread before its procedure, sleeps this many milliseconds.
std::atomic<DWORD> g_startDelayMs{0};

// The loader runs this on every new thread of the process, so while a delay is set it holds back
// whichever thread starts. Other reasons, such as process attach or thread detach, pass straight
// through.
void NTAPI DelayThreadStart(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && g_startDelayMs.load() != 0) {
        Sleep(g_startDelayMs.load());
    }
}

// The linker sorts .CRT$XL* sections by suffix and the loader calls the pointers gathered there as
// TLS callbacks, so placing the pointer here is the whole registration. Nothing refers to the
// variable by name; "used" keeps the compiler from dropping it.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK kDelayThreadStart =
    DelayThreadStart;

// Sets the delay for one scope. The destructor clears it even when an ASSERT returns early, so
// later tests start their threads at normal speed.
struct SlowStart {
    explicit SlowStart(DWORD ms) { g_startDelayMs = ms; }
    ~SlowStart() { g_startDelayMs = 0; }
};

// One record per routine run, owned by the test's stack, so it must outlive the thread. finished
// is not atomic: it is written before count is raised, and is read only after a join.
struct RoutineLog {
    std::atomic<int> count{0};
    std::atomic<void*> argumentSeen{nullptr};
    HANDLE release = nullptr; // the routine waits for it when set
    DWORD sleepMs = 0;
    Clock::time_point finished;
};

// Raises count as its last step, so a count of 1 means the whole body ran. RunRoutine drops the 7
// and ends the thread with 0.
uint32_t Routine(void* argument) {
    auto* run = static_cast<RoutineLog*>(argument);
    run->argumentSeen = argument;
    if (run->release != nullptr) {
        WaitForSingleObject(run->release, INFINITE);
    }
    Sleep(run->sleepMs);
    run->finished = Clock::now();
    ++run->count;
    return 7;
}

TEST(Thread, JoinAfterTheRoutineReturned) {
    CoreStarted core;
    RoutineLog run;
    // Taken after the core has started, so the difference covers just the thread record and its
    // running record, both of which the join must free.
    const int32_t blocks = BLMemLiveBlocks();
    BLThread* thread = BLThreadCreate(Routine, &run);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, thread->threadId);
    EXPECT_EQ(0u, thread->running->mask);
    // Once count is 1 the routine's work is done, though the thread may still be about to release
    // its running lock; the join has to cope with either state.
    while (run.count.load() == 0) {
        BLThreadYield();
    }
    EXPECT_EQ(BLS_OK, BLThreadJoin(thread));
    EXPECT_EQ(1, run.count.load());
    EXPECT_EQ(&run, run.argumentSeen.load());
    EXPECT_EQ(blocks, BLMemLiveBlocks());
}

TEST(Thread, JoinWaitsForARunningRoutine) {
    CoreStarted core;
    RoutineLog run;
    run.sleepMs = 200;
    BLThread* thread = BLThreadCreate(Routine, &run);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(BLS_OK, BLThreadJoin(thread));
    EXPECT_EQ(1, run.count.load());
    EXPECT_LE(run.finished, Clock::now());
}

// The join comes long before the new thread takes its running lock; it must still wait for the
// routine, and the record must outlive it.
TEST(Thread, JoinBeforeTheThreadHasStarted) {
    CoreStarted core;
    RoutineLog run;
    {
        // The new thread sleeps 300 ms before RunRoutine can take the lock. The join therefore
        // finds the lock free and has to poll the started mark first; taking the lock at once
        // would free the record under the thread.
        SlowStart slow(300);
        BLThread* thread = BLThreadCreate(Routine, &run);
        ASSERT_NE(nullptr, thread);
        EXPECT_EQ(0u, __atomic_load_n(&thread->running->started, __ATOMIC_ACQUIRE))
            << "the thread started before the join: the test shows nothing";
        EXPECT_EQ(BLS_OK, BLThreadJoin(thread));
    }
    EXPECT_EQ(1, run.count.load());
    EXPECT_EQ(&run, run.argumentSeen.load());
}

TEST(Thread, KillEndsTheThreadAtOnce) {
    CoreStarted core;
    RoutineLog run;
    // Created before the handle baseline and closed after the comparison, so it does not count as
    // a leak. As it stays unsignalled, the routine can end only by the kill.
    run.release = CreateEventW(nullptr, TRUE, FALSE, nullptr); // never set
    const int32_t blocks = BLMemLiveBlocks();
    const DWORD handles = synctest::HandleCount();
    BLThread* thread = BLThreadCreate(Routine, &run);
    ASSERT_NE(nullptr, thread);
    HANDLE watch = nullptr;
    // The kill closes the record's own handle and frees the record, so the thread's end and exit
    // code can be seen only through a duplicate. It must be closed before the handles are
    // compared.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->thread, GetCurrentProcess(), &watch,
                                SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
    // The mark is set after the running lock is taken, so the kill hits a thread that holds the
    // lock.
    while (__atomic_load_n(&thread->running->started, __ATOMIC_ACQUIRE) == 0) {
        BLThreadYield();
    }
    EXPECT_EQ(BLS_OK, BLThreadKill(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch, 0)) << "ended when the kill returned";
    // 99 is a preset that the call must overwrite; the expected 0 is the code BLThreadKill passes
    // to TerminateThread.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeThread(watch, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0, run.count.load());
    CloseHandle(watch);
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    EXPECT_EQ(handles, synctest::HandleCount());
    CloseHandle(run.release);
}

// The system reports a mutex whose holder ended as abandoned: the next taker holds it without a
// guard, so a second acquisition through the same record passes at once.
TEST(Thread, MutexHeldByAKilledThreadIsAbandoned) {
    CoreStarted core;
    MutexObject* mutex = BLMutexCreate(nullptr);
    ASSERT_NE(nullptr, mutex);
    struct Shared {
        MutexObject* mutex;
        HANDLE holding;
    } shared = {mutex, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    BLThread* thread = BLThreadCreate(
        [](void* argument) -> uint32_t {
            auto* s = static_cast<Shared*>(argument);
            // Taken on the new thread, which then sleeps for good without releasing, so the mutex
            // can change hands only through the thread's end.
            EXPECT_EQ(BLS_OK, BLMutexAcquire(s->mutex, 0));
            SetEvent(s->holding);
            Sleep(INFINITE);
            return 0;
        },
        &shared);
    ASSERT_NE(nullptr, thread);
    WaitForSingleObject(shared.holding, INFINITE);
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0));
    EXPECT_EQ(BLS_OK, BLThreadKill(thread));
    // Time-out 0 is enough: BLThreadKill waits for the thread to end, and by then the system has
    // marked the mutex abandoned.
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0));
    const auto start = Clock::now();
    // A guard left behind by the killed holder would make this wait out its time-out.
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 2000)) << "no guard after an abandoned hold";
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    // Checked from another thread because a Windows mutex lets its owner in again, which would
    // hide a missing release.
    std::thread other([&] {
        EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)) << "two releases free it";
        EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    });
    other.join();
    BLMutexDestroy(mutex);
    CloseHandle(shared.holding);
}

// Needs no started core: each call is refused before it reaches the SIDs. The zeroed record has a
// null thread handle, so it is turned away before anything tries to free this stack object.
TEST(Thread, RefusedRecords) {
    EXPECT_EQ(nullptr, BLThreadCreate(nullptr, nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLThreadJoin(nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLThreadKill(nullptr));
    BLThread empty = {};
    EXPECT_EQ(BLS_BAD_STATE, BLThreadJoin(&empty));
    EXPECT_EQ(BLS_BAD_STATE, BLThreadKill(&empty));
    EXPECT_EQ(BLS_INVALID_PARAM, BLThreadStartDetached(nullptr, nullptr));
}

// argumentSeen is a plain field: it is written before SetEvent and read after the wait on done,
// which orders the two threads.
struct Detached {
    HANDLE done;
    void* argumentSeen;
};

// Handed to the system directly as the thread procedure, hence the calling convention, which
// Routine does not need because RunRoutine calls it.
uint32_t BL_THREAD_PROC_CALL DetachedRoutine(void* argument) {
    auto* d = static_cast<Detached*>(argument);
    d->argumentSeen = argument;
    SetEvent(d->done);
    return 0;
}

TEST(Thread, DetachedRunsWithItsArgumentAndLeavesNothing) {
    CoreStarted core;
    Detached d = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
    const int32_t blocks = BLMemLiveBlocks();
    const DWORD handles = synctest::HandleCount();
    ASSERT_EQ(BLS_OK, BLThreadStartDetached(DetachedRoutine, &d));
    EXPECT_EQ(handles, synctest::HandleCount()) << "the thread handle is closed at once";
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d.done, 5000));
    EXPECT_EQ(&d, d.argumentSeen);
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    CloseHandle(d.done);
}

struct StackRequest {
    uint32_t bytes = 0;
    uint32_t flags = 0;
};
StackRequest g_stackRequest;

// Notes the request, then forwards it to the real entry so that the thread still runs. Just the
// latest request is kept, so the test copies the first before it starts the second.
void* RecordStackRequest(void* attributes, uint32_t stackBytes, BLThreadProc procedure,
                         void* argument, uint32_t flags, uint32_t* id) {
    g_stackRequest = {stackBytes, flags};
    return bltest::Original(BLThreadOs())
        .createThread(attributes, stackBytes, procedure, argument, flags, id);
}

// Wine gives every thread a reservation of at least 1 MiB, so the stack is checked as requested:
// 128 KiB as the whole reservation (given as commit size only, it would leave the default
// reservation in place).
TEST(Thread, StacksOf128KiBAreRequested) {
    CoreStarted core;
    bltest::Seams seams;
    seams.Override(BLThreadOs(), &BLThreadOsCalls::createThread, RecordStackRequest);
    Detached d = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
    ASSERT_EQ(BLS_OK, BLThreadStartDetached(DetachedRoutine, &d));
    const StackRequest detached = g_stackRequest;
    // Cleared so that the detached start's values cannot pass for those of the joinable start.
    g_stackRequest = {};
    RoutineLog run;
    BLThread* thread = BLThreadCreate(Routine, &run);
    seams.Restore();
    ASSERT_NE(nullptr, thread);
    for (const StackRequest& request : {detached, g_stackRequest}) {
        EXPECT_EQ(BL_THREAD_STACK_BYTES, request.bytes);
        EXPECT_EQ(static_cast<uint32_t>(STACK_SIZE_PARAM_IS_A_RESERVATION), request.flags);
    }
    WaitForSingleObject(d.done, 5000);
    CloseHandle(d.done);
    EXPECT_EQ(BLS_OK, BLThreadJoin(thread));
}

TEST(Thread, SelfIsTheThreadId) {
    EXPECT_EQ(GetCurrentThreadId(), BLThreadSelf());
    BLThreadYield();
}

TEST(Thread, EveryAllocationFailureLeavesNothing) {
    CoreStarted core;
    RoutineLog run;
    BLThread* thread = nullptr;
    // The thread pointer is shared by both lambdas: op stores it, and undo joins it, which frees
    // the record before blocks and handles are compared.
    synctest::ExpectNoLeaks(
        [&] {
            thread = BLThreadCreate(Routine, &run);
            return thread != nullptr;
        },
        [&] { EXPECT_EQ(BLS_OK, BLThreadJoin(thread)); });
}

// A detached start whose attributes cannot be built still starts, with default security.
TEST(Thread, DetachedStartLeavesNothingWhateverFails) {
    CoreStarted core;
    Detached d = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
    synctest::ExpectNoLeaks(
        [&] {
            // The event is manual-reset and stays signalled from the previous successful run;
            // without the reset, undo could return before the new thread had used d.
            ResetEvent(d.done);
            return BLThreadStartDetached(DetachedRoutine, &d) == BLS_OK;
        },
        [&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d.done, 5000)); });
    CloseHandle(d.done);
}

// Fails as CreateThread would under memory shortage, with null and a last error. This drives the
// paths where the running lock and the attributes exist but no thread does.
void* RefuseThread(void*, uint32_t, BLThreadProc, void*, uint32_t, uint32_t*) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST(Thread, NoThreadLeavesNothing) {
    CoreStarted core;
    synctest::CountedHeap heap;
    bltest::Seams seams;
    seams.Override(BLThreadOs(), &BLThreadOsCalls::createThread, RefuseThread);
    const int32_t blocks = BLMemLiveBlocks();
    const int32_t heapBlocks = synctest::g_heapLive.load();
    const DWORD handles = synctest::HandleCount();
    RoutineLog run;
    EXPECT_EQ(nullptr, BLThreadCreate(Routine, &run));
    // The null argument is harmless because the routine never runs. A null routine would give
    // BLS_INVALID_PARAM instead, before any thread creation.
    EXPECT_EQ(BLS_FAILED, BLThreadStartDetached(DetachedRoutine, nullptr));
    seams.Restore();
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    EXPECT_EQ(heapBlocks, synctest::g_heapLive.load());
    EXPECT_EQ(handles, synctest::HandleCount()) << "the running lock is closed";
}

TEST(CriticalSection, RecursiveForItsHolderOnly) {
    BLCritSec* section = BLCritSecCreate();
    ASSERT_NE(nullptr, section);
    BLCritSecEnter(section);
    BLCritSecEnter(section); // does not block
    std::atomic<bool> entered{false};
    std::thread other([&] {
        BLCritSecEnter(section);
        entered = true;
        BLCritSecLeave(section);
    });
    // First of two leaves: entries are counted per holder, so the count drops from 2 to 1 and the
    // other thread stays blocked. The 50 ms give it time to show a wrong entry.
    BLCritSecLeave(section);
    Sleep(50);
    EXPECT_FALSE(entered.load()) << "still held once";
    BLCritSecLeave(section);
    // The other thread still uses the section until it has left it, so the join must come before
    // the destroy.
    other.join();
    EXPECT_TRUE(entered.load());
    BLCritSecDestroy(section);
    // Null sections are ignored by all three calls.
    BLCritSecEnter(nullptr);
    BLCritSecLeave(nullptr);
    BLCritSecDestroy(nullptr);
}

// The create has a single allocation and returns null before initialising the section when it
// fails, so undo runs only for a complete one.
TEST(CriticalSection, AllocationFailure) {
    BLCritSec* section = nullptr;
    bltest::ForEachAllocationFailure(
        [&] {
            section = BLCritSecCreate();
            return section != nullptr;
        },
        [&] { BLCritSecDestroy(section); });
}

} // namespace
