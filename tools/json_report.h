// A run of the tool with --json: standard output receives one JSON document, made of what the
// command adds to the open top-level object; standard error receives one JSON object holding
// the run's messages and exit code instead of "tqvexa: ..." lines.
#ifndef TOOLS_JSON_REPORT_H
#define TOOLS_JSON_REPORT_H

#include "tools/json_writer.h"
#include "tools/text_sink.h"

#include <string>

namespace tqvtool {

// The schema version every document and error object carries; raised when a member changes
// its meaning or disappears (new members do not raise it).
constexpr int kJsonSchema = 1;

struct JsonRun {
    JsonWriter document;
    bool begun = false;
    std::string output; // text the run wrote to standard output (help texts)
    std::string errors; // text the run wrote to standard error
};

// "name": "2024-03-18T10:22:01Z", the UTC time of seconds since 1970.
void TimeMember(JsonWriter& w, const char* name, uint32_t seconds);

// Sinks that collect the run's text instead of writing it.
TextSink OutputCollector(JsonRun* run);
TextSink ErrorCollector(JsonRun* run);

// Opens the document: {"schema":1,"command":"NAME", ... the command's members follow.
void BeginJsonDocument(JsonRun* run, const char* command);

// Writes the document to `out` when the run succeeded, and the messages (always on failure) as
// one object to `err`: {"schema":1,"error":{"exit_code":N,"message":"...","messages":[...]}}.
void FinishJsonRun(JsonRun* run, int exitCode, const TextSink& out, const TextSink& err);

} // namespace tqvtool

#endif
