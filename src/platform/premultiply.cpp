#include "platform/premultiply.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PRANK_AVX2 1
#endif

namespace platform {

namespace {

// Said not to overlap, the rows go through the compiler's vectors, four pixels at a time on
// any x86-64.
void copy_rows(std::uint32_t* __restrict out, const std::uint32_t* __restrict source, int count,
               std::uint8_t opacity, std::uint32_t add) {
    for (int x = 0; x < count; ++x) out[x] = premultiplied(source[x], opacity) + add;
}

void compose_rows(std::uint32_t* __restrict out, const std::uint32_t* __restrict source,
                  const std::uint32_t* __restrict under, int count, std::uint8_t opacity) {
    const std::uint32_t rest = 255u - opacity;
    for (int x = 0; x < count; ++x)
        out[x] = premultiplied(source[x], opacity) + premultiplied(under[x], rest);
}

#ifdef PRANK_AVX2
// Eight pixels at a time, in the 16-bit multiplies that the compiler cannot tell the 32-bit
// ones may be: (t * 257) >> 16 with t = channel * opacity + 128 is premultiplied's rounding.
// Four pixels at a time, the multiplies, not the memory, set the pace of a frame. The rows are
// read a kilobyte ahead: with the multiplies between them, fewer loads wait on memory at once
// than in a memcpy, and without, the program spent some 30 % more CPU a frame.
__attribute__((target("avx2"))) inline __m256i scaled16(__m256i channels, __m256i opacity) {
    return _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_mullo_epi16(channels, opacity), _mm256_set1_epi16(128)),
        _mm256_set1_epi16(257));
}

// Without the alpha.
__attribute__((target("avx2"))) inline __m256i premultiplied8(__m256i rgb, __m256i opacity) {
    const __m256i red_blue = scaled16(_mm256_and_si256(rgb, _mm256_set1_epi16(0xff)), opacity);
    const __m256i green =
        scaled16(_mm256_and_si256(_mm256_srli_epi16(rgb, 8), _mm256_set1_epi32(0xff)), opacity);
    return _mm256_or_si256(red_blue, _mm256_slli_epi16(green, 8));
}

__attribute__((target("avx2"))) void copy_rows_avx2(std::uint32_t* out,
                                                    const std::uint32_t* source, int count,
                                                    std::uint8_t opacity, std::uint32_t add) {
    const __m256i scale = _mm256_set1_epi16(opacity);
    const __m256i alpha = _mm256_set1_epi32(int(std::uint32_t{opacity} << 24));
    const __m256i plus = _mm256_set1_epi32(int(add));
    int at = 0;
    for (; at + 8 <= count; at += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(source + at) + 1024, _MM_HINT_T0);
        const __m256i rgb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_add_epi32(_mm256_or_si256(premultiplied8(rgb, scale), alpha),
                                             plus));
    }
    copy_rows(out + at, source + at, count - at, opacity, add);
}

__attribute__((target("avx2"))) void compose_rows_avx2(std::uint32_t* out,
                                                       const std::uint32_t* source,
                                                       const std::uint32_t* under, int count,
                                                       std::uint8_t opacity) {
    const __m256i scale = _mm256_set1_epi16(opacity);
    const __m256i rest = _mm256_set1_epi16(std::int16_t(255 - opacity));
    // The two parts' alphas add up to 255.
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int at = 0;
    for (; at + 8 <= count; at += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(source + at) + 1024, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(under + at) + 1024, _MM_HINT_T0);
        const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + at));
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + at));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + at),
            _mm256_or_si256(_mm256_add_epi32(premultiplied8(top, scale),
                                             premultiplied8(below, rest)),
                            alpha));
    }
    compose_rows(out + at, source + at, under + at, count - at, opacity);
}

bool has_avx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

}  // namespace

void copy_premultiplied(std::uint32_t* out, const std::uint32_t* source, int count,
                        std::uint8_t opacity, std::uint32_t add) {
#ifdef PRANK_AVX2
    if (has_avx2()) return copy_rows_avx2(out, source, count, opacity, add);
#endif
    copy_rows(out, source, count, opacity, add);
}

void compose_premultiplied(std::uint32_t* out, const std::uint32_t* source,
                           const std::uint32_t* under, int count, std::uint8_t opacity) {
#ifdef PRANK_AVX2
    if (has_avx2()) return compose_rows_avx2(out, source, under, count, opacity);
#endif
    compose_rows(out, source, under, count, opacity);
}

}  // namespace platform
