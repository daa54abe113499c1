#include "outputs/nj_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace morvel::outputs;

namespace {

// ---- A strict reader of the Newick this module writes ----
// Leaves carry a label and a length, clusters only a length; unquoted labels
// follow the Newick rule that '_' stands for a blank, quoted ones double '.

struct parsed_node {
  std::string name;
  double length = 0;
  std::vector<std::size_t> children;
};

class newick_reader {
 public:
  explicit newick_reader(std::string text) : text_(std::move(text)) {}

  // The nodes of the tree, the base first; throws std::runtime_error on any
  // deviation from the grammar.
  std::vector<parsed_node> read() {
    nodes_.clear();
    nodes_.emplace_back();
    expect('(');
    read_members(0);
    expect(';');
    expect('\n');
    if (at_ != text_.size()) fail("text after the tree");
    return std::move(nodes_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_) + " of " + text_);
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }

  // The members of the cluster `parent` after its '(', up to its ')'.
  void read_members(std::size_t parent) {
    if (peek() == ')') {
      ++at_;
      return;
    }
    for (;;) {
      const std::size_t node = nodes_.size();
      nodes_.emplace_back();
      nodes_[parent].children.push_back(node);
      if (peek() == '(') {
        ++at_;
        read_members(node);
      } else {
        nodes_[node].name = read_label();
      }
      if (peek() == ':') {
        ++at_;
        nodes_[node].length = read_number();
      } else if (!(parent == 0 && nodes_[0].children.size() == 1 && peek() == ')')) {
        fail("a branch without a length");  // only a lone genome has none
      }
      if (peek() != ',') break;
      ++at_;
    }
    expect(')');
  }

  std::string read_label() {
    std::string name;
    if (peek() == '\'') {
      for (++at_;; ++at_) {
        if (at_ >= text_.size()) fail("unclosed quote");
        if (text_[at_] == '\'') {
          if (peek_at(at_ + 1) != '\'') break;
          ++at_;
        }
        name += text_[at_];
      }
      ++at_;
      return name;
    }
    const std::string stops = "()[]':;, \t\n\r\"";
    while (at_ < text_.size() && stops.find(text_[at_]) == std::string::npos)
      name += text_[at_] == '_' ? ' ' : text_[at_], ++at_;
    if (name.empty()) fail("an empty unquoted label");
    return name;
  }
  char peek_at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  double read_number() {
    const std::size_t start = at_;
    while (std::string("0123456789.eE+-").find(peek()) != std::string::npos && peek() != '\0')
      ++at_;
    const std::string digits = text_.substr(start, at_ - start);
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    if (digits.empty() || *end != '\0') fail("a bad number '" + digits + "'");
    return value;
  }

  std::string text_;
  std::size_t at_ = 0;
  std::vector<parsed_node> nodes_;
};

// ---- Trees as sets of splits ----
// An edge is named by the genomes on one side: a string of '0'/'1' over the
// genomes, taken on the side without genome 0 so both ends give one name.
using split_lengths = std::map<std::string, double>;

std::string split_name(std::string side) {
  if (side[0] == '1')
    for (char& c : side) c = c == '1' ? '0' : '1';
  return side;
}

// Splits of an undirected tree given as adjacency lists with lengths; nodes
// 0 .. leaves-1 are the genomes.
split_lengths splits_of(const std::vector<std::vector<std::pair<std::size_t, double>>>& adjacent,
                        std::size_t leaves, std::size_t root) {
  split_lengths out;
  // side[v]: the genomes under v with the tree hung from `root`.
  std::vector<std::string> side(adjacent.size(), std::string(leaves, '0'));
  std::vector<std::size_t> parent(adjacent.size(), adjacent.size()), order{root};
  std::vector<double> up(adjacent.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k)
    for (const auto& [w, length] : adjacent[order[k]])
      if (w != parent[order[k]]) {
        parent[w] = order[k];
        up[w] = length;
        order.push_back(w);
      }
  for (std::size_t k = order.size(); k-- > 1;) {
    const std::size_t v = order[k];
    if (v < leaves) side[v][v] = '1';
    for (std::size_t g = 0; g < leaves; ++g)
      if (side[v][g] == '1') side[parent[v]][g] = '1';
    out[split_name(side[v])] = up[v];
  }
  return out;
}

