#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>

#include "helpers.h"
#include "fatal.h"
#include "inputs/annotation_readers.h"
#include "inputs/lineages.h"

namespace morvel::inputs {
using namespace morvel::model;

void bad_line(const line_reader& lines, std::size_t line, const std::string& what) {
  fatal(std::cerr, "morvel: " + lines.name() + ": line " + std::to_string(line) + ": " + what);
}

bool starts_with_word(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

bool genbank_first_line(std::string_view line) { return starts_with_word(line, "LOCUS"); }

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

// Whether no line of `lines` (whole lines, each ended by a LF or a CR LF)
// holds binary bytes as binary_bytes() sees them: any byte below a blank
// other than a tab or a line end, and DEL. Eight bytes at a time, each byte
// judged exactly: this runs over every byte of the sequences.
bool binary_free_lines(std::string_view lines) {
  constexpr std::uint64_t low7 = line_reader::word_ones * 0x7f;
  const auto below_blank = [](std::uint64_t w) {
    return ~(((w & low7) + line_reader::word_ones * 0x60) | w) & (line_reader::word_ones * 0x80);
  };
  std::size_t k = 0;
  std::uint64_t bad = 0;
  for (; k + 8 <= lines.size(); k += 8) {
    const std::uint64_t w = line_reader::word_at(lines, k);
    bad |= (below_blank(w) & ~line_reader::bytes_equal(w, '\t') &
            ~line_reader::bytes_equal(w, '\n') & ~line_reader::bytes_equal(w, '\r')) |
           line_reader::bytes_equal(w, 0x7f);
  }
  for (; k < lines.size(); ++k) {
    const char c = lines[k];
    bad |= static_cast<std::uint64_t>(c != '\n' && c != '\r' && binary_bytes(lines.substr(k, 1)));
  }
  return bad == 0;
}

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

// Byte by byte: with a short literal prefix this is a few compares, where a
// call to memcmp per line showed in profiles.
bool starts_with(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (s[k] != prefix[k]) return false;
  return true;
}

// The word of a header line ("VERSION     NC_029888.1" -> "VERSION").
std::string_view keyword(const std::string& line) {
  return std::string_view(line).substr(0, line.find_first_of(" \t"));
}

std::string_view first_word(std::string_view text) {
  text = trimmed(text);
  return text.substr(0, text.find_first_of(" \t"));
}

// What a feature's key makes of it: one that may be a gene (its type), the
// source feature, or any other.
enum class feature_key { gene, cds, trna, rrna, source, other };

feature_key feature_key_of(std::string_view key) {
  if (key == "gene") return feature_key::gene;
  if (key == "CDS") return feature_key::cds;
  if (key == "tRNA") return feature_key::trna;
  if (key == "rRNA") return feature_key::rrna;
  return key == "source" ? feature_key::source : feature_key::other;
}

bool is_gene_key(feature_key key) { return key < feature_key::source; }

feature_type type_of(feature_key key) {
  if (key == feature_key::gene) return feature_type::gene;
  if (key == feature_key::cds) return feature_type::cds;
  if (key == feature_key::trna) return feature_type::trna;
  return feature_type::rrna;
}

// The qualifiers that are kept, told apart once, when the qualifier starts.
enum class field {
  none,
  gene,
  product,
  locus_tag,
  anticodon,
  codon_recognized,
  note,
  pseudo,
  organelle,
  organism,
  transl_table,
  db_xref
};

field field_of(feature_key key, std::string_view qualifier) {
  if (key == feature_key::source)
    return qualifier == "organelle"  ? field::organelle
           : qualifier == "organism" ? field::organism
           : qualifier == "db_xref"  ? field::db_xref
                                     : field::none;
  if (!is_gene_key(key)) return field::none;
  if (qualifier == "gene") return field::gene;
  if (qualifier == "product") return field::product;
  if (qualifier == "locus_tag") return field::locus_tag;
  if (qualifier == "anticodon") return field::anticodon;
  if (qualifier == "codon_recognized") return field::codon_recognized;
  if (qualifier == "note") return field::note;
  if (qualifier == "transl_table") return field::transl_table;
  if (qualifier == "pseudo" || qualifier == "pseudogene") return field::pseudo;
  return field::none;
}

// A qualifier's value without its quotes, a doubled quote read as one; in
// place, so that the reader's buffer is reused.
void unquote(std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value.pop_back();
    value.erase(0, 1);
  }
  std::size_t to = value.find("\"\"");
  if (to == std::string::npos) return;
  for (std::size_t from = to; from < value.size(); ++from) {
    value[to++] = value[from];
    if (value[from] == '"' && from + 1 < value.size() && value[from + 1] == '"') ++from;
  }
  value.resize(to);
}

// What a qualifier's value or a location may hold at most; the rest of a
// longer one (a quote never closed runs to the end of the record) is not
// kept, so that memory stays bounded by this, not by the file.
constexpr std::size_t max_value_bytes = std::size_t{1} << 20;

void append_bounded(std::string& to, std::string_view text) {
  if (to.size() < max_value_bytes) to.append(text.substr(0, max_value_bytes - to.size()));
}

// Whether a byte of a sequence line is a place of the sequence: a letter (a
// base, an IUPAC code) or a gap; the numbers and blanks around them are not.
class sequence_bytes {
 public:
  sequence_bytes() {
    for (int c = 'A'; c <= 'Z'; ++c) place_[c] = place_[c + ('a' - 'A')] = 1;
    for (unsigned char gap : {'-', '.', '*'}) place_[gap] = 1;
  }
  // Appends the places of `text` (whole sequence lines) to `to`. Every byte
  // is written and the end moves on only past a place: no branch per byte,
  // which showed in the reading time of whole files.
  void append(std::string_view text, std::string& to) const {
    const std::size_t old = to.size();
    to.resize(old + text.size());
    char* end = to.data() + old;
    for (const char c : text) {
      *end = c;
      end += place_[static_cast<unsigned char>(c)];
    }
    to.resize(static_cast<std::size_t>(end - to.data()));
  }

