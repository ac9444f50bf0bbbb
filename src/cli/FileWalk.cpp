// The walk reads one folder at a time, sorts its names byte-wise and descends depth-first, so a
// single folder descriptor is open at any moment whatever the tree's size, and the files come in
// the same order on every run. Symbolic links are never followed: a link to a folder would walk
// outside the project or round a loop, and a link to a file is that file's other name. A folder
// is entered, and a file later read, by its path from the walked folder's descriptor with the
// kernel refusing any link on the way (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one
// openat with O_NOFOLLOW per name where the kernel lacks it), and only while it is the folder or
// file (device and inode) that its folder's listing showed: a name swapped meanwhile for a link
// to somewhere else is passed over, never followed.
#include "cli/FileWalk.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <git2.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>

#include "cli/FileConversion.h"

namespace cli {

namespace {

// ---- Opening with no symbolic link on the way ----

long SystemOpenat2(int folder, const char* path, const void* how, std::size_t size) {
    return ::syscall(SYS_openat2, folder, path, how, size);
}

int SystemOpenat(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}

constexpr OpenCalls kSystemOpenCalls = {SystemOpenat2, SystemOpenat};

// The calls in use, and whether openat2 was found missing with them (asked once, not per file).
std::atomic<const OpenCalls*> openCalls{&kSystemOpenCalls};
OpenCalls replacedCalls;
std::atomic<bool> noOpenat2{false};

const OpenCalls& Calls() {
    return *openCalls.load(std::memory_order_acquire);
}

bool IsLink(int folder, const char* name) {
    struct stat status;
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// One openat per name, each refusing a link; ".." only where the path may leave its base.
int OpenByName(int base, const std::string& path, int flags, bool beneath) {
    const OpenCalls& calls = Calls();
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    if (beneath &&
        (path.front() == '/' || std::find(names.begin(), names.end(), "..") != names.end())) {
        errno = EXDEV;
        return -1;
    }
    if (names.empty())
        names.push_back(".");
    int at = base;
    if (path.front() == '/') {
        at = calls.openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (at < 0)
            return -1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const int stepFlags =
            last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int next = calls.openat(at, names[i].c_str(), stepFlags, 0);
        if (next < 0 && errno == ENOTDIR && IsLink(at, names[i].c_str()))
            errno = ELOOP;  // O_PATH | O_NOFOLLOW reaches the link itself, then is no folder
        if (at != base)
            CloseKeepingErrno(at);
        if (next < 0)
            return -1;
        at = next;
    }
    return at;
}

// Opens `path` from `base` with no symbolic link on the way (ELOOP when there is one), and, when
// `beneath`, without leaving `base` (EXDEV).
int OpenWithoutLinks(int base, const std::string& path, int flags, bool beneath) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const OpenCalls* calls = &Calls();
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = static_cast<__u64>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | (beneath ? RESOLVE_BENEATH : 0);
        for (int attempt = 0;; ++attempt) {
            const long fd = calls->openat2(base, path.c_str(), &how, sizeof how);
            if (fd >= 0)
                return static_cast<int>(fd);
            // A rename elsewhere while ".." was resolved: the kernel asks to try again.
            if (errno == EAGAIN && attempt < 8)
                continue;
            // A kernel without openat2, or a sandbox that forbids it.
            if (errno != ENOSYS && errno != EPERM)
                return -1;
            break;
        }
        if (calls == &Calls())
            noOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenByName(base, path, flags, beneath);
}

bool IsChangedError(int error) {
    // A link (ELOOP), a file where a folder was (ENOTDIR), a path that would leave the walked
    // folder (EXDEV), or a folder that is another one now (ESTALE).
    return error == ELOOP || error == ENOTDIR || error == EXDEV || error == ESTALE ||
           error == ENXIO;  // a socket
}

bool SameFile(const struct stat& status, dev_t device, ino_t inode) {
    return status.st_dev == device && status.st_ino == inode;
}

bool IsVersionControlFolder(const std::string& name) {
    return name == ".git" || name == ".hg" || name == ".svn" || name == ".jj";
}

// `below`'s folder part ("." when it has none) and its last name.
std::pair<std::string, std::string> SplitLast(const std::string& below) {
    const std::size_t slash = below.rfind('/');
    if (slash == std::string::npos)
        return {".", below};
    return {slash == 0 ? "/" : below.substr(0, slash), below.substr(slash + 1)};
}

// The folder `file` lies in, from its base with no link on the way; -1 with errno on failure.
int OpenFolderPart(const ListedFile& file) {
    return OpenWithoutLinks(file.base ? file.base->fd() : AT_FDCWD, SplitLast(file.below).first,
                            O_RDONLY | O_DIRECTORY, file.base != nullptr);
}

// Whether opening `path` (from the working folder) failed with `error` because a name on its way
// is a symbolic link: the kernel says ELOOP, or ENOTDIR where a link stands for a folder.
bool LinkOnTheWay(const std::string& path, int error) {
    if (error == ELOOP)
        return true;
    if (error != ENOTDIR)
        return false;
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        struct stat status;
        const std::string part = path.substr(0, end);
        if (::lstat(part.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return true;
        if (end == std::string::npos)
            return false;
    }
}

// ---- git's rules ----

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
    decltype(&git_repository_index) index;
    decltype(&git_index_get_bypath) indexEntry;
    decltype(&git_index_find_prefix) indexFindPrefix;
    decltype(&git_index_free) freeIndex;
    decltype(&git_attr_get_many) attributes;
    decltype(&git_attr_value) attributeValue;
    decltype(&git_index_entrycount) indexEntryCount;
    decltype(&git_index_get_byindex) indexEntryAt;
    decltype(&git_repository_commondir) commondir;
    decltype(&git_repository_config_snapshot) configSnapshot;
    decltype(&git_config_get_entry) configEntry;
    decltype(&git_config_entry_free) freeConfigEntry;
    decltype(&git_config_free) freeConfig;
    decltype(&git_libgit2_opts) options;
    decltype(&git_buf_dispose) freeBuffer;
    decltype(&git_revparse_single) revparse;
    decltype(&git_object_peel) peel;
    decltype(&git_object_free) freeObject;
    decltype(&git_diff_options_init) diffOptionsInit;
    decltype(&git_diff_tree_to_workdir_with_index) diffToWorkdir;
    decltype(&git_diff_foreach) diffForEach;
    decltype(&git_diff_free) freeDiff;
    decltype(&git_error_last) lastError;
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
        take(loaded.index, "git_repository_index");
        take(loaded.indexEntry, "git_index_get_bypath");
        take(loaded.indexFindPrefix, "git_index_find_prefix");
        take(loaded.freeIndex, "git_index_free");
        take(loaded.attributes, "git_attr_get_many");
        take(loaded.attributeValue, "git_attr_value");
        take(loaded.indexEntryCount, "git_index_entrycount");
        take(loaded.indexEntryAt, "git_index_get_byindex");
        take(loaded.commondir, "git_repository_commondir");
        take(loaded.configSnapshot, "git_repository_config_snapshot");
        take(loaded.configEntry, "git_config_get_entry");
        take(loaded.freeConfigEntry, "git_config_entry_free");
        take(loaded.freeConfig, "git_config_free");
        take(loaded.options, "git_libgit2_opts");
        take(loaded.freeBuffer, "git_buf_dispose");
        take(loaded.revparse, "git_revparse_single");
        take(loaded.peel, "git_object_peel");
        take(loaded.freeObject, "git_object_free");
        take(loaded.diffOptionsInit, "git_diff_options_init");
        take(loaded.diffToWorkdir, "git_diff_tree_to_workdir_with_index");
        take(loaded.diffForEach, "git_diff_foreach");
        take(loaded.freeDiff, "git_diff_free");
        take(loaded.lastError, "git_error_last");
        if (!found) {
            failure = "libgit2." LIBGIT2_SOVERSION " lacks a function it should have";
            return nullptr;
        }
        return &loaded;
    }();
    error = failure;
    return calls;
}

// git's view of one walk: the work tree the walked folder lies in, if any, its ignore rules and
// the files it tracks. A tracked file is taken whatever the rules say, as git itself goes on
// tracking it; the index is read once per walk and asked only about what the rules ignore.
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
        workdir_ = workdir ? workdir : "";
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
        // Without an index (none readable) only the rules decide.
        if (repository_ && git_->index(&index_, repository_) != 0)
            index_ = nullptr;
        if (repository_)
            FindAttributeFiles(workdir);
    }
    ~IgnoreRules() {
        Release();
        if (git_)
            git_->shutdown();
    }
    IgnoreRules(const IgnoreRules&) = delete;
    IgnoreRules& operator=(const IgnoreRules&) = delete;

    // `relative` is below the walked folder. An ignored folder that holds a tracked file is
    // still entered; what it holds is then asked about one by one. The index, in memory, is
    // asked first: the rules matter only for what git does not track, and asking them costs a
    // look for each .gitignore on the way to the work tree's top.
    bool Ignored(const std::string& relative, bool folder) const {
        if (!repository_)
            return false;
        const std::string path = prefix_ + relative + (folder ? "/" : "");
        if (index_) {
            std::size_t at = 0;
            if (folder ? git_->indexFindPrefix(&at, index_, path.c_str()) == 0
                       : git_->indexEntry(index_, path.c_str(), 0) != nullptr)
                return false;
        }
        int ignored = 0;
        return git_->isIgnored(&ignored, repository_, path.c_str()) == 0 && ignored;
    }

    // The attributes that decide what may change in the file at `relative` (below the walked
    // folder): .gitattributes files first, then the index's.
    std::shared_ptr<const GitAttributes> Attributes(const std::string& relative) const {
        if (!repository_)
            return nullptr;
        auto found = std::make_shared<GitAttributes>();
        static const char* const kNames[] = {"whitespace", "text", "eol", "linguist-generated",
                                             "linguist-vendored"};
        const char* values[std::size(kNames)] = {};
        const std::string path = prefix_ + relative;
        if (git_->attributes(values, repository_, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(),
                             std::size(kNames), const_cast<const char**>(kNames)) != 0)
            return nullptr;
        found->known = true;
        GitAttributes::Attribute* into[] = {&found->whitespace, &found->text, &found->eol,
                                            &found->generated, &found->vendored};
        bool any = false;
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            switch (git_->attributeValue(values[i])) {
                case GIT_ATTR_VALUE_TRUE:
                    into[i]->state = GitAttributes::State::Set;
                    break;
                case GIT_ATTR_VALUE_FALSE:
                    into[i]->state = GitAttributes::State::Unset;
                    break;
                case GIT_ATTR_VALUE_STRING:
                    into[i]->state = GitAttributes::State::Value;
                    into[i]->value = values[i];
                    break;
                default:
                    continue;
            }
            any = true;
        }
        return any ? found : nullptr;
    }

    // Whether a file in the folder at `relative` (below the walked folder; empty for the walked
    // folder itself) can have attributes at all: an attributes file outside the work tree's
    // folders applies, or a .gitattributes lies in it (`holdsOne`: its listing shows one) or in a
    // folder above it (`above`: the answer for the folder it lies in). Asking libgit2 costs some
    // twenty system calls per file, so a tree without attributes files is not asked per file.
    bool AttributesMayApply(const std::string& relative, bool holdsOne, bool above) const {
        if (!repository_)
            return false;
        if (beyondTree_ || holdsOne || above)
            return true;
        if (relative.empty() && aboveWalk_)
            return true;
        std::string folder = prefix_ + relative;
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        return trackedIn_.contains(folder);
    }

    const std::string& Top() const { return workdir_; }
    std::string Below(const std::string& relative) const { return prefix_ + relative; }

    // The attributes files that may give a file in the folder at `relative` (below the walked
    // folder) its attributes, highest precedence first as git reads them: the repository's
    // info/attributes, the .gitattributes files from the folder up to the top, core.attributesFile
    // or the user's file, the system's; each by its full path.
    std::vector<std::string> AttributeSources(const std::string& relative) const {
        std::vector<std::string> sources;
        if (!repository_)
            return sources;
        const std::string info = std::string(git_->commondir(repository_)) + "info/attributes";
        if (MayExist(info))
            sources.push_back(info);
        std::string folder = prefix_ + relative;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        for (;;) {
            const std::string file = (folder.empty() ? "" : folder + "/") + ".gitattributes";
            if (trackedIn_.contains(folder) || MayExist(workdir_ + file))
                sources.push_back(workdir_ + file);
            if (folder.empty())
                break;
            const std::size_t slash = folder.rfind('/');
            folder = slash == std::string::npos ? "" : folder.substr(0, slash);
        }
        git_config* config = nullptr;
        std::string named;
        if (git_->configSnapshot(&config, repository_) == 0) {
            git_config_entry* entry = nullptr;
            if (git_->configEntry(&entry, config, "core.attributesfile") == 0 && entry->value)
                named = entry->value;
            if (entry)
                git_->freeConfigEntry(entry);
            git_->freeConfig(config);
        }
        if (!named.empty())
            sources.push_back(named);
        for (const auto& [level, name] : kOutsidePlaces) {
            if (level == GIT_CONFIG_LEVEL_XDG && !named.empty())
                continue;  // core.attributesFile takes the user's file's place
            for (const std::string& place : SearchPath(level).value_or(std::vector<std::string>()))
                if (MayExist(place + "/" + name))
                    sources.push_back(place + "/" + name);
        }
        return sources;
    }

  private:
    // Where libgit2 looks for the system's "gitattributes" and the user's "attributes".
    static constexpr std::pair<int, const char*> kOutsidePlaces[] = {
        {GIT_CONFIG_LEVEL_XDG, "attributes"}, {GIT_CONFIG_LEVEL_SYSTEM, "gitattributes"}};

    // The folders libgit2 searches at `level`; nothing when it cannot say.
    std::optional<std::vector<std::string>> SearchPath(int level) const {
        std::vector<std::string> folders;
        git_buf found = GIT_BUF_INIT;
        if (git_->options(GIT_OPT_GET_SEARCH_PATH, level, &found) != 0)
            return std::nullopt;
        const std::string list(found.ptr ? found.ptr : "", found.size);
        git_->freeBuffer(&found);
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t end = std::min(list.find(GIT_PATH_LIST_SEPARATOR, at), list.size());
            if (end > at)
                folders.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return folders;
    }

    // What AttributesMayApply needs to know once per walk. Where an answer cannot be had, the
    // files are asked about one by one as if attributes applied.
    void FindAttributeFiles(const char* workdir) {
        beyondTree_ = AttributesBeyondTree();
        // The folders holding a tracked .gitattributes, which libgit2 reads from the index where
        // the work tree has none.
        if (index_) {
            const std::size_t count = git_->indexEntryCount(index_);
            constexpr std::string_view kName = ".gitattributes";
            for (std::size_t i = 0; i < count; ++i) {
                const git_index_entry* entry = git_->indexEntryAt(index_, i);
                const std::string_view path = entry && entry->path ? entry->path : "";
                if (path == kName)
                    trackedIn_.insert("");
                else if (path.ends_with(kName) && path[path.size() - kName.size() - 1] == '/')
                    trackedIn_.insert(std::string(path.substr(0, path.size() - kName.size() - 1)));
            }
        }
        // The folders from the work tree's top down to the walked folder's parent.
        aboveWalk_ = false;
        std::string folder;
        for (std::size_t at = 0;;) {
            if (trackedIn_.contains(folder.empty() ? folder
                                                   : folder.substr(0, folder.size() - 1)) ||
                MayExist(std::string(workdir) + folder + ".gitattributes")) {
                aboveWalk_ = true;
                break;
            }
            const std::size_t slash = prefix_.find('/', at);
            if (slash == std::string::npos || slash + 1 >= prefix_.size())
                break;
            folder = prefix_.substr(0, slash + 1);
            at = slash + 1;
        }
    }

    // Whether the system's or the user's attributes file, core.attributesFile or the
    // repository's info/attributes can apply to a file.
    bool AttributesBeyondTree() const {
        if (MayExist(std::string(git_->commondir(repository_)) + "info/attributes"))
            return true;
        git_config* config = nullptr;
        if (git_->configSnapshot(&config, repository_) != 0)
            return true;
        git_config_entry* entry = nullptr;
        const bool named = git_->configEntry(&entry, config, "core.attributesfile") == 0;
        if (entry)
            git_->freeConfigEntry(entry);
        git_->freeConfig(config);
        if (named)
            return true;
        for (const auto& [level, name] : kOutsidePlaces) {
            const auto places = SearchPath(level);
            if (!places)
                return true;
            for (const std::string& place : *places)
                if (MayExist(place + "/" + name))
                    return true;
        }
        return false;
    }

    // Whether something may stand at `path`: anything but a plain "no such file" says yes.
    static bool MayExist(const std::string& path) {
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
    }

    void Release() {
        if (index_)
            git_->freeIndex(index_);
        index_ = nullptr;
        if (repository_)
            git_->freeRepository(repository_);
        repository_ = nullptr;
    }

    const GitCalls* git_ = nullptr;
    git_repository* repository_ = nullptr;
    git_index* index_ = nullptr;
    std::string prefix_;   // the walked folder below the work tree's top, ending with '/'
    std::string workdir_;  // the work tree's top, ending with '/'
    bool beyondTree_ = true;
    bool aboveWalk_ = true;
    std::set<std::string> trackedIn_;  // below the work tree's top, "" for the top
};

