// Helpers the install-path tests share.
#ifndef BRENLIB_PATHS_TESTS_PATHS_TEST_SUPPORT_H
#define BRENLIB_PATHS_TESTS_PATHS_TEST_SUPPORT_H

#include "brenlib/core/memory_seam.h"
#include "brenlib/paths/blpaths.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pathstest {

// The path a lookup gives, or "<status name>" when it gives none.
inline std::string Lookup(int32_t id, uint32_t kind) {
    char buffer[256];
    uint32_t size = sizeof buffer;
    const BLStatus status = BLInstallPathGet(id, kind, buffer, &size);
    if (status != BLS_OK) {
        return std::string("<") + BLStatusName(status) + ">";
    }
    EXPECT_EQ(std::strlen(buffer) + 1, size) << id << " kind " << kind;
    return buffer;
}

// An operation whose miss reloads the table, under every allocation failure of that reload.
// install() puts a product on the machine that the loaded table lacks and uninstall() takes it
// off again; operation() answers its status and checks its output. A failed reload must leave
// the miss's status with size 0 and no table; each round ends with the table as it started.
template <class Install, class Uninstall, class Operation>
void ForEachReloadFailure(Install install, Uninstall uninstall, Operation operation) {
    const int32_t blocks = BLMemLiveBlocks();
    const auto reset = [&] {
        uninstall();
        EXPECT_EQ(1, BLInstallPathReload());
        EXPECT_EQ(blocks, BLMemLiveBlocks());
    };
    bltest::ForEachAllocationFailure(
        [&] {
            install();
            uint32_t size = 64;
            const BLStatus status = operation(&size);
            if (status == BLS_OK) {
                return true;
            }
            EXPECT_EQ(BLS_NOT_FOUND, status);
            EXPECT_EQ(0u, size);
            reset();
            return false;
        },
        reset);
}

} // namespace pathstest

#endif
