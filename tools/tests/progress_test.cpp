// The progress line's policy: silent for the first second and when not wanted, redrawn over
// itself at most ten times a second, erased at the end, never a line end of its own.
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tqvtool::ProgressClock;
using tqvtool::ProgressLine;
using tqvtool::TextSink;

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

} // namespace
