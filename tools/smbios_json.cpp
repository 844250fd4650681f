/*
 * Writes one SMBIOS structure as a JSON object by running the text decoder into a string and
 * parsing that string back. WriteStructureJson gathers the text through Append, cuts the name from
 * its second line and hands the whole text to ParseFields, whose list WriteFields emits. Undecoded
 * types also get data read straight from the structure's bytes. The parsing relies on the
 * decoder's tabs, colons and newlines, so a change of that layout changes the JSON.
 */
#include "tools/smbios_json.h"
#include "tools/smbios_decode.h"

#include <cstring>
#include <string>
#include <vector>

namespace tqvtool {
namespace {

struct Field {
    std::string name;
    // Tells "Name: " with nothing after it, written as "", from "Name:", written as null.
    bool hasValue;
    std::string value;
    std::vector<std::string> items;
};

// Sink callback: context must point to the std::string that collects the text, which grows with
// each call.
void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// The decoder's field lines: "\tName: value", "\tName:" and the "\t\titem" lines below either.
std::vector<Field> ParseFields(const std::string& text) {
    std::vector<Field> fields;
    size_t start = 0;
    for (int line = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop ends.
        end = end == std::string::npos ? text.size() : end;
        const std::string l = text.substr(start, end - start);
        start = end + 1;
        // The handle line, and the structure's name (the dump of an undecoded type has none).
        if (line == 0 || (line == 1 && l[0] != '\t') || l.empty()) {
            continue;
        }
        // With no field yet to own it, an item line falls through and becomes a field itself,
        // keeping its second tab.
        if (l.compare(0, 2, "\t\t") == 0 && !fields.empty()) {
            fields.back().items.push_back(l.substr(2));
            continue;
        }
        const std::string body = l[0] == '\t' ? l.substr(1) : l;
        // The first ": " splits, so "\tA: b: c" gives the name "A" and the value "b: c".
        const size_t colon = body.find(": ");
        if (colon != std::string::npos) {
            fields.push_back({body.substr(0, colon), true, body.substr(colon + 2), {}});
        } else if (!body.empty() && body.back() == ':') {
            fields.push_back({body.substr(0, body.size() - 1), false, {}, {}});
        } else {
            fields.push_back({body, false, {}, {}});
        }
    }
    return fields;
}

void WriteFields(JsonWriter& w, const std::vector<Field>& fields) {
    w.Key("fields");
    w.BeginArray();
    for (const Field& f : fields) {
        w.BeginObject();
        w.Member("name", f.name.c_str());
        if (f.hasValue) {
            w.Member("value", f.value.c_str());
        } else {
            w.NullMember("value");
        }
        if (!f.items.empty()) {
            w.Key("items");
            w.BeginArray();
            for (const std::string& item : f.items) {
                w.String(item.c_str());
            }
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndArray();
}

// The string set after the formatted area: strings ended by NUL, the set by an empty string.
void WriteStrings(JsonWriter& w, const tqvemu::SmbiosStructure& s) {
    w.Key("strings");
    w.BeginArray();
    const auto* at = reinterpret_cast<const char*>(s.bytes + s.length);
    const auto* end = reinterpret_cast<const char*>(s.bytes + s.totalLength);
    while (at < end && *at != '\0') {
        // The search stops at totalLength, so a last string without its NUL takes the bytes that
        // remain.
        const void* nul = std::memchr(at, '\0', static_cast<size_t>(end - at));
        const size_t length = nul != nullptr
                                  ? static_cast<size_t>(static_cast<const char*>(nul) - at)
                                  : static_cast<size_t>(end - at);
        w.String(at, length);
        at += length + 1;
    }
    w.EndArray();
}

} // namespace

void WriteStructureJson(JsonWriter& w, const tqvemu::SmbiosStructure& s, uint8_t major,
                        uint8_t minor) {
    std::string text;
    DecodeStructure(s, major, minor, {Append, &text});
    const bool decoded = SmbiosTypeDecoded(s.type);
    w.BeginObject();
    w.Member("handle", s.handle);
    w.Member("type", s.type);
    w.Member("length", s.length);
    // Without a newline find returns npos, and adding 1 wraps to 0, which the test below takes as
    // no name line.
    const size_t nameStart = text.find('\n') + 1;
    const size_t nameEnd = text.find('\n', nameStart);
    if (decoded && nameStart != 0 && nameEnd != std::string::npos) {
        w.Key("name");
        w.String(text.data() + nameStart, nameEnd - nameStart);
    } else {
        w.Member("name", SmbiosTypeName(s.type));
    }
    w.Member("decoded", decoded);
    WriteFields(w, ParseFields(text));
    if (!decoded) {
        w.Bytes("header", s.bytes, s.length);
        WriteStrings(w, s);
    }
    w.EndObject();
}

} // namespace tqvtool
