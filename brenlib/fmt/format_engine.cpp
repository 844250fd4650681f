// The formatted-output engine: walks the format, converts each argument to text and pads it into
// the caller's buffer through one sink. Nothing here allocates except %S.
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/format_digits.h"
#include "brenlib/fmt/format_engine.h"
#include "brenlib/text/bltext.h"

#include <cstring>
#include <type_traits>

namespace blfmt {
namespace {

// ---- The sink: every character passes through Put or Fill ------------------------------------

struct Sink {
    char* buffer;        // null: characters are counted, not stored
    int32_t stored;      // characters stored (or counted) so far
    int32_t room;        // characters that may still be stored
    uint32_t* truncated; // may be null
    int64_t total;       // characters the output would have had without a limit
};

Sink OpenSink(char* buffer, uint32_t size, uint32_t* truncated) {
    if (truncated != nullptr) {
        *truncated = 0;
    }
    // The room is signed 32-bit: a size beyond it is held to the largest room it can express.
    const uint32_t room = size == 0 ? 0 : size - 1;
    return {size == 0 ? nullptr : buffer, 0,
            room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room), truncated, 0};
}

int32_t CloseSink(Sink* sink) {
    if (sink->buffer != nullptr) {
        sink->buffer[sink->stored] = '\0';
    }
    return sink->stored;
}

// Takes room for up to `length` characters; answers how many fit, marking the rest as dropped.
int32_t Reserve(Sink* sink, int64_t length) {
    const int32_t kept = length < sink->room ? static_cast<int32_t>(length) : sink->room;
    if (kept < length && sink->truncated != nullptr) {
        *sink->truncated = 1;
    }
    return kept;
}

void Commit(Sink* sink, int32_t kept) {
    sink->stored += kept;
    sink->room -= kept;
}

void Put(Sink* sink, const char* text, int64_t length) {
    const int32_t kept = Reserve(sink, length);
    if (sink->buffer != nullptr && kept > 0) {
        std::memcpy(sink->buffer + sink->stored, text, static_cast<size_t>(kept));
    }
    Commit(sink, kept);
}

void Fill(Sink* sink, char character, int64_t length) {
    if (length <= 0) {
        return;
    }
    const int32_t kept = Reserve(sink, length);
    if (sink->buffer != nullptr && kept > 0) {
        std::memset(sink->buffer + sink->stored, character, static_cast<size_t>(kept));
    }
    Commit(sink, kept);
}

// ---- Converted text: a few runs of characters or of one repeated character -------------------

struct Piece {
    const char* text; // null: `length` copies of fill
    char fill;
    int64_t length;
};

struct Text {
    Piece piece[8]; // only the first `count` are set
    int32_t count = 0;
    int64_t size = 0;
};

void Append(Text* text, const char* characters, int64_t length) {
    if (length > 0) {
        text->piece[text->count++] = {characters, 0, length};
        text->size += length;
    }
}

void AppendFill(Text* text, char fill, int64_t length) {
    if (length > 0) {
        text->piece[text->count++] = {nullptr, fill, length};
        text->size += length;
    }
}

// ---- The argument list -----------------------------------------------------------------------

// The caller's list is read in place through a pointer to it, as C allows; a copy made first
// would stall every call on reading back at once what the caller has just stored in parts.
// Where va_list is an array, a parameter of that type is a pointer to its element: hence the
// decayed type.
using ArgumentList = std::decay_t<va_list>*;

// ---- Conversion specifications ---------------------------------------------------------------

enum : uint32_t {
    kAlternate = 0x001,
    kLeft = 0x004,
    kLongDouble = 0x008,
    kLong = 0x010,
    kShort = 0x040,
    kZero = 0x080,
    kPlus = 0x100,
    kSpace = 0x200,
};

constexpr int32_t kNoPrecision = -1;

struct Directive {
    uint32_t flags;
    int32_t width;
    int32_t precision; // kNoPrecision or >= 0
};

// Reads decimal digits; -1 when they overflow a signed 32-bit value.
int32_t ReadNumber(const char** cursor) {
    const char* at = *cursor;
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (value <= INT32_MAX) {
            value = value * 10 + (*at - '0');
        }
    }
    *cursor = at;
    return value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

void SetWidthArgument(Directive* directive, int32_t width) {
    if (width < 0) {
        directive->flags |= kLeft;
        // The absolute value of the most negative int does not fit: no width then.
        width = width == INT32_MIN ? 0 : -width;
    }
    directive->width = width;
}

struct FlagCharacter {
    char character;
    uint32_t bit;
};

constexpr FlagCharacter kFlagCharacters[] = {
    {'#', kAlternate}, {'-', kLeft},  {'+', kPlus}, {' ', kSpace},
    {'0', kZero},      {'h', kShort}, {'l', kLong}, {'L', kLongDouble},
};

// The flag-word bit of a flag or length character; 0 for any other character.
uint32_t FlagBit(char character) {
    for (const FlagCharacter& flag : kFlagCharacters) {
        if (flag.character == character) {
            return flag.bit;
        }
    }
    return 0;
}

// After a ".": digits (none means 0; overflowing ones mean none) or "*" taking an int argument
// (negative means none).
void ReadPrecision(const char** cursor, ArgumentList args, Directive* directive) {
    if (**cursor != '*') {
        directive->precision = ReadNumber(cursor); // -1 on overflow is kNoPrecision
        return;
    }
    ++*cursor;
    const int32_t precision = va_arg(*args, int32_t);
    directive->precision = precision < 0 ? kNoPrecision : precision;
}

// Reads flags, width, precision and length up to the conversion character, which it answers
// (0 at the end of the format). The cursor is left after the conversion character.
char ParseDirective(const char** cursor, ArgumentList args, Directive* directive) {
    *directive = {0, 0, kNoPrecision};
    const char* at = *cursor;
    for (;;) {
        const char character = *at;
        if (const uint32_t bit = FlagBit(character); bit != 0) {
            directive->flags |= bit;
            ++at;
        } else if (character == '*') {
            SetWidthArgument(directive, va_arg(*args, int32_t));
            ++at;
        } else if (character == '.') {
            ++at;
            ReadPrecision(&at, args, directive);
        } else if (character >= '1' && character <= '9') {
            const int32_t width = ReadNumber(&at);
            directive->width = width < 0 ? 0 : width;
        } else {
            *cursor = character != '\0' ? at + 1 : at;
            return character;
        }
    }
}

// ---- Printing with padding -------------------------------------------------------------------

// Pads and prints prefix (sign or "0x") and text. minimumDigits is the integer precision: zeros
// between the prefix and the text bring the text alone up to it.
// Stores a few characters (at most 64) in fixed-size moves, without a library call: the pieces
// of a number are short, and the call would cost more than the copy. source(at) points to the
// characters for offset at; every offset asked for lies within [0, length).
template <class Source> void StoreShort(char* to, int64_t length, Source source) {
    if (length >= 8) {
        int64_t at = 0;
        for (; at + 8 <= length; at += 8) {
            __builtin_memcpy(to + at, source(at), 8);
        }
        if (at < length) {
            __builtin_memcpy(to + length - 8, source(length - 8), 8);
        }
    } else if (length >= 4) {
        __builtin_memcpy(to, source(0), 4);
        __builtin_memcpy(to + length - 4, source(length - 4), 4);
    } else if (length >= 2) {
        __builtin_memcpy(to, source(0), 2);
        __builtin_memcpy(to + length - 2, source(length - 2), 2);
    } else if (length == 1) {
        *to = *source(0);
    }
}

// Short runs inline, long ones through the library.
void CopyChars(char* to, const char* from, int64_t length) {
    if (length > 64) {
        std::memcpy(to, from, static_cast<size_t>(length));
        return;
    }
    StoreShort(to, length, [from](int64_t at) { return from + at; });
}

void FillChars(char* to, char fill, int64_t length) {
    if (length > 64) {
        std::memset(to, fill, static_cast<size_t>(length));
        return;
    }
    const uint64_t word = 0x0101010101010101u * static_cast<unsigned char>(fill);
    StoreShort(to, length, [&word](int64_t) { return reinterpret_cast<const char*>(&word); });
}

// Text written straight into the sink's buffer, for a caller that has checked the room.
struct DirectText {
    char* at;
    int64_t size = 0;
};

void Append(DirectText* text, const char* characters, int64_t length) {
    if (length > 0) {
        CopyChars(text->at, characters, length);
        text->at += length;
        text->size += length;
    }
}

void AppendFill(DirectText* text, char fill, int64_t length) {
    if (length > 0) {
        FillChars(text->at, fill, length);
        text->at += length;
        text->size += length;
    }
}

// The common case, no padding and room for everything: one bounds check for the whole text.
DirectText OpenDirect(const Sink& sink) {
    return {sink.buffer + sink.stored};
}

void CloseDirect(Sink* sink, const DirectText& text) {
    Commit(sink, static_cast<int32_t>(text.size));
    sink->total += text.size;
}

// Direct text that starts with the sign, for a number written in place after it.
DirectText OpenDirectWithSign(const Sink& sink, const char* sign) {
    DirectText direct = OpenDirect(sink);
    if (sign[0] != '\0') {
        *direct.at++ = sign[0];
        direct.size = 1;
    }
    return direct;
}

// Ends direct text whose characters were written in place up to `end`.
void CloseDirectAt(Sink* sink, DirectText* text, const char* end) {
    text->size += end - text->at;
    CloseDirect(sink, *text);
}

void PutUnpadded(Sink* sink, const char* prefix, int64_t prefixLength, const Text& text) {
    DirectText direct = OpenDirect(*sink);
    Append(&direct, prefix, prefixLength);
    for (int32_t i = 0; i < text.count; ++i) {
        const Piece& piece = text.piece[i];
        if (piece.text != nullptr) {
            Append(&direct, piece.text, piece.length);
        } else {
            AppendFill(&direct, piece.fill, piece.length);
        }
    }
    CloseDirect(sink, direct);
}

void PrintPadded(Sink* sink, const Directive& directive, const char* prefix, int64_t minimumDigits,
                 const Text& text) {
    int64_t prefixLength = 0; // a sign or "0x": counted here, cheaper than a library call
    while (prefix[prefixLength] != '\0') {
        ++prefixLength;
    }
    const int64_t body = text.size > minimumDigits ? text.size : minimumDigits;
    const int64_t printed = prefixLength + body;
    const int64_t padding = directive.width > printed ? directive.width - printed : 0;
    if (padding == 0 && body == text.size && sink->buffer != nullptr && printed <= sink->room) {
        PutUnpadded(sink, prefix, prefixLength, text);
        return;
    }
    const bool left = (directive.flags & kLeft) != 0;
    const bool zeros = !left && (directive.flags & kZero) != 0;
    if (!left && !zeros) {
        Fill(sink, ' ', padding);
    }
    Put(sink, prefix, prefixLength);
    if (zeros) {
        Fill(sink, '0', padding);
    }
    Fill(sink, '0', body - text.size);
    for (int32_t i = 0; i < text.count; ++i) {
        const Piece& piece = text.piece[i];
        if (piece.text != nullptr) {
            Put(sink, piece.text, piece.length);
        } else {
            Fill(sink, piece.fill, piece.length);
        }
    }
    if (left) {
        Fill(sink, ' ', padding);
    }
    sink->total += printed + padding;
}

void PrintChars(Sink* sink, const Directive& directive, const char* characters, int64_t length) {
    Text text;
    Append(&text, characters, length);
    PrintPadded(sink, directive, "", 0, text);
}

// ---- Integers --------------------------------------------------------------------------------

const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";

char* WritePowerOfTwoBase(char* end, uint64_t value, uint32_t bitsPerDigit, const char* digits) {
    const uint64_t mask = (uint64_t{1} << bitsPerDigit) - 1;
    do {
        *--end = digits[value & mask];
        value >>= bitsPerDigit;
    } while (value != 0);
    return end;
}

enum class Radix { kDecimal, kOctal, kLowerHex, kUpperHex };

void PrintInteger(Sink* sink, Directive directive, uint64_t magnitude, Radix radix,
                  const char* prefix) {
    char scratch[24]; // 22 octal digits of 64 bits and the alternate form's 0
    char* const end = scratch + sizeof scratch;
    char* first = end;
    if (magnitude != 0 || directive.precision != 0) {
        switch (radix) {
        case Radix::kDecimal:
            first = WriteDecimal(end, magnitude);
            break;
        case Radix::kOctal:
            first = WritePowerOfTwoBase(end, magnitude, 3, kLowerDigits);
            break;
        case Radix::kLowerHex:
            first = WritePowerOfTwoBase(end, magnitude, 4, kLowerDigits);
            break;
        case Radix::kUpperHex:
            first = WritePowerOfTwoBase(end, magnitude, 4, kUpperDigits);
            break;
        }
    }
    if (radix == Radix::kOctal && (directive.flags & kAlternate) != 0 &&
        (first == end || *first != '0')) {
        *--first = '0';
    }
    if (directive.precision != kNoPrecision) {
        directive.flags &= ~kZero;
    }
    Text text;
    Append(&text, first, end - first);
    PrintPadded(sink, directive, prefix,
                directive.precision == kNoPrecision ? 0 : directive.precision, text);
}

// The sign character of a number that is not negative: "+", " " or none.
const char* PositiveSign(uint32_t flags) {
    if ((flags & kPlus) != 0) {
        return "+";
    }
    return (flags & kSpace) != 0 ? " " : "";
}

void PrintSigned(Sink* sink, const Directive& directive, int32_t value) {
    if ((directive.flags & kShort) != 0) {
        value = static_cast<int16_t>(value & 0xFFFF);
    }
    const bool negative = value < 0;
    const uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    PrintInteger(sink, directive, magnitude, Radix::kDecimal,
                 negative ? "-" : PositiveSign(directive.flags));
}

void PrintUnsigned(Sink* sink, const Directive& directive, uint32_t value, Radix radix) {
    if ((directive.flags & kShort) != 0) {
        value &= 0xFFFF;
    }
    const char* prefix = "";
    if ((directive.flags & kAlternate) != 0 && value != 0) {
        prefix = radix == Radix::kLowerHex ? "0x" : (radix == Radix::kUpperHex ? "0X" : "");
    }
    PrintInteger(sink, directive, value, radix, prefix);
}

// ---- Strings ---------------------------------------------------------------------------------

// At most `limit` bytes of text; it need not be terminated within them.
int64_t BoundedLength(const char* text, int32_t limit) {
    if (limit == kNoPrecision) {
        return static_cast<int64_t>(std::strlen(text));
    }
    int32_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return length;
}

void PrintString(Sink* sink, const Directive& directive, const char* text) {
    if (text == nullptr) {
        text = "(null)";
    }
    PrintChars(sink, directive, text, BoundedLength(text, directive.precision));
}

// False when the text is not valid UTF-16 or no memory is left for its UTF-8 copy.
bool PrintWideString(Sink* sink, const Directive& directive, const BLWChar* text) {
    if (text == nullptr) {
        PrintString(sink, directive, nullptr);
        return true;
    }
    uint32_t size = 0;
    if (BLWideToUtf8(nullptr, &size, text) != BLS_OK) {
        return false;
    }
    char* utf8 = static_cast<char*>(BLMemAlloc(size));
    if (utf8 == nullptr) {
        return false;
    }
    uint32_t capacity = size;
    const bool converted = BLWideToUtf8(utf8, &capacity, text) == BLS_OK;
    if (converted) {
        const int64_t length = size - 1;
        const bool limited = directive.precision != kNoPrecision && directive.precision < length;
        PrintChars(sink, directive, utf8, limited ? directive.precision : length);
    }
    BLMemFree(utf8);
    return converted;
}

void StoreTotal(const Sink& sink, const Directive& directive, void* target) {
    if (target == nullptr) {
        return; // a null target would be a write through null
    }
    const int32_t total = sink.total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sink.total);
    if ((directive.flags & kShort) != 0) {
        const int16_t low = static_cast<int16_t>(total & 0xFFFF);
        std::memcpy(target, &low, sizeof low);
    } else {
        std::memcpy(target, &total, sizeof total);
    }
}

