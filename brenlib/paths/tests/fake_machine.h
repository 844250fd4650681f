// A machine made up by a test: environment variables, registry values under HKEY_LOCAL_MACHINE
// and existing paths, installed into the install-path service's call table for the test's
// lifetime. The lock stays the real one, counted.
#ifndef BRENLIB_PATHS_TESTS_FAKE_MACHINE_H
#define BRENLIB_PATHS_TESTS_FAKE_MACHINE_H

#include "brenlib/paths/paths_os.h"
#include "brenlib/paths/tests/product_keys.h"
#include "tests/support/seams.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pathstest {

// Variable names are case-sensitive here (on Windows they are not), so a test can tell the
// lower-cased look-up from the upper-cased one.
class FakeMachine {
public:
    FakeMachine();
    ~FakeMachine();
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    void SetVariable(const std::string& name, const std::string& value);
    void UnsetVariable(const std::string& name);
    // A string value stored with its terminator; text is UTF-8.
    void SetValue(const std::string& subkey, const std::string& name, const std::string& text,
                  uint32_t type = BL_PATHS_REG_SZ);
    // A value stored as exactly these bytes.
    void SetRawValue(const std::string& subkey, const std::string& name, uint32_t type,
                     const std::vector<uint8_t>& bytes);
    void RemoveKey(const std::string& subkey);

    void AddPath(const std::string& path) { paths_.insert(path); }
    void RemovePath(const std::string& path) { paths_.erase(path); }
    void AllPathsExist(bool all) { allPathsExist_ = all; }
    // Every path asked about, in order.
    std::vector<std::string>& Probes() { return probes_; }

    int keyOpens = 0;
    int lockCreates = 0;
    int lockDestroys = 0;
    int lockAcquires = 0;
    int lockReleases = 0;
    bool failLockCreate = false;

private:
    struct Value {
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    using Key = std::map<std::string, Value>;

    static FakeMachine& Current();
    static int32_t GetEnvironment(const char* name, char* value, uint32_t size);
    static void* OpenKey(const char* subkey);
    static BLStatus QueryValue(void* key, const char* name, uint32_t* type, void* data,
                               uint32_t* size);
    static void CloseKey(void* key);
    static uint32_t Expand(const BLWChar* text, BLWChar* out, uint32_t count);
    static int32_t PathExists(const char* path);
    static MutexObject* CreateLock();
    static BLStatus AcquireLock(MutexObject* lock, uint32_t timeoutMs);
    static BLStatus ReleaseLock(MutexObject* lock);
    static void DestroyLock(MutexObject* lock);

    bltest::Seams seams_;
    std::map<std::string, std::string> variables_;
    std::map<std::string, Key> keys_;
    std::set<std::string> paths_;
    std::vector<std::string> probes_;
    bool allPathsExist_ = false;
};

// UTF-8 to UTF-16 units without a terminator.
std::vector<BLWChar> Widen(const std::string& text);

} // namespace pathstest

#endif
