// Address text handling that needs no socket library: the octet rewrite, the all-ones spellings,
// the domain part of a name and the sized copy-out.
#include "brenlib/net/net_internal.h"
#include "brenlib/text/bltext.h"

#include <string.h>

namespace blnet {

void RewriteOctets(char* text) {
    bool octetStart = true;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        const char c = *in;
        if (c == '.') {
            octetStart = true;
        } else if (c == 'x') {
            continue;
        } else if (c == '0' && octetStart) {
            // The flag stays set, so "001" loses both zeros; a lone "0" before "." or the end
            // is the zero octet itself.
            if (in[1] != '.' && in[1] != '\0') {
                continue;
            }
        } else {
            octetStart = false;
        }
        *out++ = c;
    }
    *out = '\0';
}

bool EqualsFolded(const char* a, const char* b) {
    return BLStrNICmp(a, b, static_cast<uint32_t>(strlen(b) + 1)) == 0;
}

bool IsAllOnesSpelling(const char* text) {
    return EqualsFolded(text, kAllOnesDotted) || EqualsFolded(text, "0xff.0xff.0xff.0xff");
}

const char* DomainOf(const char* officialName) {
    const char* dot = officialName != nullptr ? strchr(officialName, '.') : nullptr;
    return dot != nullptr ? dot + 1 : "";
}

BLStatus PutText(const char* text, char* buffer, uint32_t* size) {
    const size_t needed = strlen(text) + 1;
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(needed);
    if (buffer == nullptr) {
        return BLS_OK;
    }
    if (needed > capacity) {
        return BLS_BUFFER_TOO_SMALL;
    }
    memcpy(buffer, text, needed);
    return BLS_OK;
}

} // namespace blnet
