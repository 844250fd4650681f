// Arbitrary file contents through every reader and every kind of rewrite, each output in a
// block of exactly the capacity given so that the sanitizer sees a write past it. The readers
// must agree with the one-pass model of the format. The rewrites aim at the file's own last
// section and at a new one: afterwards every value the model saw before must read the same, the
// key that was set must read back with its new value, and a rewrite that changes nothing
// (deleting a key the file lacks) must copy every byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/tests/ini_memory.h"
#include "brenlib/ini/tests/ini_model.h"

namespace {

constexpr const char* kKey = "k";
// The keys of the last section that are compared with the model one by one.
constexpr size_t kComparedKeys = 4;

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

std::string LastSection(const std::string& file, char* line) {
    initest::MemorySource source{file};
    std::vector<char> out(file.size() + 2);
    uint32_t size = static_cast<uint32_t>(out.size());
    if (blini::ListSections(source.Source(), line, out.data(), &size) != BLS_OK) {
        return "s";
    }
    std::string last;
    for (uint32_t at = 0; at + 1 < size; at += static_cast<uint32_t>(last.size()) + 1) {
        last = out.data() + at;
    }
    return last;
}

// The readers over the section, with the given capacity: in bounds, and as the model says.
void ReadAll(const std::string& file, uint32_t capacity, char* line, const std::string& section,
             const initest::IniContent& model) {
    std::vector<char> out(capacity);
    uint32_t size = capacity;
    initest::MemorySource sections{file};
    blini::ListSections(sections.Source(), line, out.data(), &size);
    Require(size >= 1);
    std::vector<char> keys(file.size() + 2);
    size = static_cast<uint32_t>(keys.size());
    initest::MemorySource keySource{file};
    const BLStatus listed =
        blini::ListKeys(keySource.Source(), line, section.c_str(), keys.data(), &size);
    const auto it = model.find(section);
    if (listed != BLS_OK) {
        Require(it == model.end() || it->second.empty());
        return;
    }
    Require(it != model.end());
    size_t compared = 0;
    for (uint32_t at = 0; at + 1 < size && compared < kComparedKeys; ++compared) {
        const std::string key = keys.data() + at;
        at += static_cast<uint32_t>(key.size()) + 1;
        uint32_t valueSize = capacity;
        initest::MemorySource value{file};
        const BLStatus found = blini::FindValue(value.Source(), line, section.c_str(), key.c_str(),
                                                out.data(), &valueSize);
        const auto entry = it->second.find(key);
        Require(entry != it->second.end() && valueSize == entry->second.size() + 1);
        Require(found == BLS_BUFFER_TOO_SMALL ||
                (found == BLS_OK && entry->second == std::string(out.data(), valueSize - 1)));
    }
}

// A key the writer may take for kKey though a reader sees another name: the writer skips line
// ends before a key as well as blanks.
bool WriterMayMatch(const std::string& key) {
    const size_t start = key.find_first_not_of(" \t\r\n");
    return start != std::string::npos && key.compare(start, std::string::npos, kKey) == 0;
}

initest::IniContent Model(const std::string& file) {
    initest::IniContent content = initest::ReadModel(file);
    for (auto& [section, keys] : content) {
        for (auto it = keys.begin(); it != keys.end();) {
            it = WriterMayMatch(it->first) ? keys.erase(it) : std::next(it);
        }
    }
    return content;
}

// Sets (value) or deletes (null) kKey in section; every other value must stay as it was.
void CheckKeyWrite(const std::string& file, char* line, const initest::IniContent& before,
                   const std::string& section, const char* value) {
    initest::MemorySource source{file};
    initest::MemorySink sink;
    if (blini::Rewrite(source.Source(), sink.Sink(), line, section.c_str(), kKey, value) !=
        BLS_OK) {
        return;
    }
    initest::IniContent expected = before;
    if (value != nullptr) {
        const initest::IniContent written = initest::ReadModel(sink.text);
        const auto it = written.find(section);
        Require(it != written.end() && it->second.count(kKey) == 1 && it->second.at(kKey) == value);
        expected[section];
    }
    Require(Model(sink.text) == expected);
}

void CheckSectionDelete(const std::string& file, char* line, const initest::IniContent& before,
                        const std::string& section) {
    initest::MemorySource source{file};
    initest::MemorySink sink;
    if (blini::Rewrite(source.Source(), sink.Sink(), line, section.c_str(), nullptr, nullptr) !=
        BLS_OK) {
        return;
    }
    // A later section of the same name comes forward; every other one stays as it was.
    initest::IniContent after = Model(sink.text);
    initest::IniContent expected = before;
    after.erase(section);
    expected.erase(section);
    Require(after == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const uint32_t capacity = 1 + static_cast<uint32_t>(size % 64);
    std::vector<char> line(blini::kLineCapacity);
    const std::string last = LastSection(file, line.data());
    ReadAll(file, capacity, line.data(), last, initest::ReadModel(file));

    const initest::IniContent before = Model(file);
    for (const std::string& section : {last, std::string("new section")}) {
        CheckKeyWrite(file, line.data(), before, section, "new");
        CheckKeyWrite(file, line.data(), before, section, nullptr);
    }
    CheckSectionDelete(file, line.data(), before, last);

    initest::MemorySource unchanged{file};
    initest::MemorySink copy;
    const bool keyAbsent = file.find('\x01') == std::string::npos;
    if (blini::Rewrite(unchanged.Source(), copy.Sink(), line.data(), last.c_str(), "\x01",
                       nullptr) == BLS_OK &&
        keyAbsent) {
        Require(copy.text == file);
    }
    return 0;
}
