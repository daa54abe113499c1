#include "inputs/anticodon_arm.h"

#include <algorithm>
#include <cstdlib>

namespace morvel::inputs {

namespace {

constexpr int stem_pairs = 5;
constexpr int loop_bases = 7;

// What a pair adds to a stem: G-C holds best, then A-T, then the wobble G-T;
// anything else breaks the stem.
int pair_score(char a, char b) {
  if ((a == 'G' && b == 'C') || (a == 'C' && b == 'G')) return 3;
  if ((a == 'A' && b == 'T') || (a == 'T' && b == 'A')) return 2;
  if ((a == 'G' && b == 'T') || (a == 'T' && b == 'G')) return 1;
  return -3;
}

bool pyrimidine(char c) { return c == 'C' || c == 'T'; }
bool purine(char c) { return c == 'A' || c == 'G'; }

// The loop's conserved bases: a pyrimidine before the U that precedes the
// anticodon, and a purine after the anticodon.
int loop_score(std::string_view loop) {
  return (pyrimidine(loop[0]) ? 1 : 0) + (loop[1] == 'T' ? 3 : 0) + (purine(loop[5]) ? 2 : 0);
}

// After the anticodon loop come the arm's 3' strand, a short variable loop,
// the T-arm and the acceptor stem: about this many bases in animal
// mitochondrial tRNAs, D-arm or not. An arm much further from the 3' end is
// a fold of another part of the tRNA.
constexpr int bases_after_loop = 33;
constexpr int free_distance = 5;

int place_score(int after_loop) {
  const int off = std::abs(after_loop - bases_after_loop);
  return off <= free_distance ? 0 : -(off - free_distance);
}

// The class whose anticodon (DNA letters, 5' to 3') this is; 0 for none.
int class_of(char amino_acid, std::string_view a, int genetic_code) {
  if (amino_acid == 'L') {
    if (a[1] == 'A' && a[2] == 'G' && a[0] != 'N') return 1;       // NAG
    if (a[1] == 'A' && a[2] == 'A' && pyrimidine(a[0])) return 2;  // YAA
    return 0;
  }
  if (a[1] == 'G' && a[2] == 'A' && a[0] != 'N') return 2;  // NGA
  if (a[1] == 'C' && a[2] == 'T') {                         // NCU
    const bool agr_not_serine = genetic_code == 2 || genetic_code == 13;
    if (agr_not_serine ? a[0] == 'G' : a[0] != 'N') return 1;
  }
  return 0;
}

// A found arm must look like one: the loop's U and three of the five pairs
// good score about this much. Real mitochondrial arms often hold a mismatch
// or two (most vertebrates' trnS1), so the bar is set by the records' own
// tRNAs (bench/trna_classes.py), not by a textbook stem.
constexpr int least_arm_score = 5;
// And its class is taken only when the other class's best arm is this much
// worse: about one pair, or the loop's U, apart.
constexpr int clear_margin = 3;

}  // namespace

arm_fits fit_anticodon_arms(char amino_acid, std::string_view trna, int genetic_code) {
  arm_fits fits;
  if (amino_acid != 'L' && amino_acid != 'S') return fits;
  const int n = static_cast<int>(trna.size());
  // The acceptor stem's seven bases come before the arm's 5' strand.
  for (int start = stem_pairs + 7; start + loop_bases + stem_pairs <= n; ++start) {
    const std::string_view loop = trna.substr(static_cast<std::size_t>(start), loop_bases);
    const int c = class_of(amino_acid, loop.substr(2, 3), genetic_code);
    if (c == 0) continue;
    int score = loop_score(loop) + place_score(n - (start + loop_bases));
    for (int k = 0; k < stem_pairs; ++k)
      score += pair_score(trna[static_cast<std::size_t>(start - 1 - k)],
                          trna[static_cast<std::size_t>(start + loop_bases + k)]);
    arm_fit& best = c == 1 ? fits.first : fits.second;
    if (score > best.score) best = {score, start};
  }
  return fits;
}

int class_from_sequence(char amino_acid, std::string_view trna, int genetic_code) {
  const arm_fits fits = fit_anticodon_arms(amino_acid, trna, genetic_code);
  const int one = fits.first.score, two = fits.second.score;
  if (one >= least_arm_score && one >= two + clear_margin) return 1;
  if (two >= least_arm_score && two >= one + clear_margin) return 2;
  return 0;
}

}  // namespace morvel::inputs
