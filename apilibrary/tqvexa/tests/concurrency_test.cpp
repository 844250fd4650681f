// Calls from many threads: the dispatch lock serialises module calls, except ZYRRBQ2Command,
// whose module must stay loaded until its call returns, whatever closes or unloads meanwhile.
// Natively too, over the stand-in lock and loader, so that the sanitizers watch the races.
#include "apilibrary/tqvexa/tests/concurrency_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tqvtest {
namespace {

// The host call must finish while the unlocked call is still in its module, which shows that
// ZYRRBQ2Command gave up the dispatch lock before calling.
TEST_F(ConcurrencyTest, ASlowRbq2CommandDoesNotHoldBackOtherCalls) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    // The delay is longer than the 2000 ms limit below: a host call that had to wait for the slow
    // one would take close to 3000 ms and miss the limit.
    machine->delayMs[TE_TQVRBQ2Command] = 3000;
    std::thread slow([&] { EXPECT_EQ(100 + TE_TQVRBQ2Command, api.ZYRRBQ2Command(kVexa, 1, 2)); });
    // Without this wait the host call could finish before the slow one starts, and the test would
    // prove nothing about overlap.
    WaitUntilRunning(machine.get(), TE_TQVRBQ2Command);
    const auto start = Clock::now();
    EXPECT_EQ(100 + TE_TQVBASHostInfo, api.ZYRHostInfo(kVexa, 3));
    EXPECT_LT(MillisecondsSince(start), 2000) << "answered while the slow call runs";
    slow.join();
    EXPECT_EQ(2, machine->mostRunning) << "both module calls ran at once";
}

// Here both calls use the frame, so the peak of running module calls must stay at 1; an overlap
// would raise it to 2.
TEST_F(ConcurrencyTest, ASlowLockedCallHoldsBackTheNext) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    machine->delayMs[TE_TQVRBQHostControl] = 300;
    std::thread slow([&] { api.ZYRHostControl(kVexa, 1, 2); });
    WaitUntilRunning(machine.get(), TE_TQVRBQHostControl);
    api.ZYRHostInfo(kVexa, 3);
    slow.join();
    EXPECT_EQ(1, machine->mostRunning) << "module calls under the lock never overlap";
    // OpenFamily cleared the record, so index 0 is the host control call and index 1 the one that
    // waited behind it.
    EXPECT_EQ(static_cast<uint32_t>(TE_TQVBASHostInfo), machine->calls[1].entry);
}

// The RBQ module has two holds while the call runs, the binding's and the call's. Closing drops
// the first and leaves one; the returning call drops the last and unloads the module. The base
// module has no such hold and goes at the close.
TEST_F(ConcurrencyTest, CloseDuringAnRbq2CallKeepsTheModuleUntilTheCallReturns) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    machine->delayMs[TE_TQVRBQ2Command] = 500;
    std::atomic<uint16_t> result{0};
    std::thread slow([&] { result = api.ZYRRBQ2Command(kVexa, 5, 6); });
    WaitUntilRunning(machine.get(), TE_TQVRBQ2Command);
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    EXPECT_TRUE(ModuleLoaded(L"tqvrbq32.dll")) << "its call is still running";
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_EQ(0, api.ZYRRBQ2Command(kVexa, 5, 6)) << "closed: refused";
    slow.join();
    EXPECT_EQ(100 + TE_TQVRBQ2Command, result.load());
    EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll")) << "the last running call unloaded it";
}

// Each binding takes a hold of its own, so the old call's return must release only the reference
// of the binding it started under.
TEST_F(ConcurrencyTest, ReopeningDuringAnRbq2CallBindsAFreshHold) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    machine->delayMs[TE_TQVRBQ2Command] = 500;
    std::thread slow([&] { api.ZYRRBQ2Command(kVexa, 5, 6); });
    WaitUntilRunning(machine.get(), TE_TQVRBQ2Command);
    api.ZYRClose(kVexa);
    // Lets the call through the new binding answer without the half-second delay.
    machine->delayMs[TE_TQVRBQ2Command] = 0;
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(100 + TE_TQVRBQ2Command, api.ZYRRBQ2Command(kVexa, 1, 1));
    slow.join();
    EXPECT_TRUE(ModuleLoaded(L"tqvrbq32.dll")) << "the new binding still holds it";
    api.ZYRClose(kVexa);
    EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll"));
}

TEST_F(ConcurrencyTest, UnloadingTheLibraryDuringAnRbq2CallIsSafe) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    machine->delayMs[TE_TQVRBQ2Command] = 500;
    std::atomic<uint16_t> result{0};
    // The pointer is copied beforehand so that the thread does not read api while the main thread
    // unloads the library.
    auto command = api.ZYRRBQ2Command;
    std::thread slow([&] { result = command(kVexa, 5, 6); });
    WaitUntilRunning(machine.get(), TE_TQVRBQ2Command);
    Unload(); // detach: the library closes and its image goes away
    EXPECT_FALSE(ModuleLoaded(L"tqvexa32.dll"));
    EXPECT_TRUE(ModuleLoaded(L"tqvrbq32.dll")) << "its call is still running";
    slow.join();
    EXPECT_EQ(100 + TE_TQVRBQ2Command, result.load()) << "the call returned into live code";
    EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll"));
}

TEST_F(ConcurrencyTest, ManyThreadsCallingWhileOthersOpenAndCloseStayConsistent) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    // The threads start from a closed library, so that the opener threads alone decide when calls
    // can be served.
    api.ZYRClose(kVexa);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            uint8_t present = 0;
            while (!stop) {
                // Eight threads over four cases give two threads to each: 1 and 5, for example,
                // take the unlocked path. Results are ignored, since a call that falls between a
                // close and the next open is rightly answered with 0.
                switch (t % 4) {
                case 0:
                    api.ZYRHostInfo(kVexa, t);
                    break;
                case 1:
                    api.ZYRRBQ2Command(kVexa, t, t);
                    break;
                case 2:
                    api.ZYRRBQ4InfoEx(kVexa, &present);
                    break;
                default:
                    api.ZYRHostWatchDogControl(kVexa, t, t);
                    break;
                }
                ++calls;
            }
        });
    }
    std::atomic<long> opens{0};
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (!stop) {
                // Only an open that returned the handle is followed by a close, which keeps the
                // two balanced for the checks at the end.
                if (api.ZYROpen(1, 1) == kVexa) {
                    ++opens;
                    // The library stays open for a moment so that the calling threads can reach
                    // bound modules.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    api.ZYRClose(kVexa);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The low floors only make sure that both kinds of thread really ran; they do not measure
    // speed.
    EXPECT_GT(opens.load(), 10);
    EXPECT_GT(calls.load(), 100);
    // Every open was balanced: one more close finds the library closed and its modules gone.
    EXPECT_EQ(0, api.ZYRHostInfo(kVexa, 0));
    // A hold leaked by a single raced call would keep the RBQ module loaded here.
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll"));
    // One more round shows that the library can still be opened and closed after the race.
    ASSERT_EQ(kVexa, OpenHandle());
    api.ZYRClose(kVexa);
    EXPECT_EQ(0, api.ZYRHostInfo(kVexa, 0));
}

} // namespace
} // namespace tqvtest
