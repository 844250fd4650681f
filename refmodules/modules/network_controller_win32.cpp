/*
 * Carries IPMI requests to a management controller over UDP, in one RMCP+ session shared by the
 * whole process. NetworkIpmi takes the lock, finds or creates the link and hands it to Send, which
 * connects on demand: socket, cryptography, credentials, then capabilities, Open Session, RAKP and
 * privilege level, in that order. Set-up steps and requests alike go through Exchange, whose
 * Outcome decides whether the caller goes on, sets the session up again or reports. Failures on
 * the link end in Report, which publishes a text that the next successful request removes.
 * NetworkControllerRelease detaches the link under the lock before taking it apart.
 */
#include "refmodules/modules/network_controller.h"
#include "refmodules/modules/cng_crypto.h"
#include "refmodules/modules/file_io.h"
#include "refmodules/modules/network_os_win32.h"
#include "refmodules/modules/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

constexpr size_t kStatusBytes = 256;
// Closing happens while the module is being unloaded, so a silent controller may hold that up by
// this long at most, not by the configured timeout and retries.
constexpr uint32_t kCloseWaitMs = 300;
constexpr size_t kMaxSecretFileBytes = 4096;

// TimedOut is the one outcome on which Send sets the session up again. Refused means the
// controller answered with an error status; Failed covers local errors and answers whose check did
// not pass.
enum class Outcome : uint8_t { Answered, TimedOut, Unreachable, Refused, Failed };

// What the session needs between requests. Use it only with g_lock held, or after
// NetworkControllerRelease has detached it. TheLink starts it as zero bytes, so a new field must
// accept zero as its initial state or be set there.
struct Link {
    // Borrowed from the request that created the link, so the machine has to outlive the link;
    // DllMain releases the two in that order.
    const LoadedMachine* machine;
    bool socketsStarted;
    // INVALID_SOCKET while there is none; zero would not say so.
    SOCKET socket;
    CngLibrary* cng;
    RmcpCrypto crypto;
    RmcpCredentials who;
    bool haveCredentials;
    RmcpSession session;
    bool sessionOpen;
    bool statusSet;
    // Counts set-ups, not requests: each new session gets the next value, and 255 is followed by
    // 0.
    uint8_t tag;
    uint8_t refusal;           // the RMCP+ status of the last refused set-up step
    uint32_t receiveTimeoutMs; // as set on the socket
    char where[kTextBytes + 8];
};

// Constant-initialised: the one link of this process, under the lock.
SRWLOCK g_lock = SRWLOCK_INIT;
// Null until the first request and again after the release. Read and written only under g_lock.
Link* g_link = nullptr;

// Fetches the table at each use instead of caching entries, so a replaced entry takes effect on
// the next call.
NetworkOsCalls& Os() {
    return *NetworkOs();
}

// Publishes why the controller did not answer; false, for the caller to return.
bool Report(Link* link, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Report(Link* link, const char* format, ...) {
    char text[kStatusBytes];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 255 characters and still terminated, which the loop below relies on
    // to stop.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    wchar_t wide[kStatusBytes];
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < kStatusBytes; ++i) {
        // Widens byte by byte without decoding. The cast avoids sign extension: byte 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        wide[i] = static_cast<unsigned char>(text[i]);
    }
    wide[i] = L'\0';
    Os().setEnvironment(L"" TQVM_NETWORK_STATUS_VARIABLE, wide);
    link->statusSet = true;
    return false;
}

// Removes the variable only if this link set it, which saves a system call on each ordinary
// success. A null value deletes the variable instead of leaving it empty.
void ClearReport(Link* link) {
    if (link->statusSet) {
        Os().setEnvironment(L"" TQVM_NETWORK_STATUS_VARIABLE, nullptr);
        link->statusSet = false;
    }
}

// ---- secrets: read when needed, never logged or kept anywhere but in the link ----

enum class Secret : uint8_t { Found, Missing, Unusable };

