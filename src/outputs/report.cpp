#include "outputs/report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "scenario/pair_text.h"
#include "text/gene_text.h"

namespace {

struct rgb {
  double r, g, b;
};

// Piecewise-linear colour scale through evenly spaced stops.
std::string sample(const rgb* stops, std::size_t count, double t) {
  t = std::min(1.0, std::max(0.0, t));
  const double pos = t * static_cast<double>(count - 1);
  const std::size_t k = std::min(count - 2, static_cast<std::size_t>(pos));
  const double f = pos - static_cast<double>(k);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x",
                static_cast<int>(std::lround(stops[k].r + f * (stops[k + 1].r - stops[k].r))),
                static_cast<int>(std::lround(stops[k].g + f * (stops[k + 1].g - stops[k].g))),
                static_cast<int>(std::lround(stops[k].b + f * (stops[k + 1].b - stops[k].b))));
  return buf;
}

// Relative luminance of "#rrggbb", to pick a label colour that stays legible.
double luminance(const std::string& hex) {
  const auto channel = [&](std::size_t at) {
    const double c = std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

const char* label_class(const std::string& fill) {
  return luminance(fill) > 0.2 ? "dk" : "lt";
}

std::string with_commas(std::size_t v) {
  std::string s = std::to_string(v);
  for (std::size_t at = s.size(); at > 3; at -= 3) s.insert(at - 3, ",");
  return s;
}

// A rough width in pixels of `text` at the given font size; the page uses
// proportional fonts, so this errs on the wide side.
double text_width(const std::string& text, double font_size) {
  std::size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  return static_cast<double>(chars) * font_size * 0.62;
}

// `text` cut to at most `max_chars` characters (never inside a UTF-8
// sequence), with an ellipsis where it was cut.
std::string shorten(const std::string& text, std::size_t max_chars) {
  std::size_t chars = 0, at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) break;
    ++chars;
  }
  if (at >= text.size()) return text;
  if (max_chars == 0) return "";
  // make room for the ellipsis
  std::size_t end = at;
  do --end;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
  return text.substr(0, end) + "\xE2\x80\xA6";
}

std::string gene_name(const genom& g, int gene) {
  const std::vector<std::string>* nmap = g.get_nmap();
  const unsigned int a = static_cast<unsigned int>(std::abs(gene));
  if (nmap != nullptr && a < nmap->size()) return (*nmap)[a];
  return std::to_string(a);
}

std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// PNG pieces, enough for an 8-bit palette picture without compression: the
// page must stay self-contained and the tool uses the standard library only,
// and a one-byte-per-cell picture is small enough as it is.
std::uint32_t crc32(const std::string& data) {
  static std::uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void png_chunk(std::string& png, const char* kind, const std::string& body) {
  put32(png, static_cast<std::uint32_t>(body.size()));
  const std::string typed = kind + body;
  png += typed;
  put32(png, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string& data) {
  std::string z = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t len = std::min<std::size_t>(65535, data.size() - at);
    z.push_back(at + len == data.size() ? 1 : 0);
    z.push_back(static_cast<char>(len & 0xFF));
    z.push_back(static_cast<char>(len >> 8));
    z.push_back(static_cast<char>(~len & 0xFF));
    z.push_back(static_cast<char>((~len >> 8) & 0xFF));
    z.append(data, at, len);
    at += len;
  } while (at < data.size());
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  return z;
}

std::string base64(const std::string& data) {
  static const char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < data.size(); at += 3) {
    const std::size_t left = data.size() - at;
    std::uint32_t v = static_cast<unsigned char>(data[at]) << 16;
    if (left > 1) v |= static_cast<unsigned char>(data[at + 1]) << 8;
    if (left > 2) v |= static_cast<unsigned char>(data[at + 2]);
    out.push_back(digits[(v >> 18) & 63]);
    out.push_back(digits[(v >> 12) & 63]);
    out.push_back(left > 1 ? digits[(v >> 6) & 63] : '=');
    out.push_back(left > 2 ? digits[v & 63] : '=');
  }
  return out;
}

