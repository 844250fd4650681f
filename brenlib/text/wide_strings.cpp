// The wide-string family on 16-bit units, written here so that both targets behave alike (the
// Linux runtime's wchar_t is 32-bit). The bounded members never touch more than the capacity
// they are given; where the runtime would report an error code they answer the destination,
// emptied when it has room for a terminator.
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

// A count that takes the whole source string (and is not BL_TRUNCATE).
constexpr size_t kWholeString = SIZE_MAX - 1;

// Units before the terminator, looking at no more than `limit` units; `limit` when none is there.
size_t BoundedLength(const BLWChar* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length] != 0) {
        ++length;
    }
    return length;
}

BLWChar* Rejected(BLWChar* dest, size_t destCount) {
    if (dest != nullptr && destCount > 0) {
        dest[0] = 0;
    }
    return dest;
}

void CopyUnits(BLWChar* dest, const BLWChar* src, size_t count) {
    if (count > 0) {
        memmove(dest, src, count * sizeof(BLWChar));
    }
    dest[count] = 0;
}

bool Contains(const BLWChar* set, BLWChar unit) {
    for (; *set != 0; ++set) {
        if (*set == unit) {
            return true;
        }
    }
    return false;
}

// Units at the start of text that are (or, with `inSet` false, are not) in set.
size_t SpanOf(const BLWChar* text, const BLWChar* set, bool inSet) {
    size_t count = 0;
    while (text[count] != 0 && Contains(set, text[count]) == inSet) {
        ++count;
    }
    return count;
}

// Appends up to `count` units of src to the terminated string in dest[0, destCount); with
// BL_TRUNCATE as many as fit.
BLWChar* AppendBounded(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count) {
    if (dest == nullptr || destCount == 0) {
        return dest;
    }
    const size_t used = BoundedLength(dest, destCount);
    if (used == destCount || (src == nullptr && count != 0)) {
        return Rejected(dest, destCount);
    }
    const size_t room = destCount - used - 1;
    const size_t wanted =
        src != nullptr ? BoundedLength(src, count == BL_TRUNCATE ? room + 1 : count) : 0;
    if (wanted > room && count != BL_TRUNCATE) {
        return Rejected(dest, destCount);
    }
    CopyUnits(dest + used, src, wanted > room ? room : wanted);
    return dest;
}

// Copies up to `count` units of src into dest[0, destCount); with BL_TRUNCATE as many as fit.
BLWChar* CopyBounded(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count) {
    if (dest == nullptr || destCount == 0) {
        return dest;
    }
    if (src == nullptr && count != 0) {
        return Rejected(dest, destCount);
    }
    const size_t room = destCount - 1;
    const size_t wanted =
        src != nullptr ? BoundedLength(src, count == BL_TRUNCATE ? room + 1 : count) : 0;
    if (wanted > room && count != BL_TRUNCATE) {
        return Rejected(dest, destCount);
    }
    CopyUnits(dest, src, wanted > room ? room : wanted);
    return dest;
}

// Sets up to `count` units of a string terminated within textCount units.
BLWChar* SetBounded(BLWChar* text, size_t textCount, BLWChar unit, size_t count) {
    if (text == nullptr || textCount == 0) {
        return text;
    }
    const size_t length = BoundedLength(text, textCount);
    if (length == textCount) {
        return Rejected(text, textCount);
    }
    return BLWcsNSet(text, unit, count < length ? count : length);
}

} // namespace

