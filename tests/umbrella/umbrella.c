/* The umbrella header compiles as C on its own. */
#include "brenlib/brenlib.h"

int main(void) {
    return BLPlatformId() == 1 ? 0 : 1;
}
