#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>

#include "helpers.h"
#include "fatal.h"
#include "line_reader.h"

void morvel::model::cannot_read(const std::string& fname) {
  const int error_number = errno;  // before anything can change it
  const std::string message = "read_genomes: could not read: " + fname;
  if (morvel::model::fatal_trap::active()) throw unreadable_file(message, error_number);
  morvel::model::fatal(std::cerr, message);
}

void morvel::model::broken_source(const std::string& fname, std::size_t line,
                                  const std::string& what) {
  morvel::model::fatal(std::cerr,
                       "morvel: " + fname + ": line " + std::to_string(line) + ": " + what);
}

void morvel::model::line_too_long(const std::string& fname, std::size_t line, std::size_t limit) {
  morvel::model::fatal(std::cerr, "morvel: " + fname + ": line " + std::to_string(line) +
                                      " is longer than the limit of " + std::to_string(limit) +
                                      " bytes");
}

using namespace morvel::model;

namespace {

bool is_comment(char c) { return c == '#' || c == '(' || c == ']'; }

bool is_sign(char c) { return c == '-' || c == '+'; }

// Genes are numbered in order of first occurrence. Only the numbers of a
// genome are kept while reading; each name is stored once.
//
// What remains of a token after its sign names no gene when it is empty (the
// token was a sign alone) or begins with a sign itself: "+-x" would otherwise
// be a gene "-x", printed as "-x", which read back is the reverse strand of
// "x". Such a name is never in the table, so it is checked only where a new
// name would be added, and given the number 0: the common token pays nothing.
//
// Genomes of one file mostly share their gene order, so the gene that followed
// the previous token last time is tried before the hash table: on a long
// genome the table's lookups miss the cache, while the guess walks the name
// list nearly in order.
class gene_numbering {
 public:
  int number_of(std::string_view name) {
    if (guess_holds(name)) return follows(guess());
    ++misses_;
    return follows(find_or_add(name, hash(name)));
  }
  // The same, for a name whose hash is known: names looked up with their
  // table entries fetched ahead.
  int number_of(std::string_view name, std::size_t name_hash) {
    if (guess_holds(name)) return follows(guess());
    ++misses_;
    return follows(find_or_add(name, name_hash));
  }
  // How many names so far were not the guess.
  std::size_t misses() const { return misses_; }
  // How many names so far named no gene (number 0).
  std::size_t refusals() const { return refusals_; }
  static std::size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }
  // Asks for the table entry of a name that will be looked up soon: on a
  // genome of new genes every lookup lands somewhere else in a table far
  // larger than the cache.
  void fetch_ahead(std::size_t name_hash) const {
    __builtin_prefetch(slots_.data() + (name_hash & mask_));
  }
  // The second half of a lookup fetched ahead: the name that the entry
  // (fetched earlier) points to, which the lookup compares.
  void fetch_name_ahead(std::size_t name_hash) const {
    const int number = slots_[name_hash & mask_];
    if (number != 0) __builtin_prefetch(names_.data() + number);
  }
  // No gene numbered yet: the next line is all new genes, unless it repeats
  // some.
  bool empty() const { return count() == 0; }
  // Room for `tokens` more names before the first one is numbered: growing
  // the table step by step would rehash a million names twenty times, and
  // growing the name list would move them as often.
  void expect(std::size_t tokens) {
    if (count() != 0) return;
    grow_to(tokens);
    names_.reserve(tokens + 1);
    follower_.reserve(tokens + 1);
  }
  std::size_t count() const { return names_.size() - 1; }
  // Entry k is the name of gene k; entry 0 is the gene-name table's
  // placeholder, so that the list can become that table as it is.
  std::vector<std::string>& names() { return names_; }

