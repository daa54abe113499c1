/*
 * Tests the Newick reader and writer with tables of accepted dialects and of faulty texts,
 * checking leaf order, rootedness, the written form, and the line, column and message of each
 * fault. Every text that reads is also written, read again and written again; the two written
 * forms must match. Further tests cover which labels get quoted, exact round trips of branch
 * lengths, a very deeply nested input, thousands of randomly damaged texts, and the format of the
 * error text.
 */
#include "tree/newick.h"
#include "tree/random_tree.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using morvel::tree::newick_label;
using morvel::tree::phylo_tree;
using morvel::tree::read_newick;
using morvel::tree::write_newick;

// Gathers the labels of the leaves under the root in the order leaves_below gives them; the tables
// expect the order in which the leaves appear in the text, so "(A,B,(C,D));" gives A B C D.
std::vector<std::string> leaf_labels(const phylo_tree& tree) {
  std::vector<std::string> out;
  for (int leaf : tree.leaves_below(tree.root))
    out.push_back(tree.nodes[static_cast<std::size_t>(leaf)].label);
  return out;
}

// A text as users write it, the leaves it names, whether it is rooted, and
// the text the writer makes of it (written by hand from the rules).
struct read_case {
  const char* name;
  std::string text;
  std::vector<std::string> leaves;
  bool rooted;
  std::string written;
};
// Lets gtest name a failing row by its name field instead of printing its bytes.
void PrintTo(const read_case& c, std::ostream* out) { *out << c.name; }

class newick_reads : public testing::TestWithParam<read_case> {};

// The true argument writes branch lengths; with false they are left out, as the length test below
// shows.
TEST_P(newick_reads, leaves_rooting_and_text_written_back) {
  const read_case& c = GetParam();
  const auto reading = read_newick(c.text);
  ASSERT_FALSE(reading.failed) << morvel::tree::newick_error_text(reading.error);
  EXPECT_EQ(leaf_labels(reading.tree), c.leaves);
  EXPECT_EQ(reading.rooted, c.rooted);
  const std::string written = write_newick(reading.tree, true);
  EXPECT_EQ(written, c.written);
  // What the writer makes reads back to itself.
  const auto again = read_newick(written);
  ASSERT_FALSE(again.failed) << morvel::tree::newick_error_text(again.error);
  EXPECT_EQ(write_newick(again.tree, true), written);
}

// Rootedness, as the rows fix it: a root with three children reads as unrooted and one with two as
// rooted, unless [&U] or [&r] states otherwise; a single leaf counts as rooted. Comments and the
// [&...] prefix are dropped, and quotes stay only where the label needs them. The last argument
// names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    dialects, newick_reads,
    testing::Values(
        read_case{"basal_trifurcation_is_unrooted",
                  "(A,B,(C,D));",
                  {"A", "B", "C", "D"},
                  false,
                  "(A,B,(C,D));\n"},
        read_case{"binary_root_is_rooted",
                  "((A,B),(C,D));",
                  {"A", "B", "C", "D"},
                  true,
                  "((A,B),(C,D));\n"},
        read_case{"stated_unrooted", "[&U]((A,B),C);", {"A", "B", "C"}, false, "((A,B),C);\n"},
        read_case{"stated_rooted_lower_case", "[&r] (A,B,C);", {"A", "B", "C"}, true, "(A,B,C);\n"},
        read_case{"lengths_in_exponent_form",
                  "(A:1e-3,B:2.5E2,C:-0.5)r;",
                  {"A", "B", "C"},
                  false,
                  "(A:0.001,B:250,C:-0.5)r;\n"},
        read_case{"quoted_labels_with_blanks_and_doubled_quotes",
                  "('Homo sapiens':0.1,'O''Brien''s frog':0.2);",
                  {"Homo sapiens", "O'Brien's frog"},
                  true,
                  "('Homo sapiens':0.1,'O''Brien''s frog':0.2);\n"},
        read_case{"double_quotes",
                  "(\"a b\",\"say \"\"hi\"\"\");",
                  {"a b", "say \"hi\""},
                  true,
                  "('a b','say \"hi\"');\n"},
        read_case{"underscores_are_kept",
                  "(Homo_sapiens,Mus_musculus);",
                  {"Homo_sapiens", "Mus_musculus"},
                  true,
                  "(Homo_sapiens,Mus_musculus);\n"},
        read_case{"comments_everywhere",
                  "[tree 1](A[&&NHX:S=x]:0.1,B:0.2[100])x[the root];",
                  {"A", "B"},
                  true,
                  "(A:0.1,B:0.2)x;\n"},
        read_case{"internal_labels_and_support",
                  "((A,B)0.95:0.1,(C,D)Mammalia:0.2)'all';",
                  {"A", "B", "C", "D"},
                  true,
                  "((A,B)0.95:0.1,(C,D)Mammalia:0.2)all;\n"},
        read_case{"blanks_and_line_ends",
                  "  (\tA ,\n B : 1 ,\r\n C\n) ;\n\n  \r\n",
                  {"A", "B", "C"},
                  false,
                  "(A,B:1,C);\n"},
        read_case{"multifurcation_below_the_root",
                  "((A,B,C,D),E);",
                  {"A", "B", "C", "D", "E"},
                  true,
                  "((A,B,C,D),E);\n"},
        read_case{"node_with_one_child", "((A)x,B);", {"A", "B"}, true, "((A)x,B);\n"},
        read_case{"single_leaf", "A;", {"A"}, true, "A;\n"}),
    [](const testing::TestParamInfo<read_case>& row) { return std::string(row.param.name); });

