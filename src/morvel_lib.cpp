#include "morvel_lib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "fatal.h"
#include "tdl.h"

genom multiply(genom pi, genom sigma) {
  if (pi.size() != sigma.size())
    morvel::model::fatal(std::cerr, "ERROR: pi and sigma do not have the same size! ---> exiting!");
  genom product;
  product.setCircular(sigma.getCircular());
  product.set_nmap(sigma.get_nmap());
  std::vector<int> values(sigma.size());
  for (unsigned int x = 0; x < sigma.size(); ++x) {
    const int v = pi[std::abs(sigma[x]) - 1];
    values[x] = sigma[x] < 0 ? -v : v;
  }
  product.setChromosom(std::move(values));
  return product;
}

void oplus(std::set<int>& result, std::set<int> first, std::set<int> second) {
  result.insert(first.begin(), first.end());
  result.insert(second.begin(), second.end());
}

namespace {

[[noreturn]] void size_mismatch(const genom& pi, const genom& sigma) {
  std::ostringstream msg;
  msg << "ERROR: genomes do not have the same length: " << pi << " <-> " << sigma
      << "! ---> exiting!";
  morvel::model::fatal(std::cerr, msg.str());
}

// What one iteration of the greedy loop looks at. The first pass, made in
// every iteration, is branch-free; the facts about negative entries need a
// second pass only when there are any, and the strip sizes are taken only
// where a one-step finish is tried.
struct order_scan {
  bool identity = true;
  unsigned int mis = 0;     // ascending runs
  unsigned int strips = 0;  // maximal runs of consecutive values
  int max_neg_pos = 0;
  int min_neg_pos = 0;
  int neg_count = 0;
  int min_neg_abs = 0;  // smallest and largest member of Upsilon
  int max_neg_abs = 0;
};

order_scan scan_order(const std::vector<int>& t) {
  order_scan s;
  const int n = static_cast<int>(t.size());
  s.min_neg_pos = n - 1;
  if (n == 0) return s;
  const int* v = t.data();
  unsigned int misplaced = static_cast<unsigned int>(v[0] != 1);
  unsigned int descents = 0, breaks = 0;
  int any_negative = v[0];
  for (int i = 1; i < n; ++i) {
    misplaced |= static_cast<unsigned int>(v[i] != i + 1);
    descents += static_cast<unsigned int>(v[i - 1] > v[i]);
    breaks += static_cast<unsigned int>(v[i] != v[i - 1] + 1);
    any_negative |= v[i];
  }
  s.identity = misplaced == 0;
  s.mis = descents + 1;
  s.strips = breaks + 1;
  if (any_negative >= 0) return s;
  for (int i = 0; i < n; ++i) {
    if (v[i] >= 0) continue;
    if (s.neg_count == 0) {
      s.min_neg_abs = s.max_neg_abs = -v[i];
      s.min_neg_pos = i;
    }
    s.min_neg_abs = std::min(s.min_neg_abs, -v[i]);
    s.max_neg_abs = std::max(s.max_neg_abs, -v[i]);
    s.max_neg_pos = i;
    ++s.neg_count;
  }
  return s;
}

// Sizes of the first three strips (0 for a strip that does not exist).
void first_strip_sizes(const std::vector<int>& t, int d[3]) {
  d[0] = d[1] = d[2] = 0;
  unsigned int strip = 0;
  for (std::size_t i = 0; i < t.size() && strip < 3; ++i) {
    if (i > 0 && t[i] != t[i - 1] + 1) ++strip;
    if (strip < 3) ++d[strip];
  }
}

bool all_negative(const std::vector<int>& t, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (t[i] >= 0) return false;
  return true;
}

bool is_identity(const std::vector<int>& t) {
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] != static_cast<int>(i) + 1) return false;
  return true;
}

// The signed inversion of positions i..j, as rev(i, j) does it.
void invert(std::vector<int>& t, int i, int j) {
  std::reverse(t.begin() + i, t.begin() + j + 1);
  for (int x = i; x <= j; ++x) t[x] = -t[x];
}

// revtransp(i, j, k, l) in positions: the block i..j is inverted and changes
// places with the adjacent block k..l, which lies on either side of it.
void invert_and_swap(std::vector<int>& t, int i, int j, int k, int l) {
  invert(t, i, j);
  if (k > j)
    std::rotate(t.begin() + i, t.begin() + j + 1, t.begin() + l + 1);
  else
    std::rotate(t.begin() + k, t.begin() + i, t.begin() + j + 1);
}

// The greedy procedure, written once. It sorts `temp` to the identity in
// place and reports every step to `sink` before applying it: an inversion or
// inverse transposition with its positions in the order before the step, a
// TDRL step with the merged order and its keep vector (the keep vector only
// when the sink asks for it). Scratch vectors are the caller's, so that the
// all-pairs loop allocates nothing per pair.
// The first and last value of an ascending run.
struct run_ends {
  int first, last;
};

// An ascending run, for counting steps by kind (see runs_with_sets).
struct run_with_set {
  int first, last;        // its smallest and largest value
  std::uint64_t members;  // the magnitudes of its values: bit m - 1 for m or -m
};

struct greedy_scratch {
  std::vector<int> trial;
  std::vector<int> merged;
  std::vector<int> run_starts;
  std::vector<int> block_ends;
  // Bytes, not std::vector<bool>: the merge loop writes one entry per value,
  // and a packed bit costs a read-modify-write each time.
  std::vector<unsigned char> keep;
  std::vector<run_ends> ends;
  std::vector<run_with_set> run_sets;
  // The magnitudes of the values of runs 0 to k (entry k) and of the negative
  // values, as relabel_and_scan_with_sets finds them beside the run ends.
  std::vector<std::uint64_t> run_members;
  std::uint64_t negatives = 0;
};

