// Fuzz target of the line format's two readers: machine descriptions (alone, and after the
// default machine's text so every key is in play) and state files.
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_builder.h"
#include "refmodules/emu/state_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A text that parses goes on to the SMBIOS builder, so the builder is fed machines that only the
// parser's own checks have filtered.
void ParseDescription(const std::string& text) {
    tqvemu::MachineDescription machine = {};
    tqvemu::DescriptionProblem problem = {};
    if (tqvemu::MachineDescriptionParse(text.data(), text.size(), &machine, &problem) != BLS_OK) {
        // Formatting the message on a refusal puts the problem's fields through the formatter as
        // well; the text itself is dropped.
        char message[256];
        tqvemu::DescribeProblem(problem, message, sizeof message);
        return;
    }
    tqvemu::SmbiosTable table = {};
    if (tqvemu::SmbiosTableBuild(machine, &table) == BLS_OK) {
        tqvemu::SmbiosTableFree(&table);
    }
}

void ParseState(const std::string& text) {
    // Allocated once and reused, so a decode starts on whatever the previous input left in the
    // object.
    static auto state = std::make_unique<tqvemu::ControllerState>();
    tqvemu::StateProblem problem = {};
    if (tqvemu::StateDecode(text.data(), text.size(), state.get(), &problem) == BLS_OK) {
        size_t length = 0;
        char* encoded = tqvemu::StateEncode(*state, &length);
        BLMemFree(encoded);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built with an explicit size so that NUL bytes in the input reach the parsers.
    const std::string input(reinterpret_cast<const char*>(data), size);
    ParseDescription(input);
    // A key that the default text already gives becomes a duplicate when the input repeats it.
    ParseDescription(std::string(tqvemu::DefaultMachineText()) + input);
    ParseState(input);
    return 0;
}
