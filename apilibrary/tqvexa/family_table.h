// The family table: which of the maker's server models belongs to which hardware family.
#ifndef APILIBRARY_TQVEXA_FAMILY_TABLE_H
#define APILIBRARY_TQVEXA_FAMILY_TABLE_H

#include <cstddef>
#include <cstdint>

namespace tqvexa {

// The maker's PCI vendor identifier, sent with the RBQ4 information query.
constexpr uint16_t kMakerPciVendorId = 0x1D7A;

struct IdentifierList {
    const uint16_t* ids;
    size_t count;
};

IdentifierList NoFamilyIdentifiers();            // family 0
IdentifierList RbqIdentifiers();                 // family 2
IdentifierList ControllerDependentIdentifiers(); // family 4 with the controller, else 1

} // namespace tqvexa

#endif