// ---- Floating point --------------------------------------------------------------------------

const char kPoint[] = ".";

// ddd.ddd with `precision` digits after the point, or fewer when trailing zeros are trimmed.
template <class Out>
void LayoutFixed(Out* text, const Digits& digits, int64_t precision, bool trim, bool alternate) {
    const int64_t point = digits.point;
    const int64_t count = digits.count;
    if (point <= 0) {
        AppendFill(text, '0', 1);
    } else {
        const int64_t leading = point < count ? point : count;
        Append(text, digits.text, leading);
        AppendFill(text, '0', point - leading);
    }
    int64_t zeros = point < 0 ? (-point < precision ? -point : precision) : 0;
    const int64_t from = point > 0 ? point : 0;
    const int64_t available = count > from ? count - from : 0;
    const int64_t shown = available < precision - zeros ? available : precision - zeros;
    int64_t trailing = precision - zeros - shown;
    if (trim) {
        trailing = 0;
        zeros = shown == 0 ? 0 : zeros;
    }
    if (zeros + shown + trailing > 0 || alternate) {
        Append(text, kPoint, 1);
    }
    AppendFill(text, '0', zeros);
    Append(text, digits.text + from, shown);
    AppendFill(text, '0', trailing);
}

// d.ddde+dd; exponentText receives the exponent part and must outlive the text.
template <class Out>
void LayoutExponent(Out* text, const Digits& digits, int64_t precision, bool trim, bool alternate,
                    char letter, char (&exponentText)[8]) {
    Append(text, digits.count > 0 ? digits.text : "0", 1);
    const int64_t fraction = digits.count > 1 ? digits.count - 1 : 0;
    const int64_t shown = fraction < precision ? fraction : precision;
    const int64_t trailing = trim ? 0 : precision - shown;
    if (shown + trailing > 0 || alternate) {
        Append(text, kPoint, 1);
    }
    Append(text, digits.text + 1, shown);
    AppendFill(text, '0', trailing);

    // A double's decimal exponent has at most three digits; the text is built in a register and
    // stored at once (see DigitPairWord).
    int32_t length = 0;
    const uint64_t word = ExponentWord(digits.count > 0 ? digits.point - 1 : 0, letter, &length);
    std::memcpy(exponentText, &word, sizeof word);
    Append(text, exponentText, length);
}

