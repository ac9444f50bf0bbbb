// The walk reads one folder at a time, sorts its names byte-wise and descends depth-first, so a
// single folder descriptor is open at any moment whatever the tree's size and the files come in
// the same order on every run. Symbolic links are never followed: a link to a folder would walk
// outside the project or round a loop, and a link to a file is that file's other name.
#include "cli/FileWalk.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <git2.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "cli/FileConversion.h"

namespace {

bool IsVersionControlFolder(const std::string& name) {
    return name == ".git" || name == ".hg" || name == ".svn" || name == ".jj";
}

// libgit2 is loaded when a walk first asks for git's ignore rules, not when the program starts:
// loading it and the libraries it needs takes longer than converting a file of some megabytes,
// and converting named files never asks git anything.
struct GitCalls {
    decltype(&git_libgit2_init) init;
    decltype(&git_libgit2_shutdown) shutdown;
    decltype(&git_repository_open_ext) openRepository;
    decltype(&git_repository_workdir) workdir;
    decltype(&git_ignore_path_is_ignored) isIgnored;
    decltype(&git_repository_free) freeRepository;
};

// The calls, or null with `error` saying why the library could not be had.
const GitCalls* Git(std::string& error) {
    static std::string failure;
    static const GitCalls* const calls = []() -> const GitCalls* {
        // The library the program was built against, by its exact version.
        void* library = ::dlopen("libgit2.so." LIBGIT2_SOVERSION, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            failure = ::dlerror();
            return nullptr;
        }
        static GitCalls loaded;
        bool found = true;
        const auto take = [&](auto& call, const char* name) {
            call =
                reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
            found = found && call != nullptr;
        };
        take(loaded.init, "git_libgit2_init");
        take(loaded.shutdown, "git_libgit2_shutdown");
        take(loaded.openRepository, "git_repository_open_ext");
        take(loaded.workdir, "git_repository_workdir");
        take(loaded.isIgnored, "git_ignore_path_is_ignored");
        take(loaded.freeRepository, "git_repository_free");
        if (!found) {
            failure = "libgit2." LIBGIT2_SOVERSION " lacks a function it should have";
            return nullptr;
        }
        return &loaded;
    }();
    error = failure;
    return calls;
}

// git's view of one walk: the work tree the walked folder lies in, if any.
class IgnoreRules {
  public:
    IgnoreRules(const std::string& folder, bool use) {
        std::string unused;
        if (!use || !(git_ = Git(unused)))
            return;
        git_->init();
        if (git_->openRepository(&repository_, folder.c_str(), 0, nullptr) != 0) {
            repository_ = nullptr;
            return;
        }
        const char* workdir = git_->workdir(repository_);
        char* real = ::realpath(folder.c_str(), nullptr);
        if (workdir && real) {
            const std::string top = workdir, here = std::string(real) + "/";
            if (here.compare(0, top.size(), top) == 0)
                prefix_ = here.substr(top.size());
            else
                Release();
        } else {
            Release();
        }
        std::free(real);
    }
    ~IgnoreRules() {
        Release();
        if (git_)
            git_->shutdown();
    }
    IgnoreRules(const IgnoreRules&) = delete;
    IgnoreRules& operator=(const IgnoreRules&) = delete;

    // `relative` is below the walked folder; a folder's path ends with '/'.
    bool Ignored(const std::string& relative) const {
        if (!repository_)
            return false;
        int ignored = 0;
        const std::string path = prefix_ + relative;
        return git_->isIgnored(&ignored, repository_, path.c_str()) == 0 && ignored;
    }

  private:
    void Release() {
        if (repository_)
            git_->freeRepository(repository_);
        repository_ = nullptr;
    }

    const GitCalls* git_ = nullptr;
    git_repository* repository_ = nullptr;
    std::string prefix_;  // the walked folder below the work tree's top, ending with '/'
};

class Walk {
  public:
    Walk(const std::string& root, const WalkRules& rules, FoundFiles& found)
        : root_(root), rules_(rules), found_(found), ignore_(root, rules.useIgnoreFiles) {}

