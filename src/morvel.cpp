#include "morvel.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "helpers.h"
#include "io.h"
#include "morvel_lib.h"
#include "output.h"
#include "outputs/merge.h"
#include "pair_outputs.h"
#include "pairs.h"

void usage() {
  std::cerr << "The tool MORVEL solves the sorting problem and the distance problem for "
               "signed linear permutations "
            << "under the rearrangement model that considers inversions, transpositions, "
               "TDRLs, and inverse transpositions. "
            << "The resulting scenarios of rearrangements deviate from a parsimonious "
               "scenario in at most two rearrangements. "
            << "A description of the method is given in the accompanying publication."
            << std::endl;
  std::cerr << " --file\t-f\t<fasta file>, contains (multiple gene orders)" << std::endl;
  std::cerr << " --distance\t-d\tonly distance problem is considered" << std::endl;
  std::cerr << " --help\t-h\tprints this message" << std::endl;
  std::cerr << "required argument: f" << std::endl;
  end_program(1);
}

namespace {
// Long-only options return codes above every character, so they never clash
// with a short letter.
constexpr int circular_option = 256 + 'c';
constexpr int threads_option = 256 + 't';
constexpr int shard_option = 256 + 's';
constexpr int report_option = 512;
constexpr int phylip_option = 513;
constexpr int progress_option = 514;
constexpr int quiet_option = 515;
constexpr int version_option = 516;
constexpr int merge_option = 517;

// Whole decimal numbers only: "2x", "-1" and "" are not numbers of threads.
bool parse_count(const char* text, unsigned int& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && ptr != text;
}

void parse_threads(const char* arg, options& opts) {
  if (!parse_count(arg, opts.threads) || opts.threads > max_threads)
    fatal(std::cerr, "morvel: --threads expects a whole number from 0 (all cores) to " +
                         std::to_string(max_threads) + ", got '" + arg + "'");
}

void parse_shard(const char* arg, options& opts) {
  const char* slash = std::strchr(arg, '/');
  bool ok = slash != nullptr;
  if (ok) {
    const std::string k(arg, slash);
    ok = parse_count(k.c_str(), opts.shard) && parse_count(slash + 1, opts.shards) &&
         opts.shard >= 1 && opts.shard <= opts.shards;
  }
  if (!ok)
    fatal(std::cerr, std::string("morvel: --shard expects K/M with 1 <= K <= M, got '") + arg +
                         "'");
}
}  // namespace

void getoptions(int argc, char** argv, options& opts) {
  static const struct option long_options[] = {
      {"file", required_argument, nullptr, 'f'},
      {"distance", no_argument, nullptr, 'd'},
      {"help", no_argument, nullptr, 'h'},
      {"circular", required_argument, nullptr, circular_option},
      {"threads", required_argument, nullptr, threads_option},
      {"shard", required_argument, nullptr, shard_option},
      {"report", required_argument, nullptr, report_option},
      {"phylip", optional_argument, nullptr, phylip_option},
      {"progress", no_argument, nullptr, progress_option},
      {"quiet", no_argument, nullptr, quiet_option},
      {"version", no_argument, nullptr, version_option},
      {"merge", required_argument, nullptr, merge_option},
      {nullptr, 0, nullptr, 0}};
  optind = 0;  // start afresh, even when called a second time
  for (;;) {
    const int c = getopt_long(argc, argv, "f:hd", long_options, nullptr);
    if (c == -1) return;
    switch (c) {
      case 'd':
        opts.print_distance = true;
        break;
      case 'f':
        opts.filename = optarg;
        break;
      case circular_option:
        // An empty name would only fail later as an unknown gene, after the
        // whole file has been read; say what is wrong at once.
        if (*optarg == '\0') fatal(std::cerr, "morvel: --circular needs a gene name");
        opts.circular = true;
        opts.circular_gene = optarg;
        break;
      case threads_option:
        parse_threads(optarg, opts);
        break;
      case shard_option:
        parse_shard(optarg, opts);
        break;
      case report_option:
        if (*optarg == '\0') fatal(std::cerr, "morvel: --report needs a file name");
        opts.report_file = optarg;
        break;
      case phylip_option:
        // only the form --phylip=VARIANT carries an argument
        opts.phylip = true;
        if (!parse_phylip_mode(optarg != nullptr ? optarg : "", opts.phylip_kind))
          fatal(std::cerr,
                std::string("morvel: --phylip expects min, max or mean, got '") + optarg + "'");
        break;
      case progress_option:
        opts.progress = progress_choice::on;
        break;
      case quiet_option:
        opts.progress = progress_choice::off;
        break;
      case version_option:
        std::cout << "morvel " << MORVEL_VERSION << std::endl;
        end_program(0);
      case merge_option:
        if (*optarg == '\0') fatal(std::cerr, "morvel: --merge needs a file name");
        opts.merge_files.push_back(optarg);
        break;
      default:
        usage();
    }
  }
}

void getoptions(int argc, char** argv, std::string& fname, bool& print_distance) {
  options opts;
  opts.filename = fname;
  opts.print_distance = print_distance;
  getoptions(argc, argv, opts);
  fname = opts.filename;
  print_distance = opts.print_distance;
}

namespace {
// Deletes the rearrangements it holds when it goes out of scope.
struct owned_events {
  std::vector<rrrmt*> events;
  ~owned_events() {
    for (rrrmt* r : events) delete r;
  }
};
}  // namespace

