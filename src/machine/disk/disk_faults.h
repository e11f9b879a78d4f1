// Faults the disk can be told to report, for tests of what the program does when the disk
// refuses: a directory that cannot be read or entered, a file that cannot be opened, even
// for the superuser whom permission bits do not stop; and mount boundaries.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace machine {

enum class DiskOperation {
  List,   // reading a directory's entries (find first)
  Enter,  // making the directory current (AH=3Bh, AX=713Bh)
  Open,   // opening or creating a file (AH=3Ch, 3Dh)
};

// Until the next machine starts, the operation on the Linux path (a directory for List and
// Enter, a file for Open) fails with the DOS error code.
void FailDiskOperation(DiskOperation operation, const std::string& linux_path, uint16_t code);
// How a read made to wait ends: cut short by any signal whose handler does not ask for a
// restart (a FIFO, a kernel file, a network file); never, begun again after every signal (as
// by a layer below that retries); or never, the thread running no handler meanwhile (a
// hard-mounted network file, a FUSE file whose server does not answer).
enum class ReadWait { Interruptible, Resumed, NoHandlers };
// Until the next machine starts, a read of the file at the Linux path waits as a read of a
// hung file does (or, should nothing end it, for ten seconds, and then fails).
void BlockDiskReads(const std::string& linux_path, ReadWait wait = ReadWait::Interruptible);
// Reads that have begun such a wait since the machine started (any thread may ask).
int BlockedDiskReads();
// Until the next machine starts, the directory at the Linux path counts as the root of another
// mounted file system (which a test cannot mount).
void StandInMountPoint(const std::string& linux_path);

}  // namespace machine

namespace machine::disk {

// The DOS code an operation on the Linux path must fail with, 0 for none.
uint16_t InjectedFault(DiskOperation operation, const std::string& linux_path);
bool AnyInjectedFaults();  // guards the building of paths for the question
bool IsMountStandIn(const std::string& linux_path);
// Whether reads of this file were made to wait (BlockDiskReads), and such a read: -1 with
// errno EINTR when a signal cut it short, as a real one.
bool ReadsBlock(const struct stat& file);
ssize_t BlockedRead(const struct stat& file);
void ResetFaults();

}  // namespace machine::disk
