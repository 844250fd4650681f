// The concurrency tests' fixture: a machine of one family opened, and waiting for a module call
// that another thread started.
#ifndef APILIBRARY_TQVEXA_TESTS_CONCURRENCY_FIXTURE_H
#define APILIBRARY_TQVEXA_TESTS_CONCURRENCY_FIXTURE_H

#include "apilibrary/tqvexa/tests/machines.h"

#include <chrono>
#include <thread>

namespace tqvtest {

using Clock = std::chrono::steady_clock;

inline long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until the module has counted a running call of the entry point.
inline void WaitUntilRunning(const TestMachine* machine, TestEntry entry) {
    for (int i = 0; i < 5000; ++i) {
        for (int c = 0; c < machine->callCount; ++c) {
            if (machine->calls[c].entry == static_cast<uint32_t>(entry) && machine->running > 0) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the call never started";
}

class ConcurrencyTest : public DllTest {
protected:
    void OpenFamily(uint32_t family) {
        MakeFamilyMachine(machine.get(), family);
        ASSERT_TRUE(Load());
        ASSERT_EQ(kVexa, OpenHandle());
        ClearCalls();
    }
};

} // namespace tqvtest

#endif