// ---- The walk ----

struct Listed {
    std::string name;
    struct stat status;
};

class Walk {
  public:
    Walk(const std::string& root, std::shared_ptr<const WalkBase> base, const WalkRules& rules,
         FoundFiles& found)
        : root_(root), base_(std::move(base)), found_(found), ignore_(root, rules.useIgnoreFiles) {
        for (const auto& glob : rules.excludes)
            excludes_.emplace_back(glob);
        for (const auto& glob : rules.includes)
            includes_.emplace_back(glob);
    }

    // `status`: the folder as its own folder's listing showed it (for the walked folder, as it
    // was opened).
    // `attributesAbove`: a folder above may hold a .gitattributes (false for the walked folder).
    void Folder(const std::string& relative, const struct stat& status, bool included,
                bool attributesAbove = false) {
        const std::string path = Join(relative);
        const int fd = relative.empty()
                           ? Calls().openat(base_->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)
                           : OpenWithoutLinks(base_->fd(), relative, O_RDONLY | O_DIRECTORY, true);
        struct stat opened;
        if (fd < 0 || ::fstat(fd, &opened) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            if (IsChangedError(error))
                PassOver(path + "/", kChangedSinceListed);
            else
                found_.errors.push_back(QuotedName(path) + ": " + std::strerror(error));
            return;
        }
        if (!SameFile(opened, status.st_dev, status.st_ino)) {
            ::close(fd);
            PassOver(path + "/", kChangedSinceListed);
            return;
        }
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            found_.errors.push_back(QuotedName(path) + ": " + std::strerror(errno));
            ::close(fd);
            return;
        }
        std::vector<Listed> entries;
        int readError = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                readError = errno;
                break;
            }
            Listed listed;
            listed.name = entry->d_name;
            if (listed.name == "." || listed.name == "..")
                continue;
            // What the file is now; it must still be this when it is opened.
            if (::fstatat(::dirfd(folder), entry->d_name, &listed.status, AT_SYMLINK_NOFOLLOW) !=
                0) {
                if (errno != ENOENT)  // one removed meanwhile is simply not there
                    found_.errors.push_back(QuotedName(Join(Below(relative, listed.name))) + ": " +
                                            std::strerror(errno));
                continue;
            }
            entries.push_back(std::move(listed));
        }
        ::closedir(folder);
        if (readError) {
            found_.errors.push_back(QuotedName(path) + ": " + std::strerror(readError));
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        const bool holdsAttributes =
            std::any_of(entries.begin(), entries.end(),
                        [](const Listed& entry) { return entry.name == ".gitattributes"; });
        const bool attributes =
            ignore_.AttributesMayApply(relative, holdsAttributes, attributesAbove);
        for (const auto& entry : entries)
            Entry(Below(relative, entry.name), entry, opened, included, attributes);
    }

  private:
    static std::string Below(const std::string& relative, const std::string& name) {
        return relative.empty() ? name : relative + "/" + name;
    }

    std::string Join(const std::string& relative) const {
        if (relative.empty())
            return root_;
        return root_.back() == '/' ? root_ + relative : root_ + "/" + relative;
    }

    void PassOver(const std::string& path, const std::string& reason) {
        found_.passedOver.push_back({path, reason});
    }

    // `included`: a folder above matches an --include (or there is none).
    // `attributes`: files in this folder may have git attributes.
    void Entry(const std::string& relative, const Listed& entry, const struct stat& folder,
               bool included, bool attributes) {
        const std::string path = Join(relative);
        const mode_t mode = entry.status.st_mode;
        if (S_ISDIR(mode)) {
            if (IsVersionControlFolder(entry.name)) {
                PassOver(path + "/", "version-control folder");
            } else if (ignore_.Ignored(relative, true)) {
                PassOver(path + "/", "ignored by git");
            } else if (Matches(excludes_, relative, true)) {
                PassOver(path + "/", "excluded by --exclude");
            } else {
                Folder(relative, entry.status, included || Matches(includes_, relative, true),
                       attributes);
            }
        } else if (IsVersionControlFolder(entry.name)) {
            PassOver(path, "version-control link");  // a work tree's .git file
        } else if (S_ISLNK(mode)) {
            PassOver(path, "symbolic link, not followed");
        } else if (!S_ISREG(mode)) {
            PassOver(path, "not a regular file");
        } else if (ignore_.Ignored(relative, false)) {
            PassOver(path, "ignored by git");
        } else if (Matches(excludes_, relative, false)) {
            PassOver(path, "excluded by --exclude");
        } else if (!included && !Matches(includes_, relative, false)) {
            PassOver(path, "not matched by --include");
        } else {
            auto listed = std::make_shared<ListedFile>();
            listed->base = base_;
            listed->below = relative;
            listed->device = entry.status.st_dev;
            listed->inode = entry.status.st_ino;
            listed->folderDevice = folder.st_dev;
            listed->folderInode = folder.st_ino;
            found_.files.push_back({path, root_, true, std::move(listed),
                                    attributes ? ignore_.Attributes(relative) : nullptr});
        }
    }

    static bool Matches(const std::vector<PathGlob>& globs, const std::string& relative,
                        bool folder) {
        return std::any_of(globs.begin(), globs.end(),
                           [&](const PathGlob& glob) { return glob.Matches(relative, folder); });
    }

    const std::string root_;
    const std::shared_ptr<const WalkBase> base_;
    FoundFiles& found_;
    IgnoreRules ignore_;
    std::vector<PathGlob> excludes_, includes_;
};

