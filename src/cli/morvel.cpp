#include "morvel.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "fatal.h"
#include "inputs/gene_choice.h"
#include "inputs/gene_vocabulary.h"
#include "inputs/input_formats.h"
#include "inputs/merge.h"
#include "inputs/pair_selection.h"
#include "inputs/reading_stage.h"
#include "io.h"
#include "outputs/before_pairs_files.h"
#include "outputs/history_writers.h"
#include "outputs/output_set.h"
#include "outputs/whole_file.h"
#include "run/interrupts.h"
#include "run/output.h"
#include "run/pair_loop.h"
#include "scenario/pair_text.h"

void usage() {
  std::cerr << "The tool MORVEL solves the sorting problem and the distance problem for "
               "signed linear permutations "
            << "under the rearrangement model that considers inversions, transpositions, "
               "TDRLs, and inverse transpositions. "
            << "The resulting scenarios of rearrangements deviate from a parsimonious "
               "scenario in at most two rearrangements. "
            << "A description of the method is given in the accompanying publication." << std::endl;
  std::cerr << " --file\t-f\t<fasta file>, contains (multiple gene orders)" << std::endl;
  std::cerr << " --distance\t-d\tonly distance problem is considered" << std::endl;
  std::cerr << " --help\t-h\tprints this message" << std::endl;
  std::cerr << "required argument: f" << std::endl;
  morvel::model::end_program(1);
}