// Takes the first line of a file located relative to the machine description: "abc\r\ndef" gives
// the three bytes "abc". An empty first line counts as Found with length 0. The length is written
// only on success, so callers start it at zero.
Secret SecretFromFile(const LoadedMachine& m, const char* file, uint8_t* out, uint8_t* length) {
    wchar_t path[kWidePathChars];
    if (!PathBeside(m.descriptionPath, file, path, kWidePathChars)) {
        return Secret::Unusable;
    }
    char* text = nullptr;
    size_t size = 0;
    if (ReadWholeFile(path, kMaxSecretFileBytes, &text, &size) != FileRead::Ok) {
        return Secret::Unusable;
    }
    size_t used = 0; // the first line, without its line end
    while (used < size && text[used] != '\r' && text[used] != '\n') {
        ++used;
    }
    const bool fits = used <= kRmcpMaxSecret;
    if (fits) {
        std::memcpy(out, text, used);
        *length = static_cast<uint8_t>(used);
    }
    // The buffer held the secret in clear, so it is wiped before it goes back to the allocator,
    // also when the line was too long. SecureZeroMemory is used because a plain memset before a
    // free may be optimised away.
    SecureZeroMemory(text, size);
    BLMemFree(text);
    return fits ? Secret::Found : Secret::Unusable;
}

Secret SecretFromVariable(const char* name, uint8_t* out, uint8_t* length) {
    // Room for the longest secret, one byte more and the terminator. With the limit of 20 this is
    // 22 bytes: 20 characters answer 20 and are taken; 21 still fit but answer 21, and 40 answer
    // the needed size 41, so both are Unusable.
    char value[kRmcpMaxSecret + 2];
    const int32_t got = Os().getEnvironment(name, value, sizeof value);
    Secret result = Secret::Found;
    // Negative means the variable is not set. One that is set but empty answers 0 and counts as
    // Found with no bytes.
    if (got < 0) {
        result = Secret::Missing;
    } else if (got > static_cast<int32_t>(kRmcpMaxSecret)) {
        result = Secret::Unusable;
    } else {
        std::memcpy(out, value, static_cast<size_t>(got));
    }
    *length = result == Secret::Found ? static_cast<uint8_t>(got) : 0;
    SecureZeroMemory(value, sizeof value);
    return result;
}

// A named file takes precedence: if it turns out unusable, that is the result, and the variable is
// not tried as a substitute.
Secret ReadSecret(const LoadedMachine& m, const char* file, const char* variable, uint8_t* out,
                  uint8_t* length) {
    if (file[0] != '\0') {
        return SecretFromFile(m, file, out, length);
    }
    return variable[0] != '\0' ? SecretFromVariable(variable, out, length) : Secret::Missing;
}

// Fills the credentials from the description and the secrets. haveCredentials is set only at the
// very end, so after a failure the next connection attempt reads everything again, and a corrected
// file or variable is picked up.
bool LoadCredentials(Link* link) {
    const MachineDescription& d = link->machine->description;
    RmcpCredentials* who = &link->who;
    *who = {};
    std::memcpy(who->user, d.networkUser, std::strlen(d.networkUser));
    who->userLength = static_cast<uint8_t>(std::strlen(d.networkUser));
    who->privilege = d.networkPrivilege;
    const Secret password =
        ReadSecret(*link->machine, d.networkPasswordFile, d.networkPasswordVariable, who->password,
                   &who->passwordLength);
    // Only a password with no source stops here; an empty one is accepted and sent on to
    // authentication.
    if (password == Secret::Missing) {
        return Report(link, "no password for the controller at %s: set %s or name a password file",
                      link->where, d.networkPasswordVariable);
    }
    if (password == Secret::Unusable) {
        return Report(link,
                      d.networkPasswordFile[0] != '\0'
                          ? "the password file for the controller at %s cannot be read or holds "
                            "more than 20 bytes"
                          : "the password for the controller at %s is longer than 20 bytes",
                      link->where);
    }
    uint8_t kgLength = 0;
    const Secret kg =
        ReadSecret(*link->machine, d.networkKgFile, d.networkKgVariable, who->kg, &kgLength);
    // The K_g key is optional, so Missing is no error here; only a source that is named but cannot
    // be used stops the set-up.
    if (kg == Secret::Unusable) {
        return Report(link,
                      "the K_g key for the controller at %s cannot be read (at most 20 bytes)",
                      link->where);
    }
    // An empty key counts as no key at all.
    who->hasKg = kg == Secret::Found && kgLength != 0;
    link->haveCredentials = true;
    return true;
}

