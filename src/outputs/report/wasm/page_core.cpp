// The part of the tool that a report page runs itself, compiled to
// WebAssembly: the scenario of one pair of gene orders, in the bytes the page
// stores (append_pair_steps). A page whose scenarios would be too many to
// store computes the others when they are clicked, with the very code that
// computed the stored ones, so a figure never depends on where its bytes
// came from.
//
// The page writes the two orders (n signed genes each, the first then the
// second) into input_buffer(n), calls pair_steps(n, improve) and reads that
// many bytes at result_bytes(); pair_steps returns -1 when the scenario does
// not replay. `improve`: the number of a search level (scenario/search_level.h),
// or 1, the page's own word for --improve (its data block says "improve" and
// "improve_three").
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "outputs/library.h"

#define PAGE_CORE_EXPORT(name) __attribute__((export_name(#name)))

namespace {
std::vector<int> input;
std::string result;
}  // namespace

extern "C" {

// The WebAssembly C++ library has no exceptions. A throw (a fault the tool
// would report, such as running out of memory) stops the call with a trap,
// which the page catches and reports for that pair.
void* __cxa_allocate_exception(std::size_t size) { return std::malloc(size); }
[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) { __builtin_trap(); }

PAGE_CORE_EXPORT(input_buffer) int* input_buffer(int n) {
  input.assign(2 * static_cast<std::size_t>(n), 0);
  return input.data();
}

PAGE_CORE_EXPORT(pair_steps) int pair_steps(int n, int improve) {
  morvel::scenario::search_level level = morvel::scenario::search_level::improved;
  if (improve != 1 && !morvel::scenario::search_level_of(improve, level)) return -1;
  // A page asks at one level only: its search is made once.
  static std::unique_ptr<morvel::scenario::level_search> search;
  if (!search || search->level() != level) search.reset(new morvel::scenario::level_search(level));
  const auto middle = input.begin() + n;
  const genom from(std::vector<int>(input.begin(), middle), 0, nullptr, 0);
  const genom to(std::vector<int>(middle, input.end()), 0, nullptr, 0);
  result.clear();
  const morvel::scenario::scenario_record& record = search->scenario(from, to);
  if (!morvel::outputs::append_pair_steps(result, from.getChromosom(), record)) return -1;
  return static_cast<int>(result.size());
}

PAGE_CORE_EXPORT(result_bytes) const char* result_bytes() { return result.data(); }

// The lower bound of the pair last given to pair_steps whose scenario at
// `improve` has `length` steps (as --lengths writes it at that level); -1
// for an unknown level. At four steps it says whether the four-step test
// proved five, which the page cannot tell by itself.
PAGE_CORE_EXPORT(pair_lower_bound) int pair_lower_bound(int n, int improve, int length) {
  morvel::scenario::search_level level = morvel::scenario::search_level::improved;
  if (improve != 1 && !morvel::scenario::search_level_of(improve, level)) return -1;
  const auto middle = input.begin() + n;
  const genom from(std::vector<int>(input.begin(), middle), 0, nullptr, 0);
  const genom to(std::vector<int>(middle, input.end()), 0, nullptr, 0);
  return static_cast<int>(
      morvel::scenario::lower_bound_at(level, from, to, static_cast<unsigned int>(length)));
}

}  // extern "C"
