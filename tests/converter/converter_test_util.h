// Small helpers shared by the converter tests.
#ifndef TESSEL_TEST_CONVERTER_UTIL_H
#define TESSEL_TEST_CONVERTER_UTIL_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "converter.h"
#include "converter_frame.h"
#include "yuv_reference.h"
#include "yuv_rows.h"

namespace convtest {

// Builds the tables once per process and restores the fastest kernels.
inline void init_tables()
{
    static bool done = false;
    if (!done) {
        init_converter_tables();
        done = true;
    }
}

using ConverterPtr = std::unique_ptr<Converter, void (*)(Converter *)>;

// A converter sized for frames of any size (odd ones too), as the engine
// sets one up.
inline ConverterPtr make_any_size_converter(int ipf, int opf, int width, int height)
{
    init_tables();
    ConverterPtr c(create_converter(ipf, opf), destroy_converter);
    resize_converter_any_size(c.get(), width, height);
    return c;
}

// Every kernel set this build and CPU have; the plain one first.
inline std::vector<const YuvRowKernels *> kernel_sets()
{
    const YuvRowKernels *sets[8];
    int n = yuv_kernels_for_cpu(sets, 8);
    return std::vector<const YuvRowKernels *>(sets, sets + n);
}

// Makes a kernel set active for the lifetime of the object.
class KernelScope {
public:
    explicit KernelScope(const YuvRowKernels *set) : previous_(yuv_kernels_active())
    {
        yuv_kernels_select(set->name);
    }
    ~KernelScope() { yuv_kernels_select(previous_->name); }

private:
    const YuvRowKernels *previous_;
};

inline const char *code_name(int code)
{
    switch (code) {
    case INT_SRGB: return "INT_SRGB";
    case BYTE_RGB: return "BYTE_RGB";
    case YV12: return "YV12";
    case I420: return "I420";
    case NV12: return "NV12";
    case NV21: return "NV21";
    case Y42B: return "Y42B";
    case Y444: return "Y444";
    case YUY2: return "YUY2";
    case UYVY: return "UYVY";
    case GRAY8: return "GRAY8";
    case RGB32: return "RGB32";
    case RGB24: return "RGB24";
    case I420_10LE: return "I420_10LE";
    case P010_10LE: return "P010_10LE";
    default: return "?";
    }
}

// Reads pixel x of row r of a converted store as (r, g, b).
inline yuvref::Rgb output_pixel(const Converter *c, int row, int x)
{
    const uint8_t *p = c->pixels + (size_t)row * c->pixels_stride;
    if (c->opf == INT_SRGB) {
        uint32_t word;
        std::memcpy(&word, p + 4 * x, 4);
        return {(uint8_t)(word >> 16), (uint8_t)(word >> 8), (uint8_t)word};
    }
    return {p[3 * x], p[3 * x + 1], p[3 * x + 2]};
}

inline uint8_t output_alpha(const Converter *c, int row, int x)
{
    uint32_t word;
    std::memcpy(&word, c->pixels + (size_t)row * c->pixels_stride + 4 * x, 4);
    return (uint8_t)(word >> 24);
}

}  // namespace convtest

#endif
