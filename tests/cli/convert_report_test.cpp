// Every name the real vyn-convert prints, in every output, for one table of hostile names: the
// rows of --check in each format (names, -z, gcc, github, json), the file headers of --diff as
// git apply and patch -p1 read them, the messages and the summary on standard error, and the
// command the summary suggests, run by a shell. No output lets a control byte through raw, and
// each gives the exact name back: a shell reads the quoted words, a JSON parser the rows, the
// two patch tools the diff. Then the suggested command under --editorconfig keeps every option
// given, so that it makes the change --check asked for.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/CliTestSupport.h"

using namespace clitest;

namespace {

const std::string kProgram = VYN_CONVERT_PATH;
const std::string kText = "\tx\n";             // one line that changes under the defaults
const std::string kConverted = "        x\n";  // what -i makes of it

struct HostileName {
    std::string name;
    bool rowAsIs;  // written as it is in names and gcc rows (no control byte, valid UTF-8)
};

const HostileName kNames[] = {
    {"sp ace.c", true},
    {"tab\there.c", false},
    {"line\nfeed.c", false},
    {"car\rriage.c", false},
    {"per%cent.c", true},
    {"a::b.c", true},
    {"com,ma.c", true},
    {"it's.c", true},
    {"dq\"uote.c", true},
    {"back\\slash.c", true},
    {"-dash.c", true},
    {"bad\xff.c", false},
    {"esc\x1b[31m.c", false},
    {"a\n::error file=evil.c,line=1::INJECTED", false},
    {"ends in a line feed\n", false},
};

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

std::string Program(const std::string& name) {
    const std::string path = FindProgram(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed (scripts/install-deps.sh)";
    return path;
}

ProcessResult RunIn(const std::string& folder, const std::string& program,
                    const std::vector<std::string>& arguments, const std::string& input = "") {
    ProcessSetup setup;
    setup.workingFolder = folder;
    setup.input = input;
    return RunProcess(program, arguments, setup);
}

// Exactly `lines` lines, and no other byte below 0x20 nor DEL: nothing a terminal or a CI log
// would act on, and no line of its own that starts a workflow command.
void ExpectCleanLines(const std::string& text, std::size_t lines) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(lines)) << text;
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7f;
    })) << text;
    EXPECT_EQ(text.find("\n::error"), std::string::npos) << text;
}

