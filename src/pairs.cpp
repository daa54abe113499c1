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

// What one pair leaves for the writer.
struct pair_result {
  std::string text;  // its lines, when lines are written
  unsigned int length = 0;
  std::unique_ptr<rrrmt> scenario;  // null when only counted or equal
  bool failed = false;              // text ends with the replay error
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

  void compute(unsigned int i, unsigned int j, pair_result& r) {
    const std::vector<genom>& genomes = *loop_.genomes;
    const std::vector<std::string>& names = *loop_.names;
    r.text.clear();
    r.scenario.reset();
    r.failed = false;
    if (genomes[i] == genomes[j]) {
      r.length = 0;
      if (!loop_.write_lines) return;
      if (loop_.print_distance) {
        distance_line(names[i], names[j], 0, r.text);
      } else {
        r.text.append(names[i]).append(" = ").append(names[j]).append("\n\n");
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
      if (loop_.write_lines) distance_line(names[i], names[j], r.length, r.text);
      return;
    }
    if (!loop_.print_distance && loop_.write_lines && !loop_.observers_need_scenarios) {
      if (text_.append(r.text, names[i], names[j], genomes[i], genomes[j])) {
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
      distance_line(names[i], names[j], r.length, r.text);
      return;
    }
    sink_.retarget(r.text);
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

// Writes a finished pair and tells the observers; ends the program after a
// failed pair, once everything before it is out.
void deliver(const pair_loop& loop, pair_index at, pair_result& r) {
  if (!r.text.empty()) {
    std::cout.rdbuf()->sputn(r.text.data(), static_cast<std::streamsize>(r.text.size()));
    lines_done();
  }
  for (pair_observer* o : loop.observers) o->pair_done(at.i, at.j, r.length, r.scenario.get());
}

void run_on_this_thread(const pair_loop& loop, length_memo& memo, std::uint64_t total,
                        unsigned int count) {
  pair_computer computer(loop, memo);
  pair_result r;
  for (std::uint64_t p = 0; p < total; ++p) {
    const pair_index at = pair_at(loop, p, count);
    computer.compute(at.i, at.j, r);
    deliver(loop, at, r);
    if (r.failed) end_program(1);
  }
}

unsigned int threads_for(const pair_loop& loop) {
  return loop.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : loop.threads;
}

// Workers take chunks of pairs and fill the slot of each pair (pair p uses
// slot p % window); the calling thread writes the slots in pair order. A
// worker waits before a pair that is `window` pairs ahead of the writer, so
// memory stays bounded however fast the workers are. Both sides announce
// that they sleep through an atomic flag that the other reads after
// publishing (all sequentially consistent), so a wake-up is never lost and
// no lock is taken while nobody waits.
class threaded_run {
 public:
  // A distance line costs little to compute, so its chunks are longer: the
  // hand-over between writer and workers then costs few system calls. The
  // window holds a few chunks per thread, so that no thread waits for room.
  const std::uint64_t chunk;
  const std::uint64_t window;

  threaded_run(const pair_loop& loop, length_memo& memo, std::uint64_t total,
               unsigned int count)
      : chunk(loop.print_distance ? 256 : 32),
        window(std::max<std::uint64_t>(4096, 4 * std::uint64_t{threads_for(loop)} * chunk)),
        loop_(loop),
        memo_(memo),
        total_(total),
        count_(count),
        slots_(window) {}

  void run(unsigned int threads) {
    std::vector<std::thread> workers;
    for (unsigned int t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
    bool failed = false;
    for (std::uint64_t p = 0; p < total_ && !failed; ++p) {
      slot& s = slots_[p % window];
      if (!s.ready.load()) wait_for(p);
      deliver(loop_, pair_at(loop_, p, count_), s.result);
      failed = s.result.failed;
      s.ready.store(false);
      // Progress is published, and the workers woken, once a chunk, not once
      // a pair: a counter written at every pair would bounce between the
      // cores of every worker that reads it, and a worker woken for every
      // pair would trade the processor for one pair at a time. A worker that
      // sees an older count only waits a little longer.
      if ((p + 1) % chunk == 0 || p + 1 == total_) {
        emitted_.store(p + 1);
        if (workers_waiting_.load() > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          space_.notify_all();
        }
      }
    }
    if (failed) {
      stop_.store(true);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        space_.notify_all();
      }
    }
    for (std::thread& w : workers) w.join();
    if (failed) end_program(1);
  }

 private:
  struct slot {
    pair_result result;
    std::atomic<bool> ready{false};
  };

  // Waits until pair p is ready. Workers wake the writer only when they end
  // a chunk (a worker fills its chunk in order, so then all of it is ready);
  // a pair finished inside a slow chunk is picked up by the short timeout,
  // which keeps its lines from being held back.
  void wait_for(std::uint64_t p) {
    const slot& s = slots_[p % window];
    const std::uint64_t last_of_chunk = std::min((p / chunk + 1) * chunk, total_) - 1;
    const slot& chunk_end = slots_[last_of_chunk % window];
    std::unique_lock<std::mutex> lock(mutex_);
    writer_waiting_.store(true);
    while (!s.ready.load())
      filled_.wait_for(lock, std::chrono::milliseconds(2),
                       [&chunk_end] { return chunk_end.ready.load(); });
    writer_waiting_.store(false);
  }

  void work() {
    pair_computer computer(loop_, memo_);
    for (;;) {
      const std::uint64_t first = next_chunk_.fetch_add(1) * chunk;
      if (first >= total_) return;
      const std::uint64_t last = std::min(first + chunk, total_);
      for (std::uint64_t p = first; p < last; ++p) {
        if (p >= emitted_.load() + window && !wait_for_space(p)) return;
        if (stop_.load()) return;
        slot& s = slots_[p % window];
        const pair_index at = pair_at(loop_, p, count_);
        computer.compute(at.i, at.j, s.result);
        s.ready.store(true);
        if (p + 1 == last && writer_waiting_.load()) {
          std::lock_guard<std::mutex> lock(mutex_);
          filled_.notify_one();
        }
      }
    }
  }

  // False when the run stops early.
  bool wait_for_space(std::uint64_t p) {
    std::unique_lock<std::mutex> lock(mutex_);
    workers_waiting_.fetch_add(1);
    space_.wait(lock, [&] { return stop_.load() || p < emitted_.load() + window; });
    workers_waiting_.fetch_sub(1);
    return !stop_.load();
  }

  const pair_loop& loop_;
  length_memo& memo_;
  const std::uint64_t total_;
  const unsigned int count_;
  std::vector<slot> slots_;
  std::atomic<std::uint64_t> next_chunk_{0};
  std::atomic<std::uint64_t> emitted_{0};
  std::atomic<bool> writer_waiting_{false};
  std::atomic<int> workers_waiting_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable space_;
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
  threaded_run(loop, memo, total, count).run(threads);
}

std::pair<unsigned int, unsigned int> shard_range(unsigned int count, unsigned int k,
                                                  unsigned int m) {
  const auto bound = [count, m](unsigned int x) {
    return static_cast<unsigned int>(static_cast<std::uint64_t>(count) * x / m);
  };
  return {bound(k - 1), bound(k)};
}