// The splits of a written tree; every genome name must occur exactly once.
split_lengths splits_of_text(const std::string& text, const std::vector<std::string>& names) {
  const std::vector<parsed_node> nodes = newick_reader(text).read();
  const std::size_t n = names.size();
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i) index[names[i]] = i;
  // Renumber: genomes first by name, clusters after.
  std::vector<std::size_t> id(nodes.size());
  std::size_t next = n;
  std::vector<bool> seen(n, false);
  for (std::size_t v = 0; v < nodes.size(); ++v) {
    if (!nodes[v].children.empty() || v == 0) {
      id[v] = next++;
      continue;
    }
    const auto it = index.find(nodes[v].name);
    if (it == index.end() || seen[it->second])
      throw std::runtime_error("unknown or repeated genome '" + nodes[v].name + "' in " + text);
    seen[it->second] = true;
    id[v] = it->second;
  }
  if (std::find(seen.begin(), seen.end(), false) != seen.end())
    throw std::runtime_error("genomes missing from " + text);
  std::vector<std::vector<std::pair<std::size_t, double>>> adjacent(nodes.size());
  for (std::size_t v = 0; v < nodes.size(); ++v)
    for (std::size_t c : nodes[v].children) {
      adjacent[id[v]].push_back({id[c], nodes[c].length});
      adjacent[id[c]].push_back({id[v], nodes[c].length});
    }
  return splits_of(adjacent, n, id[0]);
}

// ---- Random trees and their path-length matrices ----

struct random_tree {
  std::vector<std::vector<std::pair<std::size_t, double>>> adjacent;
  std::size_t leaves;
};

// A tree grown by hanging each new genome in the middle of a random edge, with
// random positive lengths: either reals spread over five orders of magnitude,
// or small integers, which make many exactly equal Q values.
random_tree grow_tree(std::size_t n, bool integer_lengths, std::mt19937_64& rng) {
  std::vector<std::pair<std::size_t, std::size_t>> edges{{0, n}, {1, n}, {2, n}};
  std::size_t next_inner = n + 1;
  for (std::size_t leaf = 3; leaf < n; ++leaf) {
    const std::size_t e = std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(rng);
    const std::size_t middle = next_inner++;
    const std::size_t far = edges[e].second;
    edges[e].second = middle;
    edges.push_back({middle, far});
    edges.push_back({middle, leaf});
  }
  // Genomes get shuffled matrix positions, so the growth order does not show.
  std::vector<std::size_t> place(next_inner);
  for (std::size_t v = 0; v < next_inner; ++v) place[v] = v;
  std::shuffle(place.begin(), place.begin() + static_cast<long>(n), rng);
  random_tree tree{std::vector<std::vector<std::pair<std::size_t, double>>>(next_inner), n};
  std::uniform_real_distribution<double> exponent(-3, 2);
  std::uniform_int_distribution<int> small(1, 4);
  for (const auto& [a, b] : edges) {
    const double length = integer_lengths ? small(rng) : std::pow(10.0, exponent(rng));
    tree.adjacent[place[a]].push_back({place[b], length});
    tree.adjacent[place[b]].push_back({place[a], length});
  }
  return tree;
}

std::vector<double> path_lengths(const random_tree& tree) {
  const std::size_t n = tree.leaves;
  std::vector<double> d(n * n);
  for (std::size_t from = 0; from < n; ++from) {
    std::vector<double> dist(tree.adjacent.size(), -1);
    std::vector<std::size_t> todo{from};
    dist[from] = 0;
    while (!todo.empty()) {
      const std::size_t v = todo.back();
      todo.pop_back();
      for (const auto& [w, length] : tree.adjacent[v])
        if (dist[w] < 0) {
          dist[w] = dist[v] + length;
          todo.push_back(w);
        }
    }
    // Sums along a path in the two directions may differ in the last bit.
    for (std::size_t to = from; to < n; ++to) d[from * n + to] = d[to * n + from] = dist[to];
  }
  return d;
}

// Names that need every kind of writing: plain, quoted with a doubled quote,
// and with an underscore and UTF-8.
std::vector<std::string> awkward_names(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    names.push_back(i % 3 == 0 ? "g" + k : i % 3 == 1 ? "gen " + k + "'s" : "ü_" + k);
  }
  return names;
}

std::string tree_text(const std::vector<double>& d, const std::vector<std::string>& names) {
  return write_newick(neighbour_joining(d, names.size()), names);
}

