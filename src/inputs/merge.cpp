#include "inputs/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "text/message_quote.h"
#include "io.h"
#include "morvel_lib.h"
#include "scenario/search_level.h"

namespace morvel::inputs {

const std::string& table_header() {
  static const std::string header =
      model::lengths_header().substr(0, model::lengths_header().rfind('\t'));
  return header;
}

namespace {

// The table --lengths writes, with the lower bounds a part written before
// them lacks.
const std::string& bounded_header() { return model::lengths_header(); }

constexpr char message_start[] = "morvel: --merge: ";

// The columns of a table file, in order; those from the third on hold counts.
const std::vector<std::string>& table_columns() { return model::lengths_columns(); }
const std::size_t bounded_table_fields = model::lengths_columns().size();
const std::size_t table_fields = bounded_table_fields - 1;
constexpr std::size_t distance_fields = 3;

// Lines of a file through one buffer and read(2): millions of short lines
// are read several times faster than with std::getline, and a pipe works as
// well as a file. A line is held whole, so it is bounded as the gene-order
// reader bounds its lines: an endless one (/dev/zero) ends the reading at
// the limit instead of taking all memory. A UTF-8 byte-order mark at the
// start of the file (an editor's) is skipped.
class line_reader {
 public:
  line_reader(const std::string& path, std::size_t max_line)
      : max_line_(max_line), buffer_(std::min(std::size_t{1} << 20, max_line + 1)) {
    do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) error_ = errno;
  }
  ~line_reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  // errno of a failed open or read; 0 while all is well.
  int error() const { return error_; }
  // Whether the reading stopped at a line longer than the limit.
  bool too_long() const { return too_long_; }

  // The next line, without its '\n'; `complete` is false for a last line
  // that has none. Returns false at the end of the file, on a read error
  // and at a line longer than the limit. The line stays valid until the
  // next call.
  bool next(std::string_view& line, bool& complete) {
    if (!started_ && !skip_byte_order_mark()) return false;
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const void* nl = std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_);
      if (nl != nullptr &&
          static_cast<const char*>(nl) - start <= static_cast<std::ptrdiff_t>(max_line_)) {
        const char* stop = static_cast<const char*>(nl);
        line = std::string_view(start, static_cast<std::size_t>(stop - start));
        begin_ = scanned_ = static_cast<std::size_t>(stop - buffer_.data()) + 1;
        complete = true;
        return true;
      }
      scanned_ = end_;
      if (end_ - begin_ > max_line_) {
        too_long_ = true;
        return false;
      }
      if (at_end_) {
        if (begin_ == end_) return false;
        line = std::string_view(start, end_ - begin_);
        begin_ = scanned_ = end_;
        complete = false;
        return true;
      }
      if (!fill()) return false;
    }
  }

 private:
  bool skip_byte_order_mark() {
    started_ = true;
    while (end_ < 3 && !at_end_)
      if (!fill()) return false;
    if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = scanned_ = 3;
    return true;
  }

  // Keeps the unfinished line at the front of the buffer (growing it, up to
  // one byte past the limit, for a line longer than the buffer) and reads
  // behind it.
  bool fill() {
    if (fd_ < 0) return false;
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    scanned_ -= begin_;
    begin_ = 0;
    end_ = kept;
    if (end_ == buffer_.size())
      buffer_.resize(std::max(buffer_.size(), std::min(buffer_.size() * 2, max_line_ + 1)));
    ssize_t got;
    do got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  int fd_ = -1;
  int error_ = 0;
  bool at_end_ = false;
  bool started_ = false;
  bool too_long_ = false;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;    // start of the next line
  std::size_t scanned_ = 0;  // no '\n' in [begin_, scanned_)
  std::size_t end_ = 0;      // end of the bytes read
};

std::string quoted(std::string_view text) { return model::quoted_for_message(text); }

std::string pair_text(std::string_view a, std::string_view b) {
  return quoted(a) + " -> " + quoted(b);
}

// Digits only, within unsigned int, as the distance mode writes them: no
// sign, no leading zero ("007" is no length this tool wrote).
bool whole_number(std::string_view text, unsigned int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && (text[0] != '0' || text.size() == 1);
}

void split_tabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return;
    line.remove_prefix(tab + 1);
  }
}

