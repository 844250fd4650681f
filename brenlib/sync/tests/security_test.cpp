// Security attributes, read back from the kernel objects the library created with them.
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/blsecurity.h"
#include "brenlib/sync/blthread.h"
#include "sync_fixture.h"

#include <aclapi.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using synctest::CoreStarted;
using synctest::UniqueName;

// Each of these four masks sets one of the generic bits 28 to 31. The system may replace that bit
// by rights specific to the object, which ExpectDacl allows for.
constexpr DWORD kFull = 0x101FFFFF;
constexpr DWORD kRead = 0x80020000;
constexpr DWORD kWrite = 0x40020000;
constexpr DWORD kExecute = 0x20020000;

// Symbolic, because the tables below are static while the SIDs are known only at run time; SidOf
// joins the two.
enum class Who { User, Administrators, PowerUsers, Users };

// One expected access-allowed entry. The position in the vector counts, since ExpectDacl compares
// index by index.
struct Entry {
    Who who;
    DWORD mask;
};

// A token's user SID, copied out.
std::vector<BYTE> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    // Expected to fail: with no buffer, the call only reports the size that it needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID lies inside buffer, so its bytes are copied out before buffer is freed.
    return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

// Reads the process token and not the thread's, so impersonation does not change the answer.
std::vector<BYTE> ProcessUserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> sid = TokenUserSid(token);
    CloseHandle(token);
    return sid;
}

// The returned pointer is borrowed from user or from the core's set, so user must outlive its use.
// The group cases need a started core, because without one the set is null.
PSID SidOf(Who who, std::vector<BYTE>& user) {
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    switch (who) {
    case Who::User:
        return user.data();
    case Who::Administrators:
        return sids->administrators;
    case Who::PowerUsers:
        return sids->powerUsers;
    default:
        return sids->users;
    }
}

// How an object kind maps generic rights; a system may store the mapped form of a mask.
struct ObjectKind {
    const char* name;
    std::function<void*(const char* name, uint32_t access)> create;
    std::function<HANDLE(void* record)> handle;
    std::function<void(void* record)> destroy;
    // In the order read, write, execute, all.
    GENERIC_MAPPING mapping;
};

// The order is part of the contract: other tests use index 0 for the mutex mapping, 1 for the
// event, 2 for the semaphore and 3 for the file mapping. New kinds belong at the end.
const std::vector<ObjectKind>& Kinds() {
    static const std::vector<ObjectKind> kinds = {
        {"mutex",
         [](const char* n, uint32_t a) -> void* { return BLMutexCreateEx(n, a); },
         [](void* r) { return static_cast<HANDLE>(static_cast<MutexObject*>(r)->mutex); },
         [](void* r) { BLMutexDestroy(static_cast<MutexObject*>(r)); },
         {0x20001, 0x20000, 0x120000, 0x1F0001}},
        {"event",
         [](const char* n, uint32_t a) -> void* { return BLEventCreateEx(n, 1, 0, a); },
         [](void* r) { return static_cast<HANDLE>(static_cast<BLEvent*>(r)->event); },
         [](void* r) { BLEventDestroy(static_cast<BLEvent*>(r)); },
         {0x20001, 0x20002, 0x120000, 0x1F0003}},
        {"semaphore",
         [](const char* n, uint32_t a) -> void* { return BLSemaphoreCreateEx(n, 0, a); },
         [](void* r) { return static_cast<HANDLE>(static_cast<BLSemaphore*>(r)->semaphore); },
         [](void* r) { BLSemaphoreDestroy(static_cast<BLSemaphore*>(r)); },
         {0x20001, 0x20002, 0x120000, 0x1F0003}},
        {"mapping",
         [](const char* n, uint32_t a) -> void* { return BLSharedMemCreateEx(n, 4096, a); },
         [](void* r) { return static_cast<HANDLE>(static_cast<BLSharedMem*>(r)->mapping); },
         [](void* r) { BLSharedMemDestroy(static_cast<BLSharedMem*>(r)); },
         {0x20005, 0x20002, 0x20008, 0xF001F}},
    };
    return kinds;
}