    void Folder(const std::string& relative) {
        const std::string path = Join(relative);
        DIR* folder = ::opendir(path.c_str());
        if (!folder) {
            found_.errors.push_back(QuotedName(path) + ": " + std::strerror(errno));
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> entries;
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                entries.emplace_back(name, entry->d_type);
        }
        const int readError = errno;
        ::closedir(folder);
        if (readError) {
            found_.errors.push_back(QuotedName(path) + ": " + std::strerror(readError));
            return;
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& [name, type] : entries)
            Entry(relative.empty() ? name : relative + "/" + name, name, type);
    }

  private:
    std::string Join(const std::string& relative) const {
        if (relative.empty())
            return root_;
        return root_.back() == '/' ? root_ + relative : root_ + "/" + relative;
    }

    void PassOver(const std::string& path, const std::string& reason) {
        found_.passedOver.push_back({path, reason});
    }

    void Entry(const std::string& relative, const std::string& name, unsigned char type) {
        const std::string path = Join(relative);
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0) {
                found_.errors.push_back(QuotedName(path) + ": " + std::strerror(errno));
                return;
            }
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_FIFO;
        }
        if (type == DT_DIR) {
            if (IsVersionControlFolder(name)) {
                PassOver(path + "/", "version-control folder");
            } else if (ignore_.Ignored(relative + "/")) {
                PassOver(path + "/", "ignored by git");
            } else if (Excluded(relative)) {
                PassOver(path + "/", "excluded by --exclude");
            } else {
                Folder(relative);
            }
        } else if (IsVersionControlFolder(name)) {
            PassOver(path, "version-control link");  // a work tree's .git file
        } else if (type == DT_LNK) {
            PassOver(path, "symbolic link, not followed");
        } else if (type != DT_REG) {
            PassOver(path, "not a regular file");
        } else if (ignore_.Ignored(relative)) {
            PassOver(path, "ignored by git");
        } else if (Excluded(relative)) {
            PassOver(path, "excluded by --exclude");
        } else if (!Included(relative)) {
            PassOver(path, "not matched by --include");
        } else {
            found_.files.push_back({path, root_, true});
        }
    }

    bool Excluded(const std::string& relative) const {
        return std::any_of(rules_.excludes.begin(), rules_.excludes.end(),
                           [&](const std::string& glob) { return GlobMatches(glob, relative); });
    }

    bool Included(const std::string& relative) const {
        return rules_.includes.empty() ||
               std::any_of(rules_.includes.begin(), rules_.includes.end(),
                           [&](const std::string& glob) { return GlobMatches(glob, relative); });
    }

    const std::string& root_;
    const WalkRules& rules_;
    FoundFiles& found_;
    IgnoreRules ignore_;
};

}  // namespace

bool GlobMatches(const std::string& glob, const std::string& relative) {
    if (::fnmatch(glob.c_str(), relative.c_str(), 0) == 0)
        return true;
    if (glob.find('/') != std::string::npos)
        return false;
    const auto slash = relative.rfind('/');
    return slash != std::string::npos &&
           ::fnmatch(glob.c_str(), relative.c_str() + slash + 1, 0) == 0;
}

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\0', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

void CollectFiles(const std::string& argument, bool walkFolders, const WalkRules& rules,
                  FoundFiles& found) {
    struct stat status;
    if (!walkFolders || argument == "-" || ::stat(argument.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        found.files.push_back({argument, "", false});
        return;
    }
    std::string error;
    if (rules.useIgnoreFiles && !Git(error)) {
        // Walking on without git's rules would convert the files it ignores.
        found.errors.push_back(QuotedName(argument) +
                               ": git's ignore rules cannot be read: " + error);
        return;
    }
    Walk(argument, rules, found).Folder("");
}