// One ascending run: the negative entries must form a prefix. Inverts that
// prefix, or, when it can finish in one step, moves it inverted behind
// 1 ... x-1.
template <class Sink>
void single_run_step(std::vector<int>& temp, const order_scan& s, Sink& sink) {
  const int n = static_cast<int>(temp.size());
  const int p = s.max_neg_pos;
  if (!all_negative(temp, 0, p))
    morvel::model::fatal(std::cerr, "ERROR: temp is not of form (---- ++++) ---> exiting!");
  const bool c1 = std::abs(temp[s.min_neg_pos]) - std::abs(temp[p]) == p - s.min_neg_pos;
  const bool c2 = s.strips > 1;
  const bool c3 = s.strips <= 3;
  const bool c4 = c2 && temp[p + 1] == 1;
  if (!(c1 && c2 && c3 && c4)) {
    sink.inversion(temp, 0, p);
    invert(temp, 0, p);
    return;
  }
  const int wanted = std::abs(temp[p]) - 1;
  int k = 0;
  for (int i = p + 1; i < n; ++i)
    if (temp[i] == wanted) k = i;
  if (k == 0) morvel::model::fatal(std::cerr, "End of second interval not found ---> exiting!");
  sink.inverse_transposition(temp, 0, p, p + 1, k);
  invert_and_swap(temp, 0, p, p + 1, k);
}

bool may_finish_in_one_step(const std::vector<int>& temp, const order_scan& s) {
  const bool cond1 = s.mis == 2;
  const bool cond2 = temp[0] > 0;
  const bool cond3 = s.strips <= 4;
  const bool cond4 = all_negative(temp, s.min_neg_pos, s.max_neg_pos);
  // The members of Upsilon are distinct, so they are consecutive exactly when
  // they span as many values as there are of them.
  const bool cond5 = s.neg_count < 2 || s.max_neg_abs - s.min_neg_abs == s.neg_count - 1;
  const bool cond6 = s.neg_count > 0;
  return cond1 && cond2 && cond3 && cond4 && cond5 && cond6;
}

// The candidate inverse transposition, or (i == -1) none, per strip count.
struct candidate {
  int i = -1, j = 0, k = 0, l = 0;
};

// The one-step finishes with one block N of negative genes, tried in order on
// a scratch copy; the first that sorts temp is reported and applied. Returns
// whether one did.
template <class Sink>
bool one_step_finish(std::vector<int>& temp, const order_scan& s, greedy_scratch& w, Sink& sink) {
  const int n = static_cast<int>(temp.size());
  const int lo = s.min_neg_pos, hi = s.max_neg_pos;
  int d[3];
  first_strip_sizes(temp, d);
  const int d0 = d[0], d1 = d[1], d2 = d[2];
  if (s.strips <= 3) {
    w.trial = temp;
    invert(w.trial, lo, hi);
    if (is_identity(w.trial)) {
      sink.inversion(temp, lo, hi);
      temp.swap(w.trial);
      return true;
    }
  }
  candidate c;
  if (s.strips == 2) {
    c = {lo, hi, 0, d0 - 1};
  } else if (s.strips == 3) {
    if (temp[n - 1] < 0)
      c = {lo, hi, d0, d0 + d1 - 1};
    else if (temp[0] > std::abs(temp[lo]))
      c = {lo, hi, 0, d0 - 1};
    else
      c = {lo, hi, d0 + d1, n - 1};
  } else if (s.strips == 4) {
    c = temp[d0] > 0 ? candidate{lo, hi, d0, lo - 1} : candidate{lo, hi, hi + 1, hi + d2};
  }
  if (c.i < 0) return false;
  w.trial = temp;
  invert_and_swap(w.trial, c.i, c.j, c.k, c.l);
  if (!is_identity(w.trial)) return false;
  sink.inverse_transposition(temp, c.i, c.j, c.k, c.l);
  temp.swap(w.trial);
  return true;
}

// Fills `starts` with the first position of every ascending run of `t` and
// a last entry n; returns the number of runs (at least 1).
unsigned int find_runs(const std::vector<int>& t, std::vector<int>& starts) {
  const int n = static_cast<int>(t.size());
  starts.resize(t.size() + 1);
  int* st = starts.data();
  unsigned int found = 1;
  st[0] = 0;
  for (int i = 1; i < n; ++i) {
    st[found] = i;  // overwritten unless a run starts here
    found += static_cast<unsigned int>(t[i - 1] > t[i]);
  }
  st[found] = n;
  return found;
}

// Merges ascending run i with run h + i (an odd middle run goes to the end),
// so that temp has about half as many runs; entry x of the keep vector tells
// whether the value now at position x came from the first h runs. Needs the
// runs of temp in w.run_starts and leaves there those of the merged order,
// whose number it returns.
template <class Sink>
unsigned int tdrl_step(std::vector<int>& temp, unsigned int mis, greedy_scratch& w, Sink& sink) {
  const int n = static_cast<int>(temp.size());
  // Integer halves: m * 0.5 in single precision, floored and ceiled, gives
  // the same values below 2^24 runs, but above it m itself is rounded (2^24 + 1
  // becomes 2^24), a run is merged twice and another lost. The counting path
  // (merge_run_ends) takes the same halves.
  const morvel::model::halves half = morvel::model::halves_of(mis);
  const int lower = static_cast<int>(half.lower);
  const int h = static_cast<int>(half.upper);
  const int middle = h - 1;

  const std::vector<int>& r = w.run_starts;
  w.merged.resize(static_cast<std::size_t>(n));
  // Every merged block increases, so the merged order can only descend where
  // one block meets the next: its runs follow from the block ends alone.
  w.block_ends.clear();
  if (Sink::wants_keep) w.keep.assign(static_cast<std::size_t>(n), 0);
  int out = 0;
  const int* t = temp.data();
  int* m = w.merged.data();
  for (int i = 0; i < lower; ++i) {
    int a = r[i], b = r[h + i];
    const int a_end = r[i + 1], b_end = r[h + i + 1];
    // Without branches: which side the next value comes from is as good as
    // random, and a mispredicted branch costs more than both loads.
    while (a < a_end && b < b_end) {
      const int x = t[a], y = t[b];
      const bool from_first = x < y;
      if (Sink::wants_keep) w.keep[out] = static_cast<unsigned char>(from_first);
      m[out++] = from_first ? x : y;
      a += from_first;
      b += !from_first;
    }
    for (; a < a_end; ++a) {
      if (Sink::wants_keep) w.keep[out] = 1;
      m[out++] = t[a];
    }
    for (; b < b_end; ++b) m[out++] = t[b];
    w.block_ends.push_back(out);
  }
  if (mis % 2 == 1) {
    for (int a = r[middle]; a < r[middle + 1]; ++a) {
      if (Sink::wants_keep) w.keep[out] = 1;
      m[out++] = t[a];
    }
    w.block_ends.push_back(out);
  }
  temp.swap(w.merged);
  sink.tdrl_merge(temp, w.keep);

  std::vector<int>& starts = w.run_starts;
  starts.clear();
  starts.push_back(0);
  for (std::size_t k = 0; k + 1 < w.block_ends.size(); ++k) {
    const int end = w.block_ends[k];
    if (temp[end - 1] > temp[end]) starts.push_back(end);
  }
  starts.push_back(n);
  return static_cast<unsigned int>(starts.size() - 1);
}

