// Picture-sized blocks come from pages of their own, smaller ones from the
// heap; either way the caller gets an aligned block it can fill entirely,
// zeroed when asked, and a picture-sized block's pages leave the process on
// free.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "large_blocks.h"

namespace {

/* Whether addr lies in one of this process's mappings (read from
 * /proc/self/maps, which qemu-user also gives for the emulated process). */
bool mapped(const void *addr)
{
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return true;
    const auto at = reinterpret_cast<uintptr_t>(addr);
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, end = 0;
        found = std::sscanf(line, "%llx-%llx", &start, &end) == 2 && at >= start && at < end;
    }
    std::fclose(maps);
    return found;
}

TEST(LargeBlocks, AlignedWritableAndZeroedAcrossTheHeapAndPageSizes)
{
    const size_t sizes[] = {0, 1, 63, 64, 512 * 1024 - 1, 512 * 1024, 1920u * 1080u * 4u + 3u};
    for (size_t size : sizes) {
        for (bool zero : {true, false}) {
            SCOPED_TRACE("size " + std::to_string(size) + (zero ? " zeroed" : ""));
            auto *block = static_cast<unsigned char *>(large_block_alloc(size, zero));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
            if (zero) {
                size_t nonzero = 0;
                for (size_t i = 0; i < size; i++)
                    nonzero += block[i] != 0;
                EXPECT_EQ(nonzero, 0u);
            }
            std::memset(block, 0xA5, size);
            large_block_free(block);
            // A picture-sized block had pages of its own: they are gone.
            if (size >= 512 * 1024) {
                EXPECT_FALSE(mapped(block));
            }
        }
    }
    large_block_free(nullptr);
}

TEST(LargeBlocks, ImpossibleSizeIsRefused)
{
    EXPECT_EQ(large_block_alloc(SIZE_MAX, false), nullptr);
    EXPECT_EQ(large_block_alloc(SIZE_MAX - 32, true), nullptr);
}

} // namespace
