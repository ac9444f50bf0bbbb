// The section glob matcher: a table of globs and paths, each answered both by libeditorconfig
// (a real .editorconfig in a temporary folder) and by the matcher, which must agree; then the
// globs that make a backtracking reader take minutes, matched against a 4,000-byte path well
// within a bound, also on a thread with a 64 KiB stack.
#include <editorconfig/editorconfig.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "cli/EditorConfigGlob.h"
#include "support/CliTestSupport.h"

using namespace cli;
using namespace clitest;

namespace {

// Whether libeditorconfig gives `below` the setting of a section `[glob]` in `folder`.
bool ReferenceMatches(const std::string& folder, const std::string& glob,
                      const std::string& below) {
    WriteFile(folder + "/.editorconfig", "root = true\n[" + glob + "]\nindent_size = 3\n");
    editorconfig_handle handle = editorconfig_handle_init();
    const std::string full = folder + "/" + below;
    const int status = editorconfig_parse(full.c_str(), handle);
    bool found = false;
    for (int i = 0; status == 0 && i < editorconfig_handle_get_name_value_count(handle); ++i) {
        const char *name = nullptr, *value = nullptr;
        editorconfig_handle_get_name_value(handle, i, &name, &value);
        found = found || (std::string(name) == "indent_size" && std::string(value) == "3");
    }
    editorconfig_handle_destroy(handle);
    EXPECT_EQ(status, 0) << glob;
    return found;
}

std::string Nested(int depth, const std::string& inner) {
    std::string glob = inner;
    for (int i = 0; i < depth; ++i)
        glob = "{a,b" + std::to_string(i % 10) + "," + glob + "}";
    return glob;
}

struct Case {
    std::string glob, path;
    bool matches;
};

const Case kCases[] = {
    // `*` stays within a folder; a glob without '/' is a base name at any depth
    {"*.c", "a.c", true},
    {"*.c", "src/deep/a.c", true},
    {"*.c", "a.h", false},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "aXcYb", false},
    {"src/*.c", "src/a.c", true},
    {"src/*.c", "src/x/a.c", false},
    {"src/*.c", "lib/src/a.c", false},
    {"/src/*.c", "src/a.c", true},
    {"/a.c", "a.c", true},
    {"/a.c", "x/a.c", false},
    // `**` crosses folders, `/**/` is one separator or several folders
    {"src/**.c", "src/x/y/a.c", true},
    {"**", "x/y/z", true},
    {"**/a.c", "a.c", true},
    {"**/a.c", "x/y/a.c", true},
    {"src/**/a.c", "src/a.c", true},
    {"src/**/a.c", "src/x/y/a.c", true},
    {"src/**/a.c", "srcx/a.c", false},
    // `?`
    {"?.c", "a.c", true},
    {"?.c", "ab.c", false},
    {"src/a?c", "src/a/c", false},
    // sets
    {"[abc].c", "b.c", true},
    {"[abc].c", "d.c", false},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[!abc].c", "d.c", true},
    {"[!abc].c", "a.c", false},
    {"[!a-c]x", "Bx", true},
    {"x[!y]z", "x/z", true},  // a negated set takes a '/' too
    {"[]x]y", "]y", true},
    {"[]x]y", "xy", true},
    {"a[/]b", "a[/]b", true},  // a '/' inside makes the brackets literal
    {"[a-c", "a", false},      // unclosed: the glob matches nothing
    {"[a-c", "[a-c", false},
    {"[z-a]", "a", false},
    // escapes
    {"\\*.c", "*.c", true},
    {"\\*.c", "a.c", false},
    {"a\\?", "a?", true},
    {"a\\?", "ab", false},
    {"\\[x\\]", "[x]", true},
    {"\\{a,b\\}", "{a,b}", true},
    {"\\{a,b\\}", "a", false},
    {"a\\", "a\\", true},
    // braces
    {"*.{c,h}", "a.h", true},
    {"*.{c,h}", "x/a.c", true},
    {"*.{c,h}", "a.cpp", false},
    {"{a,{b,{c,d}}}.x", "d.x", true},
    {"{a,{b,{c,d}}}.x", "e.x", false},
    {"{a,b}{1,2}", "b1", true},
    {"{,x}a", "a", true},
    {"{,x}a", "xa", true},
    {"{a}", "{a}", true},  // no comma: the braces are literal
    {"{a}", "a", false},
    {"{}", "{}", true},
    {"{a,b", "{a,b", true},  // unpaired: every brace is literal
    {"{a,b", "a", false},
    {"a}b{", "a}b{", true},
    {"{{a},b}", "{b", true},
    {"{{a},b}", "{a}", true},
    {"{{a},b}", "b", false},
    {Nested(250, "x"), "x", true},
    {Nested(251, "x"), "x", false},  // nested too deep to compile
    // number ranges
    {"{1..3}.c", "2.c", true},
    {"{1..3}.c", "4.c", false},
    {"{1..3}.c", "02.c", false},  // a leading zero never fits
    {"{0..3}", "0", false},
    {"{-3..3}", "-2", true},
    {"{-3..3}", "+2", true},
    {"{-3..3}", "-0", true},
    {"{-3..3}", "-4", false},
    {"{10..20}", "15", true},
    {"{10..20}", "9", false},
    {"{10..20}", "150", false},
    {"a{1..3}b{5..9}", "a2b7", true},
    {"a{1..3}b{5..9}", "a2b4", false},
    {"{1..3}{a,b}", "2a", true},
    {"*{1..3}", "x12", true},  // the star takes as much as it can: "2"
    {"{1..3}*", "1x", true},
    {"{1..3}*", "12x", false},  // the number takes as much as it can: "12"
    {"{a,{-1..3}}", "a", true},
    {"{a,{1..3}}", "a", false},
    {"src/**/{1..3}", "src/2", false},  // the range is checked against the folders' group
    {"{1..4294967301}", "5", true},     // bounds wrap as an int
    {"{1..4294967301}", "6", false},
    {"{1..2147483648}", "5", false},
    // dot files are not special
    {"*", ".hidden", true},
    {"*", "dir/.hidden", true},
    {"*.md", ".md", true},
    {".*", ".gitignore", true},
};

