// The network controller's transport under Wine, against a loopback socket that never answers
// and with its operating-system calls made to fail: what a caller and the tool are told, how
// many tries go out, and that nothing is left behind.
#include "refmodules/modules/network_controller.h"
#include "refmodules/modules/network_os_win32.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace tqvemu;

namespace {

// Gives each test a parsed machine whose controller address is a bound socket that nobody serves.
// Requests pile up in that socket's receive queue, where DatagramsReceived counts them, while the
// reason for a failure travels through an environment variable that Status reads.
class NetworkController : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data = {};
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
        silent_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // The port is still 0 here, so the system picks a free one; getsockname then fetches it
        // for the description text and the expected messages.
        ASSERT_EQ(0, bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ASSERT_EQ(0, getsockname(silent_, reinterpret_cast<sockaddr*>(&address), &length));
        u_long nonBlocking = 1;
        // Without this, the receive loop in DatagramsReceived would block for good once the queue
        // is empty.
        ioctlsocket(silent_, FIONBIO, &nonBlocking);
        port_ = ntohs(address.sin_port);
        const std::string text = "[machine]\nsystem_id = 0xFE\n[controller]\ntransport = network\n"
                                 "[network]\nhost = 127.0.0.1\nuser = admin\ntimeout_ms = 50\n"
                                 "retries = 1\nport = " +
                                 std::to_string(port_) + "\n";
        DescriptionProblem problem = {};
        ASSERT_EQ(BLS_OK, MachineDescriptionParse(text.data(), text.size(), &machine_->description,
                                                  &problem));
        SetEnvironmentVariableA("IPMI_PASSWORD", "not-a-real-one");
        // Removes a reason left by an earlier test in the same process.
        SetEnvironmentVariableA(TQVM_NETWORK_STATUS_VARIABLE, nullptr);
    }
    // The link is released while the overrides it was opened under are still in place, and Winsock
    // goes last, after the socket is closed.
    void TearDown() override {
        NetworkControllerRelease();
        seams_.Restore();
        closesocket(silent_);
        WSACleanup();
    }

    // Asks for the device id, a request without data. The result only says whether an answer came;
    // the reason for a failure has to be read with Status.
    bool Send() {
        const IpmiRequest request = {kNetFnApp, 0, kCmdGetDeviceId, nullptr, 0};
        IpmiResponse response = {};
        return NetworkIpmi(*machine_, request, &response);
    }
    static std::string Status() {
        // Starts out empty, so an unset variable reads as an empty string.
        char text[512] = "";
        GetEnvironmentVariableA(TQVM_NETWORK_STATUS_VARIABLE, text, sizeof text);
        return text;
    }
    // Drains the queue as it counts, so a second call sees only what arrived since the first. The
    // loop ends when recv fails because nothing is waiting.
    int DatagramsReceived() {
        char buffer[512];
        int count = 0;
        while (recv(silent_, buffer, sizeof buffer, 0) > 0) {
            ++count;
        }
        return count;
    }

    std::unique_ptr<LoadedMachine> machine_ = std::make_unique<LoadedMachine>();
    SOCKET silent_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    bltest::Seams seams_;
};

TEST_F(NetworkController, ASilentControllerGetsEveryTryThenTheReason) {
    EXPECT_FALSE(Send());
    // One retry means two tries in total. The message names the first command of the session
    // set-up, not the device id request, because that request is never reached.
    EXPECT_EQ("no answer from the controller at 127.0.0.1:" + std::to_string(port_) +
                  " to Get Channel Authentication Capabilities (2 tries of 50 ms)",
              Status());
    EXPECT_EQ(2, DatagramsReceived());
    EXPECT_EQ(std::string::npos, Status().find("not-a-real-one"));
}

TEST_F(NetworkController, MissingSystemPartsAreNamed) {
    seams_.Override(NetworkOs(), &NetworkOsCalls::loadSystemLibrary,
                    [](const wchar_t*) -> HMODULE { return nullptr; });
    EXPECT_FALSE(Send());
    EXPECT_EQ("the system's cryptography (bcrypt.dll) cannot be used", Status());
    // The failed link is dropped and the real library loader put back before the next round;
    // otherwise the first failure could hide the one about the host name.
    NetworkControllerRelease();
    seams_.Restore();

    seams_.Override(NetworkOs(), &NetworkOsCalls::getAddressInfo,
                    [](const char*, const char*, const addrinfo*, addrinfo**) -> int {
                        return WSAHOST_NOT_FOUND;
                    });
    EXPECT_FALSE(Send());
    EXPECT_EQ("the controller's host name '127.0.0.1' cannot be resolved", Status());
    EXPECT_EQ(0, DatagramsReceived());
}

TEST_F(NetworkController, PasswordProblemsSayWhatIsWrongAndNeverTheSecret) {
    const std::string where = "the controller at 127.0.0.1:" + std::to_string(port_);
    SetEnvironmentVariableA("IPMI_PASSWORD", nullptr);
    EXPECT_FALSE(Send());
    EXPECT_EQ("no password for " + where + ": set IPMI_PASSWORD or name a password file", Status());
    NetworkControllerRelease();

    // Exactly 21 bytes, one more than the limit.
    SetEnvironmentVariableA("IPMI_PASSWORD", "twenty-one-characters");
    EXPECT_FALSE(Send());
    EXPECT_EQ("the password for " + where + " is longer than 20 bytes", Status());
    NetworkControllerRelease();

    // The overlong IPMI_PASSWORD is still set, so the message about the file also shows that a
    // named password file is consulted first.
    std::strcpy(machine_->description.networkPasswordFile, "Z:\\nonexistent\\bmc.password");
    EXPECT_FALSE(Send());
    EXPECT_EQ("the password file for " + where + " cannot be read or holds more than 20 bytes",
              Status());
    EXPECT_EQ(0, DatagramsReceived()); // nothing goes out without a password
}

TEST_F(NetworkController, EveryAllocationFailureLeavesNothingBehind) {
    // The link lives until the module is unloaded: each round ends with that release.
    bltest::ForEachAllocationFailure(
        [&] {
            // The result is ignored because a round may fail at any step. Only a status that
            // begins with "no answer" means the set-up got through to sending, and it is read
            // before the release.
            Send();
            const bool reachedTheNetwork = Status().find("no answer") == 0;
            NetworkControllerRelease();
            return reachedTheNetwork;
        },
        [] {});
}

} // namespace
