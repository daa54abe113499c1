#include "outputs/phylip.h"

#include <map>
#include <set>

namespace morvel::outputs {

bool parse_phylip_mode(const std::string& arg, phylip_mode& mode) {
  if (arg == "min")
    mode = phylip_mode::min;
  else if (arg == "max")
    mode = phylip_mode::max;
  else if (arg == "mean")
    mode = phylip_mode::mean;
  else
    return false;
  return true;
}

namespace {

// Characters that would end or split a name in the trees that the PHYLIP
// programs write, or in their own reading of the name field.
bool unsafe(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case ':':
    case ';':
    case ',':
    case '\'':
    case '"':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The number of bytes of the UTF-8 character that begins with `lead`.
std::size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The longest prefix of `s` of at most `width` bytes that does not end inside
// a UTF-8 character. Bytes that belong to no character (a continuation byte
// without its lead byte) are cut like any other byte: walking back over them
// could leave nothing of the name.
std::string cut(const std::string& s, std::size_t width) {
  if (s.size() <= width) return s;
  // A character that byte `width` belongs to begins at most three bytes before.
  std::size_t start = width;
  while (start > 0 && width - start < 3 && is_continuation(static_cast<unsigned char>(s[start])))
    --start;
  const auto lead = static_cast<unsigned char>(s[start]);
  const bool crosses = start < width && lead >= 0xC0 && start + sequence_length(lead) > width;
  return s.substr(0, crosses ? start : width);
}

void strip_trailing_blanks(std::string& s) { s.erase(s.find_last_not_of(' ') + 1); }

// The name with every unsafe character replaced by '_'; "_" when nothing but
// blanks is left, so that no field is blank.
std::string cleaned(const std::string& name) {
  std::string clean = name;
  for (char& c : clean)
    if (unsafe(static_cast<unsigned char>(c))) c = '_';
  if (clean.find_first_not_of(' ') == std::string::npos) clean = "_";
  return clean;
}

// A field as the trees that the PHYLIP programs write show it: without its
// padding, every inner blank an underscore. Fields must differ in this form,
// not only as bytes, for every genome to stay identifiable in a tree.
std::string tree_label(std::string field) {
  strip_trailing_blanks(field);
  for (char& c : field)
    if (c == ' ') c = '_';
  return field;
}

// The field of `clean` that ends in "_k", cut to leave room for the suffix.
std::string numbered(const std::string& clean, unsigned int k) {
  const std::string suffix = "_" + std::to_string(k);
  const std::size_t room =
      suffix.size() < phylip_name_width ? phylip_name_width - suffix.size() : 0;
  std::string stem = cut(clean, room);
  strip_trailing_blanks(stem);  // "ab_2", not "ab      _2"
  return stem + suffix;
}

}  // namespace

std::vector<std::string> phylip_names(const std::vector<std::string>& names) {
  std::vector<std::string> fields;
  std::set<std::string> taken;                      // tree labels of the fields so far
  std::map<std::string, unsigned int> next_number;  // per cleaned name
  for (const std::string& name : names) {
    const std::string clean = cleaned(name);
    std::string field = cut(clean, phylip_name_width);
    if (taken.count(tree_label(field)) != 0) {
      // Every number below the last one given to this name was taken then and
      // still is: the search goes on from there, so that many equal names cost
      // linear time, not quadratic.
      unsigned int& k = next_number.emplace(clean, 2).first->second;
      do {
        field = numbered(clean, k++);
      } while (taken.count(tree_label(field)) != 0);
    }
    taken.insert(tree_label(field));
    field.resize(phylip_name_width, ' ');
    fields.push_back(std::move(field));
  }
  return fields;
}

void write_phylip(std::ostream& out, const std::vector<std::string>& names,
                  const std::vector<unsigned int>& lengths, phylip_mode mode) {
  const std::size_t n = names.size();
  const std::vector<std::string> fields = phylip_names(names);
  out << n << std::endl;
  for (std::size_t i = 0; i < n; ++i) {
    out << fields[i];
    for (std::size_t j = 0; j < n; ++j) {
      const unsigned int ij = i == j ? 0 : lengths[i * n + j];
      const unsigned int ji = i == j ? 0 : lengths[j * n + i];
      switch (mode) {
        case phylip_mode::directional:
          out << ' ' << ij;
          break;
        case phylip_mode::min:
          out << ' ' << (ij < ji ? ij : ji);
          break;
        case phylip_mode::max:
          out << ' ' << (ij > ji ? ij : ji);
          break;
        case phylip_mode::mean: {
          // The sum of two integers halved has at most one decimal: exact.
          const unsigned long sum = static_cast<unsigned long>(ij) + ji;
          out << ' ' << sum / 2 << (sum % 2 != 0 ? ".5" : ".0");
          break;
        }
      }
    }
    out << std::endl;
  }
}

double folded_length(unsigned int ij, unsigned int ji, phylip_mode mode) {
  switch (mode) {
    case phylip_mode::directional:
      break;
    case phylip_mode::min:
      return ij < ji ? ij : ji;
    case phylip_mode::max:
      return ij > ji ? ij : ji;
    case phylip_mode::mean:
      return (static_cast<double>(ij) + ji) / 2;
  }
  return ij;
}

std::vector<double> symmetric_lengths(const std::vector<unsigned int>& lengths, std::size_t n,
                                      phylip_mode mode) {
  std::vector<double> matrix(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      matrix[i * n + j] = matrix[j * n + i] =
          folded_length(lengths[i * n + j], lengths[j * n + i], mode);
  return matrix;
}

}  // namespace morvel::outputs