// Compares the object's DACL entry by entry with the expected ones.
void ExpectDacl(HANDLE object, const std::vector<Entry>& expected, const GENERIC_MAPPING& mapping,
                const std::string& context) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // dacl points into descriptor, so the single LocalFree at the end releases both.
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor))
        << context;
    // A null DACL would grant everyone full access, the opposite of a present but empty one, so
    // the two must not be confused.
    ASSERT_NE(nullptr, dacl) << context << ": the DACL must be present";
    std::vector<BYTE> user = ProcessUserSid();
    EXPECT_EQ(expected.size(), dacl->AceCount) << context;
    // Bounded by both lengths, so after a count mismatch the entries that exist on both sides are
    // still compared.
    for (DWORD i = 0; i < dacl->AceCount && i < expected.size(); ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType) << context << " entry " << i;
        EXPECT_EQ(0, ace->Header.AceFlags) << context << " entry " << i;
        // The SID is stored in place, starting at SidStart, and is not reached through a pointer.
        EXPECT_TRUE(EqualSid(&ace->SidStart, SidOf(expected[i].who, user)))
            << context << " entry " << i;
        DWORD mapped = expected[i].mask;
        MapGenericMask(&mapped, const_cast<GENERIC_MAPPING*>(&mapping));
        // Either form is accepted. For a mutex, 0x80020000 maps to 0x20001: the generic read bit
        // is replaced by 0x20001, which already contains the 0x20000 that was there.
        EXPECT_TRUE(ace->Mask == expected[i].mask || ace->Mask == mapped)
            << context << " entry " << i << std::hex << ": mask 0x" << ace->Mask << ", expected 0x"
            << expected[i].mask;
    }
    LocalFree(descriptor);
}

struct AccessCase {
    const char* what;
    // One byte per party, from the top: Administrators, PowerUsers, Users, then the creating user.
    // In a group's byte bit 0 is full access, bit 1 read, bit 2 write and bit 3 execute; in the
    // lowest byte bit 1 gives the user full access. So 0x06080402 means read and write, execute,
    // write, and the user. Two values stand apart: 0 selects the default list, and 0xFFFFFFFF
    // lists the three groups without the user.
    uint32_t access;
    // Listed in the order user, Administrators, PowerUsers, Users, leaving out those that get
    // nothing.
    std::vector<Entry> entries;
};

// Wine's token is always a member of Administrators, so access 0 shows the Administrators form
// here; the Users form is shown under impersonation below.
const AccessCase kAccessCases[] = {
    {"0 as a member of Administrators", 0, {{Who::User, kFull}, {Who::Administrators, kFull}}},
    {"0xFFFFFFFF",
     0xFFFFFFFF,
     {{Who::Administrators, kFull}, {Who::PowerUsers, kFull}, {Who::Users, kFull}}},
    {"Administrators 2 and the user bit",
     0x02000002,
     {{Who::User, kFull}, {Who::Administrators, kRead}}},
    {"Administrators 12", 0x0C000000, {{Who::Administrators, kWrite | kExecute}}},
    {"only bit 0 of the low byte: present and empty", 0x00000001, {}},
    {"a byte per group, bits combined",
     0x06080402,
     {{Who::User, kFull},
      {Who::Administrators, kRead | kWrite},
      {Who::PowerUsers, kExecute},
      {Who::Users, kWrite}}},
    {"bit 0 wins over the others",
     0x0F0E0100,
     {{Who::Administrators, kFull},
      {Who::PowerUsers, kRead | kWrite | kExecute},
      {Who::Users, kFull}}},
    {"bits 4 to 7 grant nothing", 0x10F0F0FD, {}},
};

TEST(SecurityAttributes, DaclsOfCreatedObjects) {
    CoreStarted core;
    for (const ObjectKind& kind : Kinds()) {
        for (const AccessCase& c : kAccessCases) {
            // Each case needs a fresh name: Windows ignores the security attributes of a create
            // that finds an existing object, so a reused name would show the earlier list.
            const std::string name = UniqueName(kind.name) + std::to_string(c.access);
            void* record = kind.create(name.c_str(), c.access);
            ASSERT_NE(nullptr, record) << kind.name << ", " << c.what;
            ExpectDacl(kind.handle(record), c.entries, kind.mapping,
                       std::string(kind.name) + ", " + c.what);
            kind.destroy(record);
        }
    }
}

