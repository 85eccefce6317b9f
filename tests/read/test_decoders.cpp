// The column decoders, the record filter of structure lines, and the scene's number text.
#include "io/kernels.h"
#include "io/numbers.h"
#include "io/textio.h"
#include "read/pdb_reader.h"
#include "read/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string g_text(float v) {
    char out[32];
    char* end = put_g(out, v);
    return std::string(out, end);
}

std::string printf_g(float v) {
    char out[64];
    std::snprintf(out, sizeof out, "%g", static_cast<double>(v));
    return out;
}

float bits_to_float(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

TEST(GetInt, KeepsTheLow16Bits) {
    struct {
        const char* field;
        std::int16_t width;
        std::int16_t expected;
    } cases[] = {
        {"32767", 5, 32767},   // the largest 16-bit value stays
        {"32768", 5, -32768},  // one more wraps to the smallest
        {"65535", 5, -1},
        {"65536", 5, 0},       // 2^16 starts again from 0
        {"99999", 5, -31073},  // 99999 - 131072
        {"  -42", 5, -42},     // leading blanks skipped, sign kept
        {"+7   ", 5, 7},
        {"   12", 3, 0},       // the field is cut to its width first
        {"12345", 3, 123},
        {"4294967297", 10, 1}, // far beyond 32 bits: still the low 16 bits
        {"     ", 5, 0},       // no number reads as 0
        {"abc", 3, 0},
        {"-", 1, 0},
        {"- 5", 3, 0},
        {"\n", 4, 0},          // a line feed is white space; the line ends at its terminator
        {"1\0" "99", 4, 1},    // a terminator inside the field ends it
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_int(c.field, c.width), c.expected) << '"' << c.field << "\" width " << c.width;
}

TEST(GetFloat, ScansTheFieldCutToItsColumns) {
    struct {
        const char* field;
        std::int16_t width;
        float expected;
    } cases[] = {
        {"  11.104", 8, 11.104f},
        {"-100.000-100.000", 8, -100.0f}, // touching fields read apart
        {"  1.5e2 ", 8, 150.0f},          // exponent form
        {"0x10", 4, 16.0f},               // hexadecimal, as "%f" reads it
        {"+2.5", 4, 2.5f},
        {"   .5", 5, 0.5f},
        {"7.", 2, 7.0f},
        {"1.2.3", 5, 1.2f},
        {"        ", 8, 0.0f}, // no number reads as 0
        {"abc", 3, 0.0f},
        {"-", 1, 0.0f},
        {"1234567890", 4, 1234.0f},
        // Crystal coordinates far from the origin, to the field's limits.
        {"9999.999", 8, 9999.999f},
        {"-999.999", 8, -999.999f},
        {"-9999.99", 8, -9999.99f},
        {"10000.01", 8, 10000.01f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_float(c.field, c.width), c.expected) << '"' << c.field << '"';
    EXPECT_TRUE(std::signbit(get_float("  -0.000", 8))) << "negative zero keeps its sign";
    EXPECT_TRUE(std::isnan(get_float("     nan", 8)));
    EXPECT_EQ(get_float("    -inf", 8), -INFINITY);
    EXPECT_EQ(get_float("1e99", 4), INFINITY) << "too large for a float";
}

// Every float text of the PDB coordinate form, and random texts of other plain
// forms, must give what strtof gives: the correctly rounded value.
TEST(GetFloat, MatchesStrtofOnPlainDecimals) {
    std::mt19937 rng(12345);
    char text[32];
    for (int i = 0; i < 200000; ++i) {
        const int digits_before = static_cast<int>(rng() % 6);
        const int digits_after = static_cast<int>(rng() % 8);
        int n = 0;
        if (rng() % 2) text[n++] = '-';
        for (int d = 0; d < digits_before; ++d) text[n++] = static_cast<char>('0' + rng() % 10);
        if (digits_after > 0) text[n++] = '.';
        for (int d = 0; d < digits_after; ++d) text[n++] = static_cast<char>('0' + rng() % 10);
        text[n] = '\0';
        const float expected = std::strtof(text, nullptr);
        const float got = get_float(text, static_cast<std::int16_t>(n > 0 ? n : 1));
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << '"' << text << '"';
    }
}

TEST(PutG, WritesWhatPrintfWrites) {
    struct {
        float value;
        const char* expected;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {100.0f, "100"},
        {0.0001f, "0.0001"},   // the smallest fixed form
        {0.00001f, "1e-05"},   // below it, the exponent form
        {1e6f, "1e+06"},       // seven integer digits take the exponent form
        {999999.0f, "999999"},
        {1234567.0f, "1.23457e+06"},
        {1.5f, "1.5"},
        {-2.25f, "-2.25"},
        {11.104f, "11.104"},
        {111.225346f, "111.225"},
        {100000.5f, "100000"}, // an exact tie rounds to even
        {100001.5f, "100002"},
        {0.5f, "0.5"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(g_text(c.value), c.expected) << c.value;
    EXPECT_EQ(g_text(std::nanf("")), printf_g(std::nanf("")));
}

// printf itself is the independent reference: random bit patterns cover every
// magnitude, and a dense sweep covers the coordinate range.
TEST(PutG, MatchesPrintfOnRandomFloats) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 300000; ++i) {
        const float v = bits_to_float(static_cast<std::uint32_t>(rng()));
        ASSERT_EQ(g_text(v), printf_g(v)) << std::hexfloat << v;
    }
    for (float v = -100.0f; v <= 100.0f; v += 0.0007f) ASSERT_EQ(g_text(v), printf_g(v)) << v;
    // Coordinates of 1000 to 10000, then the camera's values, which reach
    // some 470000 for a molecule 20000 across.
    for (float v = 1000.0f; v <= 10000.0f; v += 0.0123f) ASSERT_EQ(g_text(-v), printf_g(-v)) << v;
    for (float v = 10000.0f; v <= 1000000.0f; v *= 1.0000037f) ASSERT_EQ(g_text(v), printf_g(v)) << v;
}

// Whole parts of 1000 and more are left to the field decoder, which reads
// them as strtof does; the scene then writes the float as "%g" does.
TEST(ScanCoordinates, LeavesWholePartsFrom1000ToTheFieldDecoder) {
    for (const char* field : {"1000.000", "9999.999", "-999.999", "   0.000"}) {
        for (int at = 0; at < 3; ++at) {
            char fields[64];
            std::memset(fields, ' ', sizeof fields);
            for (int i = 0; i < 3; ++i) std::memcpy(fields + 8 * i, i == at ? field : "   1.500", 8);
            coordinate_decimal decimals[3];
            float xyz[3];
            const bool below_1000 = field[0] != '1' && field[0] != '9';
            const kernel_list sets = runnable_kernels();
            for (std::size_t k = 0; k < sets.count; ++k)
                EXPECT_EQ(sets.sets[k]->scan_coordinates(fields, decimals, xyz), below_1000)
                    << field << " in field " << at << ", " << sets.sets[k]->name;
        }
        const float value = get_float(field, 8);
        EXPECT_EQ(value, std::strtof(field, nullptr)) << field;
        char text[32];
        *put_coordinate(text, value, nullptr) = '\0';
        EXPECT_EQ(std::string(text), printf_g(value)) << field;
    }
}

namespace {

// Whether an ATOM record after `model_line` is read when the run reads only
// model `wanted`.
bool atom_read_after(const std::string& model_line, std::int32_t wanted) {
    const record_filter filter{false, false, wanted};
    text_stream* none = ts_open("/dev/null", "r");
    pdb_lines lines(*none, filter);
    lines.set_line(model_line.data(), model_line.size());
    const bool model_line_read = lines.wanted();
    const std::string atom = "ATOM      1  C   ALA A   1       1.500   2.000   3.000\n";
    lines.set_line(atom.data(), atom.size());
    const bool read = lines.wanted();
    ts_close(none);
    return !model_line_read && read;
}

} // namespace

// The number of a MODEL record is "%d" of columns 7-14; other lines leave
// the model as it was, model 1 at the start of a pass.
TEST(RecordFilter, AModelRecordSetsTheModelOfTheRecordsAfterIt) {
    struct {
        const char* line;
        std::int32_t model;
    } cases[] = {
        {"MODEL        1\n", 1},
        {"MODEL 1\n", 1},
        {"MODEL 2", 2},           // the last line, without LF
        {"MODEL       12\n", 12},
        {"MODEL  -3\n", -3},
        {"MODEL 12345678\n", 12345678}, // all eight columns
        {"MODEL         7\n", 0},       // the number past column 14: none
        {"MODEL\n", 1},                 // no blank in column 6: not a MODEL record
        {"MODELS 2\n", 1},
        {"model 2\n", 1},
        {"ENDMDL\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atom_read_after(c.line, 1), c.model == 1) << c.line;
        if (c.model != 0 && c.model != 1) {
            EXPECT_TRUE(atom_read_after(c.line, c.model)) << c.line;
        }
        EXPECT_TRUE(atom_read_after(c.line, 0)) << c.line << ": every model";
    }
}

// "%d" keeps the low bits of a number too long for its field, or holds it
// far beyond any range its callers take.
TEST(ScanD, WrapsOrSaturates) {
    struct {
        const char* text;
        std::int64_t wrapped;
        std::int64_t saturated;
        std::size_t used; // characters up to the end of the digits; 0 for no number
    } cases[] = {
        {"  42xyz", 42, 42, 4},
        {"-7", -7, -7, 2},
        {"+7", 7, 7, 2},
        {"18446744073709551617", 1, saturation_limit, 20}, // 2^64 + 1
        {"-99999999999999999999", static_cast<std::int64_t>(0 - 7766279631452241919ull), -saturation_limit, 21},
        {"", 0, 0, 0},
        {"  -", 0, 0, 0},
        {"- 5", 0, 0, 0},
        {"x5", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        const scanned_int w = scan_d(c.text, end, overflow::wrap);
        const scanned_int s = scan_d(c.text, end, overflow::saturate);
        EXPECT_EQ(w.value, c.wrapped) << '"' << c.text << '"';
        EXPECT_EQ(s.value, c.saturated) << '"' << c.text << '"';
        EXPECT_EQ(static_cast<std::size_t>(w.end - c.text), c.used) << '"' << c.text << '"';
        EXPECT_EQ(s.end, w.end) << '"' << c.text << '"';
    }
}

// The serial number's fast form takes exactly the fields of blanks, then
// digits to the last column, and reads them as "%d" does; every five-column
// field of these bytes is tried.
TEST(ScanRightJustified5, TakesBlanksThenDigitsAndNothingElse) {
    static const char bytes[] = " 0123456789-+x\t/:";
    const std::size_t n = sizeof bytes; // the terminator counts: a NUL in a field
    char field[16];
    long taken = 0;
    for (std::size_t i = 0; i < n * n * n * n * n; ++i) {
        std::size_t k = i;
        for (int col = 0; col < 5; ++col, k /= n) field[col] = bytes[k % n];
        std::memset(field + 5, '7', 8); // what lies past the field changes nothing
        int at = 0;
        while (at < 5 && field[at] == ' ') ++at;
        const int first_digit = at;
        while (at < 5 && field[at] >= '0' && field[at] <= '9') ++at;
        const bool layout = at == 5 && first_digit < 5;
        std::uint32_t value = 0;
        ASSERT_EQ(scan_right_justified5(field, &value), layout) << std::string(field, 5);
        if (!layout) continue;
        ++taken;
        ASSERT_EQ(static_cast<std::int64_t>(value), scan_d(field, field + 5, overflow::wrap).value);
    }
    EXPECT_EQ(taken, 111110); // 10 + 100 + ... + 100000 digit strings
}