const char* const kStyle = R"(
:root{color-scheme:light}
body{margin:0;background:#f6f6f3;color:#1d1d1f;font:15px/1.45 "DejaVu Sans","Helvetica Neue",Arial,sans-serif}
main{padding:28px 36px 48px}
h1{font-size:24px;margin:0 0 4px;font-weight:700;letter-spacing:-.01em}
h2{font-size:18px;margin:32px 0 10px}
.meta{color:#555;margin:0 0 6px}
.note{background:#fff4d6;border-left:4px solid #d9a400;padding:6px 12px;margin:8px 0;max-width:62em}
.help{color:#444;max-width:62em;margin:0 0 14px}
svg{display:block;font-family:"DejaVu Sans","Helvetica Neue",Arial,sans-serif}
section.heat .scroll,figure .scroll{overflow-x:auto}
figure.pair{background:#fff;border:1px solid #dcdcd6;border-radius:8px;margin:0 0 22px;padding:12px 16px 10px;scroll-margin-top:12px}
figure.pair:target{border-color:#1d1d1f;box-shadow:0 0 0 3px #c9c9c2}
figcaption{font-size:16px;font-weight:700;margin:0 0 8px}
figcaption .len{font-weight:400;color:#555;margin-left:10px;font-size:14px}
figcaption a{font-weight:400;font-size:13px;margin-left:12px;color:#225ea8}
details{margin-top:6px;font-size:13px}
summary{cursor:pointer;color:#444}
pre{font:12px/1.4 "DejaVu Sans Mono",Menlo,Consolas,monospace;background:#f6f6f3;padding:8px 10px;overflow-x:auto;margin:6px 0 0}
.gene path{stroke:#fff;stroke-width:1}
.gene.moved path{stroke:#111;stroke-width:2.2}
.compact .gene path{stroke-width:.4}
.compact .gene.moved path{stroke-width:1.1}
.compact .link{stroke-width:1}
.gene text{font-size:11px;text-anchor:middle;dominant-baseline:central;pointer-events:none}
.gene text.lt{fill:#fff}
.gene text.dk{fill:#111}
.link{fill:none;stroke-width:2;stroke-opacity:.75}
.rowname{font-size:14px;font-weight:700;dominant-baseline:central}
.step{font-size:13px;dominant-baseline:central;fill:#1d1d1f}
.step .num{fill:#8a8a85;font-weight:700}
.mark{fill:#111}
.equal{font-size:13px;fill:#555;dominant-baseline:central;font-style:italic}
.cell text{font-size:12px;text-anchor:middle;dominant-baseline:central;pointer-events:none}
.cell text.lt{fill:#fff}
.cell text.dk{fill:#111}
.axis{font-size:12px;fill:#333}
.axistitle{font-size:13px;fill:#555;font-style:italic}
.legend text{font-size:12px;fill:#333;dominant-baseline:central}
a:hover rect{stroke:#111;stroke-width:2}
)";

const rgb kViridis[] = {{68, 1, 84},    {72, 36, 117},  {65, 68, 135},  {53, 95, 141},
                        {42, 120, 142}, {33, 145, 140}, {34, 168, 132}, {68, 191, 112},
                        {122, 209, 81}, {189, 223, 38}, {253, 231, 37}};
const rgb kHeat[] = {{255, 255, 217}, {237, 248, 177}, {199, 233, 180},
                     {127, 205, 187}, {65, 182, 196},  {29, 145, 192},
                     {34, 94, 168},   {37, 52, 148},   {8, 29, 88}};

}  // namespace

std::string viridis(double t) {
  return sample(kViridis, sizeof kViridis / sizeof kViridis[0], t);
}

std::string heat_colour(double t) { return sample(kHeat, sizeof kHeat / sizeof kHeat[0], t); }

std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

report_builder::report_builder(const std::vector<genom>& genomes,
                               const std::vector<std::string>& names, std::string title,
                               report_limits limits)
    : genomes_(genomes),
      names_(names),
      title_(std::move(title)),
      limits_(limits),
      heatmap_(!genomes.empty() && genomes.size() <= limits.heatmap_genomes) {
  // Only a drawn heat map needs the whole matrix: past the limit it would be
  // the one thing in the report that grows with the square of the genomes.
  if (heatmap_) lengths_.assign(genomes.size() * genomes.size(), -1);
}

void report_builder::add_note(const std::string& note) { notes_.push_back(note); }

void report_builder::add_pair(unsigned int i, unsigned int j, unsigned int length,
                              const scenario_record* record) {
  ++pairs_;
  if (heatmap_) lengths_[static_cast<std::size_t>(i) * genomes_.size() + j] =
      static_cast<int>(length);
  if (figures_.size() >= limits_.figures || box_budget_hit_) return;
  const std::size_t genes = genomes_[i].size();
  const std::size_t boxes = genes * (1 + static_cast<std::size_t>(length));
  if (boxes_ + boxes > limits_.boxes) {
    box_budget_hit_ = true;
    return;
  }
  boxes_ += boxes;
  figure f{i, j, length, {genomes_[i].getChromosom()}, {}, {}, {}};
  if (record != nullptr) {
    f.record = *record;
    scenario_replay replay;
    replay.start(genomes_[i].getChromosom());
    const gene_text genes_text(genomes_[i].get_nmap());
    for (const scenario_record::step& step : record->steps) {
      if (!replay.apply(*record, step)) break;
      f.rows.push_back(replay.order());
      f.kinds.push_back(event_name(step.kind));
      std::string text;
      genes_text.event(text, step.kind, record->first_set(step), record->second_set(step),
                       record->second_set(step), record->genes.data() + step.end);
      f.texts.push_back(std::move(text));
    }
  }
  figures_.push_back(std::move(f));
}

void report_builder::write(std::ostream& out) const {
  const std::size_t n = genomes_.size();
  const std::size_t genes = n == 0 ? 0 : genomes_[0].size();
  // the file's own name heads the page; its whole path follows below
  const std::string short_title = title_.substr(title_.find_last_of('/') + 1);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>morvel report: " << html_escape(short_title) << "</title>\n<style>" << kStyle
      << "</style>\n</head>\n<body>\n<main>\n";
  out << "<h1>Rearrangement scenarios of " << html_escape(short_title) << "</h1>\n";
  out << "<p class=\"meta\">" << html_escape(title_) << ": " << with_commas(n) << (n == 1 ? " genome" : " genomes") << ", "
      << with_commas(genes) << (genes == 1 ? " gene" : " genes") << ", " << with_commas(pairs_)
      << (pairs_ == 1 ? " ordered pair" : " ordered pairs") << ", "
      << with_commas(figures_.size()) << (figures_.size() == 1 ? " figure" : " figures")
      << ".</p>\n";
  for (const std::string& note : notes_)
    out << "<p class=\"note\">" << html_escape(note) << "</p>\n";
  if (!heatmap_ && n > limits_.heatmap_genomes)
    out << "<p class=\"note\">No heat map: the file holds " << with_commas(n)
        << " genomes, more than the " << with_commas(limits_.heatmap_genomes)
        << " a heat map can show legibly.</p>\n";
  if (figures_.size() < pairs_) {
    out << "<p class=\"note\">Figures are drawn for the first " << with_commas(figures_.size())
        << " of the " << with_commas(pairs_) << " pairs";
    if (box_budget_hit_)
      out << ", as many as fit into " << with_commas(limits_.boxes)
          << " gene boxes so that the page stays quick to open";
    out << ". The scenario lengths of all pairs are in the heat map"
        << (heatmap_ ? "" : " only when it is shown") << ".</p>\n";
  }
  if (heatmap_) write_heatmap(out);
  out << "<section class=\"scenarios\">\n<h2>Scenarios</h2>\n"
      << "<p class=\"help\">Each row is a gene order: the first genome of the pair at the "
         "top, then the order after every rearrangement, whose kind is written on the left. "
         "Every gene is an arrow pointing in its orientation, coloured by its place in the "
         "first genome of the pair, so that stretches kept together read as smooth runs of "
         "colour. Genes that a step moved are outlined in black, with a line to where they "
         "stood before.</p>\n";
  for (const figure& f : figures_) write_figure(out, f);
  out << "</section>\n</main>\n</body>\n</html>\n";
  out.flush();
}

void report_builder::write_heatmap(std::ostream& out) const {
  const std::size_t n = genomes_.size();
  unsigned int max_length = 0;
  bool missing = false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const int v = lengths_[i * n + j];
      if (i == j) continue;
      if (v < 0)
        missing = true;
      else
        max_length = std::max(max_length, static_cast<unsigned int>(v));
    }
  // Cells as large as fit into about 640 pixels, between 2 and 40; a picture
  // map may go down to one pixel a cell, which keeps 1,000 genomes on screen.
  const bool picture = n > limits_.heatmap_vector_genomes;
  const int cell = static_cast<int>(
      std::max<std::size_t>(picture ? 1 : 2, std::min<std::size_t>(40, 640 / n)));
  const bool labels = cell >= 9;
  const double font = std::min(12.0, cell * 0.85);
  double name_width = 0;
  if (labels)
    for (const std::string& name : names_)
      name_width = std::max(name_width, text_width(shorten(name, 24), font));
  const int margin_left = 22 + (labels ? static_cast<int>(name_width) + 8 : 0);
  const int margin_top = 24 + (labels ? static_cast<int>(name_width) + 8 : 0);
  const int grid = cell * static_cast<int>(n);
  const int legend_x = margin_left + grid + 28;
  const int width = legend_x + 190;
  const int legend_h = 60 + (max_length <= 10 ? static_cast<int>(max_length + 1) * 22 : 212) +
                       (missing ? 22 : 0);
  const int height = std::max(margin_top + grid + 12, margin_top + legend_h);
  const bool titles = n <= 300;  // tooltips for every cell would bloat a big map
  const int inner = cell >= 6 ? cell - 1 : cell;

  out << "<section class=\"heat\" id=\"heatmap\">\n<h2>Scenario lengths</h2>\n"
      << "<p class=\"help\">Number of rearrangements in the scenario from the genome of the "
         "row to the genome of the column. The two directions of a pair may differ. Click a "
         "cell to see its scenario.</p>\n<div class=\"scroll\">\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"heatmap\" width=\"" << width
      << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" role=\"img\" aria-label=\"heat map of scenario lengths\">\n";
  out << "<text class=\"axistitle\" x=\"" << margin_left + grid / 2
      << "\" y=\"14\" text-anchor=\"middle\">to (second genome)</text>\n"
      << "<text class=\"axistitle\" transform=\"translate(14," << margin_top + grid / 2
      << ") rotate(-90)\" text-anchor=\"middle\">from (first genome)</text>\n";
  if (labels) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::string name = html_escape(shorten(names_[k], 24));
      const int mid = static_cast<int>(k) * cell + cell / 2;
      out << "<text class=\"axis\" style=\"font-size:" << fmt(font) << "px\" x=\""
          << margin_left - 6 << "\" y=\"" << margin_top + mid
          << "\" text-anchor=\"end\" dominant-baseline=\"central\">" << name << "</text>\n"
          << "<text class=\"axis\" style=\"font-size:" << fmt(font)
          << "px\" transform=\"translate(" << margin_left + mid << ',' << margin_top - 6
          << ") rotate(-90)\" dominant-baseline=\"central\">" << name << "</text>\n";
    }
  }
  std::vector<bool> drawn(n * n, false);
  for (const figure& f : figures_) drawn[static_cast<std::size_t>(f.i) * n + f.j] = true;
  if (picture) {
    // Past a few hundred genomes one SVG element per cell makes the page
    // slow to open, so the cells become the pixels of an embedded picture,
    // with invisible links laid over the cells that have a figure.
    out << "<image x=\"" << margin_left << "\" y=\"" << margin_top << "\" width=\"" << grid
        << "\" height=\"" << grid << "\" preserveAspectRatio=\"none\" "
           "style=\"image-rendering:pixelated\" href=\"data:image/png;base64,"
        << heat_picture(max_length) << "\"/>\n";
    for (const figure& f : figures_)
      out << "<a href=\"#pair-" << f.i << '-' << f.j << "\"><rect class=\"hit\" x=\""
          << margin_left + static_cast<int>(f.j) * cell << "\" y=\""
          << margin_top + static_cast<int>(f.i) * cell << "\" width=\"" << cell
          << "\" height=\"" << cell << "\" fill=\"#000\" fill-opacity=\"0\"/></a>\n";
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const int y = margin_top + static_cast<int>(i) * cell;
      std::size_t j = 0;
      while (j < n) {
        const int x = margin_left + static_cast<int>(j) * cell;
        const int v = lengths_[i * n + j];
        if (i == j || v < 0) {
          out << "<rect class=\"" << (i == j ? "diag" : "none") << "\" x=\"" << x << "\" y=\"" << y
              << "\" width=\"" << inner << "\" height=\"" << inner << "\" fill=\""
              << (i == j ? "#d4d4cf" : "#ffffff") << "\""
              << (i == j ? "" : " stroke=\"#c4c4bd\" stroke-dasharray=\"2 2\"") << "/>\n";
          ++j;
          continue;
        }
        const std::string fill =
            heat_colour(max_length == 0 ? 0.0 : static_cast<double>(v) / max_length);
        if (!drawn[i * n + j] && !titles) {
          // Neighbouring cells of one colour without a link merge into one
          // rectangle: a big map is mostly such runs.
          std::size_t run = 1;
          while (j + run < n && j + run != i && lengths_[i * n + j + run] == v &&
                 !drawn[i * n + j + run])
            ++run;
          out << "<rect class=\"cell\" x=\"" << x << "\" y=\"" << y << "\" width=\""
              << static_cast<int>(run) * cell - (cell - inner) << "\" height=\"" << inner
              << "\" fill=\"" << fill << "\"/>\n";
          j += run;
          continue;
        }
        out << "<g class=\"cell\">";
        if (drawn[i * n + j]) out << "<a href=\"#pair-" << i << '-' << j << "\">";
        if (titles)
          out << "<title>" << html_escape(names_[i]) << " \xE2\x86\x92 " << html_escape(names_[j])
              << ": " << v << "</title>";
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << inner << "\" height=\""
            << inner << "\" fill=\"" << fill << "\"/>";
        if (cell >= 18)
          out << "<text class=\"" << label_class(fill) << "\" x=\"" << x + inner / 2.0 << "\" y=\""
              << y + inner / 2.0 << "\">" << v << "</text>";
        if (drawn[i * n + j]) out << "</a>";
        out << "</g>\n";
        ++j;
      }
    }
  }
  out << "<g class=\"legend\" transform=\"translate(" << legend_x << ',' << margin_top << ")\">\n";
  write_legend(out, max_length, missing);
  out << "</g>\n</svg>\n</div>\n</section>\n";
}

void report_builder::write_legend(std::ostream& out, unsigned int max_length,
                                  bool any_missing) const {
  out << "<text x=\"0\" y=\"6\" style=\"font-weight:700\">rearrangements</text>\n";
  int y = 22;
  if (max_length <= 10) {
    // one swatch per length that can occur
    for (unsigned int v = 0; v <= max_length; ++v, y += 22)
      out << "<rect x=\"0\" y=\"" << y << "\" width=\"18\" height=\"18\" fill=\""
          << heat_colour(max_length == 0 ? 0.0 : static_cast<double>(v) / max_length)
          << "\" stroke=\"#999\" stroke-width=\".5\"/><text x=\"26\" y=\"" << y + 9 << "\">" << v
          << "</text>\n";
  } else {
    const int bar = 200;
    out << "<defs><linearGradient id=\"heatscale\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">";
    for (int k = 0; k <= 8; ++k)
      out << "<stop offset=\"" << fmt(k / 8.0) << "\" stop-color=\"" << heat_colour(k / 8.0)
          << "\"/>";
    out << "</linearGradient></defs>\n<rect x=\"0\" y=\"" << y << "\" width=\"18\" height=\""
        << bar << "\" fill=\"url(#heatscale)\" stroke=\"#999\" stroke-width=\".5\"/>\n";
    for (int k = 0; k <= 4; ++k) {
      const double ty = y + bar * k / 4.0;
      out << "<line x1=\"18\" x2=\"23\" y1=\"" << ty << "\" y2=\"" << ty
          << "\" stroke=\"#333\"/><text x=\"28\" y=\"" << ty << "\">" << fmt(max_length * k / 4.0)
          << "</text>\n";
    }
    y += bar + 12;
  }
  y += 8;
  out << "<rect x=\"0\" y=\"" << y
      << "\" width=\"18\" height=\"18\" fill=\"#d4d4cf\"/><text x=\"26\" y=\"" << y + 9
      << "\">same genome</text>\n";
  if (any_missing) {
    y += 22;
    out << "<rect x=\"0\" y=\"" << y
        << "\" width=\"18\" height=\"18\" fill=\"#fff\" stroke=\"#c4c4bd\" "
           "stroke-dasharray=\"2 2\"/><text x=\"26\" y=\""
        << y + 9 << "\">not in this run</text>\n";
  }
}

void report_builder::write_figure(std::ostream& out, const figure& f) const {
  const genom& from = genomes_[f.i];
  const std::size_t genes = from.size();
  const std::size_t rows = f.rows.size();
  // Gene boxes as wide as the longest name needs; with many genes they become
  // narrow coloured bars whose names show on hover.
  const bool compact = genes > 120;
  double longest = 0;
  if (!compact)
    for (int g : f.rows[0]) longest = std::max(longest, text_width(gene_name(from, g), 11));
  const int box_w = compact ? 9 : static_cast<int>(std::min(124.0, std::max(34.0, longest + 20)));
  const int tip = compact ? 3 : 8;
  const int box_h = compact ? 16 : 24;
  const int gap = compact ? 1 : 3;
  const int row_gap = 22;
  const int label_w = 200;
  const int top = 10;
  const std::size_t label_chars =
      static_cast<std::size_t>(std::max(1.0, (box_w - tip - 6) / (11 * 0.62)));
  const int row_w = static_cast<int>(genes) * (box_w + gap) - (genes > 0 ? gap : 0);
  const std::string target = shorten(names_[f.j], 40);
  const int width = label_w + row_w + 16 + static_cast<int>(text_width(target, 14)) + 24;
  const int height = top * 2 + static_cast<int>(rows) * (box_h + row_gap) - row_gap;
  const auto x_of = [&](std::size_t pos) { return label_w + static_cast<int>(pos) * (box_w + gap); };
  const auto y_of = [&](std::size_t row) { return top + static_cast<int>(row) * (box_h + row_gap); };

  // colour and place of every gene in the pair's first genome
  std::vector<std::string> colour(genes + 1);
  for (std::size_t p = 0; p < genes; ++p)
    colour[static_cast<std::size_t>(std::abs(f.rows[0][p]))] =
        viridis(genes > 1 ? static_cast<double>(p) / (genes - 1) : 0.5);

  out << "<figure class=\"pair\" id=\"pair-" << f.i << '-' << f.j << "\">\n<figcaption>"
      << html_escape(names_[f.i]) << " \xE2\x86\x92 " << html_escape(names_[f.j])
      << "<span class=\"len\">";
  if (f.rows.size() == 1 && f.length == 0)
    out << "equal gene orders";
  else
    out << f.length << (f.length == 1 ? " rearrangement" : " rearrangements");
  out << "</span>";
  if (heatmap_) out << "<a href=\"#heatmap\">heat map</a>";
  out << "</figcaption>\n<div class=\"scroll\">\n<svg xmlns=\"http://www.w3.org/2000/svg\""
      << (compact ? " class=\"compact\"" : "") << " width=\""
      << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" role=\"img\" aria-label=\"scenario from " << html_escape(names_[f.i]) << " to "
      << html_escape(names_[f.j]) << "\">\n";

  std::vector<int> prev_pos(genes + 1, 0), prev_val(genes + 1, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::vector<int>& order = f.rows[r];
    const int y = y_of(r);
    const double mid = y + box_h / 2.0;
    out << "<g class=\"row\">\n";
    if (r == 0)
      out << "<text class=\"rowname\" x=\"0\" y=\"" << mid << "\">"
          << html_escape(shorten(names_[f.i], 24)) << "</text>\n";
    else
      out << "<text class=\"step\" x=\"0\" y=\"" << mid << "\"><title>"
          << html_escape(f.texts[r - 1]) << "</title><tspan class=\"num\">" << r
          << "</tspan>\xE2\x80\x82" << html_escape(f.kinds[r - 1]) << "</text>\n";
    std::vector<bool> moved(order.size(), false);
    if (r > 0) {
      // A gene moved when its place or its orientation changed. Lines from its
      // old place come first so that the boxes are drawn over them.
      for (std::size_t p = 0; p < order.size(); ++p) {
        const std::size_t g = static_cast<std::size_t>(std::abs(order[p]));
        if (prev_pos[g] == static_cast<int>(p) && prev_val[g] == order[p]) continue;
        moved[p] = true;
        const double x1 = x_of(static_cast<std::size_t>(prev_pos[g])) + box_w / 2.0;
        const double x2 = x_of(p) + box_w / 2.0;
        const double y1 = y_of(r - 1) + box_h, y2 = y;
        const double ym = (y1 + y2) / 2;
        out << "<path class=\"link\" stroke=\"" << colour[g] << "\" d=\"M" << x1 << ' ' << y1
            << "C" << x1 << ' ' << ym << ' ' << x2 << ' ' << ym << ' ' << x2 << ' ' << y2
            << "\"/>\n";
      }
    }
    for (std::size_t p = 0; p < order.size(); ++p) {
      const int v = order[p];
      const std::size_t g = static_cast<std::size_t>(std::abs(v));
      const int x = x_of(p);
      const std::string name = gene_name(from, v);
      out << "<g class=\"gene " << (v < 0 ? "rev" : "fwd") << (moved[p] ? " moved" : "")
          << "\" data-gene=\"" << html_escape(name) << "\">";
      if (compact || shorten(name, label_chars) != name)
        out << "<title>" << (v < 0 ? "-" : "") << html_escape(name) << "</title>";
      // An arrow: a box with a point at its front end, the right end for a
      // gene read forward, the left end for one read in reverse.
      if (v >= 0)
        out << "<path fill=\"" << colour[g] << "\" d=\"M" << x << ' ' << y << "h" << box_w - tip
            << "l" << tip << ' ' << box_h / 2.0 << "l" << -tip << ' ' << box_h / 2.0 << "h"
            << -(box_w - tip) << "z\"/>";
      else
        out << "<path fill=\"" << colour[g] << "\" d=\"M" << x + box_w << ' ' << y << "v" << box_h
            << "h" << -(box_w - tip) << "l" << -tip << ' ' << -box_h / 2.0 << "l" << tip << ' '
            << -box_h / 2.0 << "z\"/>";
      if (!compact)
        out << "<text class=\"" << label_class(colour[g]) << "\" x=\""
            << x + box_w / 2.0 + (v < 0 ? tip / 2.0 : -tip / 2.0) << "\" y=\"" << mid << "\">"
            << html_escape(shorten(name, label_chars)) << "</text>";
      out << "</g>\n";
      prev_pos[g] = static_cast<int>(p);
      prev_val[g] = v;
    }
    if (r + 1 == rows)
      out << "<text class=\"rowname\" x=\"" << label_w + row_w + 16 << "\" y=\"" << mid << "\">"
          << html_escape(target) << "</text>\n";
    if (r == 0 && rows == 1 && f.length == 0)
      out << "<text class=\"equal\" x=\"" << label_w << "\" y=\"" << y + box_h + 12
          << "\">no rearrangement</text>\n";
    out << "</g>\n";
  }
  out << "</svg>\n</div>\n";
  write_text_block(out, f);
  out << "</figure>\n";
}

void report_builder::write_text_block(std::ostream& out, const figure& f) const {
  // The same lines as the default mode prints for the pair.
  std::string text;
  if (f.length == 0) {
    append_equality_lines(text, names_[f.i], names_[f.j]);
  } else {
    scenario_block_writer blocks(genomes_[f.i].get_nmap());
    blocks.append(text, names_[f.i], names_[f.j], genomes_[f.i], genomes_[f.j], f.record);
  }
  // The page shows the lines without the empty one that ends a block.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
  out << "<details><summary>as text</summary><pre>" << html_escape(text)
      << "</pre></details>\n";
}

std::string report_builder::heat_picture(unsigned int max_length) const {
  const std::size_t n = genomes_.size();
  // One palette entry per length while they fit, else lengths share levels.
  const unsigned int levels = std::min(max_length + 1, 250u);
  const auto level = [&](int v) {
    if (max_length + 1 <= levels) return static_cast<unsigned int>(v);
    return static_cast<unsigned int>(std::lround(static_cast<double>(v) * (levels - 1) / max_length));
  };
  const unsigned char diag = static_cast<unsigned char>(levels);
  const unsigned char none = static_cast<unsigned char>(levels + 1);
  std::string palette;
  const auto add = [&](const std::string& hex) {
    for (std::size_t at = 1; at < 7; at += 2)
      palette.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  };
  for (unsigned int k = 0; k < levels; ++k)
    add(heat_colour(levels == 1 ? 0.0 : static_cast<double>(k) / (levels - 1)));
  add("#d4d4cf");
  add("#ffffff");
  std::string pixels;
  pixels.reserve(n * (n + 1));
  for (std::size_t i = 0; i < n; ++i) {
    pixels.push_back('\0');  // no filter on this line
    for (std::size_t j = 0; j < n; ++j) {
      const int v = lengths_[i * n + j];
      pixels.push_back(static_cast<char>(i == j ? diag : v < 0 ? none : level(v)));
    }
  }
  std::string header;
  put32(header, static_cast<std::uint32_t>(n));
  put32(header, static_cast<std::uint32_t>(n));
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  png_chunk(png, "IHDR", header);
  png_chunk(png, "PLTE", palette);
  png_chunk(png, "IDAT", zlib_stored(pixels));
  png_chunk(png, "IEND", "");
  return base64(png);
}