// Additive matrices: the tree comes back with its splits and lengths.
TEST(NeighbourJoining, RecoversEveryRandomTreeFromItsPathLengths) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<std::size_t> size(3, 200);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = round < 20 ? 3 + static_cast<std::size_t>(round) : size(rng);
    const bool integers = round % 4 == 3;
    const random_tree tree = grow_tree(n, integers, rng);
    const std::vector<std::string> names = awkward_names(n);
    const std::string text = tree_text(path_lengths(tree), names);
    const split_lengths want = splits_of(tree.adjacent, n, n);
    split_lengths got;
    ASSERT_NO_THROW(got = splits_of_text(text, names)) << text;
    std::size_t robinson_foulds = 0;
    for (const auto& [split, length] : want) robinson_foulds += got.count(split) == 0;
    for (const auto& [split, length] : got) robinson_foulds += want.count(split) == 0;
    ASSERT_EQ(robinson_foulds, 0u) << "round " << round << ", " << n << " genomes: " << text;
    for (const auto& [split, length] : want)
      ASSERT_NEAR(got[split], length, 1e-9) << "round " << round << ", edge " << split;
  }
}

// ---- Hand-checked small matrices ----

struct small_case {
  const char* what;
  std::vector<std::string> names;
  std::vector<double> d;
  const char* newick;
};

TEST(NeighbourJoining, SmallMatricesGiveTheHandCheckedTrees) {
  const small_case cases[] = {
      {"no genome", {}, {}, "();\n"},
      {"one genome: no branch", {"A"}, {0}, "(A);\n"},
      {"two genomes: halves", {"A", "B"}, {0, 3, 3, 0}, "(A:1.5,B:1.5);\n"},
      {"two equal genomes", {"A", "B"}, {0, 0, 0, 0}, "(A:0,B:0);\n"},
      // (3+4-5)/2, (3+5-4)/2, (4+5-3)/2
      {"three genomes", {"A", "B", "C"}, {0, 3, 4, 3, 0, 5, 4, 5, 0}, "(A:1,B:2,C:3);\n"},
      // Q(AB) = Q(CD) = -30 < -18, the first pair wins; A's length is
      // (1 + (13-19)/2)/2 = -1, so A gets 0 and B all of d(A,B) = 1. The
      // cluster is at 7 from C and D: base (7+7-2)/2 = 6, 1, 1.
      {"negative length moved to the sister",
       {"A", "B", "C", "D"},
       {0, 1, 6, 6, 1, 0, 9, 9, 6, 9, 0, 2, 6, 9, 2, 0},
       "((A:0,B:1):6,C:1,D:1);\n"},
      // Every Q equal at every step: always the first pair of the current
      // order, the new cluster in its first member's place. (A,B) on 0.5
      // each; then (AB, C) with Q = 2*0.5 - 1.5 - 2.5 = 2*1 - 2.5 - 2.5,
      // lengths (0.5 + (1.5-2.5)/2)/2 = 0 and 0.5; base 0, 0.5, 0.5.
      {"ties: the first pair in the current order",
       {"A", "B", "C", "D", "E"},
       {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0},
       "(((A:0.5,B:0.5):0,C:0.5):0,D:0.5,E:0.5);\n"},
      // A and B have equal rows, but d(K,L) = 5 > 1 + 1 breaks the triangle
      // inequality and Q(A,K) = -7 < Q(A,B) = -4: they are still joined
      // first. Base of AB, K, L at 1, 1, 5: AB's (1 + (1-5))/2 = -1.5 goes
      // to 0 and K takes 1; L gets (1+5-1)/2 = 2.5.
      {"equal rows joined first",
       {"A", "B", "K", "L"},
       {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 5, 1, 1, 5, 0},
       "((A:0,B:0):0,K:1,L:2.5);\n"},
      // A: (10+2-1)/2, B: (10+1-2)/2; C's (2+1-10)/2 < 0 becomes 0 (the
      // triangle inequality fails, so no tree fits).
      {"negative third branch at the base",
       {"A", "B", "C"},
       {0, 10, 2, 10, 0, 1, 2, 1, 0},
       "(A:5.5,B:4.5,C:0);\n"},
  };
  for (const small_case& c : cases) EXPECT_EQ(tree_text(c.d, c.names), c.newick) << c.what;
}

