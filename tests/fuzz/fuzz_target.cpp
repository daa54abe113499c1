// libFuzzer target: arbitrary bytes as a gene-order file.
//
// Every input goes through read_genomes, and a small model of the file format
// written here from the rules says what the reader must do with it: accept it
// with exactly these genome names and gene orders, or end the program with
// exactly these messages. The reader's fatal ends are expected outcomes: the
// exit handler throws, and the messages it wrote are compared.
//
// For every file the reader accepts, all ordered pairs go through the
// program's pair loop (run_pairs) in the distance mode and in the default
// mode, whose replay check ends the program when a scenario does not transform
// the first genome into the second. Past the reader no fatal end is expected,
// so one in the pair loop (a failed replay, an internal error of the sorting)
// aborts and libFuzzer keeps the input. The two modes must also agree: a pair
// at distance d takes 3 + 2d lines in the default mode, an equal pair 2 lines
// and distance 0.
//
// The same bytes then go through the input layer's reading stage as GenBank,
// as GFF3 and as the format it detects, and gzip-compressed, as one member and
// as two whose second begins at the last byte of a read block: every reader
// either yields a collection that holds together (a name per genome, unique
// names, gene numbers inside the name table, no empty genome) or ends with a
// message that names the input and the line; a compressed file reads exactly
// as its plain bytes; and where the detection says text, the stage refuses a
// NUL byte in the bytes it looks at and otherwise gives what read_genomes
// gave.
//
// Set MORVEL_FUZZ_VERBOSE=1 to see what the program writes on a failure.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include <set>

#include "genom.h"
#include "fatal.h"
#include "inputs/format_detection.h"
#include "inputs/reading_stage.h"
#include "io.h"
#include "run/pair_loop.h"

namespace {

// The sorting costs about the square of the gene count per pair and there are
// N(N-1) pairs, so one large accepted file would cost seconds while adding
// nothing that a small one does not reach: all code paths of the sorting are
// already hit with a handful of genes. The reader still sees every input whole.
constexpr std::size_t max_genomes = 20;
constexpr std::size_t max_genes = 200;

struct fatal_end {
  int status;
};

[[noreturn]] void throw_fatal_end(int status) { throw fatal_end{status}; }

bool verbose = false;
std::string input_path;
int input_fd = -1;

[[noreturn]] void fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "morvel_fuzz: %s\n", what);
  if (verbose && !detail.empty()) std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::abort();
}

// Captures what goes to std::cout and std::cerr while it lives.
class capture {
 public:
  capture() : out_(std::cout.rdbuf(out_buf_.rdbuf())), err_(std::cerr.rdbuf(err_buf_.rdbuf())) {}
  ~capture() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  std::string out() const { return out_buf_.str(); }
  std::string err() const { return err_buf_.str(); }

 private:
  std::ostringstream out_buf_, err_buf_;
  std::streambuf* out_;
  std::streambuf* err_;
};

