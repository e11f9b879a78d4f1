// What the units of the names share among themselves (names.h is what the rest of the layer
// uses): the tables by directory, the making of aliases for a reading's new names, and the
// validity of a table's names.
#pragma once

#include <cstdlib>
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
// A block of texts that grows as a reading finds names, then becomes the table's own.
class TextBlock {
 public:
  TextBlock() = default;
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock() { std::free(data_); }
  uint32_t size() const { return uint32_t(size_); }
  void Append(std::string_view text);     // with a NUL after it
  void Pad(size_t least, size_t length);  // zeros after a text of length, to room for least
  // Hands the block to the table, no larger than it needs; where it now begins.
  const char* GiveTo(DirectoryNames& d);

 private:
  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};
// A new entry at the end of the table (not yet indexed).
NameEntry& PlaceEntry(DirectoryNames& d, NameText real, uint8_t kind);
// hash: TextHash of the real name.
NameEntry* FindReal(DirectoryNames& d, std::string_view real, uint32_t hash);
// The remembered name of this hash (TextHash of the real name), or nullptr.
const RememberedName* RecallName(DirectoryNames& d, uint64_t hash);
// Drops the remembered names of these hashes (RememberedName::hash(), sorted): they are
// entries again.
void ForgetRemembered(DirectoryNames& d, const std::vector<uint64_t>& back);
// Counts the table's bytes again, after it has changed.
void CountTableBytes(DirectoryNames& d);
// Gives up tables of directories not in use (never keep) while the tables are over budget.
void KeepNamesWithinBudget(const DirectoryNames* keep);

// Aliases (short_names.cpp)

// A name read from the directory that the table does not know yet, kept with the others of
// its reading in one block of texts (each followed by a NUL), which becomes the table's.
struct ReadName {
  uint32_t at;  // where it begins in the block of the reading
  uint16_t length;
  uint8_t kind;
  uint8_t flags;  // as AppendName gave them, and kPinned
};
static_assert(sizeof(ReadName) == 8);
// ReadName::flags: the shown name follows the real one in the block; code page 437 lost
// something of the name; the name takes a remembered alias (Pin).
inline constexpr uint8_t kShownAfter = 1, kLossyName = 2, kPinned = 4;
// The remembered alias a name read again takes, by where the name begins in the block.
struct Pin {
  uint32_t at;
  const RememberedName* remembered;
};
// Places the names new to the table and gives them their aliases, in the order of their
// names, so the same names always get the same aliases. block: the texts, as ReadName says,
// in the table's texts already. Sorts names.
void NameNewEntries(DirectoryNames& d, std::vector<ReadName>& names, const char* block,
                    const std::vector<Pin>& pins);
// Adds a name read to the block, with room for what the table needs after it; its flags.
uint8_t AppendName(TextBlock& block, std::string_view real);
// Gives back the room of a large reading's names (directory_reading.cpp).
void ReleaseReadNames(std::vector<ReadName>& names);
// What a table given up keeps of the entry.
RememberedName RememberName(const NameEntry& e);
// Names a table given up knew come back with their aliases, in their old order: each by its
// place in d.remembered, with its real name.
void AddRemembered(DirectoryNames& d, std::vector<std::pair<uint32_t, std::string>>& known,
                   const std::vector<uint8_t>& kinds);
// Whether the entry's long name as first shown is this text in upper case.
bool HasUpperKey(const NameEntry& e, std::string_view upper);
// The longest name by_alias holds as well as the aliases.
inline constexpr size_t kShortShown = 12;
uint32_t UpperKeyHash(const NameEntry& e);  // UpperHash of its long name as first shown
void IndexLongNames(DirectoryNames& d);     // brings by_long_upper up to the entries
// Calls f(index) for every entry whose long name as first shown, in upper case, has this hash
// (UpperHash) and length, and for others of the same hash that f must tell apart by text.
template <class F>
void EachByUpper(DirectoryNames& d, uint32_t hash, size_t length, F f) {
  if (length > kShortShown) {
    IndexLongNames(d);
    d.by_long_upper.Each(hash, f);
    return;
  }
  d.by_alias.Each(hash, [&](uint32_t i) {
    // There by its alias only: a shown name that went over to the alias is not its own.
    const NameEntry& e = d.entries[i];
    if (!e.has_shown || UpperKeyHash(e) == hash) f(i);
  });
}

// Reading (directory_reading.cpp)

// Whether the table still holds all the directory's names: its stamps are unchanged, as found
// now or as cached while valid.
bool NamesValid(DirectoryNames& d, const DirDescriptor& dir, const LinuxDir& linux_dir);
std::string JoinPath(const std::string& dir, std::string_view name);
void ResetDirectoryReading();  // the file systems known and the stamps' grain

}  // namespace machine::disk
