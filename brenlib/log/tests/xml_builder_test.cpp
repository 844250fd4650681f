// The XML builder's exact output: tags, attributes, typed values, escaping, the document's life,
// and allocation failures with nothing leaked.
#include "brenlib/convert/blconvert.h"
#include "brenlib/log/blxml.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins the builder's output byte by byte, mostly by writing into a Document, which owns an
// XmlDocument for one scope, and comparing its text. Typed values and escaping run through tables
// whose rows give the input and the expected result; a refused value must also leave no text
// behind. The last two tests repeat a whole build and a whole escape while allocations fail. Text
// handed over by BLXmlDestroy or BLXmlEscape belongs to the caller and goes back through
// BLXmlFreeText.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Created without the declaration, so Text() holds only what the test itself appended.
struct Document {
    XmlDocument* doc = BLXmlCreate(0, 0);
    ~Document() { BLXmlDestroy(doc, 0); }
    // Takes the stored length rather than stopping at the terminator, so a stray zero inside the
    // text shows up as a difference.
    std::string Text() const { return std::string(doc->data, doc->length); }
};

TEST(XmlDocument, CreateRaisesCapacityAndWritesTheDeclaration) {
    XmlDocument* plain = BLXmlCreate(10, 0);
    ASSERT_NE(plain, nullptr);
    // A request for 10 is raised to the minimum of 64, while the 500 below is above it and stays
    // as it is.
    EXPECT_EQ(plain->capacity, 64u);
    EXPECT_EQ(plain->length, 0u);
    EXPECT_STREQ(plain->data, "");
    BLXmlDestroy(plain, 0);

    XmlDocument* declared = BLXmlCreate(500, 1);
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->capacity, 500u);
    EXPECT_EQ(kDeclaration.size(), 38u);
    EXPECT_EQ(std::string(declared->data), kDeclaration);
    BLXmlDestroy(declared, 0);
}

TEST(XmlDocument, ResetAndDestroyHandOverTheText) {
    XmlDocument* doc = BLXmlCreate(64, 0);
    ASSERT_NE(doc, nullptr);
    BLXmlOpenElement(doc, "a", nullptr);
    char* text = BLXmlReset(doc, 16, 1);
    ASSERT_NE(text, nullptr);
    // The reset returns the document's own buffer, not a copy, so it must not be freed here. The
    // earlier <a> is gone, and the text now starts with the declaration.
    EXPECT_EQ(text, doc->data);
    EXPECT_EQ(std::string(text), kDeclaration); // grew past the capacity given
    EXPECT_EQ(BLXmlReset(doc, 0, 0), nullptr);  // capacity used as given: 0 gives no text
    // A document left without text becomes usable again through a reset with some capacity; 8
    // bytes are enough for the four characters of </b> and the terminator.
    EXPECT_NE(BLXmlReset(doc, 8, 0), nullptr);
    BLXmlCloseElement(doc, "b");
    // With 1 as the second argument the document goes away but its text survives and passes to the
    // caller.
    char* kept = BLXmlDestroy(doc, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept, "</b>");
    BLXmlFreeText(kept);
    BLXmlFreeText(nullptr);
    EXPECT_EQ(BLXmlReset(nullptr, 64, 1), nullptr);
    EXPECT_EQ(BLXmlDestroy(nullptr, 1), nullptr);
}