// Wipes the session along with the credentials. It has to come after CloseSession, which still
// needs the session's identifiers and counters.
void ForgetCredentials(Link* link) {
    SecureZeroMemory(&link->who, sizeof link->who);
    SecureZeroMemory(&link->session, sizeof link->session);
    link->haveCredentials = false;
}

// ---- the socket ----

bool OpenSocket(Link* link) {
    const MachineDescription& d = link->machine->description;
    // Started once per link, however often a socket is opened; the flag tells the release to make
    // the one matching clean-up call.
    if (!link->socketsStarted) {
        WSADATA data = {};
        if (Os().wsaStartup(MAKEWORD(2, 2), &data) != 0) {
            return Report(link, "the socket library cannot be started");
        }
        link->socketsStarted = true;
    }
    addrinfo hints = {};
    // Lets the name resolve to IPv4 or IPv6. Only the first address found is used.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    char port[8];
    // The resolver takes the port as text; eight bytes hold five digits and the terminator.
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(d.networkPort));
    addrinfo* found = nullptr;
    if (Os().getAddressInfo(d.networkHost, port, &hints, &found) != 0 || found == nullptr) {
        return Report(link, "the controller's host name '%s' cannot be resolved", d.networkHost);
    }
    // Connected: the system hands us only the controller's datagrams and reports a closed port.
    link->receiveTimeoutMs = 0;
    link->socket = Os().openSocket(found->ai_family, found->ai_socktype, found->ai_protocol);
    const bool connected =
        link->socket != INVALID_SOCKET &&
        Os().connectSocket(link->socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
    // Released before the result is tested, so that success and failure both free the list.
    Os().freeAddressInfo(found);
    if (!connected) {
        return Report(link, "no socket to the controller at %s", link->where);
    }
    return true;
}

// May be called again or without a socket, because the handle is reset after closing.
void CloseSocket(Link* link) {
    if (link->socket != INVALID_SOCKET) {
        Os().closeSocket(link->socket);
        link->socket = INVALID_SOCKET;
    }
}

// Sets the socket's receive timeout when it differs from the one set last.
bool WaitAtMost(Link* link, uint32_t timeoutMs) {
    // Saves a system call when the wait is unchanged. Zero would mean waiting without end to
    // Winsock, but Exchange asks only while time is left, so it passes at least 1.
    if (link->receiveTimeoutMs == timeoutMs) {
        return true;
    }
    link->receiveTimeoutMs = timeoutMs;
    return Os().setReceiveTimeout(link->socket, timeoutMs) == 0;
}

// On a connected UDP socket, Windows reports an ICMP "port unreachable" as a connection reset, so
// these errors mean that waiting longer is pointless.
bool PortClosed(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED || error == WSAENETUNREACH ||
           error == WSAEHOSTUNREACH;
}

// Sends what build makes for each try and waits for a datagram that parse accepts; everything
// else that arrives (late answers, duplicates, other sessions', forgeries) is dropped.
template <class Build, class Parse>
Outcome Exchange(Link* link, uint32_t tries, uint32_t timeoutMs, Build build, Parse parse) {
    uint8_t out[kRmcpMaxPacket];
    // One byte larger than the largest packet, so a datagram one byte too long reaches parse with
    // its true length instead of looking like a full one. Longer ones make the receive fail and
    // are skipped below.
    uint8_t in[kRmcpMaxPacket + 1];
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        // Called anew for each try, which lets a caller put a fresh sequence number into each
        // packet. A length of 0 means the packet could not be built.
        const size_t length = build(out);
        if (length == 0) {
            return Outcome::Failed;
        }
        if (Os().sendDatagram(link->socket, reinterpret_cast<const char*>(out),
                              static_cast<int>(length), 0) != static_cast<int>(length)) {
            return PortClosed(Os().lastSocketError()) ? Outcome::Unreachable : Outcome::Failed;
        }
        // One deadline covers the whole try, so stray datagrams cannot stretch it: with a timeout
        // of 1000 ms and a stray after 400 ms, the next receive waits at most 600 ms.
        const uint64_t deadline = Os().ticksMs() + timeoutMs;
        for (uint64_t now = Os().ticksMs(); now < deadline; now = Os().ticksMs()) {
            if (!WaitAtMost(link, static_cast<uint32_t>(deadline - now))) {
                return Outcome::Failed;
            }
            const int got =
                Os().receiveDatagram(link->socket, reinterpret_cast<char*>(in), sizeof in, 0);
            if (got < 0) {
                const int error = Os().lastSocketError();
                if (PortClosed(error)) {
                    return Outcome::Unreachable;
                }
                if (error == WSAETIMEDOUT) {
                    // Leaves only the receive loop; the next try then sends again.
                    break;
                }
                continue; // a datagram larger than any answer, or a transient error
            }
            const RmcpResult result = parse(ByteView{in, static_cast<size_t>(got)});
            if (result == RmcpResult::Ok) {
                return Outcome::Answered;
            }
            // These results end the exchange at once, without using up the remaining tries. Any
            // other result drops the datagram and keeps waiting within the same deadline.
            if (result == RmcpResult::Refused || result == RmcpResult::Forged ||
                result == RmcpResult::CryptoFailed) {
                return result == RmcpResult::Refused ? Outcome::Refused : Outcome::Failed;
            }
        }
    }
    return Outcome::TimedOut;
}

