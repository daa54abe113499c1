#include "inputs/reading_stage.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "fatal.h"
#include "inputs/annotation_readers.h"
#include "inputs/format_detection.h"
#include "inputs/input_file.h"
#include "inputs/input_formats.h"
#include "inputs/lineages.h"
#include "line_reader.h"

namespace morvel::inputs {
using namespace morvel::model;

namespace {

input_format chosen_format(const read_request& request, input_file* file) {
  if (request.format) return *request.format;
  if (file == nullptr) {
    const std::string_view text(*request.text);
    return detect_format(text.substr(0, detection_bytes), text.size() <= detection_bytes);
  }
  // One byte more tells whether the bytes looked at are the whole file.
  const std::string_view head = file->peek(detection_bytes + 1);
  return detect_format(head.substr(0, detection_bytes), head.size() <= detection_bytes);
}

[[noreturn]] void record_fault(const std::string& file, std::size_t line, const std::string& what) {
  fatal(std::cerr, "morvel: " + file + ": line " + std::to_string(line) + ": " + what);
}

// The number of the line that holds byte `at` of `head`, line ends counted
// as the line reader counts them (LF, CR, or CR LF as one).
std::size_t line_holding(std::string_view head, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < at; ++k)
    line += head[k] == '\n' || (head[k] == '\r' && (k + 1 == head.size() || head[k + 1] != '\n'));
  return line;
}

// The first bytes of the file, as the format detection looks at them.
std::string_view head_of(const read_request& request, input_file* file) {
  if (file == nullptr) return std::string_view(*request.text).substr(0, detection_bytes);
  return file->peek(detection_bytes).substr(0, detection_bytes);
}

// A NUL byte among the first bytes marks a binary file (a program, an image,
// an archive), which no gene-order file is: the text reader would take it
// for gene names, or for one line as long as its limit.
void refuse_binary_text(const read_request& request, input_file* file) {
  const std::string_view head = head_of(request, file);
  const std::size_t nul = head.find('\0');
  if (nul != std::string_view::npos)
    record_fault(request.file, line_holding(head, nul),
                 "binary data (a NUL byte) in a gene-order file");
}

bool read_text(const genome_source& source, input_file* file, const read_request& request,
               genome_collection& out, model::read_faults* faults) {
  refuse_binary_text(request, file);
  model::gene_orders read;
  const bool loose = !request.same_genes;
  if (!model::read_gene_orders(source, read, loose, loose, faults, request.limits)) return false;
  out.names = std::move(read.names);
  out.orders = std::move(read.orders);
  out.gene_names = std::move(read.nmap);
  out.origins.resize(out.names.size());
  return true;
}

std::string genome_name(const record_origin& origin, genome_naming naming) {
  if (naming == genome_naming::accession || origin.organism.empty()) return origin.accession;
  std::string name = origin.organism + "_" + origin.accession;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Numbers gene names in order of first occurrence, named by the vocabulary.
class gene_numbering {
 public:
  gene_numbering(const read_request& request, genome_collection& out)
      : namer_(request.own, request.fixed_vocabulary ? &request.vocabulary : nullptr), out_(out) {
    if (out_.gene_names.empty()) out_.gene_names.emplace_back("INVALID_GENE_0");
  }

  void add(const annotated_record& record, const std::vector<placed_gene>& genes) {
    namer_.start_record(record.origin);
    std::vector<int>& order = out_.orders.emplace_back();
    order.reserve(genes.size());
    for (const placed_gene& gene : genes) {
      std::string name = namer_.name(gene.what);
      // Looked up before it is added: emplace would build a node each time.
      auto at = numbers_.find(name);
      if (at == numbers_.end()) {
        at = numbers_.emplace(name, static_cast<int>(out_.gene_names.size())).first;
        out_.gene_names.push_back(std::move(name));
      }
      order.push_back(gene.reverse ? -at->second : at->second);
    }
  }

  const std::vector<std::string>& unrecognised() const { return namer_.unrecognised(); }
  const std::set<std::string>& aliases_matched() const { return namer_.aliases_matched(); }
  const std::vector<merged_name>& merged_names() const { return namer_.merged_names(); }
  const gene_namer& namer() const { return namer_; }

 private:
  gene_namer namer_;
  genome_collection& out_;
  std::unordered_map<std::string, int> numbers_;
};

// Turns records into genomes one at a time, as the reader yields them. The
// faults of a record (no gene, a name taken) wait until the whole file is
// read, and only the first is told: a fault of the file itself, further on,
// comes first, as when every record was read before any became a genome.
class record_genomes {
 public:
  record_genomes(const read_request& request, genome_collection& out)
      : request_(request), out_(out), numbering_(request, out) {}

  void add(const annotated_record& record) {
    ++records_;
    if (record.remote_features > 0 && out_.remote_features == 0)
      out_.first_remote_line = record.first_remote_line;
    out_.remote_features += record.remote_features;
    if (fault_line_ != 0) return;
    genes_ = genes_of(record, out_.unnamed_genes, out_.first_unnamed_line);
    std::string name = genome_name(record.origin, request_.naming);
    if (genes_.empty())
      return defer(record.origin.line,
                   "record " + name + " holds no gene (no named gene, CDS, tRNA or rRNA feature)");
    const auto [seen, added] = first_of_name_.emplace(name, record.origin.line);
    if (!added)
      return defer(record.origin.line, "two records are named " + name + ": the records at lines " +
                                           std::to_string(seen->second) + " and " +
                                           std::to_string(record.origin.line));
    numbering_.add(record, genes_);
    out_.names.push_back(std::move(name));
    out_.origins.push_back(record.origin);
  }

  // After the last record: ends on a file without records or on the first
  // record's fault.
  void finish() {
    if (records_ == 0) fatal(std::cerr, "morvel: " + request_.file + ": no records in the file");
    if (fault_line_ != 0) record_fault(request_.file, fault_line_, fault_);
    out_.unrecognised = numbering_.unrecognised();
    out_.aliases_matched = numbering_.aliases_matched();
    out_.merged_names = numbering_.merged_names();
    out_.classes_from_sequence = numbering_.namer().classes_from_sequence();
    out_.sequence_disagreements = numbering_.namer().sequence_disagreements();
  }

 private:
  void defer(std::size_t line, std::string what) {
    fault_line_ = line;
    fault_ = std::move(what);
  }

  const read_request& request_;
  genome_collection& out_;
  gene_numbering numbering_;
  std::unordered_map<std::string, std::size_t> first_of_name_;
  std::vector<placed_gene> genes_;  // of the record in hand
  std::size_t records_ = 0;
  std::size_t fault_line_ = 0;  // 0: no fault yet
  std::string fault_;
};

// The annotated records `read_file` reads from `lines`, each one genome.
template <class Reader>
void read_records(line_reader& lines, const read_request& request, genome_collection& out,
                  Reader read_file) {
  record_genomes genomes(request, out);
  lines.skip_byte_order_mark();
  read_file(lines, [&genomes](const annotated_record& record) { genomes.add(record); });
  genomes.finish();
}

// read_records over `source`; from a compressed file, a fault found in what
// the stream gave is told as the stream's damage when it is damaged.
template <class Reader>
bool read_annotated(const genome_source& source, input_file* file, const read_request& request,
                    genome_collection& out, Reader read_file) {
  line_reader lines(source, annotated_line_limit);
  if (file == nullptr || !file->compressed()) {
    read_records(lines, request, out, read_file);
    return true;
  }
  try {
    fatal_trap trap;
    read_records(lines, request, out, read_file);
  } catch (const fatal_error& e) {
    // A damaged stream yields garbage long before its check at the member's
    // end fails: a fault found in what it gave is told as the damage.
    const std::string damage = file->damage_in_rest();
    if (!damage.empty()) broken_source(request.file, lines.lines() + 1, damage);
    if (fatal_trap::active()) throw;
    end_with(e);
  }
  return true;
}

bool read_genbank_file(const genome_source& source, input_file* file, const read_request& request,
                       genome_collection& out, model::read_faults*) {
  return read_annotated(source, file, request, out, read_genbank);
}

bool read_gff3_file(const genome_source& source, input_file* file, const read_request& request,
                    genome_collection& out, model::read_faults*) {
  return read_annotated(source, file, request, out, [](line_reader& lines, const auto& each) {
    for (const annotated_record& record : read_gff3(lines)) each(record);
  });
}

}  // namespace

const std::vector<input_format_description>& input_formats() {
  static const std::vector<input_format_description> table = {
      {input_format::genbank, "genbank", "GenBank", genbank_first_line, nullptr, read_genbank_file},
      {input_format::gff3, "gff3", "GFF3", gff3_first_line, gff3_line, read_gff3_file},
      {input_format::text, "text", "text", nullptr, nullptr, read_text},
  };
  return table;
}

const input_format_description& description_of(input_format format) {
  // A format without a row is a warning here (-Wswitch), and a test checks
  // that each row is its format's.
  std::size_t row = 0;
  switch (format) {
    case input_format::genbank:
      row = 0;
      break;
    case input_format::gff3:
      row = 1;
      break;
    case input_format::text:
      row = 2;
      break;
  }
  return input_formats()[row];
}

std::optional<input_format> format_of_word(std::string_view word) {
  for (const input_format_description& format : input_formats())
    if (word == format.word) return format.format;
  return std::nullopt;
}

std::string format_words(const std::string& quote, const std::string& last) {
  std::vector<std::string> words;
  for (const input_format_description& format : input_formats())
    words.push_back(quote + format.word + quote);
  if (!last.empty()) words.push_back(last);
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

bool read_input(const read_request& request, genome_collection& out, model::read_faults* faults) {
  out = genome_collection();
  out.file = request.file;
  std::unique_ptr<input_file> file;
  if (request.text == nullptr) file = std::make_unique<input_file>(request.file);
  const genome_source source{request.file, request.text, file.get()};
  out.format = chosen_format(request, file.get());
  return description_of(out.format).read(source, file.get(), request, out, faults);
}

void take_genomes(genome_collection& collection, std::vector<genom>& genomes,
                  std::vector<std::string>& names, std::vector<std::string>& nmap) {
  model::gene_orders read{std::move(collection.names), std::move(collection.orders),
                          std::move(collection.gene_names)};
  model::genomes_of(read, genomes, names, nmap);
}

std::vector<std::string> reading_notes(const genome_collection& collection, bool circular_given) {
  std::vector<std::string> notes;
  const std::string unknown = unrecognised_names_line(collection.file, collection.unrecognised);
  if (!unknown.empty()) notes.push_back(unknown);
  for (const merged_name& merged : collection.merged_names)
    notes.push_back(merged_name_line(collection.file, merged));
  const std::string folded = sequence_classes_line(
      collection.file, collection.classes_from_sequence, collection.sequence_disagreements);
  if (!folded.empty()) notes.push_back(folded);
  if (collection.unnamed_genes > 0)
    notes.push_back("morvel: " + collection.file + ": " + std::to_string(collection.unnamed_genes) +
                    " gene(s) without any name left out, the first at line " +
                    std::to_string(collection.first_unnamed_line));
  if (collection.remote_features > 0)
    notes.push_back("morvel: " + collection.file + ": " +
                    std::to_string(collection.remote_features) +
                    " feature(s) wholly in other records left out, the first at line " +
                    std::to_string(collection.first_remote_line));
  const auto circular = static_cast<std::size_t>(
      std::count_if(collection.origins.begin(), collection.origins.end(),
                    [](const record_origin& o) { return o.shape == topology::circular; }));
  if (circular > 0 && !circular_given)
    notes.push_back("morvel: " + std::to_string(circular) + " of " +
                    std::to_string(collection.origins.size()) +
                    " records are circular; --circular=GENE compares every genome from GENE on");
  return notes;
}

std::string circular_gene(const genome_collection& collection, const read_request& request,
                          const std::string& gene) {
  const bool text = collection.format == input_format::text;
  if (collection.origins.empty() || (text && !request.fixed_vocabulary && request.own.empty()))
    return gene;
  const vocabulary_kind kind = request.fixed_vocabulary ? request.vocabulary
                               : text                   ? vocabulary_kind::as_written
                                      : vocabulary_for(collection.origins.front());
  gene_annotation asked;
  asked.written = gene;
  bool recognised = true;
  const std::string named = gene_name(asked, kind, request.own, recognised);
  const auto& names = collection.gene_names;
  return std::find(names.begin() + (names.empty() ? 0 : 1), names.end(), named) != names.end()
             ? named
             : gene;
}

namespace {

bool chooses(const read_request& request, const gene_choice& choice) {
  return choice.rule != gene_rule::strict || choice.first_of_adjacent_copies ||
         !choice.gene_patterns.empty() || !choice.genomes.empty() || request.fixed_vocabulary ||
         !request.own.empty();
}

// Ends as the reader ends on a refused file: the notes, the faults on
// standard error, the closing line on standard output, status 1.
[[noreturn]] void refuse(const compared_input& out, const model::read_faults& faults) {
  for (const std::string& line : out.notes) std::cerr << line << std::endl;
  for (const std::string& line : faults.lines) std::cerr << line << std::endl;
  if (!faults.closing.empty()) std::cout << faults.closing << std::endl;
  end_program(1);
}

// The choice of genes and genomes, then the genomes that are compared,
// numbered as read_genomes numbers the written file.
bool choose(genome_collection& collection, const gene_choice& choice, std::vector<genom>& genomes,
            std::vector<std::string>& names, std::vector<std::string>& nmap, compared_input& out,
            model::read_faults* faults) {
  model::read_faults refused;
  const bool chosen = choose_genes(collection, choice, out.left, refused);
  // What was left out helps most when too little is left.
  if (chosen || refused.closing.empty())
    for (std::string& line : left_out_lines(out.left, collection))
      out.notes.push_back(std::move(line));
  if (!chosen) {
    if (faults == nullptr) refuse(out, refused);
    *faults = std::move(refused);
    return false;
  }
  out.origins = collection.origins;
  compared_genomes(std::move(collection), genomes, names, nmap);
  return true;
}

}  // namespace

bool read_compared_genomes(const read_request& request, const gene_choice& choice,
                           const std::string& circular, std::vector<genom>& genomes,
                           std::vector<std::string>& names, std::vector<std::string>& nmap,
                           compared_input& out, model::read_faults* faults) {
  genome_collection collection;
  read_request asked = request;
  asked.same_genes = !chooses(request, choice);
  if (!read_input(asked, collection, faults)) return false;
  std::string error;
  if (!request.lineages_file.empty() && !apply_lineages(request.lineages_file, collection, error))
    fatal(std::cerr, error);
  out.format = collection.format;
  const bool text = collection.format == input_format::text;
  if (text && asked.same_genes) {
    out.notes = reading_notes(collection, !circular.empty());
    out.circular_gene = circular;
    out.origins = collection.origins;
    take_genomes(collection, genomes, names, nmap);
    return true;
  }
  if (text && (request.fixed_vocabulary || !request.own.empty()))
    apply_vocabulary(collection,
                     request.fixed_vocabulary ? request.vocabulary : vocabulary_kind::as_written,
                     request.own, collection.unrecognised);
  out.notes = reading_notes(collection, !circular.empty());
  const std::string unmatched =
      unmatched_aliases_line(request.synonyms_source, request.own, collection.aliases_matched);
  if (!unmatched.empty()) out.notes.push_back(unmatched);
  out.circular_gene = circular.empty() ? circular : circular_gene(collection, request, circular);
  return choose(collection, choice, genomes, names, nmap, out, faults);
}

bool parse_genome_naming(std::string_view word, genome_naming& naming) {
  if (word == "accession")
    naming = genome_naming::accession;
  else if (word == "organism")
    naming = genome_naming::organism_accession;
  else
    return false;
  return true;
}

std::vector<tree::taxon_path> compared_lineages(const std::vector<std::string>& names,
                                                const compared_input& input) {
  std::vector<tree::taxon_path> lineages;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k < input.origins.size())
      lineages.push_back({names[k], input.origins[k].organism, input.origins[k].lineage});
    else
      lineages.push_back({names[k], "", ""});
  }
  return lineages;
}

}  // namespace morvel::inputs
