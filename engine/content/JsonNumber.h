#pragma once
// Exact conversion of JSON number text, shared by every JSON reader of the tree. Readers parse with
// RapidJSON's kParseNumbersAsStringsFlag and convert the text here: RapidJSON's own full-precision
// conversion has undefined behaviour on zero significands with large exponents ("-0E140", "0e55").

#include <cstdint>
#include <string_view>

namespace engine::json {

struct Number {
    enum class Kind { Int64, Uint64, Double };
    Kind kind = Kind::Int64;
    int64_t int64 = 0;    // Kind::Int64
    uint64_t uint64 = 0;  // Kind::Uint64: above the int64 range
    double real = 0.0;    // Kind::Double
};

inline constexpr const char* kNumberTooBig = "Number too big to be stored in double.";
inline constexpr const char* kNumberInvalid = "Invalid number.";

// The text of one number as the reader validated it. Integers (no '.', no exponent) that fit 64 bits stay
// integers; anything else is the correctly rounded double, a value too small for one reading as a zero of
// its sign. "NaN" and "Infinity" (the reader passes them only with kParseNanAndInfFlag) read as themselves.
// Null on success, else kNumberTooBig (no double holds it: JSON has no infinity) or kNumberInvalid.
const char* ReadNumber(std::string_view text, Number& out);

// Sends the number to a RapidJSON SAX handler as Int64, Uint64 or Double; on a failed conversion sets error
// and returns false, which stops the reader.
template <typename Handler>
bool SendNumber(Handler& handler, std::string_view text, const char*& error) {
    Number number;
    if (const char* failed = ReadNumber(text, number)) {
        error = failed;
        return false;
    }
    switch (number.kind) {
        case Number::Kind::Int64:
            return handler.Int64(number.int64);
        case Number::Kind::Uint64:
            return handler.Uint64(number.uint64);
        case Number::Kind::Double:
            break;
    }
    return handler.Double(number.real);
}

}  // namespace engine::json