namespace morvel::cli {

namespace {
// Long-only options return codes above every character, so they never clash
// with a short letter.
constexpr int circular_option = 256 + 'c';
constexpr int threads_option = 256 + 't';
constexpr int shard_option = 256 + 's';
constexpr int progress_option = 514;
constexpr int quiet_option = 515;
constexpr int version_option = 516;
constexpr int newick_matrix_option = 518;
constexpr int only_option = 519;
constexpr int pairs_option = 520;
constexpr int merge_option = 521;
constexpr int improve_option = 524;
constexpr int genes_option = 525;
constexpr int leave_out_genes_option = 526;
constexpr int leave_out_genome_option = 527;
constexpr int vocabulary_option = 528;
constexpr int gene_names_option = 529;
constexpr int input_format_option = 531;
constexpr int names_option = 532;
constexpr int adjacent_copies_option = 533;
constexpr int lineages_option = 534;
constexpr int ancestors_option = 536;
constexpr int ancestors_outgroup_option = 537;
constexpr int ancestors_prune_option = 538;

// Whole decimal numbers only: "2x", "-1" and "" are not numbers of threads.
bool parse_count(const char* text, unsigned int& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && ptr != text;
}

void parse_threads(const char* arg, options& opts) {
  if (!parse_count(arg, opts.threads) || opts.threads > max_threads)
    model::fatal(std::cerr, "morvel: --threads expects a whole number from 0 (all cores) to " +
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
    model::fatal(std::cerr,
                 std::string("morvel: --shard expects K/M with 1 <= K <= M, got '") + arg + "'");
}
// The value of the option --`name`, which must not be empty: `--json=` is a
// slip that would otherwise show only when the run ends, or never.
const char* required_value(const char* value, const char* name, const char* what) {
  if (*value == '\0')
    model::fatal(std::cerr, std::string("morvel: --") + name + " needs a " + what);
  return value;
}

void parse_input_format(const char* arg, options& opts) {
  opts.input_format = inputs::format_of_word(arg);
  if (!opts.input_format)
    model::fatal(std::cerr, "morvel: --input-format expects " + inputs::format_words() + ", got '" +
                                arg + "'");
}

void parse_names(const char* arg, options& opts) {
  if (!morvel::inputs::parse_genome_naming(arg, opts.genome_names))
    model::fatal(std::cerr,
                 std::string("morvel: --names expects organism or accession, got '") + arg + "'");
}

// The options of the history on a tree.
void parse_history_option(int c, const char* arg, options& opts) {
  switch (c) {
    case ancestors_option:
      opts.ancestors.tree =
          required_value(arg, "ancestors", "tree: taxonomy, distance or a file name");
      return;
    case ancestors_outgroup_option: {
      const std::string names = required_value(arg, "ancestors-outgroup", "leaf name");
      std::size_t start = 0;
      for (std::size_t comma; (comma = names.find(',', start)) != std::string::npos;
           start = comma + 1)
        opts.ancestors.outgroup.push_back(names.substr(start, comma - start));
      opts.ancestors.outgroup.push_back(names.substr(start));
      return;
    }
    default:
      opts.ancestors.prune = true;
  }
}

// The options of the choice of genes and genomes.
void parse_choice_option(int c, const char* arg, options& opts) {
  const std::string value = arg;
  switch (c) {
    case genes_option:
      if (value != "common" && value != "most")
        model::fatal(std::cerr, "morvel: --genes expects common or most, got '" + value + "'");
      opts.choice.rule =
          value == "most" ? morvel::inputs::gene_rule::most : morvel::inputs::gene_rule::common;
      return;
    case adjacent_copies_option:
      if (value != "first")
        model::fatal(std::cerr, "morvel: --adjacent-copies expects first, got '" + value + "'");
      opts.choice.first_of_adjacent_copies = true;
      return;
    case lineages_option:
      opts.lineages_file = required_value(arg, "lineages", "file name");
      return;
    case leave_out_genes_option:
      opts.choice.gene_patterns.push_back(required_value(arg, "leave-out-genes", "pattern"));
      return;
    case leave_out_genome_option:
      opts.choice.genomes.push_back(required_value(arg, "leave-out-genome", "genome name"));
      return;
    case vocabulary_option:
      if (!morvel::inputs::parse_vocabulary_kind(value, opts.vocabulary))
        model::fatal(std::cerr,
                     "morvel: --gene-vocabulary expects animal-mitochondrial, organelle or "
                     "as-written, got '" +
                         value + "'");
      opts.vocabulary_chosen = true;
      return;
    default:
      opts.synonyms_file = required_value(arg, "gene-names", "file name");
  }
}

// A long option of the driver, and how the completion offers its value.
struct driver_option {
  struct option option;
  value_kind value;
  std::string choices;  // the fixed values, space-separated
  // From a registered output's or file's row: its placeholder and help line.
  const char* placeholder = "";
  const char* help = "";
};

// The words of the input formats, as the completion offers them.
std::string input_format_words() {
  std::string words;
  for (const inputs::input_format_description& format : inputs::input_formats())
    words += (words.empty() ? "" : " ") + std::string(format.word);
  return words;
}

// The option of each file written before the pairs returns this plus the
// file's index in before_pairs_registrations().
constexpr int first_before_pairs_option = 2048;

// The option of the file written before the pairs named `name`, as the
// driver's options are written.
driver_option before_pairs_option_entry(const char* name) {
  const std::vector<outputs::before_pairs_registration>& files =
      outputs::before_pairs_registrations();
  std::size_t index = 0;
  while (index < files.size() && std::strcmp(files[index].option.name, name) != 0) ++index;
  // A name without a row is a fault of this table, found at every start.
  if (index == files.size()) throw std::logic_error(std::string("no row for --") + name);
  return {{files[index].option.name, required_argument, nullptr,
           first_before_pairs_option + static_cast<int>(index)},
          value_kind::file,
          files[index].option.choices,
          files[index].option.placeholder,
          files[index].option.help};
}

// The options of the driver itself, in two runs around the outputs'
// options: getopt_long names the candidates of an ambiguous abbreviation in
// table order, which stays as users have seen it; the files written before
// the pairs take their options from their rows, in their places here.
const driver_option driver_options_before[] = {
    {{"file", required_argument, nullptr, 'f'}, value_kind::file, ""},
    {{"distance", no_argument, nullptr, 'd'}, value_kind::none, ""},
    {{"help", no_argument, nullptr, 'h'}, value_kind::none, ""},
    {{"circular", required_argument, nullptr, circular_option}, value_kind::typed, ""},
    {{"threads", required_argument, nullptr, threads_option}, value_kind::typed, ""},
    {{"shard", required_argument, nullptr, shard_option}, value_kind::typed, ""},
};
const driver_option driver_options_after[] = {
    {{"progress", no_argument, nullptr, progress_option}, value_kind::none, ""},
    {{"quiet", no_argument, nullptr, quiet_option}, value_kind::none, ""},
    {{"version", no_argument, nullptr, version_option}, value_kind::none, ""},
    {{"newick-matrix", required_argument, nullptr, newick_matrix_option},
     value_kind::choice,
     "min max mean"},
    {{"only", required_argument, nullptr, only_option}, value_kind::typed, ""},
    {{"pairs", required_argument, nullptr, pairs_option}, value_kind::file, ""},
    {{"merge", required_argument, nullptr, merge_option}, value_kind::file, ""},
    {{"improve", optional_argument, nullptr, improve_option}, value_kind::attached, "3 4"},
    {{"input-format", required_argument, nullptr, input_format_option},
     value_kind::choice,
     input_format_words()},
    {{"names", required_argument, nullptr, names_option}, value_kind::choice, "organism accession"},
    {{"genes", required_argument, nullptr, genes_option}, value_kind::choice, "common most"},
    {{"leave-out-genes", required_argument, nullptr, leave_out_genes_option},
     value_kind::typed,
     ""},
    {{"leave-out-genome", required_argument, nullptr, leave_out_genome_option},
     value_kind::typed,
     ""},
    {{"gene-vocabulary", required_argument, nullptr, vocabulary_option},
     value_kind::choice,
     "animal-mitochondrial organelle as-written"},
    {{"gene-names", required_argument, nullptr, gene_names_option}, value_kind::file, ""},
    before_pairs_option_entry("write-compared"),
    {{"adjacent-copies", required_argument, nullptr, adjacent_copies_option},
     value_kind::choice,
     "first"},
    {{"lineages", required_argument, nullptr, lineages_option}, value_kind::file, ""},
    before_pairs_option_entry("genomes"),
    {{"ancestors", required_argument, nullptr, ancestors_option}, value_kind::file, ""},
    {{"ancestors-outgroup", required_argument, nullptr, ancestors_outgroup_option},
     value_kind::typed,
     ""},
    {{"ancestors-prune", no_argument, nullptr, ancestors_prune_option}, value_kind::none, ""},
    before_pairs_option_entry("ancestors-orders"),
    before_pairs_option_entry("ancestors-tree"),
    before_pairs_option_entry("events"),
    before_pairs_option_entry("events-json"),
};

// The option of each registered output returns this plus the output's
// index in output_registrations().
constexpr int first_output_option = 1024;

// The option of a registered output, as the driver's options are written.
driver_option output_option_entry(const outputs::output_option& option, int index) {
  const bool variant = option.value == outputs::option_value::variant;
  return {{option.name, variant ? optional_argument : required_argument, nullptr,
           first_output_option + index},
          variant ? value_kind::choice : value_kind::file,
          option.choices,
          option.placeholder,
          option.help};
}

// Every long option in getopt_long's order.
const std::vector<driver_option>& option_entries() {
  static const std::vector<driver_option> entries = [] {
    std::vector<driver_option> all(std::begin(driver_options_before),
                                   std::end(driver_options_before));
    const std::vector<outputs::output_registration>& outputs = outputs::output_registrations();
    for (std::size_t i = 0; i < outputs.size(); ++i)
      if (outputs[i].option.name != nullptr)
        all.push_back(output_option_entry(outputs[i].option, static_cast<int>(i)));
    all.insert(all.end(), std::begin(driver_options_after), std::end(driver_options_after));
    return all;
  }();
  return entries;
}

// The option of a registered output or file, with its value: a file name
// must not be empty; a variant may be the next word when that is no option
// (as --circular GENE takes its next word), since a variant written apart,
// even misspelt, must not silently give the default.
void take_output_option(const outputs::output_option& option, int argc, char** argv,
                        options& opts) {
  const char* value = optarg;
  if (option.value == outputs::option_value::file)
    value = required_value(optarg, option.name, "file name");
  else if (value == nullptr && optind < argc && argv[optind][0] != '\0' && argv[optind][0] != '-')
    value = argv[optind++];
  const std::string refused = option.take(value, opts.outputs);
  if (!refused.empty()) model::fatal(std::cerr, refused);
}

// The option of a registered output or file; any other code is a fault of
// the command line.
void take_registered_option(int c, int argc, char** argv, options& opts) {
  if (c >= first_before_pairs_option) {
    const auto index = static_cast<std::size_t>(c - first_before_pairs_option);
    take_output_option(outputs::before_pairs_registrations()[index].option, argc, argv, opts);
  } else if (c >= first_output_option) {
    const auto index = static_cast<std::size_t>(c - first_output_option);
    take_output_option(outputs::output_registrations()[index].option, argc, argv, opts);
  } else {
    usage();
  }
}
}  // namespace

std::vector<option_entry> option_table() {
  std::vector<option_entry> table;
  for (const driver_option& entry : option_entries())
    table.push_back({entry.option.name, entry.value, entry.choices, entry.placeholder, entry.help});
  return table;
}

void getoptions(int argc, char** argv, options& opts) {
  std::vector<struct option> long_options;
  for (const driver_option& entry : option_entries()) long_options.push_back(entry.option);
  long_options.push_back({nullptr, 0, nullptr, 0});
  optind = 0;  // start afresh, even when called a second time
  for (;;) {
    const int c = getopt_long(argc, argv, "f:hd", long_options.data(), nullptr);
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
        opts.circular = true;
        opts.circular_gene = required_value(optarg, "circular", "gene name");
        break;
      case threads_option:
        parse_threads(optarg, opts);
        break;
      case shard_option:
        parse_shard(optarg, opts);
        break;
      case newick_matrix_option:
        if (!outputs::parse_phylip_mode(optarg, opts.outputs.newick_kind) ||
            opts.outputs.newick_kind == outputs::phylip_mode::directional)
          model::fatal(std::cerr,
                       std::string("morvel: --newick-matrix expects min, max or mean, got '") +
                           optarg + "'");
        opts.newick_kind_chosen = true;
        break;
      case only_option:
        opts.only.push_back(optarg);
        break;
      case pairs_option:
        opts.pairs_file = required_value(optarg, "pairs", "file name");
        break;
      case progress_option:
        opts.outputs.progress = run::progress_choice::on;
        break;
      case quiet_option:
        opts.outputs.progress = run::progress_choice::off;
        break;
      case improve_option:
        // --improve alone is --improve=2.
        opts.level = scenario::search_level::improved;
        if (optarg != nullptr && !scenario::search_level_of(optarg, opts.level))
          model::fatal(std::cerr, "morvel: --improve expects " +
                                      scenario::search_level_numbers(false) + ", got '" + optarg +
                                      "'");
        break;
      case input_format_option:
        parse_input_format(optarg, opts);
        break;
      case names_option:
        parse_names(optarg, opts);
        break;
      case genes_option:
      case leave_out_genes_option:
      case leave_out_genome_option:
      case vocabulary_option:
      case gene_names_option:
      case adjacent_copies_option:
      case lineages_option:
        parse_choice_option(c, optarg, opts);
        break;
      case ancestors_option:
      case ancestors_outgroup_option:
      case ancestors_prune_option:
        parse_history_option(c, optarg, opts);
        break;
      case version_option:
        std::cout << "morvel " << MORVEL_VERSION << std::endl;
        // A version line that could not be written is a failure too.
        run::finish_standard_output();
        model::end_program(0);
      case merge_option:
        opts.merge_files.push_back(required_value(optarg, "merge", "file name"));
        break;
      default:
        take_registered_option(c, argc, argv, opts);
    }
  }
}

}  // namespace morvel::cli

