#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

// In a file of its own: seeing these next to their callers, GCC takes the
// replaced pair for a mismatched new and free.
namespace {
std::atomic<long> g_Allocations{0};
}

long HeapAllocations() {
    return g_Allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
