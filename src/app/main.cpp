/*
 * Hands ProgramEntry to the terminal machine layer and returns that layer's result.
 */
#include "app/program.h"
#include "machine/terminal/terminal_main.h"

int main(int argc, char** argv) {
  return machine::terminal::Main(argc, argv, ProgramEntry);
}
