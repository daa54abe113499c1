#include "inputs/reading_stage.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "fatal.h"
#include "inputs/annotation_readers.h"
#include "inputs/format_detection.h"
#include "inputs/input_file.h"
#include "line_reader.h"

namespace morvel::inputs {
using namespace morvel::model;

namespace {

input_format chosen_format(const read_request& request, input_file* file) {
  switch (request.format) {
    case format_choice::text:
      return input_format::text;
    case format_choice::genbank:
      return input_format::genbank;
    case format_choice::gff3:
      return input_format::gff3;
    case format_choice::detect:
      break;
  }
  if (file == nullptr) {
    const std::string_view text(*request.text);
    return detect_format(text.substr(0, detection_bytes), text.size() <= detection_bytes);
  }
  // One byte more tells whether the bytes looked at are the whole file.
  const std::string_view head = file->peek(detection_bytes + 1);
  return detect_format(head.substr(0, detection_bytes), head.size() <= detection_bytes);
}

bool read_text(const genome_source& source, const read_request& request, genome_collection& out,
               model::read_faults* faults) {
  model::gene_orders read;
  const bool loose = !request.same_genes;
  if (!model::read_gene_orders(source, read, loose, loose, faults, request.limits)) return false;
  out.names = std::move(read.names);
  out.orders = std::move(read.orders);
  out.gene_names = std::move(read.nmap);
  out.origins.resize(out.names.size());
  return true;
}

[[noreturn]] void record_fault(const std::string& file, std::size_t line, const std::string& what) {
  fatal(std::cerr, "morvel: " + file + ": line " + std::to_string(line) + ": " + what);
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
    if (fault_line_ != 0) return;
    genes_ = genes_of(record, out_.unnamed_genes, out_.first_unnamed_line);
    std::string name = genome_name(record.origin, request_.naming);
    if (genes_.empty())
      return defer(record.origin.line,
                   "record " + name + " holds no gene (no named gene, CDS, tRNA or rRNA feature)");
    const auto [seen, added] = first_of_name_.emplace(name, record.origin.line);
    if (!added)
      return defer(record.origin.line, "two records are named " + name +
                                           ": the records at lines " +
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

void read_records(line_reader& lines, const read_request& request, input_format format,
                  genome_collection& out) {
  record_genomes genomes(request, out);
  if (format == input_format::genbank) {
    read_genbank(lines, [&genomes](const annotated_record& record) { genomes.add(record); });
  } else {
    for (const annotated_record& record : read_gff3(lines)) genomes.add(record);
  }
  genomes.finish();
}

}  // namespace

bool read_input(const read_request& request, genome_collection& out, model::read_faults* faults) {
  out = genome_collection();
  out.file = request.file;
  std::unique_ptr<input_file> file;
  if (request.text == nullptr) file = std::make_unique<input_file>(request.file);
  const genome_source source{request.file, request.text, file.get()};
  out.format = chosen_format(request, file.get());
  if (out.format == input_format::text) return read_text(source, request, out, faults);
  line_reader lines(source, annotated_line_limit);
  read_records(lines, request, out.format, out);
  return true;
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
  if (collection.unnamed_genes > 0)
    notes.push_back("morvel: " + collection.file + ": " + std::to_string(collection.unnamed_genes) +
                    " gene(s) without any name left out, the first at line " +
                    std::to_string(collection.first_unnamed_line));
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
  return choice.common || !choice.gene_patterns.empty() || !choice.genomes.empty() ||
         request.fixed_vocabulary || !request.own.empty();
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
bool choose(genome_collection& collection, const gene_choice& choice,
            std::vector<genom>& genomes, std::vector<std::string>& names,
            std::vector<std::string>& nmap, compared_input& out, model::read_faults* faults) {
  model::read_faults refused;
  const bool chosen = choose_genes(collection, choice, out.left, refused);
  // What was left out helps most when too little is left.
  if (chosen || refused.closing.empty())
    for (std::string& line : left_out_lines(out.left, collection, choice.common))
      out.notes.push_back(std::move(line));
  if (!chosen) {
    if (faults == nullptr) refuse(out, refused);
    *faults = std::move(refused);
    return false;
  }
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
  out.format = collection.format;
  out.record_names = collection.names;
  out.origins = collection.origins;
  const bool text = collection.format == input_format::text;
  if (text && asked.same_genes) {
    out.notes = reading_notes(collection, !circular.empty());
    out.circular_gene = circular;
    take_genomes(collection, genomes, names, nmap);
    return true;
  }
  if (text && (request.fixed_vocabulary || !request.own.empty()))
    apply_vocabulary(collection,
                     request.fixed_vocabulary ? request.vocabulary : vocabulary_kind::as_written,
                     request.own, collection.unrecognised);
  out.notes = reading_notes(collection, !circular.empty());
  out.circular_gene = circular.empty() ? circular : circular_gene(collection, request, circular);
  return choose(collection, choice, genomes, names, nmap, out, faults);
}

bool parse_format_choice(std::string_view word, format_choice& choice) {
  if (word == "genbank")
    choice = format_choice::genbank;
  else if (word == "gff3")
    choice = format_choice::gff3;
  else if (word == "text")
    choice = format_choice::text;
  else
    return false;
  return true;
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

const char* format_keyword(input_format format) {
  switch (format) {
    case input_format::genbank:
      return "genbank";
    case input_format::gff3:
      return "gff3";
    case input_format::text:
      break;
  }
  return "text";
}

std::vector<tree::taxon_path> compared_lineages(const std::vector<std::string>& names,
                                                const compared_input& input) {
  std::unordered_map<std::string, std::size_t> record_of;
  for (std::size_t r = 0; r < input.record_names.size(); ++r)
    record_of.emplace(input.record_names[r], r);
  std::vector<tree::taxon_path> lineages;
  for (const std::string& name : names) {
    auto found = record_of.find(name);
    if (found == record_of.end())
      lineages.push_back({name, "", ""});
    else
      lineages.push_back({name, input.origins[found->second].organism,
                          input.origins[found->second].lineage});
  }
  return lineages;
}

}  // namespace morvel::inputs
