#include "codecs/base64_blocks.hpp"

#include "codecs/base64_alphabet.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PELIKENT_BASE64_X86 1
#include <immintrin.h>
#endif

namespace pelikent::codecs::base64 {

std::size_t decode_groups_scalar(const unsigned char* in, std::size_t size, std::uint8_t* out) {
  const auto& t = group_tables;
  std::size_t i = 0;
  // In place: a group's four loads come before its three stores, which end
  // at 3i/4 + 3 <= i + 4.
  for (; i + 4 <= size; i += 4, out += 3) {
    const std::uint32_t v = t[0][in[i]] | t[1][in[i + 1]] | t[2][in[i + 2]] | t[3][in[i + 3]];
    if (v & group_invalid) break;
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
  }
  return i;
}

#ifdef PELIKENT_BASE64_X86
namespace {

// Four 6-bit values per 32-bit lane, first symbol in the lowest byte, become
// one 24-bit number: maddubs joins pairs (a*64 + b), madd joins the halves.
// Its three bytes, highest first, are the decoded bytes.
constexpr int pair_weights = 0x01400140;
constexpr int half_weights = 0x00011000;

__attribute__((target("ssse3"))) bool values_ssse3(__m128i in, __m128i& values) {
  const __m128i lo_lut = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_classes.lo.data()));
  const __m128i hi_lut = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_classes.hi.data()));
  const __m128i offsets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value_offsets.data()));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i hi = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
  const __m128i lo = _mm_and_si128(in, nibble);
  const __m128i classes = _mm_and_si128(_mm_shuffle_epi8(lo_lut, lo), _mm_shuffle_epi8(hi_lut, hi));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())) != 0xFFFF) return false;
  const __m128i slash = _mm_cmpeq_epi8(in, _mm_set1_epi8('/'));
  values = _mm_add_epi8(in, _mm_shuffle_epi8(offsets, _mm_add_epi8(hi, slash)));
  return true;
}

__attribute__((target("ssse3"))) __m128i pack_ssse3(__m128i values) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i joined =
      _mm_madd_epi16(_mm_maddubs_epi16(values, _mm_set1_epi32(pair_weights)), _mm_set1_epi32(half_weights));
  return _mm_shuffle_epi8(joined, order);
}

__attribute__((target("ssse3"))) std::size_t decode_ssse3(const unsigned char* in, std::size_t size,
                                                          std::uint8_t* out) {
  std::size_t i = 0;
  // Two blocks per round; a store writes 16 bytes for 12 decoded ones, so
  // leave room for the last one's overhang. In place: both loads, of
  // [i, i + 32), come before the stores, which end at 3i/4 + 12 + 16 <= i + 32,
  // the round's consumed end.
  for (; size - i >= 48; i += 32, out += 24) {
    __m128i a, b;
    if (!values_ssse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), a)) break;
    if (!values_ssse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16)), b)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pack_ssse3(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), pack_ssse3(b));
  }
  return i + decode_groups_scalar(in + i, size - i, out);
}

__attribute__((target("avx2"))) bool values_avx2(__m256i in, __m256i& values) {
  const __m256i lo_lut =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_classes.lo.data())));
  const __m256i hi_lut =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_classes.hi.data())));
  const __m256i offsets =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value_offsets.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
  const __m256i lo = _mm256_and_si256(in, nibble);
  const __m256i lo_classes = _mm256_shuffle_epi8(lo_lut, lo);
  const __m256i hi_classes = _mm256_shuffle_epi8(hi_lut, hi);
  if (!_mm256_testz_si256(lo_classes, hi_classes)) return false;
  const __m256i slash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
  values = _mm256_add_epi8(in, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(hi, slash)));
  return true;
}

__attribute__((target("avx2"))) __m256i pack_avx2(__m256i values) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i joined =
      _mm256_madd_epi16(_mm256_maddubs_epi16(values, _mm256_set1_epi32(pair_weights)), _mm256_set1_epi32(half_weights));
  // 12 bytes per 128-bit lane; bring both lanes' bytes together.
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(joined, order), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

