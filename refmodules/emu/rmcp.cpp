/*
 * Builds and parses the datagrams of an IPMI v2.0 RMCP+ client, sending nothing itself: the Build
 * functions return a length, or 0 on failure, and the Parse functions return an RmcpResult. A
 * session is set up in a fixed order: open session, RAKP 1 to 4, then session requests and
 * responses. RmcpSession carries the state between the steps, since each answer fills in ids,
 * random numbers or keys that later messages hash or send. The caller supplies the suite, tag and
 * console id beforehand, and the hashing, encryption and random numbers through RmcpCrypto.
 */
#include "refmodules/emu/rmcp.h"

#include <cstring>

namespace tqvemu {
namespace {

constexpr uint8_t kRmcpHeader[4] = {0x06, 0x00, 0xFF, 0x07}; // version 1.0, no ack, class IPMI
constexpr uint8_t kAuthTypeNone = 0x00;
constexpr uint8_t kAuthTypeRmcpPlus = 0x06;
constexpr uint8_t kPayloadIpmi = 0x00;
constexpr uint8_t kPayloadOpenSessionRequest = 0x10;
constexpr uint8_t kPayloadOpenSessionResponse = 0x11;
constexpr uint8_t kPayloadRakp1 = 0x12;
constexpr uint8_t kPayloadRakp2 = 0x13;
constexpr uint8_t kPayloadRakp3 = 0x14;
constexpr uint8_t kPayloadRakp4 = 0x15;
constexpr uint8_t kPayloadEncrypted = 0x80;
constexpr uint8_t kPayloadAuthenticated = 0x40;
constexpr uint8_t kNextHeader = 0x07;
constexpr uint8_t kBmcAddress = 0x20;
constexpr uint8_t kConsoleAddress = 0x81; // remote console software id
constexpr uint8_t kNameOnlyLookup = 0x10;
constexpr uint8_t kCurrentChannelV2 = 0x8E; // this channel, with the IPMI v2.0 data
// 4 + 1 + 1 + 4 + 4 + 2 bytes. The length field is therefore at offset 14, where ReadPlusHeader
// reads it and BuildSessionRequest patches it.
constexpr size_t kPlusHeaderBytes = 16;     // RMCP, auth type, payload type, id, sequence, length
// How far a sequence number may lie ahead of or behind the highest one accepted. It can't exceed
// 32 while the history is built by shifting 1u.
constexpr uint32_t kWindow = 32;

// After the hash come byte counts, the full digest first and then the shortened codes. Suite 0 has
// no hash and zero counts, so code that copies or compares by these counts handles no bytes for
// it.
constexpr CipherSuite kSuites[] = {
    {0, 0x00, 0x00, 0x00, RmcpHash::None, 0, 0, 0},
    {3, 0x01, 0x01, 0x01, RmcpHash::Sha1, 20, 12, 12},
    {17, 0x03, 0x04, 0x01, RmcpHash::Sha256, 32, 16, 16},
};

// Appends to a datagram; a write past its end marks it failed instead.
struct Writer {
    // Must have room for kRmcpMaxPacket bytes, the limit that Bytes enforces.
    uint8_t* out;
    size_t length;
    // Sticky: once set, later writes do nothing and Done gives 0, so builders can write a whole
    // packet and check once at the end.
    bool failed;