// A faulty text and where and why it fails.
struct fault_case {
  const char* name;
  std::string text;
  int line;
  int column;
  std::string message;
};
void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class newick_faults : public testing::TestWithParam<fault_case> {};

TEST_P(newick_faults, give_line_column_and_reason) {
  const fault_case& c = GetParam();
  const auto reading = read_newick(c.text);
  ASSERT_TRUE(reading.failed);
  EXPECT_EQ(reading.error.line, c.line);
  EXPECT_EQ(reading.error.column, c.column);
  EXPECT_EQ(reading.error.message, c.message);
  EXPECT_TRUE(reading.tree.nodes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    texts, newick_faults,
    testing::Values(
        fault_case{"missing_semicolon", "(A,B)", 1, 6, "expected ';' at the end of the tree"},
        fault_case{"missing_semicolon_before_line_end", "(A,B)\n", 2, 1,
                   "expected ';' at the end of the tree"},
        fault_case{"unclosed_parenthesis", "(A,B", 1, 5,
                   "a '(' is never closed, and the tree has no ';'"},
        fault_case{"unclosed_before_semicolon", "((A,B);", 1, 7,
                   "a '(' is never closed before the ';'"},
        fault_case{"extra_closing", "(A,B));", 1, 6, "a ')' without its '('"},
        fault_case{"empty_leaf", "(A,,B);", 1, 4, "a leaf without a name"},
        fault_case{"empty_parentheses", "();", 1, 2, "a leaf without a name"},
        fault_case{"length_not_a_number", "(A:x,B);", 1, 4,
                   "the branch length 'x' is not a number"},
        fault_case{"length_missing", "(A\n,B:);", 2, 4, "a branch length is missing after ':'"},
        fault_case{"unclosed_quote", "(A,'B);", 1, 4, "a quoted label is never closed"},
        fault_case{"unclosed_comment", "(A,B)[oops;", 1, 6, "a comment '[' is never closed by ']'"},
        fault_case{"second_tree", "(A,B);\n(C,D);", 2, 1, "text after the ';' that ends the tree"},
        fault_case{"blank_inside_a_label", "(A B,C);", 1, 4, "unexpected 'B'"},
        fault_case{"empty_text", " \n", 2, 1, "the text holds no tree"},
        fault_case{"comma_after_the_root", "(A,B),C;", 1, 6, "a ',' outside the parentheses"}),
    [](const testing::TestParamInfo<fault_case>& row) { return std::string(row.param.name); });

// Plain labels, underscores and "1.5" are written bare; blanks, tabs, ':', parentheses, ',', ';',
// brackets, quotes and the empty label get single quotes, with an inner quote doubled as in
// 'O''B'.
TEST(newick_label, quotes_only_what_would_not_read_back) {
  const std::vector<std::pair<std::string, std::string>> rows{{"A", "A"},
                                                              {"Homo_sapiens", "Homo_sapiens"},
                                                              {"a b", "'a b'"},
                                                              {"O'B", "'O''B'"},
                                                              {"", "''"},
                                                              {"x:y", "'x:y'"},
                                                              {"(x)", "'(x)'"},
                                                              {"a,b", "'a,b'"},
                                                              {"c;", "'c;'"},
                                                              {"[c]", "'[c]'"},
                                                              {"tab\there", "'tab\there'"},
                                                              {"1.5", "1.5"}};
  for (const auto& [label, written] : rows) {
    EXPECT_EQ(newick_label(label), written) << label;
    // The empty label cannot be read back as a leaf, since a leaf without a name is a fault.
    if (label.empty()) continue;  // a leaf must have a name
    // As a leaf, the written label reads back to the label.
    const auto reading = read_newick("(" + newick_label(label) + ",z);");
    ASSERT_FALSE(reading.failed) << label;
    EXPECT_EQ(leaf_labels(reading.tree).front(), label);
  }
}

TEST(newick_writer, lengths_read_back_to_the_same_number) {
  // 1/3 and 2e-300 need every significant digit and 1e21 is large, so exact equality with the
  // read-back value means the writer prints enough digits to recover the same double.
  for (double length : {0.1, 1.0 / 3, 2e-300, 123456789.125, 0.0, -7.25, 1e21}) {
    phylo_tree tree;
    // The parent -1 makes this node the root; the root gets index 0 and A index 1, which is why
    // nodes[1] is checked below.
    const int root = tree.add_node(-1, "");
    for (const char* name : {"A", "B"}) {
      const int leaf = tree.add_node(root, name);
      tree.nodes[static_cast<std::size_t>(leaf)].length = length;
      tree.nodes[static_cast<std::size_t>(leaf)].has_length = true;
    }
    const auto reading = read_newick(write_newick(tree, true));
    ASSERT_FALSE(reading.failed);
    EXPECT_EQ(reading.tree.nodes[1].length, length);
    EXPECT_EQ(write_newick(tree, false), "(A,B);\n");
  }
}

TEST(newick_reader, a_deep_caterpillar_needs_no_deep_recursion) {
  // The text nests 100000 levels, "(x0,(x1,...(x99999,end)...));", giving 100001 leaves; since no
  // label needs quotes and there are no lengths, writing it must reproduce the input plus a line
  // end.
  const int depth = 100000;
  std::string text;
  for (int level = 0; level < depth; ++level) text += "(x" + std::to_string(level) + ",";
  text += "end";
  text += std::string(depth, ')') + ";";
  const auto reading = read_newick(text);
  ASSERT_FALSE(reading.failed) << morvel::tree::newick_error_text(reading.error);
  EXPECT_EQ(reading.tree.leaves_below(reading.tree.root).size(),
            static_cast<std::size_t>(depth + 1));
  EXPECT_EQ(write_newick(reading.tree, false), text + "\n");
}

// Where (line, column) the text ends: the last place a fault may be named.
std::pair<int, int> end_of(const std::string& text) {
  // Each '\n' starts a new line at column 1 and every other character moves the column on by one,
  // so "(A,B)" ends at (1, 6) and "(A,B)\n" at (2, 1), the same places the fault table names.
  int line = 1, column = 1;
  for (char c : text) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

TEST(newick_reader, damaged_texts_fail_at_a_place_in_them_or_read_back) {
  // The sample combines a rooting prefix, a quoted label with a blank, an exponent length, an
  // internal label, a comment, a support value and a line break, so random edits reach many reader
  // paths.
  const std::string sample = "[&R] ((a:1,'b c':2e-1)x:3,\n(d,e)[note]0.9:4,f);\n";
  morvel::tree::random_source random(99);
  const std::string alphabet = "(),:;[]' \"\nab1.e-";
  for (int run = 0; run < 5000; ++run) {
    std::string text = sample;
    // Between one and three edits per run, each deleting, inserting or replacing one character
    // from an alphabet of Newick punctuation and a few label and number characters; the fixed seed
    // 99 makes every run repeatable.
    for (int edit = 0, edits = 1 + static_cast<int>(random.below(3)); edit < edits; ++edit) {
      const std::size_t at = random.below(text.size());
      switch (random.below(3)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, alphabet[random.below(alphabet.size())]);
          break;
        default:
          text[at] = alphabet[random.below(alphabet.size())];
      }
    }
    const auto reading = read_newick(text);
    // Either outcome is accepted: a failure must name a place no later than the end of the damaged
    // text and give a message, and a success must write a text that reads back and writes to
    // itself.
    if (reading.failed) {
      const auto [last_line, last_column] = end_of(text);
      EXPECT_GE(reading.error.line, 1) << text;
      EXPECT_TRUE(reading.error.line < last_line ||
                  (reading.error.line == last_line && reading.error.column <= last_column))
          << text;
      EXPECT_FALSE(reading.error.message.empty());
    } else {
      const std::string written = write_newick(reading.tree, true);
      const auto again = read_newick(written);
      ASSERT_FALSE(again.failed) << text;
      EXPECT_EQ(write_newick(again.tree, true), written) << text;
    }
  }
}

// The error text is "line L, column C: " followed by the message.
TEST(newick_error_text, names_line_and_column) {
  EXPECT_EQ(morvel::tree::newick_error_text({3, 14, "a leaf without a name"}),
            "line 3, column 14: a leaf without a name");
}

}  // namespace
