/*
 * Writes the report as one HTML page through a single html_writer. Its open, attr, text and close
 * calls must nest like the elements they make, so each helper closes what it opens. The page holds
 * the head with inline CSS, the summary and source notes, and a noscript heat-map picture.
 * Interactive pages also get the explorer, the history section, the JSON data blocks and the
 * script that fills them. The kind chart and the Newick text follow in either case. All colours
 * come from the kViridis and kHeat stop tables through one piecewise-linear sampler.
 */
#include "outputs/report/report_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "outputs/report/html_writer.h"
#include "outputs/report/png_encoder.h"
#include "outputs/report/report_assets.h"
#include "text/gene_text.h"

namespace morvel::outputs {

namespace {

// A stop colour, channels 0 to 255, kept as doubles so that mixing two stops needs no casts.
struct rgb {
  double r, g, b;
};

// Eleven viridis stops, sampled for the figure legend's gene colours and the kind bars, and sent
// to the script by scales_json.
const rgb kViridis[] = {{68, 1, 84},    {72, 36, 117},  {65, 68, 135},  {53, 95, 141},
                        {42, 120, 142}, {33, 145, 140}, {34, 168, 132}, {68, 191, 112},
                        {122, 209, 81}, {189, 223, 38}, {253, 231, 37}};
// Nine stops of the heat scale, from light for short scenarios to dark blue for the longest;
// heat_rgb samples them.
const rgb kHeat[] = {{255, 255, 217}, {237, 248, 177}, {199, 233, 180},
                     {127, 205, 187}, {65, 182, 196},  {29, 145, 192},
                     {34, 94, 168},   {37, 52, 148},   {8, 29, 88}};
// Cells of a genome with itself, and cells with no length or outside the run, get these fixed
// colours instead of a heat level.
const std::array<unsigned char, 3> kDiagonal = {212, 212, 207};
const std::array<unsigned char, 3> kMissing = {255, 255, 255};

// Piecewise-linear colour scale through evenly spaced stops.
std::array<unsigned char, 3> sample(const rgb* stops, std::size_t count, double t) {
  // t is clamped to [0, 1] and scaled onto the count - 1 gaps between stops. k is capped at count
  // - 2 so that t = 1 lands at the end of the last gap (f = 1) and never reads past the table;
  // count must be at least 2. With the 9 heat stops, t = 0.5 gives pos 4 and f 0, exactly the
  // fifth stop; t = 0.55 gives pos 4.4, 40% of the way to the sixth.
  t = std::min(1.0, std::max(0.0, t));
  const double pos = t * static_cast<double>(count - 1);
  const std::size_t k = std::min(count - 2, static_cast<std::size_t>(pos));
  const double f = pos - static_cast<double>(k);
  const auto mix = [&](double a, double b) {
    return static_cast<unsigned char>(std::lround(a + f * (b - a)));
  };
  return {mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g),
          mix(stops[k].b, stops[k + 1].b)};
}

std::string hex(const std::array<unsigned char, 3>& c) {
  char buf[8];
  // "#" plus two hex digits per channel is seven characters, which with the terminator fill buf
  // exactly.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

std::array<unsigned char, 3> heat_rgb(double t) {
  return sample(kHeat, sizeof kHeat / sizeof kHeat[0], t);
}

std::string with_commas(unsigned long long v) {
  std::string s = std::to_string(v);
  // Walks from the right, inserting a comma before each full group of three digits: "1234567"
  // becomes "1234,567", then "1,234,567". Numbers of three digits or fewer stay as they are.
  for (std::size_t at = s.size(); at > 3; at -= 3) s.insert(at - 3, ",");
  return s;
}

std::string plural(unsigned long long n, const char* one, const char* many) {
  return with_commas(n) + " " + (n == 1 ? one : many);
}

std::string megabytes(std::size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

// Levels of the heat scale: one per length while they fit into a palette.
unsigned int heat_levels(unsigned int max_length) { return std::min(max_length + 1, 250u); }
// While every length from 0 to max_length has its own level, the length itself is the palette
// index. Past 249, lengths are spread over the 250 levels by rounding: with max_length 498, a
// length of 100 maps to 100 * 249 / 498 = 50.
unsigned int heat_level(long long v, unsigned int max_length) {
  const unsigned int levels = heat_levels(max_length);
  if (max_length + 1 <= levels) return static_cast<unsigned int>(v);
  return static_cast<unsigned int>(std::lround(static_cast<double>(v) * (levels - 1) / max_length));
}

// The heat map as a picture, one pixel per cell, rows and columns in the
// display order: what the page shows without its script.
std::string heat_picture(const page_data& d) {
  // Picture row y and column x are the genomes at positions y and x of the display order. Lengths
  // are looked up by the gene orders that order_of gives for those genomes.
  const std::vector<unsigned int>& rows = d.display_order();
  const std::size_t n = rows.size();
  const unsigned int levels = heat_levels(d.max_length());
  std::vector<std::array<unsigned char, 3>> palette;
  // Palette indices 0 to levels - 1 are the heat levels, followed by one entry for the diagonal
  // and one for missing cells. That is at most 252 entries, within PNG's 256. A single level
  // (max_length 0) takes the scale's start.
  for (unsigned int k = 0; k < levels; ++k)
    palette.push_back(heat_rgb(levels == 1 ? 0.0 : static_cast<double>(k) / (levels - 1)));
  const unsigned char diagonal = static_cast<unsigned char>(palette.size());
  palette.push_back(kDiagonal);
  const unsigned char missing = static_cast<unsigned char>(palette.size());
  palette.push_back(kMissing);
  std::vector<unsigned char> pixels(n * n);
  for (std::size_t y = 0; y < n; ++y) {
    const unsigned int i = rows[y];
    // Only rows whose genome lies in [first_begin, first_end) carry lengths. Every other row is
    // drawn as missing, and so is any cell with a negative length.
    const bool in_run = i >= d.first_begin() && i < d.first_end();
    for (std::size_t x = 0; x < n; ++x) {
      const unsigned int j = rows[x];
      const long long v = d.length(d.order_of()[i], d.order_of()[j]);
      // The diagonal test comes first, so a genome against itself shows the diagonal colour even
      // when a length is stored for it.
      pixels[y * n + x] = i == j ? diagonal
                          : !in_run || v < 0
                              ? missing
                              : static_cast<unsigned char>(heat_level(v, d.max_length()));
    }
  }
  // Returned as base64 for the img element's data: URI.
  return base64_encode(palette_png(n, n, palette, pixels));
}

void write_head(html_writer& w, const std::string& short_title) {
  w.open("head");
  w.open("meta").attr("charset", "utf-8").close();
  w.open("meta")
      .attr("name", "viewport")
      .attr("content", "width=device-width, initial-scale=1")
      .close();
  w.open("title").text("morvel report: " + short_title).close();
  // The stylesheet goes into the style element unescaped, through raw_trusted.
  w.open("style").raw_trusted(report_css).close();
  w.close();
}

// "a, b, c" as text, ["a","b","c"] as JSON.
std::string listed(const std::vector<std::string>& items, bool json) {
  // A separator goes before every item but the first, so an empty list gives "" as text and "[]"
  // as JSON. JSON items pass through json_quote, while text items go in as they are.
  std::string text;
  for (const std::string& item : items)
    text += (text.empty() ? "" : json ? "," : ", ") + (json ? json_quote(item) : item);
  return json ? "[" + text + "]" : text;
}

// The left-out genomes, each followed by why when it was not named.
std::vector<std::string> with_reasons(const page_source& source) {
  // Reasons pair with genomes by index. A reasons list shorter than the genomes leaves the rest
  // bare, and an empty reason adds nothing.
  std::vector<std::string> genomes = source.left_out_genomes;
  for (std::size_t k = 0; k < genomes.size() && k < source.left_out_reasons.size(); ++k)
    if (!source.left_out_reasons[k].empty()) genomes[k] += " (" + source.left_out_reasons[k] + ")";
  return genomes;
}

// The source format and what was left out (page_source).
void write_source(html_writer& w, const page_source& source) {
  // Without a format nothing is written, not even the left-out lists.
  if (source.format.empty()) return;
  std::string line = "Read from the " + source.format + " format";
  if (!source.left_out_genes.empty())
    line += "; left out " + plural(source.left_out_genes.size(), "gene", "genes") + ": " +
            listed(source.left_out_genes, false);
  if (!source.left_out_genomes.empty())
    line += "; left out " + plural(source.left_out_genomes.size(), "genome", "genomes") + ": " +
            listed(with_reasons(source), false);
  // The data attributes give the script the lists as JSON. The genome list there holds the names
  // alone, without the reasons the visible line adds.
  w.open("p")
      .attr("class", "meta")
      .attr("id", "source")
      .attr("data-format", source.format)
      .attr("data-left-out-genes", listed(source.left_out_genes, true))
      .attr("data-left-out-genomes", listed(source.left_out_genomes, true))
      .text(line + ".")
      .close();
}

void write_summary(html_writer& w, const page_data& d, const std::string& title,
                   const std::vector<std::string>& notes) {
  w.open("p").attr("class", "meta").attr("id", "summary");
  // plural adds the commas and uses the singular only for exactly 1, so an empty run reads "0
  // genomes".
  w.text(title + ": " + plural(d.genome_count(), "genome", "genomes") + " (" +
         plural(d.order_count(), "distinct gene order", "distinct gene orders") + "), " +
         plural(d.gene_count(), "gene", "genes") + ", " +
         plural(d.pairs(), "ordered pair", "ordered pairs") + ".");
  w.close();
  for (const std::string& note : notes) w.open("p").attr("class", "note").text(note).close();
  // A page that is not interactive stops after this note: it has no heat map, so neither
  // held-pairs note below applies.
  if (!d.interactive()) {
    w.open("p")
        .attr("class", "note")
        .text("No heat map and no scenarios: the file holds " +
              plural(d.genome_count(), "genome", "genomes") +
              ", more than a page can show. The summaries below cover every pair.")
        .close();
    return;
  }
  // A page that carries its own scenario code gets this note and returns, however few of the pairs
  // it stores.
  if (d.computes_others()) {
    w.open("p")
        .attr("class", "note")
        .attr("id", "held-note")
        .text("Every pair is one click away. This page stores the scenarios of " +
              with_commas(d.held_pairs()) + " of the " + with_commas(d.pairs()) +
              " pairs; storing all would take about " + megabytes(d.wanted_bytes()) +
              " of data, more than the " + megabytes(d.budget()) +
              " a page holds so that a browser opens it quickly. It computes any other "
              "scenario when it is shown, with its own copy of this tool's scenario code "
              "(WebAssembly, inside the page), so it is the scenario the tool writes.")
        .close();
    return;
  }
  // This note appears only when some pairs are neither stored in the page nor computable by it.
  if (d.held_pairs() < d.pairs()) {
    // first turns first_begin into a genome number counted from 1, and held_rows_end is compared
    // with it as the last such number. When it falls below first, for example first_begin 0 with
    // held_rows_end 0, the text says "none of them".
    const unsigned int first = d.first_begin() + 1, last = d.held_rows_end();
    std::string which = last < first ? "none of them"
                                     : "those whose first genome is one of genomes " +
                                           with_commas(first) + " to " + with_commas(last) +
                                           " of the file, every pair whose first "
                                           "genome has the gene order of one of these, and "
                                           "every pair of equal gene orders";
    w.open("p")
        .attr("class", "note")
        .attr("id", "held-note")
        .text("This page holds the scenarios of " + with_commas(d.held_pairs()) + " of the " +
              with_commas(d.pairs()) + " pairs: " + which + ". All of them would take about " +
              megabytes(d.wanted_bytes()) + " of data, more than the " + megabytes(d.budget()) +
              " a page holds so that a browser opens it quickly. The heat map shows the "
              "lengths of all pairs; run with --shard K/M to get one page per slice of first "
              "genomes.")
        .close();
  }
}

void write_no_script(html_writer& w, const page_data& d) {
  w.open("noscript");
  w.open("p")
      .attr("class", "note")
      .text(
          "JavaScript is off: this page draws its figures, its tree and its search with a "
          "script of its own (it loads nothing from elsewhere). Below is the heat map of the "
          "scenario lengths, rows the first genome, columns the second.")
      .close();
  // Only interactive pages get the picture; the others keep just the note.
  if (d.interactive()) {
    const std::size_t n = d.display_order().size();
    // Aims at 12 pixels per cell, kept between 200 and 800: 10 genomes give 200, 50 give 600, and
    // 100 are capped at 800.
    const std::size_t size = std::min<std::size_t>(std::max<std::size_t>(n * 12, 200), 800);
    w.open("img")
        .attr("class", "heat-picture")
        .attr("alt", "heat map of scenario lengths")
        .attr("width", size)
        .attr("height", size)
        .attr("src", "data:image/png;base64," + heat_picture(d))
        .close();
  }
  w.close();
}

// The colour legend of the heat map, in one row under it (so that the map
// keeps the window's width): a swatch per length while there are few, else
// a bar with five ticks; then the diagonal and the cells outside the run.
void write_legend(html_writer& w, unsigned int max_length) {
  const int title = 118, swatch = 26, bar = 200, tail = 250;
  // The width reserved for the scale is 26 per swatch for lengths 0 to max_length when max_length
  // is at most 10 (max_length 4 gives 130). Otherwise it is the 200-wide bar plus 16 for the last
  // tick's label.
  const int scale = max_length <= 10 ? swatch * static_cast<int>(max_length + 1) : bar + 16;
  w.open("svg")
      .attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("class", "legend")
      .attr("width", title + scale + tail)
      .attr("height", 40);
  w.open("text")
      .attr("x", 0)
      .attr("y", 14)
      .attr("class", "legend-title")
      .text("rearrangements")
      .close();
  // box opens a rect and leaves it open, so each caller can add a stroke before closing it. Every
  // call must be followed by a close.
  const auto box = [&](int x, const std::string& fill) {
    w.open("rect")
        .attr("x", x)
        .attr("y", 2)
        .attr("width", 18)
        .attr("height", 18)
        .attr("fill", fill);
  };
  int x = title;
  if (max_length <= 10) {
    for (unsigned int v = 0; v <= max_length; ++v, x += swatch) {
      // Each swatch takes its length's share of max_length, the same share heat_picture uses for
      // its palette. When max_length is 0, the share is set to 0 rather than divided by zero.
      box(x, heat_colour(max_length == 0 ? 0.0 : static_cast<double>(v) / max_length));
      w.attr("stroke", "#999").close();
      w.open("text")
          .attr("x", x + 9)
          .attr("y", 34)
          .attr("text-anchor", "middle")
          .text(std::to_string(v))
          .close();
    }
  } else {
    // The gradient is defined before the rect that fills with url(#heatscale). Its nine stops at
    // k/8 match the nine heat stops, and the two closes after them end linearGradient and defs.
    w.open("defs")
        .open("linearGradient")
        .attr("id", "heatscale")
        .attr("x1", 0)
        .attr("y1", 0)
        .attr("x2", 1)
        .attr("y2", 0);
    for (int k = 0; k <= 8; ++k)
      w.open("stop").attr("offset", k / 8.0).attr("stop-color", heat_colour(k / 8.0)).close();
    w.close().close();
    w.open("rect")
        .attr("x", x)
        .attr("y", 2)
        .attr("width", bar)
        .attr("height", 18)
        .attr("fill", "url(#heatscale)")
        .attr("stroke", "#999")
        .close();
    // Five ticks sit at 0, 1/4, 1/2, 3/4 and all of max_length, printed rounded: with max_length
    // 40 they read 0, 10, 20, 30, 40.
    for (int k = 0; k <= 4; ++k) {
      const double tx = x + bar * k / 4.0;
      char label[32];
      std::snprintf(label, sizeof label, "%.0f", max_length * k / 4.0);
      w.open("text").attr("x", tx).attr("y", 34).attr("text-anchor", "middle").text(label).close();
    }
    x += bar + 16;
  }
  // The keys for the diagonal and the missing cells follow the scale after a 10-pixel gap, 116
  // pixels apart.
  x += 10;
  box(x, hex(kDiagonal));
  w.close();
  w.open("text").attr("x", x + 24).attr("y", 15).text("same genome").close();
  x += 116;
  // The missing key is white, as kMissing is in the picture, with a grey dashed outline added
  // before the close.
  box(x, "#fff");
  w.attr("stroke", "#c4c4bd").attr("stroke-dasharray", "2 2").close();
  w.open("text").attr("x", x + 24).attr("y", 15).text("not in this run").close();
  // Ends the svg element.
  w.close();
}

// A button of the page's tools; the script wires it by its id.
void write_button(html_writer& w, const char* id, const char* label, const char* title) {
  // type "button" keeps these buttons from submitting a form when clicked.
  w.open("button").attr("type", "button").attr("id", id).attr("title", title).text(label).close();
}

// The form that picks a pair by name, and the row order.
void write_pick_form(html_writer& w) {
  w.open("form").attr("id", "pick").attr("autocomplete", "off");
  // Each name field is a combobox input tied through aria-controls to its own hidden suggestion
  // list, its id plus "-list". The label wraps both and is closed last.
  const auto name_field = [&](const char* id, const char* label) {
    w.open("label").attr("class", "find").text(label);
    w.open("input")
        .attr("id", id)
        .attr("size", 28)
        .attr("role", "combobox")
        .attr("aria-autocomplete", "list")
        .attr("aria-expanded", "false")
        .attr("aria-controls", std::string(id) + "-list")
        .attr("placeholder", "any part of a name, e.g. canis lupus")
        .close();
    w.open("ul")
        .attr("id", std::string(id) + "-list")
        .attr("class", "suggest")
        .attr("role", "listbox")
        .attr("hidden", "")
        .close();
    w.close();
  };
  name_field("first", "first genome ");
  name_field("second", " second genome ");
  w.open("button").attr("type", "submit").text("show").close();
  // The row-order select sits inside its label, and the two closes after its options end select,
  // then label.
  w.open("label").text(" rows ").open("select").attr("id", "row-order");
  w.open("option").attr("value", "tree").text("in tree order").close();
  w.open("option").attr("value", "file").text("in file order").close();
  w.close().close();
  // An empty span, written for the script to fill, since every element here starts empty.
  w.open("span").attr("id", "pick-message").attr("class", "message").close();
  w.close();  // form
}

// The buttons above the map: zoom, the marked clade, the lengths in view.
void write_map_tools(html_writer& w) {
  // Every control here is found by the script through its id, so an id change must be matched
  // there.
  w.open("div").attr("class", "tools").attr("id", "map-tools");
  write_button(w, "zoom-in", "+", "zoom in (key +)");
  write_button(w, "zoom-out", "\xE2\x88\x92", "zoom out (key -)");
  write_button(w, "zoom-fit", "whole map", "show the whole map (key 0)");
  write_button(w, "clade-zoom", "zoom to clade",
               "zoom the map to the marked clade (or double-click its branch)");
  write_button(w, "clade-fold", "collapse clade",
               "collapse or expand the marked clade in the tree");
  write_button(w, "tsv-copy", "copy lengths",
               "copy the lengths of the pairs in view (or of the marked clade) as TSV");
  write_button(w, "tsv-save", "save lengths",
               "download the lengths of the pairs in view (or of the marked clade) as TSV");
  write_button(w, "tsv-all", "save all lengths",
               "download the lengths of every pair of the run as --lengths writes them");
  write_button(w, "map-svg", "save map SVG", "download the heat map and the tree as SVG");
  write_button(w, "map-png", "save map PNG", "download the heat map and the tree as PNG");
  // The mark field sits inside its label; the close after the input ends that label.
  w.open("label").attr("class", "find").text("mark genomes ");
  w.open("input")
      .attr("id", "mark")
      .attr("size", 14)
      .attr("placeholder", "name or lineage")
      .attr("title",
            "mark the rows (and leaves) of the genomes whose name, organism or lineage holds "
            "these words")
      .close();
  w.close();
  w.open("span").attr("id", "view-info").attr("class", "meta").close();
  w.close();
}

// The pair's buttons: swap, the figure as SVG or PNG, the text, the link.
void write_pair_tools(html_writer& w) {
  w.open("div").attr("class", "tools").attr("id", "pair-tools");
  // The panel's buttons, like the map's, carry only ids and titles, with no behaviour of their own
  // in the markup.
  write_button(w, "back-to-map", "\xE2\x86\x91 back to the map", "scroll back to the heat map");
  write_button(w, "swap", "swap first and second", "show the pair the other way round (key s)");
  write_button(w, "compute-best", "compute the shortest the page can",
               "compute this pair's scenario with the highest search level, in this page");
  write_button(w, "save-svg", "save SVG", "download the figure as SVG");
  write_button(w, "save-png", "save PNG", "download the figure as PNG");
  write_button(w, "copy-text", "copy text", "copy the scenario as the tool writes it");
  write_button(w, "copy-link", "copy link",
               "copy a link to this pair (the page's address with #first/second)");
  w.close();
}

// What the figure's arrows, colours, outlines and row labels mean.
void write_figure_legend(html_writer& w) {
  w.open("div").attr("class", "figure-legend").attr("id", "figure-legend");
  // This local sample hides the file's colour sampler of the same name. Each item is a small svg
  // with one path, whose class picks the outline style, followed by the text; text and close then
  // end the span.
  const auto sample = [&](const char* d, const std::string& fill, const char* mark,
                          const char* what) {
    w.open("span").attr("class", "item");
    w.open("svg")
        .attr("xmlns", "http://www.w3.org/2000/svg")
        .attr("width", 30)
        .attr("height", 16)
        .attr("aria-hidden", "true");
    w.open("path").attr("d", d).attr("fill", fill).attr("class", mark).close();
    w.close();
    w.text(what).close();
  };
  // An arrow pointing right, 30 by 16. The next item's path mirrors it to point left.
  const char* forward = "M1 1h22l6 7l-6 7h-22z";
  sample(forward, viridis(0.3), "plain", "gene read forward (points right)");
  sample("M29 1v14h-22l-6 -7l6 -7z", viridis(0.3), "plain", "gene read in reverse (points left)");
  sample(forward, viridis(0.6), "moved",
         "outlined: what the step above moved: an inversion's segment, the block a "
         "transposition moved (the shorter one; the other only made room), the block an "
         "inverse transposition inverted; lines lead from where genes stood");
  sample(forward, viridis(0.6), "copy1",
         "tdrl: solid outline, the genes kept in the first copy (the event's first gene set)");
  sample(forward, viridis(0.6), "copy2",
         "tdrl: dashed red outline, the genes kept in the second copy; genes without an "
         "outline stayed in place");
  // The ramp span is empty and hidden from assistive tools; the text and close after it end the
  // item.
  w.open("span").attr("class", "item");
  w.open("span").attr("class", "ramp").attr("aria-hidden", "true").close();
  w.text("colour: the gene's place in the first genome, left to right").close();
  w.open("span")
      .attr("class", "item")
      .text(
          "rows: I inversion, T transposition, iT inverse transposition, tdrl tandem duplication "
          "random loss; point at a row to follow its lines, at a gene for its whole name")
      .close();
  w.close();
}

// The chosen pair: its title, lengths, tools, figure, legend and text.
void write_pair_panel(html_writer& w) {
  // The panel starts hidden, and aria-live "polite" has screen readers announce what the script
  // later puts into it.
  w.open("section").attr("id", "pair").attr("hidden", "").attr("aria-live", "polite");
  w.open("h2").attr("id", "pair-title").close();
  w.open("p").attr("id", "pair-origins").attr("class", "meta").attr("hidden", "").close();
  w.open("p").attr("id", "pair-info").attr("class", "meta").close();
  write_pair_tools(w);
  w.open("p").attr("id", "pair-message").attr("class", "message").close();
  w.open("p").attr("id", "pair-level").attr("class", "note").attr("hidden", "").close();
  w.open("div").attr("id", "figure").attr("class", "figure-box").close();
  w.open("p").attr("id", "pair-truth").attr("class", "help").close();
  w.open("p").attr("id", "pair-directions").attr("class", "help").close();
  write_figure_legend(w);
  // The details box holds a summary and an empty pre; the second close after the pre ends details.
  w.open("details").attr("id", "pair-text-box").open("summary").text("as text").close();
  w.open("pre").attr("id", "pair-text").close().close();
  w.close();  // #pair
}

// The controls, the heat map with its tree, and the panel of the pair
// shown: filled in by the script, hidden until it runs.
void write_explorer(html_writer& w, const page_data& d) {
  // Hidden until the script runs, so a page without scripts shows only the noscript picture.
  w.open("section").attr("id", "explorer").attr("hidden", "");
  w.open("h2").text("Heat map of scenario lengths").close();
  // The map opens whole in the window: what it takes to read it waits here.
  w.open("details").attr("class", "help").attr("id", "more-help");
  w.open("summary").text("how to read and move the map: mouse, keys, tree, links").close();
  w.open("p")
      .text(
          "Rows: the first genome of a pair, columns: the second. Zoom with the wheel, a pinch "
          "or the buttons, drag to pan; where cells are small a click zooms in, where they are "
          "large enough it shows the pair. Or pick two genomes by name: any part of a name "
          "finds it, case and the difference of _ and blanks ignored.")
      .close();
  w.open("p")
      .text(
          "The map takes the keyboard focus (Tab): arrow keys move (with Shift, ten cells; with "
          "Ctrl, to the next row or column of another colour), the map zooming in to follow "
          "where its cells are too small to see; "
          "Enter shows the pair, s swaps first and second, + - 0 zoom. Click a branch of the "
          "tree to mark its clade (the lengths buttons then take the clade's pairs, else those "
          "in view); double-click it to zoom there. A link to a pair ends in #first/second "
          "(the names as in the file, percent-escaped as by encodeURIComponent) or #3/17 "
          "(positions in the file, counted from 1); the address always names the pair shown.")
      .close();
  w.close();
  write_pick_form(w);
  // The map side and the pair panel share one workspace element, closed after both.
  w.open("div").attr("class", "workspace");
  w.open("div").attr("class", "map-side").attr("id", "map-side");
  write_map_tools(w);
  w.open("div").attr("class", "map-box");
  w.open("div").attr("id", "map").close();
  w.open("p").attr("id", "hover").attr("class", "hover").text("\xC2\xA0").close();
  write_legend(w, d.max_length());
  w.close();
  w.close();  // .map-side
  write_pair_panel(w);
  w.close();  // .workspace
  // An empty table, written for the script to fill with the means.
  w.open("details").attr("id", "means-box");
  w.open("summary").text("Mean scenario length from each genome to all others").close();
  w.open("table").attr("id", "means").close();
  w.close();
  w.close();  // #explorer
}

// The history of --ancestors: the script draws the tree with the events on
// its branches into #history-tree, and a clicked branch's events and figure
// into #branch.
void write_history_section(html_writer& w) {
  // Unlike the explorer, this section is not hidden; its containers start empty.
  w.open("section").attr("id", "history");
  w.open("h2").text("History of the gene orders on the tree").close();
  w.open("p")
      .attr("class", "help")
      .text(
          "Each branch carries a mark per event of a most parsimonious history, coloured by "
          "kind (or their count where there are many); internal nodes carry their lineage's "
          "name, and a node marked ? has an order that an equally short history would give "
          "otherwise. Click a branch for its events and its figure from parent to child; click "
          "an internal node to fold or unfold its clade.")
      .close();
  w.open("div")
      .attr("id", "history-tree")
      .attr("class", "history-tree")
      .attr("style", "overflow:auto;max-height:85vh;max-width:100%")
      .close();
  w.open("div").attr("id", "branch").attr("class", "branch").attr("hidden", "");
  w.open("h3").attr("id", "branch-title").close();
  w.open("ol").attr("id", "branch-events").close();
  w.open("div").attr("id", "branch-figure").attr("class", "figure").close();
  w.close();
  w.close();
}

// How many steps of each kind the scenarios of the page use, as bars.
void write_kind_chart(html_writer& w, const page_data& d) {
  // most starts at 1, so a run with no steps divides by 1 and every bar shrinks to the 1-pixel
  // minimum. all is the sum the percentages use.
  const auto& totals = d.kind_totals();
  unsigned long long all = 0, most = 1;
  for (unsigned long long t : totals) {
    all += t;
    most = std::max(most, t);
  }
  w.open("section").attr("id", "kinds");
  w.open("h2").text("Rearrangements by kind").close();
  // The text says "all" when every pair is covered, whether stored or computed by the page. Only a
  // page that holds some pairs and cannot compute the rest names its share.
  w.open("p")
      .attr("class", "help")
      .text("Steps of each kind over the scenarios of " +
            (d.held_pairs() < d.pairs() && !d.computes_others()
                 ? with_commas(d.held_pairs()) + " of the "
                 : "all ") +
            plural(d.pairs(), "ordered pair", "ordered pairs") + " (" +
            plural(all, "step", "steps") + ").")
      .close();
  const int bar_max = 420, row = 30, label = 190;
  w.open("svg")
      .attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("class", "kind-chart")
      .attr("width", label + bar_max + 170)
      .attr("height", row * static_cast<int>(model::event_kind_count) + 6)
      .attr("role", "img")
      .attr("aria-label", "steps of each kind");
  for (std::size_t k = 0; k < model::event_kind_count; ++k) {
    const int y = 3 + static_cast<int>(k) * row;
    // Bars scale to the most frequent kind, which spans 420 pixels; a kind with half that count
    // gets 210.
    const double width = bar_max * static_cast<double>(totals[k]) / static_cast<double>(most);
    char share[32];
    std::snprintf(
        share, sizeof share, " (%.1f%%)",
        all == 0 ? 0.0 : 100.0 * static_cast<double>(totals[k]) / static_cast<double>(all));
    w.open("g")
        .attr("class", "kind-bar")
        .attr("data-kind", model::event_name(static_cast<model::event_kind>(k)))
        .attr("data-count", std::to_string(totals[k]));
    w.open("text")
        .attr("x", label - 8)
        .attr("y", y + 17)
        .attr("text-anchor", "end")
        .text(model::event_name(static_cast<model::event_kind>(k)))
        .close();
    w.open("rect")
        .attr("x", label)
        .attr("y", y)
        .attr("width", std::max(width, 1.0))
        .attr("height", row - 8)
        .attr("fill", viridis(k / 3.0 * 0.8))
        .close();
    // The count label is placed after the unclamped width, so a zero bar's label starts 6 pixels
    // past the label column.
    w.open("text")
        .attr("x", label + width + 6)
        .attr("y", y + 17)
        .text(with_commas(totals[k]) + share)
        .close();
    w.close();
  }
  w.close();
  w.close();
}

// The scales the script colours with, from the same stops as the picture.
std::string scales_json() {
  // 9 and 11 are the two table sizes, so sampling at k / (count - 1) returns stop k itself (f is
  // 0, or 1 at the last stop). The JSON thus lists the stops as hex, the same colours the
  // picture's palette blends between.
  std::string out = "{\"heat\":[";
  for (std::size_t k = 0; k < sizeof kHeat / sizeof kHeat[0]; ++k)
    out += std::string(k ? "," : "") + "\"" + hex(sample(kHeat, 9, k / 8.0)) + "\"";
  out += "],\"viridis\":[";
  for (std::size_t k = 0; k < sizeof kViridis / sizeof kViridis[0]; ++k)
    out += std::string(k ? "," : "") + "\"" + hex(sample(kViridis, 11, k / 10.0)) + "\"";
  out += "],\"diagonal\":\"" + hex(kDiagonal) + "\",\"missing\":\"" + hex(kMissing) + "\"}";
  return out;
}

// The page's script; with a history, its part goes into report.js's closure
// before the hooks for tests, where everything it draws with is defined.
void write_script(html_writer& w, bool with_history) {
  w.open("script");
  if (with_history) {
    // history_js is spliced into report_js where the line marking the test hooks begins, so it
    // lands inside the same closure ahead of them.
    const std::size_t at = std::string_view(report_js).find("  // For tests and the curious");
    w.raw_trusted_spliced(report_js, at, history_js);
  } else {
    w.raw_trusted(report_js);
  }
  w.close();
}

}  // namespace

// The viridis sampler other writers use, returning "#rrggbb".
std::string viridis(double t) {
  return hex(sample(kViridis, sizeof kViridis / sizeof kViridis[0], t));
}

// The heat scale as "#rrggbb", the colours the legend and the picture share.
std::string heat_colour(double t) { return hex(heat_rgb(t)); }

// A title without '/' makes find_last_of return npos, and npos + 1 wraps to 0, so the whole title
// stays; "runs/cats.txt" gives "cats.txt".
void write_report_page(std::ostream& out, const page_data& d, const std::string& title,
                       const std::vector<std::string>& notes, const page_source& source) {
  // The file's own name: where it lies says nothing about the genomes, and
  // a page that is passed on should not show the writer's folders.
  const std::string short_title = title.substr(title.find_last_of('/') + 1);
  html_writer w(out);
  // The doctype goes out raw, ahead of the first element html_writer opens.
  w.raw_trusted("<!DOCTYPE html>\n");
  w.open("html").attr("lang", "en");
  write_head(w, short_title);
  w.open("body").open("main");
  w.open("h1").text("Rearrangement scenarios of " + short_title).close();
  write_summary(w, d, short_title, notes);
  write_source(w, source);
  write_no_script(w, d);
  // Which search made the scenarios, and how to get shorter ones: the
  // script words it from the level in the page's data.
  w.open("p").attr("class", "note").attr("id", "level-note").attr("hidden", "").close();
  // The history section needs both an interactive page and a history; the kind chart below is
  // written for every page.
  if (d.interactive()) write_explorer(w, d);
  if (d.interactive() && d.history() != nullptr) write_history_section(w);
  write_kind_chart(w, d);
  if (d.has_tree()) {
    w.open("details")
        .attr("id", "newick-box")
        .open("summary")
        .text("the tree in Newick format (as --newick writes it)")
        .close();
    w.open("pre").attr("id", "newick").text(d.newick()).close().close();
  } else if (d.interactive()) {
    w.open("p")
        .attr("class", "help")
        .text(
            "The rows are in file order: the tree needs the scenario lengths of every pair, "
            "and this run does not hold them all (--shard, --only or --pairs).")
        .close();
  }
  if (d.interactive()) {
    // The data, the scales and, when organisms are known, their origins go into JSON script blocks
    // that the page's script reads by id. Only interactive pages carry that script, so only they
    // get the blocks.
    w.json_script("morvel-data", d.json(short_title));
    w.json_script("morvel-scales", scales_json());
    if (!source.organisms.empty())
      w.json_script("morvel-origins", "{\"organisms\":" + listed(source.organisms, true) +
                                          ",\"lineages\":" + listed(source.lineages, true) + "}");
    write_script(w, d.history() != nullptr);
  }
  // finish is called before the closing newline and the flush are written straight to out.
  w.finish();
  out << '\n';
  out.flush();
}

}  // namespace morvel::outputs
