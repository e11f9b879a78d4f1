// The Grep scanner over the shared search frame. Each file is read in loads of at most 8,192
// bytes into GrepBuffer; the last pattern-length bytes of a full load are moved to the
// buffer's start and searched again with the next load, so a match across two loads is
// found without reading anything twice. A key waiting ends the scan at the next load.
#include "search/grep_scanner.h"

#include <cstring>
#include <string>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/dos_file.h"
#include "platform/status_row.h"
#include "search/pattern_finder.h"
#include "search/search_frame.h"
#include "search/wildcard.h"
#include "ui/title_line.h"

uint16_t GrepBufferSegment = 0;

namespace {

constexpr char kWalkStatus[] = "Grep: ";

struct GrepJob {
  std::string wildcard;
  PreparedPattern pattern;
  bool fold = true;  // case does not count: every load is upper-cased
};

template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

bool LoadHasPattern(int count, const PreparedPattern& pattern, bool fold) {
  if (count == 0) return false;
  if (fold) FoldUpper(GrepBuffer(), size_t(count));
  return BlockHasPattern(GrepBuffer(), size_t(count), pattern);
}

bool FileHas(int32_t index, const PreparedPattern& pattern, bool fold) {
  const FileEntry& e = EntryAt(index);
  if (EntryPathCut(e)) return false;  // the path names some other place
  DosFile file;
  bool opened = DosOpen(file, FieldView(e.DisplayPath), kOpenRead);
  NoteScanWork();
  if (!opened) return false;
  uint8_t* buffer = GrepBuffer();
  int carry = 0;
  bool found = false, at_end = false;
  while (!at_end && !found) {
    ClockTick(false);
    if (KeyWaiting()) break;
    if (carry > 0) std::memmove(buffer, buffer + kGrepBufferSize - carry, size_t(carry));
    int asked = kGrepBufferSize - carry;
    // A short count is the end of the file; a failed read (0) ends it as well.
    int got = DosRead(file, GrepBufferSegment, uint16_t(carry), uint16_t(asked));
    NoteScanWork();
    at_end = got < asked;
    found = LoadHasPattern(got + carry, pattern, fold);
    carry = pattern.length;
  }
  DosClose(file);
  return found;
}

Verdict ListedFile(int32_t index, void* context) {
  GrepJob& job = *static_cast<GrepJob*>(context);
  const FileEntry& e = EntryAt(index);
  if (e.Attr & kContainerBits) return Verdict::Untag;  // walked later, or dropped
  if (EntryPathCut(e)) {                               // its path names some other place
    ++Shortfall.too_deep;
    return Verdict::Drop;
  }
  ScanBytes += double(EntrySize(e));
  bool keep =
      WildcardMatch(FieldView(e.LongName), job.wildcard) && FileHas(index, job.pattern, job.fold);
  return keep ? Verdict::Tag : Verdict::Drop;
}

// Files a walk added: once a key waits, the rest go unread.
Verdict AddedFile(int32_t index, void* context) {
  GrepJob& job = *static_cast<GrepJob*>(context);
  ScanBytes += double(EntrySize(EntryAt(index)));
  if (KeyWaiting() || !FileHas(index, job.pattern, job.fold)) return Verdict::Drop;
  return Verdict::Pass;
}

// The entries first..last that a walk has just added: those that do not match are removed.
void ScanAddedFiles(int32_t first, int32_t last, void* context) {
  SiftRange(first, last, AddedFile, context, false);
}

void PrepareJob(GrepJob& job, std::string_view pattern, bool case_sensitive) {
  PreparePattern(pattern, case_sensitive, job.pattern);
  job.fold = !case_sensitive;
}

}  // namespace

uint8_t* GrepBuffer() {
  return machine::Far(GrepBufferSegment, 0);
}

void GrepScan(std::string_view wildcard, std::string_view pattern, bool sub_dirs,
              bool scan_selected, bool case_sensitive) {
  ScanActive = true;
  ScanStartTicks = int32_t(crt::BiosTicks());
  ScanBytes = 0;
  ShowStatus(kGrepScanning);
  GrepJob job;
  job.wildcard = SearchWildcard(wildcard);
  PrepareJob(job, pattern, case_sensitive);
  BeginSearch();
  RemoveLeadingParent();
  TakeSelection(scan_selected);
  SiftList(0, ListedFile, &job, true);
  SearchStart start = AppendReturnEntry();
  WalkSearch walk;
  walk.status_prefix = kWalkStatus;
  walk.status_suffix = job.wildcard;
  walk.pattern = job.wildcard;
  walk.allowed = FileSearchAttr;
  walk.added = ScanAddedFiles;
  walk.context = &job;
  WalkBranches(walk, sub_dirs);
  FinishSearch(start);
  ScanActive = false;
}

bool FileHasPattern(int32_t index, std::string_view pattern, bool case_sensitive) {
  GrepJob job;
  PrepareJob(job, pattern, case_sensitive);
  return FileHas(index, job.pattern, job.fold);
}

bool BufferHasPattern(int count, std::string_view pattern, bool case_sensitive) {
  PreparedPattern prepared;
  PreparePattern(pattern, case_sensitive, prepared);
  return LoadHasPattern(count, prepared, !case_sensitive);
}
