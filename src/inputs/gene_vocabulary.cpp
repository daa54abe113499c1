#include "inputs/gene_vocabulary.h"

#include "inputs/anticodon_arm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "inputs/listed_lines.h"
#include "text/message_quote.h"

namespace morvel::inputs {
namespace {

// ASCII only, as the "C" locale reads them, and without a call into the C
// library per byte: these run over every name of every record.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The key under which names are compared: lower case, without blanks, '-' or
// '_' ("ATPase 6", "atpase-6" and "ATPase_6" are one key).
std::string key_of(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  for (char c : s)
    if (!is_blank(c) && c != '-' && c != '_') key += lower(c);
  return key;
}

// ---- animal mitochondrial proteins and rRNAs -------------------------------

void add_numbered(std::unordered_map<std::string, std::string>& table, const std::string& name,
                  std::initializer_list<const char*> stems,
                  std::initializer_list<const char*> tails) {
  for (const char* stem : stems)
    for (const char* tail : tails) table.emplace(std::string(stem) + tail, name);
}

std::unordered_map<std::string, std::string> make_animal_table() {
  std::unordered_map<std::string, std::string> t;
  const char* const roman[] = {"i", "ii", "iii"};
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "cox" + std::to_string(n);
    const std::string arabic = std::to_string(n);
    for (const std::string& number : {arabic, std::string(roman[n - 1])})
      add_numbered(
          t, name,
          {"cox", "co", "coxsubunit", "cytochromecoxidasesubunit", "cytochromeoxidasesubunit"},
          {number.c_str()});
  }
  for (const char* n : {"6", "8"})
    add_numbered(t, std::string("atp") + n,
                 {"atp", "atpase", "atpasesubunit", "atpsynthasef0subunit", "atpsynthasefosubunit",
                  "atpsynthasesubunit"},
                 {n});
  for (const char* n : {"1", "2", "3", "4", "5", "6"})
    add_numbered(t, std::string("nad") + n,
                 {"nad", "nd", "nadh", "nadhsubunit", "nadhdehydrogenasesubunit"}, {n});
  add_numbered(t, "nad4L", {"nad", "nd", "nadh", "nadhsubunit", "nadhdehydrogenasesubunit"},
               {"4l"});
  for (const char* k : {"cob", "cytb", "cyb", "cytochromeb", "apocytochromeb"}) t.emplace(k, "cob");
  for (const char* k :
       {"rrns", "rns", "rrn12", "12s", "12srrna", "12srna", "12sribosomalrna", "srrna", "ssurrna",
        "smallsubunitribosomalrna", "smallribosomalrna", "12ssmallsubunitribosomalrna"})
    t.emplace(k, "rrnS");
  for (const char* k :
       {"rrnl", "rnl", "rrn16", "16s", "16srrna", "16srna", "16sribosomalrna", "lrrna", "lsurrna",
        "largesubunitribosomalrna", "largeribosomalrna", "16slargesubunitribosomalrna"})
    t.emplace(k, "rrnL");
  return t;
}

const std::string* animal_gene(std::string_view written) {
  static const std::unordered_map<std::string, std::string> table = make_animal_table();
  const auto found = table.find(key_of(written));
  return found == table.end() ? nullptr : &found->second;
}

// ---- tRNAs ----------------------------------------------------------------

// The one-letter code of a three-letter amino-acid name (lower case), or 0.
char amino_acid_letter(std::string_view three) {
  static const std::array<std::pair<const char*, char>, 22> codes = {{
      {"ala", 'A'}, {"arg", 'R'}, {"asn", 'N'}, {"asp", 'D'}, {"cys", 'C'}, {"gln", 'Q'},
      {"glu", 'E'}, {"gly", 'G'}, {"his", 'H'}, {"ile", 'I'}, {"leu", 'L'}, {"lys", 'K'},
      {"met", 'M'}, {"phe", 'F'}, {"pro", 'P'}, {"ser", 'S'}, {"thr", 'T'}, {"trp", 'W'},
      {"tyr", 'Y'}, {"val", 'V'}, {"sec", 'U'}, {"pyl", 'O'},
  }};
  for (const auto& [name, letter] : codes)
    if (three == name) return letter;
  return 0;
}

bool is_amino_acid_letter(char c) {
  return c != 0 && std::string_view("ACDEFGHIKLMNPQRSTVWYUO").find(c) != std::string_view::npos;
}

// What a tRNA's name says: its amino acid ("L", or "fM" for the initiator
// of plastids), the number after it (0: none) and a codon or anticodon
// written after it ("UAG", in RNA letters; empty: none).
struct trna_name {
  std::string amino_acid;
  int number = 0;
  std::string triple;
};

bool is_base(char c) {
  return std::string_view("ACGTUNRY").find(upper(c)) != std::string_view::npos;
}

// The codon or anticodon that ends a tRNA's name: "-GAA", "(gaa)", " (CUN)",
// "GAA"; true with nothing at all.
bool parse_triple(std::string_view rest, std::string& triple) {
  std::string letters;
  for (char c : rest) {
    if (is_blank(c) || c == '-' || c == '_' || c == '(' || c == ')') continue;
    if (!is_base(c)) return false;
    letters += upper(c) == 'T' ? 'U' : upper(c);
  }
  if (!letters.empty() && letters.size() != 3) return false;
  triple = letters;
  return true;
}

// The number after the amino acid: 1 or 2 (trnL1, tRNA-Leu2); 0 when none.
int take_number(std::string_view& rest) {
  if (rest.empty() || !is_digit(rest.front())) return 0;
  const int n = rest.front() - '0';
  rest.remove_prefix(1);
  return n;
}

// "tRNA-Leu..", "tRNA Leu..", "tRNALeu..", "tRNA-fMet..": the amino acid,
// and in `rest` what follows it.
bool parse_three_letter(std::string_view s, trna_name& out, std::string_view& rest) {
  if (s.size() < 7 || key_of(s.substr(0, 4)) != "trna") return false;
  rest = s.substr(4);
  while (!rest.empty() && (rest.front() == '-' || rest.front() == '_' || is_blank(rest.front())))
    rest.remove_prefix(1);
  if (rest.size() >= 4 && key_of(rest.substr(0, 4)) == "fmet") {
    out.amino_acid = "fM";
    rest.remove_prefix(4);
    return true;
  }
  if (rest.size() < 3) return false;
  const char letter = amino_acid_letter(key_of(rest.substr(0, 3)));
  if (letter == 0) return false;
  out.amino_acid = std::string(1, letter);
  rest.remove_prefix(3);
  return true;
}

// "trnF..", "trnfM..". With `letter_case` the amino acid must be a capital:
// plastid names keep their case, so that a slip such as "trnl" is seen.
bool parse_trn_letter(std::string_view s, bool letter_case, trna_name& out,
                      std::string_view& rest) {
  if (s.size() < 4 || key_of(s.substr(0, 3)) != "trn") return false;
  rest = s.substr(3);
  if (rest.size() >= 2 && rest[0] == 'f' && rest[1] == 'M') {
    out.amino_acid = "fM";
    rest.remove_prefix(2);
    return true;
  }
  const char c = letter_case ? rest.front() : upper(rest.front());
  if (!is_amino_acid_letter(c)) return false;
  out.amino_acid = std::string(1, c);
  rest.remove_prefix(1);
  return true;
}

// A one-letter name: "F", "L2", "S1", "V (GAC)".
bool parse_one_letter(std::string_view s, bool letter_case, trna_name& out,
                      std::string_view& rest) {
  if (s.empty() || !is_amino_acid_letter(letter_case ? s.front() : upper(s.front()))) return false;
  if (s.size() > 1 && std::isalpha(static_cast<unsigned char>(s[1]))) return false;
  out.amino_acid = std::string(1, upper(s.front()));
  rest = s.substr(1);
  return true;
}

// Parses a tRNA's name, in the forms above, then its number and its codon or
// anticodon. False for a name that is no tRNA's.
bool parse_trna(std::string_view written, bool letter_case, trna_name& out) {
  const std::string_view s = trimmed(written);
  std::string_view rest;
  if (!parse_three_letter(s, out, rest) && !parse_trn_letter(s, letter_case, out, rest) &&
      !parse_one_letter(s, letter_case, out, rest))
    return false;
  out.number = take_number(rest);
  return parse_triple(rest, out.triple);
}

// RNA letters, upper case; T as U.
std::string rna_letters(std::string_view s) {
  std::string r;
  for (char c : s) r += upper(c) == 'T' ? 'U' : upper(c);
  return r;
}

char complement(char b) {
  switch (b) {
    case 'A':
      return 'U';
    case 'U':
      return 'A';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    case 'R':
      return 'Y';
    case 'Y':
      return 'R';
    default:
      return 'N';
  }
}

// The codon an anticodon reads (and back): reversed and complemented.
std::string reverse_complement(const std::string& triple) {
  std::string r(triple.rbegin(), triple.rend());
  for (char& c : r) c = complement(c);
  return r;
}

// Which of the two leucine or serine tRNAs reads `codon` (RNA letters, N, R
// and Y allowed): trnL1 reads CUN, trnL2 UUR; trnS1 AGN (AGY), trnS2 UCN.
// 0 when the codon is none of these.
int class_of_codon(char amino_acid, const std::string& codon) {
  if (codon.size() != 3) return 0;
  const std::string_view two(codon.data(), 2);
  if (amino_acid == 'L') {
    if (two == "CU") return 1;
    if (two == "UU" && (codon[2] == 'A' || codon[2] == 'G' || codon[2] == 'R')) return 2;
  } else if (amino_acid == 'S') {
    if (two == "AG") return 1;
    if (two == "UC") return 2;
  }
  return 0;
}

int class_of_anticodon(char amino_acid, const std::string& anticodon) {
  return anticodon.size() == 3 ? class_of_codon(amino_acid, reverse_complement(anticodon)) : 0;
}

// A triple written after a tRNA's name may be its codon or its anticodon.
// With N, R or Y it is mostly a codon family (CUN, UUR, AGY), else mostly an
// anticodon (trnL-UAG, trnF(gaa)); the other reading is tried second. For
// leucine no triple reads both ways; for serine AGA/AGG and UCU/CCU do, and
// the reading above decides.
int class_of_suffix(char amino_acid, const std::string& triple) {
  const bool family = triple.find_first_of("NRY") != std::string::npos;
  const int first =
      family ? class_of_codon(amino_acid, triple) : class_of_anticodon(amino_acid, triple);
  if (first != 0) return first;
  return family ? class_of_anticodon(amino_acid, triple) : class_of_codon(amino_acid, triple);
}

// The first run of three base letters in `s` at or after `from`, in RNA
// letters.
std::string first_triple(std::string_view s, std::size_t from = 0) {
  for (std::size_t i = from; i + 3 <= s.size(); ++i) {
    if (i > 0 && std::isalpha(static_cast<unsigned char>(s[i - 1]))) continue;
    if (is_base(s[i]) && is_base(s[i + 1]) && is_base(s[i + 2]) &&
        (i + 3 == s.size() || !std::isalpha(static_cast<unsigned char>(s[i + 3]))))
      return rna_letters(s.substr(i, 3));
  }
  return {};
}

// The anticodon of an /anticodon qualifier, "(pos:2761..2763,aa:Leu,seq:taa)".
std::string anticodon_of(std::string_view qualifier) {
  const std::size_t seq = qualifier.find("seq:");
  return seq == std::string_view::npos ? first_triple(qualifier) : first_triple(qualifier, seq + 4);
}

// The codon named in a note: "codons recognized: UUR", "codon recognized: CUA".
std::string codon_of_note(std::string_view note) {
  std::string lowered;
  for (char c : note) lowered += lower(c);
  const std::size_t at = lowered.find("recognized");
  return at == std::string::npos ? std::string() : first_triple(note, at + 10);
}

// GFF3's codons= attribute: NCBI's codon numbers 0-63, bases in the order
// T, C, A, G ("2,3" is UUA, UUG). Their codons, in RNA letters.
std::vector<std::string> codons_of_numbers(std::string_view numbers) {
  static const char bases[] = "UCAG";
  std::vector<std::string> codons;
  std::size_t start = 0;
  while (start < numbers.size()) {
    std::size_t end = numbers.find(',', start);
    if (end == std::string_view::npos) end = numbers.size();
    const std::string item(trimmed(numbers.substr(start, end - start)));
    char* stop = nullptr;
    const long n = std::strtol(item.c_str(), &stop, 10);
    if (!item.empty() && *stop == '\0' && n >= 0 && n < 64)
      codons.push_back({bases[n / 16], bases[(n / 4) % 4], bases[n % 4]});
    start = end + 1;
  }
  return codons;
}

// The class all of GFF3's codons agree on; 0 when none or when they differ.
int class_of_codon_numbers(char amino_acid, std::string_view numbers) {
  int agreed = 0;
  for (const std::string& codon : codons_of_numbers(numbers)) {
    const int c = class_of_codon(amino_acid, codon);
    if (c == 0 || (agreed != 0 && c != agreed)) return 0;
    agreed = c;
  }
  return agreed;
}

// Which leucine or serine tRNA a gene is (1 or 2; 0 without evidence), from
// the first evidence in this order: a number in a name, /codon_recognized,
// /anticodon, a codon or anticodon after the name, a note, GFF3's codons=.
int leucine_serine_class(char aa, const gene_annotation& gene,
                         const std::vector<trna_name>& names) {
  for (const trna_name& n : names)
    if (n.number == 1 || n.number == 2) return n.number;
  if (int c = class_of_codon(aa, first_triple(gene.codon_recognized))) return c;
  if (int c = class_of_anticodon(aa, anticodon_of(gene.anticodon))) return c;
  for (const trna_name& n : names)
    if (int c = class_of_suffix(aa, n.triple)) return c;
  if (int c = class_of_codon(aa, codon_of_note(gene.note))) return c;
  return class_of_codon_numbers(aa, gene.codons);
}

// The written name and the product, trimmed, those that are not empty.
std::vector<std::string_view> candidates(const gene_annotation& gene) {
  std::vector<std::string_view> out;
  for (const std::string* s : {&gene.written, &gene.product})
    if (!trimmed(*s).empty()) out.push_back(trimmed(*s));
  return out;
}

// The tRNA names among the candidates, all of one amino acid (the first's).
std::vector<trna_name> trna_names(const gene_annotation& gene, bool letter_case) {
  std::vector<trna_name> names;
  for (std::string_view c : candidates(gene)) {
    trna_name n;
    if (!parse_trna(c, letter_case, n)) continue;
    if (names.empty() || names.front().amino_acid == n.amino_acid) names.push_back(n);
  }
  return names;
}

bool animal_name(const gene_annotation& gene, std::string& name) {
  for (std::string_view c : candidates(gene))
    if (const std::string* known = animal_gene(c)) {
      name = *known;
      return true;
    }
  const std::vector<trna_name> trnas = trna_names(gene, false);
  if (trnas.empty() || trnas.front().amino_acid == "fM") return false;
  const char aa = trnas.front().amino_acid[0];
  name = std::string("trn") + aa;
  if (aa == 'L' || aa == 'S') {
    const int c = leucine_serine_class(aa, gene, trnas);
    if (c != 0) name += std::to_string(c);
  }
  return true;
}

// ---- plastids and mitochondria outside animals ------------------------------

// The anticodon of an organelle tRNA, in RNA letters; empty when unknown.
// From /anticodon, a suffix of the name, then the codon it reads
// (/codon_recognized, a note, one GFF3 codon number), reverse-complemented.
std::string organelle_anticodon(const gene_annotation& gene, const std::vector<trna_name>& names) {
  const auto concrete = [](const std::string& t) {
    return t.size() == 3 && t.find_first_of("NRY") == std::string::npos;
  };
  if (std::string a = anticodon_of(gene.anticodon); concrete(a)) return a;
  for (const trna_name& n : names)
    if (concrete(n.triple)) return n.triple;
  if (std::string c = first_triple(gene.codon_recognized); concrete(c))
    return reverse_complement(c);
  if (std::string c = codon_of_note(gene.note); concrete(c)) return reverse_complement(c);
  const std::vector<std::string> codons = codons_of_numbers(gene.codons);
  if (codons.size() == 1) return reverse_complement(codons.front());
  return {};
}

// "16S", "16S rRNA", "16S ribosomal RNA", "rrn16", "rrn4.5S": rrn16, rrn4.5.
bool organelle_rrna(std::string_view written, std::string& name) {
  std::string key = key_of(written);
  bool prefixed = key.rfind("rrn", 0) == 0;
  if (prefixed) key.erase(0, 3);
  std::size_t digits = 0;
  while (digits < key.size() && (is_digit(key[digits]) || key[digits] == '.')) ++digits;
  if (digits == 0 || key[0] == '.' || key[digits - 1] == '.') return false;
  std::string_view tail = std::string_view(key).substr(digits);
  const bool has_s = !tail.empty() && tail.front() == 's';
  if (has_s) tail.remove_prefix(1);
  if (!(prefixed || has_s)) return false;
  if (!(tail.empty() || tail == "rrna" || tail == "rna" || tail == "ribosomalrna")) return false;
  name = "rrn" + key.substr(0, digits);
  return true;
}

// A name shaped like an organelle gene symbol: three lower-case letters and
// then a capital or a digit (atpI, rps12, ycf3, nad4L, orf197), or "cob",
// perhaps after "5'" or "3'" (the halves of a trans-spliced gene).
// "atpl" for atpI is not, and so is listed.
bool is_gene_symbol(std::string_view s) {
  if (s.size() >= 2 && (s[0] == '3' || s[0] == '5') && s[1] == '\'') {
    s.remove_prefix(2);
    s = trimmed(s);
  }
  if (s == "cob") return true;
  if (s.size() < 4 || !is_lower(s[0]) || !is_lower(s[1]) || !is_lower(s[2])) return false;
  if (!is_upper(s[3]) && !is_digit(s[3])) return false;
  return std::all_of(s.begin() + 4, s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.';
  });
}

