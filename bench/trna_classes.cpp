// Reads "AMINO_ACID<TAB>GENETIC_CODE<TAB>SEQUENCE" lines (L or S, the
// translation table or 0, the tRNA 5' to 3') and prints for each the class
// its sequence gives (0: none) and the best arm score of each class.
#include <iostream>
#include <sstream>
#include <string>

#include "inputs/anticodon_arm.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    char amino_acid = 0;
    int code = 0;
    std::string sequence;
    if (!(fields >> amino_acid >> code >> sequence)) {
      std::cerr << "trna_classes: a line is not AMINO_ACID CODE SEQUENCE: " << line << '\n';
      return 1;
    }
    const auto fits = morvel::inputs::fit_anticodon_arms(amino_acid, sequence, code);
    std::cout << morvel::inputs::class_from_sequence(amino_acid, sequence, code) << '\t'
              << fits.first.score << '\t' << fits.second.score << '\n';
  }
  return 0;
}
