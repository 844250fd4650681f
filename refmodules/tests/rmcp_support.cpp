/*
 * Supplies the RMCP+ codec with OpenSSL-backed HMAC and AES-CBC, scripted random numbers, recorded
 * datagrams and fixed credentials. Crypto bundles the three callbacks with a FixedRandom as their
 * shared context, which only Random uses. A test queues bytes with Next just before the codec asks
 * for them, and that one request uses them up.
 */
#include "refmodules/tests/rmcp_support.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace rmcptest {
namespace {

bool Hmac(void*, tqvemu::RmcpHash hash, const uint8_t* key, size_t keyLength, const uint8_t* data,
          size_t length, uint8_t* out) {
    const EVP_MD* md = hash == tqvemu::RmcpHash::Sha256 ? EVP_sha256() : EVP_sha1();
    unsigned outLength = 0;
    return HMAC(md, key, static_cast<int>(keyLength), data, length, out, &outLength) != nullptr;
}

bool AesCbc(void*, bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
            size_t length, uint8_t* out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    // Padding is off, so the length must be a multiple of 16; otherwise the final step fails and
    // false is returned.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(length)) == 1;
    int last = 0;
    ok = ok && EVP_CipherFinal_ex(ctx, out + written, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool Random(void* context, uint8_t* out, size_t length) {
    auto* random = static_cast<FixedRandom*>(context);
    for (size_t i = 0; i < length; ++i) {
        out[i] = i < random->length ? random->bytes[i] : random->counter++;
    }
    // Queued bytes are dropped even if the request was shorter than the queue.
    random->length = 0;
    return true;
}

} // namespace

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> Captured(const char* name) {
    std::ifstream file(std::string(RMCP_CORPUS_DIR "/") + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// At most 16 bytes fit.
void FixedRandom::Next(const uint8_t* data, size_t count) {
    std::memcpy(bytes, data, count);
    length = count;
}

tqvemu::RmcpCrypto Crypto(FixedRandom* random) {
    return {random, Hmac, AesCbc, Random};
}

tqvemu::RmcpCredentials Admin(const char* password) {
    tqvemu::RmcpCredentials who = {};
    std::strcpy(who.user, "admin");
    who.userLength = 5;
    who.passwordLength = static_cast<uint8_t>(std::strlen(password));
    std::memcpy(who.password, password, who.passwordLength);
    who.privilege = tqvemu::kPrivilegeAdministrator;
    return who;
}

} // namespace rmcptest