TEST(EditorConfigGlob, AgreesWithLibeditorconfig) {
    TempFolder folder;
    char* real = ::realpath(folder.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    std::free(real);
    for (const auto& c : kCases) {
        const std::string shown = c.glob.size() > 40 ? c.glob.substr(0, 40) + "..." : c.glob;
        EXPECT_EQ(ReferenceMatches(root, c.glob, c.path), c.matches)
            << "libeditorconfig, [" << shown << "] " << c.path;
        EXPECT_EQ(EditorConfigGlob(c.glob).Matches(c.path), c.matches)
            << "[" << shown << "] " << c.path;
    }
}

TEST(EditorConfigGlob, MoreThanSixteenNumberRangesAreLeftUnmatched) {
    std::string glob, path;
    for (int i = 0; i < 16; ++i) {
        glob += "{1..9}_";
        path += "5_";
    }
    EXPECT_TRUE(EditorConfigGlob(glob).Usable());
    EXPECT_TRUE(EditorConfigGlob(glob).Matches(path));
    EXPECT_FALSE(EditorConfigGlob(glob + "{1..9}").Usable());
    EXPECT_FALSE(EditorConfigGlob(glob + "{1..9}").Matches(path + "5"));
}

// A 4,000-byte path: 19 folders of 199 bytes and a name ending in `last`.
std::string LongPath(char last) {
    std::string path;
    for (int i = 0; i < 19; ++i)
        path += std::string(199, 'a' + i % 26) + "/";
    return path + std::string(4000 - path.size() - 1, 'y') + last;
}

struct Pathological {
    std::string glob, path;
    bool matches;
};

std::vector<Pathological> PathologicalCases() {
    std::string manyDoubleStars, starBraces = "x";
    for (int i = 0; i < 40; ++i) {
        manyDoubleStars += "**a";
        starBraces = "{*," + starBraces + "}";
    }
    return {
        {"*?*?*?*?*?*?*?*?*?*?*?*?z", LongPath('z'), true},
        {"*?*?*?*?*?*?*?*?*?*?*?*?z", LongPath('y'), false},
        {Nested(200, "z"), LongPath('z'), false},
        {"**/" + Nested(200, "*z"), LongPath('z'), true},
        {manyDoubleStars + "z", LongPath('y'), false},
        {manyDoubleStars + "**z", LongPath('z'), true},
        {starBraces + "?z", LongPath('y'), false},
        {"**{1..9}{1..9}{1..9}{1..9}{1..9}{1..9}{1..9}{1..9}*", LongPath('y'), false},
    };
}

TEST(EditorConfigGlob, PathologicalGlobsAreMatchedWellWithinABound) {
    for (const auto& c : PathologicalCases()) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(EditorConfigGlob(c.glob).Matches(c.path), c.matches) << c.glob.substr(0, 40);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
            << c.glob.substr(0, 40);
    }
}

TEST(EditorConfigGlob, MatchesOnASmallStack) {
    const auto cases = PathologicalCases();
    std::vector<int> answers(cases.size(), -1);
    std::function<void()> work = [&] {
        for (std::size_t i = 0; i < cases.size(); ++i)
            answers[i] = EditorConfigGlob(cases[i].glob).Matches(cases[i].path);
    };
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void* run) -> void* {
                      (*static_cast<std::function<void()>*>(run))();
                      return nullptr;
                  },
                  &work),
              0);
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
    ::pthread_attr_destroy(&attributes);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].matches ? 1 : 0) << cases[i].glob.substr(0, 40);
}

}  // namespace