 private:
  // Open addressing over gene numbers, keyed by the names themselves: a
  // lookup hashes the token in place, without a string of its own.
  int guess() const { return previous_ > 0 ? follower_[static_cast<std::size_t>(previous_)] : 0; }
  bool guess_holds(std::string_view name) const {
    const int g = guess();
    return g > 0 && names_[static_cast<std::size_t>(g)] == name;
  }

  int follows(int number) {
    if (previous_ > 0) follower_[static_cast<std::size_t>(previous_)] = number;
    previous_ = number;
    return number;
  }

  int find_or_add(std::string_view name, std::size_t name_hash) {
    if ((count() + 1) * 2 > slots_.size()) grow_to(count() + 1);
    std::size_t k = name_hash & mask_;
    while (slots_[k] != 0) {
      if (names_[static_cast<std::size_t>(slots_[k])] == name) return slots_[k];
      k = (k + 1) & mask_;
    }
    if (name.empty() || is_sign(name[0])) {
      ++refusals_;
      return 0;
    }
    names_.emplace_back(name);
    follower_.push_back(0);
    slots_[k] = static_cast<int>(count());
    return slots_[k];
  }

  // At least twice as many slots as names, a power of two.
  void grow_to(std::size_t names) {
    std::size_t size = 16;
    while (size < 2 * names) size *= 2;
    if (size <= slots_.size()) return;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t g = 1; g < names_.size(); ++g) {
      std::size_t k = hash(names_[g]) & mask_;
      while (slots_[k] != 0) k = (k + 1) & mask_;
      slots_[k] = static_cast<int>(g);
    }
  }

  std::vector<int> slots_;  // 0: empty; otherwise a gene number
  std::size_t mask_ = 0;
  std::vector<std::string> names_{"INVALID_GENE_0"};  // see names()
  std::vector<int> follower_{0};                      // entry k: the gene that last followed gene k
  int previous_ = 0;                                  // the gene of the previous token
  std::size_t misses_ = 0;
  std::size_t refusals_ = 0;
};

// Eight bytes at a time: a file of long genomes is mostly spaces and short
// names, and a byte loop spends most of its time on the loop itself.
constexpr std::uint64_t every_byte(unsigned char b) { return 0x0101010101010101ull * b; }

// The high bit of each byte of the result is set exactly where that byte of
// `word` is a space.
inline std::uint64_t space_bytes(std::uint64_t word) {
  const std::uint64_t x = word ^ every_byte(' ');
  return ~(((x & every_byte(0x7f)) + every_byte(0x7f)) | x | every_byte(0x7f));
}

inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::size_t count_spaces(const char* p, const char* end) {
  std::size_t spaces = 0;
  for (; end - p >= 8; p += 8) spaces += ((space_bytes(load_word(p)) >> 7) * every_byte(1)) >> 56;
  for (; p != end; ++p) spaces += *p == ' ';
  return spaces;
}

// The first space at or after p, or end.
const char* next_space(const char* p, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; end - p >= 8; p += 8) {
    const std::uint64_t spaces = space_bytes(load_word(p));
    if (spaces != 0) return p + __builtin_ctzll(spaces) / 8;
  }
#endif
  while (p != end && *p != ' ') ++p;
  return p;
}