// Undoes the table's escapes of a name into `out`. Returns false, with
// `bad` set to the offending escape, for any other backslash sequence.
bool unescape(std::string_view field, std::string& out, std::string& bad) {
  out.clear();
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (field[k] != '\\') {
      out += field[k];
      continue;
    }
    if (k + 1 == field.size()) {
      bad = "\\";
      return false;
    }
    switch (field[++k]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        bad = std::string("\\") + field[k];
        return false;
    }
  }
  return true;
}

// The ordered pairs (i, j), i != j, of n genomes in loop order.
class pair_cursor {
 public:
  explicit pair_cursor(std::size_t n) : n_(n), i_(n < 2 ? n : 0), j_(1) {}
  bool done() const { return i_ >= n_; }
  std::size_t i() const { return i_; }
  std::size_t j() const { return j_; }
  void advance() {
    if (++j_ == i_) ++j_;
    if (j_ >= n_) {
      ++i_;
      j_ = 0;
    }
  }
  std::uint64_t total() const { return n_ < 2 ? 0 : std::uint64_t{n_} * (n_ - 1); }
  // Position of the pair (a, b), a != b, counted from 0 in loop order.
  std::uint64_t position(std::size_t a, std::size_t b) const {
    return std::uint64_t{a} * (n_ - 1) + (b < a ? b : b - 1);
  }
  std::uint64_t position() const { return done() ? total() : position(i_, j_); }

 private:
  std::size_t n_, i_, j_;
};

class merger {
 public:
  merger(const std::vector<std::string>& names, std::vector<unsigned int>& lengths)
      : names_(names),
        lengths_(lengths),
        cursor_(names.size()),
        longest_line_(longest_part_line(names)) {
    lengths_.assign(names.size() * names.size(), 0);
  }

