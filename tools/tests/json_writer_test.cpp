// The JSON writer: escaping exactly as RFC 8259 asks, invalid UTF-8 replaced by U+FFFD (one per
// maximal ill-formed subpart), and commas and nesting right for any mix of members and values.
#include "tools/json_report.h"
#include "tools/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tqvtool::JsonWriter;

std::string Quoted(const std::string& text) {
    std::string out;
    tqvtool::AppendJsonString(&out, text.data(), text.size());
    return out;
}

TEST(JsonWriter, EscapesEveryStringExactly) {
    const struct {
        std::string input;
        const char* json;
    } kCases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\" \\ /", "\"say \\\"hi\\\" \\\\ /\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\""}, // U+FFFF, U+10FFFF
        // Invalid UTF-8: one U+FFFD per maximal ill-formed subpart.
        {"\xff", "\"\xef\xbf\xbd\""},
        {"a\x80z", "\"a\xef\xbf\xbdz\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                 // overlong '/'
        {"\xe0\x80\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""}, // overlong, 3 bytes
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""}, // a surrogate
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\""},           // cut short at the end
        {"\xe2\x82x", "\"\xef\xbf\xbdx\""},         // cut short before ASCII
        {"\xf0\x9f\x98\"", "\"\xef\xbf\xbd\\\"\""}, // a quote ends a cut sequence
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Quoted(c.input), c.json) << c.json;
    }
}

TEST(JsonWriter, NestsMembersAndValues) {
    JsonWriter w;
    w.BeginObject();
    w.Member("schema", 1);
    w.Member("negative", -5);
    w.Member("big", UINT64_C(18446744073709551615));
    w.Member("on", true);
    w.Member("name", static_cast<const char*>(nullptr));
    w.NullMember("none");
    const uint8_t bytes[] = {0, 255};
    w.Bytes("raw", bytes, 2);
    w.Bytes("empty", bytes, 0);
    w.Key("list");
    w.BeginArray();
    w.BeginObject();
    w.EndObject();
    w.String("x");
    w.BeginArray();
    w.EndArray();
    w.EndArray();
    EXPECT_FALSE(w.Complete());
    w.EndObject();
    EXPECT_TRUE(w.Complete());
    EXPECT_EQ(w.Text(), "{\"schema\":1,\"negative\":-5,\"big\":18446744073709551615,\"on\":true,"
                        "\"name\":null,\"none\":null,\"raw\":[0,255],\"empty\":[],"
                        "\"list\":[{},\"x\",[]]}");
}

struct Collected {
    std::string out;
    std::string err;
};

void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

Collected Finish(tqvtool::JsonRun* run, int exitCode) {
    Collected c;
    tqvtool::FinishJsonRun(run, exitCode, {Append, &c.out}, {Append, &c.err});
    return c;
}

// A run's document reaches standard output only when it succeeded; its messages always become
// one error object, without the "tqvexa: " prefix.
TEST(JsonRun, DocumentOnSuccessMessagesAsOneObject) {
    tqvtool::JsonRun ok;
    tqvtool::BeginJsonDocument(&ok, "sel");
    ok.document.Member("entries", 0);
    Collected c = Finish(&ok, 0);
    EXPECT_EQ(c.out, "{\"schema\":1,\"command\":\"sel\",\"entries\":0}\n");
    EXPECT_EQ(c.err, "");

    tqvtool::JsonRun failed;
    tqvtool::BeginJsonDocument(&failed, "sel");
    failed.document.Key("entries");
    failed.document.BeginArray(); // left open: the command stopped half-way
    tqvtool::Print(tqvtool::ErrorCollector(&failed),
                   "tqvexa: bad \"x\"\r\nTry 'tqvexa sel --help'.\n");
    c = Finish(&failed, 2);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "{\"schema\":1,\"error\":{\"exit_code\":2,\"message\":\"bad \\\"x\\\"\","
                     "\"messages\":[\"bad \\\"x\\\"\",\"Try 'tqvexa sel --help'.\"]}}\n");

    tqvtool::JsonRun help;
    tqvtool::BeginJsonDocument(&help, "help");
    tqvtool::PrintText(tqvtool::OutputCollector(&help), "Usage:\ttqvexa\n");
    c = Finish(&help, 0);
    EXPECT_EQ(c.out, "{\"schema\":1,\"command\":\"help\",\"text\":\"Usage:\\ttqvexa\\n\"}\n");

    tqvtool::JsonRun silent; // a failure that said nothing still says so
    c = Finish(&silent, 1);
    EXPECT_EQ(c.err, "{\"schema\":1,\"error\":{\"exit_code\":1,\"message\":\"the command failed\","
                     "\"messages\":[]}}\n");
}

} // namespace