// Walks the folder open as `fd` (which the walk then owns), reached as `root`.
void WalkFolder(const std::string& root, int fd, const WalkRules& rules, FoundFiles& found) {
    auto base = std::make_shared<const WalkBase>(fd);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        found.errors.push_back(QuotedName(root) + ": " + std::strerror(errno));
        return;
    }
    std::string error;
    if (rules.useIgnoreFiles && !Git(error)) {
        // Walking on without git's rules would convert the files it ignores.
        found.errors.push_back(QuotedName(root) + ": git's ignore rules cannot be read: " + error);
        return;
    }
    Walk(root, std::move(base), rules, found).Folder("", status, rules.includes.empty());
}

}  // namespace

WalkBase::~WalkBase() {
    if (fd_ >= 0)
        ::close(fd_);
}

const OpenCalls& SystemOpenCalls() {
    return kSystemOpenCalls;
}

void SetOpenCalls(const OpenCalls& calls) {
    if (&calls == &kSystemOpenCalls) {
        openCalls.store(&kSystemOpenCalls, std::memory_order_release);
    } else {
        replacedCalls = calls;
        openCalls.store(&replacedCalls, std::memory_order_release);
    }
    noOpenat2.store(false, std::memory_order_relaxed);
}

ListedFolder OpenListedFolder(const ListedFile& file) {
    ListedFolder folder;
    folder.name = SplitLast(file.below).second;
    const int fd = OpenFolderPart(file);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        folder.error = errno;
        if (fd >= 0)
            ::close(fd);
        return folder;
    }
    if (!SameFile(status, file.folderDevice, file.folderInode)) {
        ::close(fd);
        folder.error = ESTALE;
        return folder;
    }
    folder.fd = fd;
    return folder;
}