bool organelle_name(const gene_annotation& gene, std::string& name) {
  const std::vector<trna_name> trnas = trna_names(gene, true);
  if (!trnas.empty()) {
    name = "trn" + trnas.front().amino_acid;
    const std::string anticodon = organelle_anticodon(gene, trnas);
    if (!anticodon.empty()) name += "-" + anticodon;
    return true;
  }
  for (std::string_view c : candidates(gene))
    if (organelle_rrna(c, name)) return true;
  for (std::string_view c : candidates(gene))
    if (is_gene_symbol(c)) {
      name = std::string(c);
      return true;
    }
  return false;
}

// The user's synonym (alias and name) that the gene's evidence matches first.
const synonyms::value_type* own_synonym(const gene_annotation& gene, const synonyms& own) {
  if (own.empty()) return nullptr;
  for (std::string_view c : candidates(gene)) {
    const auto found = own.find(std::string(c));
    if (found != own.end()) return &*found;
  }
  return nullptr;
}

}  // namespace

vocabulary_kind vocabulary_for(const record_origin& origin) {
  const std::string organelle = key_of(origin.organelle);
  const bool mitochondrion = organelle.find("mitochondri") != std::string::npos;
  const bool plastid = organelle.find("plast") != std::string::npos;
  if (!mitochondrion) return plastid ? vocabulary_kind::organelle : vocabulary_kind::as_written;
  // Groups outside the animals; the lineage is compared word by word.
  static const char* const others[] = {
      "viridiplantae", "fungi",        "rhodophyta",       "stramenopiles", "alveolata",
      "rhizaria",      "amoebozoa",    "discoba",          "euglenozoa",    "heterolobosea",
      "haptista",      "haptophyta",   "cryptophyceae",    "cryptophyta",   "glaucocystophyceae",
      "metamonada",    "apusozoa",     "choanoflagellata", "ichthyosporea", "filasterea",
      "chlorophyta",   "streptophyta", "oomycota",         "ciliophora",    "apicomplexa",
      "dinophyceae",   "bacteria",     "archaea"};
  std::string word;
  const std::string lineage = origin.lineage + ";";
  for (char c : lineage) {
    if (c == ';' || c == '.' || c == ',') {
      const std::string key = key_of(word);
      for (const char* other : others)
        if (key == other) return vocabulary_kind::organelle;
      word.clear();
    } else {
      word += c;
    }
  }
  return vocabulary_kind::animal_mitochondrial;
}

