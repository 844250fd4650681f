/*
 * Takes the process's open handle count from the shared test helper.
 */
#include "apilibrary/tqvexa/tests/os_handles.h"
#include "tests/support/handles.h"

uint32_t OsHandleCount() {
    return bltest::OpenHandleCount();
}
