/*
 * Supplies the HMAC, AES-CBC and random callbacks of an RmcpCrypto by calling bcrypt.dll through
 * pointers looked up at run time. CngOpen loads the module, binds the functions and opens the
 * providers, in that order, and CngClose undoes whatever part of that was reached. The CngLibrary
 * travels through the callbacks as their context pointer. It also caches one AES key that AesCbc
 * replaces without a lock, so AES calls on one library must not overlap.
 */
#include "refmodules/modules/cng_crypto.h"
#include "brenlib/core/blcore.h"
#include "refmodules/modules/network_os_win32.h"

#include <bcrypt.h>

#include <cstring>

namespace tqvemu {

using OpenProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR,
                                     ULONG, ULONG);
using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);
using SetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG);
using GenerateKey = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, PUCHAR,
                                      ULONG, ULONG);
using Crypt = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, PUCHAR, ULONG, VOID*, PUCHAR, ULONG, PUCHAR,
                                ULONG, ULONG*, ULONG);
using DestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

struct CngLibrary {
    HMODULE module;
    OpenProvider openProvider;
    CloseProvider closeProvider;
    CreateHash createHash;
    HashData hashData;
    FinishHash finishHash;
    DestroyHash destroyHash;
    SetProperty setProperty;
    GenerateKey generateKey;
    Crypt encrypt;
    Crypt decrypt;
    DestroyKey destroyKey;
    GenRandom genRandom;
    BCRYPT_ALG_HANDLE sha1;
    BCRYPT_ALG_HANDLE sha256;
    BCRYPT_ALG_HANDLE aes;
    // Null until the first AES call; while it is set, keyBytes holds the key it was made from.
    BCRYPT_KEY_HANDLE key; // the last AES key, kept: a session uses one key for every message
    uint8_t keyBytes[kAesBlock];
};

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors are
// negative.
bool Ok(NTSTATUS status) {
    return status >= 0;
}

// Nothing checks the signature, so the type Fn must match the named export exactly; a mismatch
// would show only when the function is called.
template <class Fn> bool Bind(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(NetworkOs()->getProcAddress(module, name)));
    return *fn != nullptr;
}

bool BindAll(CngLibrary* c) {
    const HMODULE m = c->module;
    return Bind(m, "BCryptOpenAlgorithmProvider", &c->openProvider) &&
           Bind(m, "BCryptCloseAlgorithmProvider", &c->closeProvider) &&
           Bind(m, "BCryptCreateHash", &c->createHash) && Bind(m, "BCryptHashData", &c->hashData) &&
           Bind(m, "BCryptFinishHash", &c->finishHash) &&
           Bind(m, "BCryptDestroyHash", &c->destroyHash) &&
           Bind(m, "BCryptSetProperty", &c->setProperty) &&
           Bind(m, "BCryptGenerateSymmetricKey", &c->generateKey) &&
           Bind(m, "BCryptEncrypt", &c->encrypt) && Bind(m, "BCryptDecrypt", &c->decrypt) &&
           Bind(m, "BCryptDestroyKey", &c->destroyKey) && Bind(m, "BCryptGenRandom", &c->genRandom);
}

// The HMAC flag is what lets the hash providers take a key in createHash. A failure midway leaves
// the later handles null, and CngClose skips those.
bool OpenProviders(CngLibrary* c) {
    if (!Ok(c->openProvider(&c->sha1, BCRYPT_SHA1_ALGORITHM, nullptr,
                            BCRYPT_ALG_HANDLE_HMAC_FLAG)) ||
        !Ok(c->openProvider(&c->sha256, BCRYPT_SHA256_ALGORITHM, nullptr,
                            BCRYPT_ALG_HANDLE_HMAC_FLAG)) ||
        !Ok(c->openProvider(&c->aes, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
        return false;
    }
    auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC));
    // CBC is set on the provider, so keys generated from it afterwards inherit the mode. The size
    // covers the wide string with its terminator.
    return Ok(c->setProperty(c->aes, BCRYPT_CHAINING_MODE, mode, sizeof BCRYPT_CHAIN_MODE_CBC, 0));
}

