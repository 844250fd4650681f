// The install-path service on the real machine: product keys under HKEY_LOCAL_MACHINE, the
// process environment and directories in a temporary tree. Every test puts back the variables
// and registry values it found and removes the keys it created.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/paths_os.h"
#include "brenlib/paths/paths_internal.h"
#include "brenlib/paths/tests/paths_test_support.h"
#include "brenlib/paths/tests/product_keys.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using pathstest::kCorvexKey;
using pathstest::kKivoKey;
using pathstest::kPekuKey;
using pathstest::kProductKeys;
using pathstest::kSharedKey;
using pathstest::kVexaKey;
using pathstest::kYoltKey;
using pathstest::Lookup;

// RegistryScratch clears both names under the product keys, because a value left over from a real
// installation would otherwise reach the table in place of the test's own.
constexpr const char* kValueNames[] = {"InstallPath", "NvInstallPath"};
constexpr const char* kRootVariable = "BLPATHS_TEST_ROOT";

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // test data is ASCII
}

// Product variables as the test wants them; the ones found are put back at the end.
class EnvironmentScratch {
public:
    // Takes away the lower-cased and the upper-cased variable of each product, so that one
    // inherited from the shell cannot decide a lookup. Unset records the value before it deletes
    // the variable.
    EnvironmentScratch() {
        for (int i = 0; i < BL_PRODUCT_COUNT; ++i) {
            for (bool upper : {false, true}) {
                char name[64];
                EXPECT_TRUE(
                    blpaths::VariableName(blpaths::ProductRows()[i].key, upper, name, sizeof name));
                Unset(name);
            }
        }
        Unset(kRootVariable);
    }
    ~EnvironmentScratch() {
        // Windows ignores case in variable names, but Save compares them exactly, so the two
        // spellings of one product get two entries. If kivoinstallpath held X, the first entry
        // says X and the second, made after the delete, says absent. Going backwards applies
        // "absent" first and X last; going forwards would lose X.
        for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
            // A null value deletes the variable, so one that did not exist goes back to absent and
            // not to empty.
            SetEnvironmentVariableA(saved->name.c_str(),
                                    saved->existed ? saved->value.c_str() : nullptr);
        }
    }
    // The assertion returns from this helper alone; the calling test goes on after a failed write.
    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), value.c_str()));
    }
    void Unset(const std::string& name) {
        Save(name);
        SetEnvironmentVariableA(name.c_str(), nullptr);
    }

private:
    struct Saved {
        std::string name;
        bool existed;
        std::string value;
    };
    // Records a name the first time it is touched. Later calls return early, or a value the test
    // itself wrote would replace the one found.
    void Save(const std::string& name) {
        for (const Saved& saved : saved_) {
            if (saved.name == name) {
                return;
            }
        }
        // Windows limits a variable to 32767 characters with its terminator, so this buffer holds
        // the longest one.
        std::vector<char> value(32768);
        // GetEnvironmentVariableA returns 0 both for an unset variable and for an empty one, and
        // the last error tells them apart. Clearing it first keeps a "not found" left by an
        // earlier call from making an empty variable look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        const bool existed = length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        // The buffer starts zeroed, so an absent variable is recorded with an empty string.
        saved_.push_back({name, existed, value.data()});
    }
    std::vector<Saved> saved_;
};

// Product values as the test wants them: at the start no product key has either value; at the
// end the values found are back and the keys created are gone.
class RegistryScratch {
public:
    // Remove does not create keys, so this leaves keys that are not on the machine as they are.
    RegistryScratch() {
        for (const char* subkey : kProductKeys) {
            for (const char* name : kValueNames) {
                Remove(subkey, name);
            }
        }
    }
    // Values go back first, while the keys that hold them are still there. Created keys are then
    // deleted from the last to the first, because RegDeleteKeyA refuses a key that has subkeys and
    // each level was recorded after its parent.
    ~RegistryScratch() {
        for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
            Restore(*saved);
        }
        for (auto created = created_.rbegin(); created != created_.rend(); ++created) {
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, created->c_str()))
                << *created;
        }
    }
    // Makes the key if need be and stores the text as UTF-16. If the key cannot be made, the
    // assertion leaves this helper but not the test.
    void Set(const std::string& subkey, const std::string& name, const std::string& text,
             DWORD type = REG_SZ) {
        HKEY key = Create(subkey);
        ASSERT_NE(nullptr, key);
        // Has to come before the write, which would destroy the value found.
        Save(key, subkey, name);
        const std::wstring data = Widen(text);
        // The registry takes the length in bytes, here with the terminator: C:\A has four
        // characters and is stored as (4 + 1) * 2 = 10 bytes.
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, Widen(name).c_str(), 0, type,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }
    // A key that does not open has no value to hide, so the call returns without recording
    // anything.
    void Remove(const std::string& subkey, const std::string& name) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS) {
            return;
        }
        Save(key, subkey, name);
        RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
    }

