// The family table's identifiers; docs/family-table.md lists them with their models.
#include "apilibrary/tqvexa/family_table.h"

namespace tqvexa {
namespace {

// Extended identifiers (above 255) of models with no management controller of their own.
constexpr uint16_t kNoFamily[] = {0x0150, 0x0151, 0x0163};

// 8-bit identifiers of the RBQ models.
constexpr uint16_t kRbq[] = {0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
                             0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x90, 0x91, 0x92, 0x93, 0x94};

// Models shipped with either a WXL controller or an IPMI controller: 8 8-bit identifiers, then
// 10 extended ones.
constexpr uint16_t kControllerDependent[] = {0x9A,   0x9B,   0x9C,   0x9D,   0xA0,   0xA1,
                                             0xA4,   0xA6,   0x0100, 0x0101, 0x0102, 0x0103,
                                             0x0104, 0x0106, 0x0108, 0x0109, 0x010A, 0x0110};

template <size_t N> constexpr IdentifierList ListOf(const uint16_t (&ids)[N]) {
    return {ids, N};
}

static_assert(sizeof kNoFamily / sizeof kNoFamily[0] == 3);
static_assert(sizeof kRbq / sizeof kRbq[0] == 21);
static_assert(sizeof kControllerDependent / sizeof kControllerDependent[0] == 18);

} // namespace

IdentifierList NoFamilyIdentifiers() {
    return ListOf(kNoFamily);
}
IdentifierList RbqIdentifiers() {
    return ListOf(kRbq);
}
IdentifierList ControllerDependentIdentifiers() {
    return ListOf(kControllerDependent);
}

} // namespace tqvexa
