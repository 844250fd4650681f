// A progress line for work that can take more than a second (a SEL dump of many entries): on
// standard error, only when that is a console and standard output is not (output on the same
// console shows its own progress), shown once the work has run for a second, redrawn at most ten
// times a second with a carriage return, and erased when the work ends.
#ifndef TOOLS_PROGRESS_H
#define TOOLS_PROGRESS_H

#include "tools/text_sink.h"

#include <cstdint>

namespace tqvtool {

struct ProgressClock {
    uint64_t (*milliseconds)(void* context);
    void* context;
};

class ProgressLine {
public:
    // what: "reading the SEL"; shown only when enabled.
    ProgressLine(const TextSink& sink, const ProgressClock& clock, bool enabled, const char* what);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // done units of total (0: unknown) so far, in unit ("entries").
    void Update(uint32_t done, uint32_t total, const char* unit);
    // Erases the line if one is shown; later updates may show it again.
    void Clear();

private:
    TextSink sink_;
    ProgressClock clock_;
    bool enabled_;
    const char* what_;
    uint64_t start_;
    uint64_t lastDrawn_;
    bool drawn_;
    size_t width_;
};

// The tool's own: standard error, wall-clock milliseconds, and whether the line may be shown.
TextSink StandardErrorSink();
ProgressClock SystemClock();
bool ProgressWanted();

} // namespace tqvtool

#endif