TEST(XmlTags, ExactOutput) {
    Document d;
    Document attrs;
    Document emptyAttrs;
    const char* v = "1";
    ASSERT_EQ(BLXmlAddAttribute(attrs.doc, "id", v, 0, BLT_STRING, nullptr), BLS_OK);
    ASSERT_EQ(BLXmlAddAttribute(attrs.doc, "k", v, 0, BLT_STRING, nullptr), BLS_OK);
    // Attributes are parted by one space with none in front; the space after the element name
    // comes from the tag, as the output below shows.
    EXPECT_EQ(attrs.Text(), "id=\"1\" k=\"1\"");
    EXPECT_EQ(BLXmlOpenElement(d.doc, "A", attrs.doc), BLS_OK);
    // An attribute document with no text counts like none: the tag must be <B>, without a space
    // after the name.
    EXPECT_EQ(BLXmlOpenElement(d.doc, "B", emptyAttrs.doc), BLS_OK);
    EXPECT_EQ(BLXmlEmptyElement(d.doc, "C", nullptr), BLS_OK);
    EXPECT_EQ(BLXmlEmptyElement(d.doc, "D", attrs.doc), BLS_OK);
    EXPECT_EQ(BLXmlCloseElement(d.doc, "B"), BLS_OK);
    // The size 2 includes the terminator, so one character is written.
    EXPECT_EQ(BLXmlAddElement(d.doc, "E", nullptr, "x", 2, BLT_STRING, nullptr), BLS_OK);
    // A missing value is no error for an element and gives an empty pair of tags, whereas
    // BLXmlAddValue on its own answers BLS_NOT_FOUND and BLXmlAddAttribute refuses it.
    EXPECT_EQ(BLXmlAddElement(d.doc, "F", nullptr, nullptr, 0, BLT_STRING, nullptr), BLS_OK);
    EXPECT_EQ(BLXmlCloseElement(d.doc, "A"), BLS_OK);
    EXPECT_EQ(d.Text(),
              "<A id=\"1\" k=\"1\"><B><C /><D id=\"1\" k=\"1\" /></B><E>x</E><F></F></A>");
}

