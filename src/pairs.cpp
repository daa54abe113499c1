#include "pairs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <charconv>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "fast_report.h"
#include "helpers.h"
#include "morvel_lib.h"
#include "output.h"

namespace {

// What one pair leaves besides its lines, for the observers.
struct pair_result {
  unsigned int length = 0;
  std::unique_ptr<rrrmt> scenario;  // null when only counted or equal
  bool failed = false;              // its lines end with the replay error
};

// Computes pairs one after another; one per thread. The counter keeps the
// signed inverse of the current first genome, which changes only once per
// row of the loop.
// Collections often hold one gene order many times (a thousand vertebrates
// share one mitochondrial order). A pair's length depends only on its two
// gene orders, so the counting path computes it once per ordered pair of
// distinct orders. Only worth its table when orders repeat and are few.
class length_memo {
 public:
  static constexpr unsigned int unknown = static_cast<unsigned int>(-1);
  static constexpr std::size_t max_orders = 4096;

  explicit length_memo(const pair_loop& loop) {
    if (!loop.print_distance || loop.keep_scenarios) return;
    const std::vector<genom>& genomes = *loop.genomes;
    std::unordered_map<std::uint64_t, std::vector<unsigned int>> by_hash;
    order_of_.resize(genomes.size());
    unsigned int orders = 0;
    for (std::size_t g = 0; g < genomes.size(); ++g) {
      std::vector<unsigned int>& same_hash = by_hash[hash(genomes[g])];
      unsigned int found = unknown;
      for (unsigned int other : same_hash)
        if (genomes[other] == genomes[g]) found = order_of_[other];
      if (found == unknown) {
        found = orders++;
        same_hash.push_back(static_cast<unsigned int>(g));
      }
      order_of_[g] = found;
      if (orders > max_orders) break;
    }
    if (orders > max_orders || orders == genomes.size()) {
      order_of_.clear();
      return;
    }
    orders_ = orders;
    table_.reset(new std::atomic<unsigned int>[static_cast<std::size_t>(orders) * orders]);
    for (std::size_t k = 0; k < static_cast<std::size_t>(orders) * orders; ++k)
      table_[k].store(unknown, std::memory_order_relaxed);
  }

  bool enabled() const { return table_ != nullptr; }
  // Relaxed order suffices: a length is one word, and a thread that misses
  // another's store only computes the same value again.
  unsigned int get(unsigned int i, unsigned int j) const {
    return table_[index(i, j)].load(std::memory_order_relaxed);
  }
  void put(unsigned int i, unsigned int j, unsigned int length) {
    table_[index(i, j)].store(length, std::memory_order_relaxed);
  }

 private:
  static std::uint64_t hash(const genom& g) {
    std::uint64_t h = 1469598103934665603ull;
    for (int v : g.getChromosom()) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
    return h;
  }
  std::size_t index(unsigned int i, unsigned int j) const {
    return static_cast<std::size_t>(order_of_[i]) * orders_ + order_of_[j];
  }

  std::vector<unsigned int> order_of_;
  unsigned int orders_ = 0;
  std::unique_ptr<std::atomic<unsigned int>[]> table_;
};

class pair_computer {
 public:
  pair_computer(const pair_loop& loop, length_memo& memo)
      : loop_(loop), memo_(memo), sink_(scratch_), os_(&sink_) {}

