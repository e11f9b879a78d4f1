// The directory the program takes as its own: where a DOS program kept its INI file and its
// help text, and where "@" exports land. A portable copy (the build folder is one) keeps
// them beside the binary; an installed binary, whose folder its users cannot write, gets a
// private directory per user under $XDG_CONFIG_HOME instead.
#pragma once

#include <string>

namespace machine::terminal {

constexpr char kHelpFileName[] = "SIFTWISE.HLP";
constexpr char kIniFileName[] = "SIFTWISE.INI";

// The Linux directory of the running binary, links resolved (no closing '/').
std::string BinaryDirectory(const char* argv0);

// Beside the binary when that folder is writable and holds the help file.
bool IsPortableDirectory(const std::string& binary_dir);

// $XDG_CONFIG_HOME/siftwise when that variable holds an absolute path, else
// $HOME/.config/siftwise; empty when there is no absolute home to go by.
std::string UserDirectory(const std::string& xdg_config_home, const std::string& home);

// Makes dir ready for use: created with its missing parents (mode 700), the help file a
// link to the installed one when none is there (or the one there is a broken link), the
// sample INI file copied when no INI file is there. data_dir holds the installed files.
// Returns an empty string, or why dir cannot be used (not made, not writable, not ours).
std::string PrepareUserDirectory(const std::string& dir, const std::string& data_dir);

struct ProgramDirectoryChoice {
  std::string dir;    // the program directory; empty when error says why there is none
  std::string error;  // a whole sentence for the user
};

// The whole rule for the running binary, from the environment. Creates the per-user
// directory when it is the one chosen.
ProgramDirectoryChoice ChooseProgramDirectory(const std::string& binary_dir);

// Where the installed data files lie, seen from the binary's directory.
std::string InstalledDataDirectory(const std::string& binary_dir);

}  // namespace machine::terminal
