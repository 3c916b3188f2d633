// Converts one generated frame n times with the named kernel set, for
// instruction counting under an emulator (scripts/bench-armhf.sh): the
// counts of a run with n conversions and of one with none differ by n
// conversions exactly, start-up and the frame's making cancel out.
//
//   convert_count KERNELS I420|YV12|NV12|NV21 INT_SRGB|BYTE_RGB WIDTH HEIGHT N
//
// Exits 2 on bad arguments, 3 when the kernel set is not available on this
// CPU, 1 when a conversion fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter.h"
#include "yuv_rows.h"

namespace {

int code_of(const char *name)
{
    if (std::strcmp(name, "I420") == 0)
        return I420;
    if (std::strcmp(name, "YV12") == 0)
        return YV12;
    if (std::strcmp(name, "NV12") == 0)
        return NV12;
    if (std::strcmp(name, "NV21") == 0)
        return NV21;
    if (std::strcmp(name, "INT_SRGB") == 0)
        return INT_SRGB;
    if (std::strcmp(name, "BYTE_RGB") == 0)
        return BYTE_RGB;
    return -1;
}

// Gradients with some noise in the converter's plane layout, so that no
// branch of any kernel sees only one kind of value.
void fill_frame(std::vector<uint8_t> &frame, const Converter *c)
{
    int w = c->width, h = c->height;
    bool pairs = c->ipf == NV12 || c->ipf == NV21;
    int luma_stride = (w + 3) & ~3, chroma_stride = pairs ? luma_stride : (w / 2 + 3) & ~3;
    int chroma_step = pairs ? 2 : 1;
    uint32_t noise = 12345;
    auto next = [&noise]() { return (noise = noise * 1103515245u + 12345u) >> 24; };
    for (int r = 0; r < h; r++)
        for (int x = 0; x < w; x++)
            frame[(size_t)r * luma_stride + x] = (uint8_t)(x * 255 / w ^ (next() & 15));
    for (int r = 0; r < h / 2; r++)
        for (int x = 0; x < w / 2; x++) {
            size_t at = (size_t)r * chroma_stride + (size_t)x * chroma_step;
            frame[(size_t)c->u_offset + at] = (uint8_t)(r * 255 / (h / 2));
            frame[(size_t)c->v_offset + at] = (uint8_t)(x * 255 / (w / 2) ^ (next() & 7));
        }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s KERNELS I420|YV12|NV12|NV21 INT_SRGB|BYTE_RGB WIDTH HEIGHT N\n",
                     argv[0]);
        return 2;
    }
    int ipf = code_of(argv[2]), opf = code_of(argv[3]);
    int width = std::atoi(argv[4]), height = std::atoi(argv[5]), n = std::atoi(argv[6]);
    if (ipf < YV12 || (opf != INT_SRGB && opf != BYTE_RGB) || width < 2 ||
        height < 2 || width % 2 || height % 2 || n < 0) {
        std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }
    init_converter_tables();
    if (!yuv_kernels_select(argv[1])) {
        std::fprintf(stderr, "%s: kernel set %s not available on this CPU\n", argv[0], argv[1]);
        return 3;
    }
    Converter *c = create_converter(ipf, opf);
    resize_converter(c, width, height);
    if (c->pixels == nullptr) {
        std::fprintf(stderr, "%s: no pixel store\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> frame((size_t)c->expected_size);
    fill_frame(frame, c);
    for (int i = 0; i < n; i++) {
        if (convert_image(c, frame.data(), c->expected_size) != c->pixels)
            return 1;
    }
    destroy_converter(c);
    return 0;
}