void getoptions(int argc, char** argv, std::string& fname, bool& print_distance) {
  morvel::cli::options opts;
  opts.filename = fname;
  opts.print_distance = print_distance;
  getoptions(argc, argv, opts);
  fname = opts.filename;
  print_distance = opts.print_distance;
}

namespace morvel::cli {

namespace {
// Test hooks, read from the environment: MORVEL_TEST_FAIL_PAIR=INDEX:HOW makes
// pair INDEX (1-based, in loop order) fail ("replay" or "internal");
// MORVEL_TEST_FAIL_WRITE=BYTES makes standard output fail after BYTES bytes;
// MORVEL_TEST_REPORT_BUDGET=BYTES gives a report page that many bytes of
// stored scenarios, and MORVEL_TEST_REPORT_CORE=0 leaves out its core.
void read_test_hooks(options& opts) {
  unsigned int bytes = 0;
  const char* budget = std::getenv("MORVEL_TEST_REPORT_BUDGET");
  if (budget != nullptr && parse_count(budget, bytes)) opts.outputs.report.scenario_bytes = bytes;
  const char* core = std::getenv("MORVEL_TEST_REPORT_CORE");
  if (core != nullptr && std::strcmp(core, "0") == 0) opts.outputs.report.page_core = false;
  const char* write_limit = std::getenv("MORVEL_TEST_FAIL_WRITE");
  if (write_limit != nullptr && parse_count(write_limit, bytes))
    run::set_write_failure_for_tests(bytes);
  const char* pair = std::getenv("MORVEL_TEST_FAIL_PAIR");
  if (pair == nullptr) return;
  const char* colon = std::strchr(pair, ':');
  unsigned int index = 0;
  if (colon == nullptr || !parse_count(std::string(pair, colon).c_str(), index) || index == 0)
    return;
  run::set_pair_failure_for_tests(index - 1, colon + 1);
}

// Acts on how the pair loop ended: the lines it wrote stay, a failure's
// message follows them, and the program ends with status 1; a stop signal
// ends it by that signal, its temporary files removed.
void end_failed_run(const run::run_status& status) {
  switch (status.how) {
    case run::run_status::ending::done:
      return;
    case run::run_status::ending::replay_failed:
      run::finish_standard_output();
      model::end_program(1);
    case run::run_status::ending::fatal:
      run::finish_standard_output();
      model::end_with(model::fatal_error(status.message, status.on_stdout));
    case run::run_status::ending::stopped:
      run::flush_standard_output();
      outputs::remove_temporary_outputs();
      run::end_by_stop_signal();
    case run::run_status::ending::write_failed:
      break;
  }
  run::finish_standard_output();
  model::end_program(1);
}

// The option that chose the pairs, for messages.
const char* pair_choice_option(const options& opts) {
  return opts.pairs_file.empty() ? "--only" : "--pairs";
}

// Refuses the first output of the request that cannot run with `other`.
void refuse_outputs_with(const options& opts, outputs::combined_with other,
                         const std::string& other_option) {
  const std::string refused = outputs::refused_combination(opts.outputs, other, other_option);
  if (!refused.empty()) model::fatal(std::cerr, refused);
}

// The history's companions mean nothing without --ancestors: the files made
// from it first, then the options that shape its tree.
void check_history_options(const options& opts) {
  if (!opts.ancestors.tree.empty()) return;
  std::vector<std::pair<bool, std::string>> companions;
  if (const outputs::before_pairs_registration* file = outputs::first_history_file(opts.outputs))
    companions.emplace_back(true, std::string("--") + file->option.name);
  companions.emplace_back(!opts.ancestors.outgroup.empty(), "--ancestors-outgroup");
  companions.emplace_back(opts.ancestors.prune, "--ancestors-prune");
  for (const auto& [given, name] : companions)
    if (given)
      model::fatal(std::cerr, "morvel: " + name +
                                  " needs a tree to work on: give --ancestors=taxonomy, "
                                  "--ancestors=distance or --ancestors=FILE (Newick) as well");
}

// Option combinations that cannot work, refused before the file is read.
void check_combinations(const options& opts) {
  if (opts.shards > 1) refuse_outputs_with(opts, outputs::combined_with::shard, "--shard");
  if (opts.selects_pairs())
    refuse_outputs_with(opts, outputs::combined_with::chosen_pairs, pair_choice_option(opts));
  // A matrix chosen for nothing would be silently ignored.
  if (opts.newick_kind_chosen && opts.outputs.newick_path.empty() &&
      opts.outputs.report_path.empty())
    model::fatal(std::cerr,
                 "morvel: --newick-matrix chooses the matrix of the --newick tree and of "
                 "the --report page's order; give --newick FILE or --report FILE as well");
  if (!opts.only.empty() && !opts.pairs_file.empty())
    model::fatal(std::cerr, "morvel: --only and --pairs cannot be combined");
  check_history_options(opts);
  if (opts.selects_pairs() && opts.shards > 1)
    model::fatal(std::cerr, std::string("morvel: ") + pair_choice_option(opts) +
                                " cannot be combined with --shard");
  if (opts.merge_files.empty()) return;
  if (opts.shards > 1)
    model::fatal(std::cerr,
                 "morvel: --merge reads the output of every shard and cannot be combined "
                 "with --shard");
  if (opts.selects_pairs())
    model::fatal(std::cerr, std::string("morvel: --merge cannot be combined with ") +
                                pair_choice_option(opts));
  refuse_outputs_with(opts, outputs::combined_with::merge, "--merge");
}

bool is_tree_file(const std::string& tree) {
  return !tree.empty() && tree != "taxonomy" && tree != "distance";
}

// Every file the run reads, which no output may overwrite.
std::vector<outputs::named_input> input_paths(const options& opts) {
  std::vector<outputs::named_input> inputs{{"the gene-order file", opts.filename}};
  for (const std::string& part : opts.merge_files)
    inputs.push_back({"a part read by --merge", part});
  if (!opts.pairs_file.empty()) inputs.push_back({"the pair list of --pairs", opts.pairs_file});
  if (!opts.synonyms_file.empty())
    inputs.push_back({"the synonyms of --gene-names", opts.synonyms_file});
  if (!opts.lineages_file.empty())
    inputs.push_back({"the lineages of --lineages", opts.lineages_file});
  if (is_tree_file(opts.ancestors.tree))
    inputs.push_back({"the tree of --ancestors", opts.ancestors.tree});
  return inputs;
}

// A matrix of every pair that cannot fit into this machine's memory is
// refused before any pair is computed, with its size.
void check_matrix_size(const options& opts, std::size_t genomes) {
  const outputs::output_registration* output = outputs::every_pair_output(opts.outputs);
  if (output == nullptr) return;
  const double per_cell = outputs::matrix_bytes_per_cell(opts.outputs);
  const double bytes = per_cell * static_cast<double>(genomes) * static_cast<double>(genomes);
  const double memory = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) *
                        static_cast<double>(::sysconf(_SC_PAGE_SIZE));
  if (memory <= 0 || bytes <= memory) return;
  char text[200];
  std::snprintf(text, sizeof text,
                "morvel: --%s needs a matrix of %zu x %zu lengths (%.1f GB), more than the "
                "memory of this machine (%.1f GB)",
                output->option.name, genomes, genomes, bytes / 1e9, memory / 1e9);
  model::fatal(std::cerr, text);
}

// The pairs the user chose, or nothing when every pair of the slice is
// wanted; a choice that holds no pair is a fault.
inputs::pair_list chosen_pairs(const options& opts, const std::vector<std::string>& names) {
  if (!opts.selects_pairs()) return {};
  inputs::pair_list pairs;
  std::string error;
  const bool read = opts.pairs_file.empty()
                        ? inputs::only_pairs(names, opts.only, opts.filename, pairs, error)
                        : inputs::listed_pairs(names, opts.pairs_file, pairs, error);
  if (!read) model::fatal(std::cerr, error);
  if (pairs.empty())
    model::fatal(std::cerr, std::string("morvel: ") + pair_choice_option(opts) +
                                " selects no pair of genomes in " + opts.filename);
  return pairs;
}

// What the outputs are asked for, in their own terms (outputs/output_request.h).
outputs::output_request make_request(const options& opts) {
  outputs::output_request request = opts.outputs;
  request.input = opts.filename;
  if (outputs::replaces_pair_lines(request))
    request.lines = run::pair_lines::none;
  else
    request.lines = opts.print_distance ? run::pair_lines::distance : run::pair_lines::blocks;
  request.level = opts.level;
  request.shard = opts.shard;
  request.shards = opts.shards;
  if (opts.selects_pairs()) request.chosen_by = pair_choice_option(opts);
  return request;
}

// --merge: the lengths come from the shards' files instead of the pair loop;
// the lines and the outputs are those of a plain run over every pair. A
// sample of the pairs is computed again, with this run's settings, to catch
// parts of another file or other settings. A stop signal ends it between
// lines, as it ends a run between pairs.
void run_merged(const options& opts, const outputs::output_request& request,
                const std::vector<genom>& genomes, const std::vector<std::string>& names,
                run::pair_observer& outputs) {
  std::vector<unsigned int> lengths;
  std::vector<inputs::merge_part> parts;
  std::string error;
  inputs::merge_settings settings;
  settings.stop = &run::stop_flag();
  if (!inputs::merge_lengths(opts.merge_files, names, lengths, error, settings, &parts)) {
    if (error.empty()) end_failed_run({run::run_status::ending::stopped, "", false});
    model::fatal(std::cerr, error);
  }
  inputs::sample_check check;
  check.file = opts.filename;
  check.level = opts.level;
  if (!inputs::check_merged_sample(parts, genomes, names, lengths, check, error))
    model::fatal(std::cerr, error);
  const unsigned int n = static_cast<unsigned int>(names.size());
  std::string text;
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j < n; ++j) {
      if (i == j) continue;
      if (run::stop_flag().load(std::memory_order_relaxed)) {
        run::lines_done();
        end_failed_run({run::run_status::ending::stopped, "", false});
      }
      const unsigned int length = lengths[static_cast<std::size_t>(i) * n + j];
      if (request.lines != run::pair_lines::none) {
        text.clear();
        scenario::append_distance_line(text, names[i], names[j], length);
        std::cout.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
      }
      outputs.pair_done({i, j, length, nullptr});
    }
  run::lines_done();
}

