// Turns vyn-convert's arguments into the files to convert: a folder is walked in path order,
// passing over symbolic links, version-control folders, what git ignores (libgit2 decides, inside
// a git work tree, and a file git tracks is taken whatever its rules say) and what --exclude /
// --include leave out. A walk never follows a symbolic link, not even one that replaces a folder
// or file after it was listed: every folder and file below the argument is opened from the
// argument's own descriptor with no link on the way, and must still be what the listing saw.
// Names read from a list are taken the same way, from the working folder. Deciding and reopening
// only; nothing is read here but folders, and nothing is converted.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <bitset>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/GitAttributes.h"

namespace cli {

struct WalkRules {
    bool useIgnoreFiles = true;         // git's ignore rules, inside a git work tree
    std::vector<std::string> excludes;  // globs, as git's ignore rules read them (PathGlob)
    std::vector<std::string> includes;  // when any: only files that match one, or lie in a
                                        // folder that matches one, are taken
};

// A folder argument's descriptor, shared by every file found below it and closed with the last.
class WalkBase {
  public:
    explicit WalkBase(int fd) : fd_(fd) {}
    ~WalkBase();
    WalkBase(const WalkBase&) = delete;
    WalkBase& operator=(const WalkBase&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// How a file found by a walk or named in a list is opened again when it is converted: from its
// base, with no symbolic link on the way, and only while it is the file that was listed.
struct ListedFile {
    std::shared_ptr<const WalkBase> base;  // null: the working folder (a list's names)
    std::string below;                     // the path from the base; never empty
    dev_t device = 0;                      // the file as the listing saw it
    ino_t inode = 0;
    dev_t folderDevice = 0;  // the folder it lies in: two names are the same entry when their
    ino_t folderInode = 0;   // folders and last names are the same
};

struct FoundFile {
    std::string path;
    std::string root;     // the folder argument it was reached from; empty when named
    bool walked = false;  // reached by a walk or a list of names, not named one by one
    std::shared_ptr<const ListedFile> listed;  // null: named, opened by its name as given
    // A walk inside a git work tree reads them; null when no attributes file can apply or none
    // of those that matter is specified.
    std::shared_ptr<const GitAttributes> attributes;
};

// A file or folder the walk did not take, and why (for --verbose).
struct PassedOver {
    std::string path;
    std::string reason;
};

struct FoundFiles {
    std::vector<FoundFile> files;
    std::vector<PassedOver> passedOver;
    std::vector<std::string> errors;  // "<path>: <reason>": a folder that could not be read
};

// What a file or folder is passed over for when it is no longer what its folder's listing showed
// (a link, or another file, put in its place since).
inline constexpr const char* kChangedSinceListed = "changed since it was listed";

// Adds what `argument` stands for to `found`: a folder (when `walkFolders`) is walked; anything
// else is taken as named, and its conversion will say what is wrong with it.
void CollectFiles(const std::string& argument, bool walkFolders, const WalkRules& rules,
                  FoundFiles& found);

// Adds a name read from a list of names, taken as a walk takes what it finds: no symbolic link is
// followed (a link is passed over, and so is a name that goes through one), only a regular file
// is taken, and a folder is walked when `walkFolders`.
void CollectListedName(const std::string& name, bool walkFolders, const WalkRules& rules,
                       FoundFiles& found);

// The folder a listed file lies in, opened from its base with no symbolic link on the way, and
// the file's name in it: what the file is opened from, and what a writer that replaces the file
// through its folder's descriptor is given. `fd` is the caller's to close; on failure it is -1
// and `error` the errno.
struct ListedFolder {
    int fd = -1;
    std::string name;
    int error = 0;
};
ListedFolder OpenListedFolder(const ListedFile& file);

// A listed file opened for reading: never through a link, never waiting for a FIFO's writer.
// `changed` when the name is a link or anything but the regular file that was listed; otherwise
// on failure `error` is the errno. `status` is the open file's (fstat).
struct OpenedFile {
    int fd = -1;
    bool changed = false;
    int error = 0;
    struct stat status = {};
};
OpenedFile OpenListedFile(const ListedFile& file);

// Gives the files named one by one or read from a list (those not found by a walk) the git
// attributes of the work tree each lies in, as a walk gives its files theirs.
void ReadAttributesOfNamedFiles(std::vector<FoundFile>& files);

// What git says of the named file at `path`, for --print-config: its attributes (null when it
// lies in no git work tree, or none of those that matter is specified) and the attributes files
// that may have given them (full paths), highest precedence first.
struct AttributesReport {
    std::shared_ptr<const GitAttributes> attributes;
    std::vector<std::string> sources;
    std::string top;    // the work tree's top, ending with '/'
    std::string below;  // the file's path below it
};
AttributesReport AttributesOfNamedFile(const std::string& path);

// The lines of a file added or changed since a revision, as git counts lines (each ends at LF),
// 0-based and both ends included; or the whole file, new since then.
struct ChangedLines {
    bool wholeFile = false;
    struct Range {
        std::size_t first = 0, last = 0;
    };
    std::vector<Range> ranges;
};

// What changed in the git work tree `folder` lies in since `revision`: staged, unstaged and
// untracked changes alike (git's diff of the revision's tree with the work tree, through the
// index). `files` holds every file that changed, by its path below `top`; `error` says why there
// is nothing to go by (no work tree, no such revision).
struct ChangesSince {
    std::string top;  // the work tree's top, ending with '/'
    std::map<std::string, ChangedLines> files;
    std::string error;
};
ChangesSince ChangesSinceRevision(const std::string& folder, const std::string& revision);

// A glob as git reads an ignore rule, matched against a path below the walked folder: `*`, `?`
// and `[...]` stay within one name, `**/` matches any folders, a final `/**` everything inside,
// a final `/` only folders, and a glob with a `/` before its end is anchored to the walked folder
// (a leading `/` or `./` only anchors) while one without matches a name at any depth. Matching
// takes time proportional to the path's length times the glob's, whatever either holds.
class PathGlob {
  public:
    explicit PathGlob(const std::string& glob);
    bool Matches(const std::string& relative, bool folder) const;

  private:
    // One element of a name's pattern: a byte, `?`, `*` or a bracket expression.
    struct Piece {
        enum Kind : unsigned char { Literal, AnyOne, Star, Set } kind = Literal;
        unsigned char byte = 0;
        std::bitset<256> set;  // Set: the bytes it takes
    };
    bool MatchesName(const std::vector<Piece>& pieces, const char* name, std::size_t size) const;

    std::vector<std::vector<Piece>> segments_;  // one per name; empty for `**`
    bool folderOnly_ = false;
    bool anyDepth_ = false;  // no '/': matched against the last name only
};

// Whether `glob` matches `relative`, a file or a folder below the walked folder (see PathGlob).
bool GlobMatches(const std::string& glob, const std::string& relative, bool folder = false);

// Splits a list of NUL-separated names (a final NUL is optional); empty names are dropped.
std::vector<std::string> SplitNames(const std::string& list);

// The open calls of the walk and of the reopening, so that a test can change the tree between
// a listing and an open, or do without openat2 as an older kernel must. The program never
// replaces them.
struct OpenCalls {
    // openat2(2) with its `struct open_how`; -1 and ENOSYS where the kernel lacks it.
    long (*openat2)(int folder, const char* path, const void* how, std::size_t size);
    int (*openat)(int folder, const char* path, int flags, mode_t mode);
};
const OpenCalls& SystemOpenCalls();
// Replaces the calls used from now on (tests only); pass SystemOpenCalls() to restore.
void SetOpenCalls(const OpenCalls& calls);

}  // namespace cli
