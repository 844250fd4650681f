// The second process of the cross-process tests: opens by name what the test created, answers
// through the shared memory, and holds the file lock until the test has tried it.
//   sync_peer <name>: objects "<name>:mutex", ":semaphore", ":event", ":memory", lock ":file".
#include "brenlib/core/services.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/tests/sync_peer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Run(const std::string& base) {
    MutexObject* mutex = BLMutexOpen((base + ":mutex").c_str());
    BLSemaphore* semaphore = BLSemaphoreOpen((base + ":semaphore").c_str());
    BLEvent* event = BLEventOpen((base + ":event").c_str());
    BLSharedMem* memory = BLSharedMemOpen((base + ":memory").c_str());
    if (mutex == nullptr || semaphore == nullptr || event == nullptr || memory == nullptr) {
        return kPeerOpenFailed;
    }
    auto* page = static_cast<PeerPage*>(BLSharedMemAddress(memory));
    if (std::strcmp(page->fromTest, kFromTest) != 0) {
        return kPeerMemoryDiffers;
    }
    std::strcpy(page->fromPeer, kFromPeer);
    page->mutexTry = BLMutexAcquire(mutex, 0); // the test holds it
    MutexObject* file = BLRWLockCreate((base + ":file").c_str());
    page->fileLock = BLRWLockAcquire(file, BL_RWLOCK_WRITE, 1);
    BLSemaphoreRelease(semaphore, 1, nullptr);
    const BLStatus told = BLEventWait(event, 10000);
    Sleep(kPeerHoldMs); // the test's waiting acquisition must wait this out
    BLRWLockRelease(file);
    BLRWLockDestroy(file);
    BLSharedMemDestroy(memory);
    BLEventDestroy(event);
    BLSemaphoreDestroy(semaphore);
    BLMutexDestroy(mutex);
    return told == BLS_OK ? kPeerDone : kPeerNotTold;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || BLCoreStart() != 1) {
        return kPeerBadStart;
    }
    const int result = Run(argv[1]);
    BLCoreStop();
    return result;
}
