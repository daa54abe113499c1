// Micro-benchmarks of the steps the pair loop takes for one pair: counting
// its scenario (the -d road), recording it (every other output), writing its
// text block from the record, and reading a gene-order file. Each runs on a
// generated pair of 37 and of 1000 genes: the second genome descends from the
// first by random inversions, transpositions, inverse transpositions and
// TDRLs, drawn with a fixed seed so that every run times the same pair.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io.h"
#include "morvel_lib.h"
#include "scenario/pair_text.h"
#include "scenario/scenario_record.h"

using namespace morvel::model;

using namespace morvel::scenario;

namespace {

// [start, end): a random stretch of at least two positions of an order of `n`.
std::pair<int, int> random_stretch(int n, std::mt19937& rng) {
  const int length = std::uniform_int_distribution<int>(2, n)(rng);
  const int start = std::uniform_int_distribution<int>(0, n - length)(rng);
  return {start, start + length};
}

void invert(std::vector<int>& order, int start, int end) {
  std::reverse(order.begin() + start, order.begin() + end);
  for (int k = start; k < end; ++k) order[k] = -order[k];
}

// One random rearrangement of `order` (at least two genes).
void rearrange(std::vector<int>& order, std::mt19937& rng) {
  const auto [start, end] = random_stretch(static_cast<int>(order.size()), rng);
  const int cut = std::uniform_int_distribution<int>(start + 1, end - 1)(rng);
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      invert(order, start, end);
      break;
    case 1:
      std::rotate(order.begin() + start, order.begin() + cut, order.begin() + end);
      break;
    case 2:  // an inverse transposition: one block inverted, then the two exchanged
      invert(order, start, cut);
      std::rotate(order.begin() + start, order.begin() + cut, order.begin() + end);
      break;
    default: {  // a TDRL: each gene of the stretch kept in one of two copies
      std::vector<int> first, second;
      std::bernoulli_distribution in_first(0.5);
      for (int k = start; k < end; ++k) (in_first(rng) ? first : second).push_back(order[k]);
      std::copy(second.begin(), second.end(),
                std::copy(first.begin(), first.end(), order.begin() + start));
    }
  }
}

void write_order(std::ofstream& out, const std::string& name, const std::vector<int>& order) {
  out << '>' << name << '\n';
  for (std::size_t k = 0; k < order.size(); ++k)
    out << (k ? " " : "") << (order[k] < 0 ? "-g" : "g") << std::abs(order[k]);
  out << '\n';
}

// A generated pair, written to a file and read back as morvel reads it.
// Never moved: the genomes point to its gene-name table.
struct bench_pair {
  std::string path;
  std::vector<genom> genomes;
  std::vector<std::string> names, nmap;

  bench_pair(int genes, int events) {
    std::mt19937 rng(20240611u + static_cast<unsigned>(genes));
    std::vector<int> first(genes), second;
    for (int g = 0; g < genes; ++g) first[g] = g + 1;
    second = first;
    for (int k = 0; k < events; ++k) rearrange(second, rng);
    path = (std::filesystem::temp_directory_path() /
            ("morvel_bench_" + std::to_string(::getpid()) + "_" + std::to_string(genes) + ".txt"))
               .string();
    {
      std::ofstream out(path);
      write_order(out, "first", first);
      write_order(out, "second", second);
    }
    read_genomes(path, genomes, names, 0, nmap, false, false, 1);
  }
  ~bench_pair() { std::remove(path.c_str()); }
  bench_pair(const bench_pair&) = delete;
  bench_pair& operator=(const bench_pair&) = delete;
};

// The pair of `genes` genes, made on first use.
const bench_pair& pair_of(int genes) {
  static std::map<int, std::unique_ptr<bench_pair>> pairs;
  auto& slot = pairs[genes];
  // A handful of events apart for 37 genes, as related animals are; many for
  // 1000 genes, so that every step kind of the procedure takes part.
  if (!slot) slot = std::make_unique<bench_pair>(genes, genes < 100 ? 6 : 60);
  return *slot;
}

void count_pair(benchmark::State& state) {
  const bench_pair& pair = pair_of(static_cast<int>(state.range(0)));
  step_counter counter;
  counter.set_first(pair.genomes[0]);
  unsigned int steps = 0;
  for (auto _ : state) {
    steps = counter.count(pair.genomes[1]);
    benchmark::DoNotOptimize(steps);
  }
  state.counters["steps"] = steps;
}

void record_pair(benchmark::State& state) {
  const bench_pair& pair = pair_of(static_cast<int>(state.range(0)));
  scenario_recorder recorder;
  std::size_t steps = 0;
  for (auto _ : state) {
    steps = recorder.record(pair.genomes[0], pair.genomes[1]).length();
    benchmark::DoNotOptimize(steps);
  }
  state.counters["steps"] = static_cast<double>(steps);
}

void write_block(benchmark::State& state) {
  const bench_pair& pair = pair_of(static_cast<int>(state.range(0)));
  scenario_recorder recorder;
  const scenario_record& record = recorder.record(pair.genomes[0], pair.genomes[1]);
  scenario_block_writer writer(&pair.nmap);
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (!writer.append(out, pair.names[0], pair.names[1], pair.genomes[0], pair.genomes[1],
                       record)) {
      state.SkipWithError("the scenario does not replay to the second genome");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void read_file(benchmark::State& state) {
  const bench_pair& pair = pair_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<genom> genomes;
    std::vector<std::string> names, nmap;
    read_genomes(pair.path, genomes, names, 0, nmap, false, false, 1);
    benchmark::DoNotOptimize(genomes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(pair.path)));
}

BENCHMARK(count_pair)->Arg(37)->Arg(1000);
BENCHMARK(record_pair)->Arg(37)->Arg(1000);
BENCHMARK(write_block)->Arg(37)->Arg(1000);
BENCHMARK(read_file)->Arg(37)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