  // Appends the pair's lines, if any, to `text`.
  void compute(unsigned int i, unsigned int j, pair_result& r, std::string& text) {
    const std::vector<genom>& genomes = *loop_.genomes;
    const std::vector<std::string>& names = *loop_.names;
    r.scenario.reset();
    r.failed = false;
    if (genomes[i] == genomes[j]) {
      r.length = 0;
      if (!loop_.write_lines) return;
      if (loop_.print_distance) {
        distance_line(names[i], names[j], 0, text);
      } else {
        text.append(names[i]).append(" = ").append(names[j]).append("\n\n");
      }
      return;
    }
    if (loop_.print_distance && !loop_.keep_scenarios) {
      r.length = memo_.enabled() ? memo_.get(i, j) : length_memo::unknown;
      if (r.length == length_memo::unknown) {
        if (counter_first_ != i) {
          counter_.set_first(genomes[i]);
          counter_first_ = i;
        }
        r.length = counter_.count(genomes[j]);
        if (memo_.enabled()) memo_.put(i, j, r.length);
      }
      if (loop_.write_lines) distance_line(names[i], names[j], r.length, text);
      return;
    }
    if (!loop_.print_distance && loop_.write_lines && !loop_.observers_need_scenarios) {
      if (text_.append(text, names[i], names[j], genomes[i], genomes[j])) {
        r.length = static_cast<unsigned int>(text_.steps());
        return;
      }
      // The replay failed: the object path writes the block with its error.
    }
    rrrmt* raw = nullptr;
    sort_by_4type(genomes[i], genomes[j], raw);
    r.scenario.reset(raw);
    r.length = raw->length(1);
    if (!loop_.write_lines) return;
    if (loop_.print_distance) {
      distance_line(names[i], names[j], r.length, text);
      return;
    }
    sink_.retarget(text);
    r.failed = !write_scenario(os_, names[i], names[j], genomes[i], genomes[j], *raw);
  }

 private:
  static void distance_line(const std::string& a, const std::string& b, unsigned int length,
                            std::string& out) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
    out.append(a).push_back('\t');
    out.append(b).push_back('\t');
    out.append(digits, end).push_back('\n');
  }

  const pair_loop& loop_;
  length_memo& memo_;
  step_counter counter_;
  scenario_text_writer text_;
  unsigned int counter_first_ = static_cast<unsigned int>(-1);
  std::string scratch_;
  string_sink sink_;
  std::ostream os_;
};

struct pair_index {
  unsigned int i, j;
};

// Pair number p of the loop, counted from 0 in loop order.
pair_index pair_at(const pair_loop& loop, std::uint64_t p, unsigned int count) {
  const std::uint64_t row = p / (count - 1);
  const unsigned int col = static_cast<unsigned int>(p % (count - 1));
  const unsigned int i = loop.first_begin + static_cast<unsigned int>(row);
  return {i, col < i ? col : col + 1};
}

// The pair after `at` in loop order.
void advance(pair_index& at, unsigned int count) {
  if (++at.j == at.i) ++at.j;
  if (at.j < count) return;
  ++at.i;
  at.j = 0;  // the new row's first genome is not genome 0
}

void tell_observers(const pair_loop& loop, pair_index at, const pair_result& r) {
  for (pair_observer* o : loop.observers) o->pair_done(at.i, at.j, r.length, r.scenario.get());
}

void write_lines(const char* text, std::size_t size) {
  if (size == 0) return;
  std::cout.rdbuf()->sputn(text, static_cast<std::streamsize>(size));
  lines_done();
}

// Ends the program after a failed pair, once everything before it is out.
void run_on_this_thread(const pair_loop& loop, length_memo& memo, std::uint64_t total,
                        unsigned int count) {
  pair_computer computer(loop, memo);
  pair_result r;
  std::string text;
  pair_index at = pair_at(loop, 0, count);
  for (std::uint64_t p = 0; p < total; ++p, advance(at, count)) {
    text.clear();
    computer.compute(at.i, at.j, r, text);
    write_lines(text.data(), text.size());
    tell_observers(loop, at, r);
    if (r.failed) end_program(1);
  }
}

unsigned int threads_for(const pair_loop& loop) {
  return loop.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : loop.threads;
}

