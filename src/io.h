#ifndef MORVEL_IO_H
#define MORVEL_IO_H

#include <cstddef>
#include <string>
#include <vector>

#include "genom.h"
#include "fatal.h"
#include "line_reader.h"

// What the reader refuses to hold. A line is held whole while it is read, so
// without a bound one endless line (-f /dev/zero) would take all memory. The
// bound is far above any real genome: ten million gene names of 20 bytes on
// one line are 200 MB.
namespace morvel::model {
struct reader_limits {
  std::size_t max_line_bytes = std::size_t{1} << 30;  // 1 GiB, line end not counted
};
}  // namespace morvel::model

// Reads the gene-order file `fname`: appends one genome per ">" header to
// `genomes` and its name to `names`, and fills the gene-name table `nmap`
// (entry 0 is "INVALID_GENE_0"; genes are numbered from 1 in order of first
// occurrence). Every genome points to `nmap`, which must outlive them.
// A line ends at a LF, a CR, or a CR followed by a LF.
// Returns only when the file was read without fault; a file that cannot be
// read, a gene line before the first header, a line longer than
// `limits.max_line_bytes` or running out of memory ends the program with
// status 1 at once; a gene token that names no gene (a sign alone, or a sign
// after the sign) or (unless allowed) a missing or repeated gene ends it with
// status 1 after reporting every such fault of the file.
void read_genomes(const std::string& fname, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular, std::vector<std::string>& nmap,
                  bool allowdel, bool allowdup, int normto,
                  const morvel::model::reader_limits& limits = morvel::model::reader_limits());

namespace morvel::model {

// The faults of a file that the command line reports and then ends with,
// collected instead for a caller that must go on (the Python module).
struct read_faults {
  // One entry per fault, without line end, in the command line's words and
  // order (what it writes to standard error).
  std::vector<std::string> lines;
  // What the command line then writes to standard output ("errors occured
  // while reading FILE -> exiting"); empty after a gene line before the first
  // header, which stops the reading at once.
  std::string closing;
};

}  // namespace morvel::model

// As read_genomes above, reading `source`, but a file with faults (a gene line
// before the first header, a token that names no gene, a missing or repeated
// gene that is not allowed) ends nothing and writes nothing: returns false
// with every fault in `faults`. Returns true when the file was read without
// fault (after false, what `genomes`, `names` and `nmap` hold is of no use).
// The other failures go through fatal() as above; under a fatal_trap a file
// that cannot be read throws unreadable_file.
bool read_genomes(const morvel::model::genome_source& source, std::vector<genom>& genomes,
                  std::vector<std::string>& names, int circular, std::vector<std::string>& nmap,
                  bool allowdel, bool allowdup, int normto, morvel::model::read_faults& faults,
                  const morvel::model::reader_limits& limits = morvel::model::reader_limits());

namespace morvel::model {

// The gene orders of a file in numbers, before they become genomes: what the
// input layer (src/inputs/) takes into its collection. `nmap` is as above;
// `orders[i]` is genome i's list of signed gene numbers, `names[i]` its name.
struct gene_orders {
  std::vector<std::string> names;
  std::vector<std::vector<int>> orders;
  std::vector<std::string> nmap;
};

// As read_genomes, into `read` instead of genomes: the same reading, checks,
// messages and ends (with `faults` null, the command line's; otherwise
// collected, returning false, as above).
bool read_gene_orders(const genome_source& source, gene_orders& read, bool allowdel, bool allowdup,
                      read_faults* faults, const reader_limits& limits = reader_limits());

// Moves the orders of `read` into linear genomes appended to `genomes` (their
// names to `names`) that point to `nmap`, which takes the gene-name table;
// `read` is left empty.
void genomes_of(gene_orders& read, std::vector<genom>& genomes, std::vector<std::string>& names,
                std::vector<std::string>& nmap);

// The reader's words for a genome that lacks a gene, for one that repeats it
// (`index`: the genome's 0-based place in the file, written before its name),
// and the closing line after such faults: every stage that refuses genomes
// whose genes differ says it the same way.
std::string missing_gene_line(const std::string& genome, const std::string& gene);
std::string repeated_gene_line(std::size_t index, const std::string& genome, unsigned count,
                               const std::string& gene);
std::string reading_errors_closing(const std::string& fname);

// The fatal error of a file that cannot be read, as the reader throws it
// under a fatal_trap: with the system's error number (errno), so that a
// caller can tell a missing file from one it may not read.
class unreadable_file : public fatal_error {
 public:
  unreadable_file(const std::string& message, int error_number)
      : fatal_error(message, false), error_number_(error_number) {}
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// Treats every genome as circular: rotates it, mirrored first where the gene
// named `gene` is reversed, so that it begins with that gene in forward
// orientation. Then renumbers the genes (1-based gene numbers) in order of
// first occurrence in the rotated genomes and rebuilds `nmap` to match, so the
// result is what reading a file with every genome written from `gene` gives.
// The genomes keep pointing to `nmap`, whose address does not change. Returns
// false, changing nothing, when no gene of `nmap` has that name. Linear in the
// total number of genes.
[[nodiscard]] bool normalize_circular(std::vector<genom>& genomes, std::vector<std::string>& nmap,
                                      const std::string& gene);

}  // namespace morvel::model

#endif  // MORVEL_IO_H