OpenedFile OpenListedFile(const ListedFile& file) {
    OpenedFile opened;
    // One open from the base with no link on the way, never waiting for a FIFO's writer:
    // anything but the regular file that was listed is refused below anyway.
    const int fd = OpenWithoutLinks(file.base ? file.base->fd() : AT_FDCWD, file.below,
                                    O_RDONLY | O_NOCTTY | O_NONBLOCK, file.base != nullptr);
    if (fd < 0) {
        opened.changed = IsChangedError(errno);
        opened.error = errno;
        return opened;
    }
    if (::fstat(fd, &opened.status) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(opened.status.st_mode) || !SameFile(opened.status, file.device, file.inode)) {
        ::close(fd);
        opened.changed = true;
        opened.error = ESTALE;
        return opened;
    }
    ::fcntl(fd, F_SETFL, 0);  // a regular file: reads block as usual
    opened.fd = fd;
    return opened;
}

void ReadAttributesOfNamedFiles(std::vector<FoundFile>& files) {
    std::map<std::string, std::unique_ptr<IgnoreRules>> byFolder;  // one repository per folder
    for (FoundFile& file : files) {
        if (!file.root.empty() || file.attributes || file.path == "-")
            continue;
        const auto [folder, name] = SplitLast(file.path);
        auto& rules = byFolder[folder];
        if (!rules)
            rules = std::make_unique<IgnoreRules>(folder, true);
        file.attributes = rules->Attributes(name);
    }
}

