// The floor of the all-pairs job: the least work any program must do that
// reads a gene-order file and writes one line for every ordered pair of
// genomes. For each pair (i, j), i != j, it relabels genome j into the
// coordinates of genome i (each gene replaced by its signed 1-based position in
// genome i), looks at every position once to count the breakpoints, and writes
// "name_i<TAB>name_j<TAB>breakpoints". The benchmarks divide morvel's time by
// this program's time on the same file.
//
// usage: floor FILE
//
// The file is read simply: lines beginning with '>' name a genome, lines
// beginning with '#' are skipped, every other line adds whitespace-separated
// gene names ('-' in front: reverse strand) to the current genome. Genes are
// numbered in order of first occurrence; nothing is checked beyond that.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct genome_file {
  std::vector<std::string> names;
  std::vector<std::vector<int>> orders;  // signed 1-based gene numbers
  int genes = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "floor: %s\n", message.c_str());
  std::exit(1);
}

std::string read_whole(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (!in) fail(std::string("cannot read ") + path);
  std::string text;
  if (std::fseek(in, 0, SEEK_END) == 0) {
    const long size = std::ftell(in);
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    std::rewind(in);
  }
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
  if (std::ferror(in)) fail(std::string("cannot read ") + path);
  std::fclose(in);
  return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Gene name -> gene number, by open addressing over a power-of-two table
// sized for the genes of the first genome: one probe and one comparison for
// most names, where a node-based map costs a chain of cache misses per gene on
// a file of a million genes.
class gene_numbers {
 public:
  explicit gene_numbers(std::size_t expected) {
    std::size_t size = 1024;
    while (size < 2 * expected) size *= 2;
    slots_.resize(size);
  }
  // The number of `name` (which must outlive the table); a new one, counted
  // from 1, when it is new.
  int number(std::string_view name) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    for (std::size_t k = home(name);; k = (k + 1) & (slots_.size() - 1)) {
      slot& s = slots_[k];
      if (s.number == 0) {
        s = slot{name.data(), static_cast<std::uint32_t>(name.size()), ++count_};
        return static_cast<int>(s.number);
      }
      if (s.size == name.size() && std::memcmp(s.text, name.data(), name.size()) == 0)
        return static_cast<int>(s.number);
    }
  }
  int count() const { return static_cast<int>(count_); }

 private:
  struct slot {
    const char* text = nullptr;
    std::uint32_t size = 0;
    std::uint32_t number = 0;  // 0: empty
  };
  std::size_t home(std::string_view name) const {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, then a final mix
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<slot> old(2 * slots_.size());
    old.swap(slots_);
    for (const slot& s : old) {
      if (s.number == 0) continue;
      std::size_t k = home(std::string_view(s.text, s.size));
      while (slots_[k].number != 0) k = (k + 1) & (slots_.size() - 1);
      slots_[k] = s;
    }
  }
  std::vector<slot> slots_;
  std::uint32_t count_ = 0;
};

// A guess at the number of genes: the tokens of the first line that is not a
// header or a comment.
std::size_t first_line_tokens(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == '>' || text[start] == '#'))
    start = std::min(text.size(), text.find('\n', start) + 1);
  const std::size_t end = std::min(text.size(), text.find('\n', start));
  return static_cast<std::size_t>(std::count(text.begin() + start, text.begin() + end, ' ')) + 1;
}

void add_genes(std::string_view line, gene_numbers& numbers, genome_file& file) {
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && is_space(line[k])) ++k;
    std::size_t end = k;
    while (end < line.size() && !is_space(line[end])) ++end;
    if (end == k) break;
    std::string_view token = line.substr(k, end - k);
    int sign = 1;
    if (token[0] == '-') {
      sign = -1;
      token.remove_prefix(1);
    }
    file.orders.back().push_back(sign * numbers.number(token));
    k = end;
  }
}

genome_file parse(const std::string& text) {
  genome_file file;
  gene_numbers numbers(first_line_tokens(text));  // its names point into `text`
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '>') {
      file.names.emplace_back(line.substr(1));
      file.orders.emplace_back();
    } else if (!line.empty() && line[0] != '#' && !file.orders.empty()) {
      add_genes(line, numbers, file);
    }
    start = end + 1;
  }
  file.genes = numbers.count();
  return file;
}

// Output collected in one large buffer and handed to fwrite when it fills.
class line_buffer {
 public:
  line_buffer() : data_(capacity) {}
  void append(const std::string& s) {
    reserve(s.size());
    std::memcpy(data_.data() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void append(char c) {
    reserve(1);
    data_[used_++] = c;
  }
  void append(unsigned int value) {
    reserve(10);
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) data_[used_++] = digits[--n];
  }
  void flush() {
    if (used_ > 0 && std::fwrite(data_.data(), 1, used_, stdout) != used_)
      fail("cannot write the output");
    used_ = 0;
  }

 private:
  static constexpr std::size_t capacity = std::size_t(1) << 22;
  void reserve(std::size_t n) {
    if (used_ + n > data_.size()) flush();
    if (n > data_.size()) data_.resize(n);
  }
  std::vector<char> data_;
  std::size_t used_ = 0;
};

// Entry g: the signed 1-based position of gene g in `order` (0: absent).
void fill_positions(const std::vector<int>& order, std::vector<int>& position) {
  std::fill(position.begin(), position.end(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    int gene = order[k];
    int at = static_cast<int>(k) + 1;
    if (gene < 0)
      position[-gene] = -at;
    else
      position[gene] = at;
  }
}

// Breakpoints of `second` relabelled by `position`, the framing 0 and n + 1
// included: one pass, one comparison per position.
unsigned int breakpoints(const std::vector<int>& second, const std::vector<int>& position) {
  unsigned int count = 0;
  int previous = 0;
  for (int gene : second) {
    int label = gene < 0 ? -position[-gene] : position[gene];
    count += label != previous + 1;
    previous = label;
  }
  count += previous != static_cast<int>(second.size());
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: floor FILE");
  const std::string text = read_whole(argv[1]);
  const genome_file file = parse(text);
  std::vector<int> position(static_cast<std::size_t>(file.genes) + 1);
  line_buffer out;
  const std::size_t count = file.orders.size();
  for (std::size_t i = 0; i < count; ++i) {
    fill_positions(file.orders[i], position);
    for (std::size_t j = 0; j < count; ++j) {
      if (j == i) continue;
      out.append(file.names[i]);
      out.append('\t');
      out.append(file.names[j]);
      out.append('\t');
      out.append(breakpoints(file.orders[j], position));
      out.append('\n');
    }
  }
  out.flush();
  if (std::fflush(stdout) == EOF) fail("cannot write the output");
  return 0;
}
