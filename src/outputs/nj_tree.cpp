#include "outputs/nj_tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace morvel::outputs {

namespace {

constexpr std::size_t dead = std::numeric_limits<std::size_t>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::string position(std::size_t i, std::size_t j) {
  return "(row " + std::to_string(i + 1) + ", column " + std::to_string(j + 1) + ")";
}

void check_matrix(const std::vector<double>& d, std::size_t n) {
  if (d.size() != n * n)
    throw std::invalid_argument("distance matrix: " + std::to_string(n) + " genomes need " +
                                std::to_string(n * n) + " entries, got " +
                                std::to_string(d.size()));
  for (std::size_t i = 0; i < n; ++i) {
    if (d[i * n + i] != 0)
      throw std::invalid_argument("distance matrix: the diagonal entry " + position(i, i) +
                                  " is not 0");
    for (std::size_t j = i + 1; j < n; ++j) {
      const double x = d[i * n + j];
      if (!std::isfinite(x) || x < 0)
        throw std::invalid_argument("distance matrix: the entry " + position(i, j) +
                                    " is not a finite non-negative number");
      if (d[j * n + i] != x)
        throw std::invalid_argument("distance matrix: the entries " + position(i, j) + " and " +
                                    position(j, i) + " differ");
    }
  }
}

// The two branch lengths of a pair joined at distance `dij`, where the first
// is `farther` farther than the second from the other clusters. A negative one
// becomes zero and its sister takes the whole distance.
std::pair<double, double> split(double dij, double farther) {
  double first = 0.5 * (dij + farther);
  double second = dij - first;
  if (first < 0) {
    first = 0;
    second = dij;
  } else if (second < 0) {
    first = dij;
    second = 0;
  }
  return {first, second};
}

// The clusters being joined. Each cluster sits in a slot; the current order is
// the slot order. A cluster that joins another leaves its slot dead: its
// column holds infinity, so a scan over a row never picks it, and its row is
// skipped. Compacting the slots from time to time keeps the scans short.
class joiner {
 public:
  joiner(const std::vector<double>& d, std::size_t n) : slots_(n), live_(n), dist_(d), node_(n) {
    tree_.leaves = n;
    tree_.children.resize(n);
    sums_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      node_[i] = i;
      for (std::size_t j = 0; j < n; ++j) sums_[i] += dist_[i * n + j];
    }
  }

  void join_equal_rows();
  void join_by_q();
  nj_tree close_base();

 private:
  double at(std::size_t i, std::size_t j) const { return dist_[i * slots_ + j]; }
  double q(std::size_t i, std::size_t j, double scale) const;
  double row_minimum(std::size_t i, double scale) const;
  std::pair<std::size_t, std::size_t> best_pair() const;
  void join(std::size_t i, std::size_t j);
  void compact();

  std::size_t slots_;
  std::size_t live_;
  std::vector<double> dist_;       // slots_ x slots_, row-major
  std::vector<double> sums_;       // row sums over the live clusters
  std::vector<std::size_t> node_;  // tree node of each slot, `dead` when empty
  nj_tree tree_;
};

// Equal rows are found by sorting the rows; a group is joined into its first
// member, whose row stays equal to the others' (d(u,k) = (2 d(a,k) - 0) / 2).
void joiner::join_equal_rows() {
  std::vector<std::size_t> order(slots_);
  for (std::size_t i = 0; i < slots_; ++i) order[i] = i;
  const auto row_less = [this](std::size_t a, std::size_t b) {
    const double* x = &dist_[a * slots_];
    const double* y = &dist_[b * slots_];
    return std::lexicographical_compare(x, x + slots_, y, y + slots_);
  };
  std::stable_sort(order.begin(), order.end(), row_less);
  std::vector<std::size_t> first_of(slots_, dead);  // the group's first member
  for (std::size_t k = 1; k < slots_; ++k)
    if (!row_less(order[k - 1], order[k]))
      first_of[order[k]] = first_of[order[k - 1]] == dead ? order[k - 1] : first_of[order[k - 1]];
  // Groups in the order of their first members; members in matrix order.
  std::vector<std::pair<std::size_t, std::size_t>> joins;
  for (std::size_t b = 0; b < slots_; ++b)
    if (first_of[b] != dead) joins.emplace_back(first_of[b], b);
  std::stable_sort(joins.begin(), joins.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [a, b] : joins) {
    if (live_ <= 3) break;
    join(a, b);
  }
}

