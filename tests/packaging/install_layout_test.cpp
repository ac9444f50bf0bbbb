// Installs the build into a fresh prefix with `cmake --install`, as a person or a package does,
// and checks what a desktop, man and a shell find there: every file in its place and nothing
// else, a menu entry the validator accepts, icons of the sizes their folders promise, manual
// pages that render without a warning, a vyn-convert page that names exactly the options of
// `vyn-convert --help`, and the shell completions that vyn-convert writes. Building the programs
// is left to the build; the conversion itself is tested elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VynVersion.h"

namespace fs = std::filesystem;

namespace {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with its output and errors caught in files, so that neither can fill a pipe.
CommandResult RunCommand(const std::vector<std::string>& argv, const fs::path& scratch) {
    const fs::path outPath = scratch / "command.out";
    const fs::path errPath = scratch / "command.err";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nothing < 0)
            _exit(126);
        dup2(nothing, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    CommandResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

std::string Describe(const std::vector<std::string>& argv, const CommandResult& result) {
    std::string line;
    for (const auto& arg : argv)
        line += arg + " ";
    return line + "\nexit " + std::to_string(result.exitCode) + "\nstdout:\n" + result.out +
           "\nstderr:\n" + result.err;
}

std::vector<std::string> Split(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> parts;
    for (std::string word; words >> word;)
        parts.push_back(word);
    return parts;
}

std::string ManPageName(const std::string& program) {
    return program + ".1";
}

std::string ManPageFile(const std::string& program) {
    return ManPageName(program) + (VYN_MAN_GZIPPED ? ".gz" : "");
}

// The programs the build made, each with its manual page.
std::vector<std::string> Programs() {
    std::vector<std::string> programs{"vyn-convert"};
    if (VYN_WITH_WINDOW)
        programs.push_back("vyn");
    return programs;
}

// Where a desktop, man and a packager look, relative to the prefix.
std::set<std::string> ExpectedFiles() {
    std::set<std::string> files{"share/doc/vyn/LICENSE", "share/doc/vyn/copyright",
                                "share/doc/vyn/README.md"};
    for (const auto& program : Programs()) {
        files.insert("bin/" + program);
        files.insert("share/man/man1/" + ManPageFile(program));
    }
    files.insert(std::string("share/doc/vyn/changelog") + (VYN_MAN_GZIPPED ? ".gz" : ""));
    files.insert("share/bash-completion/completions/vyn-convert");
    files.insert("share/zsh/vendor-completions/_vyn-convert");
    files.insert("share/fish/vendor_completions.d/vyn-convert.fish");
    if (VYN_WITH_WINDOW) {
        files.insert("share/applications/vyn.desktop");
        for (const auto& size : Split(VYN_EXPECTED_ICON_SIZES)) {
            files.insert("share/icons/hicolor/" + size + "x" + size + "/apps/vyn.png");
        }
    }
    return files;
}

// The keys of a desktop entry's main group.
std::map<std::string, std::string> ReadDesktopEntry(const fs::path& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> keys;
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// The man page's source with its escapes for hyphens and fonts taken out, as a reader sees it.
std::string PlainRoff(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f(\[[A-Z]*\]|[A-Z]))"), "");
    roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
    return roff;
}

std::set<std::string> OptionsIn(const std::string& text) {
    static const std::regex option(R"((^|[\s",(])(--?[a-z][a-z-]*))");
    std::set<std::string> options;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options.insert((*it)[2]);
    }
    return options;
}

// The options `--help` lists: the lines that begin with an option, up to the description.
std::set<std::string> OptionsOfHelp(const std::string& help) {
    std::istringstream lines(help);
    std::set<std::string> options;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        const auto tagEnd = line.find("  ", start);
        for (const auto& option : OptionsIn(line.substr(start, tagEnd - start))) {
            options.insert(option);
        }
    }
    return options;
}

// The options a man page describes: the tags of the paragraphs of its OPTIONS section.
std::set<std::string> OptionsOfManPage(const std::string& roff) {
    std::istringstream lines(PlainRoff(roff));
    std::set<std::string> options;
    bool inOptions = false;
    bool tagFollows = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0)
            inOptions = line.find("OPTIONS") != std::string::npos;
        if (!inOptions)
            continue;
        if (tagFollows) {
            for (const auto& option : OptionsIn(line))
                options.insert(option);
        }
        tagFollows = line.rfind(".TP", 0) == 0;
    }
    return options;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the size from a PNG's header chunk; zero when the file is no PNG.
