#include "fast_report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void append_number(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A gene order without names puts every number right-aligned in three
// columns, as operator<< of genom does with std::setw(3).
void append_padded(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto width = end - digits; width < 3; ++width) out.push_back(' ');
  out.append(digits, end);
}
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

void scenario_text_writer::write_gene(std::string& out, int gene) const {
  if (nmap_ != nullptr)
    out.append((*nmap_)[static_cast<std::size_t>(gene)]);
  else
    append_number(out, gene);
}

// The text form of a gene set: every gene, in ascending number, followed by
// one space.
// Short names are copied as whole slots of fixed width from a table made per
// pair (one move the compiler does not call out for), the pointer then steps
// by the name's own length; longer ones with their length.
char* scenario_text_writer::put_name(char* p, int gene) const {
  const std::size_t g = static_cast<std::size_t>(gene);
  if (!slots_.empty()) {
    std::memcpy(p, &slots_[g * slot_width], slot_width);
    return p + slot_length_[g];
  }
  const std::string& name = (*nmap_)[g];
  std::memcpy(p, name.data(), name.size());
  return p + name.size();
}

void scenario_text_writer::write_set(std::string& out, const std::vector<int>& genes) const {
  if (nmap_ == nullptr) {
    for (int gene : genes) {
      write_gene(out, gene);
      out.push_back(' ');
    }
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + genes.size() * (longest_name_ + 1) + slot_width);
  char* p = &out[start];
  for (int gene : genes) {
    p = put_name(p, gene);
    *p++ = ' ';
  }
  out.resize(static_cast<std::size_t>(p - &out[0]));
}

void scenario_text_writer::write_order(std::string& out) const {
  if (nmap_ == nullptr) {
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (i > 0) out.push_back(' ');
      append_padded(out, order_[i]);
    }
    out.push_back('\n');
    return;
  }
  // Most of a block is gene orders: written through a pointer into room made
  // for the longest possible line, which is cut back afterwards.
  const std::size_t start = out.size();
  out.resize(start + order_.size() * (longest_name_ + 2) + 1 + slot_width);
  char* p = &out[start];
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (i > 0) *p++ = ' ';
    const int v = order_[i];
    if (v < 0) *p++ = '-';
    p = put_name(p, std::abs(v));
  }
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - &out[0]));
}

