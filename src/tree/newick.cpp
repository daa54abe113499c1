#include "tree/newick.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace morvel::tree {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters that end an unquoted label (besides blanks).
bool is_delimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '\'':
    case '"':
    case ':':
    case ';':
    case ',':
      return true;
    default:
      return false;
  }
}

// A failure found while reading; carried to read_newick by an exception so
// that every small reader stays a plain function. It never leaves this file.
struct newick_fault {
  newick_error error;
};

// The reader walks the text once, keeping the line and column of its place.
// Nesting is kept on a stack of open nodes, not in recursion, so that a deep
// tree (a long caterpillar) needs no deep call stack.
class newick_reader {
 public:
  explicit newick_reader(const std::string& text) : text_(text) {}

  newick_reading read() {
    newick_reading out;
    skip_blanks_and_comments(&out);
    if (at_end()) fail("the text holds no tree");
    read_nodes(out.tree);
    skip_blanks_and_comments(nullptr);
    if (!at_end()) fail("text after the ';' that ends the tree");
    if (!stated_root_)
      out.rooted = out.tree.nodes[static_cast<std::size_t>(out.tree.root)].children.size() != 3;
    else
      out.rooted = rooted_;
    return out;
  }

 private:
  [[noreturn]] void fail(std::string message) const {
    throw newick_fault{newick_error{line_, column_, std::move(message)}};
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  // Skips blanks and [ ] comments; a [&R] or [&U] before the tree (when
  // `before_tree` is given) states whether it is rooted.
  void skip_blanks_and_comments(newick_reading* before_tree) {
    while (!at_end()) {
      if (is_blank(peek())) {
        advance();
      } else if (peek() == '[') {
        read_comment(before_tree != nullptr);
      } else {
        return;
      }
    }
  }
  void skip() { skip_blanks_and_comments(nullptr); }

  void read_comment(bool may_state_root) {
    const int line = line_, column = column_;
    advance();
    std::string body;
    while (!at_end() && peek() != ']') {
      body += peek();
      advance();
    }
    if (at_end())
      throw newick_fault{newick_error{line, column, "a comment '[' is never closed by ']'"}};
    advance();
    if (may_state_root && body.size() == 2 && body[0] == '&') {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(body[1])));
      if (c == 'R' || c == 'U') {
        stated_root_ = true;
        rooted_ = c == 'R';
      }
    }
  }

  // A quoted or unquoted label; empty when none stands here.
  std::string read_label() {
    skip();
    if (at_end()) return {};
    if (peek() == '\'' || peek() == '"') return read_quoted();
    std::string label;
    while (!at_end() && !is_blank(peek()) && !is_delimiter(peek())) {
      label += peek();
      advance();
    }
    return label;
  }

  std::string read_quoted() {
    const char quote = peek();
    const int line = line_, column = column_;
    advance();
    std::string label;
    for (;;) {
      if (at_end())
        throw newick_fault{newick_error{line, column, "a quoted label is never closed"}};
      const char c = peek();
      advance();
      if (c != quote) {
        label += c;
      } else if (!at_end() && peek() == quote) {
        label += quote;  // a doubled quote stands for one
        advance();
      } else {
        return label;
      }
    }
  }

  // An optional ":length" after a node.
  void read_length(tree_node& node) {
    skip();
    if (at_end() || peek() != ':') return;
    advance();
    skip();
    const int line = line_, column = column_;
    std::string number;
    while (!at_end() && !is_blank(peek()) && !is_delimiter(peek())) {
      number += peek();
      advance();
    }
    if (number.empty())
      throw newick_fault{newick_error{line, column, "a branch length is missing after ':'"}};
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || errno == ERANGE || value != value)
      throw newick_fault{
          newick_error{line, column, "the branch length '" + number + "' is not a number"}};
    node.length = value;
    node.has_length = true;
  }

  // Reads the nodes up to and including the ';' that ends the tree.
  void read_nodes(phylo_tree& tree) {
    std::vector<int> open;  // the internal nodes whose ')' is still to come
    for (;;) {
      // A subtree: '(' opens an internal node, anything else is a leaf.
      skip();
      if (at_end()) fail("the tree ends before its ';'");
      const int parent = open.empty() ? -1 : open.back();
      if (peek() == '(') {
        open.push_back(tree.add_node(parent, ""));
        advance();
        continue;
      }
      const int line = line_, column = column_;
      std::string label = read_label();
      if (label.empty()) {
        if (!at_end() && (peek() == ',' || peek() == ')'))
          throw newick_fault{newick_error{line, column, "a leaf without a name"}};
        fail(at_end() ? "the tree ends before its ';'"
                      : std::string("unexpected '") + peek() + "'");
      }
      const int leaf = tree.add_node(parent, std::move(label));
      read_length(tree.nodes[static_cast<std::size_t>(leaf)]);
      // After a subtree: ',' starts a sibling, ')' closes the parent, ';' ends.
      for (;;) {
        skip();
        if (at_end())
          fail(open.empty() ? "expected ';' at the end of the tree"
                            : "a '(' is never closed, and the tree has no ';'");
        const char c = peek();
        if (c == ',') {
          if (open.empty()) fail("a ',' outside the parentheses");
          advance();
          break;
        }
        if (c == ')') {
          if (open.empty()) fail("a ')' without its '('");
          const int node = open.back();
          open.pop_back();
          advance();
          tree.nodes[static_cast<std::size_t>(node)].label = read_label();
          read_length(tree.nodes[static_cast<std::size_t>(node)]);
          continue;
        }
        if (c == ';') {
          if (!open.empty()) fail("a '(' is never closed before the ';'");
          advance();
          return;
        }
        fail(std::string("unexpected '") + c + "'");
      }
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool stated_root_ = false;
  bool rooted_ = false;
};

// The shortest "%.Ng" that reads back to `value`.
std::string length_text(double value) {
  char buffer[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

}  // namespace

newick_reading read_newick(const std::string& text) {
  try {
    return newick_reader(text).read();
  } catch (const newick_fault& fault) {
    newick_reading out;
    out.failed = true;
    out.error = fault.error;
    return out;
  }
}

std::string newick_label(const std::string& label) {
  bool plain = !label.empty();
  for (char c : label)
    if (is_blank(c) || is_delimiter(c)) plain = false;
  if (plain) return label;
  std::string quoted = "'";
  for (char c : label) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

std::string write_newick(const phylo_tree& tree, bool with_lengths) {
  std::string out;
  if (tree.root < 0) return ";\n";
  // Each node is entered once (writing '(' or its leaf label) and left once
  // (')' and its label); an explicit stack of (node, next child) pairs.
  std::vector<std::pair<int, std::size_t>> stack{{tree.root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const tree_node& n = tree.nodes[static_cast<std::size_t>(node)];
    if (next < n.children.size()) {
      out += next == 0 ? '(' : ',';
      const int child = n.children[next++];
      stack.emplace_back(child, 0);
      continue;
    }
    if (!n.children.empty()) out += ')';
    // An internal node without a label writes none; a leaf always has one.
    if (!n.label.empty()) out += newick_label(n.label);
    if (with_lengths && n.has_length && node != tree.root) out += ':' + length_text(n.length);
    stack.pop_back();
  }
  return out + ";\n";
}

std::string newick_error_text(const newick_error& error) {
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
         error.message;
}

}  // namespace morvel::tree
