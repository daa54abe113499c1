/*
 * Runs morvel-simulate from its command line. Options are parsed and checked against each other,
 * and output paths are checked against the inputs. Then the tree (read from Newick, or drawn at
 * random) and the root order (the first genome of a file, or the identity) are made, evolve builds
 * the true history, and the writers turn it into the requested outputs. One random_source seeded
 * by --seed serves both the random tree and evolve. Output files are opened before evolving and
 * committed only after standard output has been flushed without error.
 */
#include "simulate/simulate_cli.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "fatal.h"
#include "genom.h"
#include "io.h"
#include "outputs/history_writers.h"
#include "outputs/whole_file.h"
#include "tree/newick.h"
#include "tree/rooting.h"

namespace morvel::simulate {

namespace {

// Written by --help and after an unknown option; its defaults are plain text and must be changed
// together with simulate_options, default_mix and the checks of read_simulate_options.
const char* const usage_text =
    "usage: morvel-simulate [options]\n"
    "Evolves a gene order along a tree by random inversions, transpositions,\n"
    "inverse transpositions and TDRLs, and writes the leaves' orders and the\n"
    "true history.\n"
    "  --root FILE          the root order: the first genome of FILE (text format)\n"
    "  --genes N            without --root: the identity on N genes (default 37)\n"
    "  --tree FILE          a rooted Newick tree whose leaves are the genomes\n"
    "  --outgroup A[,B...]  root --tree on the branch to these leaves (or at\n"
    "                       their common ancestor)\n"
    "  --leaves K           without --tree: a random Yule tree with K leaves\n"
    "                       t1..tK (default 20), branch lengths uniform in (0,2)\n"
    "  --rate R             Poisson events per unit of branch length (default 0.5;\n"
    "                       a branch without a length counts 1)\n"
    "  --per-branch N       exactly N events on every branch instead\n"
    "  --mix I,T,IT,TDRL    relative weights of the kinds (default 7,70,6,17)\n"
    "  --seed S             the random seed (default 1)\n"
    "  --orders FILE        the leaves' orders (default: standard output)\n"
    "  --ancestors FILE     the true orders of every node, root first\n"
    "  --events FILE        the true events of every branch (tab-separated)\n"
    "  --newick FILE        the tree, node names as labels, with its lengths\n"
    "  --help, --version\n";

// Every bad option and unreadable input ends here, with the program's name in front; being
// [[noreturn]], it can sit in a branch that would otherwise need a value.
[[noreturn]] void fail(const std::string& message) {
  model::fatal(std::cerr, "morvel-simulate: " + message);
}

// Parses a base-10 count no larger than `most`. strtoull would accept a leading minus and wrap it,
// so text starting with '-' is refused; errno is cleared first because strtoull only ever sets it.
// Example: '12x' fails the end check, '1000001' with most 1000000 fails the bound.
unsigned long long whole_number(const char* option, const char* text, unsigned long long most) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text == '\0' || *text == '-' || *end != '\0' || errno == ERANGE || value > most)
    fail(std::string(option) + " takes a whole number up to " + std::to_string(most) + ", not '" +
         text + "'");
  return value;
}

// Parses a finite number >= 0. strtod also takes 'inf' and 'nan'; isfinite refuses both, and is
// needed for 'nan' because a NaN is not < 0. '-0' gives -0.0, which passes.
double rate_number(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0)
    fail(std::string(option) + " takes a number of at least 0, not '" + text + "'");
  return value;
}

