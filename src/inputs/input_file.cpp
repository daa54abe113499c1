#include "inputs/input_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace morvel::inputs {

namespace {
constexpr std::size_t raw_block = std::size_t{1} << 16;
}

struct input_file::inflater {
  z_stream z{};
  bool ready = false;
  ~inflater() {
    if (ready) inflateEnd(&z);
  }
};

input_file::input_file(const std::string& name)
    : file_(std::fopen(name.c_str(), "rb"), &std::fclose) {
  if (!file_) model::cannot_read(name);
  char magic[2];
  const std::size_t got = std::fread(magic, 1, 2, file_.get());
  if (std::ferror(file_.get())) model::cannot_read(name);
  raw_start_.assign(magic, got);
  compressed_ = got == 2 && static_cast<unsigned char>(magic[0]) == 0x1f &&
                static_cast<unsigned char>(magic[1]) == 0x8b;
  if (!compressed_) return;
  zlib_ = std::make_unique<inflater>();
  // 16 + 15: a gzip header and the largest window.
  if (inflateInit2(&zlib_->z, 16 + 15) != Z_OK) throw std::bad_alloc();
  zlib_->ready = true;
  raw_ = raw_start_;
  raw_start_used_ = raw_start_.size();
  zlib_->z.next_in = reinterpret_cast<Bytef*>(raw_.data());
  zlib_->z.avail_in = static_cast<uInt>(raw_.size());
}

input_file::~input_file() = default;

void input_file::fail(const std::string& what) {
  failed_ = true;
  failure_ = what;
  done_ = true;
}

std::string_view input_file::peek(std::size_t size) {
  while (head_.size() - head_used_ < size && !done_ && !failed_) {
    const std::size_t had = head_.size();
    head_.resize(had + raw_block);
    const std::size_t got = read_content(head_.data() + had, raw_block);
    head_.resize(had + got);
    if (got == 0) break;
  }
  const std::size_t available = head_.size() - head_used_;
  return std::string_view(head_).substr(head_used_, std::min(size, available));
}

std::size_t input_file::read(char* into, std::size_t size) {
  if (head_used_ < head_.size()) {
    const std::size_t n = std::min(size, head_.size() - head_used_);
    std::memcpy(into, head_.data() + head_used_, n);
    head_used_ += n;
    if (head_used_ == head_.size()) {
      std::string().swap(head_);
      head_used_ = 0;
    }
    return n;
  }
  if (failed_) return 0;
  return read_content(into, size);
}

std::string input_file::damage_in_rest() {
  if (!compressed_) return {};
  std::string scratch(raw_block, '\0');
  while (!done_ && !failed_ && read_content(scratch.data(), scratch.size()) > 0) {
  }
  return failed_ ? failure_ : std::string();
}

std::size_t input_file::read_content(char* into, std::size_t size) {
  return compressed_ ? inflate_into(into, size) : read_raw(into, size);
}

// The file's bytes as they are: the two looked at first, then the rest.
std::size_t input_file::read_raw(char* into, std::size_t size) {
  std::size_t n = 0;
  while (raw_start_used_ < raw_start_.size() && n < size) into[n++] = raw_start_[raw_start_used_++];
  if (n == size) return n;
  n += std::fread(into + n, 1, size - n, file_.get());
  if (std::ferror(file_.get())) fail("");
  if (n == 0) done_ = true;
  return failed_ ? 0 : n;
}

// More compressed bytes for zlib, after the ones it has not taken yet (kept
// at the front); false when the file has no more.
bool input_file::fill_input() {
  const std::size_t kept = zlib_->z.avail_in;
  std::memmove(raw_.data(), zlib_->z.next_in, kept);
  raw_.resize(kept + raw_block);
  const std::size_t got = std::fread(raw_.data() + kept, 1, raw_block, file_.get());
  if (std::ferror(file_.get())) {
    fail("");
    return false;
  }
  raw_.resize(kept + got);
  zlib_->z.next_in = reinterpret_cast<Bytef*>(raw_.data());
  zlib_->z.avail_in = static_cast<uInt>(kept + got);
  return got > 0;
}

// After a whole member: another member follows (gzip files may be
// concatenated), or the stream ends; bytes after the last member that are no
// gzip member are ignored, as gzip itself does. A member may end one byte
// before the block does, so its successor's magic is looked at only once both
// of its bytes are in.
bool input_file::next_member() {
  if (zlib_->z.avail_in < 2) fill_input();
  if (failed_) return false;
  if (zlib_->z.avail_in < 2 || zlib_->z.next_in[0] != 0x1f || zlib_->z.next_in[1] != 0x8b)
    return false;
  inflateReset(&zlib_->z);
  member_ended_ = false;
  return true;
}

std::size_t input_file::inflate_into(char* into, std::size_t size) {
  z_stream& z = zlib_->z;
  z.next_out = reinterpret_cast<Bytef*>(into);
  z.avail_out = static_cast<uInt>(size);
  while (z.avail_out > 0 && !done_) {
    if (member_ended_) {
      if (!next_member()) done_ = true;
      continue;
    }
    if (z.avail_in == 0 && !fill_input()) {
      if (!failed_) fail("the gzip stream is cut short (the file ends inside it)");
      break;
    }
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK) {
      fail(std::string("the gzip stream is damaged (") + (z.msg != nullptr ? z.msg : "no detail") +
           ")");
    }
  }
  if (failed_) return 0;
  return size - z.avail_out;
}

}  // namespace morvel::inputs