 private:
  unsigned char place_[256] = {};
};

const sequence_bytes& sequence_places() {
  static const sequence_bytes table;
  return table;
}

// A location as a message quotes it: at most 80 bytes.
std::string quoted_location(const std::string& location) {
  return location.size() <= 80 ? location : location.substr(0, 77) + "...";
}

class genbank_reader {
 public:
  genbank_reader(line_reader& lines, const std::function<void(const annotated_record&)>& each)
      : lines_(lines), each_(each) {}

  void read() {
    while (next()) {
      if (trimmed(line_).empty()) continue;
      if (keyword(line_) != "LOCUS")
        bad_line(lines_, lines_.lines(), "expected a LOCUS line, the start of a GenBank record");
      read_record();
    }
  }

 private:
  enum class section { header, features, sequence };

  bool next() {
    if (!lines_.next(line_)) return false;
    refuse_binary(line_);
    return true;
  }

  // The sequence after ORIGIN, most of a file's bytes, is checked and passed
  // over up to the record's closing "//" (read into line_); it is kept only
  // for a record with tRNAs, whose own sequence may tell which tRNA they are.
  bool skip_sequence() {
    if (!has_trnas(record_))
      return lines_.skip_to("//", line_, binary_free_lines,
                            [this](std::string_view text) { refuse_binary(text); });
    const sequence_bytes& places = sequence_places();
    return lines_.skip_to(
        "//", line_,
        [this, &places](std::string_view text) {
          if (!binary_free_lines(text)) return false;
          places.append(text, sequence_);
          return true;
        },
        [this, &places](std::string_view text) {
          refuse_binary(text);
          if (!starts_with(text, "//")) places.append(text, sequence_);
        });
  }

  void refuse_binary(std::string_view text) const {
    if (binary_bytes(text))
      bad_line(lines_, lines_.lines(), "binary data (a control byte) in a GenBank file");
  }

