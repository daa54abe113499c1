#ifndef MORVEL_PROGRESS_H
#define MORVEL_PROGRESS_H

#include <functional>
#include <ostream>
#include <string>

namespace morvel::run {

// --progress forces the progress line on, --quiet off; without either it
// follows the terminals (progress_wanted).
enum class progress_choice { automatic, on, off };

// Whether to show the progress line. Automatically only when standard error is
// a terminal and standard output is not: when both are the same terminal the
// line would be torn apart by the results written between its updates.
bool progress_wanted(progress_choice choice, bool stderr_is_tty, bool stdout_is_tty);

// "m:ss", or "h:mm:ss" from one hour on; negative values count as 0, the
// seconds are rounded to the nearest whole second.
std::string format_duration(double seconds);

// One line of progress over `total` pairs, rewritten in place with a carriage
// return. Writes nothing at all unless enabled; once enabled, nothing before
// `delay` seconds have passed (so short runs stay silent) and at most one
// update every `interval` seconds. The clock returns seconds from any origin.
class progress_meter {
 public:
  using clock_fn = std::function<double()>;

  progress_meter(std::ostream& out, unsigned long long total, bool enabled, double delay,
                 double interval = 0.25, clock_fn clock = steady_seconds);

  // `done` pairs of `total` are finished.
  void update(unsigned long long done);
  // Writes the closing line and a line end if the meter showed anything, or
  // always when it was started with no delay (--progress).
  void finish();

  // The text of one update: pairs done of total, percentage, rate, time left.
  static std::string line(unsigned long long done, unsigned long long total, double elapsed);
  // The closing text: pairs done, rate, time taken.
  static std::string closing_line(unsigned long long done, double elapsed);

  static double steady_seconds();

 private:
  void show(const std::string& text);

  std::ostream& out_;
  unsigned long long total_;
  bool enabled_;
  double delay_;
  double interval_;
  clock_fn clock_;
  double start_;
  double last_ = 0;
  bool shown_ = false;
  unsigned long long done_ = 0;
  std::string::size_type width_ = 0;  // length of the line now on screen
};

}  // namespace morvel::run

#endif  // MORVEL_PROGRESS_H
