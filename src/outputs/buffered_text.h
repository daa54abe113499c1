#ifndef MORVEL_OUTPUTS_BUFFERED_TEXT_H
#define MORVEL_OUTPUTS_BUFFERED_TEXT_H

#include <cstddef>
#include <ostream>
#include <string>

// Text gathered for an output stream and handed on in pieces of about
// `chunk` bytes: a writer of one short line per pair would otherwise pay a
// stream call for every line, and a file stream's own buffer (a few KiB) a
// system call for every few lines.
class buffered_text {
 public:
  static constexpr std::size_t chunk = std::size_t{1} << 16;

  explicit buffered_text(std::ostream& out) : out_(out) { text_.reserve(2 * chunk); }

  // Where a writer appends its text.
  std::string& text() { return text_; }
  // Hands the text on once a chunk has gathered.
  void pass_on() {
    if (text_.size() >= chunk) write_all();
  }
  // Whether every write to the stream so far has succeeded.
  bool good() const { return !out_.fail(); }
  // Hands on all the text and flushes the stream; false when it has failed.
  bool finish() {
    write_all();
    out_.flush();
    return !out_.fail();
  }

 private:
  void write_all() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

  std::ostream& out_;
  std::string text_;
};

#endif  // MORVEL_OUTPUTS_BUFFERED_TEXT_H
