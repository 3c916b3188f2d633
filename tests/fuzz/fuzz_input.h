// Reads typed values off the front of a fuzz input. Once the bytes run out
// every value is the smallest allowed, so any input is a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_; }

    // A value in [lo, hi], from as few bytes as the range needs.
    int64_t number(int64_t lo, int64_t hi)
    {
        uint64_t range = (uint64_t)hi - (uint64_t)lo;
        uint64_t value = 0;
        for (int shift = 0; shift < 64 && (range >> shift) != 0 && size_ > 0; shift += 8) {
            value |= (uint64_t)data_[0] << shift;
            data_++;
            size_--;
        }
        if (range != UINT64_MAX)
            value %= range + 1;
        return (int64_t)((uint64_t)lo + value);
    }

    int32_t any_int32() { return (int32_t)number(INT32_MIN, INT32_MAX); }
    bool flag() { return number(0, 1) != 0; }

    // Copies up to n bytes into dst and returns how many there were.
    size_t bytes(uint8_t *dst, size_t n)
    {
        size_t k = n < size_ ? n : size_;
        if (k > 0)
            memcpy(dst, data_, k);
        data_ += k;
        size_ -= k;
        return k;
    }

    // The next bytes as a string of at most n characters.
    size_t text(char *dst, size_t n) { return bytes((uint8_t *)dst, n); }

private:
    const uint8_t *data_;
    size_t size_;
};