extern "C" {

size_t BLWcsLen(const BLWChar* text) {
    return text != nullptr ? BoundedLength(text, SIZE_MAX) : 0;
}

BLWChar* BLWcsCpy(BLWChar* dest, const BLWChar* src) {
    if (dest != nullptr && src != nullptr) {
        CopyUnits(dest, src, BLWcsLen(src));
    }
    return dest;
}

BLWChar* BLWcsCpyS(BLWChar* dest, size_t destCount, const BLWChar* src) {
    return CopyBounded(dest, destCount, src, kWholeString);
}

BLWChar* BLWcsCat(BLWChar* dest, const BLWChar* src) {
    if (dest != nullptr && src != nullptr) {
        CopyUnits(dest + BLWcsLen(dest), src, BLWcsLen(src));
    }
    return dest;
}

BLWChar* BLWcsCatS(BLWChar* dest, size_t destCount, const BLWChar* src) {
    return AppendBounded(dest, destCount, src, kWholeString);
}

BLWChar* BLWcsNCat(BLWChar* dest, const BLWChar* src, size_t count) {
    if (dest != nullptr && src != nullptr) {
        CopyUnits(dest + BLWcsLen(dest), src, BoundedLength(src, count));
    }
    return dest;
}

BLWChar* BLWcsNCatS(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count) {
    return AppendBounded(dest, destCount, src, count);
}

BLWChar* BLWcsNCpy(BLWChar* dest, const BLWChar* src, size_t count) {
    if (dest == nullptr || src == nullptr) {
        return dest;
    }
    const size_t copied = BoundedLength(src, count);
    memmove(dest, src, copied * sizeof(BLWChar));
    for (size_t i = copied; i < count; ++i) {
        dest[i] = 0;
    }
    return dest;
}

BLWChar* BLWcsNCpyS(BLWChar* dest, size_t destCount, const BLWChar* src, size_t count) {
    return CopyBounded(dest, destCount, src, count);
}

BLWChar* BLWcsStr(const BLWChar* text, const BLWChar* sought) {
    if (text == nullptr || sought == nullptr) {
        return nullptr;
    }
    const size_t soughtLength = BLWcsLen(sought);
    for (const BLWChar* at = text;; ++at) {
        if (BoundedLength(at, soughtLength) < soughtLength) {
            return nullptr;
        }
        if (memcmp(at, sought, soughtLength * sizeof(BLWChar)) == 0) {
            return const_cast<BLWChar*>(at);
        }
    }
}

BLWChar* BLWcsChr(const BLWChar* text, BLWChar unit) {
    if (text == nullptr) {
        return nullptr;
    }
    for (;; ++text) {
        if (*text == unit) {
            return const_cast<BLWChar*>(text);
        }
        if (*text == 0) {
            return nullptr;
        }
    }
}

size_t BLWcsCSpn(const BLWChar* text, const BLWChar* stops) {
    return text != nullptr && stops != nullptr ? SpanOf(text, stops, false) : 0;
}

size_t BLWcsSpn(const BLWChar* text, const BLWChar* accepted) {
    return text != nullptr && accepted != nullptr ? SpanOf(text, accepted, true) : 0;
}

BLWChar* BLWcsTokS(BLWChar* text, const BLWChar* delimiters, BLWChar** context) {
    if (delimiters == nullptr || context == nullptr || (text == nullptr && *context == nullptr)) {
        return nullptr;
    }
    BLWChar* token = text != nullptr ? text : *context;
    token += SpanOf(token, delimiters, true);
    if (*token == 0) {
        *context = token;
        return nullptr;
    }
    BLWChar* end = token + SpanOf(token, delimiters, false);
    if (*end != 0) {
        *end++ = 0;
    }
    *context = end;
    return token;
}

BLWChar* BLWcsNSet(BLWChar* text, BLWChar unit, size_t count) {
    if (text != nullptr) {
        const size_t length = BoundedLength(text, count);
        for (size_t i = 0; i < length; ++i) {
            text[i] = unit;
        }
    }
    return text;
}

BLWChar* BLWcsNSetS(BLWChar* text, size_t textCount, BLWChar unit, size_t count) {
    return SetBounded(text, textCount, unit, count);
}

BLWChar* BLWcsSet(BLWChar* text, BLWChar unit) {
    return BLWcsNSet(text, unit, SIZE_MAX);
}

BLWChar* BLWcsSetS(BLWChar* text, size_t textCount, BLWChar unit) {
    return SetBounded(text, textCount, unit, SIZE_MAX);
}

BLWChar* BLWcsRev(BLWChar* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = BLWcsLen(text);
    for (size_t i = 0; i < length / 2; ++i) {
        const BLWChar unit = text[i];
        text[i] = text[length - 1 - i];
        text[length - 1 - i] = unit;
    }
    return text;
}

int32_t BLWcsCmp(const BLWChar* a, const BLWChar* b) {
    if (a == nullptr || b == nullptr) {
        return (a != nullptr) - (b != nullptr);
    }
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return (*a > *b) - (*a < *b);
}

} // extern "C"
