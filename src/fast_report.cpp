#include "fast_report.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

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
}  // namespace

void scenario_text_writer::write_gene(std::string& out, int gene) const {
  if (nmap_ != nullptr)
    out.append((*nmap_)[static_cast<std::size_t>(gene)]);
  else
    append_number(out, gene);
}

// The text form of a gene set: every gene, in ascending number, followed by
// one space.
void scenario_text_writer::write_set(std::string& out, const std::vector<int>& genes) const {
  for (int gene : genes) {
    write_gene(out, gene);
    out.push_back(' ');
  }
}

void scenario_text_writer::write_order(std::string& out) const {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (i > 0) out.push_back(' ');
    const int v = order_[i];
    if (nmap_ != nullptr) {
      if (v < 0) out.push_back('-');
      out.append((*nmap_)[static_cast<std::size_t>(std::abs(v))]);
    } else {
      append_padded(out, v);
    }
  }
  out.push_back('\n');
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
  std::vector<int> all(set_a_);
  all.insert(all.end(), set_b_.begin(), set_b_.end());
  const bool ok = interval(all, lo, hi);
  if (ok) {
    const char first =
        first_block_[static_cast<std::size_t>(std::abs(order_[lo]))] != 0 ? 1 : 2;
    buffer_.clear();
    for (char which : {first, static_cast<char>(3 - first)})
      for (int p = lo; p <= hi; ++p)
        if (member_[static_cast<std::size_t>(std::abs(order_[p]))] == which)
          buffer_.push_back(order_[p]);
    for (int p = lo; p <= hi; ++p) {
      order_[p] = buffer_[static_cast<std::size_t>(p - lo)];
      position_[static_cast<std::size_t>(std::abs(order_[p]))] = p;
    }
  }
  for (int gene : all) {
    member_[static_cast<std::size_t>(gene)] = 0;
    first_block_[static_cast<std::size_t>(gene)] = 0;
  }
  return ok;
}

bool scenario_text_writer::append(std::string& out, const std::string& from_name,
                                  const std::string& to_name, const genom& from,
                                  const genom& to) {
  const recorded_steps& rec = recorder_.record(from, to);
  steps_ = rec.steps.size();
  const std::size_t start = out.size();
  nmap_ = from.get_nmap();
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
  const auto genes_of = [&](unsigned int b, unsigned int e, std::vector<int>& genes) {
    genes.clear();
    for (unsigned int k = b; k < e; ++k)
      genes.push_back(std::abs((*from_)[static_cast<std::size_t>(rec.labels[k] - 1)]));
  };
  for (std::size_t s = rec.steps.size(); s-- > 0;) {
    const recorded_steps::step& st = rec.steps[s];
    genes_of(st.begin, st.middle, set_a_);
    genes_of(st.middle, st.end, set_b_);
    if (!apply_step(rec, st)) {
      out.resize(start);
      return false;
    }
    std::sort(set_a_.begin(), set_a_.end());
    std::sort(set_b_.begin(), set_b_.end());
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
