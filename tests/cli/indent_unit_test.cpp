// The indentation unit a file was written with, inferred from its lines: the most common step
// between space-indented lines, or no answer where tabs and spaces mix or no step stands out.
#include <gtest/gtest.h>

#include "cli/IndentUnit.h"

using namespace cli;

namespace {

TEST(IndentUnit, TheMostCommonStepOverSpaceIndentedLines) {
    using Outcome = InferredUnit::Outcome;
    const struct {
        const char* name;
        const char* text;
        Outcome outcome;
        unsigned width;
    } cases[] = {
        {"two columns a level", "f {\n  if {\n    x;\n      y;\n  }\n}\n", Outcome::Inferred, 2},
        {"four, CR LF, blank lines and a continuation",
         "a\r\n    b\r\n\r\n        c\r\n          (d)\r\n    e\r\n        f\r\n",
         Outcome::Inferred, 4},
        {"no indented line", "a\nb\n", Outcome::NothingToInfer, 0},
        {"tab-indented only", "a\n\tb\n\t\tc\n", Outcome::NothingToInfer, 0},
        {"tabs and spaces both", "a\n\tb\n    c\n", Outcome::Unclear, 0},
        {"no step makes more than half", "x\n   y\n z\n     w\n", Outcome::Unclear, 0},
        {"one column a step", "a\n b\n  c\n   d\n", Outcome::Unclear, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InferredUnit unit = InferIndentUnit(c.text);
        EXPECT_EQ(unit.outcome, c.outcome);
        EXPECT_EQ(unit.width, c.width);
        EXPECT_EQ(unit.why.empty(), c.outcome != Outcome::Unclear);
    }
}

}  // namespace
