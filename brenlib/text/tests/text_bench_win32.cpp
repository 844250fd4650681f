// BLUtf8ToWide against the operating system's conversion, on ASCII and on mixed text.
#include "brenlib/text/tests/text_bench_corpus.h"
#include "tests/support/timing.h"

#include <windows.h>

#include <vector>

// Times three UTF-8 decoders on the same text and prints their timings, then the library's ratio
// to each of the others. Each pass of the loop handles one kind of text, ASCII first, and the
// three share one output buffer that each overwrites.
int main() {
    for (bool mixed : {false, true}) {
        const std::string text = textbench::Corpus(mixed);
        std::vector<BLWChar> out(text.size() + 1);
        const bltest::Timing ours = bltest::Measure([&] {
            // Set again in each run because the call receives it by pointer; it counts bytes, not
            // units.
            uint32_t size = static_cast<uint32_t>(out.size() * sizeof(BLWChar));
            BLUtf8ToWide(out.data(), &size, text.c_str());
        });
        const bltest::Timing system = bltest::Measure([&] {
            // The length -1 converts up to and including the terminator, and the capacity here is
            // in units.
            MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, reinterpret_cast<LPWSTR>(out.data()),
                                static_cast<int>(out.size()));
        });
        const bltest::Timing plain =
            bltest::Measure([&] { textbench::PlainUtf8ToUtf16(text.c_str(), out.data()); });
        const char* kind = mixed ? "mixed" : "ascii";
        std::printf("%s text, %zu bytes\n", kind, text.size());
        bltest::Report("  BLUtf8ToWide", ours);
        bltest::Report("  MultiByteToWideChar", system);
        bltest::Report("  plain loop", plain);
        bltest::ReportRatio("  BLUtf8ToWide / MultiByteToWideChar", ours, system);
        bltest::ReportRatio("  BLUtf8ToWide / plain loop", ours, plain);
    }
    return 0;
}
