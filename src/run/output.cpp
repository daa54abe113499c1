#include "run/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "fatal.h"

namespace morvel::run {

namespace {

using clock_type = std::chrono::steady_clock;

// Half the 10 ms that a complete line may wait, so that a late wake-up of the
// flusher still keeps within it.
constexpr auto max_delay = std::chrono::milliseconds(5);
constexpr std::size_t capacity = std::size_t{1} << 18;

// Bytes that may still be written before the test hook makes writes fail.
constexpr std::size_t unlimited = static_cast<std::size_t>(-1);
std::size_t write_budget = unlimited;

// The put area is written by one thread at a time (the threads that write
// std::cout take turns, each turn ordered before the next); the background
// flusher only writes out the part of it that lies
// before `committed_`, which the writer never touches again until it resets
// the buffer under the lock. `armed_` says that a line end waits for the
// flusher; it is stored and read sequentially consistent on both sides, so
// that a line committed while the flusher disarms is either seen by the
// flusher or re-arms it.
class stdout_buffer : public std::streambuf {
 public:
  stdout_buffer() : buf_(capacity), at_once_(::isatty(STDOUT_FILENO) == 1) {
    setp(buf_.data(), buf_.data() + buf_.size());
    if (at_once_) return;
    try {
      std::thread([this] { flusher(); }).detach();
    } catch (const std::system_error& e) {
      // A process limit: correct output matters more than fewer writes.
      cannot_start(e.code().message().c_str());
    } catch (const std::bad_alloc&) {
      cannot_start("out of memory");
    }
  }

  int error() const { return error_.load(); }

  // Without the output thread every line is written at once; the note is
  // put together without the heap, which may be what failed.
  void cannot_start(const char* why) {
    at_once_ = true;
    char note[256];
    const int size = std::snprintf(note, sizeof note,
                                   "morvel: cannot start the output thread (%s); writing every "
                                   "line at once\n",
                                   why);
    if (size > 0 &&
        ::write(STDERR_FILENO, note, std::min<std::size_t>(size, sizeof note - 1)) < 0) {
      // Nothing more can be done about a standard error that fails.
    }
  }

  // Writes the complete lines only: what may still go out when the program
  // dies. Never waits for a lock that another thread may hold forever.
  void flush_complete_lines() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const std::size_t end = committed_.load();
    if (end > written_) write_range(written_, end);
    written_ = std::max(written_, end);
  }

  // Writes everything, a partial last line included.
  void flush_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    write_range(written_, static_cast<std::size_t>(pptr() - pbase()));
    setp(buf_.data(), buf_.data() + buf_.size());
    written_ = 0;
    committed_.store(0);
    // An armed flusher stays armed: it wakes at its deadline and writes
    // whatever has been committed since, perhaps nothing. Disarming here
    // made the next line end re-arm it, and waking the flusher only to find
    // the lines written cost a wake-up for every full buffer (every 256 KiB).
  }

 protected:
  int_type overflow(int_type c) override {
    flush_all();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // A line end (std::endl, flush): the lines so far are complete.
  int sync() override {
    if (at_once_) {
      flush_all();
      return 0;
    }
    committed_.store(static_cast<std::size_t>(pptr() - pbase()));
    if (!armed_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!armed_.load()) {
        deadline_ = clock_type::now() + max_delay;
        armed_.store(true);
        wake_.notify_one();
      }
    }
    return 0;
  }

