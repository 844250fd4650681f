// Feeds arbitrary bytes to the install-path service's readers of outside input: texts given to
// the marker expansion, registry values turned into product paths, and the parts of a
// language-specific file search. Buffers have exactly their stated size so the sanitizer sees
// any write past them; the checks are the promises callers rely on.
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/paths_internal.h"
#include "brenlib/paths/tests/fake_machine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

// The i-th of the zero-separated parts of the input (empty when there are fewer).
std::string Part(const uint8_t* data, size_t size, int index) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            return "";
        }
        start = end + 1;
    }
    return all.substr(start, all.find('\0', start) - start);
}

std::string Reference(const std::string& text, const std::string& path) {
    std::string lower = text;
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const size_t at = lower.find("@nvinstallpath@");
    if (at == std::string::npos) {
        return text;
    }
    return text.substr(0, at) + path + text.substr(at + blpaths::kMarkerLength);
}

void FuzzExpansion(const std::string& text, const std::string& path) {
    const std::string expected = Reference(text, path);
    const ptrdiff_t at = blpaths::FindMarker(text.c_str());
    const auto needed = static_cast<uint32_t>(expected.size() + 1);
    std::vector<char> exact(needed);
    uint32_t size = needed;
    Require(blpaths::WriteExpansion(text.c_str(), at, path.c_str(), exact.data(), &size) == BLS_OK);
    Require(size == needed && expected == exact.data());
    std::vector<char> shorter(needed - 1);
    size = needed - 1;
    Require(blpaths::WriteExpansion(text.c_str(), at, path.c_str(), shorter.data(), &size) ==
            BLS_BUFFER_TOO_SMALL);
    Require(size == needed);

    // Without a table only texts without the marker expand.
    std::vector<char> out(600);
    size = static_cast<uint32_t>(out.size());
    const BLStatus status = BLInstallPathExpand(text.c_str(), out.data(), &size);
    if (text.size() >= 255) {
        Require(status == BLS_FAILED && size == 0);
    } else if (at >= 0) {
        Require(status == BLS_NOT_FOUND && size == 0);
    } else {
        Require(status == BLS_OK && size == text.size() + 1 && text == out.data());
    }
}

// One registry value, as raw bytes, in every product key; each product's path must be whole or
// nothing.
void FuzzRegistry(const std::string& value, uint8_t type, uint8_t capacity, uint8_t variable) {
    pathstest::FakeMachine machine;
    machine.SetVariable("V", std::string(variable, 'v'));
    std::vector<uint8_t> bytes(value.size());
    if (!value.empty()) {
        std::memcpy(bytes.data(), value.data(), value.size());
    }
    const uint32_t valueType = (type & 1) != 0 ? BL_PATHS_REG_EXPAND_SZ : BL_PATHS_REG_SZ;
    for (const char* key : {pathstest::kSharedKey, pathstest::kYoltKey, pathstest::kCorvexKey,
                            pathstest::kPekuKey, pathstest::kVexaKey, pathstest::kKivoKey}) {
        machine.SetRawValue(key, (type & 2) != 0 ? "NvInstallPath" : "InstallPath", valueType,
                            bytes);
    }
    const uint32_t room = capacity + 1u;
    for (int i = 0; i < BL_PRODUCT_COUNT; ++i) {
        std::vector<char> out(room);
        uint32_t size = room;
        const BLStatus status =
            BLProductRegistryPath(blpaths::ProductRows()[i].id, BL_PATH_INSTALL, out.data(), &size);
        if (status == BLS_OK) {
            Require(size >= 1 && size <= room && std::strlen(out.data()) + 1 == size);
        } else {
            Require(size == 0 && out[0] == 0);
        }
    }
}

void FuzzSearch(const std::string& base, const std::string& language,
                const std::string& subdirectory, uint8_t existing) {
    pathstest::FakeMachine machine;
    machine.AllPathsExist((existing & 1) != 0);
    char* found =
        BLLocalizedFilePath(base.c_str(), "d", language.c_str(), subdirectory.c_str(), "f");
    for (const std::string& probe : machine.Probes()) {
        Require(probe.size() < 256);
    }
    if (found != nullptr) {
        Require(!machine.Probes().empty() && machine.Probes().back() == found);
    }
    BLMemFree(found);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint8_t mode = data[0] % 3;
    const uint8_t knob = data[1];
    const uint8_t knob2 = data[2];
    data += 3;
    // Longer inputs reach nothing new: texts of 255 bytes are refused, values over 512 bytes
    // are not read, and no path holds more than 255 characters.
    size = std::min<size_t>(size - 3, 600);
    switch (mode) {
    case 0:
        FuzzExpansion(Part(data, size, 0), Part(data, size, 1));
        break;
    case 1:
        FuzzRegistry(std::string(reinterpret_cast<const char*>(data), size), knob, knob2, knob);
        break;
    default:
        FuzzSearch(Part(data, size, 0), Part(data, size, 1), Part(data, size, 2), knob);
        break;
    }
    return 0;
}
