/*
 * Keeps a countdown as an absolute deadline while running and as a stored tick count while
 * stopped, with running telling which one counts. No timer fires here: an expiry is recorded only
 * when WatchdogAdvance is called at or after the deadline. WatchdogSet must succeed once before
 * WatchdogReset will start the countdown.
 */
#include "refmodules/emu/watchdog.h"

namespace tqvemu {
namespace {

constexpr int64_t kTickMs = 100;

bool ValidSettings(const WatchdogSettings& s) {
    const uint8_t use = s.timerUse & 0x07;
    const uint8_t action = s.actions & 0x07;
    const uint8_t interrupt = (s.actions >> 4) & 0x07;
    return use >= 1 && use <= 5 && action <= 3 && interrupt <= 3 && (s.timerUse & 0x38) == 0 &&
           (s.actions & 0x88) == 0;
}

} // namespace

uint8_t WatchdogSet(WatchdogState* w, const WatchdogSettings& s, int64_t nowMs) {
    if (!ValidSettings(s)) {
        return kCcInvalidField;
    }
    const bool keepRunning = (s.timerUse & kTimerUseDontStop) != 0 && w->running != 0;
    w->initialized = 1;
    w->timerUse = s.timerUse & (kTimerUseDontLog | 0x07);
    w->actions = s.actions;
    w->pretimeout = s.pretimeout;
    // A set bit in clearFlags clears that flag; bits 1 to 5 match the timer uses. Flags 0x0A with
    // clearFlags 0x02 leave 0x08.
    w->expirationFlags &= static_cast<uint8_t>(~s.clearFlags & 0x3E);
    w->initialCountdown = s.initialCountdown;
    if (keepRunning) {
        // The countdown takes the new value and goes on from there.
        w->deadlineMs = nowMs + s.initialCountdown * kTickMs;
    } else {
        w->running = 0;
        w->stoppedCountdown = s.initialCountdown;
    }
    return kCcOk;
}

uint8_t WatchdogReset(WatchdogState* w, int64_t nowMs) {
    if (w->initialized == 0) {
        return kCcWatchdogNotInitialized;
    }
    w->running = 1;
    w->deadlineMs = nowMs + w->initialCountdown * kTickMs;
    return kCcOk;
}

void WatchdogStop(WatchdogState* w, int64_t nowMs) {
    // Must come before running is cleared, or the old stoppedCountdown would be returned instead
    // of the time left.
    w->stoppedCountdown = WatchdogPresentCountdown(*w, nowMs);
    w->running = 0;
}

uint16_t WatchdogPresentCountdown(const WatchdogState& w, int64_t nowMs) {
    if (w.running == 0) {
        return w.stoppedCountdown;
    }
    if (nowMs >= w.deadlineMs) {
        return 0;
    }
    // Rounds up, so 250 ms left reads as 3 ticks and 0 appears only at the deadline.
    const int64_t ticks = (w.deadlineMs - nowMs + kTickMs - 1) / kTickMs;
    return ticks > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(ticks);
}

bool WatchdogAdvance(WatchdogState* w, int64_t nowMs) {
    if (w->running == 0 || nowMs < w->deadlineMs) {
        return false;
    }
    w->running = 0;
    w->stoppedCountdown = 0;
    w->expirationFlags |= static_cast<uint8_t>(1u << WatchdogUse(*w));
    // The deadline, not nowMs, so a late call still records when the countdown ended.
    w->lastExpiryMs = w->deadlineMs;
    w->lastExpiryAction = WatchdogAction(*w);
    ++w->expiries;
    return true;
}

} // namespace tqvemu