// What the reading stage is asked for, from the options.
morvel::inputs::read_request reading_request(const options& opts) {
  morvel::inputs::read_request request;
  request.file = opts.filename;
  request.format = opts.input_format;
  request.naming = opts.genome_names;
  request.fixed_vocabulary = opts.vocabulary_chosen;
  request.vocabulary = opts.vocabulary;
  request.synonyms_source = opts.synonyms_file;
  request.lineages_file = opts.lineages_file;
  std::string error;
  if (!opts.synonyms_file.empty() &&
      !morvel::inputs::read_synonyms(opts.synonyms_file, request.own, error))
    model::fatal(std::cerr, error);
  return request;
}

// Reads -f through the input layer (src/inputs/): the reader of its format,
// the vocabulary, the choice of genes and genomes. Notes that are no error
// (names no rule knew, what was left out, a hint at --circular) go to
// standard error; a refused file ends the program there.
void read_compared(const options& opts, std::vector<genom>& genomes,
                   std::vector<std::string>& names, std::vector<std::string>& nmap,
                   outputs::compared_source& source, std::vector<tree::taxon_path>& lineages) {
  morvel::inputs::compared_input input;
  morvel::inputs::read_compared_genomes(reading_request(opts), opts.choice,
                                        opts.circular ? opts.circular_gene : "", genomes, names,
                                        nmap, input, nullptr);
  for (const std::string& note : input.notes) std::cerr << note << std::endl;
  source.format = inputs::description_of(input.format).display_name;
  source.circular_gene = input.circular_gene;
  source.left_out_genomes = input.left.genomes;
  source.left_out_reasons.assign(source.left_out_genomes.size(), "");
  for (const morvel::inputs::incomplete_genome& genome : input.left.incomplete) {
    source.left_out_genomes.push_back(genome.name);
    source.left_out_reasons.push_back(morvel::inputs::incomplete_reason(genome));
  }
  lineages = morvel::inputs::compared_lineages(names, input);
  source.origins = std::move(input.origins);
  source.left_out_genes = input.left.by_pattern;
  for (const morvel::inputs::uncommon_gene& gene : input.left.uncommon)
    source.left_out_genes.push_back(gene.name);
}

