#include "scenario/scenario_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "rearrangements.h"

namespace morvel::scenario {

std::array<unsigned int, model::event_kind_count> scenario_record::kind_counts() const {
  std::array<unsigned int, model::event_kind_count> counts{};
  for (const step& s : steps) ++counts[static_cast<std::size_t>(s.kind)];
  return counts;
}

void scenario_record::append_step(model::event_kind kind, const std::vector<int>& first,
                                  const std::vector<int>& second, const std::vector<int>& lead) {
  // A transposition holds its two sets as a set of sets.
  const bool swap = kind == model::event_kind::transposition && second < first;
  const std::vector<int>& a = swap ? second : first;
  const std::vector<int>& b = swap ? first : second;
  step out{kind, static_cast<unsigned int>(genes.size()), 0, 0, 0};
  genes.insert(genes.end(), a.begin(), a.end());
  out.middle = static_cast<unsigned int>(genes.size());
  genes.insert(genes.end(), b.begin(), b.end());
  out.end = static_cast<unsigned int>(genes.size());
  genes.insert(genes.end(), lead.begin(), lead.end());
  out.lead_end = static_cast<unsigned int>(genes.size());
  steps.push_back(out);
}

namespace {
// Ascending order of distinct gene numbers up to n; small genomes (the usual
// case) go through the bits of one word instead of a comparison sort.
void sort_genes(std::vector<int>& genes, std::size_t n) {
  if (n >= 64) {
    std::sort(genes.begin(), genes.end());
    return;
  }
  std::uint64_t bits = 0;
  for (int gene : genes) bits |= std::uint64_t{1} << gene;
  int* out = genes.data();
  while (bits != 0) {
    *out++ = __builtin_ctzll(bits);
    bits &= bits - 1;
  }
}

}  // namespace

const scenario_record& scenario_recorder::record(const genom& pi, const genom& sigma) {
  record_.clear();
  const model::recorded_steps& rec = steps_.record(pi, sigma);
  const std::size_t n = pi.size();
  const int* first_order = pi.getChromosom().data();
  const int* labels = rec.labels.data();
  // Label x stands for the gene at position x - 1 of pi.
  const auto genes_of = [&](unsigned int b, unsigned int e, std::vector<int>& genes) {
    genes.resize(e - b);
    int* g = genes.data();
    for (unsigned int k = b; k < e; ++k) *g++ = std::abs(first_order[labels[k] - 1]);
  };
  std::vector<int>& genes = record_.genes;
  genes.reserve(rec.labels.size());
  // The procedure finds the steps last to first.
  for (std::size_t s = rec.steps.size(); s-- > 0;) {
    const model::recorded_steps::step& st = rec.steps[s];
    genes_of(st.begin, st.middle, set_a_);
    genes_of(st.middle, st.end, set_b_);
    sort_genes(set_a_, n);
    sort_genes(set_b_, n);
    const model::event_kind kind = st.what;
    set_lead_.clear();
    if (kind == model::event_kind::tdrl) genes_of(st.middle, st.middle + st.first_block, set_lead_);
    record_.append_step(kind, set_a_, set_b_, set_lead_);
  }
  return record_;
}

void scenario_replay::start(const std::vector<int>& order) {
  order_ = order;
  const std::size_t n = order_.size();
  position_.assign(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p)
    position_[static_cast<std::size_t>(std::abs(order_[p]))] = static_cast<int>(p);
  member_.assign(n + 1, 0);
  lead_.assign(n + 1, 0);
}

// The position range of the genes, which must fill one unbroken stretch.
bool scenario_replay::interval(const int* first, const int* last, int& lo, int& hi) const {
  if (first == last) return false;
  lo = hi = position_[static_cast<std::size_t>(*first)];
  for (const int* g = first; g != last; ++g) {
    const int p = position_[static_cast<std::size_t>(*g)];
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  return static_cast<std::size_t>(hi - lo) + 1 == static_cast<std::size_t>(last - first);
}

void scenario_replay::invert(int lo, int hi) {
  std::reverse(order_.begin() + lo, order_.begin() + hi + 1);
  for (int p = lo; p <= hi; ++p) {
    order_[p] = -order_[p];
    position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
  }
}

// Exchanges the adjacent blocks [first, middle) and [middle, last).
void scenario_replay::exchange(int first, int middle, int last) {
  std::rotate(order_.begin() + first, order_.begin() + middle, order_.begin() + last);
  for (int p = first; p < last; ++p) position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
}

bool scenario_replay::apply(const scenario_record& record, const scenario_record::step& step) {
  const int* a = record.genes.data() + step.begin;
  const int* b = record.genes.data() + step.middle;
  const int* b_end = record.genes.data() + step.end;
  for (const int* g = a; g != b_end; ++g)
    if (*g < 1 || static_cast<std::size_t>(*g) >= position_.size()) return false;
  // A switch without a default: a new kind is a compiler warning here, not a
  // step replayed as some other kind.
  switch (step.kind) {
    case model::event_kind::inversion:
      return apply_inversion(a, b);
    case model::event_kind::transposition:
      return apply_exchange(a, b, b_end, false);
    case model::event_kind::inverse_transposition:
      return apply_exchange(a, b, b_end, true);
    case model::event_kind::tdrl:
      return apply_tdrl(record, step);
  }
  return false;
}

bool scenario_replay::apply_inversion(const int* first, const int* last) {
  int lo = 0, hi = 0;
  if (!interval(first, last, lo, hi)) return false;
  invert(lo, hi);
  return true;
}

bool scenario_replay::apply_exchange(const int* a, const int* b, const int* b_end,
                                     bool invert_first) {
  int lo = 0, hi = 0, lo2 = 0, hi2 = 0;
  if (!interval(a, b, lo, hi) || !interval(b, b_end, lo2, hi2)) return false;
  if (hi + 1 != lo2 && hi2 + 1 != lo) return false;
  if (invert_first) invert(lo, hi);
  if (lo2 < lo) {
    std::swap(lo, lo2);
    std::swap(hi, hi2);
  }
  exchange(lo, lo2, hi2 + 1);
  return true;
}

bool scenario_replay::apply_tdrl(const scenario_record& record, const scenario_record::step& step) {
  const int* genes = record.genes.data();
  const auto mark = [&](std::vector<char>& table, unsigned int from, unsigned int to, char v) {
    for (unsigned int k = from; k < to; ++k) table[static_cast<std::size_t>(genes[k])] = v;
  };
  mark(member_, step.begin, step.middle, 1);
  mark(member_, step.middle, step.end, 2);
  mark(lead_, step.end, step.lead_end, 1);
  // Both sets together must fill one stretch.
  int lo = 0, hi = 0;
  const bool ok = step.begin != step.middle && step.middle != step.end &&
                  interval(genes + step.begin, genes + step.end, lo, hi);
  if (ok) {
    const char first =
        static_cast<char>(1 + model::tdrl_leading_set(lead_[std::abs(order_[lo])] != 0));
    // One pass: the set that goes first fills the buffer from the front, the
    // other from its own start on.
    const std::size_t ahead = first == 1 ? step.middle - step.begin : step.end - step.middle;
    buffer_.resize(step.end - step.begin);
    int* out = buffer_.data();
    std::size_t front = 0, back = ahead;
    // Without a branch (a mask picks the index; the compiler would make a
    // branch of a condition): which set the next gene belongs to is as good
    // as random.
    for (int p = lo; p <= hi; ++p) {
      const int v = order_[p];
      const std::size_t goes_first =
          member_[static_cast<std::size_t>(std::abs(v))] == first ? 1 : 0;
      const std::size_t mask = 0 - goes_first;
      out[(front & mask) | (back & ~mask)] = v;
      front += goes_first;
      back += 1 - goes_first;
    }
    for (int p = lo; p <= hi; ++p) {
      order_[p] = buffer_[static_cast<std::size_t>(p - lo)];
      position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
    }
  }
  mark(member_, step.begin, step.end, 0);
  mark(lead_, step.end, step.lead_end, 0);
  return ok;
}

}  // namespace morvel::scenario
