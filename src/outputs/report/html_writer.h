#ifndef MORVEL_OUTPUTS_REPORT_HTML_WRITER_H
#define MORVEL_OUTPUTS_REPORT_HTML_WRITER_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace morvel::outputs {

// Writes HTML (and inline SVG) in which every text and attribute value is
// escaped by construction: a value given to text() or attr() can never end
// its element or attribute, whatever it holds. Markup that is not escaped can
// only be written through raw_trusted(), which takes a string constant of the
// program (an array, not a std::string), or json_script(), which makes its
// data safe inside a <script> element.
//
//   html_writer w(out);
//   w.open("p").attr("class", "note").text(name).close();  // <p class="note">...</p>
class html_writer {
 public:
  explicit html_writer(std::ostream& out);

  // Starts element `tag` (a constant of letters, digits and '-'); attributes
  // may follow until the first text or child. Throws std::invalid_argument
  // for any other tag name.
  html_writer& open(const char* tag);
  // An attribute of the element just opened, its value escaped. Throws
  // std::logic_error when no start tag is open for attributes.
  html_writer& attr(const char* name, const std::string& value);
  html_writer& attr(const char* name, const char* value);
  html_writer& attr(const char* name, long long value);
  html_writer& attr(const char* name, int value) {
    return attr(name, static_cast<long long>(value));
  }
  html_writer& attr(const char* name, std::size_t value) {
    return attr(name, static_cast<long long>(value));
  }
  // A number with at most two decimals, trailing zeros dropped.
  html_writer& attr(const char* name, double value);
  // Text content, escaped.
  html_writer& text(const std::string& value);
  // Ends the innermost open element (nothing more for a void element).
  // Throws std::logic_error when none is open.
  html_writer& close();
  // Markup written as it is. Only for constants of the program (a style
  // sheet, a script, a doctype), never for data.
  template <std::size_t N>
  html_writer& raw_trusted(const char (&markup)[N]) {
    return write_raw(markup, N - 1);
  }
  // `markup` with `insert` put in at byte `at`: two constants of the
  // program, as raw_trusted writes one.
  template <std::size_t N, std::size_t M>
  html_writer& raw_trusted_spliced(const char (&markup)[N], std::size_t at,
                                   const char (&insert)[M]) {
    if (at > N - 1) at = N - 1;
    write_raw(markup, at);
    write_raw(insert, M - 1);
    return write_raw(markup + at, N - 1 - at);
  }

  // A <script type="application/json"> element with id `id` holding `json`,
  // which must be JSON text: every '<' becomes \u003c (in JSON it can only
  // stand inside a string, where the escape reads back as the same
  // character), so the data can never end the element.
  html_writer& json_script(const char* id, const std::string& json);

  // Closes every element still open.
  void finish();

 private:
  html_writer& write_raw(const char* markup, std::size_t size);
  void end_start_tag();

  std::ostream& out_;
  std::vector<const char*> open_;  // tags of the open elements, innermost last
  bool in_start_tag_ = false;
};

// `value` with &, <, >, " and ' written as character references.
std::string html_escape(const std::string& value);

// `value` as a JSON string literal, quotes included: '"', '\\' and control
// characters escaped, every other byte as it is.
//
// Not append_json_string (outputs/json_writer.h), on purpose: that one turns
// a byte that is not UTF-8 into the escape of a lone surrogate, so that the
// JSON Lines file stays valid UTF-8 for strict parsers and gives the bytes
// back (surrogateescape). Here the literal goes into the page, which the
// browser decodes as UTF-8 like all its text: a stray byte shows as U+FFFD,
// as it does in the page's other text, and a name stays equal to itself
// wherever the page writes it. The escapes would show as a second spelling.
std::string json_quote(const std::string& value);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_REPORT_HTML_WRITER_H
