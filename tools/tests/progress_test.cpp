// The progress line's policy: silent for the first second and when not wanted, redrawn over
// itself at most ten times a second, erased at the end, never a line end of its own; the wait
// line of a slow call likewise, covering the console line; and when a line may be shown at all.
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tqvtool::ProgressClock;
using tqvtool::ProgressLine;
using tqvtool::TextSink;
using tqvtool::WaitLine;

struct Fake {
    uint64_t now = 5000;
    std::string written;
};

void Append(void* context, const char* text, size_t length) {
    static_cast<Fake*>(context)->written.append(text, length);
}
uint64_t Now(void* context) {
    return static_cast<Fake*>(context)->now;
}

// Work that ends within a second, and any work when the line is not wanted, shows nothing.
TEST(ProgressLine, SilentWhenQuickOrNotWanted) {
    const struct {
        bool wanted;
        uint64_t elapsed;
    } cases[] = {{true, 999}, {false, 60000}};
    for (const auto& c : cases) {
        Fake fake;
        {
            ProgressLine line({Append, &fake}, {Now, &fake}, c.wanted, "reading the SEL");
            fake.now += c.elapsed;
            line.Update(10, 20, "entries");
        }
        EXPECT_EQ("", fake.written) << c.wanted << " " << c.elapsed;
    }
}

TEST(ProgressLine, RedrawsOverItselfAndErasesAtTheEnd) {
    Fake fake;
    {
        ProgressLine line({Append, &fake}, {Now, &fake}, true, "reading the SEL");
        fake.now += 1000;
        line.Update(1234, 0, "entries");
        EXPECT_EQ("\rtqvexa: reading the SEL: 1234 entries", fake.written);
        fake.now += 50; // too soon to draw again
        line.Update(1300, 0, "entries");
        EXPECT_EQ("\rtqvexa: reading the SEL: 1234 entries", fake.written);
        fake.written.clear();
        fake.now += 100;
        line.Update(7, 8, "blocks");
        const std::string longer = "tqvexa: reading the SEL: 7 of 8 blocks (87%)";
        EXPECT_EQ("\r" + longer, fake.written);
        fake.written.clear();
        fake.now += 100;
        line.Update(9, 0, "entries");
        // The shorter line blanks what the longer one left.
        const std::string shorter = "tqvexa: reading the SEL: 9 entries";
        EXPECT_EQ("\r" + shorter + std::string(longer.size() - shorter.size(), ' '), fake.written);
        fake.written.clear();
    }
    EXPECT_EQ("\r" + std::string(44, ' ') + "\r", fake.written);
    EXPECT_EQ(std::string::npos, fake.written.find('\n'));
}

TEST(ProgressLine, ClearedLinesComeBackOnTheNextUpdate) {
    Fake fake;
    ProgressLine line({Append, &fake}, {Now, &fake}, true, "reading");
    fake.now += 2000;
    line.Update(1, 0, "x");
    line.Clear();
    fake.written.clear();
    line.Clear(); // nothing shown: nothing written
    EXPECT_EQ("", fake.written);
    fake.now += 200;
    line.Update(2, 0, "x");
    EXPECT_EQ("\rtqvexa: reading: 2 x", fake.written);
}

TEST(ProgressLine, OnlyOnAConsoleStandardErrorBesideARedirectedOutputAndNeverWithJson) {
    const struct {
        bool errorIsConsole, outputIsConsole, json, allowed;
    } cases[] = {{true, false, false, true},
                 {false, false, false, false},
                 {true, true, false, false},
                 {true, false, true, false},
                 {false, true, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.allowed, tqvtool::ProgressAllowed(c.errorIsConsole, c.outputIsConsole, c.json))
            << c.errorIsConsole << c.outputIsConsole << c.json;
    }
}

const std::string kWaitBlank(79, ' ');

std::string WaitDrawn(const std::string& text) {
    return "\r" + text + kWaitBlank.substr(text.size());
}

// A call that returns within a second, a wait line not wanted, and looks with no call under way
// show nothing.
TEST(WaitLine, SilentForQuickCallsAndWhenNotWanted) {
    const struct {
        bool wanted;
        bool called;
        uint64_t elapsed;
    } cases[] = {{true, true, 999}, {false, true, 60000}, {true, false, 60000}};
    for (const auto& c : cases) {
        Fake fake;
        WaitLine line({Append, &fake}, {Now, &fake}, c.wanted, "waiting for the controller");
        if (c.called) {
            line.Begin();
        }
        fake.now += c.elapsed;
        line.Tick();
        line.End();
        EXPECT_EQ("", fake.written) << c.wanted << c.called << c.elapsed;
    }
}

TEST(WaitLine, CountsTheSecondsOfTheCallAndErasesWhenItReturns) {
    Fake fake;
    WaitLine line({Append, &fake}, {Now, &fake}, true, "waiting for the controller at 127.0.0.1");
    line.Begin();
    fake.now += 1000;
    line.Tick();
    EXPECT_EQ(WaitDrawn("tqvexa: waiting for the controller at 127.0.0.1: 1 s"), fake.written);
    fake.written.clear();
    fake.now += 900; // still the first second: nothing new to say
    line.Tick();
    EXPECT_EQ("", fake.written);
    fake.now += 1200;
    line.Tick();
    EXPECT_EQ(WaitDrawn("tqvexa: waiting for the controller at 127.0.0.1: 3 s"), fake.written);
    fake.written.clear();
    line.End();
    EXPECT_EQ("\r" + kWaitBlank + "\r", fake.written);
    // The next call counts from its own start.
    fake.written.clear();
    line.Begin();
    fake.now += 500;
    line.Tick();
    EXPECT_EQ("", fake.written);
    fake.now += 500;
    line.Tick();
    EXPECT_EQ(WaitDrawn("tqvexa: waiting for the controller at 127.0.0.1: 1 s"), fake.written);
    EXPECT_EQ(std::string::npos, fake.written.find('\n'));
}

// A host name read from a description file cannot steer the console.
TEST(WaitLine, ShowsControlBytesOfTheHostAsDots) {
    Fake fake;
    WaitLine line({Append, &fake}, {Now, &fake}, true, "at h\x1b[2J\x7f");
    line.Begin();
    fake.now += 1000;
    line.Tick();
    EXPECT_EQ(WaitDrawn("tqvexa: at h.[2J.: 1 s"), fake.written);
}

} // namespace
