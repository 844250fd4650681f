// A progress line for work that can take more than a second (a SEL dump of many entries, a
// controller's slow answer): on standard error, only when that is a console and standard output
// is not (output on the same console shows its own progress) and never beside a JSON document,
// shown once the work has run for a second, redrawn with a carriage return, and erased when the
// work ends.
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

// The line shown while one call to the controller is under way: "tqvexa: waiting for the
// controller at HOST: 3 s" once the call has run a second, redrawn as the seconds pass, erased
// when it returns. It covers the whole console line, so a listing's progress line under it does
// not show through. One thread at a time: the tool's watcher serialises its users.
class WaitLine {
public:
    // what: "waiting for the controller at 192.0.2.7"; control bytes are shown as '.'.
    WaitLine(const TextSink& sink, const ProgressClock& clock, bool enabled, const char* what);
    ~WaitLine();
    WaitLine(const WaitLine&) = delete;
    WaitLine& operator=(const WaitLine&) = delete;

    void Begin(); // a call starts
    void Tick();  // the watcher looks: draws the seconds so far once past the first
    void End();   // the call returned: erases the line if one is shown

private:
    TextSink sink_;
    ProgressClock clock_;
    bool enabled_;
    char what_[96];
    bool waiting_;
    uint64_t start_;
    uint64_t shownSeconds_;
    bool drawn_;
};

// The policy: a console standard error, standard output elsewhere, and no --json.
bool ProgressAllowed(bool errorIsConsole, bool outputIsConsole, bool json);

// The tool's own: standard error, wall-clock milliseconds, and whether the line may be shown.
TextSink StandardErrorSink();
ProgressClock SystemClock();
bool ProgressWanted(bool json);

} // namespace tqvtool

#endif