// The words as bash reads them (its $'...' is POSIX.1-2024; /bin/sh may be older).
std::vector<std::string> ShellReads(const std::vector<std::string>& words) {
    std::string script = "printf '%s\\0'";
    for (const auto& word : words)
        script += " " + word;
    const std::string read = RunProcess(Program("bash"), {"-c", script}).out;
    std::vector<std::string> split;
    for (std::size_t start = 0; start < read.size();) {
        const std::size_t end = read.find('\0', start);
        split.push_back(read.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

// The lines of `text`, each without its line feed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    if (dir)
        ::closedir(dir);
    return names;
}

// Reads the JSON rows strictly (UTF-8, no raw control characters) and writes back each name's
// bytes, ending in a zero byte: "path_bytes" when present (and only for a name that is not
// UTF-8), else "path".
const char kJsonRowsToNames[] = R"(
import base64, json, sys
for line in sys.stdin.buffer.read().split(b'\n')[:-1]:
    row = json.loads(line.decode('utf-8'))
    if 'path_bytes' in row:
        name = base64.b64decode(row['path_bytes'], validate=True)
        try:
            name.decode('utf-8')
            sys.exit('path_bytes given for a UTF-8 name')
        except UnicodeDecodeError:
            pass
        assert row['path'] == name.decode('utf-8', 'replace'), row
    else:
        name = row['path'].encode('utf-8')
    assert (row['line'], row['column'], row['kind']) == (1, 1, 'indent'), row
    sys.stdout.buffer.write(name + b'\0')
)";

// All the names at once, in every output, each row checked against its name.
TEST(ConvertReportTest, EveryOutputQuotesEveryHostileNameAndGivesItBack) {
    const std::string python = Program("python3"), git = Program("git"), patch = Program("patch");
    TempFolder work;
    std::vector<std::string> names, gone;
    for (const auto& hostile : kNames) {
        WriteFile(work / hostile.name, kText);
        names.push_back(hostile.name);
        gone.push_back(hostile.name + "~");
    }
    const auto run = [&](std::vector<std::string> arguments,
                         const std::vector<std::string>& files) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), files.begin(), files.end());
        return RunIn(work.path(), kProgram, arguments);
    };
    const std::size_t count = names.size();

    // --check, names: each name as it is, or quoted as a shell reads it back; -z raw.
    const auto listed = run({"--check"}, names);
    EXPECT_EQ(listed.exitCode, 1);
    ExpectCleanLines(listed.out, count);
    const std::vector<std::string> rows = Lines(listed.out);
    ASSERT_EQ(rows.size(), count) << listed.out;
    std::vector<std::string> quotedRows, quotedNames;
    for (std::size_t i = 0; i < count; ++i) {
        if (kNames[i].rowAsIs) {
            EXPECT_EQ(rows[i], names[i]);
        } else {
            quotedRows.push_back(rows[i]);
            quotedNames.push_back(names[i]);
        }
    }
    EXPECT_EQ(ShellReads(quotedRows), quotedNames) << listed.out;
    std::string zeroEnded;
    for (const auto& name : names)
        zeroEnded += name + '\0';
    EXPECT_EQ(run({"--check", "-z"}, names).out, zeroEnded);

    // gcc: the same name as the names row.
    const auto gcc = run({"--check", "--format=gcc"}, names);
    ExpectCleanLines(gcc.out, count);
    const std::vector<std::string> gccRows = Lines(gcc.out);
    ASSERT_EQ(gccRows.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(gccRows[i], rows[i] + ":1:1: warning: tab in indentation [indent]");

    // github: one line each; the file property holds no ':' or ',' and decodes to the name.
    const auto github = run({"--check", "--format=github"}, names);
    ExpectCleanLines(github.out, count);
    const std::vector<std::string> githubRows = Lines(github.out);
    ASSERT_EQ(githubRows.size(), count);
    const std::string head = "::warning file=", tail = ",line=1,col=1::tab in indentation";
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(::testing::PrintToString(names[i]));
        const std::string& row = githubRows[i];
        ASSERT_EQ(row.rfind(head, 0), 0u) << row;
        ASSERT_GE(row.size(), head.size() + tail.size());
        EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
        const std::string file = row.substr(head.size(), row.size() - head.size() - tail.size());
        EXPECT_EQ(file.find_first_of(":,"), std::string::npos) << file;
        EXPECT_EQ(PercentDecoded(file), names[i]);
    }

    // json: valid UTF-8 JSON rows that give the bytes back.
    const auto json = run({"--check", "--format=json"}, names);
    ExpectCleanLines(json.out, count);
    ProcessSetup jsonOnInput;
    jsonOnInput.input = json.out;
    const auto parsed = RunProcess(python, {"-c", kJsonRowsToNames}, jsonOnInput);
    EXPECT_EQ(parsed.exitCode, 0) << json.out << parsed.err;
    EXPECT_EQ(parsed.out, zeroEnded) << json.out;

    // Standard error: a message for each missing file, one line each, the name read back.
    const auto missing = run({"--check"}, gone);
    EXPECT_EQ(missing.exitCode, 2);
    ExpectCleanLines(missing.err, count);
    const std::vector<std::string> messages = Lines(missing.err);
    ASSERT_EQ(messages.size(), count);
    const std::string prefix = "vyn-convert: ", reason = ": No such file or directory";
    std::vector<std::string> quoted;
    for (const auto& message : messages) {
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        ASSERT_GE(message.size(), prefix.size() + reason.size());
        EXPECT_EQ(message.substr(message.size() - reason.size()), reason);
        quoted.push_back(
            message.substr(prefix.size(), message.size() - prefix.size() - reason.size()));
    }
    EXPECT_EQ(ShellReads(quoted), gone);

    // --diff: git apply and patch -p1 each change exactly those files, as -i would.
    const auto diff = run({"--diff"}, names);
    EXPECT_EQ(diff.exitCode, 1);
    const std::vector<std::vector<std::string>> tools = {{git, "apply"}, {patch, "-p1"}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool[0]);
        TempFolder copy;
        for (const auto& name : names)
            WriteFile(copy / name, kText);
        const auto applied = RunIn(copy.path(), tool[0], {tool[1]}, diff.out);
        EXPECT_EQ(applied.exitCode, 0) << applied.out << applied.err << diff.out;
        for (const auto& name : names)
            EXPECT_EQ(ReadFile(copy / name), kConverted) << ::testing::PrintToString(name);
        EXPECT_EQ(Listing(copy.path()), std::set<std::string>(names.begin(), names.end()));
    }

    // The summary is one line; its command, run by a shell, changes every file and --check is
    // then clean.
    ExpectCleanLines(listed.err, 1);
    const std::string lead = "to change them: ";
    const auto at = listed.err.find(lead);
    ASSERT_NE(at, std::string::npos) << listed.err;
    const std::string command =
        listed.err.substr(at + lead.size(), listed.err.size() - 1 - at - lead.size());
    const auto fixed =
        RunIn(work.path(), Program("bash"),
              {"-c", "PATH=\"$1:$PATH\"; eval \"$2\"", "bash", FolderOf(kProgram), command});
    EXPECT_EQ(fixed.exitCode, 0) << command << fixed.err;
    for (const auto& name : names)
        EXPECT_EQ(ReadFile(work / name), kConverted) << ::testing::PrintToString(name);
    EXPECT_EQ(run({"--check"}, names).exitCode, 0) << command;

    // A usage error shows the wrong argument with its control characters escaped.
    const auto usage = run({"--check", "--format=\x1b[2J\n::error::x"}, {});
    EXPECT_EQ(usage.exitCode, 2);
    ExpectCleanLines(usage.err, 2);
}