// Splits on every comma, keeping empty fields: n commas give n + 1 fields, so '7,70,6' fails the
// count and '7,,6,17' fails in rate_number. Only the total must be above 0: '0,0,0,0' fails,
// '0,1,0,0' gives transpositions alone.
kind_mix mix_of(const std::string& text) {
  std::vector<std::string> fields{""};
  for (char c : text) {
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  const std::string wanted = "--mix takes four weights I,T,IT,TDRL, not all 0, not '" + text + "'";
  if (fields.size() != model::event_kind_count) fail(wanted);
  kind_mix mix{};
  double total = 0;
  for (std::size_t kind = 0; kind < mix.size(); ++kind) {
    mix[kind] = rate_number("--mix", fields[kind].c_str());
    total += mix[kind];
  }
  if (total <= 0) fail(wanted);
  return mix;
}

// The comma-separated names of --outgroup; an empty name ends the program.
std::vector<std::string> names_of(const std::string& text) {
  std::vector<std::string> names{""};
  for (char c : text) {
    if (c == ',')
      names.emplace_back();
    else
      names.back() += c;
  }
  for (const std::string& name : names)
    if (name.empty()) fail("--outgroup takes leaf names separated by commas, not '" + text + "'");
  return names;
}

// getopt_long returns these values for the long options; starting at 256 keeps them apart from
// every character it can return, including '?' for an unknown option or missing value, which
// reaches the default case.
enum option_code {
  root = 256,
  genes,
  tree_file,
  outgroup,
  leaves,
  rate,
  per_branch,
  mix,
  seed,
  orders,
  ancestors,
  events,
  newick,
  help,
  version
};

std::string whole_file(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read the " + std::string(what) + " " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The leaves named in `outgroup`, by node index; a name that no leaf has
// ends the program.
std::vector<int> outgroup_leaves(const tree::phylo_tree& tree, const std::string& path,
                                 const std::vector<std::string>& outgroup) {
  std::vector<int> leaves;
  const std::vector<int> all = tree.leaves_below(tree.root);
  for (const std::string& name : outgroup) {
    const auto found = std::find_if(all.begin(), all.end(), [&](int leaf) {
      return tree.nodes[static_cast<std::size_t>(leaf)].label == name;
    });
    if (found == all.end())
      fail(path + ": --outgroup names '" + name + "', which is no leaf of the tree");
    leaves.push_back(*found);
  }
  // At least one leaf must stay outside the outgroup: with leaves a, b, c, '--outgroup a,b,c' ends
  // here.
  if (leaves.size() >= all.size()) fail("--outgroup names every leaf of the tree");
  return leaves;
}

// Checks run in this order: the Newick text parses, no leaf label repeats, there are at least two
// leaves, and only then is the tree rooted.
tree::phylo_tree tree_from(const std::string& path, const std::vector<std::string>& outgroup) {
  const auto reading = tree::read_newick(whole_file(path, "tree"));
  if (reading.failed) fail(path + ": " + tree::newick_error_text(reading.error));
  const auto repeated = tree::duplicate_leaves(reading.tree);
  if (!repeated.empty()) fail(path + ": the leaf '" + repeated.front() + "' occurs more than once");
  if (reading.tree.leaves_below(reading.tree.root).size() < 2)
    fail(path + ": the tree needs at least two leaves");
  // A given outgroup roots the tree even when the file marks it rooted.
  if (!outgroup.empty())
    return tree::rooted_by_outgroup(reading.tree, outgroup_leaves(reading.tree, path, outgroup))
        .tree;
  if (!reading.rooted)
    fail(path +
         ": the tree is unrooted (its root has three branches); give --outgroup, or "
         "mark it rooted with [&R] before the tree");
  return reading.tree;
}

}  // namespace

simulate_options read_simulate_options(int argc, char** argv) {
  static const struct option long_options[] = {
      {"root", required_argument, nullptr, root},
      {"genes", required_argument, nullptr, genes},
      {"tree", required_argument, nullptr, tree_file},
      {"outgroup", required_argument, nullptr, outgroup},
      {"leaves", required_argument, nullptr, leaves},
      {"rate", required_argument, nullptr, rate},
      {"per-branch", required_argument, nullptr, per_branch},
      {"mix", required_argument, nullptr, mix},
      {"seed", required_argument, nullptr, seed},
      {"orders", required_argument, nullptr, orders},
      {"ancestors", required_argument, nullptr, ancestors},
      {"events", required_argument, nullptr, events},
      {"newick", required_argument, nullptr, newick},
      {"help", no_argument, nullptr, help},
      {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0}};
  simulate_options options;
  bool rate_given = false, genes_given = false, leaves_given = false;
  opterr = 0;
  // Restarts the scan at argv[1], so a second call in one process parses its arguments again
  // instead of finding none left.
  optind = 1;
  for (;;) {
    // With an empty short-option string every option must be given in its long form; a short one
    // such as -h comes back as '?'.
    const int c = getopt_long(argc, argv, "", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case root:
        options.root_file = optarg;
        break;
      case genes:
        options.genes = static_cast<unsigned>(whole_number("--genes", optarg, 1000000));
        genes_given = true;
        break;
      case tree_file:
        options.tree_file = optarg;
        break;
      case outgroup:
        options.outgroup = names_of(optarg);
        break;
      case leaves:
        options.leaves = static_cast<int>(whole_number("--leaves", optarg, 10000000));
        leaves_given = true;
        break;
      case rate:
        options.count.rate = rate_number("--rate", optarg);
        rate_given = true;
        break;
      case per_branch:
        options.count.per_branch =
            static_cast<unsigned>(whole_number("--per-branch", optarg, 1000000));
        // --per-branch 0 is accepted and gives a history without events.
        options.count.fixed_count = true;
        break;
      case mix:
        options.mix = mix_of(optarg);
        break;
      case seed:
        options.seed = whole_number("--seed", optarg, ~0ULL);
        break;
      case orders:
        options.orders_file = optarg;
        break;
      case ancestors:
        options.ancestors_file = optarg;
        break;
      case events:
        options.events_file = optarg;
        break;
      case newick:
        options.newick_file = optarg;
        break;
      case help:
        std::cout << usage_text;
        std::exit(0);
      case version:
        std::cout << "morvel-simulate " << MORVEL_VERSION << "\n";
        std::exit(0);
      default:
        std::cerr << "morvel-simulate: unknown option or missing value: "
                  << (optind > 0 && optind <= argc ? argv[optind - 1] : "") << "\n"
                  << usage_text;
        model::end_program(1);
    }
  }
  if (optind < argc) fail(std::string("unexpected argument '") + argv[optind] + "'");
  // The exclusions are checked after the loop, so option order does not matter. They test whether
  // an option was given, not its value: '--genes 37 --root f' fails although 37 is the default.
  if (rate_given && options.count.fixed_count) fail("--rate and --per-branch exclude each other");
  if (genes_given && !options.root_file.empty()) fail("--genes and --root exclude each other");
  if (leaves_given && !options.tree_file.empty()) fail("--leaves and --tree exclude each other");
  if (!options.outgroup.empty() && options.tree_file.empty()) fail("--outgroup needs --tree");
  // Size bounds apply only to what is used: --genes is checked when no --root is given, and a root
  // file's order is checked when read in root_of.
  if (options.root_file.empty() && options.genes < 2) fail("--genes takes at least 2");
  if (options.tree_file.empty() && options.leaves < 2) fail("--leaves takes at least 2");
  return options;
}

namespace {

struct root_genome {
  std::vector<int> order;
  std::vector<std::string> gene_names;  // empty: genes are their numbers
};

// Without --root the root is the identity 1..genes with no gene names. With --root only the first
// genome of the file is used; the genome names read with it are dropped.
root_genome root_of(const simulate_options& options) {
  root_genome out;
  if (options.root_file.empty()) {
    for (unsigned gene = 1; gene <= options.genes; ++gene)
      out.order.push_back(static_cast<int>(gene));
    return out;
  }
  std::vector<genom> genomes;
  std::vector<std::string> names;
  read_genomes(options.root_file, genomes, names, 0, out.gene_names, false, false, 0);
  if (genomes.empty()) fail(options.root_file + ": holds no genome");
  out.order = genomes.front().getChromosom();
  if (out.order.size() < 2) fail(options.root_file + ": the root order needs at least two genes");
  return out;
}

// Leaves come in the order of leaves_below, each as a '>' line with its node name and a line with
// its order; the text is built whole and written in one insertion.
void write_leaf_orders(std::ostream& out, const history::lineage_history& history,
                       std::uint64_t seed) {
  const model::gene_text genes(history.gene_names.empty() ? nullptr : &history.gene_names);
  std::string text = "# gene orders of the leaves, simulated by morvel-simulate with seed " +
                     std::to_string(seed) + "\n";
  for (int leaf : history.tree.leaves_below(history.tree.root)) {
    text += ">" + history.node_names[static_cast<std::size_t>(leaf)] + "\n";
    genes.gene_order(text, history.orders[static_cast<std::size_t>(leaf)]);
    text += "\n";
  }
  out << text;
}

// The tree with every node's name as its label, so that a run of morvel on
// it names the inferred ancestors as the true ones are named here.
std::string named_newick(const history::lineage_history& history) {
  // A copy, so the history's own tree keeps its labels; node_names is indexed like nodes.
  tree::phylo_tree named = history.tree;
  for (std::size_t node = 0; node < named.nodes.size(); ++node)
    named.nodes[node].label = history.node_names[node];
  return tree::write_newick(named, true);
}

// Ends the program when an output would overwrite an input, another
// output or a standard stream, before anything is computed.
void check_paths(const simulate_options& options) {
  std::vector<outputs::named_output> named;
  // Only outputs with a path are checked; --orders left empty goes to standard output.
  for (const auto& [option, path] :
       {std::pair{"--orders", &options.orders_file},
        std::pair{"--ancestors", &options.ancestors_file},
        std::pair{"--events", &options.events_file}, std::pair{"--newick", &options.newick_file}})
    if (!path->empty()) named.push_back({option, *path});
  std::vector<outputs::named_input> read;
  if (!options.root_file.empty()) read.push_back({"the root order's file", options.root_file});
  if (!options.tree_file.empty()) read.push_back({"the tree", options.tree_file});
  const std::string refused = outputs::refused_output_path(named, read);
  if (!refused.empty()) model::fatal(std::cerr, refused);
}

}  // namespace

int simulate_main(int argc, char** argv) {
  const simulate_options options = read_simulate_options(argc, argv);
  // Paths are checked before the tree or root file is read, so a refused output costs no work.
  check_paths(options);
  tree::random_source random(options.seed);
  // The random tree draws from `random` before evolve does; reordering these calls changes what a
  // given seed produces.
  const tree::phylo_tree shape = options.tree_file.empty()
                                     ? tree::random_tree(options.leaves, random)
                                     : tree_from(options.tree_file, options.outgroup);
  const root_genome root_order = root_of(options);
  // Every output file is opened before the work, and all go into place
  // together, after standard output has taken its part.
  std::vector<std::unique_ptr<outputs::whole_file>> files;
  // Returns null for an absent path. The unique_ptr keeps each whole_file at a fixed address while
  // `files` grows, so the returned stream pointers stay valid.
  const auto open = [&](const std::string& path, const char* what) -> std::ostream* {
    if (path.empty()) return nullptr;
    files.push_back(std::make_unique<outputs::whole_file>(path, what));
    return &files.back()->stream();
  };
  std::ostream* orders_out =
      options.orders_file.empty() ? &std::cout : open(options.orders_file, "leaf orders");
  std::ostream* ancestors_out = open(options.ancestors_file, "ancestral orders");
  std::ostream* events_out = open(options.events_file, "events");
  std::ostream* newick_out = open(options.newick_file, "tree");
  const history::lineage_history truth =
      evolve(shape, root_order.order, root_order.gene_names, options.mix, options.count, random);
  write_leaf_orders(*orders_out, truth, options.seed);
  if (ancestors_out != nullptr) outputs::write_ancestral_orders(*ancestors_out, truth);
  if (events_out != nullptr) outputs::write_events_table(*events_out, truth);
  if (newick_out != nullptr) *newick_out << named_newick(truth);
  // Each file is completed, then standard output is flushed and checked, and only then is any file
  // committed: a failed write to standard output ends the program before any output file is
  // committed.
  for (auto& file : files) file->complete();
  std::cout.flush();
  if (!std::cout) fail("cannot write the leaf orders to standard output");
  for (auto& file : files) file->commit();
  return 0;
}

}  // namespace morvel::simulate