// A TDRL step merges run i with run h + i into one ascending block, and the
// merged order descends only where one block meets the next, when the largest
// value of the first exceeds the smallest of the second. So a chain of TDRL
// steps can be followed on the ends of the runs alone, without moving a value.

// The ends of every ascending run of t; returns the number of runs.
unsigned int summarize_runs(const std::vector<int>& t, run_ends* ends) {
  const int n = static_cast<int>(t.size());
  const int* v = t.data();
  unsigned int runs = 0;
  ends[0].first = v[0];
  for (int i = 1; i < n; ++i) {
    if (v[i - 1] < v[i]) continue;
    ends[runs].last = v[i - 1];
    ends[++runs].first = v[i];
  }
  ends[runs].last = v[n - 1];
  return runs + 1;
}

// One TDRL step on run ends, in place: merges run i with run h + i (an odd
// middle run goes to the end) and joins the blocks that meet without a
// descent; returns the number of runs of the merged order.
unsigned int merge_run_ends(run_ends* ends, unsigned int mis) {
  const morvel::model::halves half = morvel::model::halves_of(mis);  // the same halves as tdrl_step
  const unsigned int lower = half.lower, h = half.upper;
  unsigned int out = 0;
  run_ends current{std::min(ends[0].first, ends[h].first), std::max(ends[0].last, ends[h].last)};
  // Writes go to index out, which stays below every index still to be read.
  auto append = [&](run_ends block) {
    if (current.last < block.first) {
      current.last = block.last;
      return;
    }
    ends[out++] = current;
    current = block;
  };
  for (unsigned int i = 1; i < lower; ++i)
    append({std::min(ends[i].first, ends[h + i].first), std::max(ends[i].last, ends[h + i].last)});
  if (mis % 2 == 1) append(ends[lower]);
  ends[out] = current;
  return out + 1;
}

// The counting consumer's end of the sort, reached where the procedure would
// start a chain of TDRL steps on an order of `s.mis` >= 2 runs: counts every
// step still to come without changing temp, and returns false, having counted
// nothing, in the one case it leaves to the step-by-step procedure.
//
// TDRL steps change no sign. Without negative values the chain ends in the
// identity. With them it stops at two runs, where only a one-step finish
// could intervene, and that needs the first run free of negative values and
// the negative values' magnitudes consecutive (the case left to the caller);
// otherwise one more TDRL step leaves a single ascending run, its negative
// values first. What follows depends only on those values: when their
// magnitudes are consecutive, one step finishes (an inversion when they are
// 1 ... k, else an inverse transposition behind 1 ... a-1); when not, the
// inversion of the negative prefix leaves two ascending runs, which one more
// TDRL step merges into the identity.
bool count_to_the_end(const std::vector<int>& temp, const order_scan& s, greedy_scratch& w,
                      bool ends_known, unsigned int& steps) {
  if (!ends_known) {
    if (w.ends.size() < s.mis) w.ends.resize(s.mis);
    summarize_runs(temp, w.ends.data());
  }
  run_ends* ends = w.ends.data();
  unsigned int counted = 0;
  unsigned int runs = s.mis;
  if (s.neg_count == 0) {
    for (; runs > 1; ++counted) runs = merge_run_ends(ends, runs);
    steps += counted;
    return true;
  }
  const bool consecutive = s.max_neg_abs - s.min_neg_abs == s.neg_count - 1;
  do {
    runs = merge_run_ends(ends, runs);
    ++counted;
  } while (runs > 2);
  if (runs == 2) {
    if (consecutive && ends[0].first > 0) return false;
    ++counted;
  }
  steps += counted + (consecutive ? 1 : 2);
  return true;
}

// Counting by kind needs more than the run ends: whether a TDRL step is a
// TDRL, a transposition or nothing depends on how often its keep vector
// rises (a value not kept followed by a kept one; tdrl_shape): never,
// once, or more. Most of it follows from the run ends. Between two blocks of
// the merged order the vector rises when the first block ends with a value
// not kept and the next begins with a kept one; inside a block it rises
// unless the kept run lies wholly below the other. Only whether a block that
// rises inside rises once or more needs the values; for genomes of up to 64
// genes each run also carries the set of its values' magnitudes in one word
// (bit m - 1 for m or -m), and that question is answered on the sets, and
// only while the step might still be a transposition.
constexpr std::size_t max_run_set_genes = 64;

std::uint64_t bit(int b) { return std::uint64_t{1} << b; }

