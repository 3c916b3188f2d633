// The form in which the NEON kernels compute the table terms
// (yuv_rows_neon_terms.h): the constants found for every colour set give
// every one of the 256 entries of every term of its tables, and terms
// outside the form are refused. Plain C++: runs on every architecture.
#include <gtest/gtest.h>

#include <cstdint>

#include "converter_frame.h"
#include "converter_test_util.h"
#include "yuv_rows_neon_terms.h"

namespace {

// One term as the kernels compute it, sign included.
int neon_term(const NeonTerm &t, int sign, int sample, int offset)
{
    return sign * neon_term_magnitude(t, sample - offset);
}

TEST(NeonTerms, EveryColourSetHasConstantsThatGiveEveryTableEntry)
{
    convtest::init_tables();
    for (int id = 0; id < COLOUR_SET_COUNT; id++) {
        const YuvColourSet *s = yuv_colour_set(id);
        ASSERT_NE(s, nullptr);
        SCOPED_TRACE(s->name);
        // Without them the NEON kernels would leave the set to the plain ones.
        ASSERT_EQ(s->neon_exact, 1);
        const NeonCoefficients &k = s->neon;
        const int offset = k.luma[2];
        EXPECT_EQ(offset, s->y_table[0] == 0 ? 0 : 16);
        NeonTerm luma = {k.luma[0], k.luma[1]};
        auto term = [&](int lane) { return NeonTerm{k.whole[lane], k.frac[lane]}; };
        for (int e = 0; e < 256; e++) {
            SCOPED_TRACE(e);
            ASSERT_EQ(neon_term(luma, 1, e, offset), s->y_table[e]);
            ASSERT_EQ(neon_term(term(NEON_RED_V), 1, e, 128), (int16_t)(s->v_table[e] & 0xffff));
            ASSERT_EQ(neon_term(term(NEON_GREEN_U), -1, e, 128), (int32_t)s->u_table[e] >> 16);
            ASSERT_EQ(neon_term(term(NEON_GREEN_V), -1, e, 128), (int32_t)s->v_table[e] >> 16);
            ASSERT_EQ(neon_term(term(NEON_BLUE_U), 1, e, 128), (int16_t)(s->u_table[e] & 0xffff));
        }
    }
}

// trunc((sample - offset) * coefficient * 16) in double, the tables' rule.
int fixed_term(int sample, int offset, double coefficient)
{
    return (int)(((double)(sample - offset) * coefficient) * 16.0);
}

// Terms that no 16-bit lane form can give are refused, so that the kernels
// leave such a set to the plain ones rather than convert it wrongly.
TEST(NeonTerms, TermsOutsideTheFormAreRefused)
{
    NeonTerm t = {0, 0};
    // Not linear: one entry off by one.
    EXPECT_EQ(neon_term_solve([](int i) { return fixed_term(i, 128, 1.596) + (i == 77); }, 128,
                              1, &t),
              0);
    // Too large for a luma term minus two chroma terms in 16 bits.
    EXPECT_EQ(neon_term_solve([](int i) { return fixed_term(i, 0, 40.0); }, 0, 1, &t), 0);
    // The rule itself is found, whole products (full-range luma) included.
    EXPECT_EQ(neon_term_solve([](int i) { return fixed_term(i, 0, 1.0); }, 0, 1, &t), 1);
    EXPECT_EQ(t.whole, 16);
}

}  // namespace
