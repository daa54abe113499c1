#include "inputs/annotated_record.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "inputs/gene_vocabulary.h"

namespace morvel::inputs {

namespace {

// A recursive-descent reader of one location. Depth is bounded, so that a
// hostile "complement(complement(..." cannot exhaust the stack.
class location_parser {
 public:
  explicit location_parser(std::string_view text) : text_(text) {}

  bool parse(std::vector<location_part>& parts) {
    if (!element(parts, false, 0)) return false;
    skip_blanks();
    return pos_ == text_.size();
  }

 private:
  static constexpr int max_depth = 32;

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool take(std::string_view word) {
    skip_blanks();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool element(std::vector<location_part>& parts, bool reverse, int depth) {
    if (depth > max_depth) return false;
    if (take("complement(")) return element(parts, !reverse, depth + 1) && take(")");
    if (take("join(") || take("order(")) return list(parts, reverse, depth + 1) && take(")");
    return range(parts, reverse);
  }

  bool list(std::vector<location_part>& parts, bool reverse, int depth) {
    do {
      if (!element(parts, reverse, depth)) return false;
    } while (take(","));
    return true;
  }

  bool number(long long& value) {
    skip_blanks();
    const std::size_t start = pos_;
    value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 15)
      value = value * 10 + (text_[pos_++] - '0');
    return pos_ > start && (pos_ == text_.size() || text_[pos_] < '0' || text_[pos_] > '9');
  }