// `sources` and every bit above one of them reached through `gaps` alone (an
// occluded fill, in six shifts); fill_down is the same downwards.
std::uint64_t fill_up(std::uint64_t sources, std::uint64_t gaps) {
  sources |= gaps & (sources << 1);
  gaps &= gaps << 1;
  sources |= gaps & (sources << 2);
  gaps &= gaps << 2;
  sources |= gaps & (sources << 4);
  gaps &= gaps << 4;
  sources |= gaps & (sources << 8);
  gaps &= gaps << 8;
  sources |= gaps & (sources << 16);
  gaps &= gaps << 16;
  return sources | (gaps & (sources << 32));
}

std::uint64_t fill_down(std::uint64_t sources, std::uint64_t gaps) {
  sources |= gaps & (sources >> 1);
  gaps &= gaps >> 1;
  sources |= gaps & (sources >> 2);
  gaps &= gaps >> 2;
  sources |= gaps & (sources >> 4);
  gaps &= gaps >> 4;
  sources |= gaps & (sources >> 8);
  gaps &= gaps >> 8;
  sources |= gaps & (sources >> 16);
  gaps &= gaps >> 16;
  return sources | (gaps & (sources >> 32));
}

// 0, 1 or 2 for none, one, or more set bits.
unsigned int up_to_two(std::uint64_t set) { return set == 0 ? 0 : (set & (set - 1)) == 0 ? 1 : 2; }

// The rises, up to two, inside the merge of runs `kept` and `other`: kept
// values whose predecessor in ascending order is not kept. `negatives` holds
// the magnitudes of the negative values (TDRL steps change no sign): in
// ascending order of the values they come first, from the highest magnitude
// down, then the positive ones from the lowest up.
unsigned int rises_inside(std::uint64_t kept, std::uint64_t other, std::uint64_t negatives) {
  const std::uint64_t all = kept | other;
  const std::uint64_t pos = ~negatives;
  // Each sign's part ascends in its own direction, through the bits of the
  // other sign as through bits of no member.
  const std::uint64_t up = kept & pos & (fill_up(other & pos, ~(all & pos)) << 1);
  const std::uint64_t down =
      kept & negatives & (fill_down(other & negatives, ~(all & negatives)) >> 1);
  // Where the largest negative value meets the smallest positive one.
  const bool across = (all & negatives) != 0 && (all & pos) != 0 &&
                      (other & bit(__builtin_ctzll(all & negatives))) != 0 &&
                      (kept & bit(__builtin_ctzll(all & pos))) != 0;
  return std::min(2u, up_to_two(up) + up_to_two(down) + static_cast<unsigned int>(across));
}

// Fills w.run_sets with the runs of t (at most 64 values) and returns their
// number; `negatives` gets bit m - 1 for every value -m of t.
unsigned int runs_with_sets(const std::vector<int>& t, greedy_scratch& w,
                            std::uint64_t& negatives) {
  const std::size_t n = t.size();
  if (w.run_sets.size() < n) w.run_sets.resize(n);
  run_with_set* runs = w.run_sets.data();
  negatives = 0;
  unsigned int run = 0;
  int first = t[0], previous = t[0];
  std::uint64_t members = 0;
  // Without a branch, as in relabel_and_scan: the current run is stored at
  // every value, and kept where the next one begins.
  for (std::size_t x = 0; x < n; ++x) {
    const int v = t[x];
    const std::uint64_t b = bit(std::abs(v) - 1);
    const unsigned int descent = static_cast<unsigned int>(previous > v);
    runs[run] = {first, previous, members};
    run += descent;
    // Masks, not conditions: the compiler would make a branch of these.
    const int new_run = -static_cast<int>(descent);
    first ^= (first ^ v) & new_run;
    members = (members & (std::uint64_t{descent} - 1)) | b;
    negatives |= v < 0 ? b : 0;
    previous = v;
  }
  runs[run] = {first, previous, members};
  return run + 1;
}

// One TDRL step on runs with sets, in place, as tdrl_step makes it (run i
// merged with run h + i, an odd middle run at the end): adds its kind to
// `kinds` (nothing when its normal form is empty) and returns the number of
// runs of the merged order.
//
// The run ends give the rises at least: every rise between blocks exactly,
// and one for each block whose other run begins below the end of its kept
// run. Only a step whose single rise lies inside such a block may still be a
// transposition; that block alone is looked at on its sets (rises_inside),
// after the loop, which therefore has no branch on the rises.
unsigned int merge_runs_with_sets(
    run_with_set* runs, unsigned int mis, std::uint64_t negatives,
    std::array<unsigned int, morvel::model::event_kind_count>& kinds) {
  const unsigned int lower = mis / 2, h = mis - lower;
  unsigned int between = 0;                         // rises where one block meets the next
  unsigned int inside = 0;                          // blocks with at least one rise inside
  std::uint64_t inside_kept = 0, inside_other = 0;  // the sets of such a block
  bool ends_kept = true;  // whether the block before ends with a kept value
  unsigned int out = 0;
  run_with_set current{0, 0, 0};
  // Writes go to index out, which stays below every index still to be read.
  auto append = [&](const run_with_set& block) {
    if (current.members != 0 && current.last < block.first) {
      current.last = block.last;
      current.members |= block.members;
      return;
    }
    if (current.members != 0) runs[out++] = current;
    current = block;
  };
  for (unsigned int i = 0; i < lower; ++i) {
    const run_with_set kept = runs[i], other = runs[h + i];
    between += static_cast<unsigned int>(!ends_kept && kept.first < other.first);
    const bool rises_within = other.first < kept.last;
    inside += static_cast<unsigned int>(rises_within);
    inside_kept = rises_within ? kept.members : inside_kept;
    inside_other = rises_within ? other.members : inside_other;
    ends_kept = kept.last > other.last;
    append({std::min(kept.first, other.first), std::max(kept.last, other.last),
            kept.members | other.members});
  }
  if (mis % 2 == 1) {
    between += static_cast<unsigned int>(!ends_kept);
    append(runs[lower]);
  }
  runs[out] = current;
  const unsigned int rises = between == 0 && inside == 1
                                 ? rises_inside(inside_kept, inside_other, negatives)
                                 : between + inside;
  if (rises > 0)
    ++kinds[static_cast<std::size_t>(rises == 1 ? morvel::model::event_kind::transposition
                                                : morvel::model::event_kind::tdrl)];
  return out + 1;
}

