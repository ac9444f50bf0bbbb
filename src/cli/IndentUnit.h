// The indentation unit a file uses, read from its own lines, for a project that asks for tabs
// without saying how many columns one tab stands for: every level then becomes one tab, never a
// mix of tabs for the deep lines and spaces for the rest. Deciding only.
#pragma once

#include <string>
#include <string_view>

namespace cli {

struct InferredUnit {
    enum class Outcome {
        Inferred,        // `width` columns make one level
        NothingToInfer,  // no line is indented with spaces: any width gives the same text
        Unclear,         // no unit can be trusted; `why` says so, and the file is left alone
    };
    Outcome outcome = Outcome::NothingToInfer;
    unsigned width = 0;
    std::string why;
};

// The most common step between a line's indentation and a deeper one after it, over the lines
// indented with spaces alone; it is trusted when it is 2 to 8 columns and makes more than half of
// the steps, and when no line is indented with tabs as well (what a tab stood for is unknown).
InferredUnit InferIndentUnit(std::string_view text);

}  // namespace cli
