#ifndef MORVEL_INPUTS_ANTICODON_ARM_H
#define MORVEL_INPUTS_ANTICODON_ARM_H

#include <string_view>

// Which of the two leucine or serine tRNAs a tRNA is, read from its own
// sequence: the anticodon arm folded, its anticodon read. Animal
// mitochondrial tRNAs are often shortened (most animals' trnS1 has no D-arm),
// so the arm is found by its own shape, not by a whole cloverleaf: a stem of
// five pairs (Watson-Crick or G-U) closing a seven-base loop whose second
// base is mostly a U and whose bases 3-5 are the anticodon.
namespace morvel::inputs {

// The best arm found for one class: its score, and where its loop starts
// (0-based); score `no_arm` when no arm of that class fits at all.
struct arm_fit {
  static constexpr int no_arm = -1000;
  int score = no_arm;
  int loop_start = -1;
};

// The best arm of each class of `amino_acid` ('L': class 1 reads CUN with
// anticodon NAG, class 2 UUR with YAA; 'S': class 1 AGN/AGY with NCU, class 2
// UCN with NGA) in `trna`, the tRNA's sequence 5' to 3' in DNA letters (upper
// case; any letter but A, C, G, T pairs with nothing and matches no
// anticodon base). `genetic_code` is the record's translation table (0 when
// unknown): where AGA and AGG are no serine codons (the vertebrate code 2, the
// ascidian code 13), a serine class-1 anticodon is GCU only.
struct arm_fits {
  arm_fit first, second;
};
arm_fits fit_anticodon_arms(char amino_acid, std::string_view trna, int genetic_code);

// The class (1 or 2) whose best arm is clearly better than the other's, and
// good enough to be a real arm; 0 when neither is (then the name stays
// trnL/trnS), or for an amino acid other than 'L' and 'S'.
int class_from_sequence(char amino_acid, std::string_view trna, int genetic_code);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_ANTICODON_ARM_H