// merge_runs_with_sets on two runs, which become one: only its kind, from
// the one block's sets when the other run begins below the kept run's end.
void add_kind_of_last_merge(const run_with_set& kept, const run_with_set& other,
                            std::uint64_t negatives,
                            std::array<unsigned int, morvel::model::event_kind_count>& kinds) {
  const unsigned int rises =
      other.first < kept.last ? rises_inside(kept.members, other.members, negatives) : 0;
  if (rises > 0)
    ++kinds[static_cast<std::size_t>(rises == 1 ? morvel::model::event_kind::transposition
                                                : morvel::model::event_kind::tdrl)];
}

// The runs with sets that relabel_and_scan_with_sets found (in w.ends and
// w.run_members); returns their number.
unsigned int runs_with_sets_found(const order_scan& s, greedy_scratch& w) {
  if (w.run_sets.size() < s.mis) w.run_sets.resize(s.mis);
  std::uint64_t before = 0;
  for (unsigned int k = 0; k < s.mis; ++k) {
    const std::uint64_t grown = w.run_members[k];
    w.run_sets[k] = {w.ends[k].first, w.ends[k].last, grown ^ before};
    before = grown;
  }
  return s.mis;
}

// count_to_the_end by kind: the same steps, each with the kind the recorded
// scenario gives it. Adds to `kinds` and returns true, or returns false
// having added nothing: in the case count_to_the_end leaves to the
// step-by-step procedure, and for genomes of more than 64 genes.
// `sets_known` tells whether relabel_and_scan found the runs' sets of this
// order.
bool count_kinds_to_the_end(const std::vector<int>& temp, const order_scan& s, greedy_scratch& w,
                            bool sets_known,
                            std::array<unsigned int, morvel::model::event_kind_count>& kinds) {
  if (temp.size() > max_run_set_genes) return false;
  std::uint64_t negatives = w.negatives;
  unsigned int runs = sets_known ? runs_with_sets_found(s, w) : runs_with_sets(temp, w, negatives);
  run_with_set* r = w.run_sets.data();
  std::array<unsigned int, morvel::model::event_kind_count> counted{};
  while (runs > 2) runs = merge_runs_with_sets(r, runs, negatives, counted);
  if (s.neg_count == 0) {
    if (runs == 2) add_kind_of_last_merge(r[0], r[1], negatives, counted);
  } else {
    const bool consecutive = s.max_neg_abs - s.min_neg_abs == s.neg_count - 1;
    if (runs == 2) {
      // A one-step finish was tried on the order the chain began with.
      if (s.mis > 2 && consecutive && r[0].first > 0) return false;
      add_kind_of_last_merge(r[0], r[1], negatives, counted);
    }
    // One ascending run, the negative values first (single_run_step). With
    // consecutive magnitudes a..b: an inversion when a is 1, else an inverse
    // transposition. Otherwise the inversion of the negative prefix leaves
    // the magnitudes ascending before the other values, and a TDRL step
    // merges the two runs: its keep vector rises once for each stretch of
    // consecutive magnitudes except one that begins at 1.
    if (consecutive) {
      ++counted[static_cast<std::size_t>(s.min_neg_abs == 1
                                             ? morvel::model::event_kind::inversion
                                             : morvel::model::event_kind::inverse_transposition)];
    } else {
      ++counted[static_cast<std::size_t>(morvel::model::event_kind::inversion)];
      const std::uint64_t stretch_starts = negatives & ~(negatives << 1) & ~std::uint64_t{1};
      ++counted[static_cast<std::size_t>(up_to_two(stretch_starts) == 1
                                             ? morvel::model::event_kind::transposition
                                             : morvel::model::event_kind::tdrl)];
    }
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) kinds[k] += counted[k];
  return true;
}

// The loop of the greedy procedure from an order whose scan `s` is known;
// `ends_known` tells whether w.ends already holds the run ends of that order.
template <class Sink>
void greedy_sort_from(std::vector<int>& temp, greedy_scratch& w, Sink& sink, order_scan s,
                      bool ends_known) {
  for (;; s = scan_order(temp), ends_known = false) {
    if (s.identity) return;
    if (s.mis == 1) {
      single_run_step(temp, s, sink);
      continue;
    }
    if (may_finish_in_one_step(temp, s) && one_step_finish(temp, s, w, sink)) continue;
    if constexpr (Sink::counts_only) {
      if (sink.count_to_the_end(temp, s, w, ends_known)) return;
    }
    find_runs(temp, w.run_starts);
    unsigned int runs = tdrl_step(temp, s.mis, w, sink);
    // TDRL steps change no sign. With more than two runs the next iteration
    // is a TDRL step again (a one-step finish needs exactly two), and without
    // negative values so is every one until a single run is left: no need to
    // scan in between.
    const unsigned int scan_again = s.neg_count == 0 ? 1 : 2;
    while (runs > scan_again) runs = tdrl_step(temp, runs, w, sink);
  }
}

template <class Sink>
void greedy_sort(std::vector<int>& temp, greedy_scratch& w, Sink& sink) {
  greedy_sort_from(temp, w, sink, scan_order(temp), false);
}

