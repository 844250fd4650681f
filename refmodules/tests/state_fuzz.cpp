// Fuzz target of the controller state reader, started from state files the tool wrote: whatever
// it accepts is written again and read back to the same state, and every refusal is described.
#include "refmodules/emu/state_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto state = std::make_unique<tqvemu::ControllerState>();
    static auto again = std::make_unique<tqvemu::ControllerState>();
    tqvemu::StateProblem problem = {};
    if (tqvemu::StateDecode(reinterpret_cast<const char*>(data), size, state.get(), &problem) !=
        BLS_OK) {
        char message[256];
        tqvemu::DescribeStateProblem(problem, message, sizeof message);
        return 0;
    }
    size_t length = 0;
    char* encoded = tqvemu::StateEncode(*state, &length);
    if (encoded == nullptr) {
        return 0;
    }
    // An accepted state survives its own writing unchanged.
    if (tqvemu::StateDecode(encoded, length, again.get(), &problem) != BLS_OK ||
        std::memcmp(state.get(), again.get(), sizeof *state) != 0) {
        std::abort();
    }
    BLMemFree(encoded);
    return 0;
}