bool parse_vocabulary_kind(std::string_view word, vocabulary_kind& kind) {
  if (word == "animal-mitochondrial")
    kind = vocabulary_kind::animal_mitochondrial;
  else if (word == "organelle")
    kind = vocabulary_kind::organelle;
  else if (word == "as-written")
    kind = vocabulary_kind::as_written;
  else
    return false;
  return true;
}

std::string text_safe_name(std::string_view written) {
  const std::string_view s = trimmed(written);
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    if (blank) out += '_';
    blank = false;
    out += c;
  }
  if (out.empty()) return "_";
  if (std::string_view("-+#(]>").find(out.front()) != std::string_view::npos) out.insert(0, "_");
  return out;
}

std::string gene_name(const gene_annotation& gene, vocabulary_kind kind, const synonyms& own,
                      bool& recognised) {
  recognised = true;
  if (const synonyms::value_type* mine = own_synonym(gene, own))
    return text_safe_name(mine->second);
  std::string name;
  if (kind == vocabulary_kind::animal_mitochondrial && animal_name(gene, name)) return name;
  if (kind == vocabulary_kind::organelle && organelle_name(gene, name)) return text_safe_name(name);
  recognised = kind == vocabulary_kind::as_written;
  const std::vector<std::string_view> written = candidates(gene);
  return text_safe_name(written.empty() ? std::string_view() : written.front());
}

}  // namespace morvel::inputs

