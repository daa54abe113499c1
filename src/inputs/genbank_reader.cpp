#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>

#include "helpers.h"
#include "fatal.h"
#include "inputs/annotation_readers.h"

namespace morvel::inputs {
using namespace morvel::model;

void bad_line(const line_reader& lines, std::size_t line, const std::string& what) {
  fatal(std::cerr, "morvel: " + lines.name() + ": line " + std::to_string(line) + ": " + what);
}

bool binary_bytes(std::string_view line) {
  // Eight bytes at a time (most lines are sequence): a word is let through
  // when none of its bytes is below a blank or DEL; the first word that may
  // hold one, a tab perhaps, and the rest are looked at byte by byte.
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::size_t k = 0;
  for (; k + 8 <= line.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + k, 8);
    const std::uint64_t del = word ^ (ones * 0x7f);
    if ((((word - ones * 0x20) & ~word) | ((del - ones) & ~del)) & highs) break;
  }
  bool found = false;
  for (; k < line.size(); ++k) {
    const auto b = static_cast<unsigned char>(line[k]);
    found |= (b < 0x20 && b != '\t') | (b == 0x7f);
  }
  return found;
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::size_t indent(const std::string& line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The word of a header line ("VERSION     NC_029888.1" -> "VERSION").
std::string_view keyword(const std::string& line) {
  return std::string_view(line).substr(0, line.find_first_of(" \t"));
}

std::string_view first_word(std::string_view text) {
  text = trimmed(text);
  return text.substr(0, text.find_first_of(" \t"));
}

bool is_gene_key(std::string_view key) {
  return key == "gene" || key == "CDS" || key == "tRNA" || key == "rRNA";
}

feature_type type_of(std::string_view key) {
  if (key == "gene") return feature_type::gene;
  if (key == "CDS") return feature_type::cds;
  if (key == "tRNA") return feature_type::trna;
  return feature_type::rrna;
}

// A qualifier's value without its quotes, a doubled quote read as one.
std::string unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t k = 0; k < value.size(); ++k) {
    out += value[k];
    if (value[k] == '"' && k + 1 < value.size() && value[k + 1] == '"') ++k;
  }
  return out;
}

// What a qualifier's value or a location may hold at most; the rest of a
// longer one (a quote never closed runs to the end of the record) is not
// kept, so that memory stays bounded by this, not by the file.
constexpr std::size_t max_value_bytes = std::size_t{1} << 20;

void append_bounded(std::string& to, std::string_view text) {
  if (to.size() < max_value_bytes) to.append(text.substr(0, max_value_bytes - to.size()));
}

// A location as a message quotes it: at most 80 bytes.
std::string quoted_location(const std::string& location) {
  return location.size() <= 80 ? location : location.substr(0, 77) + "...";
}

// Values that wrap without a blank where the line breaks.
bool joined_without_blank(std::string_view key) {
  return key == "translation" || key == "anticodon" || key == "transl_except";
}

class genbank_reader {
 public:
  explicit genbank_reader(line_reader& lines) : lines_(lines) {}

  std::vector<annotated_record> read() {
    while (next()) {
      if (trimmed(line_).empty()) continue;
      if (keyword(line_) != "LOCUS")
        bad_line(lines_, lines_.lines(), "expected a LOCUS line, the start of a GenBank record");
      read_record();
    }
    return std::move(records_);
  }

 private:
  enum class section { header, features, sequence };

  bool next() {
    if (!lines_.next(line_)) return false;
    refuse_binary(line_);
    return true;
  }

  // The sequence after ORIGIN, most of a file's bytes, is only checked and
  // passed over, up to the record's closing "//" (read into line_).
  bool skip_sequence() {
    return lines_.skip_to("//", line_, [this](std::string_view text) { refuse_binary(text); });
  }

  void refuse_binary(std::string_view text) const {
    if (binary_bytes(text))
      bad_line(lines_, lines_.lines(), "binary data (a control byte) in a GenBank file");
  }

  void read_record() {
    record_ = annotated_record();
    record_.features.reserve(128);  // an organelle's genes and products, without moves
    record_.origin.line = lines_.lines();
    parse_locus();
    accession_.clear();
    version_.clear();
    any_feature_ = false;
    in_lineage_ = false;
    section part = section::header;
    for (;;) {
      if (!(part == section::sequence ? skip_sequence() : next()))
        bad_line(lines_, lines_.lines(),
                 "the record that begins at line " + std::to_string(record_.origin.line) +
                     " ends without its closing '//'");
      if (starts_with(line_, "//")) break;
      if (trimmed(line_).empty()) continue;
      if (line_[0] != ' ' && line_[0] != '\t') {
        finish_feature();
        part = header_keyword();
        continue;
      }
      if (part == section::header)
        header_line();
      else
        feature_line();
    }
    finish_feature();
    finish_record();
  }

  void parse_locus() {
    std::vector<std::string> words;
    split_string(line_, words, " \t");
    if (words.size() < 2) bad_line(lines_, lines_.lines(), "a LOCUS line without a name");
    locus_ = words[1];
    for (std::size_t k = 2; k < words.size(); ++k) {
      if (words[k] == "circular") record_.origin.shape = topology::circular;
      if (words[k] == "linear") record_.origin.shape = topology::linear;
      if ((words[k] == "bp" || words[k] == "aa") && k > 2)
        record_.length = std::atoll(words[k - 1].c_str());
    }
  }

