/*
 * Writes HTML to a stream and keeps a stack of open tag names. open() pushes a tag and leaves its
 * start tag unfinished so that attr() calls can follow. The next text, child, raw write or close()
 * writes the '>' through end_start_tag(), which also pops a void element because it never gets an
 * end tag. close() and finish() write end tags from the innermost element outward. html_escape and
 * json_quote are the escaping helpers the writer and its callers use.
 */
#include "outputs/report/html_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace morvel::outputs {

namespace {
// Accepts only ASCII letters, digits, '-' and ':', so a name can never hold a space, quote, '=' or
// '>'; a null or empty name is rejected.
bool is_name(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                    (*c >= '0' && *c <= '9') || *c == '-' || *c == ':';
    if (!ok) return false;
  }
  return true;
}

// Elements that have no end tag in HTML.
bool is_void(const char* tag) {
  static const char* const tags[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                     "input", "link", "meta", "source", "track", "wbr"};
  for (const char* t : tags)
    if (std::strcmp(t, tag) == 0) return true;
  return false;
}
}  // namespace

std::string html_escape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string json_quote(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

html_writer::html_writer(std::ostream& out) : out_(out) {}

void html_writer::end_start_tag() {
  if (!in_start_tag_) return;
  out_ << '>';
  in_start_tag_ = false;
  // A void element has no content and no end tag: it is done here.
  if (!open_.empty() && is_void(open_.back())) open_.pop_back();
}

html_writer& html_writer::open(const char* tag) {
  if (!is_name(tag)) throw std::invalid_argument("html_writer: bad tag name");
  end_start_tag();
  out_ << '<' << tag;
  // Only the pointer is kept, so the tag's characters must stay valid until the element is closed.
  open_.push_back(tag);
  in_start_tag_ = true;
  return *this;
}

html_writer& html_writer::attr(const char* name, const std::string& value) {
  if (!is_name(name)) throw std::invalid_argument("html_writer: bad attribute name");
  if (!in_start_tag_) throw std::logic_error("html_writer: attribute outside a start tag");
  out_ << ' ' << name << "=\"" << html_escape(value) << '"';
  return *this;
}

html_writer& html_writer::attr(const char* name, const char* value) {
  return attr(name, std::string(value));
}

html_writer& html_writer::attr(const char* name, long long value) {
  return attr(name, std::to_string(value));
}

html_writer& html_writer::attr(const char* name, double value) {
  char buf[64];
  // Example: 2.50 gives "2.50" then "2.5"; 3.0 gives "3.00", "3." then "3"; -0.001 gives "-0.00",
  // "-0" then "0". NaN and infinities are written as 0.
  std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(value) ? value : 0.0);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return attr(name, s);
}

html_writer& html_writer::text(const std::string& value) {
  end_start_tag();
  out_ << html_escape(value);
  return *this;
}

html_writer& html_writer::close() {
  if (open_.empty()) throw std::logic_error("html_writer: no element to close");
  // The state has to be read before end_start_tag(), which pops a void element: open("br").close()
  // writes "<br>" and no "</br>".
  const bool was_start = in_start_tag_;
  const char* tag = open_.back();
  end_start_tag();
  if (was_start && is_void(tag)) return *this;  // end_start_tag closed it
  open_.pop_back();
  out_ << "</" << tag << '>';
  return *this;
}

html_writer& html_writer::write_raw(const char* markup, std::size_t size) {
  end_start_tag();
  out_.write(markup, static_cast<std::streamsize>(size));
  return *this;
}

html_writer& html_writer::json_script(const char* id, const std::string& json) {
  open("script").attr("type", "application/json").attr("id", id);
  // Finishes the start tag before any data goes out; "script" is not void, so it stays on the
  // stack for the close() below.
  end_start_tag();
  std::size_t from = 0;
  for (std::size_t at = json.find('<'); at != std::string::npos; at = json.find('<', from)) {
    out_.write(json.data() + from, static_cast<std::streamsize>(at - from));
    out_ << "\\u003c";
    from = at + 1;
  }
  out_.write(json.data() + from, static_cast<std::streamsize>(json.size() - from));
  return close();
}

void html_writer::finish() {
  while (!open_.empty()) close();
}

}  // namespace morvel::outputs
