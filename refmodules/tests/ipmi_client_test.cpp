// The family operations done with IPMI requests, against the emulated controller: the same
// requests a network controller gets, and answers that agree with the emulation's own services.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/ipmi_client.h"
#include "refmodules/tests/emulated_machine.h"

#include <gtest/gtest.h>

namespace {

using tqvtest::EmulatedMachine;

// Puts the client operations on top of the emulated controller: the sender hands a request to
// Send, which executes it on m. Tests can then compare the client's answer with the controller's
// own state.
struct OverIpmi : ::testing::Test {
    EmulatedMachine m;
    int requests = 0;
    bool reachable = true;

    // Static because the sender holds a plain function pointer; the context pointer leads back to
    // the fixture. When the controller is unreachable the answer is left untouched and only the
    // return value tells.
    static bool Send(void* context, const tqvemu::IpmiRequest& q, tqvemu::IpmiResponse* r) {
        auto* self = static_cast<OverIpmi*>(context);
        ++self->requests;
        if (!self->reachable) {
            return false;
        }
        tqvemu::IpmiExecute(&self->m.controller, q, r);
        return true;
    }
    tqvemu::IpmiSender sender = {this, Send};

    // Runs one operation and returns the filled structure; the operation's own result goes to
    // *result when the caller wants it.
    TQVWatchdog Watchdog(uint32_t operation, uint16_t countdown = 0, uint8_t action = 0,
                         uint16_t* result = nullptr) {
        TQVWatchdog w = {};
        w.size = sizeof w;
        w.initialCountdown = countdown;
        w.action = action;
        const uint16_t done = tqvemu::WatchdogOverIpmi(sender, operation, &w);
        if (result != nullptr) {
            *result = done;
        }
        return w;
    }
};

TEST_F(OverIpmi, WatchdogOperationsAgreeWithTheEmulation) {
    uint16_t done = 0;
    // A timer that was never set cannot be restarted: the controller's 0x80 comes through beside
    // the refusal.
    TQVWatchdog w = Watchdog(TQVM_WATCHDOG_RESET, 0, 0, &done);
    EXPECT_EQ(TQVM_REFUSED, done);
    EXPECT_EQ(0x80, w.completionCode);

    w = Watchdog(TQVM_WATCHDOG_SET, 300, TQVM_WATCHDOG_POWER_CYCLE, &done);
    ASSERT_EQ(TQVM_DONE, done);
    // The IPMI command Set leaves the timer stopped, so a running timer shows that this operation
    // also starts it.
    EXPECT_EQ(1, w.running);
    EXPECT_EQ(4, w.timerUse);
    EXPECT_EQ(TQVM_WATCHDOG_POWER_CYCLE, w.action);
    EXPECT_EQ(300, w.initialCountdown);

    m.Advance(10000);
    TQVWatchdog direct = {};
    direct.size = sizeof direct;
    ASSERT_EQ(TQVM_DONE, tqvemu::ServeWatchdog(&m.controller, TQVM_WATCHDOG_GET, &direct));
    w = Watchdog(TQVM_WATCHDOG_GET);
    EXPECT_EQ(direct.presentCountdown, w.presentCountdown);
    // Ten seconds are 100 units of 100 ms, so 300 has gone down to 200.
    EXPECT_EQ(200, w.presentCountdown);

    w = Watchdog(TQVM_WATCHDOG_STOP, 0, 0, &done);
    ASSERT_EQ(TQVM_DONE, done);
    EXPECT_EQ(0, w.running);

    // Stopping keeps what was set, "don't log" included.
    ASSERT_EQ(0, m.Ipmi(tqvemu::kNetFnApp, tqvemu::kCmdSetWatchdog, {0x84, 0x01, 0, 0, 100, 0})
                     .completionCode);
    ASSERT_EQ(0, m.Ipmi(tqvemu::kNetFnApp, tqvemu::kCmdResetWatchdog).completionCode);
    w = Watchdog(TQVM_WATCHDOG_STOP, 0, 0, &done);
    ASSERT_EQ(TQVM_DONE, done);
    EXPECT_EQ(0, w.running);
    // 0x84 is timer use 4 with the "don't log" bit 0x80; the running bit 0x40 is gone. A stop that
    // rebuilt the settings from the use alone would lose the 0x80.
    EXPECT_EQ(0x84, m.state->watchdog.timerUse);

    w = Watchdog(TQVM_WATCHDOG_SET, 0, 0, &done); // refused before any request
    EXPECT_EQ(TQVM_REFUSED, done);
    // The code is filled in by the client itself, with the value a controller gives for an invalid
    // field.
    EXPECT_EQ(0xCC, w.completionCode);
}

TEST_F(OverIpmi, HostControlGoesThroughChassisControl) {
    TQVHostControl h = {};
    h.size = sizeof h;
    ASSERT_EQ(TQVM_DONE, tqvemu::HostControlOverIpmi(sender, TQVM_HOST_POWER_OFF, &h));
    EXPECT_EQ(0, h.powerOn);
    EXPECT_EQ(TQVM_HOST_POWER_OFF, h.lastControl);
    EXPECT_EQ(0u, m.state->chassis.powerOn);
    // A control may be sent without a structure for the answer. A status request may not, as the
    // last check shows, because the answer is its whole purpose.
    ASSERT_EQ(TQVM_DONE, tqvemu::HostControlOverIpmi(sender, TQVM_HOST_POWER_ON, nullptr));
    ASSERT_EQ(TQVM_DONE, tqvemu::HostControlOverIpmi(sender, TQVM_HOST_STATUS, &h));
    EXPECT_EQ(1, h.powerOn);
    // 9 is no known operation and is refused.
    EXPECT_EQ(TQVM_REFUSED, tqvemu::HostControlOverIpmi(sender, 9, &h));
    EXPECT_EQ(TQVM_REFUSED, tqvemu::HostControlOverIpmi(sender, TQVM_HOST_STATUS, nullptr));
}

TEST_F(OverIpmi, UnreachableControllerRefusesAndFirmwareComesFromDeviceId) {
    uint8_t major = 0;
    uint8_t minor = 0;
    ASSERT_TRUE(tqvemu::ControllerFirmwareOverIpmi(sender, &major, &minor));
    // Get Device ID carries the minor version in BCD, so it must be brought back to the
    // description's form to match.
    EXPECT_EQ(m.machine.firmware[0], major);
    EXPECT_EQ(m.machine.firmware[1], minor);
    // From here on requests fail in transport, with no completion code to go by; the operations
    // must still report a refusal.
    reachable = false;
    uint16_t done = 0;
    Watchdog(TQVM_WATCHDOG_GET, 0, 0, &done);
    EXPECT_EQ(TQVM_REFUSED, done);
    TQVHostControl h = {};
    h.size = sizeof h;
    EXPECT_EQ(TQVM_REFUSED, tqvemu::HostControlOverIpmi(sender, TQVM_HOST_STATUS, &h));
    EXPECT_FALSE(tqvemu::ControllerFirmwareOverIpmi(sender, &major, &minor));
}

} // namespace