// Every thread, the calling one included, takes chunks of pairs in turn and
// fills the chunk's slot (chunk c uses slot c % slots) with their lines and
// results; the chunks are written in order by the threads themselves. No
// thread only writes: on a machine with as many cores as computing threads,
// a thread that only handed text on would take time from the ones that
// compute it. A thread waits before a chunk that has no free slot, so memory
// stays bounded however far threads run ahead.
//
// A chunk is best written by the thread that filled it, whose cache still
// holds its text: moving the text of cheap pairs from one core to another
// costs about as much as computing them. So a thread writes the ready chunks
// at the head of the order that are its own, and another thread's only when
// pairs are expensive (chunks of a few pairs) or when that chunk has waited
// longer than a millisecond (its thread is busy with a slow chunk). Every
// thread comes back to write after each chunk it fills, and every
// millisecond while it waits, until its own chunks are out.
//
// Writing is claimed through an atomic flag, never waited for: a thread that
// finds it taken goes on computing. Everything that decides who writes is
// sequentially consistent.
class threaded_run {
 public:
  threaded_run(const pair_loop& loop, length_memo& memo, std::uint64_t total,
               unsigned int count, unsigned int threads)
      : chunk_(chunk_for(loop)),
        chunks_((total + chunk_ - 1) / chunk_),
        loop_(loop),
        memo_(memo),
        total_(total),
        count_(count),
        threads_(threads),
        slots_(std::max(16u, 4 * threads)) {}

  void run() {
    std::vector<std::thread> helpers;
    for (unsigned int t = 1; t < threads_; ++t) helpers.emplace_back([this, t] { work(t); });
    work(0);
    for (std::thread& h : helpers) h.join();
    if (failed_.load()) end_program(1);
  }

 private:
  using clock_type = std::chrono::steady_clock;
  static constexpr auto stale_after = std::chrono::milliseconds(1);
  static constexpr std::uint64_t none = static_cast<std::uint64_t>(-1);

  struct chunk_slot {
    std::string text;                   // the lines of all its pairs
    std::vector<std::size_t> text_end;  // of each pair
    std::vector<pair_result> results;
    unsigned int owner = 0;         // the thread that filled it
    clock_type::time_point filled;  // when it became ready
    std::atomic<bool> ready{false};
  };

  // A chunk is the unit of hand-out and of writing: its lines may wait until
  // it ends, so it must take well under the 10 ms a line may wait. A pair's
  // cost grows with the genomes, so chunks shrink as genomes grow; a
  // distance line costs far less than a scenario block, so its chunks are
  // longer.
  static std::uint64_t chunk_for(const pair_loop& loop) {
    const std::uint64_t genes = std::max<std::size_t>(1, loop.genomes->front().size());
    const std::uint64_t longest = loop.print_distance && !loop.keep_scenarios ? 512 : 32;
    return std::max<std::uint64_t>(1, std::min(longest, longest * 32 / genes));
  }

  void work(unsigned int me) {
    pair_computer computer(loop_, memo_);
    std::uint64_t last_filled = none;
    for (;;) {
      const std::uint64_t c = next_chunk_.fetch_add(1);
      if (c >= chunks_) break;
      for (std::uint64_t seen; c >= (seen = next_to_write_.load()) + slots_.size();) {
        write_turns(me);
        if (stop_.load()) return;
        wait_a_little(seen);
      }
      if (stop_.load()) return;
      fill(computer, c, slots_[c % slots_.size()], me);
      last_filled = c;
      write_turns(me);
    }
    if (last_filled == none) return;
    for (std::uint64_t seen; (seen = next_to_write_.load()) <= last_filled && !stop_.load();) {
      write_turns(me);
      wait_a_little(seen);
    }
  }

  void fill(pair_computer& computer, std::uint64_t c, chunk_slot& slot, unsigned int me) {
    const std::uint64_t first = c * chunk_;
    const std::size_t pairs = static_cast<std::size_t>(std::min(chunk_, total_ - first));
    slot.text.clear();
    slot.text_end.resize(pairs);
    slot.results.resize(pairs);
    pair_index at = pair_at(loop_, first, count_);
    for (std::size_t k = 0; k < pairs; ++k, advance(at, count_)) {
      computer.compute(at.i, at.j, slot.results[k], slot.text);
      slot.text_end[k] = slot.text.size();
    }
    slot.owner = me;
    slot.filled = clock_type::now();
    slot.ready.store(true);
  }

