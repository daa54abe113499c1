/*
 * Turns genes, gene orders and events into text appended to a caller's string. A gene_text borrows
 * a name table, or has none and writes numbers. with_slots may add a copy of every name padded to
 * 16-byte slots, which gene_set and gene_order then copy with one fixed-size move per name into
 * room reserved once. The column names and the --lengths header are built on first use and kept in
 * function statics.
 */
#include "text/gene_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace morvel::model {

const char* event_name(event_kind kind, bool short_form) {
  switch (kind) {
    case event_kind::inversion:
      return short_form ? "I" : "inversion";
    case event_kind::transposition:
      return short_form ? "T" : "transposition";
    case event_kind::inverse_transposition:
      return short_form ? "iT" : "inverse transposition";
    case event_kind::tdrl:
      break;
  }
  // tdrl leaves the switch and returns here, so its long and short names are both 'tdrl'.
  return "tdrl";
}

const char* event_column(event_kind kind) {
  switch (kind) {
    case event_kind::inversion:
      return "inversions";
    case event_kind::transposition:
      return "transpositions";
    case event_kind::inverse_transposition:
      return "inverse_transpositions";
    case event_kind::tdrl:
      break;
  }
  return "tdrls";
}

const std::vector<std::string>& lengths_columns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names{"first", "second", "length"};
    // Built from all_event_kinds, so the columns follow event_kind's order.
    for (event_kind kind : all_event_kinds) names.push_back(event_column(kind));
    names.push_back("lower_bound");
    return names;
  }();
  return columns;
}

const std::string& lengths_header() {
  static const std::string header = [] {
    std::string line;
    for (const std::string& column : lengths_columns()) line += (line.empty() ? "" : "\t") + column;
    return line;
  }();
  return header;
}

namespace {
void append_number(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A gene order without names puts every number right-aligned in three
// columns (the width of std::setw(3), with the stream's fill).
void append_padded(std::string& out, int value, char fill) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // Example: 7 with fill ' ' gives '  7', -12 gives '-12' unpadded, and 1234 is written whole.
  for (auto width = end - digits; width < 3; ++width) out.push_back(fill);
  out.append(digits, end);
}
}  // namespace

gene_text::gene_text(const std::vector<std::string>* nmap) : nmap_(nmap) {}

gene_text gene_text::with_slots(const std::vector<std::string>* nmap) {
  gene_text text(nmap);
  if (nmap == nullptr) return text;
  // One name longer than slot_width leaves slots_ empty, and every writer then takes the plain
  // path for the whole table.
  for (const std::string& name : *nmap)
    if (name.size() > slot_width) return text;
  text.slots_.assign(nmap->size() * slot_width, '\0');
  text.slot_length_.resize(nmap->size());
  for (std::size_t g = 0; g < nmap->size(); ++g) {
    const std::string& name = (*nmap)[g];
    std::memcpy(&text.slots_[g * slot_width], name.data(), name.size());
    text.slot_length_[g] = static_cast<unsigned char>(name.size());
  }
  return text;
}

// gene must be an index into the name table; it is not checked.
void gene_text::gene(std::string& out, int gene) const {
  if (nmap_ != nullptr)
    out.append((*nmap_)[static_cast<std::size_t>(gene)]);
  else
    append_number(out, gene);
}

// A name is copied as a whole slot (one fixed-size move), after which the
// pointer steps by the name's own length.
char* gene_text::put_name(char* p, int gene) const {
  const std::size_t g = static_cast<std::size_t>(gene);
  // Writes slot_width bytes whatever the name's length, so the caller must have that much room at
  // p; the padding past the name is overwritten by what follows or cut away.
  std::memcpy(p, &slots_[g * slot_width], slot_width);
  return p + slot_length_[g];
}

void gene_text::gene_set(std::string& out, const int* first, const int* last) const {
  if (slots_.empty()) {
    for (; first != last; ++first) {
      gene(out, *first);
      out.push_back(' ');
    }
    return;
  }
  // Written through a pointer into room made for the longest possible text,
  // then cut back: one resize instead of one append per name.
  const std::size_t start = out.size();
  // k names need at most k * (slot_width + 1) bytes, and one more slot is added on top: three
  // names reserve 3 * 17 + 16 = 67 bytes, and the resize below cuts back to where p stopped.
  out.resize(start + static_cast<std::size_t>(last - first) * (slot_width + 1) + slot_width);
  char* p = &out[start];
  for (; first != last; ++first) {
    p = put_name(p, *first);
    *p++ = ' ';
  }
  out.resize(static_cast<std::size_t>(p - &out[0]));
}

void gene_text::gene_order(std::string& out, const int* first, const int* last, char fill) const {
  if (nmap_ == nullptr) {
    for (const int* v = first; v != last; ++v) {
      if (v != first) out.push_back(' ');
      append_padded(out, *v, fill);
    }
    return;
  }
  if (slots_.empty()) {
    for (const int* v = first; v != last; ++v) {
      if (v != first) out.push_back(' ');
      if (*v < 0) out.push_back('-');
      gene(out, std::abs(*v));
    }
    return;
  }
  const std::size_t start = out.size();
  // Each gene may also take a '-' and a separating space, hence slot_width + 2.
  out.resize(start + static_cast<std::size_t>(last - first) * (slot_width + 2) + slot_width);
  char* p = &out[start];
  for (const int* v = first; v != last; ++v) {
    if (v != first) *p++ = ' ';
    if (*v < 0) *p++ = '-';
    p = put_name(p, std::abs(*v));
  }
  out.resize(static_cast<std::size_t>(p - &out[0]));
}

void gene_text::event(std::string& out, event_kind kind, const int* first, const int* first_end,
                      const int* second, const int* second_end, unsigned int detail,
                      const std::string& quote) const {
  // Example without names or quote: an inversion of genes 2 and 3 at detail 0 gives 'inversion(2 3
  // )'; a transposition of 1 2 and 3 at detail 1 gives 'T(1 2 ,3 ,)'.
  out.append(event_name(kind, detail > 0));
  if (detail > 1) return;
  out.append(quote).push_back('(');
  gene_set(out, first, first_end);
  if (kind != event_kind::inversion) {
    out.push_back(',');
    gene_set(out, second, second_end);
    out.push_back(',');
  }
  out.append(quote).push_back(')');
}

}  // namespace morvel::model