void GenerateFor(double magnitude, DigitMode mode, int64_t count, Digits* digits) {
    if (magnitude == 0) {
        digits->count = 0;
        digits->point = 1;
        return;
    }
    const int64_t limit = 2 * kMaxDigits; // the generator cuts back further itself
    GenerateDigits(magnitude, mode, static_cast<int32_t>(count < limit ? count : limit), digits);
}

struct FloatLayout {
    char conversion; // e E f g G
    int64_t precision;
    bool alternate;
    char letter; // of the exponent
};

// The digits a conversion asks for: places after the point for f, significant digits else.
int64_t DigitsWanted(const FloatLayout& layout) {
    if (layout.conversion == 'f') {
        return layout.precision;
    }
    if (layout.conversion == 'e' || layout.conversion == 'E') {
        return layout.precision + 1;
    }
    return layout.precision == 0 ? 1 : layout.precision;
}

template <class Out>
void LayoutFloat(Out* text, const FloatLayout& layout, const Digits& digits,
                 char (&exponentText)[8]) {
    if (layout.conversion == 'f') {
        LayoutFixed(text, digits, layout.precision, false, layout.alternate);
        return;
    }
    if (layout.conversion == 'e' || layout.conversion == 'E') {
        LayoutExponent(text, digits, layout.precision, false, layout.alternate, layout.letter,
                       exponentText);
        return;
    }
    const int64_t significant = DigitsWanted(layout);
    const int64_t exponent = digits.count > 0 ? digits.point - 1 : 0;
    if (exponent < -4 || exponent >= significant) {
        LayoutExponent(text, digits, significant - 1, !layout.alternate, layout.alternate,
                       layout.letter, exponentText);
    } else {
        LayoutFixed(text, digits, significant - 1 - exponent, !layout.alternate, layout.alternate);
    }
}

