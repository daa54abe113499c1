#include "inputs/annotated_record.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace morvel::inputs {

namespace {

// A recursive-descent reader of one location. Depth is bounded, so that a
// hostile "complement(complement(..." cannot exhaust the stack.
class location_parser {
 public:
  explicit location_parser(std::string_view text) : text_(text) {}

  bool parse(std::vector<location_part>& parts) {
    const std::size_t before = parts.size();
    if (!element(parts, false, 0)) return false;
    skip_blanks();
    return pos_ == text_.size() && parts.size() > before;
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

long long overlap(const location_part& a, const location_part& b) {
  if (a.start > a.end || b.start > b.end) return a.start == b.start ? 1 : 0;
  const long long low = std::max(a.start, b.start), high = std::min(a.end, b.end);
  return high >= low ? high - low + 1 : 0;
}

long long overlap(const annotated_feature& a, const annotated_feature& b) {
  long long sum = 0;
  for (const location_part& p : a.parts)
    for (const location_part& q : b.parts) sum += overlap(p, q);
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

  // The gene features nearest before the product's end, at most
  // `overlap_candidates` of them: real overlapping genes are neighbours, and
  // a hostile record of many genes without tags costs no square time.
  long by_overlap(const annotated_feature& product) const {
    static constexpr std::size_t overlap_candidates = 64;
    const long long own = length_of(product, record_.length);
    const auto [low, high] = extent(product);
    auto after = std::upper_bound(by_start_.begin(), by_start_.end(), high,
                                  [](long long h, const gene_start& g) { return h < g.low; });
    long best = -1;
    long long best_overlap = 0;
    for (std::size_t seen = 0; after != by_start_.begin() && seen < overlap_candidates; ++seen) {
      --after;
      const annotated_feature& gene = record_.features[after->index];
      if (after->high < low || gene.parts[0].reverse != product.parts[0].reverse) continue;
      const long long shared = overlap(gene, product);
      const long long shorter = std::min(own, length_of(gene, record_.length));
      if (shared * 2 < shorter || shared < best_overlap ||
          (shared == best_overlap && best >= 0 && static_cast<std::size_t>(best) < after->index))
        continue;
      best = static_cast<long>(after->index);
      best_overlap = shared;
    }
    return best;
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
