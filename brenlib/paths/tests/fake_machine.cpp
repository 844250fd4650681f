/*
 * Answers the install-path service's system calls from maps that a test fills, so that lookups run
 * without a real environment, registry or disk. The constructor puts static functions into the
 * shared call table, and these reach the live object through one global pointer. Variables, keys
 * and paths are answered from the object's own containers, while lock calls go on to the entries
 * that were there before and are counted. One machine may be alive at a time, and the service must
 * be called within its lifetime.
 */
#include "brenlib/paths/tests/fake_machine.h"

#include "brenlib/text/bltext.h"

#include <cstdlib>
#include <cstring>

namespace pathstest {

namespace {
// The table's entries are plain function pointers with no context argument, so they find their
// object here. Null while no machine is alive.
FakeMachine* g_current = nullptr;
} // namespace

// UTF-8 never needs more UTF-16 units than it has bytes, so one unit per byte and a terminator is
// room enough. Text that cannot be converted aborts the test.
std::vector<BLWChar> Widen(const std::string& text) {
    std::vector<BLWChar> wide(text.size() + 1);
    uint32_t size = static_cast<uint32_t>(wide.size() * sizeof(BLWChar));
    if (BLUtf8ToWide(wide.data(), &size, text.c_str()) != BLS_OK) {
        abort();
    }
    // size is now the bytes written, terminator included: "ab" gives 6, and 6 / 2 - 1 leaves 2
    // units.
    wide.resize(size / sizeof(BLWChar) - 1);
    return wide;
}

// wideToAnsi is not replaced, so paths still pass through the build's own conversion.
FakeMachine::FakeMachine() {
    g_current = this;
    BLPathsOsCalls* os = BLPathsOs();
    seams_.Override(os, &BLPathsOsCalls::getEnvironment, GetEnvironment);
    seams_.Override(os, &BLPathsOsCalls::openKey, OpenKey);
    seams_.Override(os, &BLPathsOsCalls::queryValue, QueryValue);
    seams_.Override(os, &BLPathsOsCalls::closeKey, CloseKey);
    seams_.Override(os, &BLPathsOsCalls::expandEnvironment, Expand);
    seams_.Override(os, &BLPathsOsCalls::pathExists, PathExists);
    seams_.Override(os, &BLPathsOsCalls::createLock, CreateLock);
    seams_.Override(os, &BLPathsOsCalls::acquireLock, AcquireLock);
    seams_.Override(os, &BLPathsOsCalls::releaseLock, ReleaseLock);
    seams_.Override(os, &BLPathsOsCalls::destroyLock, DestroyLock);
}

FakeMachine::~FakeMachine() {
    g_current = nullptr;
}

// Must not be called without a live machine, since the pointer is not checked.
FakeMachine& FakeMachine::Current() {
    return *g_current;
}

void FakeMachine::SetVariable(const std::string& name, const std::string& value) {
    variables_[name] = value;
}

void FakeMachine::UnsetVariable(const std::string& name) {
    variables_.erase(name);
}

void FakeMachine::SetValue(const std::string& subkey, const std::string& name,
                           const std::string& text, uint32_t type) {
    std::vector<BLWChar> wide = Widen(text);
    // The stored size counts the terminator: "C:\P" becomes 5 units, 10 bytes.
    wide.push_back(0);
    std::vector<uint8_t> bytes(wide.size() * sizeof(BLWChar));
    std::memcpy(bytes.data(), wide.data(), bytes.size());
    SetRawValue(subkey, name, type, bytes);
}

void FakeMachine::SetRawValue(const std::string& subkey, const std::string& name, uint32_t type,
                              const std::vector<uint8_t>& bytes) {
    // Creates the key on first use and replaces a value of the same name; the key's other values
    // stay.
    keys_[subkey][name] = Value{type, bytes};
}

// Must not be called while the key is open, because the handle points into this map.
void FakeMachine::RemoveKey(const std::string& subkey) {
    keys_.erase(subkey);
}

int32_t FakeMachine::GetEnvironment(const char* name, char* value, uint32_t size) {
    const auto found = Current().variables_.find(name);
    if (found == Current().variables_.end()) {
        return -1;
    }
    const std::string& text = found->second;
    // Text that does not fit leaves value untouched, and the length returned, size or more, tells
    // the caller so.
    if (text.size() < size) {
        std::memcpy(value, text.c_str(), text.size() + 1);
    }
    return static_cast<int32_t>(text.size());
}

// Failed opens are counted too. The handle is the address of the map's own entry, which stays
// valid while other keys are added.
void* FakeMachine::OpenKey(const char* subkey) {
    ++Current().keyOpens;
    const auto found = Current().keys_.find(subkey);
    return found != Current().keys_.end() ? &found->second : nullptr;
}

BLStatus FakeMachine::QueryValue(void* key, const char* name, uint32_t* type, void* data,
                                 uint32_t* size) {
    const Key& values = *static_cast<Key*>(key);
    const auto found = values.find(name);
    if (found == values.end()) {
        return BLS_NOT_FOUND;
    }
    const Value& value = found->second;
    // As in the Windows table, a failure leaves *type and *size as they were.
    if (value.bytes.size() > *size) {
        return BLS_BUFFER_TOO_SMALL;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given. The value
    // still reads as BLS_OK with size 0.
    if (!value.bytes.empty()) {
        std::memcpy(data, value.bytes.data(), value.bytes.size());
    }
    *type = value.type;
    *size = static_cast<uint32_t>(value.bytes.size());
    return BLS_OK;
}

// The handle only points into keys_, so there is nothing to release.
void FakeMachine::CloseKey(void*) {}

// %name% of a set variable becomes its value; anything else stays as it is, as on Windows.
uint32_t FakeMachine::Expand(const BLWChar* text, BLWChar* out, uint32_t count) {
    std::vector<BLWChar> result;
    const size_t length = BLWcsLen(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '%') {
            size_t end = i + 1;
            while (end < length && text[end] != '%') {
                ++end;
            }
            std::string name(text + i + 1, text + end);
            const auto found = Current().variables_.find(name);
            // With V set to "vv", "a%V%b" becomes "avvb" and the answer is 5. For an unset name
            // just the first percent sign is copied, so its closing one can still open the next
            // reference.
            if (end < length && found != Current().variables_.end()) {
                const std::vector<BLWChar> value = Widen(found->second);
                result.insert(result.end(), value.begin(), value.end());
                // The loop's own increment then steps past the closing percent sign. The inserted
                // value is not searched for further references.
                i = end;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    result.push_back(0);
    if (result.size() <= count) {
        std::memcpy(out, result.data(), result.size() * sizeof(BLWChar));
    }
    return static_cast<uint32_t>(result.size());
}

int32_t FakeMachine::PathExists(const char* path) {
    FakeMachine& machine = Current();
    // Recorded before the answer is known, so the probes show the failed attempts of a search as
    // well.
    machine.probes_.push_back(path);
    return machine.allPathsExist_ || machine.paths_.count(path) != 0 ? 1 : 0;
}

MutexObject* FakeMachine::CreateLock() {
    FakeMachine& machine = Current();
    if (machine.failLockCreate) {
        return nullptr;
    }
    // Original gives the entries from before the override; calling the table here would come
    // straight back to this function.
    MutexObject* lock = machine.seams_.Original(BLPathsOs()).createLock();
    machine.lockCreates += lock != nullptr ? 1 : 0;
    return lock;
}

BLStatus FakeMachine::AcquireLock(MutexObject* lock, uint32_t timeoutMs) {
    const BLStatus status = Current().seams_.Original(BLPathsOs()).acquireLock(lock, timeoutMs);
    // A refused or timed-out acquire is not counted, so a test can compare this number with
    // lockReleases.
    Current().lockAcquires += status == BLS_OK ? 1 : 0;
    return status;
}

BLStatus FakeMachine::ReleaseLock(MutexObject* lock) {
    const BLStatus status = Current().seams_.Original(BLPathsOs()).releaseLock(lock);
    Current().lockReleases += status == BLS_OK ? 1 : 0;
    return status;
}

void FakeMachine::DestroyLock(MutexObject* lock) {
    ++Current().lockDestroys;
    Current().seams_.Original(BLPathsOs()).destroyLock(lock);
}

} // namespace pathstest
