#include "large_blocks.h"

#include <sys/mman.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

/* From this size on a block gets pages of its own: above a 320x240 picture
 * in 32-bit pixels, so players of small video stay on the heap. */
constexpr size_t kPageBlockMin = 512 * 1024;

/* The header in front of every block: keeps the caller's pointer 64-byte
 * aligned (the converter's vector stores) and says how to free it. */
struct alignas(64) BlockHeader {
    size_t mapped_bytes; /* whole mapping, header included; 0 = heap block */
    void *heap_base;     /* the pointer malloc returned, for heap blocks */
};
static_assert(sizeof(BlockHeader) == 64, "header keeps 64-byte alignment");

} // namespace

void *large_block_alloc(size_t size, bool zero)
{
    if (size > SIZE_MAX - sizeof(BlockHeader) - 64)
        return nullptr;
    const size_t total = size + sizeof(BlockHeader);
    if (size >= kPageBlockMin) {
        /* Fresh anonymous pages are zero already. */
        void *map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        auto *header = static_cast<BlockHeader *>(map);
        header->mapped_bytes = total;
        header->heap_base = nullptr;
        return header + 1;
    }
    void *base = std::malloc(total + 63);
    if (base == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + 63) & ~static_cast<uintptr_t>(63);
    auto *header = reinterpret_cast<BlockHeader *>(aligned);
    header->mapped_bytes = 0;
    header->heap_base = base;
    if (zero)
        std::memset(header + 1, 0, size);
    return header + 1;
}

void large_block_free(void *block)
{
    if (block == nullptr)
        return;
    auto *header = static_cast<BlockHeader *>(block) - 1;
    if (header->mapped_bytes != 0)
        munmap(header, header->mapped_bytes);
    else
        std::free(header->heap_base);
}
