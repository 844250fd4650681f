// Requests per second through ZYRIPMICommand in one open RMCP+ session with OpenIPMI's ipmi_sim,
// against the bare round trip to the same simulator in the same run: Get Channel Authentication
// Capabilities on a plain UDP socket, which needs no session and no cryptography on either side.
// The simulator is started here (a Unix program, through Wine's "start /unix") on a free loopback
// port and stopped by its process id.
#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/emu/rmcp.h"
#include "refmodules/tqvmodules.h"
#include "tests/support/bench_compare.h"
#include "tools/tests/tool_runner_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Wine maps Z: to the Unix root: the simulator reads its files through these paths.
const std::string kUnixDirectory =
    "/tmp/tqvexa-ipmi-bench-" + std::to_string(GetCurrentProcessId());
// The same directory as kUnixDirectory, seen through Win32 calls, so the two must change together:
// the shell writes the pid file by one path and StartSimulator reads it by the other. The process
// id keeps parallel runs apart.
const std::wstring kDirectory =
    L"Z:\\tmp\\tqvexa-ipmi-bench-" + std::to_wstring(GetCurrentProcessId());

// Replaces any earlier file of that name in the bench directory, which must already exist. True
// means that every byte was written; a short write counts as failure.
bool WriteText(const std::wstring& name, const std::string& text) {
    HANDLE file = CreateFileW((kDirectory + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok =
        file != INVALID_HANDLE_VALUE &&
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return ok;
}

// Runs a Unix command line through Wine's start program and waits for it.
bool RunUnix(const std::string& command) {
    // The command is placed between double quotes, so it must not contain any itself.
    std::wstring line = L"start.exe /wait /unix /bin/sh -c \"";
    // Widens character by character, which is right only for ASCII commands.
    line.append(command.begin(), command.end());
    line += L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may change the command line in place, so it gets the string's own writable
    // buffer.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hThread, INFINITE);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // True says only that start.exe was launched. The exit status of the command is not looked at,
    // so callers must check its effect themselves.
    return true;
}

// The interface takes addresses as 32-bit numbers. The cast keeps a whole pointer only in a 32-bit
// process.
uint32_t Address(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Binding to port 0 lets the system pick a free UDP port, and getsockname tells which. The socket
// is closed before returning so that the simulator can bind the same port.
uint16_t FreePort() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

// The baseline of the comparison, also used to find out when the simulator is ready. Open must
// succeed before RoundTrip is called.
struct BareSocket {
    SOCKET s = INVALID_SOCKET;
    bool Open(uint16_t port) {
        s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // Without a receive timeout a lost datagram would block recv for good; with it RoundTrip
        // returns false after a second.
        DWORD timeoutMs = 1000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
        // Connecting a UDP socket sends nothing and only fixes the peer for send and recv. Success
        // therefore does not show that anyone is listening.
        return connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // One Get Channel Authentication Capabilities round trip.
    bool RoundTrip() {
        uint8_t out[tqvemu::kRmcpMaxPacket];
        uint8_t in[tqvemu::kRmcpMaxPacket];
        const size_t length =
            tqvemu::BuildChannelAuthCapabilities(tqvemu::kPrivilegeAdministrator, out);
        if (send(s, reinterpret_cast<const char*>(out), static_cast<int>(length), 0) < 0) {
            return false;
        }
        const int got = recv(s, reinterpret_cast<char*>(in), sizeof in, 0);
        tqvemu::ChannelAuthCapabilities caps = {};
        // A timeout or socket error gives got of 0 or less and stops before parsing; a reply that
        // does not parse counts as a failed round trip too.
        return got > 0 && tqvemu::ParseChannelAuthCapabilities({in, static_cast<size_t>(got)},
                                                               &caps) == tqvemu::RmcpResult::Ok;
    }
    ~BareSocket() {
        if (s != INVALID_SOCKET) {
            closesocket(s);
        }
    }
};

// Writes the simulator's files, launches it, reads its process id and waits for an answer. The id
// is stored before the waiting starts, so after a false return the caller can still stop a
// simulator that runs but never answered.
bool StartSimulator(uint16_t port, std::string* pid) {
    const std::string d = kUnixDirectory;
    // The steps are chained so that the first failure ends the setup. The directory has to come
    // first, as the files go into it. The user and password in lan.conf must match the machine
    // file and the environment set in main.
    if (!CreateDirectoryW(kDirectory.c_str(), nullptr) ||
        !WriteText(L"lan.conf",
                   "name \"tqvexa-bench\"\nset_working_mc 0x20\n  startlan 1\n    addr 127.0.0.1 " +
                       std::to_string(port) +
                       "\n    priv_limit admin\n"
                       "    allowed_auths_callback none md2 md5 straight\n"
                       "    allowed_auths_user none md2 md5 straight\n"
                       "    allowed_auths_operator none md2 md5 straight\n"
                       "    allowed_auths_admin none md2 md5 straight\n"
                       "    guid a123456789abcdef0123456789abcdef\n  endlan\n"
                       "  user 2 true \"admin\" \"adminpw\" admin 10 none md2 md5 straight\n") ||
        !WriteText(L"sim.emu", "mc_setbmc 0x20\nmc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f "
                               "0x1291 0xf02 persist_sdr\nmc_enable 0x20\n") ||
        !CreateDirectoryW((kDirectory + L"\\state").c_str(), nullptr)) {
        return false;
    }
    // The simulator goes to the background and the shell ends after writing its process id, so
    // RunUnix returns while the simulator runs on. The pid file is the only proof that the shell
    // got that far, since the result of RunUnix says little.
    RunUnix("/usr/bin/ipmi_sim -c " + d + "/lan.conf -f " + d + "/sim.emu -s " + d +
            "/state -n </dev/null >/dev/null 2>&1 & echo $! > " + d + "/pid");
    HANDLE file = CreateFileW((kDirectory + L"\\pid").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    char text[32] = {};
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Reads one byte less than the buffer, which was zeroed, so the text stays null-terminated for
    // strcspn.
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    // Cuts the newline that echo added; left in, it would split the kill command.
    pid->assign(text, std::strcspn(text, "\r\n"));
    BareSocket probe;
    for (int i = 0; i < 150 && probe.Open(port); ++i) { // at most 15 s
        // Only a real reply proves that the simulator has its port and is serving.
        if (probe.RoundTrip()) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

// With an empty id there is nothing to kill, but the directory is removed all the same. The kill
// comes first, since the simulator keeps its state in that directory.
void StopSimulator(const std::string& pid) {
    if (!pid.empty()) {
        RunUnix("kill " + pid);
    }
    RunUnix("rm -rf " + kUnixDirectory);
}

} // namespace

// Returns 2 when the simulator or the session cannot be brought up, otherwise the exit code of the
// comparisons.
int main() {
    WSADATA data = {};
    WSAStartup(MAKEWORD(2, 2), &data);
    const uint16_t port = FreePort();
    std::string pid;
    if (!StartSimulator(port, &pid)) {
        std::fprintf(stderr, "ipmi_sim (Debian openipmi) could not be started\n");
        // Needed on failure as well: the simulator may be running without having answered, and the
        // directory may be half filled.
        StopSimulator(pid);
        return 2;
    }
    const std::string machine = "[machine]\nsystem_id = 0xFE\nextended_id = 0x0104\n"
                                "[controller]\nrbq4 = yes\ntransport = network\n"
                                "[network]\nhost = 127.0.0.1\nuser = admin\nport = " +
                                std::to_string(port) + "\n";
    WriteText(L"bench.machine", machine);
    // The settings are put in the environment before ZYROpen, so they are in place for the first
    // call into the interface. The empty wide literal joins with the macro's literal to make one
    // wide string.
    SetEnvironmentVariableW(L"" TQVM_MACHINE_VARIABLE, (kDirectory + L"\\bench.machine").c_str());
    SetEnvironmentVariableW(L"" TQVM_STATE_VARIABLE, (kDirectory + L"\\bench.state").c_str());
    SetEnvironmentVariableW(L"IPMI_PASSWORD", L"adminpw"); // the test simulator's own user
    SetDllDirectoryW(tqvtest::ToolDirectory().c_str());

    const uint32_t handle = ZYROpen(1, 1);
    TQVIpmiRequest request = {};
    request.size = sizeof request;
    request.netFn = tqvemu::kNetFnApp;
    request.command = tqvemu::kCmdGetDeviceId;
    TQVIpmiResponse response = {};
    response.size = sizeof response;
    // Captures by reference, so each call reuses the same request and response, and the checks
    // below see the result of the latest one.
    auto viaInterface = [&] {
        const uint16_t done = ZYRIPMICommand(handle, Address(&request), Address(&response));
        bltest::KeepValue(done);
    };
    BareSocket bare;
    bare.Open(port);
    auto roundTrip = [&] { bltest::KeepValue(bare.RoundTrip()); };

    // Stays 2 unless the comparisons run.
    int exitCode = 2;
    viaInterface(); // sets the session up
    // The response started out zeroed, so a completion code of 0 could also mean that nothing was
    // filled in. The length check settles it: a Get Device ID reply has at least 11 data bytes.
    // The bare round trip is tried too, so that neither side is timed while failing.
    if (handle != TQVEXA_INVALID_HANDLE && response.completionCode == 0 &&
        response.dataLength >= 11 && bare.RoundTrip()) {
        bltest::Comparisons comparisons;
        bltest::Comparisons::PrintHeader();
        bltest::BenchOptions options;
        options.secondsPerRun = 0.3;
        comparisons.Run("ZYRIPMICommand in a session vs bare UDP round trip", viaInterface,
                        roundTrip, 1.2, options);
        // Where the time goes: the module's entry point without the interface's dispatch.
        using Entry = uint16_t(TQVEXA_CALL*)(uint32_t, uint32_t);
        // GetModuleHandleW finds the module only if the calls above have already loaded it, and
        // the row is left out when the entry point is not found. The cast goes through void*
        // because GetProcAddress returns a function pointer of another signature.
        const auto module = reinterpret_cast<Entry>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"tqvipm32.dll"), "TQVIPMCommand")));
        if (module != nullptr) {
            auto viaModule = [&] {
                bltest::KeepValue(module(Address(&request), Address(&response)));
            };
            // This row is for information only; it splits the cost between the interface and the
            // module.
            comparisons.Row("  (TQVIPMCommand alone vs bare UDP round trip)",
                            bltest::Compare(viaModule, roundTrip, bltest::kReportOnly, options),
                            bltest::kReportOnly);
        }
        exitCode = comparisons.ExitCode();
    } else {
        // Starts as an empty string, so the message is still printable when the status variable is
        // not set.
        char why[256] = "";
        GetEnvironmentVariableA(TQVM_NETWORK_STATUS_VARIABLE, why, sizeof why);
        std::fprintf(stderr,
                     "the simulator did not answer through the interface (handle 0x%x): %s\n",
                     static_cast<unsigned>(handle), why);
    }
    // The handle is closed while the simulator is still running, so that the session's other end
    // is there during the close.
    ZYRClose(handle);
    StopSimulator(pid);
    WSACleanup();
    return exitCode;
}
