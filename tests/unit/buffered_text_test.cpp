// Counting the bytes of one line past 2 GiB: a JSON line of two genomes of
// millions of genes can be that long. The put area is a reserved stretch of
// address space that is never touched, so the test holds none of the bytes
// it counts.
#include "outputs/buffered_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <ostream>

using namespace morvel::outputs;

namespace {

constexpr std::size_t gib = std::size_t{1} << 30;

// A put area of `size` bytes of address space, reserved but never written.
class reserved_area : public fillable_streambuf {
 public:
  explicit reserved_area(std::size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      base_ = static_cast<char*>(p);
      setp(base_, base_ + size);
    }
  }
  ~reserved_area() override {
    if (base_ != nullptr) ::munmap(base_, size_);
  }
  bool reserved() const { return base_ != nullptr; }
  std::size_t held() const { return static_cast<std::size_t>(pptr() - pbase()); }

 protected:
  char* make_room(std::size_t) override {
    ADD_FAILURE() << "the area is large enough: no room should be made";
    return pptr();
  }

 private:
  std::size_t size_;
  char* base_ = nullptr;
};

// Lines whose lengths straddle the limits of an int, taken one after another
// into the same area: every count must add up exactly.
TEST(FillableStreambuf, CountsLinesPastTwoGiB) {
  const std::size_t lines[] = {std::size_t{INT32_MAX},      1, 2 * gib + 3, std::size_t{UINT32_MAX},
                               std::size_t{UINT32_MAX} + 2, 5};
  std::size_t total = 0;
  for (const std::size_t n : lines) total += n;
  reserved_area area(total);
  ASSERT_TRUE(area.reserved()) << "cannot reserve the address space";
  std::size_t expected = 0;
  for (const std::size_t n : lines) {
    char* p = area.room(n);
    area.used(p + n);
    expected += n;
    ASSERT_EQ(area.held(), expected) << "after a line of " << n << " bytes";
  }
}

// The same through buffered_text, the road of the table and JSON writers.
TEST(BufferedText, CountsALineOfThreeGiBInPlace) {
  const std::size_t n = 3 * gib + 7;
  reserved_area area(n + 1);
  ASSERT_TRUE(area.reserved()) << "cannot reserve the address space";
  std::ostream out(&area);
  buffered_text text(out);
  char* p = text.room(n);
  text.used(p + n);
  EXPECT_EQ(area.held(), n);
  EXPECT_TRUE(text.good());
}

}  // namespace
