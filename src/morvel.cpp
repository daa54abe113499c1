/*
 * Runs the command-line tool. run() parses the options, reads the genomes from the file and can
 * normalize them to a circular start gene. It then hands the pair loop this run's shard slice,
 * with pair_outputs as the observer that writes results. When the loop ends badly, end_failed_run
 * flushes standard output and exits with status 1. morvel_main wraps run() so that running out of
 * memory becomes a message and exit status 1.
 */
#include "morvel.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "helpers.h"
#include "io.h"
#include "outputs/pair_outputs.h"
#include "run/output.h"
#include "run/pair_loop.h"

// Reached from the -h option, from getopt_long's unknown-option and missing-argument code, from an
// empty file name and from a file without genomes. It exits with status 1 through end_program,
// even for -h.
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
// Codes from 512 up lie above 256 plus any byte value, so they cannot clash with the
// 256-plus-letter codes either.
constexpr int report_option = 512;
constexpr int phylip_option = 513;
constexpr int progress_option = 514;
constexpr int quiet_option = 515;
constexpr int version_option = 516;
constexpr int shorter_option = 517;

// Whole decimal numbers only: "2x", "-1" and "" are not numbers of threads.
bool parse_count(const char* text, unsigned int& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // An unsigned from_chars accepts no sign and reports result_out_of_range above the type's
  // maximum, so "-1" and "99999999999" both fail here.
  return ec == std::errc() && ptr == end && ptr != text;
}

void parse_threads(const char* arg, options& opts) {
  // The value is stored before the range check, but fatal ends the run first. "1025" parses as a
  // number, yet it still fails because it is above max_threads.
  if (!parse_count(arg, opts.threads) || opts.threads > max_threads)
    fatal(std::cerr, "morvel: --threads expects a whole number from 0 (all cores) to " +
                         std::to_string(max_threads) + ", got '" + arg + "'");
}

void parse_shard(const char* arg, options& opts) {
  // The text is split at the first slash. "2/5" gives K=2 and M=5. "2/5/1" fails because "5/1" has
  // trailing text. "0/3" fails on K >= 1, and "4/3" fails on K <= M.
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
      {"shorter", no_argument, nullptr, shorter_option},
      {nullptr, 0, nullptr, 0}};
  optind = 0;  // start afresh, even when called a second time
  for (;;) {
    // Only -f takes an argument among the short letters. The other options exist only in their
    // long form.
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
        // A bare --phylip leaves optarg null. An empty string is passed in its place, and
        // parse_phylip_mode decides what that selects.
        if (!parse_phylip_mode(optarg != nullptr ? optarg : "", opts.phylip_kind))
          fatal(std::cerr,
                std::string("morvel: --phylip expects min, max or mean, got '") + optarg + "'");
        break;
      case progress_option:
        // --progress and --quiet write the same field, so the later one on the command line wins.
        opts.progress = progress_choice::on;
        break;
      case quiet_option:
        opts.progress = progress_choice::off;
        break;
      case shorter_option:
        opts.shorter = true;
        break;
      case version_option:
        std::cout << "morvel " << MORVEL_VERSION << std::endl;
        end_program(0);
      default:
        usage();
    }
  }
}

// Starts from the caller's values, so an option that is not given keeps them. Every other option
// is still parsed and checked, and a bad one can end the program, but its value is then discarded.
void getoptions(int argc, char** argv, std::string& fname, bool& print_distance) {
  options opts;
  opts.filename = fname;
  opts.print_distance = print_distance;
  getoptions(argc, argv, opts);
  fname = opts.filename;
  print_distance = opts.print_distance;
}

namespace {
// Test hooks, read from the environment: MORVEL_TEST_FAIL_PAIR=INDEX:HOW makes
// pair INDEX (1-based, in loop order) fail ("replay" or "internal").
void read_test_hooks() {
  const char* pair = std::getenv("MORVEL_TEST_FAIL_PAIR");
  if (pair == nullptr) return;
  const char* colon = std::strchr(pair, ':');
  unsigned int index = 0;
  // "3:replay" makes the third pair fail, passed on as index 2. A missing colon, a non-number or
  // index 0 turns the hook off without any message.
  if (colon == nullptr || !parse_count(std::string(pair, colon).c_str(), index) || index == 0)
    return;
  set_pair_failure_for_tests(index - 1, colon + 1);
}

// Acts on how the pair loop ended: the lines it wrote stay, a failure's
// message follows them, and the program ends with status 1.
void end_failed_run(const run_status& status) {
  // Only done returns. replay_failed exits without adding a message. fatal prints the stored
  // message through end_with, on standard output or standard error as recorded. write_failed and
  // stopped fall through to the shared exit with status 1.
  switch (status.how) {
    case run_status::ending::done:
      return;
    case run_status::ending::replay_failed:
      finish_standard_output();
      end_program(1);
    case run_status::ending::fatal:
      finish_standard_output();
      end_with(fatal_error(status.message, status.on_stdout));
    case run_status::ending::write_failed:
    case run_status::ending::stopped:
      break;
  }
  finish_standard_output();
  end_program(1);
}

int run(int argc, char** argv) {
  install_standard_output();
  read_test_hooks();
  options opts;
  getoptions(argc, argv, opts);
  if (opts.filename.empty()) {
    std::cerr << "No file name given ---> exiting!" << std::endl;
    usage();
  }
  // The matrix needs both directions of every pair; a slice has only some.
  if (opts.phylip && opts.shards > 1)
    fatal(std::cerr, "morvel: --phylip needs every pair and cannot be combined with --shard");
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;
  read_genomes(opts.filename, genomes, names, 0, nmap, false, false, 1);
  if (genomes.empty()) {
    std::cout << "No genomes in the file!" << std::endl;
    usage();
  }
  // The call returns false when the gene is absent. The message names both the gene and the file.
  if (opts.circular && !normalize_circular(genomes, nmap, opts.circular_gene))
    fatal(std::cerr, "morvel: --circular: gene '" + opts.circular_gene +
                         "' does not occur in " + opts.filename);
  pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.plan = plan_run(opts);
  loop.threads = opts.threads;
  // The slice limits only the first genome index. The default 1/1 covers the whole loop.
  const auto slice =
      shard_range(static_cast<unsigned int>(genomes.size()), opts.shard, opts.shards);
  loop.first_begin = slice.first;
  loop.first_end = slice.second;
  pair_outputs outputs(opts, genomes, names, loop.first_begin, loop.first_end);
  loop.observers.push_back(&outputs);
  // This call returns only when the loop finished normally, so outputs.finish runs only for a
  // complete run.
  end_failed_run(run_pairs(loop));
  outputs.finish();
  finish_standard_output();
  return 0;
}
}  // namespace

int morvel_main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "morvel: out of memory" << std::endl;
    end_program(1);
  }
}
