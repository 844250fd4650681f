// Whether the tool shows a progress line: not when standard error is redirected, as it is under
// the test runner (a file), and never with --json. The console case stops at Wine: without a
// display, AllocConsole succeeds but its handles answer GetConsoleMode with error 6, so no handle
// here is a console; the line's policy and rendering are tested portably in progress_test.cpp.
// The wait line's watcher thread is tested here with a fake clock and sink in place of the
// console.
#include "tools/controller_wait.h"
#include "tools/progress.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

TEST(ProgressConsole, NotShownWhenStandardErrorIsAFile) {
    EXPECT_FALSE(tqvtool::ProgressWanted(false));
    EXPECT_FALSE(tqvtool::ProgressWanted(true));
}

// The watcher writes from its own thread: the fake takes the text under a lock.
struct Fake {
    std::atomic<uint64_t> now{5000};
    std::mutex lock;
    std::string written;

    std::string Written() {
        const std::lock_guard<std::mutex> held(lock);
        return written;
    }
};

void Append(void* context, const char* text, size_t length) {
    Fake& fake = *static_cast<Fake*>(context);
    const std::lock_guard<std::mutex> held(fake.lock);
    fake.written.append(text, length);
}
uint64_t Now(void* context) {
    return static_cast<Fake*>(context)->now.load();
}

// Waits (at most three seconds) until the watcher has written text containing what.
bool WrittenSoon(Fake& fake, const std::string& what) {
    for (int i = 0; i < 150; ++i) {
        if (fake.Written().find(what) != std::string::npos) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

TEST(ControllerWatch, DrawsWhileASlowCallIsUnderWayAndErasesWhenItReturns) {
    Fake fake;
    tqvtool::StartControllerWatch({Append, &fake}, {Now, &fake}, true,
                                  "waiting for the controller at 127.0.0.1");
    {
        const tqvtool::ControllerCall call;
        fake.now += 2500;
        EXPECT_TRUE(WrittenSoon(fake, "\rtqvexa: waiting for the controller at 127.0.0.1: 2 s"))
            << fake.Written();
    }
    // The call's own return erased the line, before the watcher stops.
    const std::string shown = fake.Written();
    const std::string erased = "\r" + std::string(79, ' ') + "\r";
    ASSERT_GE(shown.size(), erased.size());
    EXPECT_EQ(erased, shown.substr(shown.size() - erased.size()));
    tqvtool::StopControllerWatch();
    EXPECT_EQ(shown, fake.Written());
    EXPECT_EQ(std::string::npos, shown.find('\n'));
}

// A quick call, a watcher not wanted, and calls before and after a run's watcher show nothing;
// the wait is bounded by the watcher's looks (ten a second), not by a timed expectation.
TEST(ControllerWatch, SilentForQuickCallsAndWhenNotWanted) {
    for (const bool wanted : {true, false}) {
        Fake fake;
        tqvtool::StartControllerWatch({Append, &fake}, {Now, &fake}, wanted, "waiting");
        {
            const tqvtool::ControllerCall call;
            fake.now += wanted ? 900 : 60000;
            Sleep(300);
        }
        tqvtool::StopControllerWatch();
        {
            const tqvtool::ControllerCall afterwards;
            fake.now += 60000;
        }
        EXPECT_EQ("", fake.Written()) << wanted;
    }
}

TEST(ControllerWatch, WatchedGivesTheCallsResult) {
    EXPECT_EQ(7, tqvtool::Watched([] { return 7; }));
}

} // namespace