ChangesSince ChangesSinceRevision(const std::string& folder, const std::string& revision) {
    ChangesSince changes;
    std::string error;
    const GitCalls* git = Git(error);
    if (!git) {
        changes.error = "git's library cannot be loaded: " + error;
        return changes;
    }
    git->init();
    const auto lastError = [git](const std::string& what) {
        const git_error* last = git->lastError();
        return what + (last && last->message ? std::string(": ") + last->message : "");
    };
    git_repository* repository = nullptr;
    if (git->openRepository(&repository, folder.c_str(), 0, nullptr) != 0) {
        changes.error = "not inside a git work tree";
        git->shutdown();
        return changes;
    }
    git_object* object = nullptr;
    git_object* tree = nullptr;
    git_diff* diff = nullptr;
    const char* workdir = git->workdir(repository);
    if (!workdir) {
        changes.error = "a git repository without a work tree";
    } else if (git->revparse(&object, repository, revision.c_str()) != 0) {
        changes.error = lastError("no revision '" + revision + "'");
    } else if (git->peel(&tree, object, GIT_OBJECT_TREE) != 0) {
        changes.error = lastError("'" + revision + "' names no tree");
    } else {
        changes.top = workdir;
        git_diff_options options;
        git->diffOptionsInit(&options, GIT_DIFF_OPTIONS_VERSION);
        // Only the lines themselves: no context, and untracked files (whole) too.
        options.context_lines = 0;
        options.interhunk_lines = 0;
        options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
        if (git->diffToWorkdir(&diff, repository, reinterpret_cast<git_tree*>(tree), &options) !=
            0) {
            changes.error = lastError("git cannot compare the work tree with '" + revision + "'");
        } else {
            const auto onFile = [](const git_diff_delta* delta, float, void* payload) {
                auto& files = static_cast<ChangesSince*>(payload)->files;
                ChangedLines& lines = files[delta->new_file.path];
                lines.wholeFile = delta->status == GIT_DELTA_UNTRACKED ||
                                  delta->status == GIT_DELTA_ADDED ||
                                  delta->status == GIT_DELTA_COPIED;
                return 0;
            };
            const auto onHunk = [](const git_diff_delta* delta, const git_diff_hunk* hunk,
                                   void* payload) {
                auto& files = static_cast<ChangesSince*>(payload)->files;
                if (hunk->new_lines > 0) {
                    const auto first = static_cast<std::size_t>(hunk->new_start) - 1;
                    files[delta->new_file.path].ranges.push_back(
                        {first, first + static_cast<std::size_t>(hunk->new_lines) - 1});
                }
                return 0;
            };
            if (git->diffForEach(diff, onFile, nullptr, onHunk, nullptr, &changes) != 0)
                changes.error = lastError("git cannot list the changes since '" + revision + "'");
        }
    }
    if (diff)
        git->freeDiff(diff);
    if (tree)
        git->freeObject(tree);
    if (object)
        git->freeObject(object);
    git->freeRepository(repository);
    git->shutdown();
    if (!changes.error.empty())
        changes.files.clear();
    return changes;
}