  // A range, a base, a site between two bases, or a part in another record
  // ("ACCESSION.1:100..200", parsed and left out).
  bool range(std::vector<location_part>& parts, bool reverse) {
    skip_blanks();
    bool remote = false;
    const std::size_t colon = text_.find(':', pos_);
    const std::size_t stop = text_.find_first_of(",()", pos_);
    if (colon != std::string_view::npos && colon < stop) {
      pos_ = colon + 1;
      remote = true;
    }
    location_part part;
    part.reverse = reverse;
    take("<");
    take(">");
    if (!number(part.start)) return false;
    part.end = part.start;
    if (take("..")) {
      take(">");
      take("<");
      if (!number(part.end)) return false;
    } else if (take("^")) {
      long long next = 0;
      if (!number(next)) return false;
    }
    if (!remote) parts.push_back(part);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_gene_feature(const annotated_feature& f) { return f.what.type == feature_type::gene; }

// Total bases of a location, a range across the origin counted up to the
// record's end when it is known.
long long part_span(const location_part& p, long long length) {
  if (p.start <= p.end) return p.end - p.start + 1;
  return length > 0 ? (length - p.start + 1) + p.end : 1;
}

struct interval {
  long long low, high;
};

// The bases of a part as one or two plain intervals: a range across the
// origin is its two ends when the record's length is known, else its first
// base (all that is known of it).
int intervals_of(const location_part& p, long long length, interval out[2]) {
  if (p.start <= p.end) {
    out[0] = {p.start, p.end};
    return 1;
  }
  if (length <= 0) {
    out[0] = {p.start, p.start};
    return 1;
  }
  out[0] = {p.start, length};
  out[1] = {1, p.end};
  return 2;
}

long long overlap(const location_part& a, const location_part& b, long long length) {
  interval x[2], y[2];
  const int nx = intervals_of(a, length, x), ny = intervals_of(b, length, y);
  long long sum = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const long long low = std::max(x[i].low, y[j].low), high = std::min(x[i].high, y[j].high);
      if (high >= low) sum += high - low + 1;
    }
  return sum;
}

long long overlap(const annotated_feature& a, const annotated_feature& b, long long length) {
  long long sum = 0;
  for (const location_part& p : a.parts)
    for (const location_part& q : b.parts) sum += overlap(p, q, length);
  return sum;
}

long long length_of(const annotated_feature& f, long long record_length) {
  long long sum = 0;
  for (const location_part& p : f.parts) sum += part_span(p, record_length);
  return sum;
}

}  // namespace

bool parse_location(std::string_view text, std::vector<location_part>& parts) {
  return location_parser(text).parse(parts);
}

namespace {

// A base as the tRNA fold reads it: upper case, U as T, and any letter that
// is no single base (IUPAC codes, gaps) as N, which pairs with nothing.
char base_of(char c) {
  switch (c) {
    case 'A':
    case 'a':
      return 'A';
    case 'C':
    case 'c':
      return 'C';
    case 'G':
    case 'g':
      return 'G';
    case 'T':
    case 't':
    case 'U':
    case 'u':
      return 'T';
    default:
      return 'N';
  }
}

char complement_of(char base) {
  switch (base) {
    case 'A':
      return 'T';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    case 'T':
      return 'A';
    default:
      return 'N';
  }
}

// The bases of one part on the forward strand, a range across the origin
// wrapped; false when the part reaches outside the sequence.
bool append_part(const location_part& p, std::string_view sequence, std::string& out) {
  const auto size = static_cast<long long>(sequence.size());
  if (p.start < 1 || p.end < 1 || p.start > size || p.end > size) return false;
  const auto piece = [&](long long from, long long to) {
    for (long long k = from; k <= to; ++k)
      out += base_of(sequence[static_cast<std::size_t>(k - 1)]);
  };
  if (p.start <= p.end) {
    piece(p.start, p.end);
  } else {
    piece(p.start, size);
    piece(1, p.end);
  }
  return true;
}

// A feature's own bases, 5' to 3'; empty when a part lies outside the
// sequence or the parts lie on both strands. The parts of a feature on the
// reverse strand are read as complement(join(...)) writes them: joined on the
// forward strand, then reverse-complemented.
std::string own_bases(const annotated_feature& f, std::string_view sequence) {
  // No tRNA is this long (introns included): such a location is a slip, and
  // a hostile one must not copy a genome per feature.
  static constexpr long long longest_trna = 1000;
  long long total = 0;
  for (const location_part& p : f.parts)
    total += part_span(p, static_cast<long long>(sequence.size()));
  if (total > longest_trna) return {};
  std::string out;
  const bool reverse = f.parts.front().reverse;
  for (const location_part& p : f.parts)
    if (p.reverse != reverse || !append_part(p, sequence, out)) return {};
  if (reverse) {
    std::reverse(out.begin(), out.end());
    for (char& c : out) c = complement_of(c);
  }
  return out;
}

}  // namespace

bool has_trnas(const annotated_record& record) {
  return std::any_of(record.features.begin(), record.features.end(),
                     [](const annotated_feature& f) { return f.what.type == feature_type::trna; });
}

void keep_trna_sequences(annotated_record& record, std::string_view sequence) {
  for (annotated_feature& f : record.features) {
    if (f.what.type != feature_type::trna) continue;
    f.what.sequence = own_bases(f, sequence);
    f.what.genetic_code = record.genetic_code;
  }
}

namespace {

// The gene feature a product belongs to, by Parent, locus tag or overlap;
// -1 for none.
class gene_finder {
 public:
  explicit gene_finder(const annotated_record& record) : record_(record) {
    for (std::size_t k = 0; k < record.features.size(); ++k) {
      const annotated_feature& f = record.features[k];
      if (!is_gene_feature(f)) continue;
      if (!f.id.empty()) by_id_.emplace(f.id, k);
      if (!f.locus_tag.empty()) by_tag_.emplace(f.locus_tag, k);
      const auto [low, high] = extent(f);
      by_start_.push_back({low, high, k});
    }
    std::sort(by_start_.begin(), by_start_.end(),
              [](const gene_start& a, const gene_start& b) { return a.low < b.low; });
    for (const auto& [id, parent] : record.other_parents) other_.emplace(id, parent);
  }

  long find(const annotated_feature& product) const {
    const long by_parent = through_parents(product.parent);
    if (by_parent >= 0) return by_parent;
    if (!product.locus_tag.empty()) {
      const auto found = by_tag_.find(product.locus_tag);
      if (found != by_tag_.end()) return static_cast<long>(found->second);
    }
    return by_overlap(product);
  }