// The most significant digits the direct e-style path takes: those the fast method rounds.
constexpr int64_t kMaxDirectPrecision = 17;

// e-style text of a non-zero magnitude with at most 18 significant digits, unpadded, straight
// into the buffer: the digits come as one rounded integer, are written one place to the right
// and the first is moved in front of the point. The room after the text may serve as scratch
// (8 bytes at most). False, with nothing committed, when the fast method declines.
bool PrintScientificDirect(Sink* sink, const char* sign, const FloatLayout& layout,
                           double magnitude) {
    const int32_t count = static_cast<int32_t>(layout.precision) + 1;
    uint64_t integer = 0;
    int32_t exponent = 0;
    if (!RoundToSignificant(magnitude, count, &integer, &exponent)) {
        return false;
    }
    DirectText direct = OpenDirectWithSign(*sink, sign);
    char* at = direct.at;
    WriteDigitsOfLength(integer, count, at + 1);
    at[0] = at[1];
    if (count > 1 || layout.alternate) {
        at[1] = '.';
        at += count + 1;
    } else {
        at += 1;
    }
    int32_t length = 0;
    const uint64_t word = ExponentWord(exponent, layout.letter, &length);
    std::memcpy(at, &word, sizeof word);
    CloseDirectAt(sink, &direct, at + length);
    return true;
}