// The tokens of a gene line, separated by spaces; a leading '-' or '+' is
// the sign.
class token_cursor {
 public:
  explicit token_cursor(const std::string& line)
      : p_(line.data()), end_(line.data() + line.size()) {}
  // The next token's name, what follows its one sign, and the sign (1 or -1);
  // false after the last token.
  bool next(std::string_view& name, int& sign) {
    while (p_ != end_ && *p_ == ' ') ++p_;
    if (p_ == end_) return false;
    sign = 1;
    if (is_sign(*p_)) sign = *p_++ == '-' ? -1 : 1;
    const char* const start = p_;
    p_ = next_space(p_, end_);
    name = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

 private:
  const char* p_;
  const char* const end_;
};

// Where the genes of a line do not follow each other as they did before
// (the first genome, or one much rearranged against the earlier ones), every
// name is a lookup in a table far larger than the cache on a long genome.
// Such names are taken a block at a time, with their hashes computed first
// and their table entries asked for a few names ahead, so that the cache
// misses overlap. A block is taken so when the guesses of the block before
// failed often, or when nothing is numbered yet.
class gene_line_numbering {
 public:
  // Appends the line's genes to `genes` and the tokens that name no gene, in
  // order, to `refused`.
  void add(const std::string& line, gene_numbering& numbering, std::vector<int>& genes,
           std::vector<std::string>& refused) {
    bool fetch = numbering.empty();
    token_cursor cursor(line);
    for (;;) {
      std::size_t size = 0;
      while (size < block && cursor.next(names_[size], signs_[size])) ++size;
      if (size == 0) return;
      const std::size_t misses_before = numbering.misses();
      const std::size_t refusals_before = numbering.refusals();
      const std::size_t first = genes.size();
      if (fetch)
        number_fetching_ahead(size, numbering, genes);
      else
        for (std::size_t k = 0; k < size; ++k)
          genes.push_back(signs_[k] * numbering.number_of(names_[k]));
      if (numbering.refusals() != refusals_before) take_out_refused(genes, first, refused);
      fetch = (numbering.misses() - misses_before) * 8 > size;
    }
  }

 private:
  static constexpr std::size_t block = 256, ahead = 16;

  void number_fetching_ahead(std::size_t size, gene_numbering& numbering, std::vector<int>& genes) {
    for (std::size_t k = 0; k < size; ++k) {
      hashes_[k] = gene_numbering::hash(names_[k]);
      if (k < ahead) numbering.fetch_ahead(hashes_[k]);
    }
    for (std::size_t k = 0; k < size; ++k) {
      if (k + ahead < size) numbering.fetch_ahead(hashes_[k + ahead]);
      if (k + ahead / 2 < size) numbering.fetch_name_ahead(hashes_[k + ahead / 2]);
      genes.push_back(signs_[k] * numbering.number_of(names_[k], hashes_[k]));
    }
  }

  // Removes the zeros (names that name no gene) that the block numbered from
  // genes[first] on, keeping their tokens in order.
  void take_out_refused(std::vector<int>& genes, std::size_t first,
                        std::vector<std::string>& refused) const {
    std::size_t kept = first;
    for (std::size_t k = first; k < genes.size(); ++k) {
      if (genes[k] != 0) {
        genes[kept++] = genes[k];
        continue;
      }
      // Only a token with a sign can name no gene; the sign is the byte before.
      const std::string_view name = names_[k - first];
      refused.emplace_back(name.data() - 1, name.size() + 1);
    }
    genes.resize(kept);
  }

