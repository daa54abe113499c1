#ifndef MORVEL_LINE_READER_H
#define MORVEL_LINE_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvel::model {

// Where a reader's bytes come from when they are neither a plain file opened
// by name nor text in memory: a stream that the input layer opens (a
// decompressed gzip file, or a file whose first bytes were already looked at
// to tell its format).
class byte_stream {
 public:
  virtual ~byte_stream() = default;
  // Up to `size` bytes into `into`; 0 at the end. On a failure returns 0 and
  // failure() says what went wrong.
  virtual std::size_t read(char* into, std::size_t size) = 0;
  // After a read that failed: what failed, without file name or line end.
  // Empty when the failure was the system's (errno is then set): the file
  // could not be read.
  virtual bool failed() const = 0;
  virtual std::string failure() const = 0;
};

// Where the reader reads: a file, text that a library caller holds in memory
// (the Python module's parse()), or a stream. `name` is the file's path, or
// what messages call the text.
struct genome_source {
  std::string name;
  const std::string* text = nullptr;  // not owned; null: read the file `name`
  byte_stream* stream = nullptr;      // not owned; used when `text` is null
};

// The failure of a source that cannot be read: "read_genomes: could not read:
// NAME" on standard error and status 1; under a fatal_trap it throws
// unreadable_file (io.h) with errno.
[[noreturn]] void cannot_read(const std::string& fname);
// The failure of a source whose bytes are not what they claim to be (a gzip
// stream cut short): "morvel: NAME: line N: WHAT", status 1.
[[noreturn]] void broken_source(const std::string& fname, std::size_t line,
                                const std::string& what);
// A line longer than the reader's limit: "morvel: NAME: line N is longer than
// the limit of B bytes", status 1.
[[noreturn]] void line_too_long(const std::string& fname, std::size_t line, std::size_t limit);

// Reads a source line by line in large blocks. A line ends at a LF, a CR (old
// Mac files), or a CR followed by a LF, which is one line end, not two. A read
// error is reported as such, never mistaken for the end of the file, and a
// line longer than the limit ends the program instead of taking all memory.
// Text in memory is read the same way, block by block, so that both take the
// same road through every line end and limit.
class line_reader {
 public:
  line_reader(const genome_source& source, std::size_t max_line_bytes)
      : file_(source.text != nullptr || source.stream != nullptr
                  ? nullptr
                  : std::fopen(source.name.c_str(), "rb"),
              &std::fclose),
        text_(source.text),
        stream_(source.text != nullptr ? nullptr : source.stream),
        fname_(source.name),
        max_line_(max_line_bytes) {
    if (!file_ && text_ == nullptr && stream_ == nullptr) cannot_read(fname_);
    buffer_.resize(1 << 16);
  }

