// A directory of the test's own under the user's temporary directory, removed with everything in
// it (read-only files too) when the test ends, and whole-file helpers. Windows only.
#ifndef TESTS_SUPPORT_TEMP_DIRECTORY_H
#define TESTS_SUPPORT_TEMP_DIRECTORY_H

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bltest {

// The names of the files (not directories) in directory.
inline std::vector<std::string> FileNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
    // A directory that cannot be searched gives the same empty list as one without files.
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        // The search also finds "." and "..", which this test drops because they are directories.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

class TempDirectory {
public:
    TempDirectory() {
        char base[MAX_PATH];
        const DWORD length = GetTempPathA(sizeof base, base);
        // A result of the buffer's size or more is the length that would have been needed, and
        // base then holds no usable path.
        if (length == 0 || length >= sizeof base) {
            return;
        }
        // CreateDirectoryA fails on a name that exists, so a second object in this process, or a
        // directory left by an earlier process with the same id, moves on to the next number.
        // After 100 failures path_ stays empty.
        for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            char name[MAX_PATH];
            snprintf(name, sizeof name, "%sbltest-%lu-%u", base, GetCurrentProcessId(), attempt);
            if (CreateDirectoryA(name, nullptr)) {
                path_ = name;
            }
        }
    }
    ~TempDirectory() {
        // With an empty path RemoveTree would search "\*" and delete from the root of the current
        // drive.
        if (!path_.empty()) {
            RemoveTree(path_);
        }
    }
    // A copy would remove the same tree a second time, while the other object may still be using
    // it.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // Check this first: a failed constructor does not throw, and File("a.txt") would then name
    // "\a.txt" in the drive's root.
    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    std::string File(const char* name) const { return *this / name; }

    // The names of the files (not directories) in the directory.
    std::vector<std::string> Names() const { return FileNamesIn(path_); }

private:
    static void RemoveTree(const std::string& directory) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                // Following ".." would climb out of the directory and delete its parent's
                // contents.
                if (name == "." || name == "..") {
                    continue;
                }
                const std::string full = directory + "\\" + name;
                // Windows refuses to delete a read-only file, so the attribute goes first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(full);
                } else {
                    DeleteFileA(full.c_str());
                }
            } while (FindNextFileA(search, &found));
            // The search handle must be closed before RemoveDirectoryA, since an open one keeps
            // the directory in use.
            FindClose(search);
        }
        RemoveDirectoryA(directory.c_str());
    }

    std::string path_;
};

// Small file helpers for the tests.
inline bool WriteFile(const std::string& path, const std::string& content,
                      const char* mode = "wb") {
    FILE* file = fopen(path.c_str(), mode);
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
    // Closing flushes the buffered bytes, so its failure is a failed write too. It stands first so
    // that the file is closed even after a short write.
    return fclose(file) == 0 && written;
}

// The file's bytes, or "<missing>".
inline std::string ReadFile(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "<missing>";
    }
    std::string content;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    fclose(file);
    return content;
}

inline bool Exists(const std::string& path) {
    // True for directories as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace bltest

#endif