namespace morvel::inputs {

bool read_synonyms(const std::string& path, synonyms& own, std::string& error) {
  return read_listed_lines(
      path, "gene names",
      [&](const std::string& line, std::size_t, const std::string& where) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) {
          error = where + "expected alias<TAB>name";
          return false;
        }
        std::string fault;
        if (!add_synonym(own, std::string_view(line).substr(0, tab),
                         std::string_view(line).substr(tab + 1), fault)) {
          error = where + fault;
          return false;
        }
        return true;
      },
      error);
}

namespace {
bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}
}  // namespace

bool add_synonym(synonyms& own, std::string_view alias, std::string_view name, std::string& fault) {
  const std::string key(trimmed(alias)), value(trimmed(name));
  if (key.empty() || value.empty()) {
    fault = key.empty() ? "empty alias" : "empty name";
    return false;
  }
  const auto [at, added] = own.emplace(key, value);
  if (!added && at->second != value) {
    fault = "alias '" + key + "' was already given the name '" + at->second + "'";
    return false;
  }
  return true;
}

std::string unmatched_aliases_line(const std::string& source, const synonyms& own,
                                   const std::set<std::string>& matched) {
  std::string quoted;
  std::size_t unmatched = 0;
  for (const auto& [alias, name] : own) {
    if (matched.count(alias) != 0) continue;
    ++unmatched;
    quoted += " " + model::quoted_for_message(alias);
  }
  if (unmatched == 0) return {};
  return "morvel: " + source + ": " + std::to_string(unmatched) +
         (unmatched == 1 ? " alias matched" : " aliases matched") + " no gene:" + quoted;
}

