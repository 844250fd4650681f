// A second, independent reading of the INI format as the readers see it, in one pass over the
// whole text: every section (first occurrence) with every key (first occurrence) and its value.
// Tests and the fuzz target compare the service's readers and writers with it.
#ifndef BRENLIB_INI_TESTS_INI_MODEL_H
#define BRENLIB_INI_TESTS_INI_MODEL_H

#include <map>
#include <string>

namespace initest {

using IniKeys = std::map<std::string, std::string>;
using IniContent = std::map<std::string, IniKeys>;

// Lines end after each LF; a zero byte ends what a reader sees of a line. A malformed header
// ("[" without "]") ends what readers can reach: the content is what came before it, and
// *readable is false (the sections can no longer be listed).
inline IniContent ReadModel(const std::string& file, bool* readable = nullptr) {
    IniContent content;
    IniKeys* current = nullptr;
    for (size_t start = 0; start < file.size();) {
        size_t end = file.find('\n', start);
        end = end == std::string::npos ? file.size() : end;
        std::string text = file.substr(start, end - start);
        start = end + 1;
        text = text.substr(0, text.find('\0'));
        const size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] == '[') {
            const size_t close = text.find(']', first);
            if (close == std::string::npos) {
                if (readable != nullptr) {
                    *readable = false;
                }
                return content;
            }
            const std::string name = text.substr(first + 1, close - first - 1);
            current = content.count(name) == 0 ? &content[name] : nullptr;
            continue;
        }
        if (current == nullptr || first == std::string::npos || text[0] == ';' || text[0] == '#') {
            continue;
        }
        const size_t equals = text.find('=', first);
        if (equals == std::string::npos) {
            continue;
        }
        std::string value = text.substr(equals + 1);
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        current->emplace(text.substr(first, equals - first), value);
    }
    if (readable != nullptr) {
        *readable = true;
    }
    return content;
}

} // namespace initest

#endif