  // Reads one file; on a fault sets `error` and returns false, and so on a
  // stop request, with `error` empty. Notes where the file's pairs stand.
  bool read_file(const std::string& path, const merge_settings& settings,
                 std::vector<merge_part>& parts, std::string& error) {
    // No line of a part is longer than its names and numbers make it: a
    // longer one (an endless line, another file) is refused at once, and
    // never fills memory.
    const std::size_t limit = std::min(settings.max_line_bytes, longest_line_);
    line_reader reader(path, limit);
    std::string_view line;
    bool complete = true;
    unsigned long long number = 0;
    bool table = false;
    std::string problem;
    parts.push_back({path, cursor_.position(), 0, 1});
    while (reader.next(line, complete)) {
      ++number;
      if (settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed)) {
        error.clear();
        return false;
      }
      if (!complete) {
        problem =
            expectation() + ", found a last line without its line end (is the file cut short?)";
      } else if (number == 1 && (line == table_header() || line == bounded_header())) {
        table = true;
        parts.back().first_line = 2;
        fields_wanted_ = line == table_header() ? table_fields : bounded_table_fields;
        continue;
      } else if (cursor_.done()) {
        problem = surplus(line);
      } else if (table ? table_line(line, problem) : distance_line(line, problem)) {
        cursor_.advance();
        ++parts.back().count;
        continue;
      }
      error = message_start + path + " line " + std::to_string(number) + ": " + problem;
      return false;
    }
    if (reader.too_long() && limit < settings.max_line_bytes) {
      error = message_start + path + " line " + std::to_string(number + 1) +
              ": the line is longer than any line of a part can be (" + std::to_string(limit) +
              " bytes: two genome names of the gene-order file and the numbers of a pair)";
      return false;
    }
    if (reader.too_long()) {
      // The gene-order reader's words for the same fault.
      error = "morvel: " + path + ": line " + std::to_string(number + 1) +
              " is longer than the limit of " + std::to_string(settings.max_line_bytes) + " bytes";
      return false;
    }
    if (reader.error() != 0) {
      error =
          message_start + std::string("cannot read ") + path + ": " + std::strerror(reader.error());
      return false;
    }
    return true;
  }

  // After the last file (`last`, empty when none was given): every pair must
  // have been read.
  bool finish(const std::string& last, std::string& error) const {
    if (cursor_.done()) return true;
    const std::uint64_t more = cursor_.total() - cursor_.position() - 1;
    error = message_start + std::string("the pair ") +
            pair_text(names_[cursor_.i()], names_[cursor_.j()]) +
            (more == 0 ? " is missing" : " and " + std::to_string(more) + " more are missing") +
            (last.empty() ? std::string(": no file was given") : " after the last file, " + last);
    return false;
  }

 private:
  std::string expectation() const {
    if (cursor_.done())
      return "expected no more pairs (all " + std::to_string(cursor_.total()) + " are there)";
    return "expected the pair " + pair_text(names_[cursor_.i()], names_[cursor_.j()]);
  }

  std::string surplus(std::string_view line) {
    split_tabs(line, fields_);
    return expectation() + ", found " +
           (fields_.size() >= 2 ? pair_text(fields_[0], fields_[1]) : quoted(line));
  }

  void store(unsigned int length) { lengths_[cursor_.i() * names_.size() + cursor_.j()] = length; }

  // The fast path: the expected names and their tabs open the line, so a
  // name holding a tab is read right too.
  bool distance_line(std::string_view line, std::string& problem) {
    const std::string& a = names_[cursor_.i()];
    const std::string& b = names_[cursor_.j()];
    const std::size_t head = a.size() + b.size() + 2;
    if (line.size() >= head && line.compare(0, a.size(), a) == 0 && line[a.size()] == '\t' &&
        line.compare(a.size() + 1, b.size(), b) == 0 && line[head - 1] == '\t') {
      const std::string_view digits = line.substr(head);
      unsigned int length = 0;
      if (!whole_number(digits, length)) {
        problem = not_a_number("length", digits);
        return false;
      }
      store(length);
      return true;
    }
    split_tabs(line, fields_);
    if (line.empty())
      problem = expectation() + ", found an empty line";
    else if (line.find(" --> ") != std::string_view::npos ||
             line.find(" = ") != std::string_view::npos)
      problem = expectation() + ", found " + quoted(line) +
                " (scenario blocks? --merge reads the output of -d or a --lengths file)";
    else if (fields_.size() != distance_fields)
      problem = wrong_field_count(distance_fields);
    else
      problem = mismatch(fields_[0], fields_[1]);
    return false;
  }

  bool table_line(std::string_view line, std::string& problem) {
    split_tabs(line, fields_);
    if (fields_.size() != fields_wanted_) {
      problem = wrong_field_count(fields_wanted_);
      return false;
    }
    std::string_view pair[2];
    for (std::size_t k = 0; k < 2; ++k) {
      pair[k] = fields_[k];
      if (fields_[k].find('\\') == std::string_view::npos) continue;
      std::string bad;
      if (!unescape(fields_[k], unescaped_[k], bad)) {
        problem = expectation() + ", found the unknown escape " + quoted(bad) + " in " +
                  quoted(fields_[k]) + " (known: \\t \\n \\r \\\\)";
        return false;
      }
      pair[k] = unescaped_[k];
    }
    if (pair[0] != names_[cursor_.i()] || pair[1] != names_[cursor_.j()]) {
      problem = mismatch(pair[0], pair[1]);
      return false;
    }
    unsigned int length = 0;
    for (std::size_t k = 2; k < fields_wanted_; ++k) {
      unsigned int count = 0;
      if (!whole_number(fields_[k], count)) {
        problem = not_a_number(table_columns()[k].c_str(), fields_[k]);
        return false;
      }
      if (k == 2) length = count;
    }
    store(length);
    return true;
  }

  std::string wrong_field_count(std::size_t wanted) const {
    return expectation() + " as " + std::to_string(wanted) + " tab-separated fields, found " +
           std::to_string(fields_.size());
  }

  std::string not_a_number(const char* column, std::string_view text) const {
    return expectation() + " with a whole number in the field " + column + ", found " +
           quoted(text);
  }

  std::string mismatch(std::string_view a, std::string_view b) {
    return expectation() + ", found " + pair_text(a, b) + hint(a, b);
  }

  // Why a pair other than the expected one may stand here, when the names
  // tell: a foreign name, or a pair that the loop has passed already (a file
  // given twice, or files out of order) or not reached yet (a missing file).
  std::string hint(std::string_view a, std::string_view b) {
    if (positions_.empty())
      for (std::size_t k = 0; k < names_.size(); ++k) positions_[names_[k]].push_back(k);
    const auto pa = positions_.find(a), pb = positions_.find(b);
    for (const auto& [name, found] : {std::pair(a, pa), std::pair(b, pb)})
      if (found == positions_.end())
        return " (" + quoted(name) + " is not a genome of the gene-order file)";
    std::uint64_t first = UINT64_MAX, last = 0;
    for (const std::size_t i : pa->second)
      for (const std::size_t j : pb->second)
        if (i != j) {
          const std::uint64_t p = cursor_.position(i, j);
          if (p < first) first = p;
          if (p > last) last = p;
        }
    if (first == UINT64_MAX) return " (a genome paired with itself)";
    const std::uint64_t here = cursor_.position();
    if (last < here) return " (a pair read before: is a file given twice, or out of order?)";
    if (first > here) return " (a pair further on: is a file missing, or out of order?)";
    return "";
  }

  const std::vector<std::string>& names_;
  std::vector<unsigned int>& lengths_;
  pair_cursor cursor_;
  std::size_t longest_line_;  // of any part of these names
  std::vector<std::string_view> fields_;
  std::size_t fields_wanted_ = table_fields;  // of the table being read
  std::string unescaped_[2];
  std::unordered_map<std::string_view, std::vector<std::size_t>> positions_;
};

}  // namespace

