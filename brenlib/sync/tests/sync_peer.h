// What the cross-process test and its peer program agree on.
#ifndef BRENLIB_SYNC_TESTS_SYNC_PEER_H
#define BRENLIB_SYNC_TESTS_SYNC_PEER_H

#include "brenlib/core/blcore.h"

constexpr char kFromTest[] = "written by the test";
constexpr char kFromPeer[] = "written by the peer";
constexpr unsigned kPeerHoldMs = 200;

// The layout of the shared memory.
struct PeerPage {
    char fromTest[64];
    char fromPeer[64];
    BLStatus mutexTry; // the peer's acquisition, with time-out 0, of the mutex the test holds
    BLStatus fileLock; // the peer's waiting acquisition of the file lock
};

// The peer's exit codes.
enum : int {
    kPeerDone = 0,
    kPeerBadStart = 20,
    kPeerOpenFailed = 21,
    kPeerMemoryDiffers = 22,
    kPeerNotTold = 23,
};

#endif
