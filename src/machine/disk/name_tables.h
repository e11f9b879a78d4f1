// What the units of the names share among themselves (names.h is what the rest of the layer
// uses): the tables by directory, the making of aliases for a reading's new names, and the
// validity of a table's names.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/disk/names.h"

namespace machine::disk {

// Tables (name_tables.cpp)

// The table slot of the directory (nullptr when it has none).
std::shared_ptr<DirectoryNames>* TableSlot(dev_t dev, ino_t ino);
// The same, made (empty) when missing.
std::shared_ptr<DirectoryNames>& MadeTableSlot(dev_t dev, ino_t ino);
DirectoryNames& TouchTable(DirectoryNames& d);  // marks the table as used now
// Room for this many bytes of names in the table's own store of texts.
char* TextRoom(DirectoryNames& d, size_t bytes);
// A new entry at the end of the table (not yet indexed).
NameEntry& PlaceEntry(DirectoryNames& d, NameText real, uint8_t kind);
// hash: TextHash of the real name.
NameEntry* FindReal(DirectoryNames& d, std::string_view real, uint32_t hash);
// The remembered name of this hash (TextHash of the real name), or nullptr.
const RememberedName* RecallName(const DirectoryNames& d, uint64_t hash);
// Drops the remembered names of these hashes (sorted): they are entries again.
void ForgetRemembered(DirectoryNames& d, const std::vector<uint64_t>& back);
// Gives up tables of directories not in use (never keep) while the tables are over budget.
void KeepNamesWithinBudget(const DirectoryNames* keep);

// Aliases (short_names.cpp)

// A name read from the directory that the table does not know yet, kept with the others of
// its reading in one text (each followed by a NUL), which becomes the table's block of them.
struct ReadName {
  uint32_t at;  // where it begins in the text of the reading
  uint32_t length;
  uint64_t hash;  // TextHash of the name
  uint8_t kind;
};
// Places the names new to the table and gives them their aliases, in the order of their
// names, so the same names always get the same aliases. texts: the names, as ReadName says.
void NameNewEntries(DirectoryNames& d, const std::vector<ReadName>& names, std::string_view texts);
// Names a table given up knew come back with their aliases, in their old order.
void AddRemembered(DirectoryNames& d, std::vector<std::pair<RememberedName, std::string>>& known,
                   const std::vector<uint8_t>& kinds);
// Whether the entry's long name as first shown is this text in upper case.
bool HasUpperKey(const NameEntry& e, std::string_view upper);

// Reading (directory_reading.cpp)

// Whether the table still holds all the directory's names: its stamps are unchanged, as found
// now or as cached while valid.
bool NamesValid(DirectoryNames& d, const DirDescriptor& dir, const LinuxDir& linux_dir);
std::string JoinPath(const std::string& dir, std::string_view name);
void ResetDirectoryReading();  // the file systems known and the stamps' grain

}  // namespace machine::disk
