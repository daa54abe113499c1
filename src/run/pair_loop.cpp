#include "run/pair_loop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "fatal.h"
#include "morvel_lib.h"
#include "run/output.h"
#include "scenario/gene_order_ids.h"
#include "scenario/pair_text.h"

namespace morvel::run {

namespace {

// The test hook's pair, or none.
constexpr std::uint64_t no_pair = static_cast<std::uint64_t>(-1);
std::uint64_t failing_pair = no_pair;
std::string failing_how;

// What one pair leaves besides its lines: its length, its steps of each kind
// and its record when the plan asks for them, and how it failed, if it did.
struct pair_result {
  enum class failure { none, replay, fatal };
  unsigned int length = 0;
  std::array<unsigned int, model::event_kind_count> kinds{};
  bool recorded = false;
  scenario::scenario_record record;
  failure failed = failure::none;
  std::string message;  // of a fatal failure
  bool on_stdout = false;
};

// Collections often hold one gene order many times (a thousand vertebrates
// share one mitochondrial order). A pair's length (and its steps of each
// kind) depends only on its two gene orders, so the counting path computes
// it once per ordered pair of distinct orders. Only worth its table when
// orders repeat and are few.
//
// One 32-bit word per pair of orders: the length, or, when the plan counts
// by kind, each kind's count in a byte, kind k in bits [8k, 8k + 8) (a pair
// with a count above 254 is not kept, so that no word is `unknown`; its
// length is their sum).
class length_memo {
  static constexpr unsigned int count_bits = 8;
  static constexpr std::uint32_t count_mask = (std::uint32_t{1} << count_bits) - 1;
  static_assert(model::event_kind_count * count_bits <= 32,
                "the memo keeps every kind's count of a pair in one 32-bit word");

 public:
  static constexpr std::uint32_t unknown = static_cast<std::uint32_t>(-1);
  static constexpr std::size_t max_orders = 4096;

  length_memo(const pair_loop& loop, const scenario::gene_order_ids& orders)
      : kinds_(loop.plan.kinds), orders_(orders) {
    const std::size_t count = orders.count();
    if (loop.plan.records || count > max_orders || !repeats_enough(count, loop.genomes->size()))
      return;
    table_.reset(new std::atomic<std::uint32_t>[count * count]);
    for (std::size_t k = 0; k < count * count; ++k)
      table_[k].store(unknown, std::memory_order_relaxed);
  }

  // Whether orders repeat often enough to pay for the table: a lookup in a
  // table of millions of words misses the cache and costs a good part of
  // counting a 37-gene pair, so a file whose genomes nearly all differ (2,000
  // generated genomes with 1,977 orders, say) is faster without one.
  static bool repeats_enough(std::size_t orders, std::size_t genomes) {
    return orders * 10 <= genomes * 9;
  }

  bool enabled() const { return table_ != nullptr; }
  const scenario::gene_order_ids& orders() const { return orders_; }
  // Relaxed order suffices: an entry is one word, and a thread that misses
  // another's store only computes the same value again.
  // Whether the pair's counts are known; if so, sets them in `r`.
  bool get(unsigned int i, unsigned int j, pair_result& r) const {
    const std::uint32_t word = table_[index(i, j)].load(std::memory_order_relaxed);
    if (word == unknown) return false;
    if (!kinds_) {
      r.length = word;
      return true;
    }
    r.length = 0;
    for (std::size_t k = 0; k < model::event_kind_count; ++k)
      r.length += r.kinds[k] = (word >> (count_bits * k)) & count_mask;
    return true;
  }
  void put(unsigned int i, unsigned int j, const pair_result& r) {
    std::uint32_t word = r.length;
    if (kinds_) {
      word = 0;
      for (std::size_t k = 0; k < model::event_kind_count; ++k) {
        if (r.kinds[k] >= count_mask) return;
        word |= r.kinds[k] << (count_bits * k);
      }
    }
    if (word != unknown) table_[index(i, j)].store(word, std::memory_order_relaxed);
  }

 private:
  std::size_t index(unsigned int i, unsigned int j) const {
    return static_cast<std::size_t>(orders_.of(i)) * orders_.count() + orders_.of(j);
  }

  bool kinds_;
  const scenario::gene_order_ids& orders_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> table_;
};

// Computes pairs one after another; one per thread. The counter keeps the
// signed inverse of the current first genome, which changes only once per
// row of the loop.
class pair_computer {
 public:
  pair_computer(const pair_loop& loop, length_memo& memo)
      : loop_(loop),
        orders_(memo.orders()),
        memo_(memo),
        search_(loop.plan.level),
        blocks_(loop.genomes->empty() ? nullptr : loop.genomes->front().get_nmap()) {}

