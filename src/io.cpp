#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "helpers.h"

namespace {

[[noreturn]] void cannot_read(const std::string& fname) {
  fatal(std::cerr, "read_genomes: could not read: " + fname);
}

// Reads a file line by line in large blocks. A read error is reported as such,
// never mistaken for the end of the file.
class line_reader {
 public:
  explicit line_reader(const std::string& fname)
      : file_(std::fopen(fname.c_str(), "rb"), &std::fclose), fname_(fname) {
    if (!file_) cannot_read(fname_);
    buffer_.resize(1 << 16);
  }

  // The next line without its newline; false at the end of the file. A last
  // line without a newline is still a line.
  bool next(std::string& line) {
    line.clear();
    bool got_any = false;
    for (;;) {
      if (pos_ == len_ && !refill()) return got_any;
      got_any = true;
      const char* start = buffer_.data() + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      if (nl != nullptr) {
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        line.append(start, n);
        pos_ += n + 1;
        return true;
      }
      line.append(start, len_ - pos_);
      pos_ = len_;
    }
  }

 private:
  bool refill() {
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    pos_ = 0;
    if (std::ferror(file_.get())) cannot_read(fname_);
    return len_ > 0;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::string fname_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, len_ = 0;
};

bool is_comment(char c) { return c == '#' || c == '(' || c == ']'; }

// Genes are numbered in order of first occurrence. Only the numbers of a
// genome are kept while reading; each name is stored once.
//
// Genomes of one file mostly share their gene order, so the gene that followed
// the previous token last time is tried before the hash table: on a long
// genome the table's lookups miss the cache, while the guess walks the name
// list nearly in order.
class gene_numbering {
 public:
  int number_of(std::string_view name) {
    int number = 0;
    const int guess = previous_ > 0 ? follower_[static_cast<std::size_t>(previous_)] : 0;
    if (guess > 0 && names_[static_cast<std::size_t>(guess) - 1] == name)
      number = guess;
    else
      number = find_or_add(name);
    if (previous_ > 0) follower_[static_cast<std::size_t>(previous_)] = number;
    previous_ = number;
    return number;
  }
  // Room for `tokens` more names before the first one is numbered: growing
  // the table step by step would rehash a million names twenty times.
  void expect(std::size_t tokens) {
    if (names_.empty()) grow_to(tokens);
  }
  std::size_t count() const { return names_.size(); }
  std::vector<std::string>& names() { return names_; }

 private:
  // Open addressing over gene numbers, keyed by the names themselves: a
  // lookup hashes the token in place, without a string of its own.
  int find_or_add(std::string_view name) {
    if ((names_.size() + 1) * 2 > slots_.size()) grow_to(names_.size() + 1);
    std::size_t k = std::hash<std::string_view>()(name) & mask_;
    while (slots_[k] != 0) {
      if (names_[static_cast<std::size_t>(slots_[k]) - 1] == name) return slots_[k];
      k = (k + 1) & mask_;
    }
    names_.emplace_back(name);
    follower_.push_back(0);
    slots_[k] = static_cast<int>(names_.size());
    return slots_[k];
  }

  // At least twice as many slots as names, a power of two.
  void grow_to(std::size_t names) {
    std::size_t size = 16;
    while (size < 2 * names) size *= 2;
    if (size <= slots_.size()) return;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t g = 0; g < names_.size(); ++g) {
      std::size_t k = std::hash<std::string_view>()(names_[g]) & mask_;
      while (slots_[k] != 0) k = (k + 1) & mask_;
      slots_[k] = static_cast<int>(g) + 1;
    }
  }

