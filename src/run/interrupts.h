#ifndef MORVEL_RUN_INTERRUPTS_H
#define MORVEL_RUN_INTERRUPTS_H

#include <atomic>

namespace morvel::run {

// SIGINT, SIGTERM and SIGHUP do not kill a run in the middle of a line: the
// handler only raises a flag, the pair loop stops between pairs, and the
// driver writes the complete lines, removes its temporary files and then
// ends the process by the same signal (so the shell sees 130, 143 or 129).

// Installs the handlers. A second stop signal, of any of the three kinds,
// changes nothing: the run still stops on a whole line, removes its
// temporary files and ends by the first signal.
void install_stop_signals();

// Raised by the handlers; the pair loop watches it.
const std::atomic<bool>& stop_flag();

// The signal that raised the flag, or 0.
int stop_signal();

// Ends the process by the signal that raised the flag (default action).
[[noreturn]] void end_by_stop_signal();

}  // namespace morvel::run

#endif  // MORVEL_RUN_INTERRUPTS_H