std::size_t longest_part_line(const std::vector<std::string>& names) {
  // A count the tool writes has at most 20 digits (64 bits).
  constexpr std::size_t count_bytes = 20;
  std::size_t longest_name = 0;
  for (const std::string& name : names) longest_name = std::max(longest_name, name.size());
  // A table writes a tab, a line end or a backslash of a name as two bytes.
  const std::size_t pair_line = 2 * (2 * longest_name) + (bounded_table_fields - 2) * count_bytes +
                                (bounded_table_fields - 1);
  return std::max(pair_line, bounded_header().size());
}

bool merge_lengths(const std::vector<std::string>& files, const std::vector<std::string>& names,
                   std::vector<unsigned int>& lengths, std::string& error,
                   const merge_settings& settings, std::vector<merge_part>* parts) {
  merger m(names, lengths);
  std::vector<merge_part> read;
  for (const std::string& path : files)
    if (!m.read_file(path, settings, read, error)) return false;
  if (parts != nullptr) *parts = std::move(read);
  return m.finish(files.empty() ? std::string() : files.back(), error);
}

namespace {
// The pairs checked: evenly spread over all, and the first of every part;
// as positions in loop order, ascending, each once.
std::vector<std::uint64_t> sampled_positions(const std::vector<merge_part>& parts,
                                             std::uint64_t total, std::uint64_t wanted) {
  std::vector<std::uint64_t> at;
  if (total == 0) return at;
  const std::uint64_t step = std::max<std::uint64_t>(1, total / std::max<std::uint64_t>(1, wanted));
  for (std::uint64_t k = step / 2; k < total; k += step) at.push_back(k);
  for (const merge_part& part : parts)
    if (part.count > 0) at.push_back(part.first);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// The part that holds the pair at `position`, and the pair's line there.
std::string where(const std::vector<merge_part>& parts, std::uint64_t position) {
  for (const merge_part& part : parts)
    if (position >= part.first && position < part.first + part.count)
      return part.path + " line " + std::to_string(part.first_line + (position - part.first));
  return "the parts";
}
}  // namespace

bool check_merged_sample(const std::vector<merge_part>& parts, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names,
                         const std::vector<unsigned int>& lengths, const sample_check& check,
                         std::string& error) {
  const std::size_t n = genomes.size();
  const pair_cursor cursor(n);
  model::step_counter counter;
  scenario::level_search search(check.level);
  for (const std::uint64_t position : sampled_positions(parts, cursor.total(), check.pairs)) {
    const std::size_t i = static_cast<std::size_t>(position / (n - 1));
    std::size_t j = static_cast<std::size_t>(position % (n - 1));
    if (j >= i) ++j;
    counter.set_first(genomes[i]);
    const unsigned int length = search.length(genomes[i], genomes[j], counter.count(genomes[j]));
    const unsigned int merged = lengths[i * n + j];
    if (length == merged) continue;
    error = message_start + where(parts, position) + ": the pair " + pair_text(names[i], names[j]) +
            " has length " + std::to_string(merged) + " there, but " + std::to_string(length) +
            " computed from " + check.file +
            " (the parts must be computed from this gene-order "
            "file, with the same --improve and --circular as this run)";
    return false;
  }
  return true;
}

}  // namespace morvel::inputs
