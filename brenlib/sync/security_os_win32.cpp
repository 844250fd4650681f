// Security attributes: an absolute security descriptor whose DACL is built from a 32-bit access
// mask, the built-in group SIDs and the calling thread's token. They come from the
// process heap, not the support library's allocator, and live only across one creation call.
#include "brenlib/sync/blsecurity.h"
#include "brenlib/sync/security_os.h"

#include <windows.h>

namespace {

// Builds three heap blocks, the attributes, the descriptor and the DACL, and links them so that
// the pointer to the attributes is enough to free them all. BLSecurityAttributesCreate allocates
// the parts, has FillDacl turn the access mask into entries, and attaches the list to the
// descriptor. The caller passes the result to one creation call and then to
// BLSecurityAttributesFree, with the same SID set. Without a SID set both functions do nothing,
// and the object gets the system's default security.
void* HeapAllocZeroed(size_t size) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}
void HeapRelease(void* block) {
    HeapFree(GetProcessHeap(), 0, block);
}

// Blocks from alloc go back through free, so a replacement of one entry has to suit the other.
BLSecurityOsCalls g_heap = {HeapAllocZeroed, HeapRelease};

constexpr DWORD kFullAccess = 0x101FFFFF; // generic all, all standard and specific rights
constexpr DWORD kReadAccess = 0x80020000;
constexpr DWORD kWriteAccess = 0x40020000;
constexpr DWORD kExecuteAccess = 0x20020000;
constexpr uint32_t kUserEntryBit = 2;
constexpr DWORD kDaclFixedBytes = 40;

// Bit 0 outranks the rest and gives full access, so 0xFF is full access too. Otherwise the bits
// add up: 6 gives 0x80020000 | 0x40020000 = 0xC0020000. A byte with none of the low four bits set
// gives 0, for which AddGroup adds no entry.
DWORD RightsMask(uint32_t rightsByte) {
    if ((rightsByte & 1) != 0) {
        return kFullAccess;
    }
    DWORD mask = 0;
    mask |= (rightsByte & 2) != 0 ? kReadAccess : 0;
    mask |= (rightsByte & 4) != 0 ? kWriteAccess : 0;
    mask |= (rightsByte & 8) != 0 ? kExecuteAccess : 0;
    return mask;
}

// An entry the system refuses (the list is full) is left out; the build goes on.
void AddGroup(PACL dacl, void* sid, uint32_t rightsByte) {
    const DWORD mask = RightsMask(rightsByte);
    if (mask != 0) {
        AddAccessAllowedAce(dacl, ACL_REVISION, mask, sid);
    }
}

// The thread's impersonation token when it has one, else the process's.
HANDLE OpenCallerToken() {
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) {
        return token;
    }
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return token;
    }
    return nullptr;
}

void AddUserFromToken(PACL dacl, HANDLE token) {
    DWORD size = 0;
    // The first call passes no buffer and is meant to fail with ERROR_INSUFFICIENT_BUFFER, leaving
    // the needed size in size. Any other outcome gives no size to rely on, so the user entry is
    // left out.
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    auto* user = static_cast<TOKEN_USER*>(g_heap.alloc(size));
    if (user == nullptr) {
        return;
    }
    if (GetTokenInformation(token, TokenUser, user, size, &size) && IsValidSid(user->User.Sid)) {
        // The entry is a copy of the SID, so the buffer can be freed right after.
        AddAccessAllowedAce(dacl, ACL_REVISION, kFullAccess, user->User.Sid);
    }
    g_heap.free(user);
}

void AddCallingUser(PACL dacl) {
    HANDLE token = OpenCallerToken();
    if (token != nullptr) {
        AddUserFromToken(dacl, token);
        CloseHandle(token);
    }
}

bool CallerIsMember(void* sid) {
    BOOL member = FALSE;
    // A null token means the calling thread's own identity. A failed check counts as not being a
    // member.
    return CheckTokenMembership(nullptr, sid, &member) && member;
}

