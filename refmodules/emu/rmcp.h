// IPMI v2.0 RMCP+ on the wire, as a remote console speaks it: the pre-session Get Channel
// Authentication Capabilities, Open Session, RAKP 1 to 4 with the session keys they give, and
// IPMI requests and responses inside an authenticated, encrypted session. Portable: the
// cryptography and random numbers come from the caller (RmcpCrypto), the datagrams go through the
// caller's socket. Every parser checks lengths, checksums, session ids, sequence numbers and
// integrity codes before it believes a byte.
#ifndef REFMODULES_EMU_RMCP_H
#define REFMODULES_EMU_RMCP_H

#include "refmodules/emu/bytes.h"
#include "refmodules/emu/ipmi_codes.h"

#include <cstddef>
#include <cstdint>

namespace tqvemu {

constexpr size_t kRmcpMaxPacket = 320;
constexpr size_t kRmcpMaxUser = 16;
constexpr size_t kRmcpMaxSecret = 20; // passwords and K_g
constexpr size_t kRmcpMaxDigest = 32; // SHA-256
constexpr size_t kRmcpRandomBytes = 16;
constexpr size_t kAesBlock = 16;

enum class RmcpHash : uint8_t { None, Sha1, Sha256 };

struct CipherSuite {
    uint8_t id;
    uint8_t authentication;  // RAKP algorithm number
    uint8_t integrity;       // per-message integrity algorithm number
    uint8_t confidentiality; // 1 AES-CBC-128, 0 none
    RmcpHash hash;
    uint8_t digestBytes;    // RAKP 2 and 3 key exchange codes, the session keys
    uint8_t icvBytes;       // RAKP 4's integrity check value
    uint8_t integrityBytes; // each message's integrity code, 0 without integrity
};

// Cipher suites 0 (no authentication), 3 and 17; null for any other.
const CipherSuite* FindCipherSuite(uint8_t id);

// The operating system's cryptography, as the caller provides it.
struct RmcpCrypto {
    void* context;
    // The whole HMAC (20 or 32 bytes) into out.
    bool (*hmac)(void* context, RmcpHash hash, const uint8_t* key, size_t keyLength,
                 const uint8_t* data, size_t length, uint8_t* out);
    // AES-128 in CBC mode without padding; length is a multiple of 16.
    bool (*aesCbc)(void* context, bool encrypt, const uint8_t* key, const uint8_t* iv,
                   const uint8_t* in, size_t length, uint8_t* out);
    bool (*random)(void* context, uint8_t* out, size_t length);
};

struct RmcpCredentials {
    char user[kRmcpMaxUser + 1];
    uint8_t userLength;
    uint8_t password[kRmcpMaxSecret];
    uint8_t passwordLength;
    uint8_t kg[kRmcpMaxSecret]; // zero-padded; all zero: the password takes its place
    bool hasKg;
    uint8_t privilege; // kPrivilege*
};

// What one session knows about itself; set up step by step by the parsers below.
struct RmcpSession {
    const CipherSuite* suite;
    uint32_t consoleId; // the id the controller sends to
    uint32_t bmcId;     // the id we send to
    uint8_t tag;
    uint8_t consoleRandom[kRmcpRandomBytes];
    uint8_t bmcRandom[kRmcpRandomBytes];
    uint8_t bmcGuid[16];
    uint8_t role; // RAKP 1's privilege byte
    uint8_t sik[kRmcpMaxDigest];
    uint8_t k1[kRmcpMaxDigest];
    uint8_t k2[kRmcpMaxDigest];
    uint32_t outSequence; // the last session sequence number sent
    uint32_t inHighest;   // the highest one accepted from the controller
    uint32_t inSeen;      // bit n: inHighest - 1 - n was accepted
    uint8_t rqSeq;        // the last IPMI request sequence number (6 bits)
};

// Why a parser refused a datagram. Anything but Ok means: not the answer we wait for.
enum class RmcpResult : uint8_t {
    Ok,
    Malformed,    // too short, wrong header, bad lengths or checksums, wrong payload type
    NotOurs,      // another session's, another request's, or a sequence number seen before
    Forged,       // an integrity code or key exchange code that does not verify
    Refused,      // the controller answered with an RMCP+ status code other than 0
    CryptoFailed, // the cryptography provider failed
};

struct ChannelAuthCapabilities {
    uint8_t completionCode;
    uint8_t channel;
    bool ipmi20;        // RMCP+ sessions supported
    bool anonymousOnly; // only the null user may log in
};

struct IpmiAnswer {
    uint8_t completionCode;
    uint8_t length;
    uint8_t data[kRmcpMaxPacket];
};

// Each builder writes one datagram into out (kRmcpMaxPacket bytes) and answers its length, or 0
// when it cannot be built.
size_t BuildChannelAuthCapabilities(uint8_t privilege, uint8_t* out);
RmcpResult ParseChannelAuthCapabilities(ByteView packet, ChannelAuthCapabilities* caps);

// session->suite, consoleId and tag must be set.
size_t BuildOpenSession(const RmcpSession& session, uint8_t privilege, uint8_t* out);
RmcpResult ParseOpenSession(ByteView packet, RmcpSession* session, uint8_t* status);

// Draws the console's random number and the role byte into the session.
size_t BuildRakp1(RmcpSession* session, const RmcpCredentials& who, const RmcpCrypto& crypto,
                  uint8_t* out);
// Checks the controller's key exchange code and derives the session keys.
RmcpResult ParseRakp2(ByteView packet, RmcpSession* session, const RmcpCredentials& who,
                      const RmcpCrypto& crypto, uint8_t* status);
size_t BuildRakp3(const RmcpSession& session, const RmcpCredentials& who, const RmcpCrypto& crypto,
                  uint8_t* out);
RmcpResult ParseRakp4(ByteView packet, const RmcpSession& session, const RmcpCrypto& crypto,
                      uint8_t* status);

// The session keys from both random numbers (ParseRakp2 calls it).
bool DeriveSessionKeys(RmcpSession* session, const RmcpCredentials& who, const RmcpCrypto& crypto);

struct IpmiCall {
    uint8_t netFn;
    uint8_t command;
    const uint8_t* data;
    uint8_t length;
    uint8_t rqSeq;
    uint32_t sequence; // the session sequence number it goes out with
};

// A request in the session: encrypted and signed as the suite says.
size_t BuildSessionRequest(const RmcpSession& session, const IpmiCall& call,
                           const RmcpCrypto& crypto, uint8_t* out);
// The response to call: verified, decrypted, its sequence numbers checked and recorded.
RmcpResult ParseSessionResponse(ByteView packet, RmcpSession* session, const IpmiCall& call,
                                const RmcpCrypto& crypto, IpmiAnswer* answer);

// Whether the controller's session sequence number is new and inside the window; Accept records
// it.
bool SequenceFresh(const RmcpSession& session, uint32_t sequence);
void SequenceAccept(RmcpSession* session, uint32_t sequence);

// The text of an RMCP+ status code ("unauthorized name").
const char* RmcpStatusText(uint8_t status);

} // namespace tqvemu

#endif
