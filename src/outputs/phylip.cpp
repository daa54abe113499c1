#include "outputs/phylip.h"

#include <set>

bool parse_phylip_mode(const std::string& arg, phylip_mode& mode) {
  if (arg.empty())
    mode = phylip_mode::directional;
  else if (arg == "min")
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
    case '(': case ')': case '[': case ']': case ':': case ';': case ',':
    case '\'': case '"':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

// The longest prefix of `s` of at most `width` bytes that does not end inside
// a UTF-8 sequence.
std::string cut(const std::string& s, std::size_t width) {
  if (s.size() <= width) return s;
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::vector<std::string> phylip_names(const std::vector<std::string>& names) {
  std::vector<std::string> fields;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string clean = name;
    for (char& c : clean)
      if (unsafe(static_cast<unsigned char>(c))) c = '_';
    if (clean.empty()) clean = "_";
    std::string field = cut(clean, phylip_name_width);
    for (unsigned int k = 2; seen.count(field) != 0; ++k) {
      const std::string suffix = "_" + std::to_string(k);
      field = cut(clean, phylip_name_width - suffix.size()) + suffix;
    }
    seen.insert(field);
    field.resize(phylip_name_width, ' ');
    fields.push_back(field);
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
