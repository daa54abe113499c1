#include "outputs/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

#include "fatal.h"

namespace morvel::outputs {

namespace {
std::mutex registry_mutex;
std::vector<std::string> temporaries;  // not yet committed

void forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  temporaries.erase(std::remove(temporaries.begin(), temporaries.end(), path), temporaries.end());
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The name of the temporary file beside `path`: ".NAME.morvel-XXXXXX", with
// NAME cut where the whole would be longer than the folder allows, so that
// any name the system accepts can be written.
std::string temporary_base(const std::string& path) {
  const std::string base = base_of(path);
  const std::string suffix = ".morvel-XXXXXX";
  long longest = ::pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = 255;
  const std::size_t room = static_cast<std::size_t>(longest) - suffix.size() - 1;
  return "." + base.substr(0, room) + suffix;
}
}  // namespace

namespace {
// The size of the pieces written. A table of 170 MB is mostly the system's
// work of taking its bytes, which costs less per byte in large writes; a
// piece much larger than this no longer stays in the processor's cache
// while it is filled and then written.
//
// The writes happen on the thread that fills the buffer. Handing each piece
// to a writer thread of its own, beside the run, cost more than it saved:
// on two cores the other thread's copy of a piece it did not fill, and the
// wake-ups, took more processor time than the write itself, and its timing
// varied with where the two threads ran.
constexpr std::size_t piece_bytes = std::size_t{1} << 20;

// Writes all `left` bytes from `p`; the error, or 0.
int write_pieces(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}
}  // namespace

descriptor_buffer::descriptor_buffer() : buffer_(piece_bytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void descriptor_buffer::attach(int fd) { fd_ = fd; }

void descriptor_buffer::detach() { fd_ = -1; }

bool descriptor_buffer::write_out(const char* p, std::size_t size) {
  if (fd_ < 0) return false;  // detached: the file is closed
  if (error_ == 0) error_ = write_pieces(fd_, p, size);
  return error_ == 0;
}

bool descriptor_buffer::hand_on() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  const bool written = size == 0 ? fd_ >= 0 && error_ == 0 : write_out(pbase(), size);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (!written) set_failed();
  return written;
}

char* descriptor_buffer::make_room(std::size_t bytes) {
  hand_on();  // a failure shows in failed()
  if (buffer_.size() < bytes) {
    buffer_.resize(bytes);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  return pptr();
}

bool descriptor_buffer::drain() { return hand_on(); }

std::streamsize descriptor_buffer::xsputn(const char* s, std::streamsize n) {
  if (static_cast<std::size_t>(n) < buffer_.size()) return std::streambuf::xsputn(s, n);
  if (!hand_on() || !write_out(s, static_cast<std::size_t>(n))) {
    set_failed();
    return 0;
  }
  return n;
}

descriptor_buffer::int_type descriptor_buffer::overflow(int_type c) {
  if (!hand_on()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

whole_file::whole_file(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)), stream_(&buffer_) {
  std::string pattern = folder_of(path_) + "/" + temporary_base(path_);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) fail(errno);
  temporary_.assign(name.data());
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    temporaries.push_back(temporary_);
  }
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  buffer_.attach(fd_);
}

whole_file::~whole_file() {
  buffer_.detach();
  if (fd_ >= 0) ::close(fd_);
  if (committed_ || temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  forget(temporary_);
}

void whole_file::fail(int err) {
  buffer_.detach();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forget(temporary_);
    temporary_.clear();
  }
  model::fatal(std::cerr, "morvel: cannot write the " + what_ + " to " + path_ +
                              (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
}

void whole_file::complete() {
  if (fd_ < 0) return;
  if (!buffer_.drain() || !stream_) fail(buffer_.error() != 0 ? buffer_.error() : EIO);
  buffer_.detach();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
}

void whole_file::commit() {
  complete();
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
  forget(temporary_);
  committed_ = true;
}

void remove_temporary_outputs() {
  std::lock_guard<std::mutex> lock(registry_mutex);
  for (const std::string& path : temporaries) ::unlink(path.c_str());
  temporaries.clear();
}

namespace {
struct file_identity {
  bool exists = false;
  struct stat st {};
};

file_identity identify(const std::string& path) {
  file_identity id;
  id.exists = ::stat(path.c_str(), &id.st) == 0;
  return id;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path with its folder made absolute, for comparing paths of files that
// do not exist yet.
std::string comparable(const std::string& path) {
  char* folder = ::realpath(folder_of(path).c_str(), nullptr);
  if (folder == nullptr) return path;
  std::string result = std::string(folder) + "/" + base_of(path);
  std::free(folder);
  return result;
}

// The refusal of a path, carried out of the checks to refused_output_path,
// which returns its message.
struct path_refusal {
  std::string message;
};

[[noreturn]] void refuse(const named_output& o, const std::string& why) {
  throw path_refusal{"morvel: " + o.option + " " + o.path + ": " + why};
}
}  // namespace

namespace {
constexpr const char* stream_names[] = {"the standard input", "the standard output",
                                        "the standard error"};

// The standard stream (0 to 2) that a path names by its spelling, following
// symbolic links one at a time (/dev/stdout -> /proc/self/fd/1), or -1.
// Spelling comes first: when standard input and output are one file
// (/dev/null), its identity cannot tell which stream a path means.
int stream_spelt(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    for (int fd = 0; fd <= 2; ++fd) {
      const std::string n = std::to_string(fd);
      if (path == std::string("/dev/std") + (fd == 0   ? "in"
                                             : fd == 1 ? "out"
                                                       : "err") ||
          path == "/dev/fd/" + n || path == "/proc/self/fd/" + n)
        return fd;
    }
    char target[4096];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) return -1;
    const std::string next(target, static_cast<std::size_t>(size));
    path = next[0] == '/' ? next : folder_of(path) + "/" + next;
  }
  return -1;
}

// The standard stream that is the same file as `st`, the output streams
// first, or -1.
int stream_of(const struct stat& st) {
  for (int fd : {1, 2, 0}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && same_file(st, stream)) return fd;
  }
  return -1;
}

// Refuses an output path that is a file the run reads or a standard stream.
void check_not_read(const named_output& o, const file_identity& id,
                    const std::vector<file_identity>& inputs,
                    const std::vector<named_input>& input_names) {
  if (id.exists)
    for (std::size_t k = 0; k < inputs.size(); ++k)
      if (inputs[k].exists && same_file(id.st, inputs[k].st))
        refuse(o, "is " + input_names[k].what + "; choose another name");
  int stream = stream_spelt(o.path);
  if (stream < 0 && id.exists) stream = stream_of(id.st);
  if (stream >= 0)
    refuse(o, std::string("is ") + stream_names[stream] + "; name a file of its own");
}
}  // namespace

namespace {
void check_output_paths(const std::vector<named_output>& outputs,
                        const std::vector<named_input>& inputs) {
  std::vector<file_identity> read;
  for (const named_input& input : inputs) read.push_back(identify(input.path));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const named_output& o = outputs[k];
    const file_identity id = identify(o.path);
    check_not_read(o, id, read, inputs);
    if (id.exists) {
      if (S_ISDIR(id.st.st_mode)) refuse(o, "is a directory");
      if (!S_ISREG(id.st.st_mode)) refuse(o, "is not a regular file");
    }
    for (std::size_t e = 0; e < k; ++e) {
      const file_identity other = identify(outputs[e].path);
      const bool same = id.exists && other.exists
                            ? same_file(id.st, other.st)
                            : comparable(o.path) == comparable(outputs[e].path);
      if (same)
        refuse(o,
               "is also named by " + outputs[e].option + "; each output needs a file of its own");
    }
  }
}
}  // namespace

std::string refused_output_path(const std::vector<named_output>& outputs,
                                const std::vector<named_input>& inputs) {
  try {
    check_output_paths(outputs, inputs);
  } catch (const path_refusal& refusal) {
    return refusal.message;
  }
  return {};
}

}  // namespace morvel::outputs
