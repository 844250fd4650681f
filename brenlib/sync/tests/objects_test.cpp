// Named mutexes, semaphores, events, shared memory and read-write locks in one process.
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blobjects.h"
#include "sync_fixture.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using synctest::CoreStarted;
using synctest::UniqueName;

// The digest part of the system name for "abc", kept as a literal so that a change in how names
// are derived fails here. The kinds share it and differ only in their prefix.
const std::wstring kAbcDigest = L"147A664A2CA9410911E61986D3F0D52A";

// Builds the expected system name without asking the library for it: L"tqsupmtx" becomes
// "tqsupmtx147A...", preceded by "Global\" only when the core reports 1. Callers narrow the result
// character by character, which loses nothing because it is plain ASCII.
std::wstring SystemName(const wchar_t* prefix) {
    return (BLCoreGlobalNamespace() == 1 ? L"Global\\" : L"") + std::wstring(prefix) + kAbcDigest;
}

// Holds a lock on another thread until told to let go.
class Holder {
public:
    // Returns only after the other thread's acquire has answered, so a test can contend at once.
    // The events and acquired_ have default initialisers and thus exist before the body starts the
    // thread that uses them.
    explicit Holder(MutexObject* lock) : lock_(lock) {
        thread_ = std::thread([this] {
            // Written before held_ is signalled. The event orders this write before the
            // constructor returns, so acquired() needs no further synchronisation.
            acquired_ = BLRWLockAcquire(lock_, BL_RWLOCK_WRITE, 1);
            // Signalled whatever the acquire returned, so a refused lock does not hang the
            // constructor. A test that depends on the lock being held has to check acquired().
            SetEvent(held_);
            WaitForSingleObject(letGo_, INFINITE);
            // The release runs on the thread that acquired, since a Windows mutex can be released
            // only by its owner.
            BLRWLockRelease(lock_);
        });
        WaitForSingleObject(held_, INFINITE);
    }
    // LetGo joins the thread first, so neither event is closed while the thread may still wait on
    // it.
    ~Holder() {
        LetGo();
        CloseHandle(held_);
        CloseHandle(letGo_);
    }
    // May be called again, as the destructor does after an explicit call: setting a set event
    // changes nothing, and a joined thread is no longer joinable. On return the release has
    // already run.
    void LetGo() {
        SetEvent(letGo_);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    BLStatus acquired() const { return acquired_; }

private:
    // Borrowed, not owned: the lock must not be destroyed until LetGo has returned.
    MutexObject* lock_;
    // Both events are manual-reset and start unset, so a signal sent before the other side begins
    // to wait is not lost.
    HANDLE held_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts as a failure, so only a successful acquire on the thread can make it BLS_OK.
    BLStatus acquired_ = BLS_FAILED;
    std::thread thread_;
};

// "abc" reaches the system under the kind prefix and digest, with "Global\" as the core decided.
TEST(NamedObjects, SystemNamesOfAbc) {
    CoreStarted core;
    // One name serves four kinds here. Windows keeps mutexes, semaphores, events and file mappings
    // in a single namespace, so without distinct prefixes the later creates would collide with the
    // mutex.
    MutexObject* mutex = BLMutexCreate("abc");
    BLSemaphore* semaphore = BLSemaphoreCreate("abc", 0);
    BLEvent* event = BLEventCreate("abc", 0, 0);
    BLSharedMem* memory = BLSharedMemCreate("abc", 4096);
    // Fatal on failure, because the table below reads the name field of each record.
    ASSERT_TRUE(mutex && semaphore && event && memory);
    struct Case {
        const char* recordName;
        // Calls Win32 directly, so a match proves that the system knows the object by this name,
        // not merely that the library can find its own objects.
        std::function<HANDLE(const wchar_t*)> open;
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {mutex->name, [](const wchar_t* n) { return OpenMutexW(SYNCHRONIZE, FALSE, n); },
         L"tqsupmtx"},
        {semaphore->name, [](const wchar_t* n) { return OpenSemaphoreW(SYNCHRONIZE, FALSE, n); },
         L"tqsupsmp"},
        {event->name, [](const wchar_t* n) { return OpenEventW(SYNCHRONIZE, FALSE, n); },
         L"tqsupevt"},
        {memory->name, [](const wchar_t* n) { return OpenFileMappingW(FILE_MAP_READ, FALSE, n); },
         L"tqsupshm"},
    };
    for (const Case& c : cases) {
        const std::wstring name = SystemName(c.prefix);
        EXPECT_EQ(std::string(name.begin(), name.end()), c.recordName);
        HANDLE handle = c.open(name.c_str());
        EXPECT_NE(nullptr, handle) << c.recordName;
        // Closes just the extra handle from the open. The record keeps its own until its destroy
        // below.
        CloseHandle(handle);
    }
    BLMutexDestroy(mutex);
    BLSemaphoreDestroy(semaphore);
    BLEventDestroy(event);
    BLSharedMemDestroy(memory);
}

// An empty name is refused by the creates and opens alike. A null name is refused by the opens, by
// shared memory and by the read-write lock, but for a mutex, semaphore or event create it means an
// unnamed object, as later tests use.
TEST(NamedObjects, EmptyAndMissingNames) {
    CoreStarted core;
    EXPECT_EQ(nullptr, BLMutexCreate(""));
    EXPECT_EQ(nullptr, BLMutexOpen(""));
    EXPECT_EQ(nullptr, BLMutexOpen(nullptr));
    EXPECT_EQ(nullptr, BLSemaphoreCreate("", 0));
    EXPECT_EQ(nullptr, BLSemaphoreOpen(""));
    EXPECT_EQ(nullptr, BLSemaphoreOpen(nullptr));
    EXPECT_EQ(nullptr, BLEventCreate("", 0, 0));
    EXPECT_EQ(nullptr, BLEventOpen(""));
    EXPECT_EQ(nullptr, BLEventOpen(nullptr));
    EXPECT_EQ(nullptr, BLSharedMemCreate(nullptr, 4096));
    EXPECT_EQ(nullptr, BLSharedMemCreate("", 4096));
    EXPECT_EQ(nullptr, BLSharedMemOpen(nullptr));
    EXPECT_EQ(nullptr, BLRWLockCreate(nullptr));
    EXPECT_EQ(nullptr, BLRWLockCreate(""));
    // A well-formed name that nothing was created under, so these opens fail in the lookup and not
    // in the check for empty names.
    const std::string absent = UniqueName("absent");
    EXPECT_EQ(nullptr, BLMutexOpen(absent.c_str()));
    EXPECT_EQ(nullptr, BLSemaphoreOpen(absent.c_str()));
    EXPECT_EQ(nullptr, BLEventOpen(absent.c_str()));
    EXPECT_EQ(nullptr, BLSharedMemOpen(absent.c_str()));
}

TEST(NamedObjects, NamesDifferingInCaseAreDifferentObjects) {
    CoreStarted core;
    const std::string upper = UniqueName("C:\\Log\\File.log");
    std::string lower = upper;
    for (char& c : lower) {
        // The cast matters because tolower is undefined for negative values other than EOF, and a
        // plain char may be negative.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    BLEvent* event = BLEventCreate(upper.c_str(), 1, 0);
    ASSERT_NE(nullptr, event);
    // The event exists under the mixed-case spelling only, so folding case anywhere in the name
    // derivation would make this open succeed.
    EXPECT_EQ(nullptr, BLEventOpen(lower.c_str()));
    // Three records over two names: lock and same must meet in one system object, while other must
    // not.
    MutexObject* lock = BLRWLockCreate(upper.c_str());
    MutexObject* other = BLRWLockCreate(lower.c_str());
    MutexObject* same = BLRWLockCreate(upper.c_str());
    ASSERT_TRUE(lock && other && same);
    {
        // The inner scope makes the holder release and join before the records below are
        // destroyed.
        Holder holder(lock);
        EXPECT_EQ(BLS_OK, BLRWLockAcquire(other, BL_RWLOCK_READ, 0)) << "an unrelated lock";
        BLRWLockRelease(other);
        // Even a read request is refused while another thread holds the lock for writing.
        EXPECT_EQ(BLS_TIMEOUT, BLRWLockAcquire(same, BL_RWLOCK_READ, 0)) << "the same path";
    }
    BLRWLockDestroy(same);
    BLRWLockDestroy(other);
    BLRWLockDestroy(lock);
    BLEventDestroy(event);
}

TEST(ReadWriteLock, NoWaitAnswersAtOnceAndWaitWaits) {
    CoreStarted core;
    const std::string path = UniqueName("C:\\ini\\a.ini");
    // Two records for one path, so the contention has to pass through the shared system object and
    // not through state inside one record.
    MutexObject* mine = BLRWLockCreate(path.c_str());
    MutexObject* theirs = BLRWLockCreate(path.c_str());
    ASSERT_TRUE(mine && theirs);
    Holder holder(theirs);
    // Without a lock that is really held, the timeouts below would prove nothing.
    ASSERT_EQ(BLS_OK, holder.acquired());
    // Only the value 1 asks to wait; 0, 2 and 0xFFFF must all behave as "do not wait".
    for (uint16_t wait : {0, 2, 0xFFFF}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(BLS_TIMEOUT, BLRWLockAcquire(mine, BL_RWLOCK_READ, wait)) << wait;
        // A loose bound for an immediate answer. If one of these values did wait, the call would
        // not return at all, as the holder lets go only further down.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
    // A third thread has to do this, because the test's own thread is about to block in the
    // acquire.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.LetGo();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BLS_OK, BLRWLockAcquire(mine, BL_RWLOCK_WRITE, 1));
    // Half of the 100 ms sleep. The sleep may begin before start is read: if this thread runs 30
    // ms late, it still measures about 70.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // Also guarantees that the holder's thread has ended before theirs is destroyed; the holder's
    // destructor then finds nothing left to join.
    letGo.join();
    BLRWLockRelease(mine);
    BLRWLockDestroy(mine);
    BLRWLockDestroy(theirs);
}

// Runs without starting the core, so the null checks may not depend on it. For release and
// destroy, returning normally is the whole expectation.
TEST(ReadWriteLock, NullLock) {
    EXPECT_EQ(BLS_INVALID_PARAM, BLRWLockAcquire(nullptr, BL_RWLOCK_READ, 1));
    BLRWLockRelease(nullptr);
    BLRWLockDestroy(nullptr);
}

// Two records of one named mutex share the system mutex, each with its own guard.
TEST(NamedMutex, OpenSharesTheSystemMutex) {
    CoreStarted core;
    const std::string name = UniqueName("mutex");
    MutexObject* created = BLMutexCreateEx(name.c_str(), 0xFFFFFFFF);
    MutexObject* opened = BLMutexOpen(name.c_str());
    ASSERT_TRUE(created && opened);
    EXPECT_STREQ(created->name, opened->name);
    // The opened record carries the opening thread's id although nothing has been acquired through
    // it yet.
    EXPECT_EQ(GetCurrentThreadId(), opened->owner);
    ASSERT_EQ(BLS_OK, BLMutexAcquire(created, 0));
    // Another thread is needed because a Windows mutex lets its owner acquire again. It goes
    // through the other record, whose own guard is free, so the timeout can come only from the
    // system mutex.
    std::thread other([&] { EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(opened, 0)); });
    // Joined before the release, so the attempt is certain to fall while the mutex is held.
    other.join();
    EXPECT_EQ(BLS_OK, BLMutexRelease(created));
    BLMutexDestroy(opened);
    BLMutexDestroy(created);
}

TEST(Semaphore, CountsAndLimits) {
    CoreStarted core;
    // The accepted initial counts end at 32767: 32768 is one too many, and -1 lies below the
    // range.
    EXPECT_EQ(nullptr, BLSemaphoreCreate(nullptr, 32768));
    EXPECT_EQ(nullptr, BLSemaphoreCreate(nullptr, -1));
    BLSemaphore* semaphore = BLSemaphoreCreate(nullptr, 2);
    ASSERT_NE(nullptr, semaphore);
    EXPECT_EQ(nullptr, semaphore->name);
    // The count goes from 2 to 1 to 0, and the third acquire finds nothing left.
    EXPECT_EQ(BLS_OK, BLSemaphoreAcquire(semaphore, 0));
    EXPECT_EQ(BLS_OK, BLSemaphoreAcquire(semaphore, 0));
    EXPECT_EQ(BLS_TIMEOUT, BLSemaphoreAcquire(semaphore, 0));
    // No real count is negative, so -5 shows whether the call wrote to the variable.
    int32_t previous = -5;
    // The count rises from 0 to 3, and previous receives the value before the release. The next
    // two releases take it to 4 and then 5, so the second of them reports 4; a null pointer simply
    // skips the report.
    EXPECT_EQ(BLS_OK, BLSemaphoreRelease(semaphore, 3, &previous));
    EXPECT_EQ(0, previous);
    EXPECT_EQ(BLS_OK, BLSemaphoreRelease(semaphore, 1, nullptr));
    EXPECT_EQ(BLS_OK, BLSemaphoreRelease(semaphore, 1, &previous));
    EXPECT_EQ(4, previous);
    // 32768 is refused as an argument, before the current count matters.
    EXPECT_EQ(BLS_INVALID_PARAM, BLSemaphoreRelease(semaphore, 32768, &previous));
    previous = -5;
    // 32767 is a valid argument, but 5 + 32767 = 32772 does not fit, so the result is BLS_FAILED
    // and not BLS_INVALID_PARAM.
    EXPECT_EQ(BLS_FAILED, BLSemaphoreRelease(semaphore, 32767, &previous)) << "past the maximum";
    EXPECT_EQ(-5, previous) << "untouched when refused";
    // A count of 0, which Windows refuses, is accepted by Wine: not tested.
    BLSemaphore* full = BLSemaphoreCreate(nullptr, 32767);
    // The upper edge of the range, next to the refused 32768 above.
    EXPECT_NE(nullptr, full);
    BLSemaphoreDestroy(full);
    BLSemaphoreDestroy(semaphore);
}

TEST(Semaphore, NamedCreateOpensTheExistingOne) {
    CoreStarted core;
    const std::string name = UniqueName("semaphore");
    BLSemaphore* first = BLSemaphoreCreate(name.c_str(), 1);
    BLSemaphore* second = BLSemaphoreCreate(name.c_str(), 0); // counts as success
    BLSemaphore* opened = BLSemaphoreOpen(name.c_str());
    ASSERT_TRUE(first && second && opened);
    // Succeeds only if the second create left the first one's count of 1 alone instead of setting
    // it to 0.
    EXPECT_EQ(BLS_OK, BLSemaphoreAcquire(opened, 0));
    EXPECT_EQ(BLS_TIMEOUT, BLSemaphoreAcquire(second, 0));
    // Released through one record and acquired through another: the count goes from 0 to 1 and
    // back, which separate objects could not show.
    EXPECT_EQ(BLS_OK, BLSemaphoreRelease(second, 1, nullptr));
    EXPECT_EQ(BLS_OK, BLSemaphoreAcquire(first, 0));
    BLSemaphoreDestroy(opened);
    BLSemaphoreDestroy(second);
    BLSemaphoreDestroy(first);
}

TEST(Event, ManualAndAutomaticReset) {
    CoreStarted core;
    // The second argument selects manual reset and the third the initial state, so manual starts
    // set and automatic starts unset.
    BLEvent* manual = BLEventCreate(nullptr, 1, 1);
    BLEvent* automatic = BLEventCreate(nullptr, 0, 0);
    ASSERT_TRUE(manual && automatic);
    EXPECT_EQ(BLS_OK, BLEventWait(manual, 0));
    EXPECT_EQ(BLS_OK, BLEventWait(manual, 0)) << "stays set";
    EXPECT_EQ(BLS_OK, BLEventReset(manual));
    EXPECT_EQ(BLS_TIMEOUT, BLEventWait(manual, 0));
    EXPECT_EQ(BLS_TIMEOUT, BLEventWait(automatic, 0));
    EXPECT_EQ(BLS_OK, BLEventSet(automatic));
    EXPECT_EQ(BLS_OK, BLEventWait(automatic, 0));
    EXPECT_EQ(BLS_TIMEOUT, BLEventWait(automatic, 0)) << "reset by the wait";
    // The event is unset at this point and nobody waits, so the pulse must release no one and
    // leave no signal behind.
    EXPECT_EQ(BLS_OK, BLEventPulse(manual));
    EXPECT_EQ(BLS_TIMEOUT, BLEventWait(manual, 0)) << "a pulse with no waiter leaves it reset";
    BLEventDestroy(automatic);
    BLEventDestroy(manual);
}

TEST(SharedMemory, CreateAndOpenShareTheMemory) {
    CoreStarted core;
    const std::string name = UniqueName("memory");
    BLSharedMem* first = BLSharedMemCreate(name.c_str(), 8192);
    BLSharedMem* second = BLSharedMemCreate(name.c_str(), 100); // keeps the first's size
    BLSharedMem* opened = BLSharedMemOpen(name.c_str());
    ASSERT_TRUE(first && second && opened);
    // The views may lie at different addresses, so the test compares contents and not pointers.
    auto* a = static_cast<char*>(BLSharedMemAddress(first));
    auto* b = static_cast<char*>(BLSharedMemAddress(second));
    auto* c = static_cast<char*>(BLSharedMemAddress(opened));
    // Offset 8000 lies past the 100 bytes asked for by the second create and past the first
    // 4096-byte page. Reading it through b shows that the view covers the existing mapping. The
    // text ends at 8006, inside the 8192 bytes.
    std::strcpy(a + 8000, "shared");
    EXPECT_STREQ("shared", b + 8000);
    EXPECT_STREQ("shared", c + 8000);
    MEMORY_BASIC_INFORMATION info;
    // The open was given no size, so the size of its view is read back from the system.
    ASSERT_NE(0u, VirtualQuery(c, &info, sizeof info));
    EXPECT_GE(info.RegionSize, 8192u) << "the whole mapping is in view";
    BLSharedMemDestroy(opened);
    BLSharedMemDestroy(second);
    BLSharedMemDestroy(first);
}

// Every operation checks the record's kind before touching it.
TEST(ObjectKinds, WrongAndNullRecords) {
    CoreStarted core;
    BLSemaphore* semaphore = BLSemaphoreCreate(nullptr, 0);
    BLEvent* event = BLEventCreate(nullptr, 0, 0);
    ASSERT_TRUE(semaphore && event);
    // The casts pass a record of one kind to the functions of another. A wrong kind must answer
    // BLS_BAD_STATE, a null record BLS_INVALID_PARAM.
    auto* semaphoreAsEvent = reinterpret_cast<BLEvent*>(semaphore);
    auto* eventAsSemaphore = reinterpret_cast<BLSemaphore*>(event);
    auto* eventAsMemory = reinterpret_cast<BLSharedMem*>(event);
    EXPECT_EQ(BLS_BAD_STATE, BLEventSet(semaphoreAsEvent));
    EXPECT_EQ(BLS_BAD_STATE, BLEventReset(semaphoreAsEvent));
    EXPECT_EQ(BLS_BAD_STATE, BLEventPulse(semaphoreAsEvent));
    EXPECT_EQ(BLS_BAD_STATE, BLEventWait(semaphoreAsEvent, 0));
    EXPECT_EQ(BLS_BAD_STATE, BLSemaphoreAcquire(eventAsSemaphore, 0));
    EXPECT_EQ(BLS_BAD_STATE, BLSemaphoreRelease(eventAsSemaphore, 1, nullptr));
    EXPECT_EQ(BLS_BAD_STATE, BLMutexAcquire(reinterpret_cast<MutexObject*>(event), 0));
    // This function returns a pointer and has no status, so a wrong kind and a null record both
    // give null.
    EXPECT_EQ(nullptr, BLSharedMemAddress(eventAsMemory));
    EXPECT_EQ(nullptr, BLSharedMemAddress(nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLEventSet(nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLEventReset(nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLEventPulse(nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLEventWait(nullptr, 0));
    EXPECT_EQ(BLS_INVALID_PARAM, BLSemaphoreAcquire(nullptr, 0));
    EXPECT_EQ(BLS_INVALID_PARAM, BLSemaphoreRelease(nullptr, 1, nullptr));
    // Destroys of another kind do nothing: the objects still work afterwards.
    BLEventDestroy(semaphoreAsEvent);
    BLSharedMemDestroy(eventAsMemory);
    BLSemaphoreDestroy(eventAsSemaphore);
    BLRWLockRecordFree(event);
    BLEventDestroy(nullptr);
    BLSemaphoreDestroy(nullptr);
    BLSharedMemDestroy(nullptr);
    BLRWLockRecordFree(nullptr);
    // If one of the mismatched destroys had closed a handle or freed a record, these two calls
    // would not succeed.
    EXPECT_EQ(BLS_OK, BLSemaphoreRelease(semaphore, 1, nullptr));
    EXPECT_EQ(BLS_OK, BLEventSet(event));
    BLSemaphoreDestroy(semaphore);
    BLEventDestroy(event);
}

TEST(ReadWriteLockRecord, CarriesTheNameAndNothingElse) {
    // Mirrors the start of the record: the kind, the name pointer, then space that belongs to the
    // caller. The size passed to the create covers all of it.
    struct Fields {
        uint32_t kind;
        char* name;
        uint32_t mine;
    };
    // Taken before the create, to show below that a record alone opens no kernel object.
    const DWORD handles = synctest::HandleCount();
    auto* record = static_cast<Fields*>(BLRWLockRecordCreate("abc", sizeof(Fields)));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(BL_KIND_RWLOCK, record->kind);
    // The caller's part of the record arrives zeroed.
    EXPECT_EQ(0u, record->mine);
    const std::wstring name = SystemName(L"tqsuprwl");
    EXPECT_EQ(std::string(name.begin(), name.end()), record->name);
    EXPECT_EQ(handles, synctest::HandleCount());
    // Four bytes hold the kind and nothing more, so the create must refuse instead of writing the
    // pointer past the end.
    EXPECT_EQ(nullptr, BLRWLockRecordCreate("abc", 4)) << "no room for the name pointer";
    auto* unnamed = static_cast<Fields*>(BLRWLockRecordCreate(nullptr, sizeof(Fields)));
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(nullptr, unnamed->name);
    // The two frees must lower this count by exactly two, one for each record, although one of the
    // records also carries a name.
    const int32_t live = BLMemLiveBlocks();
    BLRWLockRecordFree(unnamed);
    BLRWLockRecordFree(record);
    EXPECT_EQ(live - 2, BLMemLiveBlocks());
}

// Every allocation of every create and open fails in turn: no block, heap block or handle stays.
TEST(NamedObjects, EveryAllocationFailureLeavesNothing) {
    CoreStarted core;
    const std::string name = UniqueName("faults");
    // Objects to open, made before the counting starts.
    MutexObject* mutex = BLMutexCreate(name.c_str());
    BLSemaphore* semaphore = BLSemaphoreCreate(name.c_str(), 0);
    BLEvent* event = BLEventCreate(name.c_str(), 0, 0);
    BLSharedMem* memory = BLSharedMemCreate(name.c_str(), 4096);
    ASSERT_TRUE(mutex && semaphore && event && memory);
    struct Case {
        // Shown through SCOPED_TRACE, so a failure inside the shared helper tells which create or
        // open it belongs to.
        const char* what;
        std::function<void*()> create;
        std::function<void(void*)> destroy;
    };
    // The lambdas copy this pointer and not the text, so name must outlive the table.
    const char* n = name.c_str();
    auto destroyMutex = [](void* r) { BLMutexDestroy(static_cast<MutexObject*>(r)); };
    auto destroySemaphore = [](void* r) { BLSemaphoreDestroy(static_cast<BLSemaphore*>(r)); };
    auto destroyEvent = [](void* r) { BLEventDestroy(static_cast<BLEvent*>(r)); };
    auto destroyMemory = [](void* r) { BLSharedMemDestroy(static_cast<BLSharedMem*>(r)); };
    const Case cases[] = {
        {"unnamed mutex", [] { return static_cast<void*>(BLMutexCreate(nullptr)); }, destroyMutex},
        {"named mutex", [n] { return static_cast<void*>(BLMutexCreateEx(n, 0x02000002)); },
         destroyMutex},
        {"mutex open", [n] { return static_cast<void*>(BLMutexOpen(n)); }, destroyMutex},
        {"read-write lock", [n] { return static_cast<void*>(BLRWLockCreate(n)); }, destroyMutex},
        {"unnamed semaphore", [] { return static_cast<void*>(BLSemaphoreCreate(nullptr, 1)); },
         destroySemaphore},
        {"named semaphore", [n] { return static_cast<void*>(BLSemaphoreCreate(n, 1)); },
         destroySemaphore},
        {"semaphore open", [n] { return static_cast<void*>(BLSemaphoreOpen(n)); },
         destroySemaphore},
        {"unnamed event", [] { return static_cast<void*>(BLEventCreate(nullptr, 1, 0)); },
         destroyEvent},
        {"named event", [n] { return static_cast<void*>(BLEventCreateEx(n, 1, 0, 0)); },
         destroyEvent},
        {"event open", [n] { return static_cast<void*>(BLEventOpen(n)); }, destroyEvent},
        {"shared memory", [n] { return static_cast<void*>(BLSharedMemCreate(n, 4096)); },
         destroyMemory},
        {"shared memory open", [n] { return static_cast<void*>(BLSharedMemOpen(n)); },
         destroyMemory},
        {"read-write lock record", [n] { return BLRWLockRecordCreate(n, 16); },
         [](void* r) { BLRWLockRecordFree(r); }},
    };
    // The named semaphore, event, mutex and memory creates meet objects that already exist, so
    // their failures are tried on the path that opens an existing object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* record = nullptr;
        synctest::ExpectNoLeaks(
            [&] {
                // record is captured by reference, so the second lambda destroys whatever the
                // latest successful attempt produced.
                record = c.create();
                return record != nullptr;
            },
            [&] { c.destroy(record); });
    }
    // Released only after the loop, because the open cases need something to find on every
    // attempt.
    BLSharedMemDestroy(memory);
    BLEventDestroy(event);
    BLSemaphoreDestroy(semaphore);
    BLMutexDestroy(mutex);
}

} // namespace
