// The message DLLs registered for the "tqvexa" event source give the event viewer its texts:
// Wine's FormatMessageW reads them as the event viewer does (as data files, by message id).
#include "brenlib/log/bleventlog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path, length);
    return directory.substr(0, directory.find_last_of(L'\\') + 1) + name;
}

class MessageFile {
public:
    explicit MessageFile(const wchar_t* name)
        : module_(LoadLibraryExW(Beside(name).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~MessageFile() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    // The message's text with the insertion strings, without its line end; error code on failure.
    std::wstring Format(DWORD id, const wchar_t* const* inserts, DWORD* error) const {
        wchar_t text[1024];
        const DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                            (inserts == nullptr ? FORMAT_MESSAGE_IGNORE_INSERTS : 0);
        const DWORD length =
            FormatMessageW(flags, module_, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                           1024, reinterpret_cast<va_list*>(const_cast<wchar_t**>(inserts)));
        *error = length == 0 ? GetLastError() : 0;
        std::wstring result(text, length);
        while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) {
            result.pop_back();
        }
        return result;
    }

private:
    HMODULE module_;
};

std::wstring Wide(const char* text) {
    return std::wstring(text, text + strlen(text));
}

TEST(MessageFile, EachEventIdShowsItsDescription) {
    const MessageFile events(L"tqvmsg32.dll");
    ASSERT_TRUE(events.Loaded());
    // 0: any event of a caller; 1: the library's "Log backup created".
    const struct {
        DWORD id;
        const wchar_t* description;
    } cases[] = {{0, L"Fan 2 stopped: 0 rpm (limit 300)"}, {1, L"Log backup created"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const wchar_t* inserts[] = {c.description};
        DWORD error = 0;
        EXPECT_EQ(c.description, events.Format(c.id, inserts, &error));
        EXPECT_EQ(0u, error);
    }
}

TEST(MessageFile, EachCategoryHasTheLibrarysName) {
    const MessageFile categories(L"tqvcat32.dll");
    ASSERT_TRUE(categories.Loaded());
    for (uint16_t category = 1; category <= 6; ++category) {
        SCOPED_TRACE(category);
        DWORD error = 0;
        EXPECT_EQ(Wide(BLLogCategoryName(category)), categories.Format(category, nullptr, &error));
        EXPECT_EQ(0u, error);
    }
}

// The installer registers CategoryCount 6: no seventh name, and no event text beyond the ids.
TEST(MessageFile, NumbersOutsideTheTablesAreNotFound) {
    const MessageFile events(L"tqvmsg32.dll");
    const MessageFile categories(L"tqvcat32.dll");
    ASSERT_TRUE(events.Loaded() && categories.Loaded());
    DWORD error = 0;
    categories.Format(7, nullptr, &error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), error);
    events.Format(2, nullptr, &error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), error);
}

} // namespace
