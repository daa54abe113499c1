#ifndef MORVEL_OUTPUTS_BUFFERED_TEXT_H
#define MORVEL_OUTPUTS_BUFFERED_TEXT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

// Text gathered for an output stream and handed on in pieces of about
// `chunk` bytes: a writer of one short line per pair would otherwise pay a
// stream call for every line, and a file stream's own buffer (a few KiB) a
// system call for every few lines. Writers put their text straight into the
// buffer (room, then used): for a table of short rows, growing a string
// piece by piece costs as much as computing the pairs.
class buffered_text {
 public:
  static constexpr std::size_t chunk = std::size_t{1} << 18;

  explicit buffered_text(std::ostream& out)
      : out_(out), data_(new char[chunk]), capacity_(chunk) {}

  // Where at least `bytes` more can be written; hands the text held on
  // first when it would not fit. Valid until the next call.
  char* room(std::size_t bytes) {
    if (size_ + bytes > capacity_) {
      write_all();
      if (bytes > capacity_) {
        data_.reset(new char[bytes]);
        capacity_ = bytes;
      }
    }
    return data_.get() + size_;
  }
  // Takes the text written into the room, up to `end`.
  void used(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(std::string_view text) {
    char* p = room(text.size());
    std::memcpy(p, text.data(), text.size());
    used(p + text.size());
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
    out_.write(data_.get(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }

  std::ostream& out_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

#endif  // MORVEL_OUTPUTS_BUFFERED_TEXT_H
