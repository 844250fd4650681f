// Helpers shared by the text toolkit's tests.
#ifndef BRENLIB_TEXT_TESTS_TEXT_TEST_SUPPORT_H
#define BRENLIB_TEXT_TESTS_TEXT_TEST_SUPPORT_H

#include "brenlib/text/bltext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texttest {

using Units = std::vector<BLWChar>;

inline const BLWChar* W(const char16_t* text) {
    return reinterpret_cast<const BLWChar*>(text);
}
inline BLWChar* W(char16_t* text) {
    return reinterpret_cast<BLWChar*>(text);
}

// A terminated copy of the units, for calls that take a UTF-16 string.
inline Units Terminated(Units units) {
    units.push_back(0);
    return units;
}

inline Units UnitsOf(const BLWChar* text) {
    Units units;
    for (; text != nullptr && *text != 0; ++text) {
        units.push_back(*text);
    }
    return units;
}

// An output area whose bytes past the capacity under test must stay untouched.
template <class Unit> struct Guarded {
    static constexpr uint8_t kFill = 0xA5;
    std::vector<Unit> area;
    explicit Guarded(size_t units) : area(units + 8) {
        memset(area.data(), kFill, area.size() * sizeof(Unit));
    }
    Unit* data() { return area.data(); }
    // True when no byte from `bytes` on was written.
    bool UntouchedFrom(size_t bytes) const {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(area.data());
        for (size_t i = bytes; i < area.size() * sizeof(Unit); ++i) {
            if (raw[i] != kFill) {
                return false;
            }
        }
        return true;
    }
};

} // namespace texttest

#endif
