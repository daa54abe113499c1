#include "morvel_lib.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "helpers.h"
#include "tdl.h"

genom multiply(genom pi, genom sigma) {
  if (pi.size() != sigma.size())
    fatal(std::cerr, "ERROR: pi and sigma do not have the same size! ---> exiting!");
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

// What one iteration of the sorting loop looks at.
struct sort_state {
  unsigned int mis = 0;              // ascending runs
  std::vector<std::set<int>> strips;  // strips, in position order
  int max_neg_pos = 0;
  int min_neg_pos = 0;
  std::set<int> upsilon;  // absolute values of the negative entries
};

sort_state measure(const genom& temp) {
  sort_state s;
  const int n = static_cast<int>(temp.size());
  s.mis = temp.max_inc_substrings();
  temp.decomposition_strict(s.strips);
  s.max_neg_pos = 0;
  s.min_neg_pos = n - 1;
  for (int i = 0; i < n; ++i) {
    if (temp[i] >= 0) continue;
    s.max_neg_pos = std::max(s.max_neg_pos, i);
    s.min_neg_pos = std::min(s.min_neg_pos, i);
    s.upsilon.insert(-temp[i]);
  }
  return s;
}

bool all_negative(const genom& temp, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (temp[i] >= 0) return false;
  return true;
}

// One ascending run: the negative entries form a prefix. Inverts that prefix,
// or, when it can finish in one step, moves it inverted behind 1 ... x-1.
rrrmt* single_run_step(const genom& temp, const sort_state& s) {
  const int n = static_cast<int>(temp.size());
  if (!all_negative(temp, 0, s.max_neg_pos))
    fatal(std::cerr, "ERROR: temp is not of form (---- ++++) ---> exiting!");
  const bool c1 = std::abs(temp[s.min_neg_pos]) - std::abs(temp[s.max_neg_pos]) ==
                  s.max_neg_pos - s.min_neg_pos;
  const bool c2 = s.strips.size() > 1;
  const bool c3 = s.strips.size() <= 3;
  const bool c4 = c2 && temp[s.max_neg_pos + 1] == 1;
  if (!(c1 && c2 && c3 && c4)) return new rev(0, s.max_neg_pos, temp);
  const int wanted = std::abs(temp[s.max_neg_pos]) - 1;
  int k = 0;
  for (int i = s.max_neg_pos + 1; i < n; ++i)
    if (temp[i] == wanted) k = i;
  if (k == 0) fatal(std::cerr, "End of second interval not found ---> exiting!");
  return new revtransp(0, s.max_neg_pos, s.max_neg_pos + 1, k, temp);
}

bool may_finish_in_one_step(const genom& temp, const sort_state& s) {
  const bool cond1 = s.mis == 2;
  const bool cond2 = temp[0] > 0;
  const bool cond3 = s.strips.size() <= 4;
  const bool cond4 = all_negative(temp, s.min_neg_pos, s.max_neg_pos);
  bool cond5 = true;
  for (auto it = s.upsilon.begin(); it != s.upsilon.end(); ++it)
    if (it != s.upsilon.begin() && *it != *std::prev(it) + 1) cond5 = false;
  const bool cond6 = !s.upsilon.empty();
  return cond1 && cond2 && cond3 && cond4 && cond5 && cond6;
}

// Builds the candidate on a copy of temp and keeps it when it sorts temp
// completely; otherwise destroys it and returns null.
rrrmt* try_finish(rrrmt* candidate, genom& temp, const genom& iota) {
  genom testg(temp);
  candidate->apply(testg);
  if (testg != iota) {
    delete candidate;
    return nullptr;
  }
  candidate->apply(temp);
  return candidate;
}

// The one-step finishes with one block N of negative genes, tried in order;
// the first that sorts temp is applied to it and returned.
rrrmt* one_step_finish(genom& temp, const genom& iota, const sort_state& s) {
  const int n = static_cast<int>(temp.size());
  const std::size_t strips = s.strips.size();
  const int lo = s.min_neg_pos, hi = s.max_neg_pos;
  const int d0 = static_cast<int>(s.strips[0].size());
  const int d1 = strips > 1 ? static_cast<int>(s.strips[1].size()) : 0;
  const int d2 = strips > 2 ? static_cast<int>(s.strips[2].size()) : 0;
  rrrmt* done = nullptr;
  if (strips <= 3) done = try_finish(new rev(lo, hi, temp), temp, iota);
  if (!done && strips == 2) done = try_finish(new revtransp(lo, hi, 0, d0 - 1, temp), temp, iota);
  if (!done && strips == 3) {
    rrrmt* candidate;
    if (temp[n - 1] < 0)
      candidate = new revtransp(lo, hi, d0, d0 + d1 - 1, temp);
    else if (temp[0] > std::abs(temp[lo]))
      candidate = new revtransp(lo, hi, 0, d0 - 1, temp);
    else
      candidate = new revtransp(lo, hi, d0 + d1, n - 1, temp);
    done = try_finish(candidate, temp, iota);
  }
  if (!done && strips == 4) {
    rrrmt* candidate = temp[d0] > 0 ? new revtransp(lo, hi, d0, lo - 1, temp)
                                    : new revtransp(lo, hi, hi + 1, hi + d2, temp);
    done = try_finish(candidate, temp, iota);
  }
  return done;
}

// Merges ascending run i with run h + i (an odd middle run goes to the end),
// so that temp has about half as many runs. Returns the simplified TDRL that
// leads from the merged order back to the previous one.
rrrmt* tdrl_step(genom& temp, unsigned int mis) {
  std::vector<std::set<int>> runs;
  temp.decomposition(runs);
  // The halves are taken in single precision, exact for every m below 2^24.
  const float half = static_cast<float>(mis) * 0.5f;
  const int lower = static_cast<int>(std::floor(half));
  const int h = static_cast<int>(std::ceil(half));
  const int middle = h - 1;

  std::vector<int> new_chromo;
  new_chromo.reserve(temp.size());
  std::set<int> result_set;
  for (int i = 0; i < lower; ++i) {
    oplus(result_set, runs[i], runs[h + i]);
    new_chromo.insert(new_chromo.end(), result_set.begin(), result_set.end());
    result_set.clear();
  }
  if (mis % 2 == 1) new_chromo.insert(new_chromo.end(), runs[middle].begin(), runs[middle].end());
  temp.setChromosom(std::move(new_chromo));

  std::set<int> first;
  for (int i = 0; i < h; ++i) first.insert(runs[i].begin(), runs[i].end());
  std::vector<bool> sf(temp.size());
  for (unsigned int i = 0; i < temp.size(); ++i) sf[i] = first.count(temp[i]) > 0;

  tdrl event(sf, temp);
  return event.simplify();
}

}  // namespace