// Counts the steps and builds nothing. A sink that `counts_only` may count
// the rest of the steps at once where a chain of TDRL steps begins
// (count_to_the_end), or decline to and see them one by one.
struct counting_sink {
  static constexpr bool wants_keep = false;
  static constexpr bool counts_only = true;
  unsigned int steps = 0;
  bool count_to_the_end(const std::vector<int>& temp, const order_scan& s, greedy_scratch& w,
                        bool ends_known) {
    return ::count_to_the_end(temp, s, w, ends_known, steps);
  }
  void inversion(const std::vector<int>&, int, int) { ++steps; }
  void inverse_transposition(const std::vector<int>&, int, int, int, int) { ++steps; }
  void tdrl_merge(const std::vector<int>&, const std::vector<unsigned char>&) { ++steps; }
};

// What a TDRL step becomes, as tdrl::simplify decides from its keep vector:
// its normal form (tdl_normalform) runs from the first value not kept to the
// last one kept, [begin, end); nothing when that is empty, a transposition
// when the keep vector changes from false to true only once inside it, a
// TDRL otherwise.
struct tdrl_shape {
  int begin, end;
  bool transposition;
};

tdrl_shape shape_of_tdrl(const std::vector<unsigned char>& keep) {
  const int n = static_cast<int>(keep.size());
  int s = 0, e = n;
  while (s < n && keep[s] != 0) ++s;
  while (e > s && keep[e - 1] == 0) --e;
  unsigned int changes = 0;
  for (int x = s + 1; x < e && changes < 2; ++x)
    changes += static_cast<unsigned int>(keep[x - 1] == 0 && keep[x] != 0);
  return {s, e, changes < 2};
}

// Counts the steps of each kind, as the recorded scenario has them, and
// builds nothing.
struct kind_counting_sink {
  static constexpr bool wants_keep = true;
  static constexpr bool counts_only = true;
  std::array<unsigned int, morvel::model::event_kind_count> kinds{};
  bool count_to_the_end(const std::vector<int>& temp, const order_scan& s, greedy_scratch& w,
                        bool ends_known) {
    // Known ends come from a scan that found the sets too (sort_with).
    return count_kinds_to_the_end(temp, s, w, ends_known, kinds);
  }
  void inversion(const std::vector<int>&, int, int) { add(morvel::model::event_kind::inversion); }
  void inverse_transposition(const std::vector<int>&, int, int, int, int) {
    add(morvel::model::event_kind::inverse_transposition);
  }
  void tdrl_merge(const std::vector<int>&, const std::vector<unsigned char>& keep) {
    const tdrl_shape shape = shape_of_tdrl(keep);
    if (shape.begin >= shape.end) return;
    add(shape.transposition ? morvel::model::event_kind::transposition
                            : morvel::model::event_kind::tdrl);
  }

 private:
  void add(morvel::model::event_kind kind) { ++kinds[static_cast<std::size_t>(kind)]; }
};

// Keeps the gene sets of each step as labels, as the objects would hold them
// before renaming, and decides what a TDRL step becomes as tdrl::simplify
// does (shape_of_tdrl).
struct recording_sink {
  static constexpr bool wants_keep = true;
  static constexpr bool counts_only = false;
  explicit recording_sink(morvel::model::recorded_steps& out) : out_(out) {}
  void inversion(const std::vector<int>& order, int i, int j) {
    const unsigned int begin = size();
    take(order, i, j);
    out_.steps.push_back({morvel::model::event_kind::inversion, begin, size(), size(), 0});
  }
  void inverse_transposition(const std::vector<int>& order, int i, int j, int k, int l) {
    const unsigned int begin = size();
    take(order, i, j);
    const unsigned int middle = size();
    take(order, k, l);
    out_.steps.push_back(
        {morvel::model::event_kind::inverse_transposition, begin, middle, size(), 0});
  }
  void tdrl_merge(const std::vector<int>& merged, const std::vector<unsigned char>& keep) {
    const tdrl_shape shape = shape_of_tdrl(keep);
    const int s = shape.begin, e = shape.end;
    if (s >= e) return;
    int first_block = 0;
    while (keep[s + first_block] == 0) ++first_block;
    const unsigned int begin = size();
    out_.labels.resize(begin + static_cast<unsigned int>(e - s));
    // Kept values fill the room from its front, the others from its back,
    // which the second set then reverses into their order.
    int* front = out_.labels.data() + begin;
    int* back = out_.labels.data() + out_.labels.size();
    for (int x = s; x < e; ++x) {
      const int label = std::abs(merged[x]);
      if (keep[x] != 0)
        *front++ = label;
      else
        *--back = label;
    }
    std::reverse(back, out_.labels.data() + out_.labels.size());
    const unsigned int middle = static_cast<unsigned int>(front - out_.labels.data());
    out_.steps.push_back({shape.transposition ? morvel::model::event_kind::transposition
                                              : morvel::model::event_kind::tdrl,
                          begin, middle, size(), static_cast<unsigned int>(first_block)});
  }

 private:
  unsigned int size() const { return static_cast<unsigned int>(out_.labels.size()); }
  void take(const std::vector<int>& order, int i, int j) {
    const std::size_t at = out_.labels.size();
    out_.labels.resize(at + static_cast<std::size_t>(j - i + 1));
    int* to = out_.labels.data() + at;
    for (int x = i; x <= j; ++x) *to++ = std::abs(order[x]);
  }
  morvel::model::recorded_steps& out_;
};

// Builds the rearrangement objects of each step on a genome that carries the
// gene-name table and flag of the sorted genome, as the events record them.
class object_sink {
 public:
  static constexpr bool wants_keep = true;
  static constexpr bool counts_only = false;
  object_sink(const genom& g, std::vector<rrrmt*>& out) : shell_(g), out_(out) {}
  void inversion(const std::vector<int>& order, int i, int j) {
    shell_.setChromosom(order);
    out_.push_back(new rev(i, j, shell_));
  }
  void inverse_transposition(const std::vector<int>& order, int i, int j, int k, int l) {
    shell_.setChromosom(order);
    out_.push_back(new revtransp(i, j, k, l, shell_));
  }
  void tdrl_merge(const std::vector<int>& merged, const std::vector<unsigned char>& keep) {
    shell_.setChromosom(merged);
    keep_.assign(keep.begin(), keep.end());
    tdrl event(keep_, shell_);
    out_.push_back(event.simplify());
  }

