// Arbitrary file contents through every reader and every kind of rewrite, each output in a
// block of exactly the capacity given so that the sanitizer sees a write past it. A key that was
// set must read back with its new value, the section headers must come through in the same
// order, and a rewrite that changes nothing (deleting a key the file lacks) must copy every
// byte, zero bytes included.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/tests/ini_memory.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

std::string Sections(const std::string& file, char* line) {
    initest::MemorySource source{file};
    std::vector<char> out(4096);
    uint32_t size = static_cast<uint32_t>(out.size());
    const BLStatus status = blini::ListSections(source.Source(), line, out.data(), &size);
    return std::to_string(status) + ":" + initest::ShowList(out.data(), size < 4096 ? size : 0);
}

void ReadAll(const std::string& file, uint32_t capacity, char* line) {
    std::vector<char> out(capacity);
    uint32_t size = capacity;
    initest::MemorySource sections{file};
    blini::ListSections(sections.Source(), line, out.data(), &size);
    Require(size >= 1);
    size = capacity;
    initest::MemorySource keys{file};
    blini::ListKeys(keys.Source(), line, "s", out.data(), &size);
    size = capacity;
    initest::MemorySource value{file};
    if (blini::FindValue(value.Source(), line, "s", "k", out.data(), &size) == BLS_OK) {
        Require(size <= capacity && out[size - 1] == '\0');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint32_t capacity = 1 + data[0] % 64;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<char> line(blini::kLineCapacity);
    ReadAll(file, capacity, line.data());

    const char* values[] = {"new", nullptr};
    for (const char* value : values) {
        initest::MemorySource source{file};
        initest::MemorySink sink;
        const BLStatus status =
            blini::Rewrite(source.Source(), sink.Sink(), line.data(), "s", "k", value);
        if (status != BLS_OK) {
            continue;
        }
        Require(Sections(file, line.data()) == Sections(sink.text, line.data()));
        if (value != nullptr) {
            initest::MemorySource after{sink.text};
            char out[8];
            uint32_t outSize = sizeof out;
            Require(blini::FindValue(after.Source(), line.data(), "s", "k", out, &outSize) ==
                        BLS_OK &&
                    std::string(out) == value);
        }
    }
    initest::MemorySource unchanged{file};
    initest::MemorySink copy;
    const bool keyAbsent = file.find('\x01') == std::string::npos;
    if (blini::Rewrite(unchanged.Source(), copy.Sink(), line.data(), "s", "\x01", nullptr) ==
            BLS_OK &&
        keyAbsent) {
        Require(copy.text == file);
    }
    initest::MemorySource source{file};
    initest::MemorySink sink;
    blini::Rewrite(source.Source(), sink.Sink(), line.data(), "s", nullptr, nullptr);
    return 0;
}