  // Appends the pair's lines, if any, to `text`. A failure is recorded in
  // `r`, never thrown: a fatal one leaves `text` as it was.
  void compute(std::uint64_t p, unsigned int i, unsigned int j, pair_result& r, std::string& text) {
    const std::size_t before = text.size();
    r.failed = pair_result::failure::none;
    r.recorded = false;
    try {
      // Computing threads end no program: a fatal error comes back here.
      model::fatal_trap trap;
      if (p == failing_pair && failing_how == "internal")
        model::fatal(std::cerr, "internal error: failure of pair " + std::to_string(p + 1) +
                                    " injected for a test");
      compute_pair(p, i, j, r, text);
      return;
    } catch (const model::fatal_error& e) {
      failed(r, e.what(), e.on_stdout());
    } catch (const std::bad_alloc&) {
      failed(r,
             "morvel: out of memory while computing the pair '" + (*loop_.names)[i] + "' -> '" +
                 (*loop_.names)[j] + "'",
             false);
    } catch (const std::exception& e) {
      failed(r, std::string("morvel: internal error: ") + e.what(), false);
    }
    text.resize(before);
  }

 private:
  static void failed(pair_result& r, const std::string& message, bool on_stdout) {
    r.failed = pair_result::failure::fatal;
    r.message = message;
    r.on_stdout = on_stdout;
  }

  void compute_pair(std::uint64_t p, unsigned int i, unsigned int j, pair_result& r,
                    std::string& text) {
    const std::vector<genom>& genomes = *loop_.genomes;
    const std::vector<std::string>& names = *loop_.names;
    const pair_lines lines = loop_.plan.lines;
    if (orders_.same(i, j)) {
      r.length = 0;
      r.kinds = {};
      if (lines == pair_lines::distance)
        scenario::append_distance_line(text, names[i], names[j], 0);
      if (lines == pair_lines::blocks) scenario::append_equality_lines(text, names[i], names[j]);
      return;
    }
    if (!loop_.plan.records) {
      count(i, j, r);
      if (lines == pair_lines::distance)
        scenario::append_distance_line(text, names[i], names[j], r.length);
      return;
    }
    r.record = recorder_.record(genomes[i], genomes[j]);
    const scenario::scenario_record& best = search_.improve(genomes[i], genomes[j], r.record);
    if (&best != &r.record) r.record = best;
    r.recorded = true;
    if (p == failing_pair && failing_how == "replay" && !r.record.steps.empty())
      r.record.steps.pop_back();
    r.length = static_cast<unsigned int>(r.record.length());
    if (loop_.plan.kinds) r.kinds = r.record.kind_counts();
    if (lines == pair_lines::distance)
      scenario::append_distance_line(text, names[i], names[j], r.length);
    if (lines == pair_lines::blocks &&
        !blocks_.append(text, names[i], names[j], genomes[i], genomes[j], r.record))
      r.failed = pair_result::failure::replay;
  }

  // Sets the length of the pair and, when the plan asks, its kinds.
  void count(unsigned int i, unsigned int j, pair_result& r) {
    if (memo_.enabled() && memo_.get(i, j, r)) return;
    if (counter_first_ != i) {
      counter_.set_first((*loop_.genomes)[i]);
      counter_first_ = i;
    }
    const genom& second = (*loop_.genomes)[j];
    // Counting by kind and --improve do not meet here: the plan records the
    // pairs when both are asked (plan_run).
    r.length = loop_.plan.kinds ? counter_.count_kinds(second, r.kinds) : counter_.count(second);
    r.length = search_.length((*loop_.genomes)[i], second, r.length);
    if (memo_.enabled()) memo_.put(i, j, r);
  }

  const pair_loop& loop_;
  const scenario::gene_order_ids& orders_;
  length_memo& memo_;
  model::step_counter counter_;
  unsigned int counter_first_ = static_cast<unsigned int>(-1);
  scenario::scenario_recorder recorder_;
  scenario::level_search search_;
  scenario::scenario_block_writer blocks_;
};

struct pair_index {
  unsigned int i, j;
};

// Walks the pairs of a loop in loop order, from pair number p (0-based) on.
class pair_cursor {
 public:
  pair_cursor(const pair_loop& loop, std::uint64_t p, unsigned int count)
      : selected_(loop.selected), p_(p), count_(count) {
    if (selected_ != nullptr) {
      if (p < selected_->size()) at_ = {(*selected_)[p].first, (*selected_)[p].second};
      return;
    }
    const std::uint64_t row = p / (count - 1);
    const unsigned int col = static_cast<unsigned int>(p % (count - 1));
    const unsigned int i = loop.first_begin + static_cast<unsigned int>(row);
    at_ = {i, col < i ? col : col + 1};
  }