private:
    struct Saved {
        std::string subkey;
        std::string name;
        bool existed;
        DWORD type;
        // Kept as raw bytes with the type beside them, so that a value of another type than a
        // string also goes back unchanged.
        std::vector<BYTE> data;
    };
    // Like its counterpart for variables, keeps the first state seen for each pair of subkey and
    // name. The key must be open with the right to read.
    void Save(HKEY key, const std::string& subkey, const std::string& name) {
        for (const Saved& saved : saved_) {
            if (saved.subkey == subkey && saved.name == name) {
                return;
            }
        }
        Saved saved{subkey, name, false, 0, std::vector<BYTE>(65536)};
        // Goes in as the room in bytes and comes back as the bytes read, to which the data is then
        // cut.
        DWORD size = static_cast<DWORD>(saved.data.size());
        saved.existed = RegQueryValueExW(key, Widen(name).c_str(), nullptr, &saved.type,
                                         saved.data.data(), &size) == ERROR_SUCCESS;
        saved.data.resize(saved.existed ? size : 0);
        saved_.push_back(saved);
    }
    void Restore(const Saved& saved) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, saved.subkey.c_str(), 0, KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS) {
            return;
        }
        // A value that was there is written back with its own type; one that was not is deleted,
        // whether or not the test ever set it.
        if (saved.existed) {
            RegSetValueExW(key, Widen(saved.name).c_str(), 0, saved.type, saved.data.data(),
                           static_cast<DWORD>(saved.data.size()));
        } else {
            RegDeleteValueA(key, saved.name.c_str());
        }
        RegCloseKey(key);
    }
    // Creates the key level by level, remembering the levels that did not exist.
    HKEY Create(const std::string& subkey) {
        HKEY key = nullptr;
        // Walks the path one backslash at a time. For A\B\C the search finds positions 1 and 3 and
        // then nothing, which gives the levels A, A\B and, since substr to npos takes the whole
        // text, A\B\C. The npos also ends the loop.
        for (size_t end = 0; end != std::string::npos;) {
            end = subkey.find('\\', end + 1);
            const std::string level = subkey.substr(0, end);
            // The handle of the level above is no longer needed, as each level is opened by its
            // full path. The last handle goes to the caller, who closes it.
            if (key != nullptr) {
                RegCloseKey(key);
            }
            DWORD disposition = 0;
            // Opens the level or creates it, and the disposition says which. After a failure the
            // levels already created stay in created_, so the destructor still removes them.
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, level.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, &disposition) != ERROR_SUCCESS) {
                return nullptr;
            }
            // Levels that already existed belong to the machine and must not be deleted at the
            // end.
            if (disposition == REG_CREATED_NEW_KEY) {
                created_.push_back(level);
            }
        }
        return key;
    }
    std::vector<Saved> saved_;
    // Parents stand before their children, the order the destructor reverses.
    std::vector<std::string> created_;
};