// The most digits a whole double has (the largest, about 1.8 x 10^308).
constexpr int64_t kMaxWholeDigits = 309;

// f-style text of a whole number (kWholeNumbersFrom or more), unpadded, straight into the
// buffer: every digit, then the point and the precision's zeros. The room after the text may
// serve as scratch (8 bytes at most).
void PrintWholeDirect(Sink* sink, const char* sign, const FloatLayout& layout, double magnitude) {
    DirectText direct = OpenDirectWithSign(*sink, sign);
    char* at = direct.at + WriteWholeNumber(magnitude, direct.at);
    if (layout.precision > 0 || layout.alternate) {
        *at++ = '.';
        FillChars(at, '0', layout.precision);
        at += layout.precision;
    }
    CloseDirectAt(sink, &direct, at);
}

// The most fraction digits the direct f-style path takes: 10^17 still leaves room in 64 bits.
constexpr int64_t kMaxDirectFraction = 17;

// f-style text of a value below kWholeNumbersFrom with at most 17 fraction digits, unpadded,
// straight into the buffer from one rounded integer. The room after the text may serve as
// scratch (8 bytes at most). False, with nothing committed, when the fast method declines.
bool PrintFractionDirect(Sink* sink, const char* sign, const FloatLayout& layout,
                         double magnitude) {
    const int32_t count = static_cast<int32_t>(layout.precision);
    uint64_t integer = 0;
    if (!RoundToFraction(magnitude, count, &integer)) {
        return false;
    }
    DirectText direct = OpenDirectWithSign(*sink, sign);
    CloseDirectAt(sink, &direct,
                  direct.at + WritePointedInteger(integer, count, layout.alternate, direct.at));
    return true;
}

