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

// The value runs to the line end: LF or CR LF, or a CR that ends the file (what is left of a
// CR LF once the last line is cut short; ending that line later makes it CR LF).
uint32_t ValueLength(const char* value) {
    const char* end = strchr(value, '\n');
    if (end == nullptr) {
        end = value + LineLength(value);
    }
    if (end > value && end[-1] == '\r') {
        --end;
    }
    return static_cast<uint32_t>(end - value);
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

// Blank and comment lines, held back until it is known where they go: in a section, whether a
// new key goes before them (end of the section) or they stay before the next key line; before
// a section being dropped, whether the section runs to the end of the file.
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

    bool Empty() const { return used_ == 0; }
    uint32_t Used() const { return used_; }
    const char* Text() const { return text_; }
    void Clear() { used_ = 0; }

private:
    char* text_ = nullptr;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
};

// The sink, with the last byte written remembered: new text never joins a last line that had
// no line end.
class Output {
public:
    explicit Output(const LineSink& sink) : sink_(sink) {}

    bool Write(const char* text, uint32_t length) {
        if (length == 0) {
            return true;
        }
        if (!sink_.write(sink_.context, text, length)) {
            return false;
        }
        last_ = text[length - 1];
        wrote_ = true;
        return true;
    }
    bool WriteText(const char* text) { return Write(text, LineLength(text)); }
    bool Flush(PendingRun* pending) {
        const bool ok = Write(pending->Text(), pending->Used());
        pending->Clear();
        return ok;
    }
    // Ends an open last line before new text is written after it.
    bool CloseLine() { return !wrote_ || last_ == '\n' || EndLine(); }
    bool EndLine() { return WriteText(sink_.lineEnd); }
    bool Wrote() const { return wrote_; }

private:
    const LineSink& sink_;
    char last_ = '\0';
    bool wrote_ = false;
};

// Only blanks and a line end: what a writer leaves between sections.
bool IsBlankLine(const char* line) {
    return line[strspn(line, " \t\r\n")] == '\0';
}

// Reads lines up to and including the header naming section. With output the lines are copied
// on the way, the header itself only when keepHeader is set; without it (the section is to be
// dropped) the blank line just before the header is held back in pending.
BLStatus PassSection(const LineSource& source, Output* output, PendingRun* pending, char* line,
                     const char* section, bool keepHeader) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result != LineSource::kLine) {
            if (output != nullptr && !output->Flush(pending)) {
                return BLS_WRITE_ERROR;
            }
            return result == LineSource::kEnd ? BLS_NO_SECTION : BLS_BAD_FORMAT;
        }
        Span name{};
        const Header header = ParseHeader(line, &name);
        const bool found = header == Header::kHeader && SpanEquals(name, section);
        if (output == nullptr || (found && !keepHeader)) {
            if (found) {
                return BLS_OK;
            }
            if (header == Header::kMalformed) {
                return BLS_BAD_FORMAT;
            }
            continue;
        }
        if (!output->Flush(pending)) {
            return BLS_WRITE_ERROR;
        }
        const bool holdBack = !keepHeader && IsBlankLine(line);
        if (holdBack ? !pending->Append(line, length) : !output->Write(line, length)) {
            return holdBack ? BLS_NO_RESOURCE : BLS_WRITE_ERROR;
        }
        if (header == Header::kMalformed) {
            return output->Flush(pending) ? BLS_BAD_FORMAT : BLS_WRITE_ERROR;
        }
        if (found) {
            return BLS_OK;
        }
    }
}

BLStatus FindSection(const LineSource& source, char* line, const char* section) {
    return PassSection(source, nullptr, nullptr, line, section, false);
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

BLStatus CopyRest(const LineSource& source, Output* output, char* line) {
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result == LineSource::kEnd) {
            return BLS_OK;
        }
        if (result == LineSource::kError) {
            return BLS_BAD_FORMAT;
        }
        if (!output->Write(line, length)) {
            return BLS_WRITE_ERROR;
        }
    }
}

BLStatus WriteKeyLine(Output* output, const char* key, const char* value) {
    if (value == nullptr) {
        return BLS_OK;
    }
    const bool ok = output->CloseLine() && output->WriteText(key) && output->WriteText("=") &&
                    output->WriteText(value) && output->EndLine();
    return ok ? BLS_OK : BLS_WRITE_ERROR;
}

// "[section]" and the key line at the end, after a blank line when the file is not empty.
BLStatus AppendSection(Output* output, const char* section, const char* key, const char* value) {
    const bool separated = !output->Wrote() || (output->CloseLine() && output->EndLine());
    const bool ok = separated && output->WriteText("[") && output->WriteText(section) &&
                    output->WriteText("]") && output->EndLine();
    return ok ? WriteKeyLine(output, key, value) : BLS_WRITE_ERROR;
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
    const size_t length = strcspn(start, "=\r\n");
    return SpanEquals(Span{start, static_cast<uint32_t>(length)}, key);
}

// Drops the section's lines up to the next header. A "#" line and the blank and comment lines
// after it stay when no key line follows them before the next header or the end of the file: it
// heads what comes next, while keys after it still belong to the dropped section and would
// otherwise move into the one before. A section that runs to the end of the file takes the blank
// line before its header with it, the one that adding it put there.
BLStatus DropSection(const LineSource& source, Output* output, PendingRun* blankBefore,
                     char* line) {
    PendingRun kept;
    for (;;) {
        uint32_t length = 0;
        const LineSource::Result result = Next(source, line, &length);
        if (result == LineSource::kError) {
            return BLS_BAD_FORMAT;
        }
        const bool end = result == LineSource::kEnd;
        if (end || *SkipBlanks(line) == '[') {
            if ((!end || !kept.Empty()) && !output->Flush(blankBefore)) {
                return BLS_WRITE_ERROR;
            }
            if (!output->Flush(&kept) || (!end && !output->Write(line, length))) {
                return BLS_WRITE_ERROR;
            }
            return end ? BLS_OK : CopyRest(source, output, line);
        }
        if (line[0] == '#' ||
            (!kept.Empty() && ClassifyForWriter(line) == LineKind::kBlankOrComment)) {
            if (!kept.Append(line, length)) {
                return BLS_NO_RESOURCE;
            }
        } else {
            kept.Clear();
        }
    }
}

BLStatus SetKeyInSection(const LineSource& source, Output* output, char* line, const char* key,
                         const char* value) {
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
            BLStatus status = WriteKeyLine(output, key, value);
            if (status == BLS_OK && !output->Flush(&pending)) {
                status = BLS_WRITE_ERROR;
            }
            if (status != BLS_OK || result == LineSource::kEnd) {
                return status;
            }
            return output->Write(line, length) ? CopyRest(source, output, line) : BLS_WRITE_ERROR;
        }
        if (!output->Flush(&pending)) {
            return BLS_WRITE_ERROR;
        }
        if (WriterKeyEquals(line, key)) {
            const BLStatus status = WriteKeyLine(output, key, value);
            return status == BLS_OK ? CopyRest(source, output, line) : status;
        }
        if (!output->Write(line, length)) {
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
    Output output(sink);
    PendingRun blankBefore;
    const BLStatus found =
        PassSection(source, &output, &blankBefore, line, section, key != nullptr);
    if (found == BLS_NO_SECTION && key != nullptr && value != nullptr) {
        return AppendSection(&output, section, key, value);
    }
    if (found != BLS_OK) {
        return found;
    }
    return key != nullptr ? SetKeyInSection(source, &output, line, key, value)
                          : DropSection(source, &output, &blankBefore, line);
}

} // namespace blini