// The position range of `genes`, which must fill one unbroken stretch (what
// genom::interval demands of an event's set).
bool scenario_text_writer::interval(const std::vector<int>& genes, int& lo, int& hi) const {
  if (genes.empty()) return false;
  lo = hi = position_[static_cast<std::size_t>(genes[0])];
  for (int gene : genes) {
    const int p = position_[static_cast<std::size_t>(gene)];
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  return static_cast<std::size_t>(hi - lo) + 1 == genes.size();
}

void scenario_text_writer::invert(int lo, int hi) {
  std::reverse(order_.begin() + lo, order_.begin() + hi + 1);
  for (int p = lo; p <= hi; ++p) {
    order_[p] = -order_[p];
    position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
  }
}

// Exchanges the adjacent blocks [first, middle) and [middle, last).
void scenario_text_writer::exchange(int first, int middle, int last) {
  std::rotate(order_.begin() + first, order_.begin() + middle, order_.begin() + last);
  for (int p = first; p < last; ++p)
    position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
}

// Applies a step as the event objects do: an inversion reverses the stretch of
// its set; an inverse transposition reverses its first set, then exchanges
// the two (adjacent) stretches; a transposition exchanges them; a TDRL keeps
// the order within each of its two sets and puts first the set that does not
// hold the gene of the TDRL's first block (the second set's leading genes)
// when that gene stands first, the other set otherwise.
bool scenario_text_writer::apply_step(const recorded_steps& rec, const recorded_steps::step& st) {
  int lo = 0, hi = 0;
  if (st.what == recorded_steps::inversion) {
    if (!interval(set_a_, lo, hi)) return false;
    invert(lo, hi);
    return true;
  }
  if (st.what != recorded_steps::tdrl) {
    if (st.what == recorded_steps::inverse_transposition) {
      if (!interval(set_a_, lo, hi)) return false;
      invert(lo, hi);
    }
    int lo2 = 0, hi2 = 0;
    if (!interval(set_a_, lo, hi) || !interval(set_b_, lo2, hi2)) return false;
    if (lo2 < lo) {
      std::swap(lo, lo2);
      std::swap(hi, hi2);
    }
    if (hi + 1 != lo2) return false;
    exchange(lo, lo2, hi2 + 1);
    return true;
  }
  for (int gene : set_a_) member_[static_cast<std::size_t>(gene)] = 1;
  for (int gene : set_b_) member_[static_cast<std::size_t>(gene)] = 2;
  for (unsigned int k = st.middle; k < st.middle + st.first_block; ++k)
    first_block_[static_cast<std::size_t>(
        std::abs((*from_)[static_cast<std::size_t>(rec.labels[k] - 1)]))] = 1;
  // Both sets together must fill one stretch.
  int lo2 = 0, hi2 = 0;
  interval(set_a_, lo, hi);
  interval(set_b_, lo2, hi2);
  lo = std::min(lo, lo2);
  hi = std::max(hi, hi2);
  const bool ok = !set_a_.empty() && !set_b_.empty() &&
                  static_cast<std::size_t>(hi - lo) + 1 == set_a_.size() + set_b_.size();
  if (ok) {
    const char first =
        first_block_[static_cast<std::size_t>(std::abs(order_[lo]))] != 0 ? 1 : 2;
    // One pass: the set that goes first fills the buffer from the front, the
    // other from its middle on.
    const std::size_t ahead = first == 1 ? set_a_.size() : set_b_.size();
    buffer_.resize(set_a_.size() + set_b_.size());
    int* front = buffer_.data();
    int* back = front + ahead;
    for (int p = lo; p <= hi; ++p) {
      const int v = order_[p];
      if (member_[static_cast<std::size_t>(std::abs(v))] == first)
        *front++ = v;
      else
        *back++ = v;
    }
    for (int p = lo; p <= hi; ++p) {
      order_[p] = buffer_[static_cast<std::size_t>(p - lo)];
      position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
    }
  }
  for (const std::vector<int>* set : {&set_a_, &set_b_}) {
    for (int gene : *set) {
      member_[static_cast<std::size_t>(gene)] = 0;
      first_block_[static_cast<std::size_t>(gene)] = 0;
    }
  }
  return ok;
}

bool scenario_text_writer::append(std::string& out, const std::string& from_name,
                                  const std::string& to_name, const genom& from,
                                  const genom& to) {
  const recorded_steps& rec = recorder_.record(from, to);
  steps_ = rec.steps.size();
  const std::size_t start = out.size();
  // Measured for every pair: a table at the same address may be another one.
  nmap_ = from.get_nmap();
  longest_name_ = 0;
  if (nmap_ != nullptr)
    for (const std::string& name : *nmap_) longest_name_ = std::max(longest_name_, name.size());
  slots_.clear();
  if (nmap_ != nullptr && longest_name_ <= slot_width) {
    slots_.assign(nmap_->size() * slot_width, '\0');
    slot_length_.resize(nmap_->size());
    for (std::size_t g = 0; g < nmap_->size(); ++g) {
      const std::string& name = (*nmap_)[g];
      std::memcpy(&slots_[g * slot_width], name.data(), name.size());
      slot_length_[g] = static_cast<unsigned char>(name.size());
    }
  }
  from_ = &from.getChromosom();
  order_ = from.getChromosom();
  const std::size_t n = order_.size();
  position_.assign(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p)
    position_[static_cast<std::size_t>(std::abs(order_[p]))] = static_cast<int>(p);
  member_.assign(n + 1, 0);
  first_block_.assign(n + 1, 0);

  out.append(from_name).append(" --> ").append(to_name).append(":\n");
  write_order(out);
  const int* first_order = from_->data();
  const int* labels = rec.labels.data();
  const auto genes_of = [&](unsigned int b, unsigned int e, std::vector<int>& genes) {
    genes.resize(e - b);
    int* g = genes.data();
    for (unsigned int k = b; k < e; ++k) *g++ = std::abs(first_order[labels[k] - 1]);
  };
  for (std::size_t s = rec.steps.size(); s-- > 0;) {
    const recorded_steps::step& st = rec.steps[s];
    genes_of(st.begin, st.middle, set_a_);
    genes_of(st.middle, st.end, set_b_);
    if (!apply_step(rec, st)) {
      out.resize(start);
      return false;
    }
    sort_genes(set_a_, n);
    sort_genes(set_b_, n);
    switch (st.what) {
      case recorded_steps::inversion:
        out.append("\tinversion(");
        write_set(out, set_a_);
        out.append(")\n");
        write_order(out);
        continue;
      case recorded_steps::inverse_transposition:
        out.append("\tinverse transposition(");
        break;
      case recorded_steps::transposition:
        out.append("\ttransposition(");
        // A transposition keeps its two sets as a set of sets.
        if (set_b_ < set_a_) set_a_.swap(set_b_);
        break;
      case recorded_steps::tdrl:
        out.append("\ttdrl(");
        break;
    }
    write_set(out, set_a_);
    out.push_back(',');
    write_set(out, set_b_);
    out.append(",)\n");
    write_order(out);
  }
  out.push_back('\n');
  if (order_ != to.getChromosom()) {
    out.resize(start);
    return false;
  }
  return true;
}
