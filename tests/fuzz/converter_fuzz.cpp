// Fuzz target: the converter with any codes and sizes (overflowing products
// included). Half the inputs go through the exported operations
// (resize_converter with even sizes, convert_image with a frame of exactly
// the expected size); the other half through the path stream frames take
// (resize_converter_any_size, convert_planar_frame) with any layout, colour
// set and buffer size. Frames sit in heap blocks of exactly their size, so
// that AddressSanitizer catches a read beyond them. Every RGB conversion is
// made again with the plain kernels: the active kernel set must give the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter.h"
#include "converter_frame.h"
#include "fuzz_input.h"
#include "tessel_log.h"
#include "yuv_rows.h"

namespace {

// Sizes with small sides are the ones that are converted, so most inputs
// pick them; the rest take any 32-bit value.
int32_t consume_side(FuzzInput &in)
{
    int32_t side = in.flag() ? (int32_t)in.number(-4, 96) : in.any_int32();
    return side & ~1; // odd sides break resize_converter's contract
}

// Any side, odd ones included; mostly small.
int32_t consume_any_side(FuzzInput &in)
{
    return in.flag() ? (int32_t)in.number(-2, 97) : in.any_int32();
}

// A byte offset or stride near the one given, or anything at all.
gsize near(FuzzInput &in, gsize value)
{
    switch (in.number(0, 3)) {
    case 0:
        return value;
    case 1:
        return value + (gsize)in.number(-8, 8);
    case 2:
        return (gsize)in.number(0, 1 << 16);
    default:
        return (gsize)in.number(INT64_MIN, INT64_MAX);
    }
}

// Bounds that keep one run short; larger stores are sized but not converted.
const int32_t max_frame_bytes = 1 << 20;
const int32_t max_store_bytes = 4 << 20;

void check(bool condition)
{
    if (!condition)
        abort();
}

// A heap block of exactly size bytes: the input's bytes, then grey.
uint8_t *frame_block(FuzzInput &in, size_t size)
{
    uint8_t *frame = (uint8_t *)malloc(size + (size == 0));
    size_t given = in.bytes(frame, size);
    memset(frame + given, 0x80, size - given);
    return frame;
}

// The store after the same conversion with the plain kernels must hold the
// same bytes as fast, the store after the conversion with the chosen set.
void expect_plain_kernels_agree(Converter *c, const std::vector<uint8_t> &fast,
                                void *(*convert_again)(Converter *, void *), void *arg)
{
    yuv_kernels_select("c");
    check(convert_again(c, arg) == c->pixels);
    check(memcmp(fast.data(), c->pixels, (size_t)c->pixels_size) == 0);
}

void convert_once(Converter *c, FuzzInput &in, const YuvRowKernels *kernels)
{
    if (c->pixels == nullptr || c->expected_size < 0 || c->expected_size > max_frame_bytes ||
        c->pixels_size > max_store_bytes)
        return;
    uint8_t *frame = frame_block(in, (size_t)c->expected_size);

    yuv_kernels_select(kernels->name);
    void *out = convert_image(c, frame, c->expected_size);
    check(out == (c->convert_func != nullptr ? c->pixels : nullptr));
    if (c->convert_func != nullptr && c->ipf != c->opf && strcmp(kernels->name, "c") != 0) {
        std::vector<uint8_t> fast(c->pixels, c->pixels + c->pixels_size);
        expect_plain_kernels_agree(
            c, fast, [](Converter *c, void *frame) { return convert_image(c, frame, c->expected_size); },
            frame);
    }
    free(frame);
}

struct PlanarCall {
    PlanarFrameLayout layout;
    int colours;
    const uint8_t *image;
    gsize size;
};

void convert_planar_once(Converter *c, FuzzInput &in, const YuvRowKernels *kernels)
{
    PlanarCall call;
    PlanarFrameLayout natural = {};
    if (!planar_frame_default_layout(c->ipf, c->width, c->height, &natural))
        natural = {c->width, c->height, {0, 0, 0}, {0, 0, 0}};
    call.layout.width = in.flag() ? c->width : consume_any_side(in);
    call.layout.height = in.flag() ? c->height : consume_any_side(in);
    for (int p = 0; p < 3; p++) {
        call.layout.offset[p] = near(in, natural.offset[p]);
        call.layout.stride[p] = near(in, natural.stride[p]);
    }
    call.colours = (int)in.number(-1, COLOUR_SET_COUNT);
    // The default layout's frame size.
    gsize natural_size = c->expected_size > 0 ? (gsize)c->expected_size : 0;
    gsize size = near(in, natural_size);
    if (size > (gsize)max_frame_bytes || c->pixels_size > max_store_bytes)
        return;
    uint8_t *frame = frame_block(in, size);
    call.image = frame;
    call.size = size;

    yuv_kernels_select(kernels->name);
    void *out = convert_planar_frame(c, &call.layout, call.colours, call.image, call.size);
    check(out == nullptr || out == c->pixels);
    if (out != nullptr && strcmp(kernels->name, "c") != 0) {
        std::vector<uint8_t> fast(c->pixels, c->pixels + c->pixels_size);
        expect_plain_kernels_agree(
            c, fast,
            [](Converter *c, void *arg) {
                PlanarCall *call = (PlanarCall *)arg;
                return convert_planar_frame(c, &call->layout, call->colours, call->image, call->size);
            },
            &call);
    }
    free(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const YuvRowKernels *sets[8];
    static const int set_count = [] {
        current_msg_level = -1; // the log would only slow the runs down
        init_converter_tables();
        return yuv_kernels_for_cpu(sets, 8);
    }();

    FuzzInput in(data, size);
    const int ipf = (int)in.number(-1, RGB24 + 1);
    const int opf = (int)in.number(-1, RGB24 + 1);
    const YuvRowKernels *kernels = sets[in.number(0, set_count - 1)];
    Converter *c = create_converter(ipf, opf);
    check(c != nullptr);
    check(get_input_pixel_format(c) == ipf && get_output_pixel_format(c) == opf);
    const bool stream_path = in.flag();
    for (int round = 0; round < 2 && in.remaining() > 0; round++) {
        const int32_t width = stream_path ? consume_any_side(in) : consume_side(in);
        const int32_t height = stream_path ? consume_any_side(in) : consume_side(in);
        if (stream_path)
            check(resize_converter_any_size(c, width, height) == c->pixels_size);
        else
            check(resize_converter(c, width, height) == c->pixels_size);
        check(same_size(c, width, height) == 1);
        check(c->pixels == nullptr || (c->pixels_size > 0 && c->numpixels == width * height));
        if (stream_path)
            convert_planar_once(c, in, kernels);
        else
            convert_once(c, in, kernels);
        check(is_new_frame_ready(c) == 0);
    }
    destroy_converter(c);
    return 0;
}
