// Writes fixed-seed random byte strings (biased towards UTF-8 lead and continuation bytes and
// control bytes) as JSON Lines {"input": "<hex>", "text": <the writer's string>}, for
// json_strings_test.py to check with Python's json and UTF-8 decoder.
#include "tools/json_writer.h"

#include <cstdio>
#include <random>
#include <string>

int main() {
    std::mt19937 random(16);
    constexpr unsigned char kInteresting[] = {0x00, 0x1f, 0x22, 0x5c, 0x7f, 0x80, 0xbf, 0xc0,
                                              0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5,
                                              0xff, 0x9f, 0xa0, 0x8f, 0x90, 'a',  '\n'};
    for (int n = 0; n < 20000; ++n) {
        std::string bytes(random() % 12, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 2 == 0 ? kInteresting[random() % sizeof kInteresting]
                                                    : random() % 256);
        }
        tqvtool::JsonWriter w;
        w.BeginObject();
        std::string hex;
        for (unsigned char b : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        w.Member("input", hex.c_str());
        w.Key("text");
        w.String(bytes.data(), bytes.size());
        w.EndObject();
        std::printf("%s\n", w.Text().c_str());
    }
    return 0;
}
