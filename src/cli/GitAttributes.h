// What a project's git attributes (.gitattributes at every level, .git/info/attributes) say about
// one file's whitespace, read by the walk through libgit2, and how they turn into the file's
// options: `-whitespace`, `-text` and `binary` leave the file alone, `linguist-generated` and
// `linguist-vendored` keep it out of walks, the `whitespace=` classes and `eol` choose rules. An
// attribute that switches a rule off wins over .editorconfig; options given on the command line
// win over both. Reading the attributes is the walk's; this only maps them.
#pragma once

#include <string>
#include <vector>

#include "engine/TextOptions.h"

namespace cli {

struct GitAttributes {
    enum class State { Unspecified, Set, Unset, Value };
    struct Attribute {
        State state = State::Unspecified;
        std::string value;  // State::Value
    };
    bool known = false;  // read from a git work tree
    Attribute whitespace, text, eol, generated, vendored;
};

// Which rules of a file's options came from where, so that attributes change only what neither
// the command line nor (for what they do not switch off) .editorconfig set.
struct RuleSources {
    bool directionGiven = false, widthGiven = false, trimGiven = false, eolGiven = false;
    bool indentFromEditorConfig = false, widthFromEditorConfig = false;
    bool trimFromEditorConfig = false, eolFromEditorConfig = false;
};

// The attributes that are specified, as .gitattributes writes them ("-whitespace", "eol=crlf",
// "linguist-generated").
std::vector<std::string> SpecifiedAttributes(const GitAttributes& attributes);

// Why the attributes keep the file from being converted at all; empty when they do not.
// Generated and vendored files are kept out only of walks and lists (`walked`).
std::string LeftAloneByAttributes(const GitAttributes& attributes, bool walked);

// What applying the attributes did: what --verbose says of it (empty when nothing applied), and
// whether `tabwidth=` gave the width.
struct AppliedAttributes {
    std::string said;
    bool width = false;
};

// Applies the `whitespace=` classes and `eol` to `options`.
AppliedAttributes ApplyGitAttributes(const GitAttributes& attributes, const RuleSources& sources,
                                     engine::TextOptions& options);

}  // namespace cli