// The history of --ancestors, into `history`, for its files and the report
// page; notes and a summary line on standard error. A tree that does not
// fit the genomes ends the program.
void make_history(const options& opts, const std::vector<genom>& genomes,
                  const std::vector<std::string>& names, const std::vector<std::string>& nmap,
                  const std::vector<tree::taxon_path>& lineages,
                  history::lineage_history& history) {
  outputs::ancestors_request request = opts.ancestors;
  request.level = opts.level;
  request.distance_fold = opts.outputs.newick_kind;
  request.input = opts.filename;
  std::vector<std::string> notes;
  std::string error;
  if (!outputs::infer_ancestors(request, genomes, names, nmap, lineages, history, notes, error))
    model::fatal(std::cerr, error);
  for (const std::string& note : notes) std::cerr << note << std::endl;
  std::cerr << outputs::history_summary(history) << std::endl;
}

// The files made before the pairs from `context`, into `files`; a fault of
// a writer ends the program.
void write_before_pairs(const outputs::output_request& request,
                        const outputs::before_pairs_context& context,
                        std::vector<std::unique_ptr<outputs::whole_file>>& files) {
  const std::string fault = outputs::write_before_pairs_files(request, context, files);
  if (!fault.empty()) model::fatal(std::cerr, fault);
}