AttributesReport AttributesOfNamedFile(const std::string& path) {
    AttributesReport report;
    const auto [folder, name] = SplitLast(path);
    const IgnoreRules rules(folder, true);
    report.attributes = rules.Attributes(name);
    if (report.attributes) {
        report.sources = rules.AttributeSources("");
        report.top = rules.Top();
        report.below = rules.Below(name);
    }
    return report;
}

// ---- Globs ----

namespace {

// The bytes of a "[:name:]" class; false for a name that is none.
bool AddClass(const std::string& name, std::bitset<256>& set) {
    static const struct {
        const char* name;
        int (*test)(int);
    } kClasses[] = {{"alnum", ::isalnum}, {"alpha", ::isalpha}, {"blank", ::isblank},
                    {"cntrl", ::iscntrl}, {"digit", ::isdigit}, {"graph", ::isgraph},
                    {"lower", ::islower}, {"print", ::isprint}, {"punct", ::ispunct},
                    {"space", ::isspace}, {"upper", ::isupper}, {"xdigit", ::isxdigit}};
    for (const auto& known : kClasses) {
        if (name == known.name) {
            for (int c = 0; c < 128; ++c)  // the C locale's classes: ASCII only
                if (known.test(c))
                    set.set(static_cast<std::size_t>(c));
            return true;
        }
    }
    return false;
}

// Reads "[...]" starting at `at` (the '['); returns the position after ']', or 0 when the
// bracket does not close (then '[' is an ordinary byte).
std::size_t ReadSet(const std::string& glob, std::size_t at, std::bitset<256>& set) {
    std::size_t i = at + 1;
    const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
    if (negated)
        ++i;
    bool first = true;
    for (; i < glob.size(); first = false) {
        unsigned char c = static_cast<unsigned char>(glob[i]);
        if (c == ']' && !first) {
            if (negated)
                set.flip();
            return i + 1;
        }
        if (c == '[' && i + 1 < glob.size() && glob[i + 1] == ':') {
            const std::size_t end = glob.find(":]", i + 2);
            if (end != std::string::npos && AddClass(glob.substr(i + 2, end - i - 2), set)) {
                i = end + 2;
                continue;
            }
        }
        if (c == '\\' && i + 1 < glob.size())
            c = static_cast<unsigned char>(glob[++i]);
        ++i;
        if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
            unsigned char last = static_cast<unsigned char>(glob[i + 1]);
            i += 2;
            if (last == '\\' && i < glob.size())
                last = static_cast<unsigned char>(glob[i++]);
            for (unsigned v = c; v <= last; ++v)
                set.set(v);
        } else {
            set.set(c);
        }
    }
    return 0;
}

}  // namespace