// Whether text of up to `length` characters goes straight into the buffer: no padding, and the
// room for all of it.
bool FitsDirect(const Sink& sink, const Directive& directive, int64_t length) {
    return directive.width == 0 && sink.buffer != nullptr && length <= sink.room;
}

void PrintFloat(Sink* sink, Directive directive, char conversion, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool special = ((bits >> 52) & 0x7FF) == 0x7FF;
    const bool nan = special && (bits & ((uint64_t{1} << 52) - 1)) != 0;
    const bool negative = (bits >> 63) != 0 && value != 0 && !nan;
    const char* sign = negative ? "-" : PositiveSign(directive.flags);
    Text text;
    if (special) {
        Append(&text, nan ? "NaN" : "Inf", 3);
        PrintPadded(sink, directive, sign, 0, text);
        return;
    }
    const double magnitude = negative ? -value : (value == 0 ? 0.0 : value);
    const bool upper = conversion == 'E' || conversion == 'G';
    const FloatLayout layout{conversion,
                             directive.precision == kNoPrecision ? 6 : directive.precision,
                             (directive.flags & kAlternate) != 0, upper ? 'E' : 'e'};
    // The lengths below count the sign, the digits, the point, the exponent and 8 bytes of
    // scratch.
    const bool scientific = conversion == 'e' || conversion == 'E';
    if (scientific && magnitude != 0 && layout.precision <= kMaxDirectPrecision &&
        FitsDirect(*sink, directive, 1 + layout.precision + 2 + 5 + 8) &&
        PrintScientificDirect(sink, sign, layout, magnitude)) {
        return;
    }
    if (conversion == 'f' && magnitude >= kWholeNumbersFrom &&
        FitsDirect(*sink, directive, 1 + kMaxWholeDigits + 8 + 1 + layout.precision)) {
        PrintWholeDirect(sink, sign, layout, magnitude);
        return;
    }
    // Below 2^53 the whole part has at most 16 digits.
    if (conversion == 'f' && layout.precision <= kMaxDirectFraction &&
        FitsDirect(*sink, directive, 1 + 17 + 1 + layout.precision + 8) &&
        PrintFractionDirect(sink, sign, layout, magnitude)) {
        return;
    }
    Digits digits;
    GenerateFor(magnitude, conversion == 'f' ? DigitMode::kFraction : DigitMode::kSignificant,
                DigitsWanted(layout), &digits);
    char exponentText[8];
    // No padding, and room for the longest text the layout can make (sign, integer digits,
    // point, the precision's digits, three more for %g, the exponent): straight into the buffer.
    const int64_t signLength = sign[0] != '\0' ? 1 : 0;
    const int64_t longest =
        signLength + (digits.point > 0 ? digits.point : 1) + 1 + layout.precision + 8;
    if (FitsDirect(*sink, directive, longest)) {
        DirectText direct = OpenDirect(*sink);
        Append(&direct, sign, signLength);
        LayoutFloat(&direct, layout, digits, exponentText);
        CloseDirect(sink, direct);
        return;
    }
    LayoutFloat(&text, layout, digits, exponentText);
    PrintPadded(sink, directive, sign, 0, text);
}

