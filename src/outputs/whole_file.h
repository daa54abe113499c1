#ifndef MORVEL_OUTPUTS_WHOLE_FILE_H
#define MORVEL_OUTPUTS_WHOLE_FILE_H

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "outputs/buffered_text.h"

namespace morvel::outputs {

// A stream buffer over a file descriptor that keeps the reason of its first
// failed write (a std::ofstream loses it). It writes in large pieces, and
// writers may fill its put area in place (room), without a copy.
class descriptor_buffer : public fillable_streambuf {
 public:
  descriptor_buffer();
  void attach(int fd);
  // After this, before the descriptor is closed (another file could take
  // its number), every write fails.
  void detach();
  // Writes what it holds; false after any failed write.
  bool drain();
  int error() const { return error_; }

 protected:
  char* make_room(std::size_t bytes) override;
  int_type overflow(int_type c) override;
  // A piece at least as long as the buffer is written without a copy
  // through the buffer.
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool hand_on();  // writes the buffer's text
  bool write_out(const char* p, std::size_t size);

  int fd_ = -1;
  int error_ = 0;  // of the first failed write
  std::vector<char> buffer_;
};

// A file named by an option (--report, --newick, --lengths, --json) is written
// whole or not at all: into a temporary file in the same folder, renamed
// into place only by commit(). A run that fails or is interrupted leaves no
// half-written file under the asked-for name, and an existing file with that
// name untouched.
class whole_file {
 public:
  // `what` names the file in messages ("report", "tree", ...). Creates the
  // temporary file at once, so that a path that cannot be written fails
  // before any pair is computed: "morvel: cannot write the WHAT to PATH:
  // REASON", status 1.
  whole_file(std::string path, std::string what);
  ~whole_file();  // removes the temporary file unless committed
  whole_file(const whole_file&) = delete;
  whole_file& operator=(const whole_file&) = delete;

  std::ostream& stream() { return stream_; }
  const std::string& path() const { return path_; }
  const std::string& what() const { return what_; }
  // The reason of the first failed write, or 0.
  int error() const { return buffer_.error(); }

  // Writes out everything and closes the temporary file, which is then
  // whole; a failure ends the program with the message above. The slow part
  // of commit(), so that several files can be made whole before any of them
  // goes into place.
  void complete();

  // Completes the file when that is not done yet and renames it into place;
  // a failure ends the program with the message above.
  void commit();

 private:
  [[noreturn]] void fail(int err);

  std::string path_;
  std::string what_;
  std::string temporary_;
  int fd_ = -1;
  descriptor_buffer buffer_;
  std::ostream stream_;
  bool committed_ = false;
};

// Removes every temporary file not yet committed; safe to call on the way
// out of an interrupted run (from the main thread).
void remove_temporary_outputs();

// One output path named on the command line, with the option that named it.
struct named_output {
  std::string option;  // "--report", ...
  std::string path;
};

// One file a run reads, with what messages call it ("the gene-order file",
// "a part read by --merge", ...).
struct named_input {
  std::string what;
  std::string path;
};

// Checks, before anything is computed, that no output path is a file the
// run reads (the same file also through a link), one of the standard
// streams (by identity, or spelt /dev/stdout, /dev/fd/1, ...), a directory,
// something other than a regular file, or the path of another output; the
// message of the first problem, naming the option and the path ("morvel:
// --report FILE: is the gene-order file; choose another name"), or empty.
std::string refused_output_path(const std::vector<named_output>& outputs,
                                const std::vector<named_input>& inputs);

}  // namespace morvel::outputs

#endif  // MORVEL_OUTPUTS_WHOLE_FILE_H