    // Length never passes kRmcpMaxPacket, so the subtraction can't wrap. A write that doesn't fit
    // is dropped whole, never cut short.
    void Bytes(const void* data, size_t count) {
        if (failed || count > kRmcpMaxPacket - length) {
            failed = true;
            return;
        }
        // An empty write may come with a null pointer, which memcpy doesn't allow even for a count
        // of 0.
        if (count != 0) {
            std::memcpy(out + length, data, count);
        }
        length += count;
    }
    void Byte(uint8_t value) { Bytes(&value, 1); }
    // Low byte first, as RMCP+ fields are sent: 0x1234 goes out as 0x34, 0x12. Dword builds on
    // this and keeps the same order.
    void Word(uint16_t value) {
        Byte(static_cast<uint8_t>(value));
        Byte(static_cast<uint8_t>(value >> 8));
    }
    void Dword(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
    void Fill(uint8_t value, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Byte(value);
        }
    }
    size_t Done() const { return failed ? 0 : length; }
};

// Two's complement checksum: the covered bytes plus the checksum add up to 0 modulo 256. For 0x20
// and 0x18 the sum is 0x38 and the result 0xC8.
uint8_t Checksum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return static_cast<uint8_t>(-sum);
}

// The IPMI LAN message: rsAddr, netFn/LUN, checksum, rqAddr, rqSeq/LUN, command, data, checksum.
size_t WriteMessage(const IpmiCall& call, uint8_t* out, size_t capacity) {
    // Six bytes before the data and one checksum after it. A request without data is 7 bytes long.
    const size_t length = 7u + call.length;
    if (length > capacity) {
        return 0;
    }
    out[0] = kBmcAddress;
    out[1] = static_cast<uint8_t>(call.netFn << 2);
    out[2] = Checksum(out, 2);
    out[3] = kConsoleAddress;
    out[4] = static_cast<uint8_t>(call.rqSeq << 2);
    out[5] = call.command;
    if (call.length != 0) {
        std::memcpy(out + 6, call.data, call.length);
    }
    // The second checksum starts at the requester address and leaves out the first three bytes,
    // which have their own. With 2 data bytes the length is 9, so it covers bytes 3 to 7 and lands
    // in byte 8.
    out[length - 1] = Checksum(out + 3, length - 4);
    return length;
}

// Checks the framing first and only then whether the message answers this call, so a damaged
// message is Malformed and an intact one for another request is NotOurs. The answer is written
// only on Ok.
RmcpResult ReadMessage(ByteView m, const IpmiCall& call, IpmiAnswer* answer) {
    // An answer has at least 8 bytes: the seven of a request without data and a completion code.
    // Testing this first keeps m.size - 8 from wrapping.
    if (m.size < 8 || m.size - 8 > sizeof answer->data) {
        return RmcpResult::Malformed;
    }
    if (Checksum(m.data, 2) != m.data[2] ||
        Checksum(m.data + 3, m.size - 4) != m.data[m.size - 1]) {
        return RmcpResult::Malformed;
    }
    // An answer swaps the two addresses and uses the request's function number with the low bit
    // set, so 0x06 is answered by 0x07. The sequence number has only six bits here, so call.rqSeq
    // must stay below 64 to match.
    if (m.data[0] != kConsoleAddress || m.data[1] >> 2 != (call.netFn | 1) ||
        m.data[3] != kBmcAddress || m.data[4] >> 2 != call.rqSeq || m.data[5] != call.command) {
        return RmcpResult::NotOurs;
    }
    answer->completionCode = m.data[6];
    answer->length = static_cast<uint8_t>(m.size - 8);
    std::memcpy(answer->data, m.data + 7, answer->length);
    return RmcpResult::Ok;
}

void WritePlusHeader(Writer* w, uint8_t payloadType, uint32_t sessionId, uint32_t sequence,
                     uint16_t payloadLength) {
    w->Bytes(kRmcpHeader, sizeof kRmcpHeader);
    w->Byte(kAuthTypeRmcpPlus);
    w->Byte(payloadType);
    w->Dword(sessionId);
    w->Dword(sequence);
    w->Word(payloadLength);
}

struct PlusPacket {
    uint8_t payloadType;
    uint32_t sessionId;
    uint32_t sequence;
    ByteView payload;
    size_t payloadEnd; // offset of the first byte after the payload
};

// The payload is a view into the datagram, not a copy, and lives only as long as p does. Bytes
// after the payload are accepted here, because a signed packet has its integrity trailer there;
// ParseSessionResponse checks them through payloadEnd.
RmcpResult ReadPlusHeader(ByteView p, PlusPacket* packet) {
    uint16_t length = 0;
    if (p.size < kPlusHeaderBytes || std::memcmp(p.data, kRmcpHeader, 4) != 0 ||
        p.data[4] != kAuthTypeRmcpPlus || !ReadAt(p, 14, &length) ||
        !Inside(p, kPlusHeaderBytes, length)) {
        return RmcpResult::Malformed;
    }
    packet->payloadType = p.data[5];
    packet->sessionId = Load<uint32_t>(p.data + 6);
    packet->sequence = Load<uint32_t>(p.data + 10);
    packet->payload = {p.data + kPlusHeaderBytes, length};
    packet->payloadEnd = kPlusHeaderBytes + length;
    return RmcpResult::Ok;
}

// A set-up answer of the expected type to our message tag; Refused, with *status, when the
// controller says no.
RmcpResult ReadSetupAnswer(ByteView p, uint8_t type, uint8_t tag, ByteView* payload,
                           uint8_t* status) {
    PlusPacket packet = {};
    const RmcpResult read = ReadPlusHeader(p, &packet);
    if (read != RmcpResult::Ok) {
        return read;
    }
    // Set-up messages travel outside any session, so their session id is 0. Only tag and status
    // are required at this point, because a refusal may be shorter than a full answer; callers
    // check the full size after Ok.
    if (packet.payloadType != type || packet.sessionId != 0 || packet.payload.size < 2) {
        return RmcpResult::Malformed;
    }
    if (packet.payload.data[0] != tag) {
        return RmcpResult::NotOurs;
    }
    *status = packet.payload.data[1];
    *payload = packet.payload;
    return *status == 0 ? RmcpResult::Ok : RmcpResult::Refused;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
    uint8_t difference = 0; // no early exit: the time says nothing about where codes differ
    for (size_t i = 0; i < count; ++i) {
        difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

// HMAC over the pieces laid end to end.
struct Piece {
    const void* data;
    size_t length;
};
template <size_t N>
bool HmacOf(const RmcpCrypto& crypto, RmcpHash hash, const uint8_t* key, size_t keyLength,
            const Piece (&pieces)[N], uint8_t* out) {
    // The longest list is the one in ParseRakp2: with a 16-character name it takes 4 + 4 + 16 + 16
    // + 16 + 1 + 1 + 16 = 74 bytes. A list that doesn't fit gives false, just as a failed hmac
    // call does.
    uint8_t joined[128];
    size_t length = 0;
    for (const Piece& piece : pieces) {
        if (piece.length > sizeof joined - length) {
            return false;
        }
        std::memcpy(joined + length, piece.data, piece.length);
        length += piece.length;
    }
    return crypto.hmac(crypto.context, hash, key, keyLength, joined, length, out);
}

uint8_t NameLength(const RmcpCredentials& who) {
    return who.userLength;
}

// The session packet's integrity code: over everything from the auth type byte on.
bool AppendIntegrity(const RmcpSession& s, const RmcpCrypto& crypto, Writer* w) {
    // The RMCP header's 4 bytes are outside the integrity code. Padding makes the covered part,
    // with the pad length and next header bytes, a multiple of 4: a 48-byte packet covers 44, so 2
    // pad bytes bring it to 48.
    const size_t covered = w->length - 4;
    const size_t pad = (4 - (covered + 2) % 4) % 4;
    w->Fill(0xFF, pad);
    w->Byte(static_cast<uint8_t>(pad));
    w->Byte(kNextHeader);
    uint8_t digest[kRmcpMaxDigest];
    // The trailer bytes are hashed too, so they have to be written before this call.
    if (w->failed || !crypto.hmac(crypto.context, s.suite->hash, s.k1, s.suite->digestBytes,
                                  w->out + 4, w->length - 4, digest)) {
        return false;
    }
    // Only the front of the digest is sent: 12 of 20 bytes for suite 3, 16 of 32 for suite 17.
    w->Bytes(digest, s.suite->integrityBytes);
    return !w->failed;
}

RmcpResult CheckIntegrity(const RmcpSession& s, const RmcpCrypto& crypto, ByteView p,
                          const PlusPacket& packet) {
    const size_t codeBytes = s.suite->integrityBytes;
    // This has to come before the trailer is located from the end of the packet, or the offsets
    // below could fall inside the payload or before the start.
    if (p.size < packet.payloadEnd + 2 + codeBytes) {
        return RmcpResult::Malformed;
    }
    const size_t trailer = p.size - codeBytes; // offset of the code
    const uint8_t pad = p.data[trailer - 2];
    // Payload, padding and the two trailer bytes must meet the code exactly, leaving no
    // unexplained bytes. With the payload ending at 48 and a pad of 2, the code must start at 52.
    if (p.data[trailer - 1] != kNextHeader || packet.payloadEnd + pad + 2 != trailer ||
        (trailer - 4) % 4 != 0) {
        return RmcpResult::Malformed;
    }
    uint8_t digest[kRmcpMaxDigest];
    if (!crypto.hmac(crypto.context, s.suite->hash, s.k1, s.suite->digestBytes, p.data + 4,
                     trailer - 4, digest)) {
        return RmcpResult::CryptoFailed;
    }
    return SameBytes(digest, p.data + trailer, codeBytes) ? RmcpResult::Ok : RmcpResult::Forged;
}

// AES-CBC-128 payload: a random IV, then the message, pad bytes 1, 2, ... and the pad length.
bool AppendEncrypted(const RmcpSession& s, const RmcpCrypto& crypto, const uint8_t* message,
                     size_t length, Writer* w) {
    uint8_t plain[kRmcpMaxPacket];
    // The pad length byte counts towards the block as well. A 7-byte message gets 8 pad bytes and
    // fills 16; 15 bytes need no padding; 16 bytes need 15 and fill 32.
    const size_t pad = (kAesBlock - (length + 1) % kAesBlock) % kAesBlock;
    const size_t total = length + pad + 1;
    if (total > sizeof plain) {
        return false;
    }
    std::memcpy(plain, message, length);
    for (size_t i = 0; i < pad; ++i) {
        plain[length + i] = static_cast<uint8_t>(i + 1);
    }
    plain[total - 1] = static_cast<uint8_t>(pad);
    uint8_t iv[kAesBlock];
    uint8_t cipher[kRmcpMaxPacket];
    if (!crypto.random(crypto.context, iv, sizeof iv) ||
        !crypto.aesCbc(crypto.context, true, s.k2, iv, plain, total, cipher)) {
        return false;
    }
    w->Bytes(iv, sizeof iv);
    w->Bytes(cipher, total);
    return !w->failed;
}

RmcpResult Decrypt(const RmcpSession& s, const RmcpCrypto& crypto, ByteView payload, uint8_t* plain,
                   size_t* length) {
    // At least the IV and one cipher block, and whole blocks only, as CBC needs.
    if (payload.size < 2 * kAesBlock || payload.size % kAesBlock != 0) {
        return RmcpResult::Malformed;
    }
    const size_t total = payload.size - kAesBlock;
    if (!crypto.aesCbc(crypto.context, false, s.k2, payload.data, payload.data + kAesBlock, total,
                       plain)) {
        return RmcpResult::CryptoFailed;
    }
    // The last byte says how many pad bytes stand before it, and those must count up from 1. In a
    // 16-byte plaintext ending in 8, bytes 7 to 14 must hold 1 to 8, and the message is the first
    // 7 bytes.
    const uint8_t pad = plain[total - 1];
    if (pad >= kAesBlock || pad + 1u > total) {
        return RmcpResult::Malformed;
    }
    for (uint8_t i = 0; i < pad; ++i) {
        if (plain[total - 1 - pad + i] != i + 1) {
            return RmcpResult::Malformed;
        }
    }
    *length = total - 1 - pad;
    return RmcpResult::Ok;
}

// Gives 0x00 for suite 0 and 0xC0 for suites 3 and 17. Requests are sent with this type and
// responses must carry the same one.
uint8_t SessionPayloadType(const CipherSuite& suite) {
    uint8_t type = kPayloadIpmi;
    if (suite.integrityBytes != 0) {
        type |= kPayloadAuthenticated;
    }
    if (suite.confidentiality != 0) {
        type |= kPayloadEncrypted;
    }
    return type;
}

// Writes one 8-byte algorithm record, the 0x08 being its own length. BuildOpenSession's payload
// length of 32 counts on this size: 8 + 3 * 8.
void WriteAlgorithm(Writer* w, uint8_t type, uint8_t algorithm) {
    w->Byte(type);
    w->Word(0);
    w->Byte(0x08);
    w->Byte(algorithm);
    w->Fill(0, 3);
}

} // namespace

// Returns null for an id that isn't in the table, such as 8. A returned pointer refers to static
// data and stays valid.
const CipherSuite* FindCipherSuite(uint8_t id) {
    for (const CipherSuite& suite : kSuites) {
        if (suite.id == id) {
            return &suite;
        }
    }
    return nullptr;
}

// Asked before a session exists, so the sequence number and session id are 0. The message is 7 + 2
// = 9 bytes and the datagram 14 + 9 = 23.
size_t BuildChannelAuthCapabilities(uint8_t privilege, uint8_t* out) {
    Writer w = {out, 0, false};
    w.Bytes(kRmcpHeader, sizeof kRmcpHeader);
    w.Byte(kAuthTypeNone);
    w.Dword(0); // session sequence number
    w.Dword(0); // session id
    const uint8_t data[2] = {kCurrentChannelV2, privilege};
    const IpmiCall call = {kNetFnApp, kCmdGetChannelAuthCapabilities, data, 2, 0, 0};
    uint8_t message[16];
    const size_t length = WriteMessage(call, message, sizeof message);
    w.Byte(static_cast<uint8_t>(length));
    w.Bytes(message, length);
    return w.Done();
}

RmcpResult ParseChannelAuthCapabilities(ByteView p, ChannelAuthCapabilities* caps) {
    constexpr size_t kMessageAt = 14;
    // The byte at offset 13 is the message length and must account for exactly the rest of the
    // datagram.
    if (p.size < kMessageAt || std::memcmp(p.data, kRmcpHeader, 4) != 0 ||
        p.data[4] != kAuthTypeNone || p.data[13] != p.size - kMessageAt) {
        return RmcpResult::Malformed;
    }
    const IpmiCall call = {kNetFnApp, kCmdGetChannelAuthCapabilities, nullptr, 0, 0, 0};
    IpmiAnswer answer = {};
    const RmcpResult read = ReadMessage({p.data + kMessageAt, p.size - kMessageAt}, call, &answer);
    if (read != RmcpResult::Ok) {
        return read;
    }
    *caps = {};
    caps->completionCode = answer.completionCode;
    // Ok here means that the answer was understood, not that the controller agreed: the caller
    // must look at completionCode, and the other fields stay zero.
    if (answer.completionCode != kCcOk) {
        return RmcpResult::Ok;
    }
    if (answer.length < 8) {
        return RmcpResult::Malformed;
    }
    caps->channel = answer.data[0];
    // The first bit says that the reply carries the v2.0 data, which is what gives the second bit
    // its meaning, so both are needed.
    caps->ipmi20 = (answer.data[1] & 0x80) != 0 && (answer.data[3] & 0x02) != 0;
    caps->anonymousOnly = (answer.data[2] & 0x07) == 0x01;
    return RmcpResult::Ok;
}

size_t BuildOpenSession(const RmcpSession& s, uint8_t privilege, uint8_t* out) {
    Writer w = {out, 0, false};
    WritePlusHeader(&w, kPayloadOpenSessionRequest, 0, 0, 32);
    w.Byte(s.tag);
    w.Byte(privilege);
    w.Word(0);
    w.Dword(s.consoleId);
    WriteAlgorithm(&w, 0x00, s.suite->authentication);
    WriteAlgorithm(&w, 0x01, s.suite->integrity);
    WriteAlgorithm(&w, 0x02, s.suite->confidentiality);
    return w.Done();
}

RmcpResult ParseOpenSession(ByteView p, RmcpSession* s, uint8_t* status) {
    ByteView payload = {};
    const RmcpResult read =
        ReadSetupAnswer(p, kPayloadOpenSessionResponse, s->tag, &payload, status);
    if (read != RmcpResult::Ok) {
        return read;
    }
    const uint8_t* d = payload.data;
    if (payload.size < 36 || Load<uint32_t>(d + 4) != s->consoleId) {
        return RmcpResult::NotOurs;
    }
    // The algorithms chosen must be the ones asked for: a controller may not weaken the suite.
    if (d[12] != 0x00 || d[16] != s->suite->authentication || d[20] != 0x01 ||
        d[24] != s->suite->integrity || d[28] != 0x02 || d[32] != s->suite->confidentiality) {
        return RmcpResult::Malformed;
    }
    // Later set-up messages and session requests are addressed to this id. Zero is refused because
    // it stands for no session.
    s->bmcId = Load<uint32_t>(d + 8);
    return s->bmcId == 0 ? RmcpResult::Malformed : RmcpResult::Ok;
}

// Needs the bmcId set by ParseOpenSession. Each call draws a new random number and stores it with
// the role, because the codes of the later messages are computed over both.
size_t BuildRakp1(RmcpSession* s, const RmcpCredentials& who, const RmcpCrypto& crypto,
                  uint8_t* out) {
    if (!crypto.random(crypto.context, s->consoleRandom, sizeof s->consoleRandom)) {
        return 0;
    }
    // Kept as the whole byte that is sent, lookup flag included, since that byte is what gets
    // hashed. Privilege 4 gives 0x14.
    s->role = static_cast<uint8_t>(kNameOnlyLookup | (who.privilege & 0x0F));
    Writer w = {out, 0, false};
    WritePlusHeader(&w, kPayloadRakp1, 0, 0, static_cast<uint16_t>(28 + NameLength(who)));
    w.Byte(s->tag);
    w.Fill(0, 3);
    w.Dword(s->bmcId);
    w.Bytes(s->consoleRandom, sizeof s->consoleRandom);
    w.Byte(s->role);
    w.Word(0);
    w.Byte(NameLength(who));
    w.Bytes(who.user, NameLength(who));
    return w.Done();
}

// Hashes both random numbers, the role and the user name into sik, then derives k1 for integrity
// and k2 for encryption from it. A suite without a hash needs no keys and leaves them untouched.
bool DeriveSessionKeys(RmcpSession* s, const RmcpCredentials& who, const RmcpCrypto& crypto) {
    const CipherSuite& suite = *s->suite;
    if (suite.hash == RmcpHash::None) {
        return true;
    }
    // K_g, when there is one, replaces the password for this step alone; the RAKP 2 and 3 codes
    // are keyed with the password in either case. It is used at its full fixed length.
    const uint8_t* key = who.hasKg ? who.kg : who.password;
    const size_t keyLength = who.hasKg ? kRmcpMaxSecret : who.passwordLength;
    const uint8_t nameLength = NameLength(who);
    const Piece pieces[] = {{s->consoleRandom, kRmcpRandomBytes},
                            {s->bmcRandom, kRmcpRandomBytes},
                            {&s->role, 1},
                            {&nameLength, 1},
                            {who.user, nameLength}};
    if (!HmacOf(crypto, suite.hash, key, keyLength, pieces, s->sik)) {
        return false;
    }
    uint8_t constant[kRmcpMaxDigest];
    std::memset(constant, 0x01, sizeof constant);
    if (!crypto.hmac(crypto.context, suite.hash, s->sik, suite.digestBytes, constant,
                     suite.digestBytes, s->k1)) {
        return false;
    }
    std::memset(constant, 0x02, sizeof constant);
    return crypto.hmac(crypto.context, suite.hash, s->sik, suite.digestBytes, constant,
                       suite.digestBytes, s->k2);
}

// Checks that the controller knows the password and derives the session keys only after that, so
// the keys are ready for ParseRakp4.
RmcpResult ParseRakp2(ByteView p, RmcpSession* s, const RmcpCredentials& who,
                      const RmcpCrypto& crypto, uint8_t* status) {
    ByteView payload = {};
    const RmcpResult read = ReadSetupAnswer(p, kPayloadRakp2, s->tag, &payload, status);
    if (read != RmcpResult::Ok) {
        return read;
    }
    const uint8_t* d = payload.data;
    const CipherSuite& suite = *s->suite;
    if (payload.size != 40u + suite.digestBytes) {
        return RmcpResult::Malformed;
    }
    if (Load<uint32_t>(d + 4) != s->consoleId) {
        return RmcpResult::NotOurs;
    }
    // Stored before the check because the pieces below read both values from the session.
    std::memcpy(s->bmcRandom, d + 8, kRmcpRandomBytes);
    std::memcpy(s->bmcGuid, d + 24, sizeof s->bmcGuid);
    if (suite.hash != RmcpHash::None) {
        const uint8_t nameLength = NameLength(who);
        // Order and widths must match what the controller hashes. The ids are taken straight from
        // memory, so they agree with the bytes Dword sends on a little-endian host.
        const Piece pieces[] = {{&s->consoleId, 4},
                                {&s->bmcId, 4},
                                {s->consoleRandom, kRmcpRandomBytes},
                                {s->bmcRandom, kRmcpRandomBytes},
                                {s->bmcGuid, sizeof s->bmcGuid},
                                {&s->role, 1},
                                {&nameLength, 1},
                                {who.user, nameLength}};
        uint8_t expected[kRmcpMaxDigest];
        if (!HmacOf(crypto, suite.hash, who.password, who.passwordLength, pieces, expected)) {
            return RmcpResult::CryptoFailed;
        }
        if (!SameBytes(expected, d + 40, suite.digestBytes)) {
            return RmcpResult::Forged;
        }
    }
    return DeriveSessionKeys(s, who, crypto) ? RmcpResult::Ok : RmcpResult::CryptoFailed;
}

size_t BuildRakp3(const RmcpSession& s, const RmcpCredentials& who, const RmcpCrypto& crypto,
                  uint8_t* out) {
    const CipherSuite& suite = *s.suite;
    // Stays unset for a suite without a hash, where digestBytes is 0 and nothing is copied from
    // it.
    uint8_t code[kRmcpMaxDigest];
    if (suite.hash != RmcpHash::None) {
        const uint8_t nameLength = NameLength(who);
        const Piece pieces[] = {{s.bmcRandom, kRmcpRandomBytes},
                                {&s.consoleId, 4},
                                {&s.role, 1},
                                {&nameLength, 1},
                                {who.user, nameLength}};
        if (!HmacOf(crypto, suite.hash, who.password, who.passwordLength, pieces, code)) {
            return 0;
        }
    }
    Writer w = {out, 0, false};
    WritePlusHeader(&w, kPayloadRakp3, 0, 0, static_cast<uint16_t>(8 + suite.digestBytes));
    w.Byte(s.tag);
    w.Byte(0); // status: all well
    w.Word(0);
    w.Dword(s.bmcId);
    w.Bytes(code, suite.digestBytes);
    return w.Done();
}

// The last set-up step, to be called after ParseRakp2, because this code is keyed with sik instead
// of the password. A match shows that both sides derived the same key.
RmcpResult ParseRakp4(ByteView p, const RmcpSession& s, const RmcpCrypto& crypto, uint8_t* status) {
    ByteView payload = {};
    const RmcpResult read = ReadSetupAnswer(p, kPayloadRakp4, s.tag, &payload, status);
    if (read != RmcpResult::Ok) {
        return read;
    }
    const uint8_t* d = payload.data;
    const CipherSuite& suite = *s.suite;
    // Unlike RAKP 2, this message carries a shortened code: 8 + 12 = 20 bytes for suite 3.
    if (payload.size != 8u + suite.icvBytes) {
        return RmcpResult::Malformed;
    }
    if (Load<uint32_t>(d + 4) != s.consoleId) {
        return RmcpResult::NotOurs;
    }
    if (suite.hash == RmcpHash::None) {
        return RmcpResult::Ok;
    }
    const Piece pieces[] = {
        {s.consoleRandom, kRmcpRandomBytes}, {&s.bmcId, 4}, {s.bmcGuid, sizeof s.bmcGuid}};
    uint8_t expected[kRmcpMaxDigest];
    if (!HmacOf(crypto, suite.hash, s.sik, suite.digestBytes, pieces, expected)) {
        return RmcpResult::CryptoFailed;
    }
    return SameBytes(expected, d + 8, suite.icvBytes) ? RmcpResult::Ok : RmcpResult::Forged;
}

// Works from the inside out: message, optional encryption, payload length, then the integrity
// trailer.
size_t BuildSessionRequest(const RmcpSession& s, const IpmiCall& call, const RmcpCrypto& crypto,
                           uint8_t* out) {
    uint8_t message[kRmcpMaxPacket];
    const size_t length = WriteMessage(call, message, kIpmiMaxData + 16);
    if (length == 0) {
        return 0;
    }
    const CipherSuite& suite = *s.suite;
    Writer w = {out, 0, false};
    // The payload length isn't known until encryption has added its IV and padding, so 0 holds its
    // place.
    WritePlusHeader(&w, SessionPayloadType(suite), s.bmcId, call.sequence, 0);
    if (suite.confidentiality != 0) {
        if (!AppendEncrypted(s, crypto, message, length, &w)) {
            return 0;
        }
    } else {
        w.Bytes(message, length);
    }
    if (w.failed) {
        return 0;
    }
    // Must come after the payload and before the trailer: the field doesn't count the trailer, but
    // the integrity code covers the field. A 7-byte message encrypts to 16 + 16, so 32 is stored.
    Store<uint16_t>(out + 14, static_cast<uint16_t>(w.length - kPlusHeaderBytes));
    if (suite.integrityBytes != 0 && !AppendIntegrity(s, crypto, &w)) {
        return 0;
    }
    return w.Done();
}

// The integrity code is checked before the sequence number is used or anything is decrypted, so an
// altered packet goes no further.
RmcpResult ParseSessionResponse(ByteView p, RmcpSession* s, const IpmiCall& call,
                                const RmcpCrypto& crypto, IpmiAnswer* answer) {
    PlusPacket packet = {};
    RmcpResult result = ReadPlusHeader(p, &packet);
    if (result != RmcpResult::Ok) {
        return result;
    }
    const CipherSuite& suite = *s->suite;
    // A session that signs and encrypts takes nothing less from the controller.
    if (packet.payloadType != SessionPayloadType(suite)) {
        return RmcpResult::Malformed;
    }
    if (packet.sessionId != s->consoleId) {
        return RmcpResult::NotOurs;
    }
    // Without an integrity code there is no trailer, so the payload must end where the datagram
    // does.
    if (suite.integrityBytes != 0) {
        result = CheckIntegrity(*s, crypto, p, packet);
    } else if (packet.payloadEnd != p.size) {
        result = RmcpResult::Malformed;
    }
    if (result != RmcpResult::Ok) {
        return result;
    }
    if (!SequenceFresh(*s, packet.sequence)) {
        return RmcpResult::NotOurs;
    }
    uint8_t plain[kRmcpMaxPacket];
    ByteView message = packet.payload;
    if (suite.confidentiality != 0) {
        size_t length = 0;
        result = Decrypt(*s, crypto, packet.payload, plain, &length);
        if (result != RmcpResult::Ok) {
            return result;
        }
        message = {plain, length};
    }
    result = ReadMessage(message, call, answer);
    // Only an answer that matches the call is recorded. A packet dropped earlier leaves the window
    // as it was.
    if (result == RmcpResult::Ok) {
        SequenceAccept(s, packet.sequence);
    }
    return result;
}

// Tells whether a sequence number is acceptable without recording it. With 100 as the highest, 101
// to 132 pass, as do 68 to 99 if not seen before; 100 itself, 67 and 133 are refused. Zero never
// passes, since inHighest uses it for nothing received yet.
bool SequenceFresh(const RmcpSession& s, uint32_t sequence) {
    if (sequence == 0) {
        return false;
    }
    if (s.inHighest == 0 || sequence > s.inHighest) {
        return s.inHighest == 0 || sequence - s.inHighest <= kWindow;
    }
    const uint32_t behind = s.inHighest - sequence;
    // Bit n of inSeen stands for the number n + 1 below the highest. The test for 0 comes first
    // because it refuses a repeat of the highest and keeps the shift count from wrapping.
    return behind != 0 && behind <= kWindow && (s.inSeen & (1u << (behind - 1))) == 0;
}

// Records a number that SequenceFresh has just passed; calling it with the current highest would
// make the last shift invalid.
void SequenceAccept(RmcpSession* s, uint32_t sequence) {
    if (s->inHighest == 0) {
        s->inHighest = sequence;
        s->inSeen = 0;
        return;
    }
    if (sequence > s->inHighest) {
        const uint32_t shift = sequence - s->inHighest;
        // Moving the highest up ages the whole history, and the old highest becomes a seen entry.
        // Going from 100 to 103 shifts by 3 and sets bit 2 for 100. A shift of 32 or more is
        // handled apart because C++ doesn't define it for a 32-bit value.
        s->inSeen = shift >= kWindow ? 0 : (s->inSeen << shift);
        if (shift <= kWindow) {
            s->inSeen |= 1u << (shift - 1);
        }
        s->inHighest = sequence;
        return;
    }
    s->inSeen |= 1u << (s->inHighest - sequence - 1);
}

const char* RmcpStatusText(uint8_t status) {
    // Indexed by the status code itself, so order matters: 13 gives "unauthorized name". Codes
    // above 18 get the fallback text.
    static const char* const kTexts[] = {
        "no errors",
        "insufficient resources to create a session",
        "invalid session ID",
        "invalid payload type",
        "invalid authentication algorithm",
        "invalid integrity algorithm",
        "no matching authentication payload",
        "no matching integrity payload",
        "inactive session ID",
        "invalid role",
        "unauthorized role or privilege level requested",
        "insufficient resources to create a session at the requested role",
        "invalid name length",
        "unauthorized name",
        "unauthorized GUID",
        "invalid integrity check value",
        "invalid confidentiality algorithm",
        "no cipher suite match with proposed security algorithms",
        "illegal or unrecognized parameter",
    };
    return status < sizeof kTexts / sizeof kTexts[0] ? kTexts[status] : "unknown RMCP+ status";
}

} // namespace tqvemu
