// Small helpers for the tests of the machine's own services: a call of one interrupt with
// the registers set from a list, and a run of a body on a scripted machine of a given shape.
#pragma once

#include <functional>

#include "machine/host.h"
#include "machine/scripted/scripted_machine.h"

namespace core_test {

using Service = void (*)(machine::Regs&);

inline machine::Regs Call(Service service, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                          uint16_t dx = 0) {
  machine::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  service(r);
  return r;
}

inline int OnMachine(std::function<void()> body, std::function<void(scripted::Config&)> shape = {},
                     scripted::Script script = {}) {
  scripted::Config config;
  if (shape) shape(config);
  return scripted::RunFunction(config, script, std::move(body));
}

}  // namespace core_test