  // Writes the chunk's lines, all at once unless a pair failed, with the
  // observers told of each pair after its lines; false after a failed pair.
  bool write_chunk(std::uint64_t c, const chunk_slot& slot) {
    const std::size_t pairs = slot.results.size();
    std::size_t upto = pairs;
    for (std::size_t k = 0; k < pairs; ++k)
      if (slot.results[k].failed) {
        upto = k + 1;
        break;
      }
    write_lines(slot.text.data(), slot.text_end[upto - 1]);
    pair_index at = pair_at(loop_, c * chunk_, count_);
    for (std::size_t k = 0; k < upto; ++k, advance(at, count_))
      tell_observers(loop_, at, slot.results[k]);
    return !slot.results[upto - 1].failed;
  }

  // Whether thread `me` writes chunk c now: it is ready and its own, or
  // another's that should not wait for its thread.
  bool writes(unsigned int me, std::uint64_t c) const {
    if (c >= chunks_ || stop_.load()) return false;
    const chunk_slot& slot = slots_[c % slots_.size()];
    if (!slot.ready.load()) return false;
    return slot.owner == me || chunk_ <= 4 || clock_type::now() - slot.filled > stale_after;
  }

  void write_turns(unsigned int me) {
    for (;;) {
      if (writing_.exchange(true)) return;
      std::uint64_t c = next_to_write_.load();
      const std::uint64_t before = c;
      for (; writes(me, c); ++c) {
        chunk_slot& slot = slots_[c % slots_.size()];
        if (!write_chunk(c, slot)) {
          failed_.store(true);
          stop_.store(true);
        }
        slot.ready.store(false);
      }
      next_to_write_.store(c);
      if (c != before && threads_waiting_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        moved_.notify_all();
      }
      writing_.store(false);
      // A chunk may have become ready while the flag was taken.
      if (!writes(me, c)) return;
    }
  }

  // Until the next chunk to write is no longer `seen`, the run stops, or a
  // millisecond has passed.
  void wait_a_little(std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    threads_waiting_.fetch_add(1);
    moved_.wait_for(lock, stale_after,
                    [&] { return stop_.load() || next_to_write_.load() != seen; });
    threads_waiting_.fetch_sub(1);
  }

  const std::uint64_t chunk_;
  const std::uint64_t chunks_;
  const pair_loop& loop_;
  length_memo& memo_;
  const std::uint64_t total_;
  const unsigned int count_;
  const unsigned int threads_;
  std::vector<chunk_slot> slots_;
  // Apart, so that taking a chunk does not disturb the writing thread, nor
  // writing the threads that only read whether to stop.
  alignas(64) std::atomic<std::uint64_t> next_chunk_{0};
  alignas(64) std::atomic<std::uint64_t> next_to_write_{0};
  std::atomic<bool> writing_{false};
  alignas(64) std::atomic<int> threads_waiting_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable moved_;
};

}  // namespace

void run_pairs(const pair_loop& loop) {
  const unsigned int count = static_cast<unsigned int>(loop.genomes->size());
  if (count < 2 || loop.first_begin >= loop.first_end) return;
  const std::uint64_t total =
      static_cast<std::uint64_t>(loop.first_end - loop.first_begin) * (count - 1);
  const unsigned int threads = threads_for(loop);
  length_memo memo(loop);
  if (threads == 1) {
    run_on_this_thread(loop, memo, total, count);
    return;
  }
  threaded_run(loop, memo, total, count, threads).run();
}

std::pair<unsigned int, unsigned int> shard_range(unsigned int count, unsigned int k,
                                                  unsigned int m) {
  const auto bound = [count, m](unsigned int x) {
    return static_cast<unsigned int>(static_cast<std::uint64_t>(count) * x / m);
  };
  return {bound(k - 1), bound(k)};
}
