#include "run/interrupts.h"

#include <signal.h>

#include <cstdlib>
#include <initializer_list>

namespace morvel::run {

namespace {
std::atomic<bool> stop_raised{false};
volatile sig_atomic_t raised_by = 0;

// A second signal only raises the flag again: ending the process at once
// would tear the line being written and leave the temporary files behind.
extern "C" void on_stop_signal(int sig) {
  if (raised_by == 0) raised_by = sig;
  stop_raised.store(true);
}
}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Writes in progress go on: the lines they carry are complete ones.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

const std::atomic<bool>& stop_flag() { return stop_raised; }

int stop_signal() { return raised_by; }

void end_by_stop_signal() {
  const int sig = raised_by != 0 ? raised_by : SIGTERM;
  ::signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace morvel::run
