/*
 * Gathers what a --json run prints and turns it into JSON when the run ends. The two collector
 * sinks append to strings in a JsonRun, BeginJsonDocument opens the document that the command then
 * fills, and FinishJsonRun closes and writes it. Error text is split into lines, which become
 * warnings after a success or the error object after a failure. The JsonRun must outlive its
 * sinks, because they hold pointers into it.
 */
#include "tools/json_report.h"
#include "tools/time_text.h"

#include <cstring>
#include <vector>

namespace tqvtool {
namespace {

constexpr char kPrefix[] = "tqvexa: ";

void Collect(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// The collected lines without their "tqvexa: " prefix, empty ones left out.
std::vector<std::string> Messages(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end stops at the end of the text; start then becomes size +
        // 1, which ends the loop.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The array size counts the terminator, hence the minus one. "tqvexa: no file\r\n" yields
        // "no file", and a line holding just the prefix becomes empty and is dropped.
        if (line.compare(0, sizeof kPrefix - 1, kPrefix) == 0) {
            line.erase(0, sizeof kPrefix - 1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

void WriteLine(const TextSink& sink, const std::string& text) {
    sink.write(sink.context, text.data(), text.size());
    sink.write(sink.context, "\n", 1);
}

void WriteMessages(const std::vector<std::string>& messages, int exitCode, const TextSink& err) {
    JsonWriter w;
    w.BeginObject();
    w.Member("schema", kJsonSchema);
    if (exitCode != 0) {
        w.Key("error");
        w.BeginObject();
        w.Member("exit_code", exitCode);
        // The first message doubles as the summary and appears again in the array; a failure that
        // printed nothing still gets a text.
        w.Member("message", messages.empty() ? "the command failed" : messages[0].c_str());
    }
    // After a failure the array belongs to the error object, which is closed further down; after a
    // success "warnings" is a member of the top-level object.
    w.Key(exitCode != 0 ? "messages" : "warnings");
    w.BeginArray();
    for (const std::string& m : messages) {
        w.String(m.data(), m.size());
    }
    w.EndArray();
    if (exitCode != 0) {
        w.EndObject();
    }
    w.EndObject();
    WriteLine(err, w.Text());
}

} // namespace

void TimeMember(JsonWriter& w, const char* name, uint32_t seconds) {
    char text[24];
    FormatIsoTimestamp(seconds, text);
    w.Member(name, text);
}

TextSink OutputCollector(JsonRun* run) {
    return {Collect, &run->output};
}

TextSink ErrorCollector(JsonRun* run) {
    return {Collect, &run->errors};
}

void BeginJsonDocument(JsonRun* run, const char* command) {
    run->document.Clear();
    run->document.BeginObject();
    run->document.Member("schema", kJsonSchema);
    run->document.Member("command", command);
    run->begun = true;
}

void FinishJsonRun(JsonRun* run, int exitCode, const TextSink& out, const TextSink& err) {
    const std::vector<std::string> messages = Messages(run->errors);
    // After a failure the document is discarded, however much the command had added, so standard
    // output stays empty.
    if (exitCode == 0 && run->begun) {
        if (!run->output.empty()) {
            run->document.Key("text");
            run->document.String(run->output.data(), run->output.size());
        }
        run->document.EndObject();
        WriteLine(out, run->document.Text());
    }
    if (exitCode != 0 || !messages.empty()) {
        WriteMessages(messages, exitCode, err);
    }
}

} // namespace tqvtool
