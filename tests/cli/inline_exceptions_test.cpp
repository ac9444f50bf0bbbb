// Comments that keep lines out of vyn-convert's hands: the lines each form keeps (ours and the
// EditorConfig checker's, in any comment syntax, whole words only). The real binary honouring them
// is convert_inline_exceptions_test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/InlineExceptions.h"

using namespace cli;

namespace {

TEST(InlineExceptions, EachFormKeepsItsLines) {
    const struct {
        const char* name;
        const char* text;
        std::vector<LineSpan> spans;
        bool wholeFile = false;
    } cases[] = {
        {"none", "a\nb\n", {}},
        {"this line", "a\nb // vyn-convert: disable-line\nc\n", {{1, 1}}},
        {"the next line", "# vyn-convert: disable-next-line\nb\nc\n", {{1, 1}}},
        {"no blank after the colon", "a\n<!-- vyn-convert:disable-line -->\n", {{1, 1}}},
        {"a block, both ends kept",
         "a\n/* vyn-convert: disable */\nb\n-- vyn-convert: enable\nc\n",
         {{1, 3}}},
        {"a block without an end runs to the end", "a\n; vyn-convert: disable\nb\nc", {{1, 3}}},
        {"the EditorConfig checker's words",
         "a // editorconfig-checker-disable-line\n"
         "# editorconfig-checker-disable-next-line\nb\n"
         "editorconfig-checker-disable\nc\neditorconfig-checker-enable\nd\n",
         {{0, 0}, {2, 5}}},
        {"touching and nested spans are one",
         "x vyn-convert: disable-line\ny vyn-convert: disable-line\n",
         {{0, 1}}},
        {"lines end at CR LF and a lone CR",
         "a\r\nb\rc vyn-convert: disable-line\r\nd\n",
         {{2, 2}}},
        {"whole words only",
         "vyn-convert: disabled\nvyn-convert: disable-lines\nvyn-convert:enabler\n",
         {}},
        {"the whole file", "a\nb\n/* vyn-convert: disable-file */\n", {{0, 2}}, true},
        {"the checker's whole file", "editorconfig-checker-disable-file\nb\n", {{0, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InlineExceptions found = FindInlineExceptions(c.text);
        EXPECT_EQ(found.spans, c.spans);
        EXPECT_EQ(found.wholeFile, c.wholeFile);
    }
}

}  // namespace

namespace {

// The quick search for the markers, with each marker at every place around the sixteen and
// sixty-four bytes the search takes at once and around the text's end, in a text full of their
// first and last bytes; a marker with a byte changed inside, or cut by the text's end, is not one.
TEST(InlineExceptions, MayHoldFindsAMarkerWhereverItStands) {
    const std::string markers[] = {"vyn-convert:", "editorconfig-checker-"};
    for (const std::string& marker : markers) {
        std::string broken = marker;
        broken[marker.size() / 2] = '#';
        for (std::size_t length : {20u, 40u, 64u, 100u, 200u}) {
            for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                std::string text;
                while (text.size() < length)
                    text += "ve:-v e-";
                text.resize(length);
                std::string holding = text;
                holding.replace(at, marker.size(), marker);
                EXPECT_TRUE(MayHoldInlineException(holding)) << marker << " at " << at;
                std::string without = text;
                without.replace(at, broken.size(), broken);
                EXPECT_FALSE(MayHoldInlineException(without)) << broken << " at " << at;
                const std::string cut = holding.substr(0, at + marker.size() - 1);
                EXPECT_FALSE(MayHoldInlineException(cut)) << marker << " cut at " << at;
            }
        }
    }
    EXPECT_FALSE(MayHoldInlineException(""));
}

}  // namespace
