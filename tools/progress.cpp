// The progress line's policy and rendering; the console test and the clock are the caller's.
#include "tools/progress.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

constexpr uint64_t kQuietMilliseconds = 1000;
constexpr uint64_t kRedrawMilliseconds = 100;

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
    char text[160];
    int length = total != 0 ? std::snprintf(text, sizeof text, "tqvexa: %s: %lu of %lu %s (%lu%%)",
                                            what_, static_cast<unsigned long>(done),
                                            static_cast<unsigned long>(total), unit,
                                            static_cast<unsigned long>(100ull * done / total))
                            : std::snprintf(text, sizeof text, "tqvexa: %s: %lu %s", what_,
                                            static_cast<unsigned long>(done), unit);
    if (length < 0) {
        return;
    }
    size_t shown =
        static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    char line[2 * sizeof text + 2];
    line[0] = '\r';
    std::memcpy(line + 1, text, shown);
    size_t used = 1 + shown;
    // Blanks over what a longer earlier line left.
    for (size_t i = shown; i < width_; ++i) {
        line[used++] = ' ';
    }
    sink_.write(sink_.context, line, used);
    width_ = shown > width_ ? shown : width_;
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressLine::Clear() {
    if (!drawn_) {
        return;
    }
    char line[2 * 160 + 2];
    size_t used = 0;
    line[used++] = '\r';
    for (size_t i = 0; i < width_ && used < sizeof line - 1; ++i) {
        line[used++] = ' ';
    }
    line[used++] = '\r';
    sink_.write(sink_.context, line, used);
    drawn_ = false;
    width_ = 0;
}

} // namespace tqvtool
