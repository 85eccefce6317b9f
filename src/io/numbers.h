// The number text of a run: the decoders of the numbers that structure and
// element files hold, and the encoders of the numbers a scene shows.
//
// Each fast form gives exactly the bytes (or the float) of its reference
// form; the proof is the check named beside it: bench/verify_numbers, run by
// scripts/test as the "numbers" tests (its check names in brackets), or the
// unit tests. Where <charconv> gives the same result faster than the
// reference it is used; where a hand-written form is faster still, that one
// (bench_micro, ns a number on the development machine):
//
//   form                    used                          reference        proof
//   "%d" of a field         scan_d: one loop, its         strtoll's low    test_decoders
//                           overflow rule a parameter     bits
//   serial, columns 7-11    scan_right_justified5 (3.5)   scan_d (4.9)     test_decoders
//   "%f", "%8.3f" layout    scan_coordinate_digits (6.2)  strtof (47)      [coordinates]
//   "%f", plain decimals    scan_plain_decimal            strtof           [decimals]
//   "%f", other forms       std::from_chars (15); strtof  strtof (45)      [general]
//                           for '+', hex, NaN payloads
//                           and values out of range
//   three coordinates       kernels().scan_coordinates:   get_float        [kernels]
//                           avx2 (3.9), portable (14)     (3 x 5)
//   "%g" of a float         put_g: three decimals, then   printf (125)     [put_g]
//                           the fixed form (2.8)          to_chars (47)
//   "%g" beyond 1e-4..1e6   std::to_chars, precision 6    printf (158)     test_decoders
//                           (42)
//   "%g" of a coordinate    put_decimal from its digits   printf           [kernels]
//
// A 32-bit value is widened to double before it is written, so the digits
// are those of the 32-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

// White space as the C library's isspace sees it in the "C" locale.
constexpr bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What "%d" does with a number too large for its field: `wrap` keeps its low
// bits (a 16-bit field reads 65536 as 0), `saturate` holds its magnitude at
// saturation_limit, far beyond every range a caller accepts.
enum class overflow { wrap, saturate };
constexpr std::int64_t saturation_limit = 1000000000000000LL;

// "%d" over [p, stop): white space, an optional sign, digits. `end` is where
// the digits stop; it is p when there is no number, and the value is then 0.
struct scanned_int {
    std::int64_t value;
    const char* end;
};
scanned_int scan_d(const char* p, const char* stop, overflow rule);

// "%d" into a 16-bit field: the low 16 bits of the number.
std::int16_t scan_int(const char* p, const char* stop);

// Decode the number at the start of a field of `width` (1 to 255) characters,
// as "%d" and "%f" would scan the field cut to its columns; the field ends early
// at a terminator. A field that holds no number reads as 0.
// get_int keeps the low 16 bits; get_float rounds correctly to a 32-bit float.
std::int16_t get_int(const char* field, std::int16_t width);
float get_float(const char* field, std::int16_t width);
// get_float over [field, stop): the coordinate layout first, then the general reader.
float field_float(const char* field, const char* stop);

// The usual layout of a five-column integer field, as PDB serial numbers
// stand: blanks, then at least one digit, to the last column. Reads 8 bytes
// at `field`; the 3 past the field change nothing. False for any other text,
// left to scan_int.
bool scan_right_justified5(const char* field, std::uint32_t* value);

// A coordinate as its columns gave it, in the layout "%8.3f" writes with a
// whole part below 1000: whole + thousandths / 1000, with the sign of its
// float, which is the float nearest to that (-0 for a negative zero).
struct coordinate_decimal {
    std::uint16_t whole;
    std::uint16_t thousandths;
};

// The float nearest to m / 1000, for m < 10^7: a coordinate of three decimals.
// A division would give it too (m and 1000 are exact floats), but its latency
// is most of a field's cost; the product in double, rounded to float, is the
// same float for every m of the range (bench/verify_numbers checks each).
inline float thousandths_to_float(std::uint32_t m) {
    return static_cast<float>(static_cast<double>(m) * 0.001);
}

// A float of the given magnitude, negative when asked: -0 for a zero.
float with_sign(float magnitude, bool negative);

// The layout "%8.3f" writes, as PDB coordinates stand, in the eight bytes at
// `field`: four columns of blanks, an optional minus and at least one digit,
// then a point and three digits. Its value is *thousandths / 1000.
bool scan_coordinate_digits(const char* field, std::uint32_t* thousandths, bool* negative);

// Writes `value` widened to double exactly as printf's "%g" does, without a
// terminator, and returns the end of the text: at most 13 characters, but
// the 16 bytes from `out` on may be written.
char* put_g(char* out, float value);

// The decimal whole + thousandths / 1000 (whole below 1000) as "%g" shows it;
// a minus first when negative, so -0 for a negative zero. Writes up to 9
// bytes.
char* put_decimal(char* out, std::uint32_t whole, std::uint32_t thousandths, bool negative);

// put_g of a coordinate; `decimal`, when given, is the decimal it was read
// from, and the text is made from it.
char* put_coordinate(char* out, float value, const coordinate_decimal* decimal);

// Copies a terminated text, without its terminator.
char* put_text(char* out, const char* text);