// A directory tree of the test's own, removed at the end.
class TempTree {
public:
    TempTree() {
        char temp[MAX_PATH];
        EXPECT_NE(0u, GetTempPathA(sizeof temp, temp));
        // GetTempPathA ends its answer with a backslash, so the name follows directly. The process
        // id keeps test programs running at the same time in separate trees.
        root_ = std::string(temp) + "blpaths-" + std::to_string(GetCurrentProcessId());
        std::filesystem::create_directories(root_);
    }
    ~TempTree() {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }
    // Makes missing parents too and returns the path without a trailing backslash, the form in
    // which lookups are expected to give it.
    std::string MakeDirectory(const std::string& relative) {
        const std::string path = root_ + "\\" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
    std::string MakeFile(const std::string& relative) {
        const std::string path = root_ + "\\" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete and
        // not held open when a test looks for it or removes it.
        std::ofstream(path) << "x";
        return path;
    }

private:
    std::string root_;
};

// The service stops in TearDown, before the members are destroyed, so nothing is taken from under
// a running service. The members then go in reverse order: the tree, the registry values and keys,
// the variables.
class PathsMachineTest : public ::testing::Test {
protected:
    void TearDown() override { BLInstallPathStop(); }
    EnvironmentScratch env_;
    RegistryScratch registry_;
    TempTree tree_;
};

// The two sources name different directories, so each lookup shows where its slot came from: the
// install kind and kind 32 follow the variable, the other four the registry. The registry value is
// stored with a trailing backslash, which the lookup is expected to drop.
TEST_F(PathsMachineTest, VariableOverridesTheInstallSlotOnly) {
    const std::string variable = tree_.MakeDirectory("A");
    const std::string shared = tree_.MakeDirectory("S");
    env_.Set("ulmoinstallpath", variable);
    registry_.Set(kSharedKey, "InstallPath", shared + "\\");
    ASSERT_EQ(1, BLInstallPathStart());
    EXPECT_EQ(variable, Lookup(-1, BL_PATH_INSTALL));
    EXPECT_EQ(variable, Lookup(-1, 32u));
    for (uint32_t kind : {BL_PATH_INIROOT, BL_PATH_DIR4, BL_PATH_LOGROOT, BL_PATH_DIR16}) {
        EXPECT_EQ(shared, Lookup(-1, kind)) << kind;
    }
}

TEST_F(PathsMachineTest, RegistrySourcesOfEachProduct) {
    // The suite, product -1, has no path of its own here and takes the parent of YOLT's directory,
    // P. Had Corvex come first, the answer would be C.
    const std::string yolt = tree_.MakeDirectory("P\\Q");
    const std::string corvex = tree_.MakeDirectory("C\\R");
    // Product 45 has no registry value of its own: its path is Corvex's with the last part
    // replaced, so C\R gives C\shared. The directory has to exist, or the lookup would report a
    // bad state.
    const std::string brenlib = tree_.MakeDirectory("C\\shared");
    const std::string vexa = tree_.MakeDirectory("V");
    const std::string kivo = tree_.MakeDirectory("K\\kivo");
    env_.Set(kRootVariable, tree_.Root() + "\\K");
    registry_.Set(kYoltKey, "InstallPath", yolt + "\\");
    registry_.Set(kCorvexKey, "InstallPath", corvex);
    // With InstallPath absent, the second value name is the one that counts.
    registry_.Set(kVexaKey, "NvInstallPath", vexa);
    // The variable holds the tree's K directory, so the stored text expands to the kivo directory
    // made above.
    registry_.Set(kKivoKey, "InstallPath", std::string("%") + kRootVariable + "%\\kivo",
                  REG_EXPAND_SZ);
    // This directory is not created: the value loads, but the lookup finds nothing on disk and
    // reports a bad state.
    registry_.Set(kPekuKey, "InstallPath", tree_.Root() + "\\missing");
    ASSERT_EQ(1, BLInstallPathStart());
    EXPECT_EQ(tree_.Root() + "\\P", Lookup(-1, BL_PATH_LOGROOT)); // YOLT before Corvex
    EXPECT_EQ(yolt, Lookup(35, BL_PATH_LOGROOT));
    EXPECT_EQ(corvex, Lookup(34, BL_PATH_INSTALL));
    EXPECT_EQ(brenlib, Lookup(45, BL_PATH_INIROOT));
    EXPECT_EQ(vexa, Lookup(44, BL_PATH_DIR4));
    EXPECT_EQ(kivo, Lookup(88, BL_PATH_DIR16));
    EXPECT_EQ("<BLS_BAD_STATE>", Lookup(33, BL_PATH_INSTALL));
}

// The disk is checked at lookup time and not just at the load, so a path that was good a moment
// ago fails as soon as its directory is gone. The size then falls to 0.
TEST_F(PathsMachineTest, DeletingTheDirectoryMakesItsLookupBadState) {
    const std::string path = tree_.MakeDirectory("gone");
    env_.Set("KIVOINSTALLPATH", path);
    ASSERT_EQ(1, BLInstallPathStart());
    EXPECT_EQ(path, Lookup(88, BL_PATH_INSTALL));
    std::filesystem::remove(path);
    char buffer[256];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(BLS_BAD_STATE, BLInstallPathQuery(88, BL_PATH_INSTALL, buffer, &size));
    EXPECT_EQ(0u, size);
}

TEST_F(PathsMachineTest, QueryFindsAProductInstalledAfterTheStart) {
    ASSERT_EQ(1, BLInstallPathStart());
    const std::string path = tree_.MakeDirectory("late");
    registry_.Set(kKivoKey, "InstallPath", path);
    // This lookup has to come before the query: it shows the table as the start left it, and the
    // query's reload will fill the slot.
    EXPECT_EQ("<BLS_NOT_FOUND>", Lookup(88, BL_PATH_INIROOT));
    char buffer[256];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(BLS_OK, BLInstallPathQuery(88, BL_PATH_INIROOT, buffer, &size));
    EXPECT_EQ(path, buffer);
    EXPECT_EQ(path.size() + 1, size);
}

TEST_F(PathsMachineTest, ExpandsTheMarkerWithTheSuitesPath) {
    const std::string path = tree_.MakeDirectory("suite");
    env_.Set("ulmoinstallpath", path);
    ASSERT_EQ(1, BLInstallPathStart());
    char out[256];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_OK, BLInstallPathExpand("@NvInstallPath@\\bin", out, &size));
    EXPECT_EQ(path + "\\bin", out);
    // The five are the four characters of \bin and the terminator.
    EXPECT_EQ(path.size() + 5, size);
}