// out must hold the full digest: 32 bytes for Sha256, 20 for any other hash value, which is
// computed as SHA-1.
bool Hmac(void* context, RmcpHash hash, const uint8_t* key, size_t keyLength, const uint8_t* data,
          size_t length, uint8_t* out) {
    auto* c = static_cast<CngLibrary*>(context);
    const BCRYPT_ALG_HANDLE algorithm = hash == RmcpHash::Sha256 ? c->sha256 : c->sha1;
    const ULONG digestBytes = hash == RmcpHash::Sha256 ? 32 : 20;
    // CNG refuses an empty HMAC key; a key of zero bytes and one of a zero byte give the same
    // HMAC (keys are padded with zeros to the block size).
    uint8_t zero = 0;
    const bool empty = keyLength == 0;
    BCRYPT_HASH_HANDLE h = nullptr;
    if (!Ok(c->createHash(algorithm, &h, nullptr, 0, const_cast<PUCHAR>(empty ? &zero : key),
                          empty ? 1 : static_cast<ULONG>(keyLength), 0))) {
        return false;
    }
    const bool done = Ok(c->hashData(h, const_cast<PUCHAR>(data), static_cast<ULONG>(length), 0)) &&
                      Ok(c->finishHash(h, out, digestBytes, 0));
    // Reached whether hashing worked or not, so the hash object is released on both paths.
    c->destroyHash(h);
    return done;
}

bool AesCbc(void* context, bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
            size_t length, uint8_t* out) {
    auto* c = static_cast<CngLibrary*>(context);
    // The key object is rebuilt only when the key bytes differ from the cached ones. The null test
    // covers the first call and a failed generateKey, when keyBytes does not describe a live key.
    if (c->key == nullptr || std::memcmp(c->keyBytes, key, kAesBlock) != 0) {
        if (c->key != nullptr) {
            c->destroyKey(c->key);
            c->key = nullptr;
        }
        if (!Ok(c->generateKey(c->aes, &c->key, nullptr, 0, const_cast<PUCHAR>(key), kAesBlock,
                               0))) {
            c->key = nullptr;
            return false;
        }
        std::memcpy(c->keyBytes, key, kAesBlock);
    }
    uint8_t chain[kAesBlock]; // CNG updates the IV it is given
    std::memcpy(chain, iv, sizeof chain);
    ULONG written = 0;
    const Crypt crypt = encrypt ? c->encrypt : c->decrypt;
    // No padding flag is passed, so length must be a multiple of the 16-byte block or CNG fails
    // the call. Output is as long as input, which the check on written confirms.
    return Ok(crypt(c->key, const_cast<PUCHAR>(in), static_cast<ULONG>(length), nullptr, chain,
                    sizeof chain, out, static_cast<ULONG>(length), &written, 0)) &&
           written == length;
}

bool Random(void* context, uint8_t* out, size_t length) {
    auto* c = static_cast<CngLibrary*>(context);
    // The system-preferred flag is what permits the null algorithm handle, so no provider has to
    // be opened for random numbers.
    return Ok(
        c->genRandom(nullptr, out, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

} // namespace

CngLibrary* CngOpen() {
    auto* c = static_cast<CngLibrary*>(BLMemAlloc(sizeof(CngLibrary)));
    if (c == nullptr) {
        return nullptr;
    }
    // CngClose decides what to release by testing for null, so the fields must be zero before the
    // first step that can fail.
    std::memset(c, 0, sizeof *c);
    c->module = NetworkOs()->loadSystemLibrary(L"bcrypt.dll");
    if (c->module == nullptr || !BindAll(c) || !OpenProviders(c)) {
        CngClose(c);
        return nullptr;
    }
    return c;
}

void CngClose(CngLibrary* c) {
    if (c == nullptr) {
        return;
    }
    // A key or provider handle can exist only after BindAll succeeded, so the function pointers
    // used for the release are set whenever they are needed.
    if (c->key != nullptr) {
        c->destroyKey(c->key);
    }
    // Wipes the cached key before the memory goes back to the allocator; unlike a plain memset,
    // this call is not optimized away.
    SecureZeroMemory(c->keyBytes, sizeof c->keyBytes);
    const BCRYPT_ALG_HANDLE providers[] = {c->sha1, c->sha256, c->aes};
    for (BCRYPT_ALG_HANDLE provider : providers) {
        if (provider != nullptr) {
            c->closeProvider(provider, 0);
        }
    }
    // The module goes last, because the release functions called above live in it.
    if (c->module != nullptr) {
        NetworkOs()->freeLibrary(c->module);
    }
    BLMemFree(c);
}

RmcpCrypto CngCrypto(CngLibrary* library) {
    // The result borrows library as its context and does not own it; CngClose remains the caller's
    // task.
    return {library, Hmac, AesCbc, Random};
}

} // namespace tqvemu