  std::string_view names_[block];
  int signs_[block];
  std::size_t hashes_[block];
};

void add_gene_line(const std::string& line, gene_numbering& numbering, std::vector<int>& genes,
                   gene_line_numbering& by_blocks, std::vector<std::string>& refused) {
  const std::size_t tokens = count_spaces(line.data(), line.data() + line.size()) + 1;
  numbering.expect(tokens);
  // Geometric growth still: a genome may come in many short lines.
  if (genes.capacity() < genes.size() + tokens)
    genes.reserve(std::max(genes.size() + tokens, 2 * genes.capacity()));
  by_blocks.add(line, numbering, genes, refused);
}

// A gene token that names no gene, in the genome of that index.
struct refused_token {
  std::size_t genome;
  std::string token;
};

struct raw_genomes {
  std::vector<std::string> names;
  std::vector<std::vector<int>> genes;
  std::vector<refused_token> refused;  // in file order
  bool missing_header = false;         // a gene line came first; reading stopped there
  bool byte_order_mark = false;        // ... and it was the first line, after a UTF-8 BOM
};

raw_genomes read_raw(const morvel::model::genome_source& source, gene_numbering& numbering,
                     const reader_limits& limits) {
  raw_genomes raw;
  morvel::model::line_reader reader(source, limits.max_line_bytes);
  std::string line;
  gene_line_numbering by_blocks;
  std::vector<std::string> refused;
  for (;;) {
    reader.skip_empty_lines();
    const bool first = reader.lines() == 0;
    if (!reader.next(line)) break;
    // The format has no byte-order mark: an editor's is read as text, and
    // only the message says what it is.
    const bool marked = first && line.compare(0, 3, "\xEF\xBB\xBF") == 0;
    strip_leading_ws(line);
    strip_trailing_ws(line);
    if (line.empty() || is_comment(line[0])) continue;
    if (line[0] == '>') {
      raw.names.push_back(line.substr(1));
      raw.genes.emplace_back();
      continue;
    }
    if (raw.names.empty()) {
      raw.missing_header = true;
      raw.byte_order_mark = marked;
      return raw;
    }
    add_gene_line(line, numbering, raw.genes.back(), by_blocks, refused);
    for (std::string& token : refused)
      raw.refused.push_back({raw.names.size() - 1, std::move(token)});
    refused.clear();
  }
  return raw;
}

// Where the faults of a file go: each line to standard error as it is found,
// as the command line writes them, or into a caller's list.
class fault_report {
 public:
  explicit fault_report(read_faults* collected) : collected_(collected) {}
  void add(const std::string& line) const {
    if (collected_ != nullptr)
      collected_->lines.push_back(line);
    else
      std::cerr << line << std::endl;
  }

