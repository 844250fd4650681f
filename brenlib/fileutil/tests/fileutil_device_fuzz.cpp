// Device-name table files of any content: the first bytes choose the ids and buffer sizes.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/tests/memory_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kHeader = 10; // four 16-bit ids and two capacities

uint32_t Id(const uint8_t* data, int index) {
    return static_cast<uint32_t>(data[2 * index] | (data[2 * index + 1] << 8));
}

void CheckName(BLStatus status, const char* name, uint32_t capacity, uint32_t size) {
    if (status == BLS_OK && strlen(name) != size) {
        abort();
    }
    if (capacity > 0 && strlen(name) >= capacity) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) {
        return 0;
    }
    fileutiltest::MemoryFiles files;
    files.Add("t", std::string(reinterpret_cast<const char*>(data) + kHeader, size - kHeader));
    // Exact-size heap buffers, so that a write past the capacity is caught.
    const uint32_t vendorCapacity = data[8] % 24;
    const uint32_t deviceCapacity = data[9] % 24;
    char* vendor = static_cast<char*>(malloc(vendorCapacity + 1));
    char* device = static_cast<char*>(malloc(deviceCapacity + 1));
    vendor[vendorCapacity] = device[deviceCapacity] = 0;
    uint32_t vendorSize = vendorCapacity;
    uint32_t deviceSize = deviceCapacity;
    const BLStatus status = BLLookupDeviceNames(Id(data, 0), Id(data, 1), Id(data, 2), Id(data, 3),
                                                "t", vendor, &vendorSize, device, &deviceSize);
    CheckName(status, vendor, vendorCapacity, vendorSize);
    CheckName(status, device, deviceCapacity, deviceSize);
    if (files.OpenStreams() != 0) {
        abort();
    }
    free(vendor);
    free(device);
    return 0;
}
