#include "output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "helpers.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Half the 10 ms that a complete line may wait, so that a late wake-up of the
// flusher still keeps within it.
constexpr auto max_delay = std::chrono::milliseconds(5);
constexpr std::size_t capacity = std::size_t{1} << 18;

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
  stdout_buffer() : buf_(capacity), tty_(::isatty(STDOUT_FILENO) == 1) {
    setp(buf_.data(), buf_.data() + buf_.size());
    if (!tty_) std::thread([this] { flusher(); }).detach();
  }

  // Writes everything, a partial last line included.
  void flush_all() {
    if (failed_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      write_range(written_, static_cast<std::size_t>(pptr() - pbase()));
      setp(buf_.data(), buf_.data() + buf_.size());
      written_ = 0;
      committed_.store(0);
      armed_.store(false);
    }
    check_error();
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
    if (tty_) {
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
    check_error();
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
      armed_.store(false);  // before reading `committed_`: see the class comment
      const std::size_t end = committed_.load();
      write_range(written_, end);
      written_ = end;
    }
  }

  // Called with the lock held. After the first error nothing more is written;
  // the writer reports it at its next line end.
  void write_range(std::size_t from, std::size_t to) {
    while (from < to && error_.load() == 0) {
      const ssize_t n = ::write(STDOUT_FILENO, buf_.data() + from, to - from);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_.store(errno);
        return;
      }
      from += static_cast<std::size_t>(n);
    }
  }

  void check_error() {
    const int err = error_.load();
    if (err == 0 || failed_) return;
    failed_ = true;
    std::cerr << "morvel: error writing standard output: " << std::strerror(err) << std::endl;
    end_program(1);
  }

  std::vector<char> buf_;
  const bool tty_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::size_t> committed_{0};
  std::atomic<bool> armed_{false};
  std::atomic<int> error_{0};
  std::size_t written_ = 0;           // guarded by mutex_
  clock_type::time_point deadline_;  // guarded by mutex_
  bool failed_ = false;              // set once the error has been reported
};

// Standard error, unbuffered as before, but standard output goes first.
class stderr_buffer : public std::streambuf {
 public:
  stderr_buffer(std::streambuf* real, stdout_buffer* out) : real_(real), out_(out) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    out_->flush_all();
    return real_->sputn(s, n);
  }
  int_type overflow(int_type c) override {
    out_->flush_all();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return real_->sputc(traits_type::to_char_type(c));
  }
  int sync() override { return real_->pubsync(); }

 private:
  std::streambuf* real_;
  stdout_buffer* out_;
};

// Never destroyed: the flusher thread and exit-time flushes of the standard
// streams may use them until the process is gone.
stdout_buffer* installed_out = nullptr;

}  // namespace

void install_standard_output() {
  if (installed_out != nullptr) return;
  std::cout.flush();
  installed_out = new stdout_buffer();
  std::cout.rdbuf(installed_out);
  std::cerr.rdbuf(new stderr_buffer(std::cerr.rdbuf(), installed_out));
}

void flush_standard_output() {
  if (installed_out != nullptr) installed_out->flush_all();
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
