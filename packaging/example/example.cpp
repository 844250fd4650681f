// The support library in a C++ program: start it, use a few services, shut it down. The interface
// DLL has its own copy of the support library inside; the two never share objects.
#include <brenlib/brenlib.h>
#include <tqvexa.h>

#include <cstdio>

int main() {
    if (BLStartup() != 1) {
        std::fprintf(stderr, "example: the support library did not start\n");
        return 1;
    }
    char text[64];
    BLFormat(text, sizeof text, "%.3f %s", 2.0 / 3.0, "rounded");
    std::printf("Formatted: %s\n", text);
    char* key = BLProductKeyById(BL_PRODUCT_BRENLIB);
    std::printf("Product 45: %s\n", key != nullptr ? key : "(unknown)");
    BLMemFree(key);

    uint8_t version[2] = {0, 0};
    const uint32_t handle = ZYROpen(1, 1);
    const bool opened = handle != TQVEXA_INVALID_HANDLE && ZYRAPIVersion(handle, version) == 1;
    if (opened) {
        std::printf("Interface version: %u.%u\n", version[0], version[1]);
        ZYRClose(handle);
    }
    BLShutdown();
    return opened ? 0 : 1;
}