void write_input(const uint8_t* data, std::size_t size) {
  if (ftruncate(input_fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(input_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

// ---- the model of the file format ----------------------------------------

bool ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string stripped(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct model {
  bool accepted = false;
  std::string out, err;                   // what the reader must write
  std::vector<std::string> names;         // stripped, when accepted
  std::vector<std::vector<int>> genomes;  // signed gene numbers
  std::vector<std::string> genes;         // genes[k - 1] names gene k
};

// The lines of a file: a line ends at a LF, a CR, or a CR followed by a LF.
std::vector<std::string> lines_of(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = data.size();
    lines.push_back(data.substr(pos, end - pos));
    pos = end + 1;
    if (end + 1 < data.size() && data[end] == '\r' && data[end + 1] == '\n') ++pos;
  }
  return lines;
}

model expected_reading(const std::string& data, const std::string& fname) {
  model m;
  std::vector<std::string> raw_names;
  std::vector<std::vector<std::pair<int, std::string>>> occurrences;
  std::vector<std::vector<std::string>> refused;  // per genome, in file order
  std::map<std::string, int> number;
  bool first_line = true;
  for (const std::string& raw_line : lines_of(data)) {
    const bool marked = first_line && raw_line.compare(0, 3, "\xEF\xBB\xBF") == 0;
    first_line = false;
    const std::string line = stripped(raw_line);
    if (line.empty() || line[0] == '#' || line[0] == '(' || line[0] == ']') continue;
    if (line[0] == '>') {
      raw_names.push_back(line.substr(1));
      occurrences.emplace_back();
      refused.emplace_back();
      continue;
    }
    if (raw_names.empty()) {
      m.err = "error: missing header\n";
      // A byte-order mark that made the first line a gene line is named.
      if (marked)
        m.err += "morvel: " + fname +
                 ": the file begins with a UTF-8 byte-order mark (EF BB BF), "
                 "which this format reads as text; save it without one\n";
      return m;
    }
    std::istringstream tokens(line);
    for (std::string t; std::getline(tokens, t, ' ');) {
      if (t.empty()) continue;
      int sign = 1;
      std::string name = t;
      if (t[0] == '-' || t[0] == '+') {
        sign = t[0] == '-' ? -1 : 1;
        name.erase(0, 1);
        // A sign alone, or a second sign, names no gene.
        if (name.empty() || name[0] == '-' || name[0] == '+') {
          refused.back().push_back(t);
          continue;
        }
      }
      if (number.emplace(name, static_cast<int>(m.genes.size()) + 1).second)
        m.genes.push_back(name);
      occurrences.back().emplace_back(sign, name);
    }
  }
  bool faulty = false;
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    for (const std::string& t : refused[i]) {
      m.err += "genome " + raw_names[i] + ": gene token '" + t + "' " +
               (t.size() == 1 ? "has no gene name" : "has a second sign") + "\n";
      faulty = true;
    }
    std::map<std::string, unsigned> count;
    std::vector<int> order;
    for (const auto& o : occurrences[i]) {
      ++count[o.second];
      order.push_back(o.first * number[o.second]);
    }
    for (const auto& g : number) {  // ascending name order
      const unsigned c = count[g.first];
      if (c == 0) {
        m.err += raw_names[i] + ": missing gene " + g.first + "\n";
        faulty = true;
      } else if (c > 1) {
        m.err +=
            std::to_string(i) + raw_names[i] + ": " + std::to_string(c) + " gene " + g.first + "\n";
        faulty = true;
      }
    }
    m.genomes.push_back(order);
  }
  if (faulty) {
    m.out = "errors occured while reading " + fname + " -> exiting\n";
    return m;
  }
  m.accepted = true;
  for (const std::string& n : raw_names) m.names.push_back(stripped(n));
  return m;
}

void check_reading(const model& m, bool ended, const capture& c, const std::vector<genom>& genomes,
                   const std::vector<std::string>& names, const std::vector<std::string>& nmap) {
  const std::string detail = "standard output:\n" + c.out() + "standard error:\n" + c.err();
  if (ended == m.accepted)
    fail(m.accepted ? "reader refused a good file" : "reader accepted a faulty file", detail);
  if (c.out() != m.out) fail("reader: standard output differs", detail + "expected:\n" + m.out);
  if (c.err() != m.err) fail("reader: standard error differs", detail + "expected:\n" + m.err);
  if (ended) return;
  if (names != m.names) fail("reader: genome names differ");
  if (nmap.size() != m.genes.size() + 1 || nmap[0] != "INVALID_GENE_0" ||
      !std::equal(m.genes.begin(), m.genes.end(), nmap.begin() + 1))
    fail("reader: gene-name table differs");
  if (genomes.size() != m.genomes.size()) fail("reader: genome count differs");
  for (std::size_t i = 0; i < genomes.size(); ++i) {
    if (genomes[i].getChromosom() != m.genomes[i] || genomes[i].get_nmap() != &nmap)
      fail("reader: a gene order differs");
  }
}

// ---- the pair loop --------------------------------------------------------

std::string run_loop(morvel::run::pair_loop& loop, bool print_distance) {
  loop.plan = {print_distance ? morvel::run::pair_lines::distance : morvel::run::pair_lines::blocks,
               !print_distance};
  std::string out;
  try {
    capture c;
    morvel::run::run_status status;
    try {
      status = morvel::run::run_pairs(loop);
      std::cout.flush();
    } catch (const fatal_end&) {
      out = c.out() + "standard error:\n" + c.err();
      throw;
    }
    if (!c.err().empty()) fail("pair loop wrote to standard error", c.err());
    out = c.out();
    if (status.how != morvel::run::run_status::ending::done)
      fail("the pair loop failed", status.message + "\n" + out);
  } catch (const fatal_end& e) {
    std::fprintf(stderr, "morvel_fuzz: fatal end (status %d) in the pair loop, %s mode\n", e.status,
                 print_distance ? "distance" : "default");
    fail("fatal end in the pair loop", out);
  }
  return out;
}

// The distance lines give every pair's length; the default mode must spend
// 3 + 2 * length lines on a pair of different genomes and 2 on an equal pair.
void check_modes_agree(const std::vector<genom>& genomes, const std::vector<std::string>& names,
                       const std::string& distance_out, const std::string& default_out) {
  std::istringstream lines(distance_out);
  std::size_t want_lines = 0;
  for (std::size_t i = 0; i < genomes.size(); ++i) {
    for (std::size_t j = 0; j < genomes.size(); ++j) {
      if (i == j) continue;
      std::string line;
      const std::string head = names[i] + "\t" + names[j] + "\t";
      if (!std::getline(lines, line) || line.compare(0, head.size(), head) != 0)
        fail("distance mode: line does not match its pair", distance_out);
      const std::string number = line.substr(head.size());
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        fail("distance mode: not a number", distance_out);
      const unsigned long d = std::stoul(number);
      if ((d == 0) != (genomes[i] == genomes[j]))
        fail("distance 0 if and only if equal", distance_out);
      want_lines += d == 0 ? 2 : 3 + 2 * d;
    }
  }
  std::string rest;
  if (std::getline(lines, rest)) fail("distance mode: lines after the last pair", distance_out);
  if (static_cast<std::size_t>(std::count(default_out.begin(), default_out.end(), '\n')) !=
      want_lines)
    fail("default mode: line count does not match the distances", default_out + distance_out);
}

// ---- the input layer ---------------------------------------------------------

// What reading gave: the collection, the faults of a refused text file, or
// the message of a fatal end.
struct stage_outcome {
  bool read = false;
  std::string message;  // of a fatal end; empty otherwise
  morvel::inputs::genome_collection collection;
  morvel::model::read_faults faults;
};

stage_outcome read_stage(const std::string& file, const std::string* text,
                         morvel::inputs::format_choice format) {
  stage_outcome o;
  morvel::inputs::read_request request;
  request.file = file;
  request.text = text;
  request.format = format;
  request.same_genes = false;
  try {
    morvel::model::fatal_trap trap;
    o.read = morvel::inputs::read_input(request, o.collection, &o.faults);
  } catch (const morvel::model::fatal_error& e) {
    o.message = e.what();
  }
  return o;
}

void check_collection(const stage_outcome& o, const std::string& name) {
  if (!o.message.empty()) {
    // Annotated faults name the input and the line; the text reader's few
    // fatal ends keep their words.
    const std::string head = "morvel: " + name + ": ";
    if (o.message.compare(0, head.size(), head) != 0 && o.message != "error: missing header" &&
        o.message.compare(0, 29, "read_genomes: could not read:") != 0)
      fail("input layer: a message that does not name the input", o.message + "\n");
    return;
  }
  if (!o.read) return;
  const morvel::inputs::genome_collection& c = o.collection;
  if (c.names.size() != c.orders.size() || c.origins.size() != c.names.size())
    fail("input layer: genomes, names and origins disagree");
  const std::size_t genes = c.gene_names.empty() ? 0 : c.gene_names.size() - 1;
  for (const std::vector<int>& order : c.orders)
    for (int g : order)
      if (g == 0 || static_cast<std::size_t>(g < 0 ? -g : g) > genes)
        fail("input layer: a gene number outside the name table");
  if (c.format == morvel::inputs::input_format::text) return;
  if (std::set<std::string>(c.names.begin(), c.names.end()).size() != c.names.size())
    fail("input layer: two records of one name");
  for (const std::vector<int>& order : c.orders)
    if (order.empty()) fail("input layer: a record without genes was accepted");
}

bool same_outcome(const stage_outcome& a, const stage_outcome& b) {
  return a.read == b.read && a.message == b.message && a.faults.lines == b.faults.lines &&
         a.collection.names == b.collection.names && a.collection.orders == b.collection.orders &&
         a.collection.gene_names == b.collection.gene_names;
}

// The bytes deflated: as one gzip member (window bits 16 + 15), or as raw
// deflate data (-15).
std::string deflated(const uint8_t* data, std::size_t size, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, size) + 64, '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string gzipped(const uint8_t* data, std::size_t size) { return deflated(data, size, 16 + 15); }

// One gzip member of exactly `size` bytes holding the bytes, padded by a
// comment in its header: the next member then begins wherever the caller
// wants it to.
std::string gzip_member_of_size(const uint8_t* data, std::size_t length, std::size_t size) {
  const std::string body = deflated(data, length, -15);
  const std::size_t fixed = 10 + 1 + body.size() + 8;  // header, the comment's NUL, trailer
  if (size < fixed) std::abort();
  const unsigned long crc = crc32(0, data, static_cast<uInt>(length));
  std::string member("\x1f\x8b\x08\x10\0\0\0\0\0\xff", 10);
  member += std::string(size - fixed, 'c') + std::string(1, '\0') + body;
  for (const unsigned long value : {crc, static_cast<unsigned long>(length)})
    for (int k = 0; k < 4; ++k) member += static_cast<char>((value >> (8 * k)) & 0xff);
  return member;
}

// The input layer's reading of `packed`, a compressed form of the fuzz input,
// with the messages naming the input as the in-memory reading does.
stage_outcome read_packed(const std::string& packed, const std::string& name) {
  write_input(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  stage_outcome from_file = read_stage(input_path, nullptr, std::nullopt);
  const auto rename_input = [&name](std::string& text) {
    for (std::size_t at; (at = text.find(input_path)) != std::string::npos;)
      text.replace(at, input_path.size(), name);
  };
  rename_input(from_file.message);
  for (std::string& line : from_file.faults.lines) rename_input(line);
  return from_file;
}

// The readers of the input layer over the same bytes; `accepted` is what
// read_genomes made of them.
void check_input_layer(const uint8_t* data, std::size_t size, const model& m) {
  using morvel::inputs::input_format;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = "<fuzz>";
  for (input_format f : {input_format::genbank, input_format::gff3})
    check_collection(read_stage(name, &text, f), name);
  const stage_outcome detected = read_stage(name, &text, std::nullopt);
  check_collection(detected, name);
  // A NUL byte among the bytes the detection looks at makes the file binary,
  // which the text format refuses at once; read_genomes alone reads on.
  const bool binary = text.find('\0') < morvel::inputs::detection_bytes;
  const std::string binary_message = ": binary data (a NUL byte) in a gene-order file";
  if (detected.collection.format == morvel::inputs::input_format::text && binary &&
      (detected.message.size() < binary_message.size() ||
       detected.message.compare(detected.message.size() - binary_message.size(),
                                binary_message.size(), binary_message) != 0))
    fail("input layer: binary text was not refused", detected.message + "\n");
  // Read leniently, a file that read_genomes accepts gives the same genomes.
  if (detected.collection.format == morvel::inputs::input_format::text && m.accepted && !binary &&
      (!detected.read || detected.collection.names != m.names ||
       detected.collection.orders != m.genomes))
    fail("input layer: the text format reads otherwise than read_genomes");
  // Compressed as one member, and as two whose second begins at the last
  // byte of the reader's second block (it takes the first two bytes alone,
  // then 64 KiB at a time), split where the input says.
  const stage_outcome one_member = read_packed(gzipped(data, size), name);
  if (!same_outcome(one_member, detected))
    fail("input layer: gzip-compressed bytes read otherwise than plain ones",
         one_member.message + "\n" + detected.message + "\n");
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  const stage_outcome two_members = read_packed(
      gzip_member_of_size(data, split, 65537) + gzipped(data + split, size - split), name);
  if (!same_outcome(two_members, detected))
    fail("input layer: two gzip members read otherwise than the plain bytes",
         two_members.message + "\n" + detected.message + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* v = std::getenv("MORVEL_FUZZ_VERBOSE");
  verbose = v != nullptr && *v != '\0' && *v != '0';
  morvel::model::set_exit_handler(throw_fatal_end);
  // An in-memory file keeps the disk out of the loop; read_genomes opens it by
  // name like any other file.
  input_fd = memfd_create("morvel-fuzz-input", 0);
  if (input_fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  input_path = "/proc/self/fd/" + std::to_string(input_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  write_input(data, size);
  const model m =
      expected_reading(std::string(reinterpret_cast<const char*>(data), size), input_path);

  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;
  {
    capture c;
    bool ended = false;
    try {
      read_genomes(input_path, genomes, names, 0, nmap, false, false, 1);
    } catch (const fatal_end& e) {
      if (e.status != 1) fail("reader ended with a status other than 1");
      ended = true;
    }
    check_reading(m, ended, c, genomes, names, nmap);
    check_input_layer(data, size, m);
    if (ended) return 0;
  }

  if (genomes.size() > max_genomes || nmap.size() - 1 > max_genes) return 0;

  morvel::run::pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.first_end = static_cast<unsigned int>(genomes.size());
  const std::string distance_out = run_loop(loop, true);
  const std::string default_out = run_loop(loop, false);
  check_modes_agree(genomes, names, distance_out, default_out);
  return 0;
}