PngSize ReadPngSize(const fs::path& path) {
    const std::string bytes = ReadWhole(path);
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR")) {
        return {};
    }
    const auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | std::uint8_t(bytes[at + i]);
        return value;
    };
    return {bigEndian(16), bigEndian(20)};
}

class InstallLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string scratchTemplate = (fs::temp_directory_path() / "vyn-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(scratchTemplate.data()), nullptr);
        scratch_ = scratchTemplate;
        prefix_ = scratch_ / "prefix";
        const std::vector<std::string> install{VYN_CMAKE_COMMAND, "--install", VYN_BUILD_DIR,
                                               "--prefix", prefix_.string()};
        installResult_ = RunCommand(install, scratch_);
        installLog_ = Describe(install, installResult_);
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    void SetUp() override { ASSERT_EQ(installResult_.exitCode, 0) << installLog_; }

    // A man page as its source text, unpacked when it was installed gzipped.
    static std::string InstalledManPage(const std::string& program) {
        const fs::path installed = prefix_ / "share/man/man1" / ManPageFile(program);
        if (!VYN_MAN_GZIPPED)
            return ReadWhole(installed);
        const CommandResult unpacked = RunCommand({"gzip", "-dc", installed.string()}, scratch_);
        EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
        return unpacked.out;
    }

    static inline fs::path scratch_;
    static inline fs::path prefix_;
    static inline CommandResult installResult_;
    static inline std::string installLog_;
};

TEST_F(InstallLayout, PutsEveryFileInItsPlaceAndNothingElse) {
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
        if (!entry.is_directory())
            installed.insert(fs::relative(entry.path(), prefix_).string());
    }
    EXPECT_EQ(installed, ExpectedFiles());

    for (const auto& program : Programs()) {
        const fs::path binary = prefix_ / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(binary)) << binary;
        EXPECT_EQ(access(binary.c_str(), X_OK), 0) << binary << " is not executable";
    }
    for (const char* licence : {"share/doc/vyn/LICENSE", "share/doc/vyn/copyright"}) {
        EXPECT_EQ(ReadWhole(prefix_ / licence), ReadWhole(VYN_SOURCE_DIR "/LICENSE")) << licence;
    }
}

// A package's newest changelog entry names the version it carries; a release that raised the
// version without a word in the changelog fails here.
TEST_F(InstallLayout, ChangelogOpensWithThisVersion) {
    const fs::path changelog = prefix_ / "share/doc/vyn/changelog";
    std::string text;
    if (VYN_MAN_GZIPPED) {
        const CommandResult unpacked =
            RunCommand({"gzip", "-dc", changelog.string() + ".gz"}, scratch_);
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
        text = unpacked.out;
    } else {
        text = ReadWhole(changelog);
    }
    EXPECT_EQ(text.rfind("vyn (" VYN_VERSION ") ", 0), 0u) << text;
}

TEST_F(InstallLayout, InstalledConverterRunsAndNamesTheVersion) {
    const std::vector<std::string> version{(prefix_ / "bin/vyn-convert").string(), "--version"};
    const CommandResult result = RunCommand(version, scratch_);
    EXPECT_EQ(result.exitCode, 0) << Describe(version, result);
    EXPECT_NE(result.out.find(VYN_VERSION), std::string::npos) << Describe(version, result);
}

TEST_F(InstallLayout, DesktopEntryPassesTheValidator) {
    if (!VYN_WITH_WINDOW)
        GTEST_SKIP() << "the window program is not built";
    ASSERT_STRNE(VYN_DESKTOP_FILE_VALIDATE, "") << "desktop-file-validate (desktop-file-utils)";
    const std::vector<std::string> validate{VYN_DESKTOP_FILE_VALIDATE,
                                            (prefix_ / "share/applications/vyn.desktop").string()};
    const CommandResult result = RunCommand(validate, scratch_);
    EXPECT_EQ(result.exitCode, 0) << Describe(validate, result);
    // Hints are advice; errors and warnings are faults.
    const std::string said = result.out + result.err;
    EXPECT_EQ(said.find("error:"), std::string::npos) << said;
    EXPECT_EQ(said.find("warning:"), std::string::npos) << said;
}

