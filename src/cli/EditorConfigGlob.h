// Whether a path below an .editorconfig's folder falls under one of its section globs, with the
// meaning libeditorconfig gives the glob: `*` within a folder, `**` across folders, `?`, `[...]`,
// `[!...]`, `{a,b}` (nested), `{num1..num2}`, backslash escapes; a glob without '/' matches a base
// name at any depth, one with '/' is relative to the .editorconfig's folder. A glob is compiled
// once into a small automaton and run over the path with a set of states, so a match costs at
// most a small constant times the glob's length times the path's (the constant grows with the
// glob's number ranges, of which at most 16 are kept) and never recurses, whatever the file says.
// Reading the .editorconfig files is left to EditorConfigResolver.h, what their settings mean to
// EditorConfig.h.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cli {

class EditorConfigGlob {
  public:
    EditorConfigGlob() = default;  // matches nothing
    // `section`: the text between the brackets of a section line.
    explicit EditorConfigGlob(std::string_view section);

    // `below`: the path from the .editorconfig's folder, without a leading '/'.
    bool Matches(std::string_view below) const;

    // False for a glob libeditorconfig cannot compile either (an unclosed `[`, unbalanced
    // groups, nesting too deep), or with more number ranges than a match keeps track of: such a
    // glob matches nothing.
    bool Usable() const { return usable_; }

  private:
    struct Step {
        enum Kind : std::uint8_t { Fail, Byte, Set, Split, Jump, Save, Accept } kind = Fail;
        std::uint32_t a = 0, b = 0;  // Byte: the byte; Set: its index; Split: both ways, `a`
                                     // preferred; Jump: where; Save: the capture slot
    };
    struct Range {
        int low = 0, high = 0;
    };
    friend class EditorConfigGlobBuilder;

    std::vector<Step> steps_;
    std::vector<std::bitset<256>> sets_;
    std::vector<Range> ranges_;  // the n-th range bounds the n-th captured group
    bool usable_ = false;
    // A glob of at most kSmall steps and no number range, the common case, is run over the path
    // as a set of states in one word array, each step's way on taken from here: the steps that
    // read a byte (or accept) reached from it without reading one. Empty for other globs.
    static constexpr std::size_t kSmall = 256;
    std::vector<std::bitset<kSmall>> reached_;
    bool MatchesSmall(std::string_view below) const;
};

}  // namespace cli