 private:
  long through_parents(std::string id) const {
    for (int step = 0; step < 8 && !id.empty(); ++step) {
      const auto gene = by_id_.find(id);
      if (gene != by_id_.end()) return static_cast<long>(gene->second);
      const auto other = other_.find(id);
      if (other == other_.end()) break;
      id = other->second;
    }
    return -1;
  }

  // Of the gene features on the product's strand that hold it, the one that
  // shares most of it. A gene feature that holds a product begins before it,
  // or a few bases after it when their bounds differ: the gene features that
  // begin nearest before that are looked at, at most `overlap_candidates` of
  // them, so that a product whose parts lie far apart (rps12 of plastids,
  // across the genome) still finds its gene, and a hostile record of many
  // genes without tags costs no square time.
  long by_overlap(const annotated_feature& product) const {
    static constexpr std::size_t overlap_candidates = 64;
    static constexpr long long later_start = 100;
    const auto [low, high] = extent(product);
    auto after = std::upper_bound(by_start_.begin(), by_start_.end(), low + later_start,
                                  [](long long h, const gene_start& g) { return h < g.low; });
    long best = -1;
    long long best_overlap = 0;
    for (std::size_t seen = 0; after != by_start_.begin() && seen < overlap_candidates; ++seen) {
      --after;
      const annotated_feature& gene = record_.features[after->index];
      if (after->high < low || gene.parts[0].reverse != product.parts[0].reverse) continue;
      const long long shared = overlap(gene, product, record_.length);
      if (shared == 0 || !holds(gene, product, shared) || shared < best_overlap ||
          (shared == best_overlap && best >= 0 && static_cast<std::size_t>(best) < after->index))
        continue;
      best = static_cast<long>(after->index);
      best_overlap = shared;
    }
    return best;
  }

  // Whether an overlapping gene feature is the product's own: it lies just
  // where the product lies (whatever either is called: "16S" over an rRNA
  // named rrnL is one slip, not two genes), or it names no other gene and
  // spans the whole product, or (bounds written a few bases apart) both name
  // the same gene. A neighbour that overlaps a product's end (a tRNA over the
  // end of nad2, atp8 over atp6) or a badly bounded rRNA gene around a tRNA
  // is another gene.
  bool holds(const annotated_feature& gene, const annotated_feature& product,
             long long shared) const {
    const long long own = length_of(product, record_.length);
    if (shared == own && shared == length_of(gene, record_.length)) return true;
    const name_match names = compare_names(gene, product);
    if (names == name_match::other_gene) return false;
    return names == name_match::same_gene || shared == own;
  }

  enum class name_match { unknown, same_gene, other_gene };

  // The two features' names under the record's vocabulary, known to it both,
  // as one gene or two. The two leucine or serine tRNAs count as one here: a
  // gene feature often writes only "tRNA-Leu" where its tRNA says which.
  name_match compare_names(const annotated_feature& gene, const annotated_feature& product) const {
    // The vocabulary is found when first needed: most products lie at their
    // gene feature's very place and need none.
    if (!kind_known_) {
      kind_ = vocabulary_for(record_.origin);
      kind_known_ = true;
    }
    bool known_gene = true, known_product = true;
    const std::string a = gene_name(gene.what, kind_, no_synonyms_, known_gene);
    const std::string b = gene_name(product.what, kind_, no_synonyms_, known_product);
    if (!known_gene || !known_product) return name_match::unknown;
    return without_class(a) == without_class(b) ? name_match::same_gene : name_match::other_gene;
  }

  static std::string_view without_class(std::string_view name) {
    if (name.size() == 5 && name.substr(0, 3) == "trn" && (name[3] == 'L' || name[3] == 'S'))
      name.remove_suffix(1);
    return name;
  }

  struct gene_start {
    long long low, high;
    std::size_t index;
  };

  static std::pair<long long, long long> extent(const annotated_feature& f) {
    long long low = f.parts[0].start, high = f.parts[0].end;
    for (const location_part& p : f.parts) {
      low = std::min({low, p.start, p.end});
      high = std::max({high, p.start, p.end});
    }
    return {low, high};
  }