// vyn opens the one file named first on its command line, so the entry passes it one file (%f)
// and offers it for text and source files; the program and the icon it names must be the
// installed ones.
TEST_F(InstallLayout, DesktopEntryStartsTheInstalledProgramWithOneFile) {
    if (!VYN_WITH_WINDOW)
        GTEST_SKIP() << "the window program is not built";
    auto keys = ReadDesktopEntry(prefix_ / "share/applications/vyn.desktop");
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Vyn");
    EXPECT_FALSE(keys["GenericName"].empty());
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Exec"], "vyn %f");
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin" / Split(keys["Exec"]).front()));
    EXPECT_EQ(keys["Terminal"], "false");
    std::string types = keys["MimeType"];
    std::replace(types.begin(), types.end(), ';', ' ');
    const std::vector<std::string> offered = Split(types);
    for (const char* type : {"text/plain", "text/x-csrc", "text/x-chdr", "text/x-c++src",
                             "text/x-makefile", "text/x-python", "text/x-shellscript"}) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), type), offered.end()) << type;
    }
    for (const std::string& type : offered)
        EXPECT_EQ(std::count(type.begin(), type.end(), '/'), 1) << type;
    EXPECT_EQ(keys["Icon"], "vyn");
    for (const auto& size : Split(VYN_EXPECTED_ICON_SIZES)) {
        const fs::path icon = prefix_ / ("share/icons/hicolor/" + size + "x" + size + "/apps") /
                              (keys["Icon"] + ".png");
        EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    }
}

TEST_F(InstallLayout, IconsAreImagesOfTheSizeTheirFolderNames) {
    const auto sizes = Split(VYN_EXPECTED_ICON_SIZES);
    if (sizes.empty())
        GTEST_SKIP() << "no icon to install in this build";
    for (const auto& size : sizes) {
        const fs::path icon =
            prefix_ / ("share/icons/hicolor/" + size + "x" + size + "/apps/vyn.png");
        const PngSize found = ReadPngSize(icon);
        EXPECT_EQ(found.width, std::stoul(size)) << icon;
        EXPECT_EQ(found.height, std::stoul(size)) << icon;
    }
}

TEST_F(InstallLayout, ManPagesRenderWithoutWarnings) {
    ASSERT_STRNE(VYN_GROFF, "") << "groff (groff-base) renders the manual pages";
    for (const auto& program : Programs()) {
        const fs::path page = scratch_ / ManPageName(program);
        std::ofstream(page, std::ios::binary) << InstalledManPage(program);

        // -ww turns on every warning; -z renders without printing, so only the warnings remain.
        const std::vector<std::string> check{VYN_GROFF, "-man", "-Tutf8",
                                             "-ww",     "-z",   page.string()};
        const CommandResult checked = RunCommand(check, scratch_);
        EXPECT_EQ(checked.exitCode, 0) << Describe(check, checked);
        EXPECT_EQ(checked.err, "") << Describe(check, checked);

        const std::vector<std::string> render{VYN_GROFF, "-man", "-Tascii", "-P-cbou",
                                              page.string()};
        const CommandResult rendered = RunCommand(render, scratch_);
        EXPECT_EQ(rendered.exitCode, 0) << Describe(render, rendered);
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS"}) {
            EXPECT_NE(rendered.out.find(section), std::string::npos) << program << ": " << section;
        }
        EXPECT_NE(rendered.out.find(program + " - "), std::string::npos)
            << program << ": the NAME line that whatis and apropos read";
        EXPECT_NE(rendered.out.find("Vyn " VYN_VERSION), std::string::npos)
            << program << ": the footer names the version";
    }
}

// bash, zsh and fish each find the script that the installed vyn-convert writes for them.
TEST_F(InstallLayout, ShellCompletionsAreTheConvertersOwn) {
    const std::pair<const char*, const char*> scripts[] = {
        {"bash", "share/bash-completion/completions/vyn-convert"},
        {"zsh", "share/zsh/vendor-completions/_vyn-convert"},
        {"fish", "share/fish/vendor_completions.d/vyn-convert.fish"}};
    for (const auto& [shell, path] : scripts) {
        const std::vector<std::string> write{(prefix_ / "bin/vyn-convert").string(),
                                             std::string("--completion=") + shell};
        const CommandResult written = RunCommand(write, scratch_);
        ASSERT_EQ(written.exitCode, 0) << Describe(write, written);
        EXPECT_NE(written.out.find("vyn-convert"), std::string::npos) << shell;
        EXPECT_EQ(ReadWhole(prefix_ / path), written.out) << path;
    }
}

TEST_F(InstallLayout, ConverterManPageNamesExactlyTheOptionsOfHelp) {
    const std::vector<std::string> help{(prefix_ / "bin/vyn-convert").string(), "--help"};
    const CommandResult helped = RunCommand(help, scratch_);
    ASSERT_EQ(helped.exitCode, 0) << Describe(help, helped);
    const auto helpOptions = OptionsOfHelp(helped.out);
    ASSERT_GE(helpOptions.size(), 2u) << helped.out;
    EXPECT_EQ(OptionsOfManPage(InstalledManPage("vyn-convert")), helpOptions) << helped.out;
}

}  // namespace
