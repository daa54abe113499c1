// libFuzzer target: arbitrary bytes as a gene-order file.
//
// Every input goes through read_genomes. The reader's fatal ends (a file that
// is faulty in one of the ways the reader reports) are expected outcomes: the
// exit handler throws, and the input is done. For every file the reader
// accepts, all ordered pairs go through the program's pair loop (run_pairs)
// in the distance mode and in the default mode, whose replay check ends the
// program when a scenario does not transform the first genome into the second. Past the reader no
// fatal end is expected, so one in the pair loop (a failed replay, an internal
// error of the sorting) aborts and libFuzzer keeps the input.
//
// Set MORVEL_FUZZ_VERBOSE=1 to see what the program writes (std::cout and
// std::cerr go to a null buffer otherwise, which keeps the fuzzer fast).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "genom.h"
#include "helpers.h"
#include "io.h"
#include "morvel.h"
#include "pairs.h"

namespace {

// The sorting costs about the square of the gene count per pair and there are
// N(N-1) pairs, so one large accepted file would cost seconds while adding
// nothing that a small one does not reach: all code paths of the sorting are
// already hit with a handful of genes. The reader still sees every input whole.
constexpr std::size_t max_genomes = 20;
constexpr std::size_t max_genes = 200;

// Accepts and drops everything. Unlike a stream without a buffer, a stream on
// this one stays good, so every text form is still produced in full.
class null_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct fatal_end {
  int status;
};

[[noreturn]] void throw_fatal_end(int status) { throw fatal_end{status}; }

null_buffer null_buf;
bool verbose = false;
std::string input_path;
int input_fd = -1;

// Sends std::cout and std::cerr to the null buffer while it lives.
class silence {
 public:
  silence() {
    if (verbose) return;
    out_ = std::cout.rdbuf(&null_buf);
    err_ = std::cerr.rdbuf(&null_buf);
  }
  ~silence() { end(); }
  void end() {
    if (out_ != nullptr) std::cout.rdbuf(out_);
    if (err_ != nullptr) std::cerr.rdbuf(err_);
    out_ = err_ = nullptr;
  }
  silence(const silence&) = delete;
  silence& operator=(const silence&) = delete;

 private:
  std::streambuf* out_ = nullptr;
  std::streambuf* err_ = nullptr;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* v = std::getenv("MORVEL_FUZZ_VERBOSE");
  verbose = v != nullptr && *v != '\0' && *v != '0';
  set_exit_handler(throw_fatal_end);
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

  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;
  {
    silence quiet;
    try {
      read_genomes(input_path, genomes, names, 0, nmap, false, false, 1);
    } catch (const fatal_end& e) {
      // A faulty file: the reader reported it. Its status is always 1.
      if (e.status != 1) std::abort();
      return 0;
    }
  }

  // What the reader accepted must hold: parallel lists, every genome a signed
  // permutation of all genes of the table.
  if (names.size() != genomes.size()) std::abort();
  const std::size_t genes = nmap.empty() ? 0 : nmap.size() - 1;
  for (const genom& g : genomes) {
    if (g.size() != genes || g.get_nmap() != &nmap) std::abort();
    std::vector<bool> seen(genes + 1, false);
    for (int v : g.getChromosom()) {
      const std::size_t a = static_cast<std::size_t>(v < 0 ? -static_cast<long>(v) : v);
      if (a == 0 || a > genes || seen[a]) std::abort();
      seen[a] = true;
    }
  }

  if (genomes.size() > max_genomes || genes > max_genes) return 0;

  // The loop that the program runs, on the calling thread, in both modes.
  pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.first_end = static_cast<unsigned int>(genomes.size());
  for (const bool print_distance : {true, false}) {
    loop.print_distance = print_distance;
    silence quiet;
    try {
      run_pairs(loop);
    } catch (const fatal_end& e) {
      quiet.end();
      std::fprintf(stderr, "fatal end (status %d) in the pair loop, %s mode\n", e.status,
                   print_distance ? "distance" : "default");
      std::abort();
    }
  }
  return 0;
}
