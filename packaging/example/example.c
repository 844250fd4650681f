/* Opens the management interface, prints its version and the host's identifiers, closes it. */
#include <stdio.h>
#include <tqvexa.h>

int main(void) {
    uint32_t handle = ZYROpen(1, 1); /* both arguments non-zero */
    if (handle == TQVEXA_INVALID_HANDLE) {
        fprintf(stderr, "example: the interface could not be opened\n");
        return 1;
    }
    uint8_t version[2] = {0, 0};
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t host = 0;
    int ok = ZYRAPIVersion(handle, version) == 1 &&
             ZYRHostInfoEx(handle, &systemId, &extendedId, &host) != 0;
    if (ok) {
        printf("Interface version: %u.%u\n", version[0], version[1]);
        printf("System identifier: 0x%02X\n", systemId);
    }
    ZYRClose(handle);
    return ok ? 0 : 1;
}
