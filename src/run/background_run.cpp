#include "run/background_run.h"

#include <new>
#include <string>

#include "fatal.h"

namespace morvel::run {

background_run::background_run(const pair_loop& loop) : loop_(loop) {
  loop_.stop = &stop_;
  // Started last: every member the thread reads exists by now.
  thread_ = std::thread([this] { work(); });
}

background_run::~background_run() {
  request_stop();
  if (thread_.joinable()) thread_.join();
}

void background_run::work() {
  run_status status;
  // run_pairs returns every failure of its computing threads; the trap and
  // the handlers cover what could still escape it on this one.
  try {
    model::fatal_trap trap;
    status = run_pairs(loop_);
  } catch (const model::fatal_error& e) {
    status.how = run_status::ending::fatal;
    status.message = e.what();
    status.on_stdout = e.on_stdout();
  } catch (const std::bad_alloc&) {
    status.how = run_status::ending::fatal;
    status.message = "morvel: out of memory while computing the pairs";
  } catch (const std::exception& e) {
    status.how = run_status::ending::fatal;
    status.message = std::string("morvel: internal error: ") + e.what();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = std::move(status);
  done_ = true;
  ended_.notify_all();
}

bool background_run::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return done_; });
}

const run_status& background_run::status() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return done_; });
  return status_;
}

}  // namespace morvel::run
