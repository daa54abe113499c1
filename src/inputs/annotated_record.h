#ifndef MORVEL_INPUTS_ANNOTATED_RECORD_H
#define MORVEL_INPUTS_ANNOTATED_RECORD_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/genome_collection.h"

// What the GenBank and GFF3 readers take from a record before its genes are
// placed and named: the features that may be genes, with their locations.
namespace morvel::inputs {

// One stretch of a location, 1-based and inclusive, start <= end except for a
// range written across the origin of a circular record (16000..100).
struct location_part {
  long long start = 0;
  long long end = 0;
  bool reverse = false;  // on the complementary strand
};

// Parses a GenBank location: ranges (`100..200`, `<1..>300`, `5`, `5^6`),
// complement(), join() and order(), nested as deep as real files nest them.
// Parts in other records (`J00194.1:100..202`) are left out. Appends the
// parts in the order written; false when the text does not parse. A location
// wholly in other records parses and appends nothing.
bool parse_location(std::string_view text, std::vector<location_part>& parts);

// The taxon id of a cross-reference ("taxon:9606"), or of the first taxon in
// a comma-separated list of them (GFF3 Dbxref=); empty when none is one.
std::string taxon_of(std::string_view xrefs);

// One feature that may be a gene: a gene feature, or its product (CDS, tRNA,
// rRNA). `what.type` says which.
struct annotated_feature {
  gene_annotation what;
  std::vector<location_part> parts;  // in the order written; never empty
  std::string locus_tag;             // /locus_tag, GFF3 locus_tag=
  std::string id;                    // GFF3 ID= (GFF3 only)
  std::string parent;                // GFF3 Parent=, the first one
  std::size_t line = 0;              // the feature's first line
  bool pseudo = false;               // /pseudo, /pseudogene, GFF3 pseudogene or pseudo=true
};

// One record as read, with every feature of a type above.
struct annotated_record {
  record_origin origin;
  long long length = 0;  // the record's length in bases, 0 when unknown
  std::vector<annotated_feature> features;
  // GFF3: the parents of the features that are no genes (mRNA, exon, ...),
  // by ID, so that a CDS under an mRNA finds its gene.
  std::vector<std::pair<std::string, std::string>> other_parents;
  // Gene and product features whose location lies wholly in other records,
  // left out, and the line of the first.
  std::size_t remote_features = 0;
  std::size_t first_remote_line = 0;
  int genetic_code = 0;  // the first /transl_table (GFF3 transl_table=) of the record; 0: none
};

// Whether the record has a tRNA feature: only then is its sequence read.
bool has_trnas(const annotated_record& record);

// Gives every tRNA feature of `record` its own sequence, cut from `sequence`
// (the record's, 5' to 3' of its forward strand, in any letters), strand-aware
// and across the origin of a circular record, with the record's genetic code.
// A tRNA whose location reaches outside `sequence` gets none: its name then
// rests on the record's evidence alone.
void keep_trna_sequences(annotated_record& record, std::string_view sequence);

// One gene, placed: its evidence, its first base and strand.
struct placed_gene {
  gene_annotation what;
  long long position = 0;
  bool reverse = false;
  std::size_t line = 0;
};

// The genes of a record, one per place, in order of position (then file
// order):
// - a gene feature and its products count once: a product belongs to the
//   gene feature it names as Parent (through features that are no genes),
//   else to the one with its locus tag, else to the gene feature on the same
//   strand that holds it and overlaps it most: one that spans the whole
//   product, or whose name the record's vocabulary reads as the product's
//   (bounds written a few bases apart), but never one whose name it reads as
//   another gene's; two products never pair, so neighbours that overlap (a
//   tRNA over the end of nad2, without a gene feature of its own) stay two
//   genes;
// - the product's names and evidence win (a tRNA's own sequence too); what it
//   lacks comes from the gene feature;
// - a gene is placed by the product's location (the gene feature's when it
//   has none): at the first base of the first part written, on that part's
//   strand; so a feature across the origin starts where it begins, and a
//   trans-spliced gene (rps12 of plastids) is placed by its first part;
// - a gene with a pseudo feature is left out, and so is one without any name
//   (counted in `unnamed`, the first one's line in `first_unnamed_line`).
std::vector<placed_gene> genes_of(const annotated_record& record, std::size_t& unnamed,
                                  std::size_t& first_unnamed_line);

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_ANNOTATED_RECORD_H
