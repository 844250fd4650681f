// The list of status codes in docs/core.md is the status table's, row for row.
#include "brenlib/core/blcore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Renders the status table by expanding BL_STATUS_CODES with a macro that prints one row per code.
std::string TableAsMarkdown() {
    std::ostringstream rows;
    rows << "| Value | Name | Meaning |\n|---|---|---|\n";
// The meaning is joined to the literals around it, so it must itself be a string literal. A row
// begins like | 256 | `BLS_NOT_FOUND` |.
#define BL_STATUS_ROW(name, value, meaning)                                                        \
    rows << "| " << (value) << " | `" #name "` | " meaning " |\n";
    BL_STATUS_CODES(BL_STATUS_ROW)
#undef BL_STATUS_ROW
    return rows.str();
}

TEST(StatusDocsTest, TheDocumentedListIsTheTable) {
    std::ifstream file(BL_DOCS_DIR "/core.md");
    ASSERT_TRUE(file) << BL_DOCS_DIR "/core.md";
    std::ostringstream text;
    text << file.rdbuf();
    const std::string expected = TableAsMarkdown();
    // Looks for heading and rows as one unbroken run, so a changed word or a swapped row fails.
    EXPECT_NE(std::string::npos, text.str().find(expected))
        << "docs/core.md should list the status codes exactly so:\n"
        << expected;
}

} // namespace