// The first send is not a retry: 2 retries make 3 tries, and with a timeout of 1000 ms a silent
// controller costs about 3 seconds per exchange.
uint32_t Tries(const Link& link) {
    return link.machine->description.networkRetries + 1u;
}
uint32_t TimeoutMs(const Link& link) {
    return link.machine->description.networkTimeoutMs;
}

// Turns an unsuccessful outcome into a published text. It returns false like Report, so a step can
// end with "answered, or NoAnswer".
bool NoAnswer(Link* link, Outcome outcome, const char* step) {
    if (outcome == Outcome::Unreachable) {
        return Report(link, "the controller at %s is unreachable (nothing listens on the port)",
                      link->where);
    }
    if (outcome == Outcome::TimedOut) {
        return Report(link, "no answer from the controller at %s to %s (%u tries of %u ms)",
                      link->where, step, Tries(*link), TimeoutMs(*link));
    }
    return Report(link, "%s with the controller at %s failed", step, link->where);
}

const char* PrivilegeName(uint8_t privilege) {
    switch (privilege) {
    case kPrivilegeUser:
        return "USER";
    case kPrivilegeOperator:
        return "OPERATOR";
    default:
        return "ADMINISTRATOR";
    }
}

// ---- session set-up ----

bool AskCapabilities(Link* link) {
    ChannelAuthCapabilities caps = {};
    const Outcome outcome = Exchange(
        link, Tries(*link), TimeoutMs(*link),
        [&](uint8_t* out) { return BuildChannelAuthCapabilities(link->who.privilege, out); },
        [&](ByteView p) { return ParseChannelAuthCapabilities(p, &caps); });
    if (outcome != Outcome::Answered) {
        return NoAnswer(link, outcome, "Get Channel Authentication Capabilities");
    }
    // An answer alone is not enough: the command must have succeeded and the controller must
    // announce IPMI v2.0, or the steps that follow would have nothing to talk to.
    if (caps.completionCode != kCcOk || !caps.ipmi20) {
        return Report(link, "the controller at %s does not offer IPMI v2.0 RMCP+ sessions",
                      link->where);
    }
    return true;
}

// Words the status that the parser left in link->refusal. The causes a user can correct get their
// own text; step is named only for the remaining ones.
bool SetupRefused(Link* link, const char* step) {
    const uint8_t status = link->refusal;
    if (status == 0x0D) {
        return Report(link, "authentication failed at %s: unknown user '%s'", link->where,
                      link->who.user);
    }
    if (status == 0x09 || status == 0x0A || status == 0x0B) {
        return Report(link, "the controller at %s refused privilege level %s for user '%s' (%s)",
                      link->where, PrivilegeName(link->who.privilege), link->who.user,
                      RmcpStatusText(status));
    }
    if (status == 0x04 || status == 0x05 || status == 0x10 || status == 0x11) {
        return Report(link, "the controller at %s does not offer cipher suite %u (%s)", link->where,
                      link->session.suite->id, RmcpStatusText(status));
    }
    if (status == 0x0F) {
        return Report(link, "authentication failed at %s: wrong password for user '%s'",
                      link->where, link->who.user);
    }
    return Report(link, "%s refused by the controller at %s: %s", step, link->where,
                  RmcpStatusText(status));
}