  pair_index operator*() const { return at_; }
  std::uint64_t number() const { return p_; }

  void next() {
    ++p_;
    if (selected_ != nullptr) {
      if (p_ < selected_->size()) at_ = {(*selected_)[p_].first, (*selected_)[p_].second};
      return;
    }
    if (++at_.j == at_.i) ++at_.j;
    if (at_.j < count_) return;
    ++at_.i;
    at_.j = 0;  // the new row's first genome is not genome 0
  }

 private:
  const std::vector<std::pair<unsigned int, unsigned int>>* selected_;
  std::uint64_t p_;
  unsigned int count_;
  pair_index at_{0, 0};
};

std::uint64_t pairs_in(const pair_loop& loop, unsigned int count) {
  if (loop.selected != nullptr) return loop.selected->size();
  if (count < 2 || loop.first_begin >= loop.first_end) return 0;
  return static_cast<std::uint64_t>(loop.first_end - loop.first_begin) * (count - 1);
}

bool stop_requested(const pair_loop& loop) {
  return loop.stop != nullptr && loop.stop->load(std::memory_order_relaxed);
}

// A run without pair lines has nothing to mark done. Outside the program (in
// the Python module) standard output is the C library's own stream, and
// flushing it after every pair would cost more than counting the pair.
bool writes_lines(const pair_loop& loop) { return loop.plan.lines != pair_lines::none; }

// A chunk of pairs is the unit of hand-out and of writing: its lines may wait
// until it ends, so it must take well under the 10 ms a line may wait. A
// pair's cost grows with the genomes, so chunks shrink as genomes grow; a
// distance line costs far less than a scenario block, so its chunks are
// longer.
std::uint64_t pairs_per_chunk(const pair_loop& loop) {
  const std::uint64_t genes = std::max<std::size_t>(1, loop.genomes->front().size());
  const std::uint64_t longest = loop.plan.records ? 32 : 512;
  return std::max<std::uint64_t>(1, std::min(longest, longest * 32 / genes));
}

// The pairs of one chunk, computed: their lines one after another, where
// each pair's lines end, and their results.
struct computed_chunk {
  std::string text;
  std::vector<std::size_t> text_end;
  std::vector<pair_result> results;

