#ifndef MORVEL_RUN_BACKGROUND_RUN_H
#define MORVEL_RUN_BACKGROUND_RUN_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "run/pair_loop.h"

namespace morvel::run {

// The pair loop on a thread of its own, for a caller that must stay
// responsive while it runs: an interpreter that answers Ctrl-C waits in
// short steps and asks the loop to stop. The loop's thread holds a
// fatal_trap, so nothing it does ends the program; every failure comes back
// in status().
class background_run {
 public:
  // Starts run_pairs(loop) at once. `loop` is copied, but what it points to
  // (genomes, names, observers) must outlive this object. The copy's `stop`
  // is this object's own flag (see request_stop). Throws std::system_error
  // when no thread can be started.
  explicit background_run(const pair_loop& loop);
  // Asks the loop to stop and waits for its thread.
  ~background_run();
  background_run(const background_run&) = delete;
  background_run& operator=(const background_run&) = delete;

  // Whether the loop has ended, waiting at most `timeout` for it.
  bool wait_for(std::chrono::milliseconds timeout);
  // Makes the loop stop after the pairs it is on; its status then says
  // `stopped` (unless it had ended already).
  void request_stop() { stop_.store(true); }
  // How the loop ended; waits for it first.
  const run_status& status();

 private:
  void work();

  pair_loop loop_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;  // guarded by mutex_
  run_status status_;  // written by the loop's thread before done_
  std::thread thread_;
};

}  // namespace morvel::run

#endif  // MORVEL_RUN_BACKGROUND_RUN_H
