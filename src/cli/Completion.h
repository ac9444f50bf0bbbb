// The shell completion scripts of vyn-convert (--completion=bash|zsh|fish), written from the
// option table so that they offer exactly the options the parser reads, and the fixed values of
// those that have them. Installing the scripts is left to the build (packaging/Install.cmake).
#pragma once

#include <string>

namespace cli {

// The script for "bash", "zsh" or "fish"; empty for any other shell.
std::string CompletionScript(const std::string& shell);

}  // namespace cli
