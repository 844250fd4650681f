// Test machines of each family, built on the fixture's default machine.
#ifndef APILIBRARY_TQVEXA_TESTS_MACHINES_H
#define APILIBRARY_TQVEXA_TESTS_MACHINES_H

#include "apilibrary/tqvexa/tests/dll_fixture.h"

namespace tqvtest {

constexpr uint32_t kVexa = 0x41584556; // "VEXA" in memory order

// Identifiers from the family table.
constexpr uint8_t kUnlistedId = 0x10;
constexpr uint8_t kRbqId = 0x7C;
constexpr uint8_t kControllerDependentId = 0x9A;
constexpr uint16_t kControllerDependentExtendedId = 0x0104;
constexpr uint16_t kNoFamilyExtendedId = 0x0150;

// A machine that detection classifies into the family (0, 1, 2 or 4).
inline void MakeFamilyMachine(TestMachine* machine, uint32_t family) {
    switch (family) {
    case TQVEXA_FAMILY_WXL:
        MakeMachine(machine, kControllerDependentId); // no RBQ4 information: WXL
        break;
    case TQVEXA_FAMILY_RBQ:
        MakeMachine(machine, kRbqId);
        break;
    case TQVEXA_FAMILY_IPM:
        MakeMachine(machine, kUnlistedId);
        SetSmbiosAnswer(machine, 2, 1, 0); // a type 38 structure
        break;
    default:
        MakeMachine(machine, kUnlistedId);
        break;
    }
}

constexpr uint32_t kFamilies[] = {TQVEXA_FAMILY_NONE, TQVEXA_FAMILY_WXL, TQVEXA_FAMILY_RBQ,
                                  TQVEXA_FAMILY_IPM};

} // namespace tqvtest

#endif
