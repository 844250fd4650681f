// version_check VERSION FILE...: prints the version resource of each file as Windows reads it
// (GetFileVersionInfoW) and fails unless every file carries VERSION as its file and product
// version, both in the fixed part and in the English strings.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

// Compares the version resource of each file named on the command line with one expected version
// and prints what it found. ReadVersion fills this record from a single loaded resource block,
// taking the numbers from the fixed part and the texts through CopyString; wmain then checks all
// four against the first argument. A text that is absent or does not fit its array stays empty and
// so fails the comparison. The exit code is 0 when every file matches, 1 when at least one does
// not, and 2 for bad arguments.
struct FileVersion {
    unsigned fixedFile[4];
    unsigned fixedProduct[4];
    wchar_t fileText[64];
    wchar_t productText[64];
};

void CopyString(const std::vector<unsigned char>& block, const wchar_t* name, wchar_t* out) {
    wchar_t query[96];
    std::swprintf(query, 96, L"\\StringFileInfo\\040904B0\\%ls", name);
    void* value = nullptr;
    UINT length = 0;
    out[0] = L'\0';
    // At most 63 characters are copied, which leaves room for the null written after them.
    if (VerQueryValueW(block.data(), query, &value, &length) && length > 0 && length < 64) {
        std::wmemcpy(out, static_cast<const wchar_t*>(value), length);
        out[length] = L'\0';
    }
}

bool ReadVersion(const wchar_t* path, FileVersion* version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        return false;
    }
    std::vector<unsigned char> block(size);
    void* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", &fixed, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // File version first, product version second, each as a high and a low DWORD; the loop relies
    // on this order when it reads the product at 2 + i.
    const DWORD parts[4] = {info->dwFileVersionMS, info->dwFileVersionLS, info->dwProductVersionMS,
                            info->dwProductVersionLS};
    for (int i = 0; i < 2; ++i) {
        // Each DWORD packs two numbers: 0x0005005D splits into 5 and 93, which fill places 0 and 1
        // when i is 0 and places 2 and 3 when i is 1.
        version->fixedFile[2 * i] = HIWORD(parts[i]);
        version->fixedFile[2 * i + 1] = LOWORD(parts[i]);
        version->fixedProduct[2 * i] = HIWORD(parts[2 + i]);
        version->fixedProduct[2 * i + 1] = LOWORD(parts[2 + i]);
    }
    CopyString(block, L"FileVersion", version->fileText);
    CopyString(block, L"ProductVersion", version->productText);
    return true;
}

// The last two numbers must be zero, so an expected 5.93 matches only 5.93.0.0.
bool SameNumbers(const unsigned* numbers, unsigned major, unsigned minor) {
    return numbers[0] == major && numbers[1] == minor && numbers[2] == 0 && numbers[3] == 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: version_check VERSION FILE...\n");
        return 2;
    }
    const wchar_t* expected = argv[1];
    unsigned major = 0;
    unsigned minor = 0;
    // The numbers parsed here serve the fixed part only; the strings are compared with the whole
    // argument as typed.
    if (std::swscanf(expected, L"%u.%u", &major, &minor) != 2) {
        std::fwprintf(stderr, L"version_check: bad version %ls\n", expected);
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        FileVersion v = {};
        const bool read = ReadVersion(argv[i], &v);
        // The && chain looks at the record only after a successful read. One bad file does not end
        // the loop, so every file gets its line of output.
        const bool good = read && SameNumbers(v.fixedFile, major, minor) &&
                          SameNumbers(v.fixedProduct, major, minor) &&
                          std::wcscmp(v.fileText, expected) == 0 &&
                          std::wcscmp(v.productText, expected) == 0;
        if (!read) {
            std::wprintf(L"%ls: no version resource\n", argv[i]);
        } else {
            std::wprintf(L"%ls: %u.%u.%u.%u \"%ls\" product %u.%u.%u.%u \"%ls\"\n", argv[i],
                         v.fixedFile[0], v.fixedFile[1], v.fixedFile[2], v.fixedFile[3], v.fileText,
                         v.fixedProduct[0], v.fixedProduct[1], v.fixedProduct[2], v.fixedProduct[3],
                         v.productText);
        }
        failures += good ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
