#include "outputs/json_writer.h"

#include <charconv>
#include <stdexcept>

#include "text/gene_text.h"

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

void append_number(std::string& out, unsigned long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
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

json_writer::json_writer(std::ostream& out, const std::vector<genom>& genomes,
                         const std::vector<std::string>& names)
    : genomes_(genomes), names_(names), text_(out) {
  quoted_names_.reserve(names.size());
  for (const std::string& name : names) quoted_names_.push_back(json_string(name));
  for (event_kind kind : {event_kind::inversion, event_kind::transposition,
                          event_kind::inverse_transposition, event_kind::tdrl})
    quoted_kinds_[static_cast<int>(kind)] = json_string(event_name(kind));
  if (genomes.empty()) return;
  // Every gene is spelled once, by gene_text, and kept as a JSON string.
  const gene_text spelling(genomes.front().get_nmap());
  genes_ = static_cast<int>(genomes.front().size());
  quoted_genes_.resize(2 * static_cast<std::size_t>(genes_) + 1);
  std::string name;
  for (int g = 1; g <= genes_; ++g) {
    name.assign("-");
    spelling.gene(name, g);
    quoted_genes_[static_cast<std::size_t>(genes_ - g)] = json_string(name);
    quoted_genes_[static_cast<std::size_t>(genes_ + g)] = json_string(name.substr(1));
  }
}

void json_writer::append_genes(std::string& out, const int* first, const int* last) const {
  out.push_back('[');
  for (const int* g = first; g != last; ++g) {
    if (g != first) out.push_back(',');
    out.append(signed_gene(*g));
  }
  out.push_back(']');
}

// The "steps" array's members, replayed from the record; false when the
// replay fails or ends elsewhere than in the second genome.
bool json_writer::append_steps(std::string& out, const pair_outcome& pair) {
  const scenario_record& record = *pair.record;
  replay_.start(genomes_[pair.i].getChromosom());
  for (std::size_t k = 0; k < record.steps.size(); ++k) {
    const scenario_record::step& step = record.steps[k];
    if (k > 0) out.push_back(',');
    out.append("{\"kind\":").append(quoted_kinds_[static_cast<int>(step.kind)]);
    out.append(",\"genes\":[");
    append_genes(out, record.first_set(step), record.second_set(step));
    if (step.kind != event_kind::inversion) {
      out.push_back(',');
      append_genes(out, record.second_set(step), record.genes.data() + step.end);
    }
    out.append("],\"order\":");
    if (!replay_.apply(record, step)) return false;
    const std::vector<int>& order = replay_.order();
    append_genes(out, order.data(), order.data() + order.size());
    out.push_back('}');
  }
  return replay_.order() == genomes_[pair.j].getChromosom();
}

void json_writer::pair_done(const pair_outcome& pair) {
  if (pair.record == nullptr && pair.length != 0)
    throw std::logic_error("internal error: the JSON file needs the scenario of each pair");
  std::string& out = text_.text();
  const std::size_t line_start = out.size();
  out.append("{\"first\":").append(quoted_names_[pair.i]);
  out.append(",\"second\":").append(quoted_names_[pair.j]);
  out.append(",\"first_index\":");
  append_number(out, pair.i + 1ull);
  out.append(",\"second_index\":");
  append_number(out, pair.j + 1ull);
  out.append(",\"length\":");
  append_number(out, pair.length);
  out.append(",\"steps\":[");
  if (pair.record != nullptr && !append_steps(out, pair)) {
    out.resize(line_start);
    throw std::runtime_error("internal error: the scenario of the pair '" +
                             names_[pair.i] + "' -> '" + names_[pair.j] +
                             "' does not turn the first genome into the second");
  }
  out.append("]}\n");
  text_.pass_on();
}
