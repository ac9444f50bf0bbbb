// The real vyn-convert rewriting source files whose lines begin inside literals: with --in-place,
// --check and --diff every such line keeps its bytes (indentation and trailing blanks) while the
// code around it is converted; a file whose only changes would lie inside literals does not
// change at all; plain conversion to standard output stays the window's, byte for byte.
#include <gtest/gtest.h>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;

struct Case {
    const char* name;
    const char* before;
    const char* after;  // by --leading-only --to-tabs -w 4 --trim-trailing
};

const Case kCases[] = {
    {"t.sh", "f() {\n    cat <<-\\EOF\n    kept  \nEOF\n    echo x  \n}\n",
     "f() {\n\tcat <<-\\EOF\n    kept  \nEOF\n\techo x\n}\n"},
    {"m.py", "def f():\n    s = f'''\n    kept  \n    '''\n    return s\n",
     "def f():\n\ts = f'''\n    kept  \n    '''\n\treturn s\n"},
    {"a.js", "function f() {\n    return `\n    kept  \n    `;  \n}\n",
     "function f() {\n\treturn `\n    kept  \n    `;  \n}\n"},
    {"a.cpp", "int f() {\n    const char* s = R\"(\n    kept  \n    )\";\n    return 0;\n}\n",
     "int f() {\n\tconst char* s = R\"(\n    kept  \n    )\";\n\treturn 0;\n}\n"},
    {"a.go", "func f() string {\n    return `\n    kept  \n`\n}\n",
     "func f() string {\n\treturn `\n    kept  \n`\n}\n"},
    {"a.rs", "fn f() -> &'static str {\n    r#\"\n    kept  \n    \"#\n}\n",
     "fn f() -> &'static str {\n\tr#\"\n    kept  \n    \"#\n}\n"},
    {"a.rb", "def f\n    <<~EOS\n    kept  \n    EOS\nend\n",
     "def f\n\t<<~EOS\n    kept  \n    EOS\nend\n"},
    {"a.pl", "sub f {\n    print <<EOT;\n    kept  \nEOT\n    1;\n}\n",
     "sub f {\n\tprint <<EOT;\n    kept  \nEOT\n\t1;\n}\n"},
    {"a.c", "#define S \"a\\\n    kept  \\\n\"\nint x;\n    int y;  \n",
     "#define S \"a\\\n    kept  \\\n\"\nint x;\n\tint y;\n"},
    // Blanks between a backslash and the line end join the lines all the same.
    {"c.c", "#define S \"a\\ \n    kept  \\\n\"\n    int y;  \n",
     "#define S \"a\\\n    kept  \\\n\"\n\tint y;\n"},
    // A raw string with a prefix, beside a string ending in R.
    {"b.cpp", "auto e = \"ERROR\";\nauto s = u8R\"x(\n    kept  \n)x\";\n    int y;  \n",
     "auto e = \"ERROR\";\nauto s = u8R\"x(\n    kept  \n)x\";\n\tint y;\n"},
    // The quote two continued lines up; a continued macro without one is code.
    {"b.c", "#define S \"a\\\n\\\n    kept  \\\n\"\n#define M(x) \\\n    do { x; } while (0)\n",
     "#define S \"a\\\n\\\n    kept  \\\n\"\n#define M(x) \\\n\tdo { x; } while (0)\n"},
};

// In place, every language at once, and each file checked clean afterwards.
TEST(ConvertLiterals, InPlaceKeepsEveryLineThatBeginsInsideALiteral) {
    TempFolder tree;
    for (const Case& c : kCases)
        WriteFile(tree / c.name, c.before);
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    const std::vector<std::string> rules = {"--leading-only", "--to-tabs", "-w", "4",
                                            "--trim-trailing"};
    std::vector<std::string> inPlace = rules;
    inPlace.insert(inPlace.begin(), {"-i", "--verbose"});
    inPlace.push_back(".");
    const ProcessResult run = RunProcess(kProgram, inPlace, setup);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const Case& c : kCases)
        EXPECT_EQ(ReadFile(tree / c.name), c.after) << c.name;
    EXPECT_NE(run.err.find("./t.sh: 1 line inside shell literals left as they are"),
              std::string::npos)
        << run.err;
    std::vector<std::string> check = rules;
    check.insert(check.begin(), "--check");
    check.push_back(".");
    const ProcessResult again = RunProcess(kProgram, check, setup);
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
}

// --check and --diff see only the code lines; a file whose changes would all lie inside a
// literal is not listed; standard output is the window's conversion, literals and all.
TEST(ConvertLiterals, CheckAndDiffListOnlyCodeLinesAndStandardOutputStaysTheWindows) {
    TempFolder tree;
    const std::string onlyInside = "x = '''\n\tkept\n'''\n";
    WriteFile(tree / "inside.py", onlyInside);
    WriteFile(tree / "t.sh", kCases[0].before);
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    const ProcessResult check = RunProcess(
        kProgram, {"--check", "--format=gcc", "--to-spaces", "-w", "4", "--trim-trailing", "."},
        setup);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out, "./t.sh:5:11: warning: trailing whitespace [trailing]\n");
    const ProcessResult diff =
        RunProcess(kProgram, {"--diff", "--leading-only", "--to-tabs", "-w", "4", "t.sh"}, setup);
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    EXPECT_EQ(diff.out.find("-    kept"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("+\techo x"), std::string::npos) << diff.out;
    const ProcessResult out = RunProcess(kProgram, {"--to-spaces", "-w", "4", "inside.py"}, setup);
    EXPECT_EQ(out.out, "x = '''\n    kept\n'''\n");
}

// A source file too large to parse that may hold a literal spanning lines (here raw strings) is
// left alone rather than converted with its literals unknown, and --verbose says so; one whose
// bytes cannot hold such a literal is converted without a parse, as is any text file.
TEST(ConvertLiterals, ASourceFileTooLargeToParseIsLeftAlone) {
    TempFolder tree;
    std::string raw, plain;
    while (raw.size() <= (16u << 20)) {
        raw += "\tconst char* s = R\"(x)\";\n";
        plain += "\tint x;\n";
    }
    WriteFile(tree / "big.c", raw);
    WriteFile(tree / "plain.c", plain);
    WriteFile(tree / "big.txt", raw);
    // The one raw string far past the first piece a large file is looked at in.
    std::string late;
    while (late.size() <= (20u << 20))
        late += "\tint x;\n";
    WriteFile(tree / "late.c", late + "const char* s = R\"(\n\tx)\";\n");
    ProcessSetup setup;
    setup.workingFolder = tree.path();
    const ProcessResult run = RunProcess(
        kProgram, {"--check", "--verbose", "big.c", "plain.c", "big.txt", "late.c"}, setup);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "plain.c\nbig.txt\n");
    for (const char* name : {"big.c", "late.c"})
        EXPECT_NE(run.err.find(std::string(name) +
                               ": a c file over 16 MiB, too large to find its literals in"),
                  std::string::npos)
            << run.err;
}

}  // namespace
