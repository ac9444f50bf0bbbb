// Turns vyn-convert's arguments into the files to convert: a folder is walked in path order,
// passing over symbolic links, version-control folders, what git ignores (libgit2 decides, inside
// a git work tree) and what --exclude / --include leave out. Deciding only; nothing is read here
// but folders, and nothing is converted.
#pragma once

#include <string>
#include <vector>

struct WalkRules {
    bool useIgnoreFiles = true;         // git's ignore rules, inside a git work tree
    std::vector<std::string> excludes;  // globs; a glob without '/' also matches a base name
    std::vector<std::string> includes;  // when any: only files that match one are taken
};

struct FoundFile {
    std::string path;
    std::string root;     // the folder argument it was reached from; empty when named
    bool walked = false;  // reached by a walk or a list of names, not named one by one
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

// Adds what `argument` stands for to `found`: a folder (when `walkFolders`) is walked; anything
// else is taken as named, and its conversion will say what is wrong with it.
void CollectFiles(const std::string& argument, bool walkFolders, const WalkRules& rules,
                  FoundFiles& found);

// Whether `glob` matches `relative` (the path below the argument), or its base name when the
// glob holds no '/'.
bool GlobMatches(const std::string& glob, const std::string& relative);

// Splits a list of NUL-separated names (a final NUL is optional); empty names are dropped.
std::vector<std::string> SplitNames(const std::string& list);
