/*
 * Reads a GFF3 file into annotated records, one for each sequence id in column 1, each made at the
 * first line that names it. Lines of nine tab-separated columns become features: region and source
 * lines fill the record's origin and length; gene, pseudogene, CDS, tRNA and rRNA lines become
 * features; other types that carry an ID are kept as (ID, first Parent) pairs. Lines that share a
 * sequence id and an ID join one feature as further parts. At the first "##FASTA" or '>' line,
 * features end, and the trailing sequences are read only for records that hold tRNAs.
 */
#include <algorithm>
#include <array>
#include <iostream>
#include <charconv>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

#include "inputs/annotation_readers.h"
#include "inputs/lineages.h"

namespace morvel::inputs {

namespace {

// The value of one hex digit in either case ('B' gives 11), or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GFF3's URL escapes (%2C for a comma, %3B for a semicolon) read back.
std::string unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    // A '%' needs two more characters, both hex digits: "%2C" becomes ','. A '%' near the end, or
    // one followed by a non-hex character, is kept as written.
    if (text[k] == '%' && k + 2 < text.size() && hex_digit(text[k + 1]) >= 0 &&
        hex_digit(text[k + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[k + 1]) * 16 + hex_digit(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

using attributes = std::map<std::string, std::string, std::less<>>;

// Column 9: "key=value;key=value", each part URL-escaped.
attributes attributes_of(std::string_view column) {
  attributes found;
  while (!column.empty()) {
    // With no ';' left, find gives npos, so end becomes the column's size and remove_prefix
    // empties the view, ending the loop after the last pair. Parts without '=' are skipped. Only
    // the key's leading blanks are trimmed. A repeated key keeps its last value.
    const std::size_t end = std::min(column.find(';'), column.size());
    const std::string_view pair = column.substr(0, end);
    column.remove_prefix(std::min(end + 1, column.size()));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = pair.substr(0, eq);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    found[unescaped(key)] = unescaped(pair.substr(eq + 1));
  }
  return found;
}

// An absent key yields a static empty string, so the reference stays valid after `a` is gone, and
// callers test for absence with empty().
const std::string& value_of(const attributes& a, std::string_view key) {
  static const std::string none;
  const auto found = a.find(key);
  return found == a.end() ? none : found->second;
}

// The first of a list of values ("a,b" -> "a").
std::string first_value(const std::string& list) { return list.substr(0, list.find(',')); }

// from_chars must consume the whole text, so "12a", " 12" and "+12" all fail, and a negative
// number fails too.
bool parse_position(std::string_view text, long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// A pseudogene reads as a gene with `pseudo` set. For any other type this returns false and leaves
// `kind` unset.
bool feature_type_of(std::string_view type, feature_type& kind, bool& pseudo) {
  pseudo = type == "pseudogene";
  if (type == "gene" || pseudo)
    kind = feature_type::gene;
  else if (type == "CDS")
    kind = feature_type::cds;
  else if (type == "tRNA")
    kind = feature_type::trna;
  else if (type == "rRNA")
    kind = feature_type::rrna;
  else
    return false;
  return true;
}

class gff3_reader {
 public:
  explicit gff3_reader(model::line_reader& lines) : lines_(lines) {}

  // The binary check comes first, so a control byte is reported even on a comment line. Empty, '#'
  // and all-blank lines are skipped.
  std::vector<annotated_record> read() {
    while (lines_.next(line_)) {
      if (binary_bytes(line_))
        bad_line(lines_, lines_.lines(), "binary data (a control byte) in a GFF3 file");
      if (starts_with_fasta()) {
        read_fasta();
        break;
      }
      if (line_.empty() || line_[0] == '#' || line_.find_first_not_of(" \t") == std::string::npos)
        continue;
      feature_line();
    }
    return std::move(records_);
  }

 private:
  // The sequences of the records with tRNAs, whose own sequence may tell
  // which tRNA they are: each is read only up to its end and gone once its
  // tRNAs have their bases, and reading stops when no record waits for one.
  // A record whose sequence the section lacks keeps its evidence alone.
  void read_fasta() {
    std::unordered_map<std::string, std::size_t> waiting;
    for (std::size_t k = 0; k < records_.size(); ++k)
      if (has_trnas(records_[k])) waiting.emplace(records_[k].origin.accession, k);
    std::string sequence;
    // records_.size() stands for "no record", both here and after each finish().
    std::size_t reading = records_.size();  // the record whose sequence is being read; none
    const auto finish = [&] {
      if (reading < records_.size()) keep_trna_sequences(records_[reading], sequence);
      reading = records_.size();
      sequence.clear();
    };
    // The line that ended the features is reused when it is already a header ('>'); after
    // "##FASTA" the next line is read instead.
    bool more = line_[0] == '>' || lines_.next(line_);
    while (more) {
      if (binary_bytes(line_))
        bad_line(lines_, lines_.lines(), "binary data (a control byte) in a GFF3 file");
      if (!line_.empty() && line_[0] == '>') {
        finish();
        // Once every record with tRNAs has its sequence, the rest of the file is never read.
        if (waiting.empty()) return;
        const std::string_view header = std::string_view(line_).substr(1);
        // The id is the header up to its first blank or tab: ">NC_1.1 Homo" looks up "NC_1.1". An
        // id that no record awaits leaves `reading` empty, so its lines are skipped.
        const auto found = waiting.find(std::string(header.substr(0, header.find_first_of(" \t"))));
        if (found != waiting.end()) {
          reading = found->second;
          waiting.erase(found);
        }
      } else if (reading < records_.size()) {
        // Sequence lines are joined with blanks, tabs and carriage returns removed. Case is left
        // as written here.
        for (const char c : line_)
          if (c != ' ' && c != '\t' && c != '\r') sequence += c;
      }
      more = lines_.next(line_);
    }
    // The last sequence has no header after it, so it is finished here.
    finish();
  }

  // The sequences at the end of a file, which give no genes.
  bool starts_with_fasta() const {
    return !line_.empty() && (line_[0] == '>' || line_.compare(0, 7, "##FASTA") == 0);
  }

  void split_columns() {
    columns_.clear();
    std::size_t pos = 0;
    for (;;) {
      const std::size_t tab = line_.find('\t', pos);
      // When no tab remains, tab - pos is huge and substr takes the rest of the line. Empty
      // columns are kept, so "a\t\tb" gives three columns.
      columns_.push_back(std::string_view(line_).substr(pos, tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
  }

  annotated_record& record_of(std::string_view seqid) {
    const auto found = record_index_.find(std::string(seqid));
    if (found != record_index_.end()) return records_[found->second];
    record_index_.emplace(std::string(seqid), records_.size());
    records_.emplace_back();
    records_.back().origin.accession = std::string(seqid);
    // The record's line is the first line that named its sequence id, whatever its type.
    records_.back().origin.line = lines_.lines();
    return records_.back();
  }

  void feature_line() {
    split_columns();
    if (columns_.size() != 9)
      bad_line(
          lines_, lines_.lines(),
          "a GFF3 line has " + std::to_string(columns_.size()) + " tab-separated columns, not 9");
    annotated_record& record = record_of(columns_[0]);
    location_part part;
    if (!parse_position(columns_[3], part.start) || !parse_position(columns_[4], part.end))
      bad_line(lines_, lines_.lines(), "the start or end of a GFF3 feature is no whole number");
    // Any strand other than '-', such as '+', '.' or '?', reads as forward.
    part.reverse = columns_[6] == "-";
    const attributes found = attributes_of(columns_[8]);
    const std::string_view type = columns_[2];
    feature_type kind;
    bool pseudo = false;
    if (type == "region" || type == "source") return region(record, part, found);
    if (!feature_type_of(type, kind, pseudo)) {
      // Types such as mRNA or exon give no feature; their ID and first Parent are kept, but only
      // when an ID is written.
      const std::string& id = value_of(found, "ID");
      if (!id.empty())
        record.other_parents.emplace_back(id, first_value(value_of(found, "Parent")));
      return;
    }
    add_feature(record, kind, pseudo, part, found);
  }

  void region(annotated_record& record, const location_part& part, const attributes& found) {
    record_origin& origin = record.origin;
    if (value_of(found, "Is_circular") == "true") origin.shape = topology::circular;
    if (!value_of(found, "genome").empty()) origin.organelle = value_of(found, "genome");
    if (!value_of(found, "organism").empty()) origin.organism = value_of(found, "organism");
    if (!value_of(found, "lineage").empty())
      origin.lineage = tidy_lineage(value_of(found, "lineage"));
    // The first taxon found stays. Organelle, organism and lineage are replaced by any later
    // region that gives them.
    if (origin.taxon.empty()) origin.taxon = taxon_of(value_of(found, "Dbxref"));
    // The length is the largest end of any region or source line.
    record.length = std::max(record.length, part.end);
  }

  void add_feature(annotated_record& record, feature_type kind, bool pseudo,
                   const location_part& part, const attributes& found) {
    const std::string& id = value_of(found, "ID");
    // The lines of one feature in parts (a CDS in exons) share their ID.
    const std::string key = columns_[0].empty() ? id : std::string(columns_[0]) + '\t' + id;
    if (!id.empty()) {
      const auto seen = feature_index_.find(key);
      if (seen != feature_index_.end()) {
        // A later part only adds its location; the first line's attributes, line number and type
        // stay.
        record.features[seen->second].parts.push_back(part);
        return;
      }
      feature_index_.emplace(key, record.features.size());
    }
    annotated_feature f;
    f.what.type = kind;
    f.parts.push_back(part);
    f.line = lines_.lines();
    f.id = id;
    f.parent = first_value(value_of(found, "Parent"));
    f.locus_tag = value_of(found, "locus_tag");
    f.pseudo = pseudo || value_of(found, "pseudo") == "true";
    // atoi gives 0 for an absent or non-numeric transl_table, so a later CDS can still set the
    // code.
    if (kind == feature_type::cds && record.genetic_code == 0)
      record.genetic_code = std::atoi(value_of(found, "transl_table").c_str());
    fill_names(f, found);
    record.features.push_back(std::move(f));
  }

  static void fill_names(annotated_feature& f, const attributes& found) {
    gene_annotation& what = f.what;
    what.written = value_of(found, "gene");
    const std::string& name = value_of(found, "Name");
    // NCBI names a gene without a name by its locus tag, and a CDS by its
    // protein: neither is a gene name.
    if (what.written.empty() && name != f.locus_tag && name != value_of(found, "protein_id"))
      what.written = name;
    what.product = value_of(found, "product");
    what.anticodon = value_of(found, "anticodon");
    what.codons = value_of(found, "codons");
    what.note = value_of(found, "Note");
  }

  model::line_reader& lines_;
  std::string line_;
  std::vector<std::string_view> columns_;
  std::vector<annotated_record> records_;
  std::unordered_map<std::string, std::size_t> record_index_;
  std::unordered_map<std::string, std::size_t> feature_index_;
};

}  // namespace

bool gff3_first_line(std::string_view line) {
  static constexpr std::array<std::string_view, 8> pragmas = {
      "##gff-version",      "##sequence-region",    "##species",         "##genome-build",
      "##feature-ontology", "##attribute-ontology", "##source-ontology", "##FASTA"};
  return std::any_of(pragmas.begin(), pragmas.end(),
                     [line](std::string_view p) { return starts_with_word(line, p); });
}

bool gff3_line(std::string_view line) {
  // Exactly eight tabs, and so nine columns, on a line that is neither empty nor a comment.
  return line.empty() || line[0] == '#' ? false : std::count(line.begin(), line.end(), '\t') == 8;
}

std::vector<annotated_record> read_gff3(model::line_reader& lines) {
  return gff3_reader(lines).read();
}

}  // namespace morvel::inputs
