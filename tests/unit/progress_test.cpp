/*
 * Checks progress reporting. progress_wanted decides from the user's choice and from whether
 * stderr and stdout are terminals, and format_duration writes seconds as m:ss or h:mm:ss.
 * progress_meter writes lines that each begin with a carriage return, so every line overwrites the
 * one before. The meter reads the time through an injected clock function, so the tests move a
 * fake clock by hand. They check which updates are written (after the delay, and no closer
 * together than the interval), the closing line, and that a second finish writes nothing.
 */
#include "run/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace morvel::run;

namespace {

TEST(ProgressWanted, ChoiceAgainstTerminals) {
  struct row {
    progress_choice choice;
    bool err_tty, out_tty, want;
  };
  // With automatic the meter appears only when stderr is a terminal and stdout is not; on and off
  // ignore both terminals.
  const row rows[] = {
      {progress_choice::automatic, true, false, true},
      {progress_choice::automatic, false, false, false},
      {progress_choice::automatic, true, true, false},  // results share the terminal
      {progress_choice::automatic, false, true, false},
      {progress_choice::on, false, false, true},
      {progress_choice::on, true, true, true},
      {progress_choice::off, true, false, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(progress_wanted(r.choice, r.err_tty, r.out_tty), r.want)
        << static_cast<int>(r.choice) << r.err_tty << r.out_tty;
}

TEST(FormatDuration, MinutesAndHours) {
  // Seconds round to the nearest whole: 59.4 gives 0:59 and 59.6 gives 1:00; negative times show
  // as 0:00, and hours appear from 3600 on.
  const std::pair<double, const char*> rows[] = {
      {0, "0:00"},  {-3, "0:00"},    {59.4, "0:59"},    {59.6, "1:00"},
      {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
  for (const auto& r : rows) EXPECT_EQ(format_duration(r.first), r.second) << r.first;
}

TEST(ProgressLine, CountsRateAndTimeLeft) {
  // 250 of 1000 pairs in 10 s: 25 pairs/s, 750 pairs left take 30 s.
  EXPECT_EQ(progress_meter::line(250, 1000, 10.0),
            "morvel: 250/1000 pairs (25.0%), 25.0 pairs/s, 0:30 left");
  // nothing done yet: neither rate nor time left can be known
  EXPECT_EQ(progress_meter::line(0, 30, 0.5), "morvel: 0/30 pairs (0.0%)");
  // 30 pairs in 2.0 s give 15.0 pairs/s.
  EXPECT_EQ(progress_meter::closing_line(30, 2.0), "morvel: 30 pairs, 15.0 pairs/s, done in 0:02");
}

// A clock the test moves by hand.
struct fake_clock {
  double now = 100.0;
  progress_meter::clock_fn fn() {
    // The lambda captures this, so the fake_clock must outlive every meter that holds the
    // function.
    return [this] { return now; };
  }
};

TEST(ProgressMeter, DisabledWritesNothing) {
  fake_clock clock;
  std::ostringstream out;
  // With the fourth argument false nothing is ever written, not even by finish, however much time
  // passes.
  progress_meter meter(out, 10, false, 0, 0.25, clock.fn());
  for (int k = 1; k <= 10; ++k) {
    clock.now += 5;
    meter.update(k);
  }
  meter.finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressMeter, ShortRunStaysSilentUntilTheDelay) {
  fake_clock clock;
  std::ostringstream out;
  // The fourth argument acts as the delay before the first line: the update at 0.5 s is below 1.0,
  // and finish writes no closing line when no line was shown.
  progress_meter meter(out, 10, true, 1.0, 0.25, clock.fn());
  clock.now += 0.5;
  meter.update(5);
  meter.finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressMeter, LongRunRewritesOneLineAtTheIntervalAndCloses) {
  fake_clock clock;
  std::ostringstream out;
  // Rates count from the meter's creation at time 100: 10 pairs after 2 s give 5.0 pairs/s, and
  // the 90 left take 18 s; 100 pairs after 3 s give 33.3 pairs/s.
  progress_meter meter(out, 100, true, 1.0, 0.25, clock.fn());
  clock.now += 2.0;
  meter.update(10);  // shown: past the delay
  clock.now += 0.1;
  // Only 0.1 s after the last line, below the 0.25 s interval, so this update writes nothing.
  meter.update(11);  // too soon after the last one
  clock.now += 0.9;
  meter.update(100);  // shown
  meter.finish();
  const std::string first = "morvel: 10/100 pairs (10.0%), 5.0 pairs/s, 0:18 left";
  const std::string second = "morvel: 100/100 pairs (100.0%), 33.3 pairs/s, 0:00 left";
  const std::string closing = "morvel: 100 pairs, 33.3 pairs/s, done in 0:03";
  // the shorter closing line blanks out the tail of the longer one before it
  EXPECT_EQ(out.str(), "\r" + first + "\r" + second + "\r" + closing +
                           std::string(second.size() - closing.size(), ' ') + "\n");
}

TEST(ProgressMeter, ForcedOnShowsEvenAQuickRunOnce) {
  fake_clock clock;
  std::ostringstream out;
  // Delay 0 shows the first update at once; the second comes 0 s later, inside the interval, so it
  // is skipped, and with no time elapsed neither the line nor the closing shows a rate.
  progress_meter meter(out, 2, true, 0, 0.25, clock.fn());
  meter.update(1);
  meter.update(2);
  meter.finish();
  // The second finish writes nothing: the expected text holds a single closing line.
  meter.finish();
  const std::string first = "morvel: 1/2 pairs (50.0%)";
  const std::string closing = "morvel: 2 pairs, done in 0:00";
  EXPECT_EQ(out.str(), "\r" + first + "\r" + closing + "\n");
}

}  // namespace