  std::vector<int> slots_;  // 0: empty; otherwise a gene number
  std::size_t mask_ = 0;
  std::vector<std::string> names_;  // names_[k - 1] is the name of gene k
  std::vector<int> follower_{0};    // entry k: the gene that last followed gene k
  int previous_ = 0;                // the gene of the previous token
};

void add_gene_line(const std::string& line, gene_numbering& numbering,
                   std::vector<int>& genes) {
  numbering.expect(static_cast<std::size_t>(std::count(line.begin(), line.end(), ' ')) + 1);
  std::string::size_type start = line.find_first_not_of(' ');
  const std::string_view text(line);
  while (start != std::string::npos) {
    std::string::size_type end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    int sign = 1;
    std::string::size_type name_start = start;
    if (line[start] == '-' || line[start] == '+') {
      sign = line[start] == '-' ? -1 : 1;
      ++name_start;
    }
    genes.push_back(sign * numbering.number_of(text.substr(name_start, end - name_start)));
    start = line.find_first_not_of(' ', end);
  }
}

struct raw_genomes {
  std::vector<std::string> names;
  std::vector<std::vector<int>> genes;
};

raw_genomes read_raw(const std::string& fname, gene_numbering& numbering) {
  raw_genomes raw;
  line_reader reader(fname);
  std::string line;
  while (reader.next(line)) {
    strip_leading_ws(line);
    strip_trailing_ws(line);
    if (line.empty() || is_comment(line[0])) continue;
    if (line[0] == '>') {
      raw.names.push_back(line.substr(1));
      raw.genes.emplace_back();
      continue;
    }
    if (raw.names.empty()) fatal(std::cerr, "error: missing header");
    add_gene_line(line, numbering, raw.genes.back());
  }
  return raw;
}

// Reports the missing and repeated genes of genome `index`, in ascending order
// of gene name. `count` holds each gene's occurrences and is reset to zero.
// Returns whether anything was reported.
bool report_faults(std::size_t index, const std::string& name,
                   const std::vector<int>& by_name, std::vector<unsigned>& count,
                   const std::vector<std::string>& nmap, bool allowdel, bool allowdup) {
  bool err = false;
  for (int gene : by_name) {
    if (count[gene] == 0 && !allowdel) {
      std::cerr << name << ": missing gene " << nmap[gene] << std::endl;
      err = true;
    } else if (count[gene] > 1 && !allowdup) {
      std::cerr << index << name << ": " << count[gene] << " gene " << nmap[gene]
                << std::endl;
      err = true;
    }
    count[gene] = 0;
  }
  return err;
}

}  // namespace

void read_genomes(const std::string& fname, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular,
                  std::vector<std::string>& nmap, bool allowdel, bool allowdup,
                  int normto) {
  gene_numbering numbering;
  raw_genomes raw = read_raw(fname, numbering);
  const std::size_t gene_count = numbering.count();

  nmap.assign(1, "INVALID_GENE_0");
  nmap.reserve(gene_count + 1);
  for (std::string& name : numbering.names()) nmap.push_back(std::move(name));

  // Gene numbers in ascending (bytewise) order of their names: the order in
  // which faults are reported. Sorted only when a genome has a fault: sorting
  // a million names costs more than reading them.
  std::vector<int> by_name;
  const auto sorted_by_name = [&]() -> const std::vector<int>& {
    if (by_name.size() == gene_count) return by_name;
    by_name.resize(gene_count);
    for (std::size_t k = 0; k < gene_count; ++k) by_name[k] = static_cast<int>(k) + 1;
    std::sort(by_name.begin(), by_name.end(),
              [&nmap](int a, int b) { return nmap[a] < nmap[b]; });
    return by_name;
  };

  std::vector<unsigned> count(gene_count + 1, 0);
  bool err = false;
  for (std::size_t i = 0; i < raw.genes.size(); ++i) {
    bool repeated = false;
    for (int v : raw.genes[i]) repeated |= ++count[std::abs(v)] > 1;
    // A genome with every gene exactly once has nothing to report; only a
    // faulty one pays for the walk over all gene names.
    const bool complete = !repeated && raw.genes[i].size() == gene_count;
    genomes.emplace_back(std::move(raw.genes[i]), circular, &nmap, normto);
    std::vector<int>().swap(raw.genes[i]);
    if (complete) {
      for (int v : genomes.back().getChromosom()) count[std::abs(v)] = 0;
      continue;
    }
    err |= report_faults(i, raw.names[i], sorted_by_name(), count, nmap, allowdel, allowdup);
  }
  if (err) {
    std::cout << "errors occured while reading " << fname << " -> exiting" << std::endl;
    end_program(1);
  }
  for (std::string& name : raw.names) {
    strip_leading_ws(name);
    strip_trailing_ws(name);
    names.push_back(std::move(name));
  }
}

bool normalize_circular(std::vector<genom>& genomes, std::vector<std::string>& nmap,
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