TEST_F(PathsMachineTest, StartupAndShutdownLoadAndFreeTheTable) {
    const std::string path = tree_.MakeDirectory("Y\\Sondarium");
    registry_.Set(kYoltKey, "InstallPath", path);
    // Both counts are taken after the test's own setup and just before the startup, so a
    // difference at the end can come only from the service.
    const int32_t blocks = BLMemLiveBlocks();
    const DWORD handles = bltest::OpenHandleCount();
    ASSERT_EQ(1, BLStartup());
    EXPECT_EQ(path, Lookup(35, BL_PATH_LOGROOT));
    BLShutdown();
    EXPECT_EQ("<BLS_NOT_FOUND>", Lookup(35, BL_PATH_LOGROOT));
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST_F(PathsMachineTest, StartUnderEveryAllocationFailure) {
    env_.Set("ulmoinstallpath", tree_.MakeDirectory("U"));
    // Giving each product key a value makes the load read through them. The directory named does
    // not exist, which does not matter to a start, since paths are checked at lookup.
    for (const char* subkey : kProductKeys) {
        registry_.Set(subkey, "InstallPath", tree_.Root() + "\\R\\x");
    }
    // An open registry key is a handle, so a load that broke off without closing its key would
    // raise this count.
    const DWORD handles = bltest::OpenHandleCount();
    bltest::ForEachAllocationFailure(
        [] { return BLInstallPathStart() == 1; }, [] { BLInstallPathStop(); },
        [&](uint32_t n) { EXPECT_EQ(handles, bltest::OpenHandleCount()) << "allocation " << n; });
}

// Lookups and reloads from several threads: a lookup during a reload waits for the new table,
// so every one finds the path whole.
TEST_F(PathsMachineTest, LookupsAndReloadsFromSeveralThreads) {
    const std::string path = tree_.MakeDirectory("busy");
    env_.Set("ulmoinstallpath", path);
    ASSERT_EQ(1, BLInstallPathStart());
    // The threads only count what goes wrong; the single check follows the joins.
    std::atomic<int> faults{0};
    // Takes the operation as a pointer so that both lookups run the same loop. BLInstallPathGet is
    // the stricter one: it does not reload after a miss, so a moment without a table would show up
    // as a fault.
    auto lookUp = [&](BLStatus (*operation)(int32_t, uint32_t, char*, uint32_t*)) {
        for (int i = 0; i < 200; ++i) {
            char buffer[256];
            uint32_t size = sizeof buffer;
            if (operation(-1, BL_PATH_LOGROOT, buffer, &size) != BLS_OK || path != buffer) {
                ++faults;
            }
        }
    };
    auto reload = [&] {
        for (int i = 0; i < 100; ++i) {
            faults += BLInstallPathReload() == 1 ? 0 : 1;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(lookUp, BLInstallPathQuery);
    threads.emplace_back(lookUp, BLInstallPathGet);
    threads.emplace_back(lookUp, BLInstallPathGet);
    threads.emplace_back(reload);
    threads.emplace_back(reload);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, faults.load());
}

TEST_F(PathsMachineTest, LocalizedFileInARealTree) {
    const std::string country = tree_.MakeFile("dir\\de\\DE\\sub\\file.txt");
    const std::string language = tree_.MakeFile("dir\\de\\sub\\file.txt");
    const std::string plain = tree_.MakeFile("dir\\sub\\file.txt");
    const std::string system = tree_.MakeFile("dir\\en\\US\\sub\\file.txt");
    const char* root = tree_.Root().c_str();
    // Runs from the most specific place to the plainest. Each round removes the file it found, so
    // the next round has to fall back one step: dir\de\DE, then dir\de, then dir.
    for (const std::string& expected : {country, language, plain}) {
        char* found = BLLocalizedFilePath(root, "dir", "de_DE", "sub", "file.txt");
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(expected, found);
        // The returned string belongs to the caller.
        BLMemFree(found);
        std::filesystem::remove(expected);
    }
    // The English file is still there, but a locale given by the caller does not fall back to the
    // system's language.
    EXPECT_EQ(nullptr, BLLocalizedFilePath(root, "dir", "de_DE", "sub", "file.txt"));
    // Wine takes the system language from the Unix locale; the test wrapper's C.UTF-8 gives US
    // English.
    char* found = BLLocalizedFilePath(root, "dir", nullptr, "sub", "file.txt");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(system, found);
    BLMemFree(found);
}

// The call table's own answers at the edges the service relies on.
TEST_F(PathsMachineTest, EnvironmentCallTellsUnsetEmptyAndTooLongApart) {
    const BLPathsOsCalls* os = BLPathsOs();
    struct Case {
        const char* name;
        bool set;
        std::string value;
        // The answer expected from the call: -1 for an unset variable, otherwise the length
        // without the terminator. At 256 it equals the buffer size, which tells the caller that
        // the value did not fit.
        int32_t length;
    };
    const Case cases[] = {
        {"unset", false, "", -1},
        {"empty", true, "", 0},
        {"short", true, "C:\\A", 4},
        {"255 characters", true, std::string(255, 'x'), 255},
        {"256 characters", true, std::string(256, 'x'), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set) {
            env_.Set(kRootVariable, c.value);
        } else {
            env_.Unset(kRootVariable);
        }
        // The mark makes the empty case meaningful: without a terminator written by the call, the
        // buffer would still read "#".
        char value[256] = "#";
        EXPECT_EQ(c.length, os->getEnvironment(kRootVariable, value, sizeof value));
        // For an unset or too long value the length is all that is checked, not what the buffer
        // holds.
        if (c.length >= 0 && c.length < 256) {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST_F(PathsMachineTest, RegistryCallsReadRawValuesAndExpandOnRequest) {
    const BLPathsOsCalls* os = BLPathsOs();
    env_.Set(kRootVariable, "E:\\R");
    registry_.Set(kKivoKey, "InstallPath", std::string("%") + kRootVariable + "%\\k",
                  REG_EXPAND_SZ);
    registry_.Set(kKivoKey, "NvInstallPath", std::string(300, 'n'));
    // RegistryScratch opens this key at the start but does not create it, and the test has set
    // nothing there.
    EXPECT_EQ(nullptr, os->openKey(kVexaKey));
    void* key = os->openKey(kKivoKey);
    ASSERT_NE(nullptr, key);
    // One unit more than the 512 bytes offered to the call, and zeroed, so the text ends even if
    // the stored data fills the room.
    BLWChar value[257] = {};
    uint32_t type = 0;
    uint32_t size = 512;
    ASSERT_EQ(BLS_OK, os->queryValue(key, "InstallPath", &type, value, &size));
    EXPECT_EQ(BL_PATHS_REG_EXPAND_SZ, type); // stored unexpanded
    // The stored text has 21 characters, so with its terminator it takes 2 * 22 = 44 bytes.
    EXPECT_EQ(2 * (std::strlen("%BLPATHS_TEST_ROOT%\\k") + 1), size);
    // The first read replaced the capacity with 44, so it must be set again.
    size = 512;
    // The expansion below still uses the text of the first read, so this failing call must leave
    // the buffer alone.
    EXPECT_NE(BLS_OK, os->queryValue(key, "NvInstallPath", &type, value, &size)); // 602 bytes
    os->closeKey(key);

    BLWChar expanded[256];
    EXPECT_EQ(7u, os->expandEnvironment(value, expanded, 256)); // E:\R\k and its terminator
    EXPECT_EQ(0, std::wstring(L"E:\\R\\k").compare(reinterpret_cast<wchar_t*>(expanded)));
    // The capacity counts units, not bytes. With room for 4 the call still answers 7, so a result
    // above the capacity means that the text did not fit.
    EXPECT_EQ(7u, os->expandEnvironment(value, expanded, 4)); // too small: the need
}

} // namespace
