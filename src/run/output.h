#ifndef MORVEL_RUN_OUTPUT_H
#define MORVEL_RUN_OUTPUT_H

#include <cstddef>
#include <streambuf>
#include <string>

namespace morvel::run {

// Standard output of the whole program.
//
// Every line end must behave as if the stream were flushed after it, but one
// write(2) per line is the largest single cost of a fast run. Once installed,
// std::cout writes into a buffer that is handed to the system
//   - by a background thread at most a few milliseconds after the first line
//     end that is not yet written (so a slow pair never holds back the lines
//     before it for more than 10 ms),
//   - at once when the buffer fills, and at every line end when standard
//     output is a terminal (or when the background thread could not start),
//   - before anything is written to std::cerr (its buffer is wrapped), and
//   - by flush_standard_output() and finish_standard_output().
// A failed write (a full disk, a closed descriptor) is only recorded: nothing
// more is written, and the main thread reports it (finish_standard_output).
// A reader that goes away ends the program through SIGPIPE, left at its
// default. When the program dies through std::terminate, the complete lines
// held are written first.

// Opens /dev/null, for reading only, on each of the descriptors 0-2 that is
// closed, so that no file the program opens later becomes a standard stream
// (a report opened as descriptor 1 would receive the pair lines). Writes to
// a standard stream that was closed still fail, as they should.
void reserve_standard_descriptors();

// Routes std::cout and std::cerr through the layer above. Idempotent; the
// layer lives until the process ends.
void install_standard_output();

// Writes everything std::cout holds, complete lines and a partial last line
// alike. Does nothing before install_standard_output().
void flush_standard_output();

// The errno of the first failed write to standard output, or 0.
int standard_output_error();

// Test hook: writes to standard output fail with "No space left on device"
// once `after_bytes` bytes have been written (what fits is written first, as
// on a full disk). Read from MORVEL_TEST_FAIL_WRITE by the program.
void set_write_failure_for_tests(std::size_t after_bytes);

// On the main thread at the end of a run: writes everything; after a failed
// write reports "morvel: error writing standard output: REASON" on standard
// error and ends the program with status 1.
void finish_standard_output();

// Marks the end of a group of complete lines written to std::cout: the same
// as std::cout.flush(), named for what it means here.
void lines_done();

// A stream buffer that appends everything to a string; used to build the
// text of one pair away from standard output (on a worker thread, say).
class string_sink : public std::streambuf {
 public:
  explicit string_sink(std::string& target) : target_(&target) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;

 private:
  std::string* target_;
};

}  // namespace morvel::run

#endif  // MORVEL_RUN_OUTPUT_H