bool OpenSessionStep(Link* link) {
    RmcpSession* s = &link->session;
    const Outcome outcome = Exchange(
        link, Tries(*link), TimeoutMs(*link),
        [&](uint8_t* out) { return BuildOpenSession(*s, link->who.privilege, out); },
        [&](ByteView p) { return ParseOpenSession(p, s, &link->refusal); });
    if (outcome == Outcome::Refused) {
        return SetupRefused(link, "Open Session");
    }
    // NoAnswer runs only if there was no answer, and its false becomes the result.
    return outcome == Outcome::Answered || NoAnswer(link, outcome, "Open Session");
}

bool RakpSteps(Link* link) {
    RmcpSession* s = &link->session;
    uint8_t rakp1[kRmcpMaxPacket];
    // Built once, outside the lambda, so that every try sends identical bytes. RAKP 1 carries the
    // console's random number, and the controller's code in RAKP 2 covers it; a new number per try
    // would make the answer to an earlier try fail its check.
    const size_t rakp1Length = BuildRakp1(s, link->who, link->crypto, rakp1);
    // Keeps the parser's last result, because Exchange folds Forged and CryptoFailed into the same
    // Failed and only Forged points to a wrong secret.
    RmcpResult verdict = RmcpResult::Ok;
    Outcome outcome = Exchange(
        link, Tries(*link), TimeoutMs(*link),
        [&](uint8_t* out) {
            std::memcpy(out, rakp1, rakp1Length);
            return rakp1Length;
        },
        [&](ByteView p) {
            return verdict = ParseRakp2(p, s, link->who, link->crypto, &link->refusal);
        });
    if (outcome == Outcome::Refused) {
        return SetupRefused(link, "RAKP 1");
    }
    // The code in RAKP 2 is keyed with the user's password, so a mismatch means that the two sides
    // hold different passwords.
    if (outcome == Outcome::Failed && verdict == RmcpResult::Forged) {
        return Report(link, "authentication failed at %s: wrong password for user '%s'",
                      link->where, link->who.user);
    }
    if (outcome != Outcome::Answered) {
        return NoAnswer(link, outcome, "RAKP 1");
    }
    outcome = Exchange(
        link, Tries(*link), TimeoutMs(*link),
        [&](uint8_t* out) { return BuildRakp3(*s, link->who, link->crypto, out); },
        [&](ByteView p) { return verdict = ParseRakp4(p, *s, link->crypto, &link->refusal); });
    if (outcome == Outcome::Refused) {
        return SetupRefused(link, "RAKP 3");
    }
    // The password has already been confirmed by RAKP 2, so a mismatch at this point is put down
    // to the K_g key, which goes into the session key that RAKP 4 is checked with.
    if (outcome == Outcome::Failed && verdict == RmcpResult::Forged) {
        return Report(link, "authentication failed at %s: wrong K_g key", link->where);
    }
    return outcome == Outcome::Answered || NoAnswer(link, outcome, "RAKP 3");
}

Outcome Call(Link* link, const IpmiCall& base, IpmiAnswer* answer);

// A new RMCP+ session starts at USER level whatever was asked for at set-up, so the wanted level
// is requested by a command inside the session.
bool RaisePrivilege(Link* link) {
    const uint8_t wanted = link->who.privilege;
    IpmiCall call = {kNetFnApp, kCmdSetSessionPrivilege, &wanted, 1, 0, 0};
    IpmiAnswer answer = {};
    const Outcome outcome = Call(link, call, &answer);
    if (outcome != Outcome::Answered) {
        return NoAnswer(link, outcome, "Set Session Privilege Level");
    }
    if (answer.completionCode != kCcOk) {
        return Report(link,
                      "the controller at %s refused privilege level %s for user '%s' "
                      "(completion code 0x%02x)",
                      link->where, PrivilegeName(wanted), link->who.user, answer.completionCode);
    }
    // A controller that grants less than asked would refuse the commands later, one by one.
    if (answer.length < 1 || (answer.data[0] & 0x0F) < wanted) {
        // The low four bits of the answer hold the level now in force: 0x02 when 4 was wanted ends
        // here, as does an answer without data.
        return Report(link, "the controller at %s granted user '%s' less than privilege level %s",
                      link->where, link->who.user, PrivilegeName(wanted));
    }
    return true;
}