 private:
  genom shell_;
  std::vector<bool> keep_;
  std::vector<rrrmt*>& out_;
};

}  // namespace

void sort_by_4type(genom g, std::vector<rrrmt*>& rrrmts) {
  std::vector<int> temp = g.getChromosom();
  greedy_scratch scratch;
  object_sink sink(g, rrrmts);
  greedy_sort(temp, scratch, sink);
}

unsigned int morvel::model::count_by_4type(const genom& g) {
  std::vector<int> temp = g.getChromosom();
  greedy_scratch scratch;
  counting_sink sink;
  greedy_sort(temp, scratch, sink);
  return sink.steps;
}

namespace {

// sigma in the coordinates in which pi is the identity (as multiply() of the
// signed inverse of pi and sigma gives it), scanned as scan_order() does and
// with its run ends in w.ends, all in one pass: this is the whole cost of
// most pairs. `position` holds the signed 1-based position of each gene in
// pi. Each element is handled without a branch that depends on the data.
// Genes that lie far apart in pi lie far apart in `position`; on a long
// genome each such lookup misses the cache, so it is asked for a few genes
// ahead (`fetch_ahead`; on a short genome the whole array is in the cache).
constexpr int fetch_distance = 16;

template <bool fetch_ahead>
[[gnu::always_inline]] inline order_scan relabel_and_scan(const genom& sigma,
                                                          const std::vector<int>& position,
                                                          std::vector<int>& temp,
                                                          greedy_scratch& w) {
  const int n = static_cast<int>(sigma.size());
  const int* genes = sigma.getChromosom().data();
  const int* pos = position.data();
  temp.resize(static_cast<std::size_t>(n));
  // Never shrunk: a resize up would fill it again for every pair.
  if (w.ends.size() <= static_cast<std::size_t>(n)) w.ends.resize(static_cast<std::size_t>(n) + 1);
  int* t = temp.data();
  run_ends* ends = w.ends.data();
  unsigned int misplaced = 0, descents = 0, breaks = 0;
  int neg_count = 0, min_neg_pos = n - 1, max_neg_pos = 0;
  int min_neg_abs = n + 1, max_neg_abs = 0;
  int previous = 0;
  for (int x = 0; x < n; ++x) {
    if constexpr (fetch_ahead) {
      if (x + fetch_distance < n) __builtin_prefetch(pos + std::abs(genes[x + fetch_distance]));
    }
    // The sign as a mask (all ones for a negative gene): the compiler makes
    // a branch of a condition here, which mispredicts wherever signs change.
    const int gene = genes[x];
    const int gene_sign = gene >> 31;
    const int p = pos[(gene ^ gene_sign) - gene_sign];
    const int v = (p ^ gene_sign) - gene_sign;
    t[x] = v;
    misplaced |= static_cast<unsigned int>(v != x + 1);
    // Written at every position, kept only where a run ends and begins:
    // elsewhere the first value goes to the next run's entry, which is
    // written again when that run begins.
    const unsigned int descent = static_cast<unsigned int>(x > 0 && previous > v);
    ends[descents].last = previous;
    descents += descent;
    ends[descents + 1 - descent].first = v;
    breaks += static_cast<unsigned int>(x > 0 && v != previous + 1);
    const bool negative = v < 0;
    neg_count += negative;
    min_neg_pos = std::min(min_neg_pos, negative ? x : n - 1);
    max_neg_pos = negative ? x : max_neg_pos;
    min_neg_abs = std::min(min_neg_abs, negative ? -v : n + 1);
    max_neg_abs = std::max(max_neg_abs, negative ? -v : 0);
    previous = v;
  }
  ends[0].first = t[0];
  ends[descents].last = previous;
  order_scan s;
  s.identity = misplaced == 0;
  s.mis = descents + 1;
  s.strips = breaks + 1;
  if (neg_count == 0) {
    s.min_neg_pos = n - 1;
    return s;
  }
  s.neg_count = neg_count;
  s.min_neg_pos = min_neg_pos;
  s.max_neg_pos = max_neg_pos;
  s.min_neg_abs = min_neg_abs;
  s.max_neg_abs = max_neg_abs;
  return s;
}

// relabel_and_scan on at most 64 genes, which also finds the runs' sets for
// counting by kind (runs_with_sets), which would otherwise take a pass of
// their own. Every fact about the negative values follows from two words,
// their magnitudes (w.negatives) and their places, and identity from the
// strips: the loop keeps fewer values than relabel_and_scan's, which do not
// all fit in registers, and so it is the faster scan for counting alone too
// (figures in bench/README.md). The sets are kept as they grow: entry k
// of w.run_members holds the magnitudes of runs 0 to k, and since the
// magnitudes are distinct, run k's own set is that entry without entry
// k - 1's (runs_with_sets_found).
order_scan relabel_and_scan_with_sets(const genom& sigma, const std::vector<int>& position,
                                      std::vector<int>& temp, greedy_scratch& w) {
  const int n = static_cast<int>(sigma.size());
  const int* genes = sigma.getChromosom().data();
  const int* pos = position.data();
  temp.resize(static_cast<std::size_t>(n));
  if (w.ends.size() <= static_cast<std::size_t>(n)) w.ends.resize(static_cast<std::size_t>(n) + 1);
  if (w.run_members.size() <= static_cast<std::size_t>(n))
    w.run_members.resize(static_cast<std::size_t>(n) + 1);
  int* t = temp.data();
  run_ends* ends = w.ends.data();
  std::uint64_t* grown = w.run_members.data();
  std::uint64_t seen = 0, negatives = 0, negative_places = 0;
  unsigned int descents = 0, breaks = 0;
  int previous = 0;
  for (int x = 0; x < n; ++x) {
    // Signs as masks (all ones for a negative value): the compiler makes
    // branches of conditions here.
    const int gene = genes[x];
    const int gene_sign = gene >> 31;
    const int p = pos[(gene ^ gene_sign) - gene_sign];
    const int v = (p ^ gene_sign) - gene_sign;
    const int sign = v >> 31;
    const std::uint64_t negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(sign));
    t[x] = v;
    // As in relabel_and_scan: written at every position, kept where a run
    // ends (the sets up to the value before) and begins.
    const unsigned int descent = static_cast<unsigned int>(x > 0 && previous > v);
    ends[descents].last = previous;
    grown[descents] = seen;
    descents += descent;
    ends[descents + 1 - descent].first = v;
    breaks += static_cast<unsigned int>(x > 0 && v != previous + 1);
    const std::uint64_t b = bit(((v ^ sign) - sign) - 1);
    seen |= b;
    negatives |= b & negative;
    negative_places |= bit(x) & negative;
    previous = v;
  }
  ends[0].first = t[0];
  ends[descents].last = previous;
  grown[descents] = seen;
  w.negatives = negatives;
  order_scan s;
  s.mis = descents + 1;
  s.strips = breaks + 1;
  // One strip ascends by one from its first value through n values.
  s.identity = breaks == 0 && n > 0 && t[0] == 1;
  s.min_neg_pos = n - 1;
  if (negatives == 0) return s;
  s.neg_count = __builtin_popcountll(negatives);
  s.min_neg_pos = __builtin_ctzll(negative_places);
  s.max_neg_pos = 63 - __builtin_clzll(negative_places);
  s.min_neg_abs = __builtin_ctzll(negatives) + 1;
  s.max_neg_abs = 64 - __builtin_clzll(negatives);
  return s;
}

}  // namespace