// Every unnamed object, and every lock the library makes for itself, is private to its creator:
// access 0 whatever the caller asked for.
TEST(SecurityAttributes, UnnamedAndInternalObjectsUseTheDefault) {
    CoreStarted core;
    const std::vector<Entry> private_ = {{Who::User, kFull}, {Who::Administrators, kFull}};
    // Any mapping will do for the thread: only kFull is expected, and its low bits 0x1FFFFF
    // already contain 0x1F0003.
    const GENERIC_MAPPING anyMapping = {0x20001, 0x20002, 0x120000, 0x1F0003};
    for (const ObjectKind& kind : Kinds()) {
        if (std::string(kind.name) == "mapping") {
            continue; // shared memory always has a name
        }
        // For a named object this value would list the three groups, so finding the private list
        // shows that it was not used.
        void* record = kind.create(nullptr, 0xFFFFFFFF);
        ASSERT_NE(nullptr, record) << kind.name;
        ExpectDacl(kind.handle(record), private_, kind.mapping,
                   std::string("unnamed ") + kind.name);
        kind.destroy(record);
    }
    // This lock does have a name, yet it must get the private list and not the groups that a named
    // mutex gets.
    MutexObject* lock = BLRWLockCreate(UniqueName("file").c_str());
    ASSERT_NE(nullptr, lock);
    ExpectDacl(lock->mutex, private_, Kinds()[0].mapping, "read-write lock");
    BLRWLockDestroy(lock);

    // Keeps the thread running while its handle and its running lock are inspected.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BLThread* thread = BLThreadCreate(
        [](void* event) -> uint32_t {
            WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
            return 0;
        },
        release);
    ASSERT_NE(nullptr, thread);
    ExpectDacl(thread->thread, private_, anyMapping, "thread");
    ExpectDacl(thread->running->lock, private_, Kinds()[0].mapping, "running lock");
    // Must come before the join, which would otherwise wait for a thread that never ends. The
    // event is closed only after the join, as the thread waits on it.
    SetEvent(release);
    EXPECT_EQ(BLS_OK, BLThreadJoin(thread));
    CloseHandle(release);
}

TEST(SecurityAttributes, CreateWithoutExPassesTheGroupsForNamedObjects) {
    CoreStarted core;
    // The same list that access 0xFFFFFFFF gives in kAccessCases.
    const std::vector<Entry> groups = {
        {Who::Administrators, kFull}, {Who::PowerUsers, kFull}, {Who::Users, kFull}};
    const std::string name = UniqueName("plain");
    MutexObject* mutex = BLMutexCreate(name.c_str());
    BLSemaphore* semaphore = BLSemaphoreCreate(name.c_str(), 0);
    BLEvent* event = BLEventCreate(name.c_str(), 0, 0);
    BLSharedMem* memory = BLSharedMemCreate(name.c_str(), 4096);
    ASSERT_TRUE(mutex && semaphore && event && memory);
    ExpectDacl(mutex->mutex, groups, Kinds()[0].mapping, "mutex");
    // The index follows the order in Kinds(), where the event comes before the semaphore.
    ExpectDacl(event->event, groups, Kinds()[1].mapping, "event");
    ExpectDacl(semaphore->semaphore, groups, Kinds()[2].mapping, "semaphore");
    ExpectDacl(memory->mapping, groups, Kinds()[3].mapping, "mapping");
    BLMutexDestroy(mutex);
    BLSemaphoreDestroy(semaphore);
    BLEventDestroy(event);
    BLSharedMemDestroy(memory);
}

TEST(SecurityAttributes, EmptyDaclKeepsOthersFromOpening) {
    CoreStarted core;
    const std::string closed = UniqueName("closed");
    const std::string open = UniqueName("open");
    // Access 1 gives a DACL that is present but has no entries. The creator keeps the handle it
    // got from the create; the list is consulted only for later opens.
    MutexObject* nobody = BLMutexCreateEx(closed.c_str(), 0x00000001);
    MutexObject* groups = BLMutexCreateEx(open.c_str(), 0xFFFFFFFF);
    ASSERT_TRUE(nobody && groups);
    // Denied even to the user who created it, since no entry grants anything. The error code is
    // read right afterwards, before another call can replace it.
    EXPECT_EQ(nullptr, BLMutexOpen(closed.c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    // The counterpart: the same open succeeds when the groups are listed, so the refusal above
    // comes from the list and not from the name.
    MutexObject* opened = BLMutexOpen(open.c_str());
    EXPECT_NE(nullptr, opened);
    BLMutexDestroy(opened);
    BLMutexDestroy(groups);
    BLMutexDestroy(nobody);
}

TEST(SecurityAttributes, AttributesRecord) {
    CoreStarted core;
    auto* sa = static_cast<SECURITY_ATTRIBUTES*>(
        BLSecurityAttributesCreate(BLCoreBuiltinSids(), 0xFFFFFFFF));
    ASSERT_NE(nullptr, sa);
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), sa->nLength);
    EXPECT_FALSE(sa->bInheritHandle);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sa->lpSecurityDescriptor, &control, &revision));
    EXPECT_EQ(1u, revision);
    // The DACL is present, was set explicitly and not by default, and the descriptor is in
    // absolute form, holding pointers instead of one packed block.
    EXPECT_EQ(SE_DACL_PRESENT, control & (SE_DACL_PRESENT | SE_DACL_DEFAULTED | SE_SELF_RELATIVE));
    // present and defaulted start out opposite to the state expected of the descriptor.
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &dacl, &defaulted));
    EXPECT_EQ(ACL_REVISION, dacl->AclRevision);
    // 40 equals the 8-byte ACL header plus four times the 8 bytes that precede the SID in an
    // entry. This access value yields three entries, so AclSize is the capacity and not the space
    // in use.
    EXPECT_EQ(40u + 2 * BLCoreBuiltinSids()->totalLength, dacl->AclSize);
    BLSecurityAttributesFree(nullptr, sa); // ignored: sa stays valid
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), sa->nLength);
    BLSecurityAttributesFree(BLCoreBuiltinSids(), nullptr);
    // The real free, given the same SID set as the create. The two calls before it must have had
    // no effect on sa.
    BLSecurityAttributesFree(BLCoreBuiltinSids(), sa);
}