PathGlob::PathGlob(const std::string& glob) {
    std::string text = glob;
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
        folderOnly_ = true;
    }
    bool anchored = false;
    while (text.compare(0, 2, "./") == 0 || (text.size() > 1 && text.front() == '/')) {
        text.erase(0, text.front() == '/' ? 1 : 2);
        anchored = true;
    }
    anyDepth_ = !anchored && text.find('/') == std::string::npos;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        std::vector<Piece> pieces;
        if (name == "**" && !anyDepth_) {
            segments_.push_back(std::move(pieces));  // any number of names
            continue;
        }
        for (std::size_t i = 0; i < name.size();) {
            Piece piece;
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c == '*') {
                piece.kind = Piece::Star;
                while (i < name.size() && name[i] == '*')
                    ++i;  // "**" within a name is one '*'
            } else if (c == '?') {
                piece.kind = Piece::AnyOne;
                ++i;
            } else if (const std::size_t after = c == '[' ? ReadSet(name, i, piece.set) : 0) {
                piece.kind = Piece::Set;
                i = after;
            } else {
                // An unclosed '[' is an ordinary byte; '\\' takes the next byte as it is.
                if (c == '\\' && i + 1 < name.size())
                    ++i;
                piece.byte = static_cast<unsigned char>(name[i++]);
            }
            pieces.push_back(std::move(piece));
        }
        segments_.push_back(std::move(pieces));
    }
    // A final "/**" takes everything inside the folder before it, not the folder itself.
    if (!anyDepth_ && segments_.size() > 1 && segments_.back().empty()) {
        Piece star;
        star.kind = Piece::Star;
        segments_.insert(segments_.end() - 1, std::vector<Piece>{star});
    }
}