  void read_record() {
    // The last record's storage is reused: its memory is already touched.
    record_.origin = record_origin();
    record_.length = 0;
    record_.features.clear();
    record_.other_parents.clear();
    record_.remote_features = record_.first_remote_line = 0;
    record_.genetic_code = 0;
    sequence_.clear();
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
      const std::string_view key = first_word(content);
      key_ = feature_key_of(key);
      location_ = trimmed(content.substr(key.size()));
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

  // Only the values of the fields kept are gathered; every qualifier's
  // quotes are followed, so that a line inside a quoted value (a
  // /translation) is never taken for a qualifier or a feature.
  void qualifier_starts(std::string_view text) {
    finish_qualifier();
    in_location_ = false;
    const std::size_t eq = text.find('=');
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
    field_ = field_of(key_, text.substr(0, eq));
    has_qualifier_ = true;
    quote_open_ = std::count(value.begin(), value.end(), '"') % 2 == 1;
    value_.clear();
    if (gathers_value()) value_.append(value);
  }

  void qualifier_continues(std::string_view text) {
    if (!has_qualifier_) return;
    if (std::count(text.begin(), text.end(), '"') % 2 == 1) quote_open_ = !quote_open_;
    if (!gathers_value()) return;
    // An anticodon wraps without a blank where the line breaks.
    if (field_ != field::anticodon) append_bounded(value_, " ");
    append_bounded(value_, text);
  }

  bool gathers_value() const { return field_ != field::none && field_ != field::pseudo; }

  void finish_qualifier() {
    if (!has_qualifier_) return;
    has_qualifier_ = false;
    quote_open_ = false;
    if (field_ == field::pseudo) feature_.pseudo = true;
    if (!gathers_value()) return;
    unquote(value_);
    gene_annotation& what = feature_.what;
    switch (field_) {
      case field::organelle:
        record_.origin.organelle = value_;
        break;
      case field::organism:
        if (record_.origin.organism.empty()) record_.origin.organism = value_;
        break;
      case field::db_xref:
        if (record_.origin.taxon.empty()) record_.origin.taxon = taxon_of(value_);
        break;
      case field::gene:
        if (what.written.empty()) what.written = value_;
        break;
      case field::product:
        if (what.product.empty()) what.product = value_;
        break;
      case field::locus_tag:
        feature_.locus_tag = value_;
        break;
      case field::anticodon:
        what.anticodon = value_;
        break;
      case field::codon_recognized:
        what.codon_recognized = value_;
        break;
      case field::transl_table:
        if (record_.genetic_code == 0) record_.genetic_code = std::atoi(value_.c_str());
        break;
      case field::note:
        what.note.append(what.note.empty() ? "" : "; ").append(value_);
        break;
      default:
        break;
    }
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
      if (!feature_.parts.empty()) {
        record_.features.push_back(std::move(feature_));
      } else if (record_.remote_features++ == 0) {
        record_.first_remote_line = location_line_;
      }
    }
    feature_ = annotated_feature();
    key_ = feature_key::other;
  }

  void finish_record() {
    record_origin& origin = record_.origin;
    origin.accession = !version_.empty() ? version_ : !accession_.empty() ? accession_ : locus_;
    // The full stop ends the lineage's paragraph; it is no part of a name.
    origin.lineage = tidy_lineage(origin.lineage);
    if (!any_feature_)
      bad_line(lines_, origin.line, "record " + origin.accession + " is empty: it has no features");
    if (!sequence_.empty()) keep_trna_sequences(record_, sequence_);
    each_(record_);
  }

  line_reader& lines_;
  const std::function<void(const annotated_record&)>& each_;
  std::string line_;
  annotated_record record_;
  std::string locus_, accession_, version_;
  std::string sequence_;  // after ORIGIN, kept for a record with tRNAs
  bool in_lineage_ = false;
  bool any_feature_ = false;
  // The feature being read.
  annotated_feature feature_;
  feature_key key_ = feature_key::other;
  std::string location_;
  std::size_t location_line_ = 0;
  bool in_location_ = false;
  // Its qualifier being read.
  field field_ = field::none;
  std::string value_;
  bool has_qualifier_ = false, quote_open_ = false;
};

}  // namespace

void read_genbank(line_reader& lines, const std::function<void(const annotated_record&)>& each) {
  genbank_reader(lines, each).read();
}

}  // namespace morvel::inputs