void joiner::join_by_q() {
  while (live_ > 3) {
    if ((slots_ - live_) * 4 > live_) compact();
    const auto [i, j] = best_pair();
    join(i, j);
  }
}

// Q is evaluated as ((m-2) d(i,j) - r(i)) - r(j) for every pair, by this one
// expression, so that equal pairs compare equal and a value found once is
// found again.
double joiner::q(std::size_t i, std::size_t j, double scale) const {
  return scale * dist_[i * slots_ + j] - sums_[i] - sums_[j];
}

// The smallest Q of slot i with the later slots, in four independent chains
// that the processor runs side by side (a minimum does not depend on the order
// of its terms). Dead columns hold infinity and never count.
double joiner::row_minimum(std::size_t i, double scale) const {
  double m0 = infinity, m1 = infinity, m2 = infinity, m3 = infinity;
  std::size_t j = i + 1;
  for (; j + 4 <= slots_; j += 4) {
    const double q0 = q(i, j, scale), q1 = q(i, j + 1, scale);
    const double q2 = q(i, j + 2, scale), q3 = q(i, j + 3, scale);
    m0 = q0 < m0 ? q0 : m0;
    m1 = q1 < m1 ? q1 : m1;
    m2 = q2 < m2 ? q2 : m2;
    m3 = q3 < m3 ? q3 : m3;
  }
  for (; j < slots_; ++j) m0 = std::min(q(i, j, scale), m0);
  return std::min(std::min(m0, m1), std::min(m2, m3));
}

// Starting from the first live pair, a row replaces the best only when it is
// strictly smaller, and within the row the first position of its minimum is
// taken: the first of equal pairs in slot order.
std::pair<std::size_t, std::size_t> joiner::best_pair() const {
  const double scale = static_cast<double>(live_ - 2);
  std::size_t best_i = 0;
  while (node_[best_i] == dead) ++best_i;
  std::size_t best_j = best_i + 1;
  while (node_[best_j] == dead) ++best_j;
  double best = q(best_i, best_j, scale);
  for (std::size_t i = best_i; i < slots_; ++i) {
    if (node_[i] == dead) continue;
    const double row_best = row_minimum(i, scale);
    if (row_best < best) {
      std::size_t j = i + 1;
      while (q(i, j, scale) != row_best && j + 1 < slots_) ++j;
      best = row_best;
      best_i = i;
      best_j = j;
    }
  }
  return {best_i, best_j};
}

// Joins the clusters of slots i < j into a new node in slot i. The distances to
// the new cluster ignore the correction of negative lengths, as they should:
// the correction only moves length between the two sister branches.
void joiner::join(std::size_t i, std::size_t j) {
  const double dij = at(i, j);
  const double farther = (sums_[i] - sums_[j]) / static_cast<double>(live_ - 2);
  const auto [li, lj] = split(dij, farther);
  const std::size_t node = tree_.children.size();
  tree_.children.push_back({{node_[i], li}, {node_[j], lj}});
  double sum = 0;
  for (std::size_t k = 0; k < slots_; ++k) {
    if (node_[k] == dead || k == i || k == j) continue;
    const double dik = at(i, k), djk = at(j, k);
    const double duk = 0.5 * (dik + djk - dij);
    sums_[k] += duk - dik - djk;
    dist_[i * slots_ + k] = dist_[k * slots_ + i] = duk;
    sum += duk;
  }
  for (std::size_t k = 0; k < slots_; ++k) dist_[k * slots_ + j] = infinity;
  dist_[i * slots_ + i] = 0;
  sums_[i] = sum;
  sums_[j] = 0;
  node_[i] = node;
  node_[j] = dead;
  --live_;
}

// Moves the live slots to the front in the same order, and the matrix to a
// live_ x live_ one in place: every entry moves to a lower index, so visiting
// them in increasing order never overwrites one not yet moved.
void joiner::compact() {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < slots_; ++i)
    if (node_[i] != dead) kept.push_back(i);
  const std::size_t m = kept.size();
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = 0; b < m; ++b) dist_[a * m + b] = dist_[kept[a] * slots_ + kept[b]];
    sums_[a] = sums_[kept[a]];
    node_[a] = node_[kept[a]];
  }
  slots_ = m;
  dist_.resize(m * m);
  sums_.resize(m);
  node_.resize(m);
}