// No CoreStarted here, which is why the SID set is null. Attributes cannot be built then, but
// creating a named mutex must still succeed.
TEST(SecurityAttributes, WithoutBuiltinSidsObjectsGetDefaultSecurity) {
    EXPECT_EQ(nullptr, BLCoreBuiltinSids());
    EXPECT_EQ(nullptr, BLSecurityAttributesCreate(nullptr, 0xFFFFFFFF));
    MutexObject* mutex = BLMutexCreate(UniqueName("default").c_str());
    ASSERT_NE(nullptr, mutex);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetSecurityInfo(mutex->mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor));
    // Not the three-group list the named create would have asked for.
    EXPECT_TRUE(dacl == nullptr || dacl->AceCount != 3);
    LocalFree(descriptor);
    BLMutexDestroy(mutex);
}

// A thread that impersonates a token in which Administrators is only for denying: the default
// list then names the impersonated user and the next group the token is a member of.
TEST(SecurityAttributes, DefaultFollowsTheImpersonatedToken) {
    CoreStarted core;
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
    // Listing a SID to disable turns it into a deny-only group: it still matches entries that
    // deny, but no longer grants access.
    SID_AND_ATTRIBUTES disable = {BLCoreBuiltinSids()->administrators, 0};
    HANDLE restricted = nullptr;
    ASSERT_TRUE(
        CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted));
    HANDLE impersonation = nullptr;
    // A restricted copy of a primary token is itself primary, whereas SetThreadToken and
    // CheckTokenMembership need an impersonation token.
    ASSERT_TRUE(DuplicateToken(restricted, SecurityImpersonation, &impersonation));
    BOOL admin = TRUE;
    BOOL powerUser = TRUE;
    BOOL user = FALSE;
    ASSERT_TRUE(CheckTokenMembership(impersonation, BLCoreBuiltinSids()->administrators, &admin));
    ASSERT_TRUE(CheckTokenMembership(impersonation, BLCoreBuiltinSids()->powerUsers, &powerUser));
    ASSERT_TRUE(CheckTokenMembership(impersonation, BLCoreBuiltinSids()->users, &user));
    ASSERT_FALSE(admin) << "a deny-only group must not count as membership";
    // A null thread means the calling thread, so only the create on the next line runs under the
    // token.
    ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
    MutexObject* mutex = BLMutexCreateEx(nullptr, 0);
    // Reverted before the assertion, which could otherwise leave the test with the thread still
    // impersonating.
    RevertToSelf();
    ASSERT_NE(nullptr, mutex);
    std::vector<Entry> expected = {{Who::User, kFull}};
    // Only the first matching group is added, with PowerUsers tried before Users. A token in
    // neither leaves the user as the sole entry.
    if (powerUser) {
        expected.push_back({Who::PowerUsers, kFull});
    } else if (user) {
        expected.push_back({Who::Users, kFull});
    }
    // ExpectDacl takes the user from the process token. That still matches, because restricting a
    // token does not change its user.
    ExpectDacl(mutex->mutex, expected, Kinds()[0].mapping, "impersonating, Administrators denied");
    BLMutexDestroy(mutex);
    CloseHandle(impersonation);
    CloseHandle(restricted);
    CloseHandle(process);
}

TEST(SecurityAttributes, EveryHeapAllocationFailingLeavesNothing) {
    CoreStarted core;
    // Three forms of list: the default one, the three groups, and one put together from single
    // bits.
    for (uint32_t access : {0u, 0xFFFFFFFFu, 0x02000002u}) {
        void* attributes = nullptr;
        synctest::ExpectNoLeaks(
            [&] {
                attributes = BLSecurityAttributesCreate(BLCoreBuiltinSids(), access);
                return attributes != nullptr;
            },
            [&] { BLSecurityAttributesFree(BLCoreBuiltinSids(), attributes); });
    }
}

} // namespace
