// Fuzzes the octet rewrite: it only ever removes characters, removes every lower-case "x", leaves
// no octet starting with a zero that is followed by more, and a second pass changes nothing.
#include "brenlib/net/net_internal.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : whole) {
        if (at < part.size() && part[at] == c) {
            ++at;
        }
    }
    return at == part.size();
}

bool HasLeadingZeroOctet(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const bool octetStart = i == 0 || text[i - 1] == '.';
        if (octetStart && text[i] == '0' && text[i + 1] != '.') {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string once = input.c_str(); // the rewrite sees the text up to its first NUL
    const std::string original = once;
    blnet::RewriteOctets(once.data());
    once.resize(std::char_traits<char>::length(once.c_str()));

    Check(IsSubsequence(once, original));
    Check(once.find('x') == std::string::npos);
    Check(!HasLeadingZeroOctet(once));
    std::string twice = once;
    blnet::RewriteOctets(twice.data());
    Check(twice.c_str() == once);

    (void)blnet::IsAllOnesSpelling(original.c_str());
    (void)blnet::DomainOf(original.c_str());
    return 0;
}