  void clear() {
    text.clear();
    text_end.clear();
  }
  // The next result to fill (kept from chunk to chunk: its record's memory
  // is used again).
  pair_result& add() {
    if (results.size() <= text_end.size()) results.emplace_back();
    return results[text_end.size()];
  }
  void added() { text_end.push_back(text.size()); }
  std::size_t size() const { return text_end.size(); }
};

// Tells the observers of one pair. False, with `status` set, when one fails.
bool tell_observers(const pair_loop& loop, pair_index at, const pair_result& r,
                    run_status& status) {
  try {
    pair_outcome outcome{at.i, at.j, r.length, r.recorded ? &r.record : nullptr};
    if (loop.plan.kinds) outcome.kinds = &r.kinds;
    for (pair_observer* o : loop.observers) o->pair_done(outcome);
    return true;
  } catch (const std::bad_alloc&) {
    status.message = "morvel: out of memory while collecting the results";
  } catch (const std::exception& e) {
    status.message = std::string("morvel: ") + e.what();
  }
  status.how = run_status::ending::fatal;
  return false;
}

// Tells the observers of a chunk's pairs (the first at `at`) and writes their
// lines in one piece, in the turn of the writing thread, up to the first pair
// that ends the run: a fatal failure's lines are not written, a failed
// replay's are (they hold its message), and an observer's failure comes after
// its pair's lines. The caller marks the lines done (lines_done). Returns how
// the run goes on: `done` to go on.
run_status deliver_chunk(const pair_loop& loop, pair_cursor at, const computed_chunk& chunk) {
  run_status status;
  std::size_t delivered = 0;
  for (; delivered < chunk.size(); ++delivered, at.next()) {
    const pair_result& r = chunk.results[delivered];
    if (r.failed == pair_result::failure::fatal) {
      status.how = run_status::ending::fatal;
      status.message = r.message;
      status.on_stdout = r.on_stdout;
      break;
    }
    const bool told = tell_observers(loop, *at, r, status);
    // A failed replay has written its own message in the pair's block; an
    // observer that replays the same record fails too, and would only repeat it.
    if (r.failed == pair_result::failure::replay) {
      status = run_status();
      status.how = run_status::ending::replay_failed;
    }
    if (!told || status.how != run_status::ending::done) {
      ++delivered;
      break;
    }
  }
  const std::size_t bytes = delivered == 0 ? 0 : chunk.text_end[delivered - 1];
  if (bytes > 0) std::cout.rdbuf()->sputn(chunk.text.data(), static_cast<std::streamsize>(bytes));
  // A line that could not be written outranks what its chunk ran into later.
  if (standard_output_error() != 0) {
    status = run_status();
    status.how = run_status::ending::write_failed;
  }
  return status;
}

run_status run_on_this_thread(const pair_loop& loop, length_memo& memo, std::uint64_t total,
                              unsigned int count) {
  pair_computer computer(loop, memo);
  computed_chunk chunk;
  const std::uint64_t per_chunk = pairs_per_chunk(loop);
  pair_cursor at(loop, 0, count);
  while (at.number() < total) {
    const pair_cursor first = at;
    chunk.clear();
    bool stopped = false, failed = false;
    for (; at.number() < total && chunk.size() < per_chunk && !failed; at.next()) {
      if ((stopped = stop_requested(loop))) break;
      pair_result& r = chunk.add();
      computer.compute(at.number(), (*at).i, (*at).j, r, chunk.text);
      chunk.added();
      failed = r.failed != pair_result::failure::none;
    }
    run_status status = deliver_chunk(loop, first, chunk);
    if (writes_lines(loop)) lines_done();
    if (status.how != run_status::ending::done) return status;
    if (stopped) {
      status.how = run_status::ending::stopped;
      return status;
    }
  }
  return run_status();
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
  threaded_run(const pair_loop& loop, length_memo& memo, std::uint64_t total, unsigned int count,
               unsigned int threads)
      : chunk_(pairs_per_chunk(loop)),
        chunks_((total + chunk_ - 1) / chunk_),
        loop_(loop),
        memo_(memo),
        total_(total),
        count_(count),
        threads_(threads),
        slots_(std::max(16u, 4 * threads)),
        buffers_(threads) {}

  run_status run() {
    std::vector<std::thread> helpers;
    std::string why;
    // Every failure to start one more thread is caught, out of memory too:
    // leaving here with threads running would end the process by
    // std::terminate (an abort, not status 1).
    try {
      helpers.reserve(threads_);
      for (unsigned int t = 1; t < threads_; ++t)
        helpers.emplace_back([this, t] { guarded_work(t); });
    } catch (const std::system_error& e) {
      why = e.code().message();
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    }
    if (!why.empty())
      std::cerr << "morvel: could start only " << helpers.size() + 1 << " of " << threads_
                << " threads (" << why << "); going on with " << helpers.size() + 1 << std::endl;
    guarded_work(0);
    for (std::thread& h : helpers) h.join();
    // A thread that failed outside any pair stopped the run where it stood.
    if (status_.how == run_status::ending::done && !thread_failure_.empty()) {
      status_.how = run_status::ending::fatal;
      status_.message = thread_failure_;
    }
    if (status_.how == run_status::ending::done && stopped_by_request_.load())
      status_.how = run_status::ending::stopped;
    return status_;
  }

 private:
  using clock_type = std::chrono::steady_clock;
  static constexpr auto stale_after = std::chrono::milliseconds(1);
  static constexpr std::uint64_t none = static_cast<std::uint64_t>(-1);

  // A failure outside the computation of a pair (no room for a chunk's
  // results, say) stops every thread; the first one is reported.
  void guarded_work(unsigned int me) {
    try {
      work(me);
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (thread_failure_.empty())
        thread_failure_ = dynamic_cast<const std::bad_alloc*>(&e) != nullptr
                              ? std::string("morvel: out of memory while computing the pairs")
                              : std::string("morvel: internal error: ") + e.what();
      stop_.store(true);
    }
  }

  // A chunk waiting to be written: its pairs (in a buffer of the thread that
  // filled it, see thread_buffers) and who filled it when.
  struct chunk_slot {
    const computed_chunk* pairs = nullptr;
    unsigned int owner = 0;         // the thread that filled it
    clock_type::time_point filled;  // when it became ready
    std::atomic<bool> ready{false};
  };

  // A thread's own few buffers, used in turn. A chunk's text stays in the
  // cache of the core that computed it, which mostly writes it too; a buffer
  // shared by all threads would bring its lines from another core's cache at
  // every chunk. A buffer is taken again once its chunk is written.
  struct thread_buffers {
    static constexpr std::size_t count = 4;
    computed_chunk ring[count];
    std::uint64_t chunk_of[count] = {none, none, none, none};  // none: free
    std::size_t next = 0;
  };

  // Waits until thread `me`'s next buffer is free (writing what it may
  // meanwhile); null when the run stops.
  computed_chunk* free_buffer(unsigned int me, thread_buffers& mine) {
    const std::uint64_t held = mine.chunk_of[mine.next];
    for (std::uint64_t seen; held != none && held >= (seen = next_to_write_.load());) {
      write_turns(me);
      if (stop_.load()) return nullptr;
      wait_a_little(seen);
    }
    return &mine.ring[mine.next];
  }

  void work(unsigned int me) {
    pair_computer computer(loop_, memo_);
    // Kept by the run, not the thread: another thread may still be writing
    // one of them when this one returns.
    thread_buffers& mine = buffers_[me];
    std::uint64_t last_filled = none;
    for (;;) {
      if (stop_requested(loop_)) {
        stopped_by_request_.store(true);
        stop_.store(true);
      }
      if (stop_.load()) break;
      const std::uint64_t c = next_chunk_.fetch_add(1);
      if (c >= chunks_) break;
      for (std::uint64_t seen; c >= (seen = next_to_write_.load()) + slots_.size();) {
        write_turns(me);
        if (stop_.load()) return;
        wait_a_little(seen);
      }
      if (stop_.load()) return;
      computed_chunk* buffer = free_buffer(me, mine);
      if (buffer == nullptr) return;
      mine.chunk_of[mine.next] = c;
      mine.next = (mine.next + 1) % thread_buffers::count;
      fill(computer, c, slots_[c % slots_.size()], *buffer, me);
      last_filled = c;
      write_turns(me);
    }
    if (last_filled == none) return;
    for (std::uint64_t seen; (seen = next_to_write_.load()) <= last_filled && !stop_.load();) {
      write_turns(me);
      wait_a_little(seen);
    }
  }

  void fill(pair_computer& computer, std::uint64_t c, chunk_slot& slot, computed_chunk& buffer,
            unsigned int me) {
    const std::uint64_t first = c * chunk_;
    const std::size_t pairs = static_cast<std::size_t>(std::min(chunk_, total_ - first));
    buffer.clear();
    pair_cursor at(loop_, first, count_);
    for (std::size_t k = 0; k < pairs; ++k, at.next()) {
      computer.compute(first + k, (*at).i, (*at).j, buffer.add(), buffer.text);
      buffer.added();
    }
    slot.pairs = &buffer;
    slot.owner = me;
    slot.filled = clock_type::now();
    slot.ready.store(true);
  }

  // Writes the chunk's pairs up to the first that fails (deliver_chunk);
  // false once the run must end (status_ says why).
  bool write_chunk(std::uint64_t c, const chunk_slot& slot) {
    status_ = deliver_chunk(loop_, pair_cursor(loop_, c * chunk_, count_), *slot.pairs);
    if (writes_lines(loop_)) lines_done();
    return status_.how == run_status::ending::done;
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
        const bool go_on = write_chunk(c, slot);
        slot.ready.store(false);
        if (!go_on) {
          stop_.store(true);
          ++c;
          break;
        }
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
  std::vector<thread_buffers> buffers_;  // one per thread
  // Apart, so that taking a chunk does not disturb the writing thread, nor
  // writing the threads that only read whether to stop.
  alignas(64) std::atomic<std::uint64_t> next_chunk_{0};
  alignas(64) std::atomic<std::uint64_t> next_to_write_{0};
  std::atomic<bool> writing_{false};
  alignas(64) std::atomic<int> threads_waiting_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> stopped_by_request_{false};
  run_status status_;           // written only by the thread that holds `writing_`
  std::string thread_failure_;  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable moved_;
};

}  // namespace

run_status run_pairs(const pair_loop& loop) {
  const unsigned int count = static_cast<unsigned int>(loop.genomes->size());
  const std::uint64_t total = pairs_in(loop, count);
  if (total == 0) return run_status();
  const unsigned int threads = threads_for(loop);
  const scenario::gene_order_ids orders(*loop.genomes);
  length_memo memo(loop, orders);
  if (threads == 1) return run_on_this_thread(loop, memo, total, count);
  return threaded_run(loop, memo, total, count, threads).run();
}

std::pair<unsigned int, unsigned int> shard_range(unsigned int count, unsigned int k,
                                                  unsigned int m) {
  const auto bound = [count, m](unsigned int x) {
    return static_cast<unsigned int>(static_cast<std::uint64_t>(count) * x / m);
  };
  return {bound(k - 1), bound(k)};
}

void set_pair_failure_for_tests(std::uint64_t index, const std::string& how) {
  failing_pair = index;
  failing_how = how;
}

}  // namespace morvel::run