// The base joins the last clusters: three, or fewer for a smaller matrix.
nj_tree joiner::close_base() {
  std::vector<std::size_t> s;
  for (std::size_t i = 0; i < slots_; ++i)
    if (node_[i] != dead) s.push_back(i);
  std::vector<nj_tree::branch> base;
  if (s.size() == 1) {
    base.push_back({node_[s[0]], 0.0});
  } else if (s.size() == 2) {
    const auto [l0, l1] = split(at(s[0], s[1]), 0.0);
    base = {{node_[s[0]], l0}, {node_[s[1]], l1}};
  } else if (s.size() == 3) {
    const double d01 = at(s[0], s[1]), d02 = at(s[0], s[2]), d12 = at(s[1], s[2]);
    const auto [l0, l1] = split(d01, d02 - d12);
    const double l2 = std::max(0.0, 0.5 * (d02 + d12 - d01));
    base = {{node_[s[0]], l0}, {node_[s[1]], l1}, {node_[s[2]], l2}};
  }
  tree_.children.push_back(std::move(base));
  return std::move(tree_);
}

// ---- Newick text ----

// Unicode whitespace besides the ASCII one (which is caught as a blank or a
// control character): what a reader splitting on "any whitespace" would split.
bool unicode_blank(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at s[i], advancing i; false when it is not valid
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF).
bool next_code_point(const std::string& s, std::size_t& i, char32_t& c) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t extra;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, c = lead & 0x07;
  } else {
    return false;
  }
  if (s.size() - i <= extra) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned char cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return false;
    c = (c << 6) | (cont & 0x3F);
  }
  i += extra + 1;
  return c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

bool needs_quotes(const std::string& name) {
  if (name.empty()) return true;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c;
    if (!next_code_point(name, i, c)) return true;
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool special = c < 0x80 && std::strchr(" ()[]:;,'\"_", static_cast<int>(c)) != nullptr;
    if (control || special || unicode_blank(c)) return true;
  }
  return false;
}

}  // namespace

nj_tree neighbour_joining(const std::vector<double>& distances, std::size_t n) {
  check_matrix(distances, n);
  joiner j(distances, n);
  j.join_equal_rows();
  j.join_by_q();
  return j.close_base();
}

std::string newick_label(const std::string& name) {
  if (!needs_quotes(name)) return name;
  std::string quoted = "'";
  // Tree readers take text: a byte that is not part of valid UTF-8 becomes
  // U+FFFD, the replacement character, so that the file stays UTF-8.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    char32_t c;
    if (!next_code_point(name, i, c)) {
      quoted += "\xEF\xBF\xBD";
      i = start + 1;
      continue;
    }
    if (c == '\'') quoted += '\'';
    quoted.append(name, start, i - start);
  }
  return quoted + "'";
}

std::string newick_length(double length) {
  if (length == 0) return "0";  // also for -0
  const double size = std::fabs(length);
  const auto format =
      size >= 1e-4 && size < 1e15 ? std::chars_format::fixed : std::chars_format::scientific;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, length, format);
  return std::string(text, result.ptr);
}

std::string write_newick(const nj_tree& tree, const std::vector<std::string>& names) {
  if (names.size() != tree.leaves)
    throw std::invalid_argument("tree of " + std::to_string(tree.leaves) + " genomes given " +
                                std::to_string(names.size()) + " names");
  if (tree.leaves == 1) return "(" + newick_label(names[0]) + ");\n";
  // Written without recursion: a deep tree (a caterpillar of thousands of
  // genomes) must not exhaust the stack. Each frame is a cluster and the index
  // of its next branch.
  struct frame {
    std::size_t node;
    std::size_t next;
  };
  std::vector<frame> open{{tree.children.size() - 1, 0}};
  std::string text = "(";
  while (!open.empty()) {
    const std::size_t node = open.back().node;
    const std::size_t next = open.back().next++;
    const std::vector<nj_tree::branch>& branches = tree.children[node];
    if (next == branches.size()) {
      text += ')';
      open.pop_back();
      if (!open.empty())
        text += ':' + newick_length(tree.children[open.back().node][open.back().next - 1].length);
      continue;
    }
    if (next > 0) text += ',';
    const nj_tree::branch& b = branches[next];
    if (b.node < tree.leaves) {
      text += newick_label(names[b.node]) + ':' + newick_length(b.length);
    } else {
      text += '(';
      open.push_back({b.node, 0});
    }
  }
  return text + ";\n";
}

}  // namespace morvel::outputs
