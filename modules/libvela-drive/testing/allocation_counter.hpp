#pragma once

// Counts heap allocations, for tests that check a code path allocates nothing.
//
// Include this header in exactly one source file of a test executable: it
// replaces the global operator new. Then:
//
//   libvela::testing::AllocationCounter counter;
//   codeUnderTest();
//   EXPECT_EQ(counter.allocations(), 0u);

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace libvela::testing {

inline std::atomic<std::size_t> g_allocation_count{0};

/// Allocations made since construction.
class AllocationCounter {
 public:
  AllocationCounter() : start_(g_allocation_count.load()) {}
  std::size_t allocations() const { return g_allocation_count.load() - start_; }

 private:
  std::size_t start_;
};

}  // namespace libvela::testing

// Kept out of line: inlined into a caller, GCC would pair the caller's
// `new` with the `free` inside and warn of a mismatched deallocation.
[[gnu::noinline]] void* operator new(std::size_t size) {
  libvela::testing::g_allocation_count.fetch_add(1);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