  // The next line without its line end; false at the end of the file. A last
  // line without a line end is still a line.
  bool next(std::string& line) {
    line.clear();
    bool got_any = false;
    for (;;) {
      if (pos_ == len_ && !refill()) return got_any;
      if (after_cr_) {  // the LF of a CRLF, perhaps in the next block
        after_cr_ = false;
        if (buffer_[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      got_any = true;
      const std::size_t end = std::min(next_of('\n', lf_), next_of('\r', cr_));
      append(line, end);
      if (end == len_) continue;
      after_cr_ = buffer_[end] == '\r';
      pos_ = end + 1;
      ++lines_;
      return true;
    }
  }

  // Skips lines up to the first one that begins with `mark` (which holds no
  // line end) and reads that one into `line`, as next() would; false when the
  // source ends first. `check(text)` sees every line, the skipped ones and the
  // last, right after it is counted (so lines() is its number); it may end the
  // program. `clean(lines)`, shown a run of whole lines each ended by a LF or a
  // CR LF, may say
  // that `check` would let every one of them through: they are then counted
  // and passed over without it. The lines are counted, bounded and ended as
  // next() does, but lines wholly in the block are looked at where they lie,
  // not copied: long stretches of lines nobody keeps (a sequence) cost a few
  // passes over the block, not a search per line.
  template <class Clean, class Check>
  bool skip_to(std::string_view mark, std::string& line, Clean&& clean, Check&& check) {
    for (;;) {
      while (pos_ < len_) {
        if (after_cr_) {  // the LF of a CRLF
          after_cr_ = false;
          if (buffer_[pos_] == '\n') ++pos_;
          continue;
        }
        if (skip_clean_lines(mark, clean)) continue;
        const std::size_t end = std::min(next_of('\n', lf_), next_of('\r', cr_));
        if (end == len_) break;  // the line goes on in the next block
        const std::string_view text(buffer_.data() + pos_, end - pos_);
        if (text.size() > max_line_) line_too_long(fname_, lines_ + 1, max_line_);
        after_cr_ = buffer_[end] == '\r';
        pos_ = end + 1;
        ++lines_;
        check(text);
        if (text.substr(0, mark.size()) == mark) {
          line.assign(text);
          return true;
        }
      }
      if (!next(line)) return false;
      check(std::string_view(line));
      if (std::string_view(line).substr(0, mark.size()) == mark) return true;
    }
  }

  // Passes over a UTF-8 byte-order mark (EF BB BF) that an editor put at the
  // very start of the source; call it before the first line.
  void skip_byte_order_mark() {
    if (lines_ != 0 || len_ != 0 || !refill()) return;
    if (len_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }

  // Passes over a run of empty lines (line ends alone), counting them as
  // next() would: a file of nothing but line ends (gigabytes of them, as a
  // small compressed file can hold) then costs a scan, not a call per line.
  void skip_empty_lines() {
    for (;;) {
      if (pos_ == len_ && !refill()) return;
      for (; pos_ < len_; ++pos_) {
        const char c = buffer_[pos_];
        if (after_cr_ && c == '\n') {  // the LF of a CR LF
          after_cr_ = false;
          continue;
        }
        if (c != '\n' && c != '\r') return;
        after_cr_ = c == '\r';
        ++lines_;
      }
    }
  }

  // How many lines next() returned so far: the number of the last one.
  std::size_t lines() const { return lines_; }
  const std::string& name() const { return fname_; }

 private:
  static constexpr std::size_t unknown = static_cast<std::size_t>(-1);

  bool refill() {
    pos_ = slow_until_ = 0;
    lf_ = cr_ = unknown;
    if (text_ != nullptr) {
      len_ = std::min(buffer_.size(), text_->size() - text_used_);
      std::memcpy(buffer_.data(), text_->data() + text_used_, len_);
      text_used_ += len_;
      return len_ > 0;
    }
    if (stream_ != nullptr) {
      len_ = stream_->read(buffer_.data(), buffer_.size());
      if (stream_->failed()) {
        if (stream_->failure().empty()) cannot_read(fname_);
        broken_source(fname_, lines_ + 1, stream_->failure());
      }
      return len_ > 0;
    }
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    if (std::ferror(file_.get())) cannot_read(fname_);
    return len_ > 0;
  }

  // The first byte `c` at or after pos_ in the block, or len_. `found` keeps
  // the answer, so that a block without any CR (the usual file) or without any
  // LF (an old Mac file) is searched once, not once per line.
  std::size_t next_of(char c, std::size_t& found) const {
    if (found == unknown || found < pos_) {
      const char* const start = buffer_.data() + pos_;
      const void* at = std::memchr(start, c, len_ - pos_);
      found = at == nullptr ? len_
                            : pos_ + static_cast<std::size_t>(static_cast<const char*>(at) - start);
    }
    return found;
  }

  // The first line at or after pos_ in the block that begins with `mark`, or
  // len_ when the block holds none whole.
  std::size_t next_marked_line(std::string_view mark) const {
    const char* const base = buffer_.data();
    std::size_t from = pos_;
    while (from < len_) {
      const void* at = std::memchr(base + from, mark.front(), len_ - from);
      if (at == nullptr) return len_;
      const auto k = static_cast<std::size_t>(static_cast<const char*>(at) - base);
      const bool line_start = k == pos_ || base[k - 1] == '\n';
      // A mark cut by the block's end is taken as found: the line by line
      // road reads it.
      if (line_start && std::string_view(base + k, std::min(mark.size(), len_ - k)) ==
                            mark.substr(0, std::min(mark.size(), len_ - k)))
        return k;
      from = k + 1;
    }
    return len_;
  }

  // Passes over the whole lines from pos_ up to the next line that begins
  // with `mark` (or the block's last LF) in one go, when each of them ends
  // with a LF or a CR LF, none can be over the limit, and `clean` lets them
  // through; false when nothing was passed over.
  template <class Clean>
  bool skip_clean_lines(std::string_view mark, Clean& clean) {
    if (mark.empty() || max_line_ < buffer_.size() || pos_ < slow_until_) return false;
    const char* const base = buffer_.data();
    std::size_t end = next_marked_line(mark);
    if (end == len_) {
      const std::size_t last = std::string_view(base + pos_, len_ - pos_).rfind('\n');
      end = last == std::string_view::npos ? pos_ : pos_ + last + 1;
      // No LF in the rest of the block (an old Mac file): line by line to
      // its end, so that the block is not searched again for every line.
      if (end == pos_) slow_until_ = len_;
    }
    if (end == pos_) return false;
    const std::string_view lines(base + pos_, end - pos_);
    std::size_t ends = 0;
    if (!count_line_ends(lines, ends) || !clean(lines)) {
      slow_until_ = end;  // line by line up to there, so no byte is looked at twice
      return false;
    }
    lines_ += ends;
    pos_ = end;
    return true;
  }

  // Counts the LFs of `text` into `ends`; false when a CR in it is not
  // followed by a LF (an old Mac line end, which only next() reads). Eight
  // bytes at a time: a sequence is most of a file's bytes.
  static bool count_line_ends(std::string_view text, std::size_t& ends) {
    std::size_t k = 0;
    for (; k + 9 <= text.size(); k += 8) {
      const std::uint64_t lf = bytes_equal(word_at(text, k), '\n');
      const std::uint64_t cr = bytes_equal(word_at(text, k), '\r');
      // Each CR's byte, moved on by one, must be a LF.
      if ((cr & ~bytes_equal(word_at(text, k + 1), '\n')) != 0) return false;
      ends += static_cast<std::size_t>(((lf >> 7) * word_ones) >> 56);
    }
    for (; k < text.size(); ++k) {
      if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')) return false;
      ends += static_cast<std::size_t>(text[k] == '\n');
    }
    return true;
  }

 public:
  // Word-at-a-time helpers, exact for every byte: `bytes_equal` sets the high
  // bit of each byte of `word` that equals `c`, and only those.
  static constexpr std::uint64_t word_ones = 0x0101010101010101u;
  static std::uint64_t word_at(std::string_view text, std::size_t k) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, 8);
    return word;
  }
  static std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
    const std::uint64_t low7 = word_ones * 0x7f, high = word_ones * 0x80;
    const std::uint64_t x = word ^ (word_ones * c);
    return ~(((x & low7) + low7) | x) & high;
  }

 private:
  // Appends the bytes from pos_ to `end` to the line and moves pos_ there.
  void append(std::string& line, std::size_t end) {
    const std::size_t n = end - pos_;
    if (n > max_line_ - line.size()) line_too_long(fname_, lines_ + 1, max_line_);
    // Grown as usual, but never beyond the limit: an endless line then holds
    // at most the limit, not twice that.
    if (line.size() + n > line.capacity())
      line.reserve(std::min(max_line_, std::max(line.size() + n, 2 * line.capacity())));
    line.append(buffer_.data() + pos_, n);
    pos_ = end;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;  // null for text and streams
  const std::string* text_;
  byte_stream* stream_;
  std::size_t text_used_ = 0;  // bytes of text_ taken into blocks
  std::string fname_;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  std::size_t lf_ = unknown, cr_ = unknown;  // see next_of()
  bool after_cr_ = false;                    // the last line ended with a CR
  std::size_t slow_until_ = 0;               // see skip_clean_lines()
  std::size_t lines_ = 0;                    // lines returned so far
};

}  // namespace morvel::model

#endif  // MORVEL_LINE_READER_H
