#ifndef MORVEL_INPUTS_INPUT_FILE_H
#define MORVEL_INPUTS_INPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "line_reader.h"

// A file opened for reading, plain or gzip-compressed, told apart by its
// first two bytes (the gzip magic 1f 8b), not by its name. Its first bytes
// can be looked at (peek) before the readers take it whole from the start,
// so a pipe or standard input is read once.
namespace morvel::inputs {

class input_file : public model::byte_stream {
 public:
  // Opens `name`; a file that cannot be opened or read ends as cannot_read
  // says (line_reader.h).
  explicit input_file(const std::string& name);
  ~input_file() override;
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  bool compressed() const { return compressed_; }
  // The first `size` bytes of the content (decompressed), or all of it when
  // it is shorter. A failure of the file shows in the readers' first read.
  std::string_view peek(std::size_t size);

  std::size_t read(char* into, std::size_t size) override;
  // Decompresses the rest of a compressed file, unread, and says what is
  // wrong with its stream (failure()); empty when it is sound to its end, or
  // when the file is not compressed or could not be read.
  std::string damage_in_rest();
  bool failed() const override { return failed_; }
  std::string failure() const override { return failure_; }

 private:
  std::size_t read_content(char* into, std::size_t size);
  std::size_t read_raw(char* into, std::size_t size);
  std::size_t inflate_into(char* into, std::size_t size);
  bool fill_input();
  bool next_member();
  void fail(const std::string& what);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  bool compressed_ = false;
  bool failed_ = false;
  std::string failure_;
  std::string head_;  // bytes peeked and not yet read
  std::size_t head_used_ = 0;
  std::string raw_;        // compressed bytes read from the file
  std::string raw_start_;  // the first raw bytes, looked at for the magic
  std::size_t raw_start_used_ = 0;
  struct inflater;
  std::unique_ptr<inflater> zlib_;
  bool member_ended_ = false;  // the last gzip member is whole
  bool done_ = false;          // nothing more comes
};

}  // namespace morvel::inputs

#endif  // MORVEL_INPUTS_INPUT_FILE_H
