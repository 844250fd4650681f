// The INI line format: headers, key lines, comments, and the reading and rewriting algorithms.
#include "brenlib/ini/ini_lines.h"

#include <string.h>

namespace blini {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* text) {
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

uint32_t LineLength(const char* line) {
    return static_cast<uint32_t>(strlen(line));
}

LineSource::Result Next(const LineSource& source, char* line, uint32_t* length) {
    return source.next(source.context, line, kLineCapacity, length);
}

// The value runs to the line end, which text mode reads back as one LF.
uint32_t ValueLength(const char* value) {
    const char* end = strchr(value, '\n');
    return end != nullptr ? static_cast<uint32_t>(end - value) : LineLength(value);
}

// Collects names as a zero-separated list ended by an empty name; counting goes on once a name
// no longer fits so that the caller learns the size needed.
class NameList {
public:
    NameList(char* out, uint32_t capacity) : out_(out), capacity_(capacity) {}

    void Add(Span name) {
        const uint32_t offset = total_ - 1;
        total_ += name.length + 1;
        if (status_ != BLS_BUFFER_TOO_SMALL && total_ <= capacity_) {
            memcpy(out_ + offset, name.text, name.length);
            out_[offset + name.length] = '\0';
            out_[offset + name.length + 1] = '\0';
            status_ = BLS_OK;
        } else {
            status_ = BLS_BUFFER_TOO_SMALL;
        }
    }

    void Start(BLStatus status) { status_ = status; }
    BLStatus Finish(uint32_t* size) const {
        if (status_ == BLS_OK || status_ == BLS_BUFFER_TOO_SMALL) {
            *size = total_;
        }
        return status_;
    }
    BLStatus Fail(BLStatus status) {
        status_ = status;
        return status;
    }

private:
    char* out_;
    uint32_t capacity_;
    uint32_t total_ = 1;
    BLStatus status_ = BLS_NO_SECTION;
};

// Reads lines up to and including the header naming section. With a sink the lines are copied
// on the way, the header itself only when keepHeader is set.
BLStatus PassSection(const LineSource& source, const LineSink* sink, char* line,
                     const char* section, bool keepHeader) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result != LineSource::kLine) {
            return result == LineSource::kEnd ? BLS_NO_SECTION : BLS_BAD_FORMAT;
        }
        Span name{};
        const Header header = ParseHeader(line, &name);
        const bool found = header == Header::kHeader && SpanEquals(name, section);
        const bool copy = sink != nullptr && (!found || keepHeader);
        if (copy && !sink->write(sink->context, line, length)) {
            return BLS_WRITE_ERROR;
        }
        if (header == Header::kMalformed) {
            return BLS_BAD_FORMAT;
        }
        if (found) {
            return BLS_OK;
        }
    }
}

BLStatus FindSection(const LineSource& source, char* line, const char* section) {
    return PassSection(source, nullptr, line, section, false);
}

// The next key line of the current section: kLine with key and value, kEnd at the next header
// or the end of the file, kError on a read error.
LineSource::Result NextKeyLine(const LineSource& source, char* line, Span* key, Span* value) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result != LineSource::kLine) {
            return result;
        }
        if (*SkipBlanks(line) == '[') {
            return LineSource::kEnd;
        }
        if (ParseKeyLine(line, key, value)) {
            return LineSource::kLine;
        }
    }
}

bool WriteText(const LineSink& sink, const char* text) {
    return sink.write(sink.context, text, LineLength(text));
}

BLStatus CopyRest(const LineSource& source, const LineSink& sink, char* line) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result == LineSource::kEnd) {
            return BLS_OK;
        }
        if (result == LineSource::kError) {
            return BLS_BAD_FORMAT;
        }
        if (!sink.write(sink.context, line, length)) {
            return BLS_WRITE_ERROR;
        }
    }
}