namespace {
// The genome's text form (as operator<< writes it), assembled first and
// written at once: a block of the default mode is mostly gene orders, and
// one stream insertion per gene is what made it slow.
std::ostream& write_genome(std::ostream& out, const genom& g) {
  const std::vector<std::string>* nmap = g.get_nmap();
  if (nmap == nullptr) return out << g;
  thread_local std::string line;
  line.clear();
  for (unsigned int i = 0; i < g.size(); ++i) {
    if (i > 0) line.push_back(' ');
    if (g[i] < 0) line.push_back('-');
    line.append((*nmap)[static_cast<std::size_t>(std::abs(g[i]))]);
  }
  return out.write(line.data(), static_cast<std::streamsize>(line.size()));
}
}  // namespace

bool write_scenario(std::ostream& out, const std::string& from_name,
                    const std::string& to_name, const genom& from, const genom& to,
                    rrrmt& scenario) {
  out << from_name << " --> " << to_name << ":" << std::endl;
  owned_events scen;
  scenario.getrrrmt(scen.events, 3);
  genom temp_sg(from);
  write_genome(out, temp_sg) << std::endl;
  for (const rrrmt* r : scen.events) {
    out << "\t" << *r;  // the long form ends its own line
    r->apply(temp_sg);
    write_genome(out, temp_sg) << std::endl;
  }
  out << std::endl;
  if (temp_sg != to) {
    out << "ERROR: Scenario does not transform " << from << " into " << to << "---> exiting!"
        << std::endl;
    out << scenario << std::endl;
    return false;
  }
  return true;
}

void report_scenario(std::ostream& out, const std::string& from_name,
                     const std::string& to_name, const genom& from, const genom& to,
                     rrrmt& scenario) {
  if (!write_scenario(out, from_name, to_name, from, to, scenario)) end_program(1);
}

void report_pair(std::ostream& out, unsigned int i, unsigned int j,
                 const std::vector<genom>& genomes, const std::vector<std::string>& names,
                 bool print_distance) {
  if (genomes[i] == genomes[j]) {
    if (print_distance)
      out << names[i] << "\t" << names[j] << "\t" << 0 << std::endl;
    else
      out << names[i] << " = " << names[j] << std::endl << std::endl;
    return;
  }
  rrrmt* raw = nullptr;
  sort_by_4type(genomes[i], genomes[j], raw);
  std::unique_ptr<rrrmt> rhos(raw);
  if (print_distance)
    out << names[i] << "\t" << names[j] << "\t" << rhos->length(1) << std::endl;
  else
    report_scenario(out, names[i], names[j], genomes[i], genomes[j], *rhos);
}

namespace {
// --merge: what cannot go with it is refused before the file is read.
void check_merge_options(const options& opts) {
  if (opts.merge_files.empty()) return;
  if (opts.shards > 1)
    fatal(std::cerr, "morvel: --merge reads the output of every shard and cannot be combined "
                     "with --shard");
  if (!opts.report_file.empty())
    fatal(std::cerr, "morvel: --merge cannot be combined with --report");
}

// --merge: the lengths come from the shards' files, no pair is computed; the
// output is that of a plain run (the distance lines, or the --phylip matrix).
int merge_shards(const options& opts, const std::vector<std::string>& names) {
  std::vector<unsigned int> lengths;
  std::string error;
  if (!merge_lengths(opts.merge_files, names, lengths, error)) fatal(std::cerr, error);
  if (opts.phylip)
    write_phylip(std::cout, names, lengths, opts.phylip_kind);
  else
    write_distance_lines(std::cout, names, lengths);
  flush_standard_output();
  return 0;
}
}  // namespace

int morvel_main(int argc, char** argv) {
  install_standard_output();
  options opts;
  getoptions(argc, argv, opts);
  if (opts.filename.empty()) {
    std::cerr << "No file name given ---> exiting!" << std::endl;
    usage();
  }
  // The matrix needs both directions of every pair; a slice has only some.
  if (opts.phylip && opts.shards > 1)
    fatal(std::cerr, "morvel: --phylip needs every pair and cannot be combined with --shard");
  check_merge_options(opts);
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;
  read_genomes(opts.filename, genomes, names, 0, nmap, false, false, 1);
  if (genomes.empty()) {
    std::cout << "No genomes in the file!" << std::endl;
    usage();
  }
  if (opts.circular && !normalize_circular(genomes, nmap, opts.circular_gene))
    fatal(std::cerr, "morvel: --circular: gene '" + opts.circular_gene +
                         "' does not occur in " + opts.filename);
  if (!opts.merge_files.empty()) return merge_shards(opts, names);
  pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.print_distance = opts.print_distance;
  loop.threads = opts.threads;
  const auto slice =
      shard_range(static_cast<unsigned int>(genomes.size()), opts.shard, opts.shards);
  loop.first_begin = slice.first;
  loop.first_end = slice.second;
  pair_outputs outputs(opts, genomes, names, loop.first_begin, loop.first_end);
  outputs.attach(loop);
  // Only the HTML page looks at the scenarios themselves.
  loop.observers_need_scenarios = !opts.report_file.empty();
  run_pairs(loop);
  outputs.finish();
  flush_standard_output();
  return 0;
}