// ---- The main loop ---------------------------------------------------------------------------

// Converts one argument; false ends the output.
bool Convert(Sink* sink, const Directive& directive, char conversion, ArgumentList args) {
    switch (conversion) {
    case 'd':
    case 'i':
    case 'D':
        PrintSigned(sink, directive, va_arg(*args, int32_t));
        return true;
    case 'u':
    case 'U':
        PrintUnsigned(sink, directive, va_arg(*args, uint32_t), Radix::kDecimal);
        return true;
    case 'o':
    case 'O':
        PrintUnsigned(sink, directive, va_arg(*args, uint32_t), Radix::kOctal);
        return true;
    case 'x':
        PrintUnsigned(sink, directive, va_arg(*args, uint32_t), Radix::kLowerHex);
        return true;
    case 'X':
        PrintUnsigned(sink, directive, va_arg(*args, uint32_t), Radix::kUpperHex);
        return true;
    case 'p': {
        const uintptr_t address = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
        PrintInteger(sink, directive, address, Radix::kLowerHex, "0x");
        return true;
    }
    case 'c': {
        const char character = static_cast<char>(va_arg(*args, int32_t) & 0xFF);
        PrintChars(sink, directive, &character, 1);
        return true;
    }
    case 's':
        PrintString(sink, directive, va_arg(*args, const char*));
        return true;
    case 'S':
        return PrintWideString(sink, directive, va_arg(*args, const BLWChar*));
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        PrintFloat(sink, directive, conversion, va_arg(*args, double));
        return true;
    case 'n':
        StoreTotal(*sink, directive, va_arg(*args, void*));
        return true;
    default:
        PrintChars(sink, directive, &conversion, 1);
        return true;
    }
}

// Copies the literal text up to the next "%" or the end; answers where it stopped.
const char* CopyLiteral(Sink* sink, const char* at) {
    const char* start = at;
    while (*at != '\0' && *at != '%') {
        ++at;
    }
    Put(sink, start, at - start);
    sink->total += at - start;
    return at;
}

} // namespace

int32_t FormatUnlocked(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                       va_list args) {
    Sink sink = OpenSink(buffer, size, truncated);
    const char* at = format != nullptr ? format : "";
    for (;;) {
        at = CopyLiteral(&sink, at);
        if (*at == '\0') {
            break;
        }
        ++at;
        Directive directive;
        const char conversion = ParseDirective(&at, &args, &directive);
        if (conversion == '\0' || !Convert(&sink, directive, conversion, &args)) {
            break;
        }
    }
    return CloseSink(&sink);
}

} // namespace blfmt

extern "C" int32_t BLFormat(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t stored = BLFormatV(buffer, size, nullptr, format, args);
    va_end(args);
    return stored;
}