BLStatus WriteKeyLine(const LineSink& sink, const char* key, const char* value) {
    if (value == nullptr) {
        return BLS_OK;
    }
    const bool ok = WriteText(sink, key) && WriteText(sink, "=") && WriteText(sink, value) &&
                    WriteText(sink, "\n");
    return ok ? BLS_OK : BLS_WRITE_ERROR;
}

// Drops the section's lines up to the first one that starts with "[" or "#".
BLStatus DropSection(const LineSource& source, const LineSink& sink, char* line) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result != LineSource::kLine) {
            return result == LineSource::kEnd ? BLS_OK : BLS_BAD_FORMAT;
        }
        if (line[0] == '[' || line[0] == '#') {
            return sink.write(sink.context, line, length) ? CopyRest(source, sink, line)
                                                          : BLS_WRITE_ERROR;
        }
    }
}

// The writer classes a line by its first character after spaces, tabs, CR and LF.
enum class LineKind { kBlankOrComment, kHeader, kKey };

const char* SkipWriterBlanks(const char* line) {
    while (IsBlank(*line) || *line == '\r' || *line == '\n') {
        ++line;
    }
    return line;
}

LineKind ClassifyForWriter(const char* line) {
    const char first = *SkipWriterBlanks(line);
    if (first == '\0' || first == ';' || first == '#') {
        return LineKind::kBlankOrComment;
    }
    return first == '[' ? LineKind::kHeader : LineKind::kKey;
}

bool WriterKeyEquals(const char* line, const char* key) {
    const char* start = SkipWriterBlanks(line);
    const size_t length = strcspn(start, "=\n");
    return SpanEquals(Span{start, static_cast<uint32_t>(length)}, key);
}

// Blank and comment lines met inside the section, held back until it is known whether the key
// goes before them (end of the section) or they stay before the next key line.
class PendingRun {
public:
    PendingRun() = default;
    PendingRun(const PendingRun&) = delete;
    PendingRun& operator=(const PendingRun&) = delete;
    ~PendingRun() { BLMemFree(text_); }

    bool Append(const char* line, uint32_t length) {
        if (length > capacity_ - used_) {
            const uint32_t wanted = used_ + length + kLineCapacity;
            char* grown = static_cast<char*>(BLMemRealloc(text_, wanted));
            if (grown == nullptr) {
                return false;
            }
            text_ = grown;
            capacity_ = wanted;
        }
        memcpy(text_ + used_, line, length);
        used_ += length;
        return true;
    }

    bool Flush(const LineSink& sink) {
        const bool ok = used_ == 0 || sink.write(sink.context, text_, used_);
        used_ = 0;
        return ok;
    }

private:
    char* text_ = nullptr;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
};

BLStatus SetKeyInSection(const LineSource& source, const LineSink& sink, char* line,
                         const char* key, const char* value) {
    PendingRun pending;
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result == LineSource::kError) {
            return BLS_BAD_FORMAT;
        }
        const LineKind kind =
            result == LineSource::kEnd ? LineKind::kHeader : ClassifyForWriter(line);
        if (kind == LineKind::kBlankOrComment) {
            if (!pending.Append(line, length)) {
                return BLS_NO_RESOURCE;
            }
            continue;
        }
        if (kind == LineKind::kHeader) {
            // Not in the section: the new key follows the section's last key line.
            BLStatus status = WriteKeyLine(sink, key, value);
            if (status == BLS_OK && !pending.Flush(sink)) {
                status = BLS_WRITE_ERROR;
            }
            if (status != BLS_OK || result == LineSource::kEnd) {
                return status;
            }
            return sink.write(sink.context, line, length) ? CopyRest(source, sink, line)
                                                          : BLS_WRITE_ERROR;
        }
        if (!pending.Flush(sink)) {
            return BLS_WRITE_ERROR;
        }
        if (WriterKeyEquals(line, key)) {
            const BLStatus status = WriteKeyLine(sink, key, value);
            return status == BLS_OK ? CopyRest(source, sink, line) : status;
        }
        if (!sink.write(sink.context, line, length)) {
            return BLS_WRITE_ERROR;
        }
    }
}

} // namespace

