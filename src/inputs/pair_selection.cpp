#include "inputs/pair_selection.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "text/message_quote.h"
#include "io.h"

namespace morvel::inputs {

namespace {
// Every position of each name: names may repeat in a file.
std::unordered_map<std::string, std::vector<unsigned int>> positions_of(
    const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::vector<unsigned int>> at;
  for (unsigned int k = 0; k < names.size(); ++k) at[names[k]].push_back(k);
  return at;
}
}  // namespace

bool only_pairs(const std::vector<std::string>& names, const std::vector<std::string>& only,
                const std::string& file, pair_list& pairs, std::string& error) {
  const auto at = positions_of(names);
  std::vector<char> queried(names.size(), 0);
  for (const std::string& q : only) {
    const auto found = at.find(q);
    if (found == at.end()) {
      error = "morvel: --only: no genome is named " + model::quoted_for_message(q) + " in " + file;
      return false;
    }
    for (unsigned int k : found->second) queried[k] = 1;
  }
  std::vector<unsigned int> queried_at;
  for (unsigned int k = 0; k < names.size(); ++k)
    if (queried[k] != 0) queried_at.push_back(k);
  // Only the pairs that are chosen are visited: a few genomes against a
  // hundred thousand cost as many steps as they have pairs, not n * n.
  pairs.clear();
  const unsigned int n = static_cast<unsigned int>(names.size());
  for (unsigned int i = 0; i < n; ++i) {
    if (queried[i] != 0) {
      for (unsigned int j = 0; j < n; ++j)
        if (j != i) pairs.emplace_back(i, j);
    } else {
      for (unsigned int j : queried_at) pairs.emplace_back(i, j);
    }
  }
  return true;
}

namespace {
// A fault of a line of a pair list, carried out of the line's reader to
// listed_pairs, which returns its message.
struct list_fault {
  std::string message;
};
}  // namespace

namespace {
// The lines of a pair list, ended as the gene-order reader ends its lines:
// at a LF, a CR, or a CR followed by a LF (one line end), and bounded by the
// same limit, so that an endless line (/dev/zero) cannot take all memory.
class list_lines {
 public:
  enum class outcome { line, end, too_long, failed };

  explicit list_lines(const std::string& path)
      : file_(std::fopen(path.c_str(), "rb"), &std::fclose), buffer_(1 << 16) {}
  bool opened() const { return file_ != nullptr; }

  // The next line, without its line end, in `line`.
  outcome next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_ && !refill())
        return std::ferror(file_.get()) ? outcome::failed : any ? outcome::line : outcome::end;
      if (after_cr_) {  // the LF of a CR LF, perhaps in the next block
        after_cr_ = false;
        if (buffer_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      any = true;
      std::size_t stop = pos_;
      while (stop < len_ && buffer_[stop] != '\n' && buffer_[stop] != '\r') ++stop;
      if (stop - pos_ > limits_.max_line_bytes - line.size()) return outcome::too_long;
      line.append(buffer_.data() + pos_, stop - pos_);
      pos_ = stop;
      if (stop == len_) continue;
      after_cr_ = buffer_[stop] == '\r';
      ++pos_;
      return outcome::line;
    }
  }
  std::size_t limit() const { return limits_.max_line_bytes; }

 private:
  bool refill() {
    pos_ = 0;
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    return len_ > 0;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  model::reader_limits limits_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  bool after_cr_ = false;
};

// Reads the pairs of an open list; every fault ends the program.
class pair_list_reader {
 public:
  pair_list_reader(const std::vector<std::string>& names, const std::string& path)
      : at_(positions_of(names)), path_(path) {}

  // One line of the list (line `number`, 1-based) into `pairs`.
  void take(std::string_view text, unsigned long number, pair_list& pairs) {
    // A byte-order mark that an editor put before the first line.
    if (number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t tab = text.find('\t');
    // A comment holds no tab: a line that lists a genome whose name begins
    // with '#' is a pair.
    if (text.empty() || (text[0] == '#' && tab == std::string_view::npos)) return;
    if (tab == std::string_view::npos || text.find('\t', tab + 1) != std::string_view::npos)
      fault(number, "expected two genome names separated by one tab");
    const unsigned int i = genome(number, text.substr(0, tab));
    const unsigned int j = genome(number, text.substr(tab + 1));
    if (i == j) fault(number, "a genome is paired with itself");
    pairs.emplace_back(i, j);
  }

  [[noreturn]] void fault(unsigned long number, const std::string& what) const {
    throw list_fault{"morvel: --pairs " + path_ + " line " + std::to_string(number) + ": " + what};
  }

 private:
  unsigned int genome(unsigned long number, std::string_view name) const {
    const auto found = at_.find(std::string(name));
    if (found == at_.end())
      fault(number, "no genome is named " + model::quoted_for_message(name) +
                        (name.substr(0, 1) == "#" ? " (a line with a tab lists a pair, also when "
                                                    "it begins with '#'; a comment holds no tab)"
                                                  : ""));
    if (found->second.size() > 1)
      fault(number, "the name " + model::quoted_for_message(name) + " is carried by " +
                        std::to_string(found->second.size()) + " genomes");
    return found->second.front();
  }

  std::unordered_map<std::string, std::vector<unsigned int>> at_;
  const std::string& path_;
};
}  // namespace

bool listed_pairs(const std::vector<std::string>& names, const std::string& path, pair_list& pairs,
                  std::string& error) {
  list_lines lines(path);
  const std::string unreadable = "morvel: --pairs: cannot read " + path;
  if (!lines.opened()) {
    error = unreadable;
    return false;
  }
  pair_list_reader reader(names, path);
  pairs.clear();
  std::string text;
  for (unsigned long number = 1;; ++number) {
    switch (lines.next(text)) {
      case list_lines::outcome::line:
        try {
          reader.take(text, number, pairs);
        } catch (const list_fault& fault) {
          error = fault.message;
          return false;
        }
        continue;
      case list_lines::outcome::end:
        return true;
      case list_lines::outcome::too_long:
        // The gene-order reader's words for the same fault.
        error = "morvel: " + path + ": line " + std::to_string(number) +
                " is longer than the limit of " + std::to_string(lines.limit()) + " bytes";
        return false;
      case list_lines::outcome::failed:
        error = unreadable;
        return false;
    }
  }
}

}  // namespace morvel::inputs
