// The program directory: beside a portable binary, else a private folder per user with the
// help file linked to the installed one and the sample settings copied once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "machine/scripted/scripted_machine.h"
#include "machine/terminal/program_directory.h"

namespace fs = std::filesystem;
using machine::terminal::ChooseProgramDirectory;
using machine::terminal::IsPortableDirectory;
using machine::terminal::PrepareUserDirectory;
using machine::terminal::UserDirectory;

namespace {

// Replaces whatever the file held. The stream is a temporary, so the file is closed when the
// statement ends and can be read straight away. A symbolic link is followed, and its target is
// what gets written.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A missing file reads as an empty string, the same as an empty file.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the permission bits and drops the file type. A path that cannot be examined gives 0, which
// matches none of the modes expected below.
mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The installed data files, as cmake --install lays them out.
std::string InstalledData() {
  std::string data = scripted::TempDir("data");
  Write(data + "/SIFTWISE.HLP", "##1\nHelp text\n");
  Write(data + "/SIFTWISE.INI", "[Options]\r\n");
  return data;
}

// Sets a variable for the life of a test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since the pointer from getenv may not survive
    // the change.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Objects in one scope are destroyed in reverse order, so two of them on the same variable
  // unwind properly: the later one restores the earlier one's value, then the earlier one restores
  // the original.
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  // Empty means the variable was not set, which is different from set to an empty string: the
  // first is unset again, the second is set back to "".
  std::optional<std::string> old_;
};