 private:
  void flusher() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return armed_.load(); });
      const clock_type::time_point deadline = deadline_;
      wake_.wait_until(lock, deadline, [this, deadline] {
        return !armed_.load() || clock_type::now() >= deadline;
      });
      if (!armed_.load()) continue;  // the writer flushed everything meanwhile
      armed_.store(false);           // before reading `committed_`: see the class comment
      const std::size_t end = committed_.load();
      write_range(written_, end);
      written_ = end;
    }
  }

  // Called with the lock held. After the first error nothing more is written;
  // the main thread reports it.
  void write_range(std::size_t from, std::size_t to) {
    while (from < to && error_.load() == 0) {
      std::size_t size = to - from;
      if (size > write_budget) {
        // The test hook's full disk: what fits goes out, then the failure.
        size = write_budget;
        if (size == 0) {
          error_.store(ENOSPC);
          return;
        }
      }
      const ssize_t n = ::write(STDOUT_FILENO, buf_.data() + from, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_.store(errno);
        return;
      }
      from += static_cast<std::size_t>(n);
      if (write_budget != unlimited) write_budget -= static_cast<std::size_t>(n);
    }
  }

  std::vector<char> buf_;
  bool at_once_;  // a terminal, or no background thread
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::size_t> committed_{0};
  std::atomic<bool> armed_{false};
  std::atomic<int> error_{0};
  std::size_t written_ = 0;          // guarded by mutex_
  clock_type::time_point deadline_;  // guarded by mutex_
};

std::thread::id main_thread;
std::atomic<bool> error_reported{false};

// Standard error, unbuffered as before, but standard output goes first. A
// failed write found there, on the main thread and outside a fatal_trap,
// is reported and ends the program before the message that was to follow,
// which could only be about the lost output.
class stderr_buffer : public std::streambuf {
 public:
  stderr_buffer(std::streambuf* real, stdout_buffer* out) : real_(real), out_(out) {}

  void report_error(int err) {
    if (error_reported.exchange(true)) return;
    // A reader that went away is no error to report: the program ends as
    // by SIGPIPE (see the driver).
    if (err == EPIPE) return;
    const std::string message =
        std::string("morvel: error writing standard output: ") + std::strerror(err) + "\n";
    real_->sputn(message.data(), static_cast<std::streamsize>(message.size()));
    real_->pubsync();
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    stdout_first();
    return real_->sputn(s, n);
  }
  int_type overflow(int_type c) override {
    stdout_first();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return real_->sputc(traits_type::to_char_type(c));
  }
  int sync() override { return real_->pubsync(); }

 private:
  void stdout_first() {
    out_->flush_all();
    const int err = out_->error();
    if (err == 0 || error_reported.load() || model::fatal_trap::active() ||
        std::this_thread::get_id() != main_thread)
      return;
    report_error(err);
    model::end_program(1);
  }

  std::streambuf* real_;
  stdout_buffer* out_;
};

stderr_buffer* installed_err = nullptr;

// Never destroyed: the flusher thread and exit-time flushes of the standard
// streams may use them until the process is gone.
stdout_buffer* installed_out = nullptr;

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void write_lines_and_terminate() {
  if (installed_out != nullptr) installed_out->flush_complete_lines();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    // Descriptors are handed out lowest first: this one lands on fd, unless
    // even /dev/null cannot be opened, and then nothing else could be.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void install_standard_output() {
  if (installed_out != nullptr) return;
  std::cout.flush();
  main_thread = std::this_thread::get_id();
  installed_out = new stdout_buffer();
  std::cout.rdbuf(installed_out);
  installed_err = new stderr_buffer(std::cerr.rdbuf(), installed_out);
  std::cerr.rdbuf(installed_err);
  model::set_flush_hook(flush_standard_output);
  previous_terminate = std::set_terminate(write_lines_and_terminate);
}

void flush_standard_output() {
  if (installed_out != nullptr) installed_out->flush_all();
}

void set_write_failure_for_tests(std::size_t after_bytes) { write_budget = after_bytes; }

int standard_output_error() { return installed_out != nullptr ? installed_out->error() : 0; }

void finish_standard_output() {
  std::cout.flush();
  flush_standard_output();
  const int err = standard_output_error();
  if (err == 0) return;
  installed_err->report_error(err);
  model::end_program(1);
}

void lines_done() { std::cout.flush(); }

std::streamsize string_sink::xsputn(const char* s, std::streamsize n) {
  target_->append(s, static_cast<std::size_t>(n));
  return n;
}

string_sink::int_type string_sink::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  target_->push_back(traits_type::to_char_type(c));
  return c;
}

}  // namespace morvel::run