TEST(XmlTags, InvalidArgumentsAppendNothing) {
    Document d;
    const char* v = "v";
    EXPECT_EQ(BLXmlOpenElement(nullptr, "a", nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlOpenElement(d.doc, nullptr, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlEmptyElement(d.doc, nullptr, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlCloseElement(d.doc, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlCloseElement(nullptr, "a"), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddElement(d.doc, nullptr, nullptr, v, 0, BLT_STRING, nullptr),
              BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddAttribute(nullptr, "n", v, 0, BLT_STRING, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddAttribute(d.doc, nullptr, v, 0, BLT_STRING, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddAttribute(d.doc, "n", nullptr, 0, BLT_STRING, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddValue(nullptr, v, 0, BLT_STRING, nullptr), BLS_INVALID_PARAM);
    EXPECT_EQ(BLXmlAddValue(d.doc, nullptr, 0, BLT_STRING, nullptr), BLS_NOT_FOUND);
    EXPECT_EQ(d.Text(), "");
}

TEST(XmlTags, ValueFailureLeavesTheStartTagAndAttributeIsClosed) {
    Document d;
    const uint32_t n = 1;
    // The start tag is written before the value is tried, so a refused type leaves <E> without an
    // end tag. A caller has to look at the status before relying on the document being well
    // formed.
    EXPECT_EQ(BLXmlAddElement(d.doc, "E", nullptr, &n, 4, 15, nullptr), BLS_FAILED);
    EXPECT_EQ(d.Text(), "<E>");
    Document attrs;
    EXPECT_EQ(BLXmlAddAttribute(attrs.doc, "a", &n, 4, 99, nullptr), BLS_FAILED);
    // Here the closing quote is written even though the value failed, so attributes added later
    // still follow a complete one.
    EXPECT_EQ(attrs.Text(), "a=\"\"");
}

struct ValueCase {
    const char* what;
    const void* value;
    uint32_t size;
    uint8_t type;
    uint16_t form;
    uint8_t passes;
    BLStatus status;
    const char* text;
};

const uint16_t kTrue = 1, kFalse = 0;
const int8_t kI8 = -5;
const int16_t kI16 = -300;
const int32_t kI32 = -70000;
const int64_t kI64 = -9000000000LL;
// The smallest value has no positive counterpart in 64 bits, so a conversion that simply negates
// it would overflow.
const int64_t kMinI64 = INT64_MIN;
const uint8_t kU8 = 200;
const uint16_t kU16 = 65535;
const uint32_t kU32 = 4000000000u;
const uint64_t kU64 = 18446744073709551615ull;
const double kDouble = 2.5;
const double kHugeDouble = 1e30; // needs more than the preset buffer
// The zero at the end shows that bytes are taken by count and not cut at a zero.
const uint8_t kBytes[] = {0x01, 0xAB, 0x00};
// For the reference types the value is the address of this pointer, not the text itself; a null
// pointer behind a valid address therefore answers BLS_NOT_FOUND.
const char* const kNarrowRef = "r<f";
const char* const kNullRef = nullptr;
// The character 0xE9 takes two bytes in the UTF-8 output, C3 A9.
const BLWChar kWide[] = {'w', 0xE9, '<', 0};
const BLWChar* const kWideRef = kWide;
// Half of a surrogate pair, which has no UTF-8 form, so the conversion must fail and append
// nothing.
const BLWChar kBadWide[] = {0xD800, 0};

// A string size counts the terminator: size 3 of "abcdef" writes "ab". Sizes 0 and 1 both take the
// string up to its own terminator, so "a<b" with size 1 comes out whole. A terminator inside the
// size ends the text early, as "ab" with size 6 shows. Escape passes apply to strings only.
const ValueCase kValueCases[] = {
    {"bool true", &kTrue, 2, BLT_BOOL, 0, 0, BLS_OK, "true"},
    {"bool false", &kFalse, 2, BLT_BOOL, 0, 0, BLS_OK, "false"},
    {"int8", &kI8, 1, BLT_INT8, 0, 0, BLS_OK, "-5"},
    {"int16", &kI16, 2, BLT_INT16, 0, 0, BLS_OK, "-300"},
    {"int32", &kI32, 4, BLT_INT32, 0, 0, BLS_OK, "-70000"},
    {"int64", &kI64, 8, BLT_INT64, 0, 0, BLS_OK, "-9000000000"},
    {"int64 min", &kMinI64, 8, BLT_INT64, 0, 0, BLS_OK, "-9223372036854775808"},
    {"uint8", &kU8, 1, BLT_UINT8, 0, 0, BLS_OK, "200"},
    {"uint16", &kU16, 2, BLT_UINT16, 0, 0, BLS_OK, "65535"},
    {"uint32", &kU32, 4, BLT_UINT32, 0, 0, BLS_OK, "4000000000"},
    {"uint32 hex form", &kU32, 4, BLT_UINT32, BLF_HEX, 0, BLS_OK, "0xee6b2800"},
    {"uint64", &kU64, 8, BLT_UINT64, 0, 0, BLS_OK, "18446744073709551615"},
    {"double", &kDouble, 8, BLT_DOUBLE, 0, 0, BLS_OK, "2.500"},
    {"double grown once", &kHugeDouble, 8, BLT_DOUBLE, 0, 0, BLS_OK,
     "1000000000000000019884624838656.000"},
    {"bytes hex list", kBytes, 2, BLT_BYTES, BLF_HEX, 0, BLS_OK, "0x01,0xAB"},
    {"bytes plain", kBytes, 3, BLT_BYTES, 0, 0, BLS_OK, "01AB00"},
    {"bytes none", kBytes, 0, BLT_BYTES, BLF_HEX, 0, BLS_FAILED, ""},
    {"converted never escaped", kBytes, 1, BLT_BYTES, BLF_HEX, 3, BLS_OK, "0x01"},
    {"string whole", "a<b", 0, BLT_STRING, 0, 0, BLS_OK, "a<b"},
    {"string size 1", "a<b", 1, BLT_STRING, 0, 0, BLS_OK, "a<b"},
    {"string counted", "abcdef", 3, BLT_STRING, 0, 0, BLS_OK, "ab"},
    {"string stops at terminator", "ab\0cd", 6, BLT_STRING, 0, 0, BLS_OK, "ab"},
    {"string escaped", "a<b&'\"c>", 0, BLT_STRING, 0, 1, BLS_OK, "a&lt;b&amp;&apos;&quot;c&gt;"},
    {"string escaped twice", "<", 0, BLT_STRING, 0, 2, BLS_OK, "&amp;lt;"},
    {"empty string escaped", "", 0, BLT_STRING, 0, 1, BLS_OK, ""},
    {"narrow ref", &kNarrowRef, 0, BLT_XML_STRING_REF, 0, 1, BLS_OK, "r&lt;f"},
    {"narrow ref 50", &kNarrowRef, 3, BLT_XML_STRING_REF2, 0, 0, BLS_OK, "r<"},
    {"ref to null", &kNullRef, 0, BLT_XML_STRING_REF, 0, 0, BLS_NOT_FOUND, ""},
    {"wide", kWide, 0, BLT_WSTRING, 0, 0, BLS_OK, "w\xC3\xA9<"},
    {"wide ref escaped", &kWideRef, 0, BLT_XML_WSTRING_REF, 0, 1, BLS_OK, "w\xC3\xA9&lt;"},
    {"wide invalid", kBadWide, 0, BLT_WSTRING, 0, 0, BLS_BAD_STATE, ""},
    {"ipv4 not taken", &kU32, 4, BLT_IPV4, 0, 0, BLS_FAILED, ""},
    {"hexbytes not taken", kBytes, 2, BLT_HEXBYTES, 0, 0, BLS_FAILED, ""},
    {"code 33 refused", &kU32, 4, 33, 0, 0, BLS_BAD_ARGUMENT, ""},
    {"code 40 refused", &kU32, 4, 40, 0, 0, BLS_BAD_ARGUMENT, ""},
    {"code 36 unknown", &kU32, 4, 36, 0, 0, BLS_FAILED, ""},
    {"code 255 unknown", &kU32, 4, 255, 0, 0, BLS_FAILED, ""},
};

TEST(XmlValues, TypedValuesTable) {
    for (const ValueCase& c : kValueCases) {
        // A fresh document for each row, so text from one case cannot reach the next. The checks
        // are not fatal, so a failing row does not hide those after it.
        Document d;
        const XmlValueOptions options{c.form, c.passes};
        EXPECT_EQ(BLXmlAddValue(d.doc, c.value, c.size, c.type, &options), c.status) << c.what;
        EXPECT_EQ(d.Text(), c.text) << c.what;
        EXPECT_EQ(d.doc->data[d.doc->length], '\0') << c.what;
    }
}

TEST(XmlValues, TimeIsTheLocalTimeText) {
    const int64_t when = 1262304000; // 2010-01-01 00:00:00 UTC
    char expected[64];
    uint32_t size = sizeof expected;
    // The expected text comes from the converter because it depends on the time zone of the
    // machine. Its length does not, so that is fixed at 24 below.
    ASSERT_EQ(BLValueToText(&when, 8, expected, &size, BLT_TIME), BLS_OK);
    Document d;
    EXPECT_EQ(BLXmlAddValue(d.doc, &when, 8, BLT_TIME, nullptr), BLS_OK);
    EXPECT_EQ(d.Text(), expected);
    EXPECT_EQ(d.Text().size(), 24u);
}

// The length goes in as a starting capacity and comes back as the length of the result; it does
// not limit how much of the text is read.
struct EscapeCase {
    const char* text;
    uint32_t length;
    uint8_t passes;
    const char* expected; // null: no result
};

// No passes or no starting capacity give no result. A second pass works on the output of the
// first: "<" becomes "&lt;", and then only its ampersand is escaped, which gives "&amp;lt;".
const EscapeCase kEscapeCases[] = {
    {"a&b", 3, 0, nullptr},
    {"a&b", 0, 1, nullptr},
    {"plain", 5, 1, "plain"},
    {"&<>\"'", 5, 1, "&amp;&lt;&gt;&quot;&apos;"},
    {"&", 1, 2, "&amp;amp;"},
    {"<", 1, 2, "&amp;lt;"},
    {"x\xC3\xA9", 1, 1, "x\xC3\xA9"}, // a small start capacity grows
    {"", 4, 1, ""},
};

TEST(XmlEscape, Table) {
    for (const EscapeCase& c : kEscapeCases) {
        uint32_t length = c.length;
        char* out = BLXmlEscape(c.text, &length, c.passes);
        if (c.expected == nullptr) {
            EXPECT_EQ(out, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
        // The row with the empty text goes in with 4 and must come back with 0, so the length is
        // really rewritten.
        EXPECT_EQ(length, strlen(c.expected)) << c.text;
        BLXmlFreeText(out);
    }
    uint32_t length = 1;
    EXPECT_EQ(BLXmlEscape(nullptr, &length, 1), nullptr);
}

TEST(XmlEscape, PassesAboveSixteenCountAsSixteen) {
    uint32_t len16 = 1, len17 = 1, len255 = 1;
    char* sixteen = BLXmlEscape("&", &len16, 16);
    char* seventeen = BLXmlEscape("&", &len17, 17);
    char* many = BLXmlEscape("&", &len255, 255);
    ASSERT_NE(sixteen, nullptr);
    ASSERT_NE(seventeen, nullptr);
    ASSERT_NE(many, nullptr);
    // One character grows to 5, then 9, and so on, up to 65 after sixteen passes.
    EXPECT_EQ(len16, 1u + 4u * 16u); // each pass adds "amp;"
    EXPECT_STREQ(sixteen, seventeen);
    EXPECT_STREQ(sixteen, many);
    EXPECT_EQ(len17, len16);
    BLXmlFreeText(sixteen);
    BLXmlFreeText(seventeen);
    BLXmlFreeText(many);
}

TEST(XmlFaults, BuildingADocumentLeaksNothing) {
    char* kept = nullptr;
    const uint32_t allocations = bltest::ForEachAllocationFailure(
        [&] {
            XmlDocument* doc = BLXmlCreate(8, 1);
            XmlDocument* attrs = BLXmlCreate(8, 0);
            // Either one may have failed while the other exists, so both are destroyed;
            // BLXmlDestroy accepts the null one.
            if (doc == nullptr || attrs == nullptr) {
                BLXmlDestroy(doc, 0);
                BLXmlDestroy(attrs, 0);
                return false;
            }
            const XmlValueOptions escape{0, 2};
            const XmlValueOptions hex{BLF_HEX, 0};
            BLXmlAddAttribute(attrs, "a", "x&y", 0, BLT_STRING, &escape);
            BLXmlOpenElement(doc, "Root", attrs);
            BLXmlAddElement(doc, "W", nullptr, kWide, 0, BLT_WSTRING, &escape);
            BLXmlAddElement(doc, "B", nullptr, kBytes, 3, BLT_BYTES, &hex);
            // This value does not fit the preset conversion buffer, so the larger one is among the
            // allocations made to fail. The document grows as well: the declaration and the root
            // tag already fill 60 of the first 64 bytes.
            BLXmlAddElement(doc, "D", nullptr, &kHugeDouble, 8, BLT_DOUBLE, nullptr);
            BLXmlCloseElement(doc, "Root");
            BLXmlDestroy(attrs, 0);
            kept = BLXmlDestroy(doc, 1);
            return kept != nullptr;
        },
        [&] {
            // The text outlives the building lambda through the captured pointer, which is cleared
            // after the release so that no later round can free it twice.
            BLXmlFreeText(kept);
            kept = nullptr;
        });
    EXPECT_GE(allocations, 3u); // the failures above were really met
}

TEST(XmlFaults, EscapeLeaksNothingAndNeverCutsShort) {
    char* out = nullptr;
    const uint32_t allocations = bltest::ForEachAllocationFailure(
        [&] {
            // A starting capacity of 1 is too small for this text, which brings growth into the
            // allocations that fail.
            uint32_t length = 1;
            out = BLXmlEscape("<&>'\"", &length, 3);
            if (out != nullptr) {
                // A result that exists must be complete after all three passes: "<" turns into
                // "&lt;", "&amp;lt;" and then "&amp;amp;lt;". A failed allocation may only give
                // null, never a shortened text.
                EXPECT_STREQ(out,
                             "&amp;amp;lt;&amp;amp;amp;&amp;amp;gt;&amp;amp;apos;&amp;amp;quot;");
            }
            return out != nullptr;
        },
        [&] { BLXmlFreeText(out); });
    EXPECT_GE(allocations, 3u); // the failures above were really met
}

} // namespace