// With --editorconfig the options given override the project's files: each one, even one that
// names a default, must be in the suggested command, or running it would do what the files say.
TEST(ConvertReportTest, TheSuggestedCommandKeepsEveryOptionGivenWithEditorconfig) {
    TempFolder work;
    WriteFile(work / ".editorconfig",
              "root = true\n[*]\nindent_style = tab\ntab_width = 4\nend_of_line = crlf\n"
              "insert_final_newline = true\n");
    const std::string name = "-it's a.c";
    WriteFile(work / name, "\tx\n\ty");
    const std::vector<std::string> options = {"--editorconfig", "--to-spaces", "-w8", "--eol=keep",
                                              "--final-newline=keep"};
    std::vector<std::string> check = {"--check"};
    check.insert(check.end(), options.begin(), options.end());
    check.insert(check.end(), {"--", name});
    const auto before = RunIn(work.path(), kProgram, check);
    EXPECT_EQ(before.exitCode, 1);
    const std::string lead = "to change it: ";
    const auto at = before.err.find(lead);
    ASSERT_NE(at, std::string::npos) << before.err;
    const std::string command =
        before.err.substr(at + lead.size(), before.err.size() - 1 - at - lead.size());
    const auto fixed =
        RunIn(work.path(), Program("sh"),
              {"-c", "PATH=\"$1:$PATH\"; eval \"$2\"", "sh", FolderOf(kProgram), command});
    EXPECT_EQ(fixed.exitCode, 0) << command << fixed.err;
    EXPECT_EQ(ReadFile(work / name), "        x\n        y") << command;
    const auto after = RunIn(work.path(), kProgram, check);
    EXPECT_EQ(after.exitCode, 0) << command << after.out << after.err;
}

}  // namespace
