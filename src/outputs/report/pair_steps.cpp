#include "outputs/report/pair_steps.h"

#include <algorithm>
#include <cstdlib>

namespace morvel::outputs {

namespace {
void put_varint(std::string& out, unsigned long long v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// A step's head byte (see pair_steps.h): the kind in the low bits, the flag
// in the bit above them. The page's script reads it with this layout.
constexpr unsigned int step_kind_bits = 2;
static_assert(model::event_kind_count <= (1u << step_kind_bits),
              "a step's head holds the kind in 2 bits: a new kind needs a new page format");

char step_head(model::event_kind kind, bool flag) {
  return static_cast<char>(static_cast<unsigned int>(kind) | (flag ? 1u << step_kind_bits : 0u));
}

// The range of positions the genes [first, last) fill in the order whose
// position table is `pos`; false when they are not one unbroken stretch.
bool stretch(const std::vector<int>& pos, const int* first, const int* last, int& lo, int& len) {
  if (first == last) return false;
  int hi = lo = pos[static_cast<std::size_t>(*first)];
  for (const int* g = first; g != last; ++g) {
    lo = std::min(lo, pos[static_cast<std::size_t>(*g)]);
    hi = std::max(hi, pos[static_cast<std::size_t>(*g)]);
  }
  len = hi - lo + 1;
  return len == last - first;
}

// One step in the page's form, from the gene order before it (`before`, with
// its position table) and after it (`after`, as the replay left it).
bool append_step(std::string& out, const scenario::scenario_record& record,
                 const scenario::scenario_record::step& step, const std::vector<int>& pos,
                 const std::vector<int>& after) {
  const int* a = record.first_set(step);
  const int* b = record.second_set(step);
  const int* end = record.genes.data() + step.end;
  int lo_a = 0, len_a = 0, lo_b = 0, len_b = 0;
  if (step.kind != model::event_kind::tdrl && !stretch(pos, a, b, lo_a, len_a)) return false;
  if (step.kind == model::event_kind::inversion) {
    out.push_back(step_head(step.kind, false));
    put_varint(out, static_cast<unsigned int>(lo_a));
    put_varint(out, static_cast<unsigned int>(len_a - 1));
    return true;
  }
  if (step.kind == model::event_kind::tdrl) {
    int lo = 0, len = 0;
    std::vector<int> both(a, end);
    if (!stretch(pos, both.data(), both.data() + both.size(), lo, len)) return false;
    std::string mask(static_cast<std::size_t>(len + 7) / 8, '\0');
    for (const int* g = a; g != b; ++g) {
      const int k = pos[static_cast<std::size_t>(*g)] - lo;
      mask[static_cast<std::size_t>(k / 8)] |= static_cast<char>(1 << (k % 8));
    }
    // Which copy leads shows in the result: the gene now at lo.
    const int lead = std::abs(after[static_cast<std::size_t>(lo)]);
    const bool second_leads = std::find(a, b, lead) == b;
    out.push_back(step_head(step.kind, second_leads));
    put_varint(out, static_cast<unsigned int>(lo));
    put_varint(out, static_cast<unsigned int>(len - 1));
    out += mask;
    return true;
  }
  if (!stretch(pos, b, end, lo_b, len_b)) return false;
  const bool a_left = lo_a < lo_b;
  const bool flag = step.kind == model::event_kind::inverse_transposition && !a_left;
  out.push_back(step_head(step.kind, flag));
  put_varint(out, static_cast<unsigned int>(std::min(lo_a, lo_b)));
  put_varint(out, static_cast<unsigned int>((a_left ? len_a : len_b) - 1));
  put_varint(out, static_cast<unsigned int>((a_left ? len_b : len_a) - 1));
  return true;
}
}  // namespace

bool append_pair_steps(std::string& out, const std::vector<int>& from,
                       const scenario::scenario_record& record) {
  const std::size_t start = out.size();
  put_varint(out, record.steps.size());
  scenario::scenario_replay replay;
  replay.start(from);
  std::vector<int> pos(from.size() + 1, 0);
  for (const scenario::scenario_record::step& step : record.steps) {
    const std::vector<int> before = replay.order();
    for (std::size_t p = 0; p < before.size(); ++p)
      pos[static_cast<std::size_t>(std::abs(before[p]))] = static_cast<int>(p);
    if (!replay.apply(record, step) || !append_step(out, record, step, pos, replay.order())) {
      out.resize(start);
      return false;
    }
  }
  return true;
}

}  // namespace morvel::outputs