void FillDacl(PACL dacl, const BuiltinSidSet* sids, uint32_t access) {
    void* const groups[3] = {sids->administrators, sids->powerUsers, sids->users};
    if (access == BL_ACCESS_BUILTIN_GROUPS) {
        for (void* sid : groups) {
            AddGroup(dacl, sid, 0xFF);
        }
    } else if (access == BL_ACCESS_DEFAULT) {
        AddCallingUser(dacl);
        for (void* sid : groups) {
            if (CallerIsMember(sid)) {
                AddGroup(dacl, sid, 0xFF);
                // Only the first group that holds the caller gets an entry, in the order
                // administrators, power users, users; a caller in both the first and the last adds
                // administrators alone.
                break;
            }
        }
    } else {
        if ((access & kUserEntryBit) != 0) {
            AddCallingUser(dacl);
        }
        for (int i = 0; i < 3; ++i) {
            // The top byte is for administrators, the next for power users, the third for users.
            // With 0x01020002 the shifts 24, 16 and 8 give 1, 2 and 0: full access, read access
            // and no entry, while bit 1 of the low byte has already added the calling user.
            AddGroup(dacl, groups[i], (access >> (24 - 8 * i)) & 0xFF);
        }
    }
}

struct Parts {
    SECURITY_ATTRIBUTES* attributes;
    PSECURITY_DESCRIPTOR descriptor;
    PACL dacl;
};

void FreeIfHeld(void* block) {
    if (block != nullptr) {
        g_heap.free(block);
    }
}

void FreeParts(const Parts& parts) {
    FreeIfHeld(parts.dacl);
    FreeIfHeld(parts.descriptor);
    FreeIfHeld(parts.attributes);
}

// On failure the parts made so far stay in the struct for the caller to release with FreeParts;
// the caller sets all three to null beforehand so that the missing ones are skipped.
bool AllocateParts(Parts& parts, DWORD daclSize) {
    parts.attributes = static_cast<SECURITY_ATTRIBUTES*>(g_heap.alloc(sizeof(SECURITY_ATTRIBUTES)));
    if (parts.attributes == nullptr) {
        return false;
    }
    parts.descriptor = g_heap.alloc(SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (parts.descriptor == nullptr ||
        !InitializeSecurityDescriptor(parts.descriptor, SECURITY_DESCRIPTOR_REVISION)) {
        return false;
    }
    parts.dacl = static_cast<PACL>(g_heap.alloc(daclSize));
    return parts.dacl != nullptr && InitializeAcl(parts.dacl, daclSize, ACL_REVISION);
}

} // namespace

extern "C" {

BLSecurityOsCalls* BLSecurityOs(void) {
    return &g_heap;
}

void* BLSecurityAttributesCreate(const BuiltinSidSet* sids, uint32_t access) {
    if (sids == nullptr) {
        return nullptr;
    }
    Parts parts = {nullptr, nullptr, nullptr};
    if (!AllocateParts(parts, kDaclFixedBytes + 2 * sids->totalLength)) {
        FreeParts(parts);
        return nullptr;
    }
    FillDacl(parts.dacl, sids, access);
    // The descriptor is absolute and keeps a pointer to the DACL, not a copy, so both must outlive
    // the creation call. The last FALSE marks the DACL as not defaulted, which
    // BLSecurityAttributesFree requires before it frees the list.
    if (!SetSecurityDescriptorDacl(parts.descriptor, TRUE, parts.dacl, FALSE)) {
        FreeParts(parts);
        return nullptr;
    }
    parts.attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
    parts.attributes->lpSecurityDescriptor = parts.descriptor;
    parts.attributes->bInheritHandle = FALSE;
    return parts.attributes;
}

void BLSecurityAttributesFree(const BuiltinSidSet* sids, void* attributes) {
    if (sids == nullptr || attributes == nullptr) {
        return;
    }
    auto* sa = static_cast<SECURITY_ATTRIBUTES*>(attributes);
    if (sa->lpSecurityDescriptor != nullptr) {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        // The DACL pointer is stored only in the descriptor, so it has to be read out and freed
        // before the descriptor is.
        if (GetSecurityDescriptorDacl(sa->lpSecurityDescriptor, &present, &dacl, &defaulted) &&
            present && !defaulted && dacl != nullptr) {
            g_heap.free(dacl);
        }
        g_heap.free(sa->lpSecurityDescriptor);
        sa->lpSecurityDescriptor = nullptr;
    }
    g_heap.free(sa);
}

} // extern "C"
