// The network helpers' pieces that call no operating-system function. Internal to the service.
#ifndef BRENLIB_NET_NET_INTERNAL_H
#define BRENLIB_NET_NET_INTERNAL_H

#include "brenlib/core/blcore.h"

namespace blnet {

// True between BLNetStart and BLNetStop.
bool Started();

// Rewrites dotted IPv4 text in place so that no octet keeps a leading zero (the resolver would
// read it as octal) and drops every lower-case "x"; a zero octet stays "0". The text only
// shrinks.
void RewriteOctets(char* text);

constexpr const char* kAllOnesDotted = "255.255.255.255";

// Equal when A-Z are folded to a-z.
bool EqualsFolded(const char* a, const char* b);

// True when the text is one of the two spellings of the all-ones address, in any letter case;
// the resolver cannot tell that address from its failure value.
bool IsAllOnesSpelling(const char* text);

// The part of a resolved official name after its first ".", or the empty text.
const char* DomainOf(const char* officialName);

// Copies text to a sized buffer: *size becomes length + 1. A null buffer only measures;
// BLS_BUFFER_TOO_SMALL when that exceeds the capacity, with nothing written.
BLStatus PutText(const char* text, char* buffer, uint32_t* size);

// The order in which local IPv6 addresses are listed.
enum class IPv6Group { Global = 0, SiteLocal = 1, LinkLocal = 2 };
constexpr int kIPv6GroupCount = 3;
IPv6Group GroupOf(const uint8_t* address);

// A caller's array filled by appending: the number of elements counts every append, also those
// that did not fit or that only counted (no array), so it always ends as the total.
struct CountedArray {
    uint32_t capacity; // elements the caller's array holds
    uint32_t number;   // appends so far
    bool hasArray;     // false: the caller only asks for the count
    bool overflowed;   // an element did not fit
};

// Counts one element; true when the caller must write it at *index.
bool ClaimSlot(CountedArray* array, uint32_t* index);
// Counts n elements that are not written; those beyond the capacity overflow.
void CountWithoutWriting(CountedArray* array, uint32_t n);
// BLS_BUFFER_TOO_SMALL once any element did not fit, else BLS_OK.
BLStatus ArrayStatus(const CountedArray& array);

} // namespace blnet

#endif