  const annotated_record& record_;
  mutable vocabulary_kind kind_ = vocabulary_kind::as_written;
  mutable bool kind_known_ = false;
  const synonyms no_synonyms_;
  std::unordered_map<std::string, std::size_t> by_id_, by_tag_;
  std::unordered_map<std::string, std::string> other_;
  std::vector<gene_start> by_start_;  // the gene features by their lowest base
};

void fill_missing(std::string& field, const std::string& from) {
  if (field.empty()) field = from;
}

// The product's evidence, completed from its gene feature's.
gene_annotation merged(const annotated_feature& product, const annotated_feature& gene) {
  gene_annotation what = product.what;
  fill_missing(what.written, gene.what.written);
  fill_missing(what.product, gene.what.product);
  fill_missing(what.anticodon, gene.what.anticodon);
  fill_missing(what.codon_recognized, gene.what.codon_recognized);
  fill_missing(what.note, gene.what.note);
  fill_missing(what.codons, gene.what.codons);
  return what;
}

// One place: a gene feature (or none) and its products, as feature indices.
struct gene_group {
  long gene = -1;
  std::vector<std::size_t> products;
};

std::vector<gene_group> grouped(const annotated_record& record) {
  const gene_finder finder(record);
  std::vector<gene_group> groups;
  std::vector<long> group_of_gene(record.features.size(), -1);
  for (std::size_t k = 0; k < record.features.size(); ++k) {
    if (!is_gene_feature(record.features[k])) continue;
    group_of_gene[k] = static_cast<long>(groups.size());
    groups.push_back({static_cast<long>(k), {}});
  }
  for (std::size_t k = 0; k < record.features.size(); ++k) {
    if (is_gene_feature(record.features[k])) continue;
    const long gene = finder.find(record.features[k]);
    if (gene >= 0) {
      groups[static_cast<std::size_t>(group_of_gene[static_cast<std::size_t>(gene)])]
          .products.push_back(k);
    } else {
      groups.push_back({-1, {k}});
    }
  }
  return groups;
}

}  // namespace

std::vector<placed_gene> genes_of(const annotated_record& record, std::size_t& unnamed,
                                  std::size_t& first_unnamed_line) {
  std::vector<placed_gene> genes;
  const std::vector<gene_group> groups = grouped(record);
  genes.reserve(groups.size());
  for (const gene_group& group : groups) {
    const annotated_feature* gene =
        group.gene >= 0 ? &record.features[static_cast<std::size_t>(group.gene)] : nullptr;
    bool pseudo = gene != nullptr && gene->pseudo;
    for (std::size_t k : group.products) pseudo |= record.features[k].pseudo;
    if (pseudo) continue;
    const annotated_feature& lead =
        group.products.empty() ? *gene : record.features[group.products.front()];
    placed_gene placed;
    placed.what = gene != nullptr && &lead != gene ? merged(lead, *gene) : lead.what;
    placed.position = lead.parts.front().start;
    placed.reverse = lead.parts.front().reverse;
    placed.line = lead.line;
    if (placed.what.written.empty() && placed.what.product.empty()) {
      if (unnamed++ == 0) first_unnamed_line = lead.line;
      continue;
    }
    genes.push_back(std::move(placed));
  }
  const auto before = [](const placed_gene& a, const placed_gene& b) {
    return a.position != b.position ? a.position < b.position : a.line < b.line;
  };
  // Most records list their genes in order already: then nothing moves.
  if (!std::is_sorted(genes.begin(), genes.end(), before))
    std::stable_sort(genes.begin(), genes.end(), before);
  return genes;
}

std::string taxon_of(std::string_view xrefs) {
  constexpr std::string_view prefix = "taxon:";
  while (!xrefs.empty()) {
    const std::size_t comma = xrefs.find(',');
    std::string_view item = xrefs.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.substr(0, prefix.size()) == prefix && item.size() > prefix.size())
      return std::string(item.substr(prefix.size()));
    if (comma == std::string_view::npos) break;
    xrefs.remove_prefix(comma + 1);
  }
  return "";
}

}  // namespace morvel::inputs
