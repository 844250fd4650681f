// The progress line's policy and rendering; the console test and the clock are the caller's.
#include "tools/progress.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

constexpr uint64_t kQuietMilliseconds = 1000;
constexpr uint64_t kRedrawMilliseconds = 100;
constexpr size_t kTextBytes = 160;
// The wait line's width: a listing's line under it is covered, and an 80-column console does
// not wrap it.
constexpr size_t kWaitColumns = 79;

// "\r", the text and blanks up to width: drawn over whatever the line showed before.
void DrawOver(const TextSink& sink, const char* text, size_t length, size_t width) {
    char line[2 * kTextBytes + 2];
    size_t used = 0;
    line[used++] = '\r';
    std::memcpy(line + used, text, length);
    used += length;
    for (size_t i = length; i < width && used < sizeof line; ++i) {
        line[used++] = ' ';
    }
    sink.write(sink.context, line, used);
}

void Erase(const TextSink& sink, size_t width) {
    DrawOver(sink, "", 0, width);
    sink.write(sink.context, "\r", 1);
}

// The bytes snprintf wrote, cut to the buffer; 0 on a formatting error.
size_t Written(int length, size_t size) {
    if (length < 0) {
        return 0;
    }
    return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}

} // namespace

ProgressLine::ProgressLine(const TextSink& sink, const ProgressClock& clock, bool enabled,
                           const char* what)
    : sink_(sink), clock_(clock), enabled_(enabled), what_(what),
      start_(enabled ? clock.milliseconds(clock.context) : 0), lastDrawn_(0), drawn_(false),
      width_(0) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::Update(uint32_t done, uint32_t total, const char* unit) {
    if (!enabled_) {
        return;
    }
    const uint64_t now = clock_.milliseconds(clock_.context);
    if (now - start_ < kQuietMilliseconds || (drawn_ && now - lastDrawn_ < kRedrawMilliseconds)) {
        return;
    }
    char text[kTextBytes];
    int length = total != 0 ? std::snprintf(text, sizeof text, "tqvexa: %s: %lu of %lu %s (%lu%%)",
                                            what_, static_cast<unsigned long>(done),
                                            static_cast<unsigned long>(total), unit,
                                            static_cast<unsigned long>(100ull * done / total))
                            : std::snprintf(text, sizeof text, "tqvexa: %s: %lu %s", what_,
                                            static_cast<unsigned long>(done), unit);
    if (length < 0) {
        return;
    }
    const size_t shown = Written(length, sizeof text);
    // Blanks over what a longer earlier line left.
    DrawOver(sink_, text, shown, width_);
    width_ = shown > width_ ? shown : width_;
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressLine::Clear() {
    if (!drawn_) {
        return;
    }
    Erase(sink_, width_);
    drawn_ = false;
    width_ = 0;
}

WaitLine::WaitLine(const TextSink& sink, const ProgressClock& clock, bool enabled, const char* what)
    : sink_(sink), clock_(clock), enabled_(enabled), what_(), waiting_(false), start_(0),
      shownSeconds_(0), drawn_(false) {
    // A host name from a description file reaches the console: no byte may steer it.
    size_t i = 0;
    for (; what[i] != '\0' && i < sizeof what_ - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(what[i]);
        what_[i] = c < 0x20 || c >= 0x7F ? '.' : what[i];
    }
    what_[i] = '\0';
}

WaitLine::~WaitLine() {
    End();
}

void WaitLine::Begin() {
    if (!enabled_) {
        return;
    }
    waiting_ = true;
    start_ = clock_.milliseconds(clock_.context);
}

void WaitLine::Tick() {
    if (!waiting_) {
        return;
    }
    const uint64_t elapsed = clock_.milliseconds(clock_.context) - start_;
    const uint64_t seconds = elapsed / 1000;
    if (elapsed < kQuietMilliseconds || (drawn_ && seconds == shownSeconds_)) {
        return;
    }
    char text[kTextBytes];
    const size_t shown = Written(std::snprintf(text, sizeof text, "tqvexa: %s: %lu s", what_,
                                               static_cast<unsigned long>(seconds)),
                                 sizeof text);
    DrawOver(sink_, text, shown, kWaitColumns);
    drawn_ = true;
    shownSeconds_ = seconds;
}

void WaitLine::End() {
    waiting_ = false;
    if (drawn_) {
        Erase(sink_, kWaitColumns);
        drawn_ = false;
    }
}

bool ProgressAllowed(bool errorIsConsole, bool outputIsConsole, bool json) {
    return errorIsConsole && !outputIsConsole && !json;
}

} // namespace tqvtool
