// Names are compared as bytes; a folder's name counts only as a whole path component, so that
// "fixtures/" never matches "myfixtures/".
#include "cli/FileKinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>

namespace cli {

namespace file_kinds {

namespace {

// The last path component: "a/b/Makefile" gives "Makefile", a name without a slash is returned
// whole, and a path ending in '/' gives an empty name.
std::string_view BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text must be strictly longer than the ending, so a name that is only ".md" or ".am" does not
// count as having that ending.
bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() > ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "x.mk", "x.mk.in", "rules.mak", "config.mak.uname": the extension starts the same way.
bool HasExtensionStarting(std::string_view name, std::string_view extension) {
    // The search starts at index 1, so a leading dot ("a hidden name") is never taken as an
    // extension. Every later dot is tried, so "config.mak.uname" matches ".mak" at its first dot.
    // The comparison is a prefix test, so "x.mkd" matches ".mk" as well.
    for (auto dot = name.find('.', 1); dot != std::string_view::npos;
         dot = name.find('.', dot + 1)) {
        if (name.compare(dot, extension.size(), extension) == 0)
            return true;
    }
    return false;
}

// These are prefix tests: "Makefile.in", "makefile.local" and "GNUmakefile.am" all count.
bool MakeFileByName(std::string_view name) {
    return name.starts_with("Makefile") || name.starts_with("makefile") ||
           name.starts_with("GNUmakefile") || name.starts_with("config.mak") ||
           HasExtensionStarting(name, ".mk") || HasExtensionStarting(name, ".mak") ||
           EndsWith(name, ".make") || EndsWith(name, ".am");
}

// "#!/usr/bin/make -f", "#! /usr/bin/env make -f", "#!/usr/bin/gmake -f".
bool RunsMake(std::string_view firstLine) {
    // Blanks after "#!" are allowed, as in "#! /usr/bin/make".
    if (!firstLine.starts_with("#!"))
        return false;
    std::string_view rest = firstLine.substr(2);
    // Takes the next blank-separated word off `rest`, leaving `rest` just after it; gives empty
    // when only blanks remain.
    const auto word = [&rest]() {
        const auto start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return std::string_view();
        rest.remove_prefix(start);
        const auto stop = std::min(rest.find_first_of(" \t"), rest.size());
        const std::string_view found = rest.substr(0, stop);
        rest.remove_prefix(stop);
        return found;
    };
    // "#!/usr/bin/env make -f": the first word's base name is "env", so the next word, "make", is
    // the program that decides.
    std::string_view program = BaseName(word());
    if (program == "env")
        program = BaseName(word());
    return program == "make" || program == "gmake";
}

// "# -*- makefile -*-", "# -*- mode: makefile-gmake -*-", "# vim: set ft=make:", "vi:
// filetype=make".
bool ModeLineSaysMake(std::string_view line) {
    // Emacs: only the text between the first "-*-" and the next one (or the line's end) is
    // searched, and "mode: makefile-gmake" qualifies because it contains "makefile".
    const auto emacs = line.find("-*-");
    if (emacs != std::string_view::npos) {
        const std::string_view inside = line.substr(emacs + 3);
        if (Contains(inside.substr(0, inside.find("-*-")), "makefile"))
            return true;
    }
    for (const std::string_view marker : {"vim:", "vi:", "ex:"}) {
        const auto at = line.find(marker);
        if (at == std::string_view::npos)
            continue;
        const std::string_view settings = line.substr(at + marker.size());
        // The setting must end the text or be followed by a space, colon or tab, so "ft=makefile"
        // does not count while "ft=make:" does.
        for (const std::string_view setting : {"ft=make", "filetype=make"}) {
            const auto found = settings.find(setting);
            if (found == std::string_view::npos)
                continue;
            const auto after = found + setting.size();
            if (after == settings.size() || settings[after] == ' ' || settings[after] == ':' ||
                settings[after] == '\t')
                return true;
        }
    }
    return false;
}

}  // namespace

bool IsMakeFile(std::string_view path, std::string_view firstLine) {
    return MakeFileByName(BaseName(path)) || RunsMake(firstLine) || ModeLineSaysMake(firstLine);
}

bool TabsAreSyntax(std::string_view path, std::string_view firstLine) {
    const std::string_view name = BaseName(path);
    return IsMakeFile(path, firstLine) || name == ".gitmodules" || EndsWith(name, ".tsv");
}

bool TabsForbidden(std::string_view path) {
    const std::string_view name = BaseName(path);
    return EndsWith(name, ".yml") || EndsWith(name, ".yaml");
}

bool FirstLineMatters(std::string_view path) {
    const std::string_view name = BaseName(path);
    // "rules" (as in debian/rules) and ".gitmodules" have no dot after their first byte, so they
    // qualify. "Makefile" is already decided by its name, so its first line is not needed.
    return name.find('.', 1) == std::string_view::npos && !MakeFileByName(name);
}

bool IsPatch(std::string_view path) {
    const std::string_view name = BaseName(path);
    return EndsWith(name, ".patch") || EndsWith(name, ".diff");
}

bool IsMarkdown(std::string_view path) {
    const std::string_view name = BaseName(path);
    return EndsWith(name, ".md") || EndsWith(name, ".markdown") || EndsWith(name, ".mdx");
}

std::string DataByConvention(std::string_view relative) {
    static constexpr std::array<std::string_view, 5> kDataFolders = {
        "testdata", "fixture", "fixtures", "__fixtures__", "__snapshots__"};
    static constexpr std::array<std::string_view, 8> kLockFiles = {
        "package-lock.json", "yarn.lock",     "pnpm-lock.yaml", "Cargo.lock",
        "poetry.lock",       "composer.lock", "Gemfile.lock",   "go.sum"};
    std::string_view rest = relative;
    // Only the components before the last '/' are compared, each as a whole, so a file named
    // "fixtures" is not itself taken as a data folder. A path ending in '/' leaves an empty name,
    // which none of the tests below match.
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        const std::string_view folder = rest.substr(0, slash);
        if (std::find(kDataFolders.begin(), kDataFolders.end(), folder) != kDataFolders.end())
            return "in " + std::string(folder) + "/, test data kept byte for byte";
        rest.remove_prefix(slash + 1);
    }
    const std::string_view name = rest;
    if (EndsWith(name, ".snap"))
        return "a test snapshot, kept byte for byte";
    if (EndsWith(name, ".expected") || EndsWith(name, ".golden"))
        return "a test's expected output, kept byte for byte";
    if (std::find(kLockFiles.begin(), kLockFiles.end(), name) != kLockFiles.end())
        return "a lock file, written by its tool";
    if (EndsWith(name, ".min.js") || EndsWith(name, ".min.css"))
        return "a minified file, made by a tool";
    if (EndsWith(name, ".map"))
        return "a source map, made by a tool";
    return {};
}

std::string ReadStart(const std::string& path, std::size_t most) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOFOLLOW makes the open
    // fail when the last component is a link. Any failure gives an empty string.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string start;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // At most the size fstat reported is read: with `most` 512 and a 100-byte file, 100 bytes
        // are asked for, and bytes added after the fstat are not read.
        start.resize(std::min<std::size_t>(most, static_cast<std::size_t>(status.st_size)));
        std::size_t done = 0;
        while (done < start.size()) {
            const ssize_t got =
                ::pread(fd, start.data() + done, start.size() - done, static_cast<off_t>(done));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // A read error or an early end keeps only the bytes already read.
        start.resize(done);
    }
    ::close(fd);
    return start;
}

std::string ReadFirstLine(const std::string& path) {
    std::string line = ReadStart(path, 512);
    // The line ends at the first CR or LF. A first line longer than 512 bytes is cut at 512.
    line.resize(std::min(line.find_first_of("\r\n"), line.size()));
    return line;
}

}  // namespace file_kinds

}  // namespace cli