 private:
  read_faults* collected_;
};

// Reports the refused tokens of genome `index`, which are those from `next`
// on, and moves `next` past them. Returns whether anything was reported.
bool report_refused(std::size_t index, const std::string& name,
                    const std::vector<refused_token>& refused, std::size_t& next,
                    const fault_report& report) {
  const std::size_t first = next;
  for (; next < refused.size() && refused[next].genome == index; ++next) {
    const std::string& token = refused[next].token;
    // A refused token is a sign alone or has a second sign after the first.
    report.add("genome " + name + ": gene token '" + token + "' " +
               (token.size() == 1 ? "has no gene name" : "has a second sign"));
  }
  return next != first;
}

// Reports the missing and repeated genes of genome `index`, in ascending order
// of gene name. `count` holds each gene's occurrences and is reset to zero.
// Returns whether anything was reported.
bool report_faults(std::size_t index, const std::string& name, const std::vector<int>& by_name,
                   std::vector<unsigned>& count, const std::vector<std::string>& nmap,
                   bool allowdel, bool allowdup, const fault_report& report) {
  bool err = false;
  for (int gene : by_name) {
    if (count[gene] == 0 && !allowdel) {
      report.add(missing_gene_line(name, nmap[gene]));
      err = true;
    } else if (count[gene] > 1 && !allowdup) {
      report.add(repeated_gene_line(index, name, count[gene], nmap[gene]));
      err = true;
    }
    count[gene] = 0;
  }
  return err;
}

// Reports every fault of `read` genome by genome: its refused tokens, then
// its missing and repeated genes. Returns whether there was any.
bool report_all_faults(const gene_orders& read, const std::vector<refused_token>& refused,
                       bool allowdel, bool allowdup, const fault_report& report) {
  const std::size_t gene_count = read.nmap.empty() ? 0 : read.nmap.size() - 1;
  // Gene numbers in ascending (bytewise) order of their names: the order in
  // which faults are reported. Sorted only when a genome has a fault: sorting
  // a million names costs more than reading them.
  std::vector<int> by_name;
  const auto sorted_by_name = [&]() -> const std::vector<int>& {
    if (by_name.size() == gene_count) return by_name;
    by_name.resize(gene_count);
    for (std::size_t k = 0; k < gene_count; ++k) by_name[k] = static_cast<int>(k) + 1;
    std::sort(by_name.begin(), by_name.end(),
              [&read](int a, int b) { return read.nmap[a] < read.nmap[b]; });
    return by_name;
  };

  std::vector<unsigned> count(gene_count + 1, 0);
  bool err = false;
  std::size_t next_refused = 0;
  for (std::size_t i = 0; i < read.orders.size(); ++i) {
    err |= report_refused(i, read.names[i], refused, next_refused, report);
    bool repeated = false;
    for (int v : read.orders[i]) repeated |= ++count[std::abs(v)] > 1;
    // A genome with every gene exactly once has nothing to report; only a
    // faulty one pays for the walk over all gene names.
    if (!repeated && read.orders[i].size() == gene_count) {
      for (int v : read.orders[i]) count[std::abs(v)] = 0;
      continue;
    }
    err |= report_faults(i, read.names[i], sorted_by_name(), count, read.nmap, allowdel, allowdup,
                         report);
  }
  return err;
}

// The end of a file with faults: the closing line, or the caller's copy of it.
bool refuse_file(const std::string& source_name, read_faults* faults) {
  const std::string closing = reading_errors_closing(source_name);
  if (faults != nullptr) {
    faults->closing = closing;
    return false;
  }
  std::cout << closing << std::endl;
  morvel::model::end_program(1);
}

// Reads `source`; with `faults` null, a file with faults ends the program as
// read_genomes says, otherwise returns false with them in `faults`.
bool read_checked(const morvel::model::genome_source& source, gene_orders& read, bool allowdel,
                  bool allowdup, const reader_limits& limits, read_faults* faults) {
  const fault_report report(faults);
  gene_numbering numbering;
  raw_genomes raw = read_raw(source, numbering, limits);
  if (raw.missing_header) {
    const std::string mark =
        "morvel: " + source.name +
        ": the file begins with a UTF-8 byte-order "
        "mark (EF BB BF), which this format reads as text; save it without one";
    if (faults == nullptr) {
      if (!raw.byte_order_mark) morvel::model::fatal(std::cerr, "error: missing header");
      std::cerr << "error: missing header" << std::endl;
      morvel::model::fatal(std::cerr, mark);
    }
    report.add("error: missing header");
    if (raw.byte_order_mark) report.add(mark);
    return false;
  }
  read.nmap = std::move(numbering.names());
  read.names = std::move(raw.names);
  read.orders = std::move(raw.genes);
  if (report_all_faults(read, raw.refused, allowdel, allowdup, report))
    return refuse_file(source.name, faults);
  for (std::string& name : read.names) {
    strip_leading_ws(name);
    strip_trailing_ws(name);
  }
  return true;
}

// Gives back what was read so far, then ends: the program ends anyway, and
// the message needs a little memory of its own.
[[noreturn]] void out_of_memory(const std::string& source_name, gene_orders& read,
                                std::vector<genom>* genomes) {
  std::vector<std::string>().swap(read.names);
  std::vector<std::vector<int>>().swap(read.orders);
  std::vector<std::string>().swap(read.nmap);
  if (genomes != nullptr) std::vector<genom>().swap(*genomes);
  morvel::model::fatal(std::cerr, "morvel: out of memory while reading " + source_name);
}

// The orders as genomes that point to `nmap`, appended to `genomes` and
// `names`; `read` is left empty.
void make_genomes(gene_orders& read, std::vector<genom>& genomes, std::vector<std::string>& names,
                  int circular, std::vector<std::string>& nmap, int normto) {
  nmap = std::move(read.nmap);
  genomes.reserve(genomes.size() + read.orders.size());
  for (std::vector<int>& order : read.orders) {
    genomes.emplace_back(std::move(order), circular, &nmap, normto);
    std::vector<int>().swap(order);
  }
  for (std::string& name : read.names) names.push_back(std::move(name));
  read = gene_orders();
}

bool read_guarded(const morvel::model::genome_source& source, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular, std::vector<std::string>& nmap,
                  bool allowdel, bool allowdup, int normto, const reader_limits& limits,
                  read_faults* faults) {
  gene_orders read;
  try {
    if (!read_checked(source, read, allowdel, allowdup, limits, faults)) return false;
    make_genomes(read, genomes, names, circular, nmap, normto);
    return true;
  } catch (const std::bad_alloc&) {
    out_of_memory(source.name, read, &genomes);
  }
}

}  // namespace

