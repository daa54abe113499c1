#include "outputs/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "text/gene_text.h"

namespace morvel::outputs {

namespace {
// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the
// bytes at p begin none. The ranges of the second byte are those of the
// Unicode standard's table of well-formed sequences: they rule out overlong
// forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return length;
}

void append_escape(std::string& out, const char* prefix, unsigned char byte) {
  static const char hex[] = "0123456789abcdef";
  out.append(prefix);
  out.push_back(hex[byte >> 4]);
  out.push_back(hex[byte & 0xF]);
}

std::string json_string(std::string_view bytes) {
  std::string out;
  append_json_string(out, bytes);
  return out;
}
}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p != end) {
    const unsigned char c = *p;
    const std::size_t length = utf8_sequence(p, end);
    if (length == 0) {
      append_escape(out, "\\udc", c);
      ++p;
    } else if (c < 0x20) {
      append_escape(out, "\\u00", c);
      ++p;
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  out.push_back('"');
}

void json_writer::write_genomes(const std::vector<inputs::record_origin>& origins) {
  std::string line;
  for (std::size_t i = 0; i < names_.size() && i < origins.size(); ++i) {
    const inputs::record_origin& o = origins[i];
    line = "{\"genome\":" + quoted_names_[i] + ",\"index\":" + std::to_string(i + 1);
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string*>{"organism", &o.organism},
          {"accession", &o.accession},
          {"lineage", &o.lineage},
          {"taxon", &o.taxon}}) {
      line += ",\"";
      line += key;
      line += "\":";
      append_json_string(line, *value);
    }
    line += "}\n";
    text_.append(line);
  }
}

json_writer::json_writer(std::ostream& out, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names, scenario::search_level level)
    : genomes_(genomes), names_(names), bounds_(genomes, level), text_(out) {
  quoted_names_.reserve(names.size());
  for (const std::string& name : names) quoted_names_.push_back(json_string(name));
  for (model::event_kind kind : model::all_event_kinds)
    step_openings_[static_cast<int>(kind)] =
        "{\"kind\":" + json_string(model::event_name(kind)) + ",\"genes\":[";
  if (genomes.empty()) return;
  // Every gene is spelled once, by gene_text, and kept as a JSON string.
  const model::gene_text spelling(genomes.front().get_nmap());
  genes_ = static_cast<int>(genomes.front().size());
  gene_entries_.resize(2 * static_cast<std::size_t>(genes_) + 1);
  std::string name;
  for (int g = 1; g <= genes_; ++g) {
    name.assign("-");
    spelling.gene(name, g);
    gene_entries_[static_cast<std::size_t>(genes_ - g)] = json_string(name) + ',';
    gene_entries_[static_cast<std::size_t>(genes_ + g)] = json_string(name.substr(1)) + ',';
  }
  for (const std::string& entry : gene_entries_) gene_room_ = std::max(gene_room_, entry.size());
  if (gene_room_ > slot_width) return;
  slots_.assign(gene_entries_.size() * slot_width, '\0');
  for (std::size_t k = 0; k < gene_entries_.size(); ++k)
    std::memcpy(&slots_[k * slot_width], gene_entries_[k].data(), gene_entries_[k].size());
}

namespace {
char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

char* put_number(char* p, unsigned long long value) { return std::to_chars(p, p + 24, value).ptr; }
}  // namespace

// A JSON array of the signed genes [first, last), which must not be empty.
char* json_writer::put_genes(char* p, const int* first, const int* last) const {
  *p++ = '[';
  for (const int* g = first; g != last; ++g) {
    const std::size_t k = static_cast<std::size_t>(*g + genes_);
    if (slots_.empty()) {
      p = put(p, gene_entries_[k]);
    } else {
      std::memcpy(p, &slots_[k * slot_width], slot_width);
      p += gene_entries_[k].size();
    }
  }
  p[-1] = ']';  // in place of the last entry's comma
  return p;
}

// The most bytes the pair's line can take: every gene of the record's sets
// and of the order after each step at its longest, room for the rest, and
// for the last slot copied whole past the line's end. A gene is counted at
// its own longest, not at a slot's width: for two genomes of five million
// genes that is 2.8 GB of room, not 7.4.
std::size_t json_writer::room_for(const run::pair_outcome& pair) const {
  std::size_t room = quoted_names_[pair.i].size() + quoted_names_[pair.j].size() + 192 + slot_width;
  if (pair.record == nullptr) return room;
  const std::size_t steps = pair.record->steps.size();
  const std::size_t genes = pair.record->genes.size() + steps * static_cast<std::size_t>(genes_);
  return room + steps * 64 + (genes + 1) * gene_room_;
}

// The "steps" array's members, replayed from the record; null when the
// replay fails or ends elsewhere than in the second genome.
char* json_writer::put_steps(char* p, const run::pair_outcome& pair) {
  const scenario::scenario_record& record = *pair.record;
  replay_.start(genomes_[pair.i].getChromosom());
  for (std::size_t k = 0; k < record.steps.size(); ++k) {
    const scenario::scenario_record::step& step = record.steps[k];
    if (k > 0) *p++ = ',';
    p = put(p, step_openings_[static_cast<int>(step.kind)]);
    p = put_genes(p, record.first_set(step), record.second_set(step));
    if (step.kind != model::event_kind::inversion) {
      *p++ = ',';
      p = put_genes(p, record.second_set(step), record.genes.data() + step.end);
    }
    p = put(p, "],\"order\":");
    if (!replay_.apply(record, step)) return nullptr;
    const std::vector<int>& order = replay_.order();
    p = put_genes(p, order.data(), order.data() + order.size());
    *p++ = '}';
  }
  return replay_.order() == genomes_[pair.j].getChromosom() ? p : nullptr;
}

void json_writer::pair_done(const run::pair_outcome& pair) {
  if (pair.record == nullptr && pair.length != 0)
    throw std::logic_error("internal error: the JSON file needs the scenario of each pair");
  // Written straight into the output buffer; a pair that fails is never
  // marked as used, so it leaves nothing.
  char* p = text_.room(room_for(pair));
  p = put(p, "{\"first\":");
  p = put(p, quoted_names_[pair.i]);
  p = put(p, ",\"second\":");
  p = put(p, quoted_names_[pair.j]);
  p = put(p, ",\"first_index\":");
  p = put_number(p, pair.i + 1ull);
  p = put(p, ",\"second_index\":");
  p = put_number(p, pair.j + 1ull);
  p = put(p, ",\"length\":");
  p = put_number(p, pair.length);
  const unsigned int bound = bounds_.of(pair.i, pair.j, pair.length);
  p = put(p, ",\"lower_bound\":");
  p = put_number(p, bound);
  p = put(p, scenario::proven_shortest(bounds_.level(), pair.length, bound) ? ",\"proven\":true"
                                                                            : ",\"proven\":false");
  p = put(p, ",\"steps\":[");
  if (pair.record != nullptr && (p = put_steps(p, pair)) == nullptr)
    throw std::runtime_error("internal error: the scenario of the pair '" + names_[pair.i] +
                             "' -> '" + names_[pair.j] +
                             "' does not turn the first genome into the second");
  p = put(p, "]}\n");
  text_.used(p);
}

}  // namespace morvel::outputs
