// A tree that changes under the walk: a folder or file swapped for a symbolic link to somewhere
// else (or for another folder or file) at the moment the walk opens it, or between the listing and
// the conversion, with and without openat2. The swaps are made inside the open calls' seam, or
// between CollectFiles and ConvertFile, never by waiting. Whatever the swap, nothing outside the
// tree is read or replaced: the name is passed over as changed since it was listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/FileConversion.h"
#include "cli/FileWalk.h"
#include "support/CliTestSupport.h"

using namespace cli;

using engine::TabsToSpaces;
using namespace clitest;

namespace {

const std::string kMine = "\tmine\n", kSecret = "\tsecret\n";

// The swap the test wants, made once when the named path is about to be opened.
struct PendingSwap {
    std::string at;  // a path as the open call is given it, or its last name
    std::function<void()> act;
};
PendingSwap pending;

void SwapIfDue(const char* path) {
    if (pending.at.empty())
        return;
    const std::string opened = path;
    const auto slash = opened.rfind('/');
    const std::string last = slash == std::string::npos ? opened : opened.substr(slash + 1);
    if (opened == pending.at || last == pending.at) {
        pending.at.clear();
        pending.act();
    }
}

long SwappingOpenat2(int folder, const char* path, const void* how, std::size_t size) {
    SwapIfDue(path);
    return SystemOpenCalls().openat2(folder, path, how, size);
}

long MissingOpenat2(int, const char*, const void*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

int SwappingOpenat(int folder, const char* path, int flags, mode_t mode) {
    SwapIfDue(path);
    return SystemOpenCalls().openat(folder, path, flags, mode);
}

class StringSink : public ByteSink {
  public:
    bool Put(const unsigned char* data, std::size_t size) override {
        text.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string text;
};

class HostileTreeTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        OpenCalls calls;
        calls.openat2 = GetParam() ? SwappingOpenat2 : MissingOpenat2;
        calls.openat = SwappingOpenat;
        SetOpenCalls(calls);
        for (const char* folder : {"sub", "sub/deep"})
            ASSERT_EQ(::mkdir((tree_ / folder).c_str(), 0755), 0);
        for (const char* name : {"top.c", "sub/a.c", "sub/deep/b.c"})
            WriteFile(tree_ / name, kMine);
        ASSERT_EQ(::mkdir((outside_ / "sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((outside_ / "sub/deep").c_str(), 0755), 0);
        for (const char* name : {"top.c", "sub/a.c", "sub/deep/b.c"})
            WriteFile(outside_ / name, kSecret);
    }
    void TearDown() override {
        pending = {};
        SetOpenCalls(SystemOpenCalls());
    }

    FoundFiles Collect() {
        FoundFiles found;
        WalkRules rules;
        rules.useIgnoreFiles = false;
        CollectFiles(tree_.path(), true, rules, found);
        return found;
    }

    // Puts a link to the outside's `name` where the tree's `name` was (kept aside as name.old).
    std::function<void()> LinkOut(const std::string& name) {
        return [this, name] {
            ASSERT_EQ(::rename((tree_ / name).c_str(), (tree_ / (name + ".old")).c_str()), 0);
            ASSERT_EQ(::symlink((outside_ / name).c_str(), (tree_ / name).c_str()), 0);
        };
    }
    // Puts the outside's `name` itself (another folder or file) where the tree's `name` was.
    std::function<void()> MoveIn(const std::string& name) {
        return [this, name] {
            ASSERT_EQ(::rename((tree_ / name).c_str(), (tree_ / (name + ".old")).c_str()), 0);
            ASSERT_EQ(::rename((outside_ / name).c_str(), (tree_ / name).c_str()), 0);
        };
    }

    FileReport Convert(const FoundFile& file, OutputMode mode, StringSink& sink) {
        FileTask task;
        task.name = file.path;
        task.listed = file.listed.get();
        task.options.conversion.direction = TabsToSpaces;
        task.options.conversion.tabWidth = 8;
        task.mode = mode;
        task.output = &sink;
        task.walked = file.walked;
        return ConvertFile(task);
    }

    // No byte of the outside was shown or written; what the swap put aside is untouched.
    void ExpectOutsideUntouched(const std::string& shown) {
        EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
        const auto all = RunProcess("/usr/bin/find", {outside_.path(), tree_.path(), "-type", "f",
                                                      "-name", "*.c*", "-printf", "%p\n"});
        std::size_t files = 0;
        for (std::size_t at = 0; at < all.out.size(); at = all.out.find('\n', at) + 1) {
            const std::string path = all.out.substr(at, all.out.find('\n', at) - at);
            const bool secret = path.compare(0, outside_.path().size(), outside_.path()) == 0 ||
                                ReadFile(path) == kSecret;
            if (secret) {
                EXPECT_EQ(ReadFile(path), kSecret) << path;
                ++files;
            }
        }
        EXPECT_EQ(files, 3u);  // every secret file is still there, as it was
    }

    TempFolder tree_, outside_;
};

std::string Paths(const FoundFiles& found) {
    std::string paths;
    for (const auto& file : found.files)
        paths += file.path + "\n";
    return paths;
}

bool PassedOverAsChanged(const FoundFiles& found, const std::string& path) {
    for (const auto& passed : found.passedOver) {
        if (passed.path == path && passed.reason == kChangedSinceListed)
            return true;
    }
    return false;
}

// The swap comes while the walk is about to open a folder it has just listed.
TEST_P(HostileTreeTest, AFolderSwappedAsTheWalkEntersItIsPassedOver) {
    const struct {
        const char* name;
        const char* at;
        bool link;
        const char* passedOver;
    } cases[] = {
        {"sub for a link", "sub", true, "sub/"},
        {"sub/deep for a link", "deep", true, "sub/deep/"},
        {"sub for another folder", "sub", false, "sub/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pending = {c.at, c.link ? LinkOut(c.at == std::string("deep") ? "sub/deep" : "sub")
                                : MoveIn("sub")};
        const FoundFiles found = Collect();
        EXPECT_TRUE(pending.at.empty()) << "the swap was not made";
        EXPECT_TRUE(PassedOverAsChanged(found, tree_ / c.passedOver)) << Paths(found);
        StringSink sink;
        for (const auto& file : found.files) {
            EXPECT_EQ(file.path.find(c.passedOver), std::string::npos) << file.path;
            Convert(file, OutputMode::Diff, sink);
            Convert(file, OutputMode::InPlace, sink);
        }
        ExpectOutsideUntouched(sink.text);
        // Put the tree back for the next case.
        ASSERT_EQ(std::system(("rm -rf '" + tree_.path() + "' '" + outside_.path() +
                               "' && mkdir '" + tree_.path() + "' '" + outside_.path() + "'")
                                  .c_str()),
                  0);
        SetUp();
    }
}

// The swap comes after the listing, before the conversion opens the file: with --diff nothing of
// the outside is shown, with -i nothing is replaced, and either way the file is passed over.
TEST_P(HostileTreeTest, ANameSwappedAfterTheListingIsNeitherReadNorReplaced) {
    const struct {
        const char* name;
        const char* file;           // the file converted
        std::string swapAt;         // swapped in the open seam; empty: before the conversion
        std::function<void()> act;  // the swap
    } cases[] = {
        {"its folder for a link", "sub/a.c", "", LinkOut("sub")},
        {"a folder above for a link", "sub/deep/b.c", "", LinkOut("sub")},
        {"the file for a link", "top.c", "", LinkOut("top.c")},
        {"its folder for another folder", "sub/a.c", "", MoveIn("sub")},
        {"the file for another file", "top.c", "", MoveIn("top.c")},
        {"the file for a link once its folder is open", "sub/a.c", "a.c", LinkOut("sub/a.c")},
        {"the file for another once its folder is open", "sub/a.c", "a.c", MoveIn("sub/a.c")},
    };
    for (const OutputMode mode : {OutputMode::Diff, OutputMode::InPlace, OutputMode::Check}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(static_cast<int>(mode)));
            const FoundFiles found = Collect();
            ASSERT_EQ(found.files.size(), 3u) << Paths(found);
            const FoundFile* file = nullptr;
            for (const auto& one : found.files)
                file = one.path == tree_ / c.file ? &one : file;
            ASSERT_NE(file, nullptr);
            if (c.swapAt.empty())
                c.act();
            else
                pending = {c.swapAt, c.act};
            StringSink sink;
            const FileReport report = Convert(*file, mode, sink);
            EXPECT_TRUE(pending.at.empty()) << "the swap was not made";
            EXPECT_EQ(report.passedOver, kChangedSinceListed) << report.error;
            EXPECT_FALSE(report.failed) << report.error;
            EXPECT_FALSE(report.changed);
            EXPECT_EQ(sink.text, "");
            ExpectOutsideUntouched(sink.text);
            ASSERT_EQ(std::system(("rm -rf '" + tree_.path() + "' '" + outside_.path() +
                                   "' && mkdir '" + tree_.path() + "' '" + outside_.path() + "'")
                                      .c_str()),
                      0);
            SetUp();
        }
    }
}

// Unswapped, the same files are read through the same calls and converted.
TEST_P(HostileTreeTest, AnUnchangedTreeIsConverted) {
    const FoundFiles found = Collect();
    ASSERT_EQ(Paths(found), tree_ / "sub/a.c\n" + tree_ / "sub/deep/b.c\n" + tree_ / "top.c\n");
    for (const auto& file : found.files) {
        StringSink sink;
        const FileReport report = Convert(file, OutputMode::InPlace, sink);
        EXPECT_TRUE(report.changed && !report.failed && report.passedOver.empty()) << report.error;
        EXPECT_EQ(ReadFile(file.path), "        mine\n");
    }
}

// The folder a listed file lies in, as a writer that replaces the file by its folder's
// descriptor takes it: the very folder listed, opened with no link on the way, and the name.
TEST_P(HostileTreeTest, TheFolderOfAListedFileIsTheOneListed) {
    FoundFiles found = Collect();
    ASSERT_EQ(found.files.size(), 3u);
    const ListedFile& deep = *found.files[1].listed;
    ListedFolder folder = OpenListedFolder(deep);
    ASSERT_GE(folder.fd, 0) << std::strerror(folder.error);
    EXPECT_EQ(folder.name, "b.c");
    struct stat opened, listed;
    ASSERT_EQ(::fstat(folder.fd, &opened), 0);
    ASSERT_EQ(::stat((tree_ / "sub/deep").c_str(), &listed), 0);
    EXPECT_EQ(opened.st_ino, listed.st_ino);
    ::close(folder.fd);

    LinkOut("sub")();
    folder = OpenListedFolder(deep);
    EXPECT_EQ(folder.fd, -1);
    EXPECT_EQ(folder.error, ELOOP);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutOpenat2, HostileTreeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "openat2" : "openatByName"; });

}  // namespace