gene_namer::gene_namer(const synonyms& own, const vocabulary_kind* forced)
    : own_(own), forced_(forced != nullptr), kind_(forced != nullptr ? *forced : kind_) {}

void gene_namer::start_record(const record_origin& origin) {
  static constexpr std::size_t max_lineages = 1 << 12;
  if (forced_) return;
  // The records of one file share a few organelles and lineages.
  const auto size =
      static_cast<std::uint32_t>(std::min<std::size_t>(origin.organelle.size(), UINT32_MAX));
  key_.assign(reinterpret_cast<const char*>(&size), sizeof size);
  key_.append(origin.organelle).append(origin.lineage);
  const auto found = kinds_.find(key_);
  if (found != kinds_.end()) {
    kind_ = found->second;
    return;
  }
  kind_ = vocabulary_for(origin);
  if (kinds_.size() < max_lineages) kinds_.emplace(key_, kind_);
}

void gene_namer::make_key(const gene_annotation& gene) {
  key_.assign(1, static_cast<char>(kind_));
  for (const std::string* field : {&gene.written, &gene.product, &gene.anticodon,
                                   &gene.codon_recognized, &gene.note, &gene.codons}) {
    // Each field after its length, so that no two sets of fields meet in one key.
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(field->size(), UINT32_MAX));
    key_.append(reinterpret_cast<const char*>(&size), sizeof size);
    key_.append(*field);
  }
}