struct morvel::model::step_counter::scratch : greedy_scratch {};

morvel::model::step_counter::step_counter() : scratch_(new scratch) {}
morvel::model::step_counter::~step_counter() = default;

void morvel::model::step_counter::set_first(const genom& pi) {
  first_ = &pi;
  morvel::model::signed_positions(pi, position_);
}

template <class Sink>
void morvel::model::step_counter::sort_with(const genom& sigma, Sink& sink) {
  const genom& pi = *first_;
  if (pi.size() != sigma.size()) size_mismatch(pi, sigma);
  if (sigma.size() == 0) return;
  order_scan s;
  if (sigma.size() >= 1u << 15)
    s = relabel_and_scan<true>(sigma, position_, temp_, *scratch_);
  else if (sigma.size() <= max_run_set_genes)
    s = relabel_and_scan_with_sets(sigma, position_, temp_, *scratch_);
  else
    s = relabel_and_scan<false>(sigma, position_, temp_, *scratch_);
  greedy_sort_from(temp_, *scratch_, sink, s, true);
}

unsigned int morvel::model::step_counter::count(const genom& sigma) {
  counting_sink sink;
  sort_with(sigma, sink);
  return sink.steps;
}

unsigned int morvel::model::step_counter::count_kinds(
    const genom& sigma, std::array<unsigned int, morvel::model::event_kind_count>& kinds) {
  kind_counting_sink sink;
  sort_with(sigma, sink);
  kinds = sink.kinds;
  return kinds[0] + kinds[1] + kinds[2] + kinds[3];
}

struct morvel::model::step_recorder::scratch : greedy_scratch {};

morvel::model::step_recorder::step_recorder() : scratch_(new scratch) {}
morvel::model::step_recorder::~step_recorder() = default;

const morvel::model::recorded_steps& morvel::model::step_recorder::record(const genom& pi,
                                                                          const genom& sigma) {
  if (pi.size() != sigma.size()) size_mismatch(pi, sigma);
  steps_.steps.clear();
  steps_.labels.clear();
  morvel::model::signed_positions(pi, position_);
  morvel::model::relabelled_order(position_, sigma, temp_);
  recording_sink sink(steps_);
  greedy_sort(temp_, *scratch_, sink);
  return steps_;
}

namespace {
// Entry y - 1 holds the signed 1-based position of gene y in pi: the
// chromosome of the genome that multiply() composes with sigma.
std::vector<int> signed_inverse(const genom& pi) {
  std::vector<int> inv;
  morvel::model::signed_positions(pi, inv);
  inv.erase(inv.begin());
  return inv;
}
}  // namespace

void sort_by_4type(genom pi, genom sigma, rrrmt*& scenario) {
  if (pi.size() != sigma.size()) size_mismatch(pi, sigma);
  if (pi == sigma) return;
  const unsigned int n = pi.size();

  genom pii(pi);
  pii.setChromosom(signed_inverse(pi));
  pii.setCircular(pi.getCircular());
  pii.set_nmap(pi.get_nmap());
  const genom temp = multiply(pii, sigma);

  std::vector<rrrmt*> rhos;
  sort_by_4type(temp, rhos);

  // Label x (a position of pi, 1-based) stands for the gene at position x - 1.
  std::vector<std::vector<int>> temp_to_pi_map(n + 1);
  for (unsigned int i = 0; i < n; ++i) {
    const int x = std::abs(temp[i]);
    temp_to_pi_map[x].push_back(std::abs(pi[x - 1]));
  }

  // The scenario takes the relabelled steps themselves, last found first:
  // copying them into an intermediate scenario and copying that again would
  // give the same objects at three times the cost.
  auto* result = new ordered(std::vector<rrrmt*>(), false);
  for (std::size_t i = rhos.size(); i-- > 0;) {
    rhos[i]->rename(temp_to_pi_map, pi.get_nmap(), n);
    result->push_back(rhos[i]);
  }
  scenario = result;
}
