/*
 * Routes each fatal end through end_program(): with a fatal_trap alive on the calling thread it
 * throws fatal_error; otherwise the flush hook runs, both standard streams are flushed and the
 * exit handler ends the program.
 */
#include "fatal.h"

#include <cstdlib>
#include <iostream>

namespace morvel::model {

namespace {
[[noreturn]] void default_exit(int status) { std::exit(status); }
exit_handler current_exit_handler = default_exit;
void (*flush_hook)() = nullptr;
// A counter rather than a flag, so nested traps keep the thread trapped until the outermost one is
// destroyed.
thread_local int traps = 0;
}  // namespace

exit_handler set_exit_handler(exit_handler handler) {
  exit_handler previous = current_exit_handler;
  // Null restores default_exit, so end_program() never calls a null handler.
  current_exit_handler = handler ? handler : default_exit;
  return previous;
}

void set_flush_hook(void (*hook)()) { flush_hook = hook; }

fatal_trap::fatal_trap() { ++traps; }
fatal_trap::~fatal_trap() { --traps; }
bool fatal_trap::active() { return traps > 0; }

void end_program(int status) {
  if (fatal_trap::active()) throw fatal_error("internal error", false);
  if (flush_hook != nullptr) flush_hook();
  std::cout.flush();
  std::cerr.flush();
  current_exit_handler(status);
  std::exit(status);  // a handler that returns must still not let the caller go on
}

void fatal(std::ostream& stream, const std::string& message) {
  if (fatal_trap::active()) throw fatal_error(message, &stream == &std::cout);
  stream << message << std::endl;
  end_program(1);
}

void end_with(const fatal_error& e) {
  std::ostream& stream = e.on_stdout() ? std::cout : std::cerr;
  stream << e.what() << std::endl;
  end_program(1);
}

}  // namespace morvel::model