void gene_namer::note_spelling(const gene_annotation& gene, const std::string& result) {
  const std::vector<std::string_view> written = candidates(gene);
  if (written.empty()) return;
  const auto [at, added] = spelling_.emplace(result, std::string(written.front()));
  if (added || at->second == written.front() || !merged_seen_.insert(result).second) return;
  merged_.push_back({at->second, std::string(written.front()), result});
}

std::string merged_name_line(const std::string& file, const merged_name& merged) {
  return "morvel: " + file + ": the names " + model::quoted_for_message(merged.first) + " and " +
         model::quoted_for_message(merged.second) + " became one name, " +
         (has_control_byte(merged.name) ? model::quoted_for_message(merged.name) : merged.name);
}

std::string gene_namer::name(const gene_annotation& gene) {
  std::string result = name_by_evidence(gene);
  if (!gene.sequence.empty() && kind_ == vocabulary_kind::animal_mitochondrial)
    weigh_sequence(gene, result);
  return result;
}

std::string gene_namer::name_by_evidence(const gene_annotation& gene) {
  static constexpr std::size_t max_key_bytes = 512, max_names = 1 << 14;
  make_key(gene);
  const auto found = given_.find(key_);
  if (found != given_.end()) return found->second.name;
  bool recognised = true;
  const synonyms::value_type* mine = own_synonym(gene, own_);
  if (mine != nullptr) aliases_matched_.insert(mine->first);
  std::string result = gene_name(gene, kind_, own_, recognised);
  if (mine == nullptr && (!recognised || kind_ == vocabulary_kind::as_written))
    note_spelling(gene, result);
  if (!recognised && seen_.emplace(result, true).second) unrecognised_.push_back(result);
  if (key_.size() <= max_key_bytes && given_.size() < max_names)
    given_.emplace(key_, named{result, recognised});
  return result;
}