__attribute__((target("avx2"))) std::size_t decode_avx2(const unsigned char* in, std::size_t size, std::uint8_t* out) {
  std::size_t i = 0;
  // Two blocks per round; each store writes 32 bytes for 24 decoded ones,
  // so leave room for the last one's overhang. In place: both loads, of
  // [i, i + 64), come before the stores, which end at 3i/4 + 24 + 32 <= i + 64.
  for (; size - i >= 96; i += 64, out += 48) {
    __m256i a, b;
    if (!values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), a)) break;
    if (!values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32)), b)) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pack_avx2(a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), pack_avx2(b));
  }
  // In place: the store after the load of [i, i + 32) ends at 3i/4 + 32 <= i + 32.
  for (; size - i >= 48; i += 32, out += 24) {
    __m256i a;
    if (!values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), a)) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pack_avx2(a));
  }
  return i + decode_groups_scalar(in + i, size - i, out);
}

// With byte permutes the whole 7-bit range is one table lookup; bytes with
// the top bit set are caught by the same sign-bit test.
constexpr std::array<std::uint8_t, 128> ascii_values = [] {
  std::array<std::uint8_t, 128> table{};
  for (unsigned byte = 0; byte < 128; ++byte)
    table[byte] = symbol_values[byte] == not_a_symbol ? 0x80 : symbol_values[byte];
  return table;
}();

constexpr std::array<std::uint8_t, 64> avx512_order = [] {
  std::array<std::uint8_t, 64> order{};
  for (unsigned k = 0; k < 16; ++k) {
    order[3 * k] = static_cast<std::uint8_t>(4 * k + 2);
    order[3 * k + 1] = static_cast<std::uint8_t>(4 * k + 1);
    order[3 * k + 2] = static_cast<std::uint8_t>(4 * k);
  }
  return order;
}();

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t decode_avx512(const unsigned char* in,
                                                                                 std::size_t size, std::uint8_t* out) {
  const __m512i table_lo = _mm512_loadu_si512(ascii_values.data());
  const __m512i table_hi = _mm512_loadu_si512(ascii_values.data() + 64);
  const __m512i order = _mm512_loadu_si512(avx512_order.data());
  const __m512i pairs = _mm512_set1_epi32(pair_weights);
  const __m512i halves = _mm512_set1_epi32(half_weights);
  std::size_t i = 0;
  // A store writes 64 bytes for 48 decoded ones. In place: it follows the
  // load of [i, i + 64) and ends at 3i/4 + 64 <= i + 64.
  for (; size - i >= 96; i += 64, out += 48) {
    const __m512i bytes = _mm512_loadu_si512(in + i);
    const __m512i values = _mm512_permutex2var_epi8(table_lo, bytes, table_hi);
    if (_mm512_movepi8_mask(_mm512_or_si512(values, bytes)) != 0) break;
    const __m512i joined = _mm512_madd_epi16(_mm512_maddubs_epi16(values, pairs), halves);
    _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, joined));
  }
  // out (at 3i/4) still trails in + i, as the AVX2 decoder may have it.
  return i + decode_avx2(in + i, size - i, out);
}

}  // namespace
#endif

std::size_t available_block_decoders(NamedBlockDecoder (&into)[4]) {
  std::size_t count = 0;
  into[count++] = {"scalar", decode_groups_scalar};
#ifdef PELIKENT_BASE64_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) into[count++] = {"ssse3", decode_ssse3};
  if (__builtin_cpu_supports("avx2")) into[count++] = {"avx2", decode_avx2};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    into[count++] = {"avx512vbmi", decode_avx512};
#endif
  return count;
}

BlockDecoder fastest_block_decoder() {
  static const BlockDecoder chosen = [] {
    NamedBlockDecoder decoders[4];
    return decoders[available_block_decoders(decoders) - 1].decode;
  }();
  return chosen;
}

}  // namespace pelikent::codecs::base64
