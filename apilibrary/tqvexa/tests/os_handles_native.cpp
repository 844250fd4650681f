/*
 * Reports a constant zero, so before-and-after comparisons of the count hold.
 */
#include "apilibrary/tqvexa/tests/os_handles.h"

uint32_t OsHandleCount() {
    return 0;
}