// Genomes with equal gene orders among others: the group hangs together on
// zero branches, joined in matrix order, and the rest of the tree is the tree
// of the matrix without the copies.
TEST(NeighbourJoining, EqualRowsBecomeZeroLengthSiblings) {
  std::mt19937_64 rng(7);
  const random_tree tree = grow_tree(8, false, rng);
  const std::vector<double> base = path_lengths(tree);
  // Genomes 8 and 9 copy genome 3; 10 copies genome 5.
  const std::vector<std::size_t> source{0, 1, 2, 3, 4, 5, 6, 7, 3, 3, 5};
  const std::size_t n = source.size();
  std::vector<double> d(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) d[i * n + j] = base[source[i] * 8 + source[j]];
  const std::vector<std::string> names{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
  const std::string text = tree_text(d, names);
  EXPECT_NE(text.find("((d:0,i:0):0,j:0)"), std::string::npos) << text;
  EXPECT_NE(text.find("(f:0,k:0)"), std::string::npos) << text;
  // Without the copies, the splits and lengths are those of the tree.
  std::string pruned = text;
  for (const char* copy : {"((d:0,i:0):0,j:0)", "(f:0,k:0)"})
    pruned.replace(pruned.find(copy), std::string(copy).size(), copy[1] == '(' ? "d" : "f");
  const split_lengths got =
      splits_of_text(pruned, std::vector<std::string>(names.begin(), names.begin() + 8));
  const split_lengths want = splits_of(tree.adjacent, 8, 8);
  ASSERT_EQ(got.size(), want.size()) << pruned;
  for (const auto& [split, length] : want) {
    ASSERT_EQ(got.count(split), 1u) << split << " " << pruned;
    EXPECT_NEAR(got.at(split), length, 1e-9) << split;
  }
}

TEST(NeighbourJoining, RefusesMatricesThatAreNotDistances) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> bad[] = {
      {0, 1, 1},         // not 2 x 2
      {0, -1, -1, 0},    // negative
      {0, nan, nan, 0},  // not a number
      {0, inf, inf, 0},  // infinite
      {0, 1, 2, 0},      // not symmetric
      {1, 1, 1, 0},      // diagonal
  };
  for (const std::vector<double>& d : bad)
    EXPECT_THROW(neighbour_joining(d, 2), std::invalid_argument) << d[0] << " " << d[1];
}

TEST(NeighbourJoining, WriterRefusesAWrongNumberOfNames) {
  EXPECT_THROW(write_newick(neighbour_joining({0, 1, 1, 0}, 2), {"A"}), std::invalid_argument);
}

// ---- Labels and lengths ----

TEST(NewickLabel, QuotesExactlyWhatANewickReaderWouldMisread) {
  const std::pair<std::string, std::string> rows[] = {
      {"Homo", "Homo"},
      {"E.coli-K12", "E.coli-K12"},
      {"Pontederié", "Pontederié"},  // UTF-8 as is
      {"名前", "名前"},
      {"a\\b", "a\\b"},  // backslash is plain
      {"", "''"},
      {"Homo sapiens", "'Homo sapiens'"},
      {"tab\there", "'tab\there'"},
      {"Homo_sapiens", "'Homo_sapiens'"},  // unquoted, '_' reads as a blank
      {"it's", "'it''s'"},
      {"''", "''''''"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a(b", "'a(b'"},
      {"a)b", "'a)b'"},
      {"a[b", "'a[b'"},
      {"a]b", "'a]b'"},
      {"a:b", "'a:b'"},
      {"a;b", "'a;b'"},
      {"a,b", "'a,b'"},
      {"a\"b", "'a\"b'"},
      {"bell\a", "'bell\a'"},
      {"del\x7f", "'del\x7f'"},
      {"cr\r", "'cr\r'"},
      {"nbsp\u00a0x", "'nbsp\u00a0x'"},  // Unicode blanks
      {"em\u2003x", "'em\u2003x'"},
      {"ideo\u3000x", "'ideo\u3000x'"},
      {"c1\u0085x", "'c1\u0085x'"},  // C1 control
      // bytes that are not UTF-8: quoted, each written as U+FFFD (EF BF BD)
      {"bad\xff", "'bad\xef\xbf\xbd'"},
      {"cut\xc3", "'cut\xef\xbf\xbd'"},                      // sequence cut short
      {"over\xc0\xafx", "'over\xef\xbf\xbd\xef\xbf\xbdx'"},  // overlong '/'
      {"it\xe9's", "'it\xef\xbf\xbd''s'"},                   // Latin-1 beside a quote
  };
  for (const auto& [name, label] : rows) EXPECT_EQ(newick_label(name), label) << name;
}

TEST(NewickLength, ShortestTextThatReadsBack) {
  const std::pair<double, std::string> rows[] = {
      {0, "0"},         {-0.0, "0"},         {3, "3"},
      {0.5, "0.5"},     {0.1, "0.1"},        {1.0 / 3, "0.3333333333333333"},
      {1e-4, "0.0001"}, {1.5e-7, "1.5e-07"}, {123456789012345, "123456789012345"},
      {1e15, "1e+15"},  {2.5e20, "2.5e+20"},
  };
  for (const auto& [length, text] : rows) EXPECT_EQ(newick_length(length), text) << text;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> exponent(-12, 18);
  for (int k = 0; k < 100000; ++k) {
    const double x = std::pow(10.0, exponent(rng));
    const std::string text = newick_length(x);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    ASSERT_LE(text.size(), 24u) << text;
  }
}

}  // namespace