// A reader of standard output that went away (morvel ... | head) ends the
// program as the signal SIGPIPE would, quietly, but only after the temporary
// files are removed, which the signal's default action would leave behind:
// the signal is ignored, so that the write fails (EPIPE), and this exit
// handler, which runs last, then raises it.
void end_quietly_after_a_broken_pipe() {
  if (run::standard_output_error() != EPIPE) return;
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
}

// `task` says what the run is doing, for the message when memory runs out.
int run(int argc, char** argv, std::string& task) {
  std::atexit(end_quietly_after_a_broken_pipe);
  ::signal(SIGPIPE, SIG_IGN);
  run::reserve_standard_descriptors();
  // A file-size limit (ulimit -f) is then a failed write like a full disk,
  // reported, with the temporary files removed; by default its signal would
  // end the program without a word, in the middle of a line.
  ::signal(SIGXFSZ, SIG_IGN);

  run::install_standard_output();
  options opts;
  read_test_hooks(opts);
  getoptions(argc, argv, opts);
  if (opts.filename.empty()) {
    std::cerr << "No file name given ---> exiting!" << std::endl;
    usage();
  }
  check_combinations(opts);
  outputs::output_request request = make_request(opts);
  const std::vector<outputs::named_output> paths = outputs::output_paths(request);
  const std::string refused_path = outputs::refused_output_path(paths, input_paths(opts));
  if (!refused_path.empty()) model::fatal(std::cerr, refused_path);
  // A failed run leaves no temporary output file behind.
  std::atexit(outputs::remove_temporary_outputs);
  task = "reading " + opts.filename;
  std::vector<genom> genomes;
  std::vector<std::string> names;
  std::vector<std::string> nmap;
  outputs::compared_source source;
  source.file = opts.filename;
  source.format = "text";
  source.circular_gene = opts.circular_gene;
  std::vector<tree::taxon_path> lineages;
  read_compared(opts, genomes, names, nmap, source, lineages);
  if (genomes.empty()) {
    // The file was read: the usage text would blame the command line. A
    // failed write of the line is reported as any other.
    std::cout << "No genomes in the file!" << std::endl;
    run::finish_standard_output();
    model::end_program(1);
  }
  if (opts.circular && !model::normalize_circular(genomes, nmap, source.circular_gene))
    model::fatal(std::cerr, "morvel: --circular: gene '" + opts.circular_gene +
                                "' does not occur in " + opts.filename);
  // The files made before the pairs, from the genomes, then from the history.
  std::vector<std::unique_ptr<outputs::whole_file>> before_pairs;
  write_before_pairs(request, {genomes, names, source, nullptr}, before_pairs);
  task = "inferring the ancestral gene orders";
  history::lineage_history history;
  if (!opts.ancestors.tree.empty()) {
    make_history(opts, genomes, names, nmap, lineages, history);
    request.history = &history;
    write_before_pairs(request, {genomes, names, source, &history}, before_pairs);
  }
  task = "preparing the pairs";
  check_matrix_size(opts, genomes.size());
  const inputs::pair_list chosen = chosen_pairs(opts, names);
  run::pair_loop loop;
  loop.genomes = &genomes;
  loop.names = &names;
  loop.plan = outputs::plan_run(request);
  loop.threads = opts.threads;
  const auto slice =
      run::shard_range(static_cast<unsigned int>(genomes.size()), opts.shard, opts.shards);
  loop.first_begin = slice.first;
  loop.first_end = slice.second;
  if (opts.selects_pairs()) loop.selected = &chosen;
  loop.stop = &run::stop_flag();
  const unsigned long long pairs =
      opts.selects_pairs()
          ? chosen.size()
          : static_cast<unsigned long long>(slice.second - slice.first) * (genomes.size() - 1);
  // Until the outputs' temporary files exist, a stop signal's default action
  // loses nothing, and ends a long reading at once.
  run::install_stop_signals();
  if (source.format != "text" || !source.left_out_genes.empty() || !source.left_out_genomes.empty())
    request.source = {source.format,
                      source.left_out_genes,
                      source.left_out_genomes,
                      source.left_out_reasons,
                      {},
                      {}};
  if (source.format != "text" || !opts.lineages_file.empty()) {
    request.origins = source.origins;
    // What the page's name search also looks in.
    for (const morvel::inputs::record_origin& origin : source.origins) {
      request.source.organisms.push_back(origin.organism);
      request.source.lineages.push_back(origin.lineage);
    }
  }
  outputs::output_set outputs(request, genomes, names, pairs, loop.first_begin, loop.first_end);
  loop.observers.push_back(&outputs);
  task = "computing the pairs";
  if (!opts.merge_files.empty())
    run_merged(opts, request, genomes, names, outputs);
  else
    end_failed_run(run::run_pairs(loop));
  task = "writing the results";
  outputs.finish_lines();
  // Files go into place only after a run that is whole: its lines written
  // and no stop signal.
  run::finish_standard_output();
  if (run::stop_flag().load()) end_failed_run({run::run_status::ending::stopped, "", false});
  outputs.write_files();
  if (run::stop_flag().load()) end_failed_run({run::run_status::ending::stopped, "", false});
  for (const auto& file : before_pairs) file->commit();
  return 0;
}
}  // namespace

int morvel_main(int argc, char** argv) {
  std::string task = "starting";
  try {
    return run(argc, argv, task);
  } catch (const std::bad_alloc&) {
    std::cerr << "morvel: out of memory while " << task << std::endl;
    model::end_program(1);
  } catch (const std::exception& e) {
    // A fault of this program: a message and status 1, not an abort.
    std::cerr << "morvel: internal error while " << task << ": " << e.what() << std::endl;
    model::end_program(1);
  }
}

}  // namespace morvel::cli