TEST(TermProgramDirectory, UserDirectoryFromTheEnvironment) {
  struct Row {
    const char* xdg;
    const char* home;
    const char* dir;
  };
  // XDG_CONFIG_HOME is used only when absolute, otherwise .config under an absolute home,
  // otherwise the result is empty. A slash at the end of either must not be doubled: home "/"
  // gives "/.config/siftwise".
  const Row rows[] = {
      {"/x/conf", "/home/u", "/x/conf/siftwise"},
      {"/x/conf/", "/home/u", "/x/conf/siftwise"},
      {"", "/home/u", "/home/u/.config/siftwise"},
      {"relative/conf", "/home/u", "/home/u/.config/siftwise"},  // relative: ignored
      {"", "/", "/.config/siftwise"},
      {"", "", ""},
      {"", "relative", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(UserDirectory(r.xdg, r.home), r.dir) << r.xdg << " " << r.home;
}

TEST(TermProgramDirectory, PortableWhenTheHelpFileIsBesideTheBinary) {
  std::string bin = scripted::TempDir("bin");
  EXPECT_FALSE(IsPortableDirectory(bin));
  // An empty file is enough, as its presence counts and not its contents.
  Write(bin + "/SIFTWISE.HLP", "");
  EXPECT_TRUE(IsPortableDirectory(bin));
  if (geteuid() != 0) {  // root may write anywhere
    chmod(bin.c_str(), 0555);
    EXPECT_FALSE(IsPortableDirectory(bin)) << "read-only folder";
    // Write permission has to come back, or the help file could not be removed from the folder
    // below.
    chmod(bin.c_str(), 0755);
  }
  fs::remove(bin + "/SIFTWISE.HLP");
  fs::create_symlink(bin + "/gone", bin + "/SIFTWISE.HLP");
  EXPECT_FALSE(IsPortableDirectory(bin)) << "broken link";
}

TEST(TermProgramDirectory, FirstStartCreatesAPrivateDirectory) {
  std::string data = InstalledData();
  // Three levels are missing here, so the call has to create new, .config and siftwise.
  std::string dir = scripted::TempDir("home") + "/new/.config/siftwise";
  ASSERT_EQ(PrepareUserDirectory(dir, data), "");
  // Climbs from the program directory to its parents while the path is longer than the temporary
  // folder's own. That checks the three levels just created and stops before the folder the test
  // made itself.
  for (std::string d = dir; d.size() > dir.size() - std::string("/new/.config/siftwise").size();
       d = fs::path(d).parent_path().string())
    EXPECT_EQ(Mode(d), 0700u) << d;
  ASSERT_TRUE(fs::is_symlink(dir + "/SIFTWISE.HLP"));
  EXPECT_EQ(fs::read_symlink(dir + "/SIFTWISE.HLP"), fs::canonical(data + "/SIFTWISE.HLP"));
  EXPECT_EQ(Read(dir + "/SIFTWISE.INI"), "[Options]\r\n");
  EXPECT_EQ(Mode(dir + "/SIFTWISE.INI"), 0600u);
}

TEST(TermProgramDirectory, LaterStartsKeepWhatTheUserHas) {
  std::string data = InstalledData();
  // A second installation makes the two calls below distinguishable: a link into data is from the
  // first call, one into other was made by the second.
  std::string other = InstalledData();
  struct Case {
    const char* what;
    bool own_help;     // a help file of the user's own
    bool broken_link;  // a link to a help file that is gone
  };
  const Case cases[] = {
      {"link and INI", false, false}, {"own help file", true, false}, {"broken link", false, true}};
  for (const Case& c : cases) {
    std::string dir = scripted::TempDir("user");
    ASSERT_EQ(PrepareUserDirectory(dir, data), "") << c.what;
    Write(dir + "/SIFTWISE.INI", "[Options]\r\nSaved=1\r\n");
    if (c.own_help) {
      // The link has to go first, because Write would follow it and overwrite the installed help
      // file.
      fs::remove(dir + "/SIFTWISE.HLP");
      Write(dir + "/SIFTWISE.HLP", "mine");
    }
    if (c.broken_link) {
      fs::remove(dir + "/SIFTWISE.HLP");
      fs::create_symlink(dir + "/nowhere.hlp", dir + "/SIFTWISE.HLP");
    }
    ASSERT_EQ(PrepareUserDirectory(dir, other), "") << c.what;
    EXPECT_EQ(Read(dir + "/SIFTWISE.INI"), "[Options]\r\nSaved=1\r\n") << c.what;
    if (c.own_help) {
      EXPECT_FALSE(fs::is_symlink(dir + "/SIFTWISE.HLP"));
      EXPECT_EQ(Read(dir + "/SIFTWISE.HLP"), "mine");
    } else {
      // A working link stays as it was; a broken one now leads to the installed file.
      std::string expected = c.broken_link ? other : data;
      EXPECT_EQ(fs::read_symlink(dir + "/SIFTWISE.HLP"), fs::canonical(expected + "/SIFTWISE.HLP"))
          << c.what;
    }
  }
}

TEST(TermProgramDirectory, NothingInstalledStillGivesADirectory) {
  std::string dir = scripted::TempDir("bare") + "/siftwise";
  ASSERT_EQ(PrepareUserDirectory(dir, dir + "/../no-such-data"), "");
  EXPECT_TRUE(fs::is_directory(dir));
  // symlink_status does not follow links, so a dangling link would be noticed here too; exists on
  // the plain path would report it as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/SIFTWISE.HLP")));
  EXPECT_FALSE(fs::exists(dir + "/SIFTWISE.INI"));
}

TEST(TermProgramDirectory, ADirectoryThatCannotBeMadeIsRefused) {
  std::string base = scripted::TempDir("refuse");
  Write(base + "/file", "");
  // In the first path the directory itself is a file, in the second its parent is. Both must end
  // in the same system error text.
  const std::string dirs[] = {base + "/file", base + "/file/siftwise"};
  for (const std::string& dir : dirs) {
    std::string error = PrepareUserDirectory(dir, InstalledData());
    EXPECT_EQ(error, "cannot create the program directory " + dir + ": Not a directory");
  }
}

TEST(TermProgramDirectory, AnotherUsersDirectoryIsRefused) {
  std::string dir = "/tmp";  // everyone's, owned by root
  // Root owns /tmp, so for root it would not be another user's directory. Root can give a folder
  // away instead, here to user 65534.
  if (geteuid() == 0) {
    dir = scripted::TempDir("theirs");
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(PrepareUserDirectory(dir, InstalledData()),
            "the program directory " + dir + " belongs to another user");
  // The ownership check has to come before the copying, so that a refused directory stays
  // untouched.
  EXPECT_FALSE(fs::exists(dir + "/SIFTWISE.INI"));
}

TEST(TermProgramDirectory, ChoiceFollowsTheBinaryAndTheEnvironment) {
  std::string config = scripted::TempDir("xdg");
  ScopedVariable xdg("XDG_CONFIG_HOME", config);
  std::string portable = scripted::TempDir("portable");
  Write(portable + "/SIFTWISE.HLP", "");
  auto choice = ChooseProgramDirectory(portable);
  EXPECT_EQ(choice.dir, portable);
  EXPECT_FALSE(fs::exists(config + "/siftwise")) << "a portable start leaves no trace";

  // The usual prefix layout: the binary's folder has no help file, so it is not portable, and the
  // data is in share/siftwise next to bin.
  std::string installed = scripted::TempDir("prefix");
  fs::create_directories(installed + "/bin");
  fs::create_directories(installed + "/share/siftwise");
  Write(installed + "/share/siftwise/SIFTWISE.HLP", "##1\n");
  choice = ChooseProgramDirectory(installed + "/bin");
  EXPECT_EQ(choice.dir, config + "/siftwise");
  EXPECT_EQ(choice.error, "");
  EXPECT_TRUE(fs::is_symlink(config + "/siftwise/SIFTWISE.HLP"));

  Write(config + "/blocked", "");
  // Points the variable at a plain file, so no directory can be created under it. The choice then
  // has an empty dir, and its error names the path that failed.
  ScopedVariable blocked("XDG_CONFIG_HOME", config + "/blocked");
  choice = ChooseProgramDirectory(installed + "/bin");
  EXPECT_EQ(choice.dir, "");
  EXPECT_NE(choice.error.find(config + "/blocked/siftwise"), std::string::npos) << choice.error;
}

}  // namespace
