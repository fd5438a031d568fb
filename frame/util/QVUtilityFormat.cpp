// QVUtility::FormatList: composite formatting with the invariant culture's numeric format items.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "frame/util/QVUtility.h"

namespace QVFramework {

namespace {

constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr const char* kBadSpecifier = "Format specifier was invalid.";
// Indexes and widths stay below this, so a hostile format text cannot ask for a huge pad.
constexpr int kItemLimit = 1000000;
// For default G and R these two set where plain notation gives way to an exponent; they do not
// round the digits.
constexpr int kDoublePrecision = 15;
constexpr int kFloatPrecision = 7;

// A number as significant digits: value = 0.d1d2d3... x 10^scale. Zero has no digits.
struct Digits {
    bool negative = false;
    bool floating = false;  // a rounded-away float keeps its sign ("-0.00"), an integer does not
    // 1234.5 is "12345" with scale 4, 1200 is "12" with scale 4, and 0.05 is "5" with scale -1.
    std::string digits;
    int scale = 0;
};

// The scale counts from the front, so dropping zeros at the back leaves the value unchanged. Zero
// gets scale 0 as its one form.
void StripTrailingZeros(Digits& number) {
    while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
    if (number.digits.empty()) number.scale = 0;
}

Digits FromMagnitude(bool negative, uint64_t magnitude) {
    Digits number;
    number.negative = negative;
    if (magnitude != 0) {
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
        number.digits.assign(buffer, end);
        // The scale is taken before stripping: 1200 has four digits, so "12" keeps scale 4.
        number.scale = static_cast<int>(number.digits.size());
        StripTrailingZeros(number);
    }
    return number;
}

// Parses to_chars' scientific form "d.ddde+xx" into digits.
Digits FromScientific(bool negative, const char* begin, const char* end) {
    Digits number;
    number.negative = negative;
    number.floating = true;
    const char* e = std::find(begin, end, 'e');
    for (const char* p = begin; p != e; ++p) {
        if (*p != '.') number.digits.push_back(*p);
    }
    int exponent = 0;
    const char* p = e + 1;
    // from_chars accepts a minus but no plus, so the plus is stepped over first.
    if (*p == '+') ++p;
    std::from_chars(p, end, exponent);
    // The text has one digit before its point, while Digits has none: "1.5e+02" becomes "15" with
    // scale 3.
    number.scale = exponent + 1;
    size_t first = number.digits.find_first_not_of('0');
    // Zero arrives as a digit 0 and is stored without digits. Its sign is kept, so negative zero
    // prints as "-0" in the default form.
    if (first == std::string::npos) {
        number.digits.clear();
        number.scale = 0;
        return number;
    }
    StripTrailingZeros(number);
    return number;
}

// The shortest digits that read back as the same value.
template <typename F>
Digits ShortestDigits(F value) {
    // The sign is read with signbit and the digits from the absolute value, so the parser meets no
    // leading minus.
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    return FromScientific(std::signbit(value), buffer, result.ptr);
}

// Every digit of the binary value (a double has at most 767 significant ones), for rounding at any place.
Digits ExactDigits(double value) {
    // With 766 places after the first digit, the longest text is 773 characters: 767 digits, a
    // point and an exponent such as "e-308". The buffer is reused because FromScientific copies
    // the digits out.
    static thread_local std::string buffer(800, '\0');
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                std::chars_format::scientific, 766);
    return FromScientific(std::signbit(value), buffer.data(), result.ptr);
}

// Keeps `position` digits, rounding half away from zero on the digits dropped.
void RoundTo(Digits& number, int position) {
    std::string& d = number.digits;
    int count = static_cast<int>(d.size());
    // There is nothing to drop; missing places are later filled with zeros by DigitAt.
    if (position >= count) return;
    // A negative position lies more than one place above the first digit, so the value is below
    // half a unit and becomes zero: 0.004 to one decimal has scale -2 and position -1.
    int i = position < 0 ? 0 : position;
    // Only the first dropped digit decides. A run of nines before it is cut and the digit ahead of
    // the run raised: "1996" kept to three digits becomes "2".
    if (position >= 0 && d[static_cast<size_t>(position)] >= '5') {
        while (i > 0 && d[static_cast<size_t>(i - 1)] == '9') --i;
        if (i > 0) {
            d[static_cast<size_t>(i - 1)]++;
        } else {
            // Nothing but nines was kept, so the number gains a place: "9996" with scale 1, kept
            // to three digits, becomes "1" with scale 2, which is 10. At position 0 the same step
            // turns 0.06 into 0.1.
            number.scale++;
            d[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && d[static_cast<size_t>(i - 1)] == '0') --i;
    }
    d.resize(static_cast<size_t>(i));
    // Nothing is left, so this is zero. A floating value keeps its minus: -0.001 with F2 prints
    // "-0.00".
    if (i == 0) {
        number.scale = 0;
        if (!number.floating) number.negative = false;
    }
}

// Positions on either side of the stored digits read as zero, which gives the writers both leading
// and trailing zeros.
char DigitAt(const Digits& number, int index) {
    return (index >= 0 && index < static_cast<int>(number.digits.size()))
               ? number.digits[static_cast<size_t>(index)]
               : '0';
}

// Integer part (grouped by three when asked), then `decimals` places.
void AppendFixed(std::string& out, const Digits& number, int decimals, bool grouped) {
    if (number.scale > 0) {
        for (int i = 0; i < number.scale; ++i) {
            // A comma goes in when the digits still to come are a multiple of three: 1234567 gets
            // one before index 1 and one before index 4, giving 1,234,567.
            if (grouped && i > 0 && (number.scale - i) % 3 == 0) out.push_back(',');
            out.push_back(DigitAt(number, i));
        }
    } else {
        out.push_back('0');
    }
    if (decimals > 0) {
        out.push_back('.');
        // A negative scale starts before the first digit: 0.05 to three places reads indexes -1, 0
        // and 1, giving 050.
        for (int k = 0; k < decimals; ++k) out.push_back(DigitAt(number, number.scale + k));
    }
}

void AppendExponent(std::string& out, int exponent, char letter, int minDigits) {
    out.push_back(letter);
    out.push_back(exponent < 0 ? '-' : '+');
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent).ptr;
    // The sign does not count toward the minimum: exponent 5 becomes "E+05" with two digits and
    // "E+005" with three.
    for (int pad = minDigits - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
    out.append(buffer, end);
}

void AppendGeneral(std::string& out, const Digits& number, int maxDigits, char letter) {
    int position = number.scale;
    bool scientific = false;
    // Very large or small values take an exponent. 0.0001 has scale -3 and stays plain; 0.00001
    // has scale -4 and becomes 1E-05. With a limit of 15 digits, 1E+15 has scale 16 and also
    // switches.
    if (position > maxDigits || position < -3) {
        position = 1;
        scientific = true;
    }
    int count = static_cast<int>(number.digits.size());
    int i = 0;
    if (position > 0) {
        for (; i < position; ++i) out.push_back(DigitAt(number, i));
    } else {
        out.push_back('0');
    }
    if (i < count || position < 0) {
        out.push_back('.');
        // Writes the zeros between the point and the first digit: scale -3 gives three of them, as
        // in 0.0001.
        for (int z = position; z < 0; ++z) out.push_back('0');
        for (; i < count; ++i) out.push_back(number.digits[static_cast<size_t>(i)]);
    }
    // One digit stands before the point, so the shown exponent is one less than the scale.
    if (scientific) AppendExponent(out, number.scale - 1, letter, 2);
}

struct Specifier {
    char letter = 0;     // 0 for the default form
    int precision = -1;  // -1 when not given
};

// Accepts one letter and up to two digits, so precision is at most 99: "D5" gives D and 5. Whether
// the letter suits the number is decided later, by the writer for its type.
Specifier ParseSpecifier(std::string_view spec) {
    Specifier result;
    if (spec.empty()) return result;
    char letter = spec[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) || spec.size() > 3) {
        throw FormatException(kBadSpecifier);
    }
    result.letter = letter;
    if (spec.size() > 1) {
        int precision = 0;
        for (char c : spec.substr(1)) {
            if (c < '0' || c > '9') throw FormatException(kBadSpecifier);
            precision = precision * 10 + (c - '0');
        }
        result.precision = precision;
    }
    return result;
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// F, N, P, E, G on digits already made; `shortestDigits` is the default G precision of a float or double
// (0 for integers, whose G shows every digit).
void AppendFloatingForm(std::string& out, Digits number, Specifier spec, int shortestDigits) {
    char letter = Upper(spec.letter);
    switch (letter) {
        case 'F':
        case 'N': {
            int decimals = spec.precision < 0 ? 2 : spec.precision;
            // Digits before the point number scale, so keeping scale + decimals cuts at the wanted
            // place: 1234.567 with F1 keeps five digits and gives 1234.6. A carry may raise the
            // scale, so AppendFixed must read it after this step.
            RoundTo(number, number.scale + decimals);
            if (number.negative) out.push_back('-');
            AppendFixed(out, number, decimals, letter == 'N');
            return;
        }
        case 'P': {
            int decimals = spec.precision < 0 ? 2 : spec.precision;
            // Multiplying by 100 only moves the point: 0.1234 goes from scale 0 to 2 and prints
            // "12.34 %". Zero keeps scale 0.
            if (!number.digits.empty()) number.scale += 2;
            RoundTo(number, number.scale + decimals);
            if (number.negative) out.push_back('-');
            AppendFixed(out, number, decimals, true);
            out.append(" %");
            return;
        }
        case 'E': {
            int decimals = spec.precision < 0 ? 6 : spec.precision;
            // One digit stands before the point, the decimals after it: 12345 with E2 keeps "123"
            // and prints 1.23E+004.
            RoundTo(number, decimals + 1);
            if (number.negative) out.push_back('-');
            out.push_back(DigitAt(number, 0));
            if (decimals > 0) {
                out.push_back('.');
                for (int k = 1; k <= decimals; ++k) out.push_back(DigitAt(number, k));
            }
            // Zero has no digits and would otherwise show exponent -1. The exponent letter follows
            // the case of the specifier.
            AppendExponent(out, number.digits.empty() ? 0 : number.scale - 1, spec.letter, 3);
            return;
        }
        case 'G':
        case 'R':
        case 0: {
            int maxDigits;
            // G0 counts as no precision given. With one, a number longer than the precision goes
            // scientific: 12345 with G2 becomes 1.2E+04.
            if (letter == 'G' && spec.precision > 0) {
                RoundTo(number, spec.precision);
                maxDigits = spec.precision;
            } else if (shortestDigits > 0) {
                // Values needing more digits than the default still show them, such as the 17 of
                // 0.30000000000000004.
                maxDigits = std::max(static_cast<int>(number.digits.size()), shortestDigits);
            } else {
                // The limit is never below the scale, so an integer without a precision stays
                // plain: 1200 is "12" with scale 4 and prints 1200.
                maxDigits = std::max(static_cast<int>(number.digits.size()), number.scale);
            }
            if (number.negative) out.push_back('-');
            AppendGeneral(out, number, maxDigits, spec.letter == 'g' ? 'e' : 'E');
            return;
        }
        default:
            throw FormatException(kBadSpecifier);
    }
}

// The sign and magnitude come apart so that the smallest 64-bit value fits too; bytes is the width
// of the source type and matters only for X.
void AppendInteger(std::string& out, bool negative, uint64_t magnitude, int bytes, Specifier spec) {
    char letter = Upper(spec.letter);
    if (letter == 0 || letter == 'D') {
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
        if (negative) out.push_back('-');
        // Precision counts digits without the sign: -42 with D5 gives -00042. The default of -1
        // adds no padding.
        for (int pad = spec.precision - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
        out.append(buffer, end);
        return;
    }
    if (letter == 'X') {
        // Negative values show their two's complement bits, cut to the type's width: -1 in four
        // bytes gives FFFFFFFF.
        uint64_t bits = negative ? (~magnitude + 1) : magnitude;
        // Eight bytes skip the mask, since shifting a 64-bit value by 64 is undefined.
        if (bytes < 8) bits &= (uint64_t{1} << (bytes * 8)) - 1;
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
        if (spec.letter == 'X') {
            for (char* p = buffer; p != end; ++p) *p = Upper(*p);
        }
        for (int pad = spec.precision - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
        out.append(buffer, end);
        return;
    }
    if (letter == 'R') throw FormatException(kBadSpecifier);
    AppendFloatingForm(out, FromMagnitude(negative, magnitude), spec, 0);
}

template <typename F>
void AppendFloating(std::string& out, F value, Specifier spec) {
    // NaN and the infinities have no digits, so they are written as words before the letter is
    // looked at.
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    char letter = Upper(spec.letter);
    if (letter == 'D' || letter == 'X') throw FormatException(kBadSpecifier);
    // The default, R and G without a precision need digits that read back as the same value.
    bool shortest = letter == 0 || letter == 'R' || (letter == 'G' && spec.precision <= 0);
    // Rounding must start from the exact value: 2.675 is stored slightly below that, so F2 gives
    // 2.67, where its shortest digits would give 2.68. A float's shortest digits are found in its
    // own type, because 0.1f widened to double would need many more.
    Digits number = shortest ? ShortestDigits(value) : ExactDigits(static_cast<double>(value));
    int precision = std::is_same_v<F, float> ? kFloatPrecision : kDoublePrecision;
    AppendFloatingForm(out, std::move(number), spec, precision);
}

// Appends straight to the output. Only the numeric kinds parse the specifier; for the others it is
// ignored, so text under "{0:F2}" comes out unchanged.
void AppendArgument(std::string& out, const FormatArg& arg, std::string_view spec) {
    switch (arg.GetKind()) {
        case FormatArg::Kind::Null:
            // Null adds no text, but the caller still pads it to the item's width.
            return;
        case FormatArg::Kind::Bool:
            out.append(arg.BoolValue() ? "True" : "False");
            return;
        case FormatArg::Kind::Char:
            out.push_back(arg.CharValue());
            return;
        case FormatArg::Kind::Text:
            out.append(arg.TextValue());
            return;
        case FormatArg::Kind::Object:
            arg.WriteObject(out);
            return;
        case FormatArg::Kind::Signed: {
            int64_t v = arg.SignedValue();
            // Negating as unsigned avoids the overflow that the smallest int64_t would cause; it
            // yields 9223372036854775808.
            uint64_t magnitude = v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
            AppendInteger(out, v < 0, magnitude, arg.IntegerBytes(), ParseSpecifier(spec));
            return;
        }
        case FormatArg::Kind::Unsigned:
            AppendInteger(out, false, arg.UnsignedValue(), arg.IntegerBytes(), ParseSpecifier(spec));
            return;
        case FormatArg::Kind::Float:
            AppendFloating(out, arg.FloatValue(), ParseSpecifier(spec));
            return;
        case FormatArg::Kind::Double:
            AppendFloating(out, arg.DoubleValue(), ParseSpecifier(spec));
            return;
    }
}

// Reads a decimal number below kItemLimit at `pos`; the caller has seen a digit there.
int ReadItemNumber(std::string_view format, size_t& pos) {
    int value = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        value = value * 10 + (format[pos] - '0');
        // Tested after each digit, so value never passes 9999999 and the int cannot overflow.
        if (value >= kItemLimit) throw FormatException(kBadFormat);
        ++pos;
    }
    return value;
}

void SkipSpaces(std::string_view format, size_t& pos) {
    while (pos < format.size() && format[pos] == ' ') ++pos;
}

// Alternates between copying literal text up to the next brace and handling one item. On an
// exception, out keeps what was written so far, and FormatList drops it.
void AppendFormatted(std::string& out, std::string_view format, std::span<const FormatArg> args) {
    size_t pos = 0;
    const size_t size = format.size();
    while (pos < size) {
        size_t special = format.find_first_of("{}", pos);
        if (special == std::string_view::npos) {
            out.append(format.substr(pos));
            return;
        }
        out.append(format.substr(pos, special - pos));
        pos = special;
        char c = format[pos++];
        // Braces pair from the left: "{{{0}" is a literal brace followed by item 0.
        if (pos < size && format[pos] == c) {  // "{{" or "}}"
            out.push_back(c);
            ++pos;
            continue;
        }
        if (c == '}') throw FormatException(kBadFormat);

        if (pos >= size || format[pos] < '0' || format[pos] > '9') throw FormatException(kBadFormat);
        int index = ReadItemNumber(format, pos);
        // Spaces may stand after the index, after the comma and after the width, as in "{0 , 5
        // :F2}", but not before the index or after the minus.
        SkipSpaces(format, pos);
        int width = 0;
        bool left = false;
        if (pos < size && format[pos] == ',') {
            ++pos;
            SkipSpaces(format, pos);
            if (pos < size && format[pos] == '-') {
                left = true;
                ++pos;
            }
            if (pos >= size || format[pos] < '0' || format[pos] > '9') throw FormatException(kBadFormat);
            width = ReadItemNumber(format, pos);
            SkipSpaces(format, pos);
        }
        std::string_view spec;
        if (pos < size && format[pos] == ':') {
            // The specifier is taken as it stands up to the closing brace, spaces included; an
            // opening brace inside it is an error.
            size_t start = ++pos;
            while (pos < size && format[pos] != '}') {
                if (format[pos] == '{') throw FormatException(kBadFormat);
                ++pos;
            }
            spec = format.substr(start, pos - start);
        }
        if (pos >= size || format[pos] != '}') throw FormatException(kBadFormat);
        ++pos;
        // Checked once the item has parsed, so a malformed item reports the format error even when
        // its index is also too large.
        if (static_cast<size_t>(index) >= args.size()) throw FormatException(kBadIndex);

        size_t itemStart = out.size();
        AppendArgument(out, args[static_cast<size_t>(index)], spec);
        size_t length = out.size() - itemStart;
        // Width is a minimum and longer text is not cut. "{0,5}" with 42 puts three spaces before
        // it, "{0,-5}" puts them after. Length is counted in bytes, so a multi-byte character
        // counts more than once.
        if (static_cast<size_t>(width) > length) {
            size_t pad = static_cast<size_t>(width) - length;
            if (left) {
                out.append(pad, ' ');
            } else {
                out.insert(itemStart, pad, ' ');
            }
        }
    }
}

// One builder per nesting level on each thread: an argument that formats while being formatted gets the
// next level's builder, so neither text is overwritten. A deque keeps outer builders in place as it grows.
struct Builders {
    std::deque<std::string> levels;
    // Levels below depth are in use; those from depth up are free and keep their memory for later
    // calls.
    size_t depth = 0;
};
thread_local Builders t_builders;

class BuilderLease {
  public:
    BuilderLease() {
        if (t_builders.depth == t_builders.levels.size()) {
            // A level is made the first time a thread nests that deep, then reused.
            t_builders.levels.emplace_back().reserve(1024);
        }
        builder_ = &t_builders.levels[t_builders.depth++];
        builder_->clear();
    }
    // Runs during an exception as well, so a failed format gives its level back. Leases must end
    // in reverse order of their start, which local variables ensure.
    ~BuilderLease() { --t_builders.depth; }
    // A copy would lower depth twice for one level.
    BuilderLease(const BuilderLease&) = delete;
    BuilderLease& operator=(const BuilderLease&) = delete;
    std::string& Builder() { return *builder_; }

  private:
    std::string* builder_;
};

}  // namespace

std::string QVUtility::FormatList(std::string_view format, std::span<const FormatArg> args) {
    BuilderLease lease;
    AppendFormatted(lease.Builder(), format, args);
    // The result is copied, not moved, so the builder keeps its capacity for the next call.
    return std::string(lease.Builder());
}

}  // namespace QVFramework
