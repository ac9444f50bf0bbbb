// The .editorconfig reader against libeditorconfig, which stays the reference: every setting of
// every file, in libeditorconfig's order, over a table of files that probe its line reader
// (pieces of long lines, NUL bytes, a byte order mark, CR line ends, comments, `:`, lengths, `[]`,
// the values it fills in) and over trees made from a fixed seed (nested folders, several
// .editorconfig files, root = true at some levels, globs of every kind, case variations, bad
// lines). The one answer that differs on purpose: a bad file above a root = true is not read, so
// it is no error. Each named line must set the key it is named for.
#include <editorconfig/editorconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/EditorConfigResolver.h"
#include "support/CliTestSupport.h"

using namespace cli;
using namespace clitest;
using namespace std::string_literals;

namespace {

// libeditorconfig's answer for one file. status is what editorconfig_parse returned, errorFile is
// filled only when status is not 0, and settings keep the library's order.
struct Reference {
    int status = 0;
    std::string errorFile;
    std::vector<std::pair<std::string, std::string>> settings;
};

// Runs libeditorconfig on `full` and copies each name and value into strings before the handle is
// destroyed. When the parse fails, no settings are collected.
Reference ReferenceResolve(const std::string& full) {
    Reference reference;
    editorconfig_handle handle = editorconfig_handle_init();
    reference.status = editorconfig_parse(full.c_str(), handle);
    if (reference.status != 0) {
        const char* file = editorconfig_handle_get_err_file(handle);
        // A null error file becomes an empty string.
        reference.errorFile = file ? file : "";
    }
    for (int i = 0; reference.status == 0 && i < editorconfig_handle_get_name_value_count(handle);
         ++i) {
        const char *name = nullptr, *value = nullptr;
        editorconfig_handle_get_name_value(handle, i, &name, &value);
        reference.settings.emplace_back(name, value);
    }
    editorconfig_handle_destroy(handle);
    return reference;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Each named line of `resolved` must set the key named: its text, lowered, starts with the key.
void ExpectOriginsSetTheirKeys(const ResolvedSettings& resolved) {
    // An origin reads "path:line". Settings with an empty origin have no line to check and are
    // passed over.
    for (const auto& setting : resolved.settings) {
        if (setting.origin.empty())
            continue;
        // rfind, so a ':' inside the path itself still leaves the number after the last colon.
        const auto colon = setting.origin.rfind(':');
        const std::vector<std::string> lines = Lines(ReadFile(setting.origin.substr(0, colon)));
        const std::size_t number = std::stoul(setting.origin.substr(colon + 1));
        ASSERT_LE(number, lines.size()) << setting.origin;
        std::string line = lines[number - 1];
        // Leading spaces and tabs are stripped, since indented settings such as "\tkey5\t=\tv5"
        // are allowed.
        line.erase(0, line.find_first_not_of(" \t"));
        // Keys come back lowered, so the line is lowered too: "Indent_Style = SPACE" becomes
        // "indent_style = space", which starts with "indent_style".
        for (char& c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only a prefix is compared, because separators, values and comments follow the key.
        EXPECT_EQ(line.compare(0, setting.key.size(), setting.key), 0)
            << setting.origin << " is named for " << setting.key;
    }
}

// Compares the two answers for `full`; false where they differ.
bool SameAsReference(EditorConfigResolver& resolver, const std::string& full) {
    // Both readers are asked about the same full path. The resolver's own answer is checked only
    // in the ways libeditorconfig can confirm.
    const Reference reference = ReferenceResolve(full);
    const ResolvedSettings ours = resolver.Resolve(full);
    if (reference.status != 0) {
        const std::string expected = reference.status > 0 ? ShownPath(reference.errorFile) +
                                                                ": cannot be parsed at line " +
                                                                std::to_string(reference.status)
                                                          : "";
        EXPECT_EQ(ours.error, expected) << full;
        return ours.error == expected;
    }
    EXPECT_EQ(ours.error, "") << full;
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& setting : ours.settings)
        settings.emplace_back(setting.key, setting.value);
    // Keys and values are compared in order; origins are checked separately below.
    EXPECT_EQ(settings, reference.settings) << full;
    ExpectOriginsSetTheirKeys(ours);
    return settings == reference.settings && ours.error.empty();
}

TEST(EditorConfigResolver, ReadsEachFileAsLibeditorconfigDoes) {
    // Each pair is one value at a length limit and one a byte past it, for values, keys and
    // section names.
    const std::string longValue(4096, 'v'), tooLongValue(4097, 'v');
    const std::string longKey(1024, 'k'), tooLongKey(1025, 'k');
    const std::string longSection(4096, 'x'), tooLongSection(4097, 'x');
    // configs maps a folder below the tree ("" is the tree itself) to its .editorconfig text. A
    // key that contains ".editorconfig" makes a folder of that name instead.
    const struct {
        const char* what;
        std::map<std::string, std::string> configs;  // folder below the tree -> .editorconfig
    } cases[] = {
        {"a line longer than the reader's piece goes on as a line of its own",
         {{"", "root = true\n[*]\nkey = " + std::string(4993, 'v') + "a.c]\nnext=1\n"}}},
        {"the rest of a long line can be a setting",
         {{"", "root = true\n[*]\n" + std::string(4999, ' ') + "rest = 1\nindent_size = 2\n"}}},
        {"the rest of a long line can be a bad line",
         {{"", "root = true\n[*]\nkey = " + std::string(5100, 'v') + "\n"}}},
        {"a NUL byte ends the line",
         {{"", "root = true\n[*]\nkey = va\0lue\nk\0ey2\nother = 1\n"s}}},
        {"a byte order mark", {{"", "\xEF\xBB\xBFroot = true\n[*]\nindent_style = space\n"}}},
        {"a byte order mark after the first line is text",
         {{"", "root = true\n\xEF\xBB\xBF[*]\nindent_style = space\n"}}},
        {"CR LF line ends", {{"", "root = true\r\n[*]\r\nindent_style = Tab\r\n"}}},
        {"CR line ends make one line", {{"", "root = true\r[*]\rindent_style = tab\r"}}},
        {"comments, and values that hold ; and #",
         {{"",
           "; top\n# top\nroot = true ; yes\n[*] # all\nkey1 = value ; note\nkey2 = value # note\n"
           "key3 = a;b#c\nkey4 = #lead\n  ; indented\n\tkey5\t=\tv5\t\n"}}},
        {"a colon separates too, and = comes first",
         {{"", "root = true\n[*]\nkey1: v1\nkey2 = a:b\nkey3: a=b\nkey4 ;= x : y\n"}}},
        {"a line without = or : is an error, the first one counts",
         {{"", "root = true\n[*]\nindent_style = tab\njust words\nmore words\n"}}},
        {"a section line without ] is an error", {{"", "root = true\n[*.c\nkey = 1\n"}}},
        {"a section name ends at the last ] before a comment",
         {{"", "root = true\n[a.c]x] ; c]\nkey = 1\n[*.c] junk\nkey2 = 2\n"}}},
        {"empty keys and values", {{"", "root = true\n[*]\n= nothing\nkey =\n  key2 :  \n"}}},
        {"lengths at and past the limits",
         {{"", "root = true\n[*]\n" + longKey + " = 1\n" + tooLongKey + " = 2\nk1 = " + longValue +
                   "\nk2 = " + tooLongValue + "\n[" + longSection + "]\nk3 = 3\n[" +
                   tooLongSection + "]\nk4 = 4\n"}}},
        {"names are lowered, and the values of the properties that take words",
         {{"",
           "root = true\n[*]\nIndent_Style = SPACE\nINDENT_SIZE = Tab\nTab_Width = 3\n"
           "End_Of_Line = CRLF\nCharset = UTF-8\nInsert_Final_Newline = TRUE\n"
           "Trim_Trailing_Whitespace = False\nMax_Line_Length = OFF\nOther = MiXeD\n"}}},
        {"indent_style = tab fills in indent_size",
         {{"", "root = true\n[*]\nindent_style = tab\n"}}},
        {"indent_size = tab takes tab_width",
         {{"", "root = true\n[*]\nindent_size = tab\ntab_width = 6\n"}}},
        {"indent_size fills in tab_width", {{"", "root = true\n[*]\nindent_size = 3\n"}}},
        {"unset is a value like another",
         {{"",
           "root = true\n[*]\nindent_size = 2\n[*.c]\nindent_size = unset\ncharset = UNSET\n"}}},
        {"root = true in any case, and only in the preamble",
         {{"", "root = true\n[*]\nindent_size = 2\n"},
          {"sub", "ROOT = TRUE\n[*]\nroot = true\nindent_style = space\n"}}},
        {"root = true under [] drops what came before",
         {{"", "root = true\n[*]\nindent_size = 2\n"},
          {"sub", "[*]\nindent_style = tab\n[]\nroot = true\n[*.py]\ntab_width = 7\n"}}},
        {"root = false and root = yes do not stop",
         {{"", "root = true\n[*]\nindent_size = 2\n"},
          {"sub", "root = false\n[*]\nindent_style = tab\n"},
          {"x/y", "root = yes\n[*]\ntab_width = 4\n"}}},
        {"a later section and a nearer file win, in the order first set",
         {{"", "root = true\n[*]\nb = 1\na = 1\n[*.py]\nb = 2\n"},
          {"sub", "[*]\nc = 3\na = 3\n[b.*]\nb = 4\n"}}},
        {"a bad file below the root", {{"", "root = true\n[*]\na = 1\n"}, {"sub", "[*]\nbad\n"}}},
        {"a folder named .editorconfig is passed over",
         {{"", "root = true\n[*]\na = 1\n"}, {"sub/.editorconfig", ""}}},
    };
    // Four files at three depths, so each case is seen from the tree, from sub/ and from x/y/,
    // which has no file of its own in most cases.
    const std::vector<std::string> files = {"a.c", "sub/b.py", "x/y/Makefile", "sub/a.c"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tree;
        // sub/ and x/y/ always exist, so every listed file has a folder, whatever the case writes.
        MakeFolders(tree.path(), "sub/");
        MakeFolders(tree.path(), "x/y/");
        for (const auto& [folder, text] : c.configs) {
            const std::string at = folder.empty() ? tree.path() : tree / folder;
            MakeFolders(tree.path(), folder + "/");
            if (folder.find(".editorconfig") == std::string::npos)
                WriteFile(at + "/.editorconfig", text);
        }
        // One resolver serves all four files, so anything it keeps between calls is exercised too.
        EditorConfigResolver resolver;
        for (const auto& file : files)
            SameAsReference(resolver, RealPath(tree.path()) + "/" + file);
    }
}

// A folder named through a link, or with `.` and `..`, is the folder it leads to: its own
// .editorconfig files count, and its globs match the path they see.
TEST(EditorConfigResolver, AFolderReachedThroughALinkIsTheFolderItLeadsTo) {
    TempFolder tree;
    MakeFolders(tree.path(), "real/sub/");
    MakeFolders(tree.path(), "other/");
    WriteFile(tree / ".editorconfig", "root = true\n[real/**]\nindent_size = 2\n");
    WriteFile(tree / "real/sub/.editorconfig", "[*.c]\nindent_style = tab\n");
    // The link is relative to the tree: tree/link leads to tree/real/sub.
    ASSERT_EQ(::symlink("real/sub", (tree / "link").c_str()), 0);
    const std::string real = RealPath(tree / "real/sub") + "/a.c";
    EditorConfigResolver resolver;
    const auto expected = ReferenceResolve(real).settings;
    // Three settings show that both .editorconfig files took part before the other spellings are
    // compared.
    ASSERT_EQ(expected.size(), 3u);
    for (const std::string& named : {tree / "link/a.c", tree / "other/../real/sub/a.c",
                                     tree / "real/./sub/a.c", tree / "link/../sub/a.c"}) {
        SCOPED_TRACE(named);
        const ResolvedSettings ours = resolver.Resolve(named);
        std::vector<std::pair<std::string, std::string>> settings;
        for (const auto& setting : ours.settings)
            settings.emplace_back(setting.key, setting.value);
        // A ".." after a link climbs from where the link leads (real/sub up to real), not back to
        // the tree. So the expected answer is that of the folder the system resolves "link/.." to.
        if (named.find("link/../") != std::string::npos)
            EXPECT_EQ(settings, ReferenceResolve(RealPath(tree / "link/..") + "/sub/a.c").settings);
        else
            EXPECT_EQ(settings, expected);
    }
}

// A pipe named .editorconfig is passed over, where libeditorconfig would wait for a writer.
TEST(EditorConfigResolver, APipeNamedEditorconfigIsPassedOver) {
    TempFolder tree;
    MakeFolders(tree.path(), "sub/");
    WriteFile(tree / ".editorconfig", "root = true\n[*]\nindent_style = tab\n");
    // A FIFO stands where sub/.editorconfig would be. Opening it to read would block until a
    // writer came, so only the tree's own file can give the setting.
    ASSERT_EQ(::mkfifo((tree / "sub/.editorconfig").c_str(), 0600), 0);
    EditorConfigResolver resolver;
    const ResolvedSettings resolved = resolver.Resolve(tree / "sub/a.c");
    EXPECT_EQ(resolved.error, "");
    // Find gives nullptr for a key that is not set, so this must hold before the value is read.
    ASSERT_NE(resolved.Find("indent_style"), nullptr);
    EXPECT_EQ(resolved.Find("indent_style")->value, "tab");
}

// A file far larger than any project's settings (here a sparse one, as a shared folder could hold
// at terabytes) is an error for the files below it, and is not read into memory whole.
TEST(EditorConfigResolver, AnEditorconfigTooLargeIsAnErrorForTheFilesBelowIt) {
    TempFolder tree;
    MakeFolders(tree.path(), "sub/");
    WriteFile(tree / ".editorconfig", "root = true\n[*]\nindent_style = tab\n");
    WriteFile(tree / "sub/.editorconfig", "[*]\nindent_size = 2\n");
    // This extends the file to (16 << 20) + 1 = 16,777,217 bytes, one past 16 MiB, as a sparse
    // file that takes no disk for the added bytes.
    ASSERT_EQ(::truncate((tree / "sub/.editorconfig").c_str(), (16 << 20) + 1), 0);
    EditorConfigResolver resolver;
    EXPECT_EQ(
        resolver.Resolve(tree / "sub/a.c").error,
        tree / "sub/.editorconfig" + ": is larger than 16 MiB, too large for an .editorconfig");
    // a.c in the tree does not have sub/ on its way up, so the oversized file is not its error.
    const ResolvedSettings above = resolver.Resolve(tree / "a.c");
    EXPECT_EQ(above.error, "");
    ASSERT_NE(above.Find("indent_style"), nullptr);
}

// A tree of folders with .editorconfig files in some, made from `random`.
class TreeMaker {
  public:
    // Keeps a reference to the caller's engine, so successive trees continue one sequence. The
    // engine must outlive the maker.
    explicit TreeMaker(std::mt19937& random) : random_(random) {}

    // root marks a file that has a root line. badLine is the 1-based line of "a bad line", or 0
    // when the file has none.
    struct Config {
        bool root = false;
        std::size_t badLine = 0;
    };
    std::map<std::string, Config> configs;  // by folder below the tree ("" for the tree)
    std::vector<std::string> files;         // below the tree

    // Builds `top` as depth 0, which always gets an .editorconfig with a root line.
    void Make(const std::string& top) { AddFolder(top, "", 0); }

  private:
    // Picks by modulo over the list's size; the list must not be empty.
    template <typename List>
    const auto& Pick(const List& list) {
        return list[random_() % std::size(list)];
    }
    // True for about `percent` out of 100 draws.
    bool Chance(unsigned percent) { return random_() % 100 < percent; }

    // A folder part followed by a name part, such as "x{1..3}/" + "b{0..1}.c". "" makes up 3 of
    // the 12 folder parts, so about a quarter of the globs have no folder.
    std::string Glob() {
        static const char* const kFolders[] = {
            "", "", "", "/", "src/", "**/", "a/**/", "/A/", "x{1..3}/", "{src,Src}/", "*/", "a/"};
        static const char* const kNames[] = {
            "*",          "**",      "*.c",        "*.{c,h}",      "{a,b}.c",
            "x{1..3}.py", "[abc].c", "[!x]*",      "?.c",          "*.C",
            "Makefile",   "[a-c]*",  "{1..13}.c",  "b{1..3}.c",    "*.{py,md,txt}",
            "a.c",        "**.py",   "[!a-c].*",   "{a,{b,x2}}.*", "*/*",
            "A.C",        ".*",      "{-1..+2}.c", "b{0..1}.c"};
        return std::string(Pick(kFolders)) + Pick(kNames);
    }

    // Keys come in mixed case and include "root" outside the preamble. About one line in ten is
    // indented and about one in ten gets a trailing ";" or "#" comment.
    std::string Setting() {
        static const char* const kKeys[] = {"indent_style",
                                            "indent_size",
                                            "tab_width",
                                            "end_of_line",
                                            "charset",
                                            "insert_final_newline",
                                            "trim_trailing_whitespace",
                                            "max_line_length",
                                            "Indent_Style",
                                            "INDENT_SIZE",
                                            "Tab_Width",
                                            "custom_Key",
                                            "root"};
        static const char* const kValues[] = {"space", "tab",   "Tab",    "2",    "4",
                                              "8",     "unset", "LF",     "crlf", "true",
                                              "FALSE", "utf-8", "latin1", "off",  "Mixed Value"};
        static const char* const kSeparators[] = {" = ", "=", " =", ": ", "\t=\t"};
        std::string line =
            std::string(Chance(10) ? "  " : "") + Pick(kKeys) + Pick(kSeparators) + Pick(kValues);
        if (Chance(10))
            line += Chance(50) ? " ; note" : " # note";
        return line;
    }

    // Picking the same child name twice reuses a folder: mkdir then fails and its result is
    // ignored. A second .editorconfig overwrites both the file and its entry in configs, so the
    // two stay in step.
    void AddFolder(const std::string& top, const std::string& below, int depth) {
        static const char* const kFolderNames[] = {"a",  "A",  "b",  "src", "Src",
                                                   "x1", "x2", "x3", "sp[e"};
        static const char* const kRootLines[] = {"root = true", "ROOT=TRUE", "root = True ; top"};
        static const char* const kFileNames[] = {"a.c",      "b.h",   "A.C", "x2.py",   "Makefile",
                                                 "main.cpp", "1.txt", "abc", ".hidden", "x.md",
                                                 "13.c",     "b1.c",  "c.C", "b0.c"};
        const std::string folder = below.empty() ? top : top + "/" + below;
        ::mkdir(folder.c_str(), 0755);
        if (below.empty() || Chance(50)) {
            Config config;
            // The top is always root, so every file has a root = true on its way up and the
            // resolver never reads above the tree.
            config.root = below.empty() || Chance(25);
            std::vector<std::string> lines;
            if (config.root)
                lines.push_back(Pick(kRootLines));
            else if (Chance(20))
                lines.push_back("root = false");
            // One to four sections, each with one to four settings.
            const int sections = 1 + static_cast<int>(random_() % 4);
            for (int s = 0; s < sections; ++s) {
                if (Chance(30))
                    lines.emplace_back(Chance(50) ? "" : "# a comment");
                lines.push_back("[" + Glob() + "]");
                const int settings = 1 + static_cast<int>(random_() % 4);
                for (int i = 0; i < settings; ++i)
                    lines.push_back(Setting());
            }
            if (Chance(4)) {
                // The insert position runs from 1 to lines.size(), so the bad line never comes
                // before the first line but can be the last.
                lines.insert(lines.begin() + 1 + random_() % lines.size(), "a bad line");
                // Records the 1-based number of the first "a bad line". Only one is inserted, and
                // no generated setting has that text.
                for (std::size_t i = 0; i < lines.size(); ++i)
                    if (lines[i] == "a bad line" && !config.badLine)
                        config.badLine = i + 1;
            }
            std::string text;
            for (const auto& line : lines)
                text += line + "\n";
            WriteFile(folder + "/.editorconfig", text);
            configs[below] = config;
        }
        // Six names per folder; repeats are possible and are simply compared again.
        for (int i = 0; i < 6; ++i)
            files.push_back((below.empty() ? "" : below + "/") + Pick(kFileNames));
        // Children are made only below depth 3, so folders reach three levels under `top`, with 0
        // to 2 children each.
        if (depth < 3) {
            const int children = static_cast<int>(random_() % 3);
            for (int i = 0; i < children; ++i)
                AddFolder(top, (below.empty() ? "" : below + "/") + Pick(kFolderNames), depth + 1);
        }
    }

    std::mt19937& random_;
};

TEST(EditorConfigResolver, AgreesWithLibeditorconfigOnTreesFromAFixedSeed) {
    // A fixed seed makes the same trees on every run.
    std::mt19937 random(20261214);
    std::size_t compared = 0, differing = 0, errors = 0, badAboveRoot = 0;
    // Stops after five differing files, so a broken build does not print every tree.
    for (int t = 0; t < 150 && differing < 5; ++t) {
        TempFolder folder;
        const std::string top = RealPath(folder.path()) + "/tree";
        TreeMaker maker(random);
        maker.Make(top);
        EditorConfigResolver resolver;
        for (const auto& file : maker.files) {
            // The nearest root above the file, the outermost bad file on the way to it, and the
            // outermost bad file of all, which libeditorconfig reports.
            std::string at =
                file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
            std::string badBelowRoot, badOfAll;
            std::size_t badLine = 0;
            bool pastRoot = false;
            for (;;) {
                const auto config = maker.configs.find(at);
                const std::string path = top + (at.empty() ? "" : "/" + at) + "/.editorconfig";
                if (config != maker.configs.end() && config->second.badLine) {
                    badOfAll = path;
                    if (!pastRoot) {
                        badBelowRoot = path;
                        badLine = config->second.badLine;
                    }
                }
                pastRoot = pastRoot || (config != maker.configs.end() && config->second.root);
                if (at.empty())
                    break;
                // Moves to the parent folder; a path with no '/' climbs to the tree.
                at = at.rfind('/') == std::string::npos ? "" : at.substr(0, at.rfind('/'));
            }
            const std::string full = top + "/" + file;
            const Reference reference = ReferenceResolve(full);
            ++compared;
            // These differ only when a bad file lies above the nearest root. In that case the
            // resolver must give the bad file below the root, or no error.
            if (badOfAll != badBelowRoot) {
                // libeditorconfig reads on past the root and stops at a bad file there.
                ++badAboveRoot;
                EXPECT_EQ(reference.errorFile, badOfAll);
                EXPECT_EQ(resolver.Resolve(full).error, badBelowRoot.empty()
                                                            ? ""
                                                            : ShownPath(badBelowRoot) +
                                                                  ": cannot be parsed at line " +
                                                                  std::to_string(badLine))
                    << full;
                continue;
            }
            // Counts parse errors among the files where both readers should agree.
            errors += reference.status > 0;
            // Checks the maker's own bookkeeping against libeditorconfig: the same file, and its
            // line as the status (0 and "" when there is none).
            EXPECT_EQ(reference.errorFile, badBelowRoot);
            EXPECT_EQ(reference.status, static_cast<int>(badLine));
            // On a difference, every .editorconfig of the tree is printed to show what was
            // compared.
            if (!SameAsReference(resolver, full)) {
                ++differing;
                for (const auto& [below, config] : maker.configs)
                    ADD_FAILURE() << top << "/" << below << "/.editorconfig:\n"
                                  << ReadFile(top + (below.empty() ? "" : "/" + below) +
                                              "/.editorconfig");
            }
        }
    }
    // The counts go into the test report, which shows how much the trees covered.
    RecordProperty("files", static_cast<int>(compared));
    RecordProperty("errors", static_cast<int>(errors));
    RecordProperty("badAboveRoot", static_cast<int>(badAboveRoot));
    EXPECT_EQ(differing, 0u);
    // The trees hold enough of each kind of answer for the comparison to mean something.
    EXPECT_GT(compared, 2000u);
    // Enough parse errors, and at least one bad file above a root, so that both error paths were
    // compared.
    EXPECT_GT(errors, 10u);
    EXPECT_GT(badAboveRoot, 0u);
}

}  // namespace
