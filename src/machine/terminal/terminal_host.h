// The terminal as the machine's back end.
#pragma once

#include <string>

#include "machine/host.h"

namespace machine::terminal {

// Takes the terminal for a machine of 80 x rows (its description, the line's modes,
// libtermkey, signals, the title stack); false, with the message in `refusal`, when the
// terminal cannot be used, and then its modes and screen were left alone. Everything taken
// is given back by the host's Shutdown, or at process exit if the program never got there.
bool OpenTerminal(int rows, std::string& refusal);

class TerminalHost final : public Host {
 public:
  int64_t LocalMicros() override;
  int64_t MonotonicMicros() override;
  void Sleep(int64_t micros) override;
  void PumpInput(int64_t timeout_micros, PumpReason why) override;
  int64_t LookIntervalMicros() override;
  int64_t FileStatIntervalMicros() override;
  void Present(const uint16_t* cells, int columns, int rows, int cursor_column, int cursor_row,
               bool cursor_visible) override;
  void Console(std::string_view text, uint8_t attribute) override;
  void EnterFullScreen() override;
  void LeaveFullScreen() override;
  void SetTitle(std::string_view title) override;
  std::string GetTitle() override;
  bool ClipboardReachable() override;
  bool SetClipboardText(std::string_view program, std::string_view desktop) override;
  bool RunChild(const std::string& program, const std::string& argument,
                const std::string& directory) override;
  void FileNotSaved(const std::string& path, int error) override;
  void Shutdown(int exit_code) override;
};

// child_run.cpp
bool RunChildProgram(const std::string& program, const std::string& argument,
                     const std::string& directory);

}  // namespace machine::terminal
