// --exclude and --include globs, read as git reads an ignore rule: a table of globs and paths
// below the walked folder, files and folders, and a glob that would take a backtracking matcher
// exponential time, matched within a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/FileWalk.h"

using namespace cli;

namespace {

TEST(PathGlobTest, MatchesAsAnIgnoreRule) {
    const struct {
        const char* glob;
        const char* path;
        bool folder;
        bool matches;
    } cases[] = {
        // '*' and '?' stay within one name.
        {"src/*.c", "src/x.c", false, true},
        {"src/*.c", "src/a/y.c", false, false},
        {"src/?.c", "src/x.c", false, true},
        {"src/?.c", "src/xy.c", false, false},
        {"s?c/x.c", "s/c/x.c", false, false},
        {"*", "a/b", false, true},  // no '/': the last name, at any depth
        // No '/' but a final one: a name at any depth.
        {"*.c", "x.c", false, true},
        {"*.c", "a/b/x.c", false, true},
        {"*.c", "x.c/y", false, false},
        {"x.c", "a/x.c", false, true},
        {"x.c", "a/xx.c", false, false},
        // A '/' anchors to the walked folder, and so does a leading one.
        {"a/x.c", "a/x.c", false, true},
        {"a/x.c", "b/a/x.c", false, false},
        {"/x.c", "x.c", false, true},
        {"/x.c", "a/x.c", false, false},
        {"./x.c", "x.c", false, true},
        {"./x.c", "a/x.c", false, false},
        // A final '/' takes folders only.
        {"src/", "src", true, true},
        {"src/", "src", false, false},
        {"src/", "a/src", true, true},
        {"a/src/", "a/src", true, true},
        {"a/src/", "b/a/src", true, false},
        // "**" across folders.
        {"**/x.c", "x.c", false, true},
        {"**/x.c", "a/b/x.c", false, true},
        {"**/b/x.c", "a/b/x.c", false, true},
        {"**/b/x.c", "a/c/x.c", false, false},
        {"a/**", "a/x.c", false, true},
        {"a/**", "a/b/c/x.c", false, true},
        {"a/**", "a", true, false},  // everything inside, not the folder itself
        {"a/**", "b/x.c", false, false},
        {"a/**/b", "a/b", true, true},
        {"a/**/b", "a/x/y/b", true, true},
        {"a/**/b", "a/x/y/c", true, false},
        {"a/**/b/**/c", "a/1/b/2/b/3/c", false, true},
        {"a/**/b/*.c", "a/b/c/b/x.c", false, true},
        {"a**b", "axxb", false, true},  // "**" inside a name is one '*'
        {"a**b", "ax/xb", false, false},
        // Brackets and escapes.
        {"[abc].c", "b.c", false, true},
        {"[!abc].c", "b.c", false, false},
        {"[!abc].c", "d.c", false, true},
        {"[a-c]x", "bx", false, true},
        {"[[:digit:]]*", "7up", false, true},
        {"[[:digit:]]*", "up", false, false},
        {"[]]", "]", false, true},
        {"[a", "[a", false, true},  // unclosed: an ordinary byte
        {"\\*.c", "*.c", false, true},
        {"\\*.c", "x.c", false, false},
        {"*", ".hidden", false, true},
        {"", "x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.glob) + " on " + c.path + (c.folder ? " (folder)" : ""));
        EXPECT_EQ(GlobMatches(c.glob, c.path, c.folder), c.matches);
    }
}

// A matcher that tries every way to share a name among the stars takes exponential time on
// this; one pass with a single place to go back to takes microseconds.
TEST(PathGlobTest, APathologicalGlobIsMatchedQuickly) {
    const std::string name(20000, 'a');
    const std::string glob = "*?*?*?*?*?*?*?*?*?*?z";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GlobMatches(glob, name));
    EXPECT_TRUE(GlobMatches(glob, name + "z"));
    EXPECT_FALSE(GlobMatches("**/" + glob, name + "/" + name));
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "a/";
    EXPECT_FALSE(GlobMatches("**/a/**/a/**/a/**/b", deep + "a"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
