/* A C program linked against the import library: the public header compiles as C and every
 * export resolves at load time. Without hardware modules the interface cannot open. */
#include "apilibrary/tqvexa/tqvexa.h"

#include <stdio.h>

int main(void) {
    uint8_t version[2] = {0, 0};
    uint8_t present = 7;
    if (ZYRAPIVersion(0, version) != 0 || version[0] != 0) {
        puts("version answered while closed");
        return 1;
    }
    if (ZYROpen(1, 1) != TQVEXA_INVALID_HANDLE) {
        puts("opened without hardware modules");
        return 1;
    }
    if (ZYRRBQ4InfoEx(0x41584556u, &present) != 0 || present != 7 || ZYRClose(0) != 1) {
        puts("a closed library answered");
        return 1;
    }
    puts("import library and C header: ok");
    return 0;
}