bool SpanEquals(Span span, const char* text) {
    return strlen(text) == span.length && memcmp(span.text, text, span.length) == 0;
}

Header ParseHeader(const char* line, Span* name) {
    const char* start = SkipBlanks(line);
    if (*start != '[') {
        return Header::kNotHeader;
    }
    ++start;
    const char* end = strchr(start, ']');
    if (end == nullptr) {
        return Header::kMalformed;
    }
    *name = Span{start, static_cast<uint32_t>(end - start)};
    return Header::kHeader;
}

bool ParseKeyLine(const char* line, Span* key, Span* value) {
    if (line[0] == ';' || line[0] == '#') {
        return false;
    }
    const char* start = SkipBlanks(line);
    const char* equals = strchr(start, '=');
    if (equals == nullptr) {
        return false;
    }
    *key = Span{start, static_cast<uint32_t>(equals - start)};
    *value = Span{equals + 1, ValueLength(equals + 1)};
    return true;
}

BLStatus ListSections(const LineSource& source, char* line, char* out, uint32_t* size) {
    if (*size < 2) {
        return BLS_BAD_ARGUMENT;
    }
    out[0] = '\0';
    NameList names(out, *size);
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result != LineSource::kLine) {
            return result == LineSource::kEnd ? names.Finish(size) : names.Fail(BLS_BAD_FORMAT);
        }
        Span name{};
        const Header header = ParseHeader(line, &name);
        if (header == Header::kMalformed) {
            return names.Fail(BLS_BAD_FORMAT);
        }
        if (header == Header::kHeader) {
            names.Add(name);
        }
    }
}

BLStatus ListKeys(const LineSource& source, char* line, const char* section, char* out,
                  uint32_t* size) {
    if (*size < 2) {
        return BLS_BAD_ARGUMENT;
    }
    out[0] = '\0';
    NameList names(out, *size);
    const BLStatus found = FindSection(source, line, section);
    if (found != BLS_OK) {
        return found;
    }
    names.Start(BLS_NO_KEY);
    Span key{};
    Span value{};
    for (;;) {
        const LineSource::Result result = NextKeyLine(source, line, &key, &value);
        if (result != LineSource::kLine) {
            return result == LineSource::kEnd ? names.Finish(size) : names.Fail(BLS_BAD_FORMAT);
        }
        names.Add(key);
    }
}

BLStatus FindValue(const LineSource& source, char* line, const char* section, const char* key,
                   char* out, uint32_t* size) {
    const BLStatus found = FindSection(source, line, section);
    if (found != BLS_OK) {
        return found;
    }
    Span name{};
    Span value{};
    for (;;) {
        const LineSource::Result result = NextKeyLine(source, line, &name, &value);
        if (result != LineSource::kLine) {
            return result == LineSource::kEnd ? BLS_NO_KEY : BLS_BAD_FORMAT;
        }
        if (SpanEquals(name, key)) {
            const uint32_t needed = value.length + 1;
            const uint32_t capacity = *size;
            *size = needed;
            if (needed > capacity) {
                return BLS_BUFFER_TOO_SMALL;
            }
            memcpy(out, value.text, value.length);
            out[value.length] = '\0';
            return BLS_OK;
        }
    }
}

BLStatus Rewrite(const LineSource& source, const LineSink& sink, char* line, const char* section,
                 const char* key, const char* value) {
    const BLStatus found = PassSection(source, &sink, line, section, key != nullptr);
    if (found != BLS_OK) {
        return found;
    }
    return key != nullptr ? SetKeyInSection(source, sink, line, key, value)
                          : DropSection(source, sink, line);
}

BLStatus WriteNewSection(const LineSink& sink, const char* section, const char* key,
                         const char* value, bool afterContent) {
    const bool ok = (!afterContent || WriteText(sink, "\n")) && WriteText(sink, "[") &&
                    WriteText(sink, section) && WriteText(sink, "]\n");
    return ok ? WriteKeyLine(sink, key, value) : BLS_WRITE_ERROR;
}

} // namespace blini
