// The cost of building one event-log entry with the builder (eleven children, a converted time,
// an escaped link, a hex byte list), and of escaping a text with every special character.
#include "brenlib/convert/blconvert.h"
#include "brenlib/log/blxml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures the builder with a whole entry and with escaping alone. BuildEntry appends one entry to
// the document it is given, with an escape pass for the link and the hex form for the bytes, while
// the other values use no options. BM_BuildLogEntry creates and destroys a document in each
// iteration, so allocation and growth are part of its time. BM_Escape likewise frees each result
// inside the loop.
void BuildEntry(XmlDocument* doc, const uint8_t* data, uint32_t dataSize) {
    const int64_t now = 1262304000;
    const uint16_t type = 1;
    const uint32_t id = 5001;
    const XmlValueOptions link{0, 1};
    const XmlValueOptions hex{BLF_HEX, 0};
    BLXmlOpenElement(doc, "LogEntry", nullptr);
    BLXmlAddElement(doc, "TimeStamp", nullptr, &now, 8, BLT_INT64, nullptr);
    BLXmlAddElement(doc, "DateTime", nullptr, &now, 8, BLT_TIME, nullptr);
    BLXmlAddElement(doc, "ComputerName", nullptr, "host", 5, BLT_STRING, nullptr);
    BLXmlAddElement(doc, "Type", nullptr, &type, 2, BLT_UINT16, nullptr);
    BLXmlAddElement(doc, "ID", nullptr, &id, 4, BLT_UINT32, nullptr);
    BLXmlAddElement(doc, "Link", nullptr, "a?b=1&c=2", 10, BLT_STRING, &link);
    BLXmlAddElement(doc, "UserInfo", nullptr, nullptr, 0, BLT_STRING, nullptr);
    BLXmlAddElement(doc, "Source", nullptr, "Disk monitor", 0, BLT_STRING, nullptr);
    BLXmlAddElement(doc, "Category", nullptr, "Sondarium Service", 0, BLT_STRING, nullptr);
    BLXmlAddElement(doc, "Description", nullptr, "Fan failed", 0, BLT_STRING, nullptr);
    BLXmlAddElement(doc, "Data", nullptr, data, dataSize, BLT_BYTES, &hex);
    BLXmlCloseElement(doc, "LogEntry");
}

void BM_BuildLogEntry(benchmark::State& state) {
    const std::string data(static_cast<size_t>(state.range(0)), '\x5A');
    for (auto _ : state) {
        XmlDocument* doc = BLXmlCreate(2048, 0);
        BuildEntry(doc, reinterpret_cast<const uint8_t*>(data.data()),
                   static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(doc->length);
        BLXmlDestroy(doc, 0);
    }
}
// In hex form n bytes take 5n - 1 characters: 2 bytes give 9, while 1024 give 5119 and 32768 give
// 163839, both beyond the starting capacity of 2048.
BENCHMARK(BM_BuildLogEntry)->Arg(2)->Arg(1024)->Arg(32768);

void BM_Escape(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // Each piece has 27 characters, 7 of them special, so the text is 5400 long.
        text += "plain <tag attr=\"v\"> & 'q' ";
    }
    for (auto _ : state) {
        // Set anew each time, because BLXmlEscape overwrites it with the length of the result.
        uint32_t length = static_cast<uint32_t>(text.size());
        char* out = BLXmlEscape(text.c_str(), &length, 1);
        benchmark::DoNotOptimize(out);
        BLXmlFreeText(out);
    }
    // The rate refers to the unescaped input, not to the longer output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Escape);

} // namespace

BENCHMARK_MAIN();
