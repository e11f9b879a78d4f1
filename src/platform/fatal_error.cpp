// FatalError sits below every unit that may need it (the mouse reset, the start-up checks),
// so none of them reaches up into the program's shell for it.
#include "platform/fatal_error.h"

#include "machine/machine.h"

std::string LastErrorMessage;

namespace {

constexpr size_t kMessageLimit = 255;

}  // namespace

void ResetFatalError() {
  LastErrorMessage.clear();
}

[[noreturn]] void FatalError(uint8_t code, std::string_view message) {
  LastErrorMessage = std::string(message.substr(0, kMessageLimit));
  machine::Halt(code);
}