  section header_keyword() {
    in_lineage_ = false;
    const std::string_view word = keyword(line_);
    const std::string_view rest = std::string_view(line_).substr(word.size());
    if (word == "ACCESSION") accession_ = first_word(rest);
    if (word == "VERSION") version_ = first_word(rest);
    if (word == "FEATURES") return section::features;
    if (word == "ORIGIN") return section::sequence;
    return section::header;
  }

  void header_line() {
    const std::size_t n = indent(line_);
    if (keyword(line_.substr(n)) == "ORGANISM" && n < 10) {
      record_.origin.organism = trimmed(std::string_view(line_).substr(n + 8));
      in_lineage_ = true;
      return;
    }
    if (!in_lineage_ || n < 10) {
      in_lineage_ = false;
      return;
    }
    std::string& lineage = record_.origin.lineage;
    if (!lineage.empty()) lineage += ' ';
    lineage += trimmed(line_);
  }

  void feature_line() {
    const std::size_t n = indent(line_);
    const std::string_view content = trimmed(line_);
    if (n < 21 && line_[0] == ' ') {  // a feature key at column 6, its location after it
      finish_feature();
      any_feature_ = true;
      key_ = first_word(content);
      location_ = trimmed(content.substr(key_.size()));
      location_line_ = lines_.lines();
      in_location_ = true;
      return;
    }
    if (quote_open_) return qualifier_continues(content);
    if (!content.empty() && content[0] == '/') return qualifier_starts(content.substr(1));
    if (in_location_) {
      append_bounded(location_, content);
      return;
    }
    qualifier_continues(content);
  }

  void qualifier_starts(std::string_view text) {
    finish_qualifier();
    in_location_ = false;
    const std::size_t eq = text.find('=');
    qualifier_ = std::string(text.substr(0, eq));
    value_ = eq == std::string_view::npos ? std::string() : std::string(text.substr(eq + 1));
    has_qualifier_ = true;
    keep_ = is_gene_key(key_) || key_ == "source";
    quote_open_ = std::count(value_.begin(), value_.end(), '"') % 2 == 1;
    if (!keep_ || qualifier_ == "translation") value_.clear();
  }

  void qualifier_continues(std::string_view text) {
    if (!has_qualifier_) return;
    if (std::count(text.begin(), text.end(), '"') % 2 == 1) quote_open_ = !quote_open_;
    if (!keep_ || qualifier_ == "translation") return;
    if (!joined_without_blank(qualifier_)) append_bounded(value_, " ");
    append_bounded(value_, text);
  }

  void finish_qualifier() {
    if (!has_qualifier_) return;
    has_qualifier_ = false;
    quote_open_ = false;
    if (!keep_) return;
    const std::string value = unquoted(value_);
    if (key_ == "source") {
      if (qualifier_ == "organelle") record_.origin.organelle = value;
      if (qualifier_ == "organism" && record_.origin.organism.empty())
        record_.origin.organism = value;
      return;
    }
    gene_annotation& what = feature_.what;
    if (qualifier_ == "gene" && what.written.empty()) what.written = value;
    if (qualifier_ == "product" && what.product.empty()) what.product = value;
    if (qualifier_ == "locus_tag") feature_.locus_tag = value;
    if (qualifier_ == "anticodon") what.anticodon = value;
    if (qualifier_ == "codon_recognized") what.codon_recognized = value;
    if (qualifier_ == "note") what.note += (what.note.empty() ? "" : "; ") + value;
    if (qualifier_ == "pseudo" || qualifier_ == "pseudogene") feature_.pseudo = true;
  }

  void finish_feature() {
    finish_qualifier();
    in_location_ = false;
    if (is_gene_key(key_)) {
      feature_.what.type = type_of(key_);
      feature_.line = location_line_;
      if (!parse_location(location_, feature_.parts))
        bad_line(lines_, location_line_,
                 "the location '" + quoted_location(location_) + "' does not parse");
      record_.features.push_back(std::move(feature_));
    }
    feature_ = annotated_feature();
    key_.clear();
  }

  void finish_record() {
    record_origin& origin = record_.origin;
    origin.accession = !version_.empty() ? version_ : !accession_.empty() ? accession_ : locus_;
    if (!any_feature_)
      bad_line(lines_, origin.line, "record " + origin.accession + " is empty: it has no features");
    records_.push_back(std::move(record_));
  }

  line_reader& lines_;
  std::string line_;
  std::vector<annotated_record> records_;
  annotated_record record_;
  std::string locus_, accession_, version_;
  bool in_lineage_ = false;
  bool any_feature_ = false;
  // The feature being read.
  annotated_feature feature_;
  std::string key_, location_;
  std::size_t location_line_ = 0;
  bool in_location_ = false;
  // Its qualifier being read.
  std::string qualifier_, value_;
  bool has_qualifier_ = false, keep_ = false, quote_open_ = false;
};

}  // namespace

std::vector<annotated_record> read_genbank(line_reader& lines) {
  return genbank_reader(lines).read();
}

}  // namespace morvel::inputs