// Starts from an empty session, so no counter or key of a dropped one carries over. The socket,
// cryptography and credentials must be ready, as Connect ensures.
bool EstablishSession(Link* link) {
    RmcpSession* s = &link->session;
    *s = {};
    s->suite = FindCipherSuite(link->machine->description.networkCipherSuite);
    s->tag = ++link->tag;
    // Draws again on zero, so the console's session id is nonzero. Only a failing generator ends
    // the loop early.
    do {
        if (!link->crypto.random(link->crypto.context, reinterpret_cast<uint8_t*>(&s->consoleId),
                                 sizeof s->consoleId)) {
            return Report(link, "the system's random number generator failed");
        }
    } while (s->consoleId == 0);
    // The order matters, since each step uses what the one before put into the session; the first
    // failure skips the rest and has already been reported.
    if (!AskCapabilities(link) || !OpenSessionStep(link) || !RakpSteps(link)) {
        return false;
    }
    // The session exists from here on. The flag is taken back if the privilege step fails, so the
    // next request starts a new set-up.
    link->sessionOpen = true;
    if (!RaisePrivilege(link)) {
        link->sessionOpen = false;
        return false;
    }
    return true;
}

// ---- requests in the session ----

// One request with its retries: each try goes out with a new session sequence number (the
// controller drops a number it has seen) and the same IPMI sequence number, so the answer to any
// try is the answer to the request.
Outcome Call(Link* link, const IpmiCall& base, IpmiAnswer* answer) {
    RmcpSession* s = &link->session;
    IpmiCall call = base;
    // Cycles through 1 to 63, because the field has six bits: 0 gives 1, 62 gives 63, and 63 gives
    // 1 again.
    s->rqSeq = static_cast<uint8_t>(s->rqSeq % 63 + 1);
    call.rqSeq = s->rqSeq;
    return Exchange(
        link, Tries(*link), TimeoutMs(*link),
        [&](uint8_t* out) {
            // Counted up before use, so 0, which the protocol keeps for packets outside a session,
            // is not used for the first request.
            call.sequence = ++s->outSequence;
            return BuildSessionRequest(*s, call, link->crypto, out);
        },
        [&](ByteView p) {
            // A forged answer is dropped like any stray datagram: the real one may still come.
            const RmcpResult r = ParseSessionResponse(p, s, call, link->crypto, answer);
            return r == RmcpResult::Forged ? RmcpResult::NotOurs : r;
        });
}

// Obtains only what is still missing. After a dropped session the socket, library and credentials
// are kept, and just the session is set up again.
bool Connect(Link* link) {
    if (link->sessionOpen) {
        return true;
    }
    if (link->socket == INVALID_SOCKET && !OpenSocket(link)) {
        return false;
    }
    if (link->cng == nullptr) {
        link->cng = CngOpen();
        if (link->cng == nullptr) {
            return Report(link, "the system's cryptography (bcrypt.dll) cannot be used");
        }
        link->crypto = CngCrypto(link->cng);
    }
    if (!link->haveCredentials && !LoadCredentials(link)) {
        return false;
    }
    return EstablishSession(link);
}

// Runs one request, connecting first if needed, and fills the response only on success. The caller
// holds g_lock.
bool Send(Link* link, const IpmiRequest& request, IpmiResponse* response) {
    if (request.lun != 0 || request.length > kIpmiMaxData) {
        return Report(link, "the request cannot be sent to the controller at %s", link->where);
    }
    const IpmiCall call = {request.netFn, request.command, request.data, request.length, 0, 0};
    IpmiAnswer answer = {};
    // Limits a request to one set-up: if the session was made just now, a timeout is final instead
    // of leading to another round.
    bool reconnected = false;
    if (!link->sessionOpen) {
        if (!Connect(link)) {
            return false;
        }
        reconnected = true;
    }
    Outcome outcome = Call(link, call, &answer);
    if (outcome == Outcome::TimedOut && !reconnected) {
        // The controller may have dropped the session (restarted, timed it out): set it up again.
        link->sessionOpen = false;
        if (!Connect(link)) {
            return false;
        }
        // This is a fresh request with its own sequence numbers and full set of tries, so one
        // whose answers were lost can reach the controller a second time.
        outcome = Call(link, call, &answer);
    }
    if (outcome != Outcome::Answered) {
        // Whatever went wrong, the state of the session is now in doubt, so the next request sets
        // up a new one.
        link->sessionOpen = false;
        return NoAnswer(link, outcome, "the request");
    }
    // Guards the copy below: response->data has room for kIpmiMaxData bytes. The session stays
    // open, since the exchange itself worked.
    if (answer.length > kIpmiMaxData) {
        return Report(link, "the controller at %s answered more data than a response holds",
                      link->where);
    }
    response->completionCode = answer.completionCode;
    response->length = answer.length;
    std::memcpy(response->data, answer.data, answer.length);
    ClearReport(link);
    return true;
}

