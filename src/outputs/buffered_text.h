#ifndef MORVEL_OUTPUTS_BUFFERED_TEXT_H
#define MORVEL_OUTPUTS_BUFFERED_TEXT_H

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace morvel::outputs {

// A stream buffer whose put area a writer may fill in place: a writer that
// would otherwise gather its text and copy it into the stream saves that
// copy (for a table of millions of rows, a good part of its cost).
class fillable_streambuf : public std::streambuf {
 public:
  // Where at least `bytes` more can be written: the put area, after handing
  // on what it holds when that would not fit. Valid until the next call.
  // Inline, since a writer asks once per row: only a full area costs a call.
  char* room(std::size_t bytes) {
    if (static_cast<std::size_t>(epptr() - pptr()) >= bytes) return pptr();
    return make_room(bytes);
  }
  // Whether a write has failed, as known when text was last handed on (a
  // writer asks after every row).
  bool failed() const { return failed_; }
  // Takes the text written into the room, up to `end`. pbump() counts in
  // int, and one line (a JSON line of two genomes of millions of genes) can
  // be longer than 2 GiB: it is taken in steps that fit.
  void used(const char* end) {
    std::size_t left = static_cast<std::size_t>(end - pptr());
    constexpr std::size_t step = std::numeric_limits<int>::max();
    for (; left > step; left -= step) pbump(static_cast<int>(step));
    pbump(static_cast<int>(left));
  }

 protected:
  // room() when the put area is too full: hands on its text first.
  virtual char* make_room(std::size_t bytes) = 0;
  void set_failed() { failed_ = true; }

 private:
  bool failed_ = false;
};

// Text gathered for an output stream and handed on in pieces of about
// `chunk` bytes: a writer of one short line per pair would otherwise pay a
// stream call for every line, and a file stream's own buffer (a few KiB) a
// system call for every few lines. Writers put their text straight into the
// buffer (room, then used): for a table of short rows, growing a string
// piece by piece costs as much as computing the pairs. A stream whose buffer
// can be filled in place (an output file's) is written straight into it.
class buffered_text {
 public:
  static constexpr std::size_t chunk = std::size_t{1} << 18;

  explicit buffered_text(std::ostream& out)
      : out_(out), in_place_(dynamic_cast<fillable_streambuf*>(out.rdbuf())) {
    if (in_place_ == nullptr) {
      data_.reset(new char[chunk]);
      capacity_ = chunk;
    }
  }

  // Where at least `bytes` more can be written; hands the text held on
  // first when it would not fit. Valid until the next call.
  char* room(std::size_t bytes) {
    if (in_place_ != nullptr) return in_place_->room(bytes);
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
  void used(const char* end) {
    if (in_place_ != nullptr)
      in_place_->used(end);
    else
      size_ = static_cast<std::size_t>(end - data_.get());
  }
  void append(std::string_view text) {
    char* p = room(text.size());
    std::memcpy(p, text.data(), text.size());
    used(p + text.size());
  }

  // Whether every write to the stream so far has succeeded.
  bool good() const { return !out_.fail() && (in_place_ == nullptr || !in_place_->failed()); }
  // Hands on all the text and flushes the stream; false when it has failed.
  bool finish() {
    write_all();
    out_.flush();
    return good();
  }

 private:
  void write_all() {
    if (in_place_ != nullptr) return;
    out_.write(data_.get(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }

  std::ostream& out_;
  fillable_streambuf* in_place_;  // or null: text gathered in data_
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_BUFFERED_TEXT_H