void sort_by_4type(genom g, std::vector<rrrmt*>& rrrmts) {
  const unsigned int n = g.size();
  const genom iota(static_cast<int>(n), 0, false);
  if (g == iota) return;
  genom temp(g);
  while (temp != iota) {
    const sort_state s = measure(temp);
    if (s.mis == 1) {
      rrrmt* step = single_run_step(temp, s);
      step->apply(temp);
      rrrmts.push_back(step);
      continue;
    }
    rrrmt* finish = may_finish_in_one_step(temp, s) ? one_step_finish(temp, iota, s) : nullptr;
    rrrmts.push_back(finish ? finish : tdrl_step(temp, s.mis));
  }
}

namespace {
// Entry y - 1 holds the signed 1-based position of gene y in pi.
std::vector<int> signed_inverse(const genom& pi) {
  std::vector<int> inv(pi.size(), 0);
  for (unsigned int i = 0; i < pi.size(); ++i) {
    const int y = std::abs(pi[i]);
    const int pos = static_cast<int>(i) + 1;
    inv[y - 1] = pi[i] < 0 ? -pos : pos;
  }
  return inv;
}
}  // namespace

void sort_by_4type(genom pi, genom sigma, rrrmt*& scenario) {
  if (pi.size() != sigma.size()) {
    std::ostringstream msg;
    msg << "ERROR: genomes do not have the same length: " << pi << " <-> " << sigma
        << "! ---> exiting!";
    fatal(std::cerr, msg.str());
  }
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

  std::vector<rrrmt*> new_rhos;
  new_rhos.reserve(rhos.size());
  for (std::size_t i = rhos.size(); i-- > 0;) {
    rhos[i]->rename(temp_to_pi_map, pi.get_nmap(), n);
    new_rhos.push_back(rhos[i]->clone());
  }
  ordered intermediate(new_rhos, false);
  scenario = intermediate.clone();
  for (rrrmt* r : rhos) delete r;
  for (rrrmt* r : new_rhos) delete r;
}
