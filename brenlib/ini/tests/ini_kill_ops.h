// The writes of the kill test, a fixed sequence numbered from 1: the writer performs them and
// reports each one done; whoever checks a file replays them on a model of its content. Write n
// sets, deletes a key, or deletes a section, among four sections of five keys; the section
// [keep] of the starting file is never touched.
#ifndef BRENLIB_INI_TESTS_INI_KILL_OPS_H
#define BRENLIB_INI_TESTS_INI_KILL_OPS_H

#include <cstdint>
#include <string>

#include "brenlib/core/blcore.h"
#include "brenlib/ini/tests/ini_model.h"

namespace initest {

// A comment, a section the writes never name, and one they do.
constexpr char kKillStart[] = "; kill test\r\n[keep]\r\nname=Wine & Debian\r\nempty=\r\n\r\n"
                              "[s0]\r\nk0=start\r\n";

struct KillWrite {
    std::string section;
    std::string key;   // empty: the whole section is deleted
    std::string value; // empty with a key: the key is deleted
};

inline uint32_t Mix(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    return n ^ (n >> 16);
}

inline KillWrite KillWriteNumber(uint32_t n) {
    const uint32_t r = Mix(n);
    KillWrite write{"s" + std::to_string(r % 4), "k" + std::to_string((r / 4) % 5),
                    "v" + std::to_string(n)};
    const uint32_t kind = (r / 20) % 16;
    if (kind == 0) {
        write.key.clear();
        write.value.clear();
    } else if (kind < 4) {
        write.value.clear();
    }
    return write;
}

// Applies the write to the model and answers the status the service must give for it:
// deleting from a section the file lacks is BLS_BAD_VALUE and changes nothing.
inline BLStatus ApplyKillWrite(const KillWrite& write, IniContent* content) {
    if (!write.value.empty()) {
        (*content)[write.section][write.key] = write.value;
        return BLS_OK;
    }
    const auto section = content->find(write.section);
    if (section == content->end()) {
        return BLS_BAD_VALUE;
    }
    if (write.key.empty()) {
        content->erase(section);
    } else {
        section->second.erase(write.key);
    }
    return BLS_OK;
}

} // namespace initest

#endif