std::string morvel::model::missing_gene_line(const std::string& genome, const std::string& gene) {
  return genome + ": missing gene " + gene;
}

std::string morvel::model::repeated_gene_line(std::size_t index, const std::string& genome,
                                              unsigned count, const std::string& gene) {
  return std::to_string(index) + genome + ": " + std::to_string(count) + " gene " + gene;
}

std::string morvel::model::reading_errors_closing(const std::string& fname) {
  return "errors occured while reading " + fname + " -> exiting";
}

void read_genomes(const std::string& fname, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular, std::vector<std::string>& nmap,
                  bool allowdel, bool allowdup, int normto, const reader_limits& limits) {
  read_guarded(morvel::model::genome_source{fname, nullptr}, genomes, names, circular, nmap,
               allowdel, allowdup, normto, limits, nullptr);
}

bool read_genomes(const morvel::model::genome_source& source, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular, std::vector<std::string>& nmap,
                  bool allowdel, bool allowdup, int normto, read_faults& faults,
                  const reader_limits& limits) {
  return read_guarded(source, genomes, names, circular, nmap, allowdel, allowdup, normto, limits,
                      &faults);
}

bool morvel::model::read_gene_orders(const morvel::model::genome_source& source, gene_orders& read,
                                     bool allowdel, bool allowdup, read_faults* faults,
                                     const reader_limits& limits) {
  try {
    return read_checked(source, read, allowdel, allowdup, limits, faults);
  } catch (const std::bad_alloc&) {
    out_of_memory(source.name, read, nullptr);
  }
}

void morvel::model::genomes_of(gene_orders& read, std::vector<genom>& genomes,
                               std::vector<std::string>& names, std::vector<std::string>& nmap) {
  make_genomes(read, genomes, names, 0, nmap, 1);
}

bool morvel::model::normalize_circular(std::vector<genom>& genomes, std::vector<std::string>& nmap,
                                       const std::string& gene) {
  // Entry 0 is the placeholder, never a gene, even if a gene bore its name.
  auto found = nmap.size() > 1 ? std::find(nmap.begin() + 1, nmap.end(), gene) : nmap.end();
  if (found == nmap.end()) return false;
  const int start = static_cast<int>(found - nmap.begin());

  // renumber[old] is the new number of gene `old`; 0 until it is first met.
  std::vector<int> renumber(nmap.size(), 0);
  int next = 1;
  for (genom& g : genomes) {
    g.normalize(start);
    for (unsigned int i = 0; i < g.size(); ++i) {
      const int old = std::abs(g[i]);
      if (renumber[old] == 0) renumber[old] = next++;
      g[i] = g[i] < 0 ? -renumber[old] : renumber[old];
    }
  }
  // A table entry that no genome uses (the reader never makes one, but a
  // table built by hand may hold it) is numbered after all the others, so
  // the table stays a one-to-one map of names and numbers.
  for (std::size_t old = 1; old < nmap.size(); ++old)
    if (renumber[old] == 0) renumber[old] = next++;

  std::vector<std::string> renamed(nmap.size());
  renamed[0] = std::move(nmap[0]);
  for (std::size_t old = 1; old < nmap.size(); ++old)
    renamed[static_cast<std::size_t>(renumber[old])] = std::move(nmap[old]);
  nmap.swap(renamed);  // swapping contents keeps the address the genomes hold
  return true;
}
