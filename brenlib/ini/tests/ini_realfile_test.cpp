// Real INI files nobody here wrote (Wine's prefix, Debian packages: NSIS, Free Pascal, LLVM's
// lit, PHP, Wine's desktop entry), copied under tests/real/, through every write operation: each
// section has a key replaced, a key added, a key deleted, and is deleted itself, and a new
// section is added. After each write the file is read back through the service and, as bytes,
// through the one-pass model of the format; both must show the model with exactly that change.
// Wine's own GetPrivateProfileStringA/WritePrivateProfileStringA, on a second copy, are the
// reference for the plain keys and values (no blanks or quotes around them, which Windows' own
// functions trim): they must read what the service reads and agree after the same write.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_files.h"
#include "brenlib/ini/tests/ini_model.h"

namespace {

using initest::IniContent;

constexpr uint32_t kListSize = 65536;
const char* const kFixtures[] = {
    "fpc_QPasHello.ini",    "fpc_wcetemu.ini",   "libwine_wine.desktop",
    "llvm_lit_metrics.ini", "llvm_lit_pass.ini", "nsis_ioSpecial.ini",
    "php_phar.ini",         "wine_system.ini",   "wine_win.ini",
};

std::vector<std::string> List(const char* section, const std::string& path) {
    std::vector<char> out(kListSize);
    uint32_t size = kListSize;
    std::vector<std::string> names;
    if (BLIniRead(section, nullptr, out.data(), &size, nullptr, 0, path.c_str(), 1) != BLS_OK) {
        return names;
    }
    for (uint32_t at = 0; out[at] != '\0'; at += static_cast<uint32_t>(names.back().size()) + 1) {
        names.emplace_back(out.data() + at);
    }
    return names;
}

IniContent ReadThroughService(const std::string& path) {
    IniContent content;
    for (const std::string& section : List(nullptr, path)) {
        if (content.count(section) != 0) {
            continue;
        }
        initest::IniKeys& keys = content[section];
        for (const std::string& key : List(section.c_str(), path)) {
            std::vector<char> value(8200);
            uint32_t size = static_cast<uint32_t>(value.size());
            if (keys.count(key) == 0 && BLIniRead(section.c_str(), key.c_str(), value.data(), &size,
                                                  nullptr, 0, path.c_str(), 1) == BLS_OK) {
                keys[key] = value.data();
            }
        }
    }
    return content;
}

// A key and value both readers take the same way: no blanks or quotes at either end.
bool Plain(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.back() != ' ' && text.front() != '\t' &&
                            text.back() != '\t' && text.front() != '"' && text.front() != '\'');
}

std::string WineValue(const std::string& section, const std::string& key, const std::string& path) {
    char value[8200];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof value,
                             path.c_str());
    return value;
}

class RealFile : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        original_ = initest::ReadBytes(std::string(BL_INI_REAL_FILES) + "/" + GetParam());
        ASSERT_NE("<missing>", original_);
        path_ = dir_.File("f.ini");
        wine_ = dir_.File("wine.ini");
        initest::WriteBytes(path_, original_);
        initest::WriteBytes(wine_, original_);
        model_ = initest::ReadModel(original_);
    }

    // Writes through the service and through Wine's function, applies the change to the model,
    // and compares.
    void Write(const std::string& section, const char* key, const char* value) {
        const uint32_t size = value != nullptr ? static_cast<uint32_t>(strlen(value)) + 1 : 0;
        ASSERT_EQ(BLS_OK, BLIniWrite(section.c_str(), key, value, size, path_.c_str(), 1))
            << section << " " << (key != nullptr ? key : "(section)");
        WritePrivateProfileStringA(section.c_str(), key, value, wine_.c_str());
        if (key == nullptr) {
            model_.erase(section);
        } else if (value == nullptr) {
            model_[section].erase(key);
        } else {
            model_[section][key] = value;
        }
        const std::string bytes = initest::ReadBytes(path_);
        bool readable = false;
        EXPECT_EQ(model_, initest::ReadModel(bytes, &readable)) << bytes;
        EXPECT_TRUE(readable);
        EXPECT_EQ(model_, ReadThroughService(path_)) << bytes;
        if (key != nullptr && Plain(key)) {
            EXPECT_EQ(value != nullptr ? value : "<none>", WineValue(section, key, wine_))
                << "Wine's own function after the same write";
            EXPECT_EQ(WineValue(section, key, wine_), WineValue(section, key, path_))
                << "Wine's own function on the service's file";
        }
        EXPECT_EQ((std::vector<std::string>{"f.ini", "wine.ini"}), dir_.Names());
    }

    initest::TempDirectory dir_;
    std::string original_;
    std::string path_;
    std::string wine_;
    IniContent model_;
};

TEST_P(RealFile, ReadsAsTheModelAndAsWineSays) {
    EXPECT_EQ(model_, ReadThroughService(path_));
    for (const auto& [section, keys] : model_) {
        for (const auto& [key, value] : keys) {
            if (Plain(key) && Plain(value) && !key.empty()) {
                EXPECT_EQ(value, WineValue(section, key, path_)) << section << "." << key;
            }
        }
    }
}

TEST_P(RealFile, EveryWriteOperationRoundTrips) {
    const IniContent start = model_;
    for (const auto& [section, keys] : start) {
        if (!keys.empty()) {
            Write(section, keys.begin()->first.c_str(), "replaced value");
        }
        Write(section, "added_key", "added value");
        Write(section, "added_key", nullptr);
        if (keys.size() > 1) {
            Write(section, keys.rbegin()->first.c_str(), nullptr);
        }
    }
    Write("new section", "k", "v");
    for (const auto& [section, keys] : start) {
        Write(section, nullptr, nullptr);
    }
    EXPECT_EQ((IniContent{{"new section", {{"k", "v"}}}}), ReadThroughService(path_));
    // Comments the file started with stay unless they stood inside a deleted section.
    if (original_.rfind(";", 0) == 0) {
        EXPECT_EQ(0u, initest::ReadBytes(path_).find(original_.substr(0, original_.find('\n'))));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealFile, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<const char*>& file) {
                             std::string name = file.param;
                             for (char& c : name) {
                                 c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