bool PathGlob::MatchesName(const std::vector<Piece>& pieces, const char* name,
                           std::size_t size) const {
    // One pass, going back only to just after the last '*' seen: a later '*' can take whatever
    // an earlier one could, so no earlier choice needs trying again.
    std::size_t p = 0, i = 0, star = SIZE_MAX, mark = 0;
    const auto takes = [&](const Piece& piece, unsigned char c) {
        switch (piece.kind) {
            case Piece::Literal:
                return piece.byte == c;
            case Piece::AnyOne:
                return true;
            case Piece::Set:
                return piece.set.test(c);
            case Piece::Star:
                break;
        }
        return false;
    };
    while (i < size) {
        if (p < pieces.size() && pieces[p].kind == Piece::Star) {
            star = p++;
            mark = i;
        } else if (p < pieces.size() && takes(pieces[p], static_cast<unsigned char>(name[i]))) {
            ++p;
            ++i;
        } else if (star != SIZE_MAX) {
            p = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (p < pieces.size() && pieces[p].kind == Piece::Star)
        ++p;
    return p == pieces.size();
}

bool PathGlob::Matches(const std::string& relative, bool folder) const {
    if (segments_.empty() || (folderOnly_ && !folder))
        return false;
    if (anyDepth_) {
        const std::size_t slash = relative.rfind('/');
        const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
        return MatchesName(segments_[0], relative.data() + from, relative.size() - from);
    }
    std::vector<std::pair<std::size_t, std::size_t>> names;  // (start, size)
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (end > start)
            names.emplace_back(start, end - start);
        start = end + 1;
    }
    // The same one pass over names: "**" (an empty segment) takes any number of them, every
    // other segment exactly one.
    std::size_t s = 0, n = 0, any = SIZE_MAX, mark = 0;
    while (n < names.size()) {
        if (s < segments_.size() && segments_[s].empty()) {
            any = s++;
            mark = n;
        } else if (s < segments_.size() &&
                   MatchesName(segments_[s], relative.data() + names[n].first, names[n].second)) {
            ++s;
            ++n;
        } else if (any != SIZE_MAX) {
            s = any + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (s < segments_.size() && segments_[s].empty())
        ++s;
    return s == segments_.size();
}

bool GlobMatches(const std::string& glob, const std::string& relative, bool folder) {
    return PathGlob(glob).Matches(relative, folder);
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
    // Named on the command line, the folder itself is taken through any link.
    struct stat status;
    if (!walkFolders || argument == "-" || ::stat(argument.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        found.files.push_back({argument, "", false, nullptr, nullptr});
        return;
    }
    const int fd = ::open(argument.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        found.errors.push_back(QuotedName(argument) + ": " + std::strerror(errno));
        return;
    }
    WalkFolder(argument, fd, rules, found);
}

void CollectListedName(const std::string& given, bool walkFolders, const WalkRules& rules,
                       FoundFiles& found) {
    // A name from the list is a file's name, never standard input.
    std::string name = given == "-" ? "./-" : given;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::string last = SplitLast(name).second;
    const auto fail = [&](int error) {
        found.errors.push_back(QuotedName(name) + ": " + std::strerror(error));
    };
    const auto passOver = [&](const std::string& reason) {
        found.passedOver.push_back({name, reason});
    };
    if (last.empty() || last == "." || last == "..") {
        // Only a folder: walked from where its name leads with no link on the way.
        const int fd = OpenWithoutLinks(AT_FDCWD, name, O_RDONLY | O_DIRECTORY, false);
        if (fd < 0) {
            const int error = errno;
            LinkOnTheWay(name, error) ? passOver("a symbolic link on its way, not followed")
                                      : fail(error);
        } else if (!walkFolders) {
            ::close(fd);
            fail(EISDIR);
        } else {
            WalkFolder(name, fd, rules, found);
        }
        return;
    }
    auto listed = std::make_shared<ListedFile>();
    listed->below = name;
    ListedFolder folder;  // its identity is read here, for the file's conversion to match
    folder.fd = OpenFolderPart(*listed);
    folder.error = errno;
    folder.name = last;
    if (folder.fd < 0) {
        LinkOnTheWay(SplitLast(name).first, folder.error)
            ? passOver("a symbolic link on its way, not followed")
            : fail(folder.error);
        return;
    }
    struct stat folderStatus, status;
    if (::fstat(folder.fd, &folderStatus) != 0 ||
        ::fstatat(folder.fd, folder.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(errno);
        ::close(folder.fd);
        return;
    }
    if (S_ISLNK(status.st_mode)) {
        passOver("symbolic link, not followed");
    } else if (S_ISDIR(status.st_mode)) {
        const int fd = walkFolders
                           ? OpenWithoutLinks(folder.fd, folder.name, O_RDONLY | O_DIRECTORY, true)
                           : -1;
        struct stat opened;
        if (!walkFolders) {
            fail(EISDIR);
        } else if (fd < 0 || ::fstat(fd, &opened) != 0 ||
                   !SameFile(opened, status.st_dev, status.st_ino)) {
            if (fd >= 0)
                ::close(fd);
            passOver(kChangedSinceListed);
        } else {
            WalkFolder(name, fd, rules, found);
        }
    } else if (!S_ISREG(status.st_mode)) {
        passOver("not a regular file");  // a FIFO would keep a reader waiting for ever
    } else {
        listed->device = status.st_dev;
        listed->inode = status.st_ino;
        listed->folderDevice = folderStatus.st_dev;
        listed->folderInode = folderStatus.st_ino;
        found.files.push_back({name, "", true, std::move(listed), nullptr});
    }
    ::close(folder.fd);
}

}  // namespace cli
