// Whether the tool shows a progress line: not when standard error is redirected, as it is under
// the test runner (a file). The console case stops at Wine: without a display, AllocConsole
// succeeds but its handles answer GetConsoleMode with error 6, so no handle here is a console;
// the line's policy and rendering are tested portably in progress_test.cpp.
#include "tools/progress.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressConsole, NotShownWhenStandardErrorIsAFile) {
    EXPECT_FALSE(tqvtool::ProgressWanted());
}

} // namespace