// Creates the link on first use; the caller holds g_lock. Later calls get the same link, whichever
// machine they pass. Null means no memory, and the next request tries again.
Link* TheLink(const LoadedMachine& m) {
    if (g_link == nullptr) {
        g_link = static_cast<Link*>(BLMemAlloc(sizeof(Link)));
        if (g_link == nullptr) {
            return nullptr;
        }
        std::memset(g_link, 0, sizeof *g_link);
        g_link->socket = INVALID_SOCKET;
        g_link->machine = &m;
        const MachineDescription& d = m.description;
        std::snprintf(g_link->where, sizeof g_link->where, "%s:%u", d.networkHost,
                      static_cast<unsigned>(d.networkPort));
    }
    return g_link;
}

// Adapts NetworkIpmi to the sender's callback form; context is the machine that NetworkSender
// stored, and it is only read.
bool SendThroughLink(void* context, const IpmiRequest& request, IpmiResponse* response) {
    return NetworkIpmi(*static_cast<const LoadedMachine*>(context), request, response);
}

void CloseSession(Link* link) {
    RmcpSession* s = &link->session;
    uint8_t id[4];
    // The controller knows the session by its own id, so that one is sent, not consoleId.
    Store<uint32_t>(id, s->bmcId);
    IpmiCall call = {kNetFnApp, kCmdCloseSession, id, sizeof id, 0, 0};
    s->rqSeq = static_cast<uint8_t>(s->rqSeq % 63 + 1);
    call.rqSeq = s->rqSeq;
    IpmiAnswer answer = {};
    // The outcome is ignored: the link is being given up in any case.
    Exchange(
        link, 1, kCloseWaitMs,
        [&](uint8_t* out) {
            call.sequence = ++s->outSequence;
            return BuildSessionRequest(*s, call, link->crypto, out);
        },
        [&](ByteView p) { return ParseSessionResponse(p, s, call, link->crypto, &answer); });
    link->sessionOpen = false;
}

} // namespace

bool NetworkIpmi(const LoadedMachine& m, const IpmiRequest& request, IpmiResponse* response) {
    // Held for the whole exchange, including waits, retries and set-up, so concurrent requests go
    // out one after another and sequence numbers stay in order.
    AcquireSRWLockExclusive(&g_lock);
    Link* link = TheLink(m);
    const bool sent = link != nullptr && Send(link, request, response);
    ReleaseSRWLockExclusive(&g_lock);
    return sent;
}

// The sender keeps a pointer, not a copy, so the machine must outlive it.
IpmiSender NetworkSender(const LoadedMachine& m) {
    return {const_cast<LoadedMachine*>(&m), SendThroughLink};
}

void NetworkControllerRelease() {
    AcquireSRWLockExclusive(&g_lock);
    Link* link = g_link;
    // Detaching under the lock gives this thread sole use of the link, so the slow closing can run
    // without blocking others.
    g_link = nullptr;
    ReleaseSRWLockExclusive(&g_lock);
    if (link == nullptr) {
        return;
    }
    // The closing message needs the socket, the cryptography and the session keys, so it goes
    // before they are released.
    if (link->sessionOpen) {
        CloseSession(link);
    }
    CloseSocket(link);
    CngClose(link->cng);
    if (link->socketsStarted) {
        Os().wsaCleanup();
    }
    ForgetCredentials(link);
    BLMemFree(link);
}

} // namespace tqvemu
