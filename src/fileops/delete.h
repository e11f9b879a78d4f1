// Deleting from the disk: the tagged entries after one overall question, or the entry under
// the cursor; directories with their whole branch, files once more asked about when they are
// large or read-only, hidden or system. Entries leave the list when their path is gone.
#pragma once

#include <cstdint>
#include <string_view>

constexpr char kDeleteTaggedQuestion[] = "Delete Tagged Files?";
constexpr char kDeleteBranchQuestion[] = "Delete Directory Branch?";
constexpr char kDeleteLargeQuestion[] = "Delete Large File?";
constexpr char kDeleteMarkedQuestion[] = "Delete ReadOnly/System/Hidden File?";

// The Del command of the browser: the tagged entries, or the one at the cursor.
void DeleteTagged(int32_t cursor);
// Asks about one entry and deletes it; the entry leaves the list when its path is gone.
void DeleteEntry(int32_t index);
// Removes a directory with everything below it, asking nothing. A symbolic link goes as a
// link, and nothing on another mounted file system is entered.
void DeleteBranch(std::string_view path);
// Clears a file's attributes and deletes it; failures are ignored.
void EraseFile(std::string_view path);
// The question on a band across the middle of the screen; true for Y or y.
bool AskYesNo(std::string_view question);
