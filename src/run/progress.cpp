/*
 * Decides whether to show a progress line, then builds and draws it on a stream. Each update gets
 * the count of pairs done and reads the injected clock. It stays silent until `delay` has passed,
 * then redraws at most once per `interval`, each line overwriting the last through show. finish
 * draws the closing line once and then disables the meter. line and closing_line are static, so
 * their text can be built without a meter.
 */
#include "run/progress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace morvel::run {

bool progress_wanted(progress_choice choice, bool stderr_is_tty, bool stdout_is_tty) {
  switch (choice) {
    case progress_choice::on:
      return true;
    case progress_choice::off:
      return false;
    case progress_choice::automatic:
      break;
  }
  // With standard error a terminal and standard output sent to a file this gives true; with both
  // on terminals it gives false.
  return stderr_is_tty && !stdout_is_tty;
}

std::string format_duration(double seconds) {
  // Rounds before splitting, so 3725.4 becomes 3725, giving h=1, m=2, s=5 and "1:02:05", and 59.6
  // becomes "1:00"; zero, negative and NaN inputs all give 0.
  const long long total = seconds > 0 ? std::llround(seconds) : 0;
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buf[48];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
  return buf;
}

namespace {
std::string rate_text(unsigned long long done, double elapsed) {
  // No rate without pairs done or time passed, so the division below never divides by zero.
  if (done == 0 || elapsed <= 0) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, ", %.1f pairs/s", static_cast<double>(done) / elapsed);
  return buf;
}
}  // namespace

std::string progress_meter::line(unsigned long long done, unsigned long long total,
                                 double elapsed) {
  char buf[96];
  // An empty total counts as complete, 100%, instead of dividing by zero.
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / total;
  std::snprintf(buf, sizeof buf, "morvel: %llu/%llu pairs (%.1f%%)", done, total, percent);
  std::string text = buf;
  text += rate_text(done, elapsed);
  // Time left is the mean time per pair times the pairs remaining: 100 of 400 done in 20 s gives
  // 0.2 × 300 = 60 s, shown as "1:00 left". The done <= total test keeps the unsigned total - done
  // from wrapping.
  if (done > 0 && elapsed > 0 && done <= total)
    text +=
        ", " +
        format_duration(elapsed / static_cast<double>(done) * static_cast<double>(total - done)) +
        " left";
  return text;
}

std::string progress_meter::closing_line(unsigned long long done, double elapsed) {
  return "morvel: " + std::to_string(done) + " pairs" + rate_text(done, elapsed) + ", done in " +
         format_duration(elapsed);
}

double progress_meter::steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

progress_meter::progress_meter(std::ostream& out, unsigned long long total, bool enabled,
                               double delay, double interval, clock_fn clock)
    : out_(out),
      total_(total),
      enabled_(enabled),
      delay_(delay),
      interval_(interval),
      clock_(std::move(clock)),
      start_(enabled ? clock_() : 0) {}

void progress_meter::show(const std::string& text) {
  // Overwrite the previous line in place; spaces rather than a terminal
  // control sequence clear its tail, so a forced line sent to a file stays
  // plain text.
  out_ << '\r' << text;
  if (text.size() < width_) out_ << std::string(width_ - text.size(), ' ');
  width_ = text.size();
  out_.flush();
  shown_ = true;
}

void progress_meter::update(unsigned long long done) {
  // Recorded before the enabled test, for finish's closing line.
  done_ = done;
  if (!enabled_) return;
  const double now = clock_();
  const double elapsed = now - start_;
  if (elapsed < delay_) return;
  // The first line appears as soon as the delay has passed; only later lines wait for the
  // interval.
  if (shown_ && now - last_ < interval_) return;
  last_ = now;
  show(line(done, total_, elapsed));
}

void progress_meter::finish() {
  // With a delay, a meter that never drew stays silent; with no delay it writes the closing line
  // even if update never drew.
  if (!enabled_ || (!shown_ && delay_ > 0)) return;
  show(closing_line(done_, clock_() - start_));
  out_ << std::endl;
  enabled_ = false;  // a second finish writes nothing
}

}  // namespace morvel::run