void gene_namer::weigh_sequence(const gene_annotation& gene, std::string& name) {
  const bool leucine_or_serine = (name.size() == 4 || name.size() == 5) &&
                                 name.compare(0, 3, "trn") == 0 &&
                                 (name[3] == 'L' || name[3] == 'S');
  if (!leucine_or_serine) return;
  const int folded = class_from_sequence(name[3], gene.sequence, gene.genetic_code);
  if (folded == 0) return;
  if (name.size() == 4) {
    name += static_cast<char>('0' + folded);
    ++classes_from_sequence_;
  } else if (name[4] - '0' != folded) {
    ++sequence_disagreements_;
  }
}

std::string sequence_classes_line(const std::string& file, std::size_t named,
                                  std::size_t disagreeing) {
  if (named == 0 && disagreeing == 0) return {};
  std::string line = "morvel: " + file + ":";
  if (named > 0)
    line += " " + std::to_string(named) +
            " leucine or serine tRNA(s) without a codon, anticodon or note named by the"
            " anticodon of their own sequence";
  if (named > 0 && disagreeing > 0) line += ";";
  if (disagreeing > 0)
    line += " " + std::to_string(disagreeing) +
            " whose own sequence reads the other anticodon than the record says"
            " (the record's kept)";
  return line;
}

std::string unrecognised_names_line(const std::string& file,
                                    const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string line = "morvel: " + file + ": " + std::to_string(names.size()) + " gene name" +
                     (names.size() == 1 ? " was" : "s were") +
                     " not recognised and kept as written:";
  // A name holding a control byte (an escape sequence of the terminal) is
  // quoted, so that standard error shows it rather than obeys it.
  for (const std::string& name : names)
    line += " " + (has_control_byte(name) ? model::quoted_for_message(name) : name);
  return line;
}

void apply_vocabulary(genome_collection& genomes, vocabulary_kind kind, const synonyms& own,
                      std::vector<std::string>& unrecognised) {
  gene_namer namer(own, &kind);
  std::vector<std::string> names{genomes.gene_names.empty() ? std::string()
                                                            : genomes.gene_names[0]};
  std::unordered_map<std::string, int> number_of;
  std::vector<int> renumber(genomes.gene_names.size(), 0);
  for (std::size_t k = 1; k < genomes.gene_names.size(); ++k) {
    gene_annotation gene;
    gene.written = genomes.gene_names[k];
    std::string name = namer.name(gene);
    const auto [at, added] = number_of.emplace(name, static_cast<int>(names.size()));
    if (added) names.push_back(std::move(name));
    renumber[k] = at->second;
  }
  for (std::vector<int>& order : genomes.orders)
    for (int& g : order)
      g = g < 0 ? -renumber[static_cast<std::size_t>(-g)] : renumber[static_cast<std::size_t>(g)];
  genomes.gene_names = std::move(names);
  genomes.aliases_matched.insert(namer.aliases_matched().begin(), namer.aliases_matched().end());
  genomes.merged_names.insert(genomes.merged_names.end(), namer.merged_names().begin(),
                              namer.merged_names().end());
  for (const std::string& name : namer.unrecognised())
    if (std::find(unrecognised.begin(), unrecognised.end(), name) == unrecognised.end())
      unrecognised.push_back(name);
}

}  // namespace morvel::inputs
