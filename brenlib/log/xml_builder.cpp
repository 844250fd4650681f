// Append-only XML text builder: tags, attributes and typed values written in order into one
// growable text. Appends are not checked: a text that cannot grow stays as it was.
#include "brenlib/convert/blconvert.h"
#include "brenlib/log/blxml.h"

#include <cstring>

namespace {

// Builds XML as flat text in a growable buffer: the functions append tags, attributes and values
// at the end and keep no record of open elements, so the caller must close them in the right
// order. Attributes are collected in a second document, whose text is copied into the start tag.
// Values take one of three ways by type code: narrow strings directly, wide strings through UTF-8,
// and the rest through the value converter. Escaping is applied to strings alone, and only when
// the options ask for it.
constexpr uint32_t kDeclarationLength = sizeof(BL_XML_DECLARATION) - 1;
// A pass turns "&" into "&amp;" and so adds four bytes for each one in the text. The cap keeps a
// pass count of up to 255 from growing the text without reason.
constexpr uint32_t kMaxEscapePasses = 16;

// A count of 0 means "up to the terminator", not "nothing". Callers with a counted text must
// therefore pass 0 only if the text is empty.
void Append(XmlDocument* document, const char* text, uint32_t count = 0) {
    BLTextBufferAppend(document, text, count);
}

// Returns document->data and not the pointer from the init call, because appending the declaration
// can grow the buffer and move it. The result is null if the buffer could not be set up.
char* StartText(XmlDocument* document, uint32_t capacity, uint16_t declaration) {
    char* text = BLTextBufferInit(document, capacity);
    if (text != nullptr && declaration == 1) {
        Append(document, BL_XML_DECLARATION, kDeclarationLength);
    }
    return document->data;
}

// "<name attributes" without the closing of the tag.
BLStatus AppendTagStart(XmlDocument* document, const char* name, const XmlDocument* attributes) {
    if (document == nullptr || name == nullptr) {
        return BLS_INVALID_PARAM;
    }
    Append(document, "<");
    Append(document, name);
    if (attributes != nullptr && attributes->data != nullptr && attributes->length > 0) {
        Append(document, " ");
        Append(document, attributes->data, attributes->length);
    }
    return BLS_OK;
}

// The length of a counted narrow string: size includes the terminator, 0 or 1 means "up to the
// terminator". A terminator inside the counted bytes ends the text there, so the document never
// holds an embedded zero.
uint32_t CountedLength(const char* text, uint32_t size) {
    if (size <= 1) {
        return static_cast<uint32_t>(strlen(text));
    }
    const void* end = memchr(text, '\0', size - 1);
    return end == nullptr ? size - 1 : static_cast<uint32_t>(static_cast<const char*>(end) - text);
}

bool IsNarrowStringCode(uint8_t type) {
    return type == BLT_STRING || type == BLT_XML_STRING_REF || type == BLT_XML_STRING_REF2;
}

bool IsWideStringCode(uint8_t type) {
    return type == BLT_WSTRING || type == BLT_XML_WSTRING_REF;
}

// A range test, so it depends on the order of the code values: a code placed between these two
// would be treated as a pointer to a pointer.
bool IsIndirectCode(uint8_t type) {
    return type >= BLT_XML_STRING_REF && type <= BLT_XML_STRING_REF2;
}

// Codes handed to the value converter: its own types up to byte arrays, and the codes it refuses
// itself so that the caller sees its status.
bool IsConvertedCode(uint8_t type) {
    return type <= BLT_BYTES || (type >= 33 && type <= 35) || (type >= 37 && type <= 40);
}

// The first capacity to try for a type. No result may exceed the 64 bytes of the preset buffer in
// AppendConverted. 0 means no preset, so the converter is first asked for the size. A bool is read
// here as 16 bits, so its value must be at least that wide.
uint32_t PresetCapacity(const void* value, uint8_t type) {
    switch (type) {
    case BLT_BOOL:
        return *static_cast<const uint16_t*>(value) == 1 ? sizeof "true" : sizeof "false";
    case BLT_INT8:
    case BLT_INT16:
    case BLT_INT32:
        return 17;
    case BLT_INT64:
        return 33;
    case BLT_UINT8:
    case BLT_UINT16:
    case BLT_UINT32:
    case BLT_LANGID:
        return 16;
    case BLT_UINT64:
    case BLT_DOUBLE:
        return 32;
    case BLT_TIME:
        return 64;
    default:
        return 0;
    }
}

// A converted value appended without its terminator; on a too small first buffer the buffer is
// grown once to the size the converter asks for.
BLStatus AppendConverted(XmlDocument* document, const void* value, uint32_t size, uint8_t type,
                         ValueType valueType) {
    char preset[64];
    uint32_t capacity = PresetCapacity(value, type);
    BLStatus status =
        BLValueToText(value, size, capacity > 0 ? preset : nullptr, &capacity, valueType);
    if (status == BLS_OK) {
        Append(document, preset);
        return BLS_OK;
    }
    // Only a short buffer with a known size is worth a second try; other statuses go back to the
    // caller with nothing appended.
    if (status != BLS_BUFFER_TOO_SMALL || capacity == 0) {
        return status;
    }
    char* grown = static_cast<char*>(BLMemAlloc(capacity));
    if (grown == nullptr) {
        return BLS_NO_RESOURCE;
    }
    // The capacity now holds the size the converter asked for, which is also the size of the new
    // buffer.
    status = BLValueToText(value, size, grown, &capacity, valueType);
    if (status == BLS_OK) {
        Append(document, grown);
    }
    BLMemFree(grown);
    return status;
}

// One escaping pass over count bytes into a new buffer of the given starting capacity; null when
// there is no capacity or the text cannot grow (a cut-short escape would change the text).
char* EscapeOnce(const char* text, uint32_t count, uint32_t capacity, uint32_t* length) {
    TextBuffer out{};
    if (BLTextBufferInit(&out, capacity) == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        default:
            break;
        }
        const uint32_t before = out.length;
        BLTextBufferAppend(&out, entity != nullptr ? entity : &text[i], entity != nullptr ? 0 : 1);
        // The append gives no status, so an unchanged length is the sign that it failed. This
        // works because a step adds at least one byte.
        if (out.length == before) {
            BLTextBufferFree(&out);
            return nullptr;
        }
    }
    *length = out.length;
    return out.data;
}

// The passes applied in turn, each freeing the previous result.
char* EscapeCounted(const char* text, uint32_t count, uint32_t capacity, uint8_t passes,
                    uint32_t* length) {
    const uint32_t rounds = passes > kMaxEscapePasses ? kMaxEscapePasses : passes;
    char* result = nullptr;
    for (uint32_t pass = 0; pass < rounds; ++pass) {
        char* next = EscapeOnce(result != nullptr ? result : text, count, capacity, &count);
        BLMemFree(result);
        if (next == nullptr) {
            return nullptr;
        }
        result = next;
        capacity = count;
    }
    *length = count;
    return result;
}

void AppendStringText(XmlDocument* document, const char* text, uint32_t count,
                      const XmlValueOptions* options) {
    if (options != nullptr && options->escapePasses > 0) {
        uint32_t length = 0;
        char* escaped = EscapeCounted(text, count, count, options->escapePasses, &length);
        if (escaped != nullptr) {
            Append(document, escaped, length);
            BLMemFree(escaped);
            return;
        }
    }
    // Reached when no escaping is wanted, and also for an empty text: its starting capacity of 0
    // gives no escaped buffer, and the append then stops at the terminator and adds nothing.
    Append(document, text, count);
}

// Converts twice: the first call, without a buffer, yields the size to allocate, the second fills
// it. The wide text must be terminated, as no length is passed along.
BLStatus AppendWideText(XmlDocument* document, const BLWChar* text,
                        const XmlValueOptions* options) {
    uint32_t size = 0;
    BLStatus status = BLWideToUtf8(nullptr, &size, text);
    if (status != BLS_OK) {
        return status;
    }
    char* narrow = static_cast<char*>(BLMemAlloc(size));
    if (narrow == nullptr) {
        return BLS_NO_RESOURCE;
    }
    status = BLWideToUtf8(narrow, &size, text);
    if (status == BLS_OK) {
        AppendStringText(document, narrow, static_cast<uint32_t>(strlen(narrow)), options);
    }
    BLMemFree(narrow);
    return status;
}

} // namespace

extern "C" {

// A small capacity is raised to the minimum here, but not in BLXmlReset. If the text cannot be set
// up, the document is freed as well, so a null result leaves nothing to clean up.
XmlDocument* BLXmlCreate(uint32_t capacity, uint16_t declaration) {
    auto* document = static_cast<XmlDocument*>(BLMemAlloc(sizeof(XmlDocument)));
    if (document == nullptr) {
        return nullptr;
    }
    *document = XmlDocument{};
    const uint32_t raised = capacity < BL_XML_MIN_CAPACITY ? BL_XML_MIN_CAPACITY : capacity;
    if (StartText(document, raised, declaration) == nullptr) {
        BLMemFree(document);
        return nullptr;
    }
    return document;
}

// Frees the old text, so pointers to it are invalid afterwards. On a null result the document
// itself still exists and remains the caller's to destroy.
char* BLXmlReset(XmlDocument* document, uint32_t capacity, uint16_t declaration) {
    if (document == nullptr) {
        return nullptr;
    }
    BLTextBufferFree(document);
    return StartText(document, capacity, declaration);
}

// The document is gone in both cases. With keep equal to 1 the text passes to the caller, who
// releases it with BLXmlFreeText; with another value it is freed and the result is null.
char* BLXmlDestroy(XmlDocument* document, uint16_t keep) {
    if (document == nullptr) {
        return nullptr;
    }
    char* text = document->data;
    if (keep != 1) {
        BLMemFree(text);
        text = nullptr;
    }
    BLMemFree(document);
    return text;
}

// For texts kept by BLXmlDestroy and for results of BLXmlEscape, which come from the same
// allocator.
void BLXmlFreeText(char* text) {
    BLMemFree(text);
}

// BLS_OK means that the arguments were not null; it does not tell whether the text could grow.
BLStatus BLXmlOpenElement(XmlDocument* document, const char* name, const XmlDocument* attributes) {
    const BLStatus status = AppendTagStart(document, name, attributes);
    if (status == BLS_OK) {
        Append(document, ">");
    }
    return status;
}

BLStatus BLXmlEmptyElement(XmlDocument* document, const char* name, const XmlDocument* attributes) {
    const BLStatus status = AppendTagStart(document, name, attributes);
    if (status == BLS_OK) {
        Append(document, " />");
    }
    return status;
}

BLStatus BLXmlCloseElement(XmlDocument* document, const char* name) {
    if (document == nullptr || name == nullptr) {
        return BLS_INVALID_PARAM;
    }
    Append(document, "</");
    Append(document, name);
    Append(document, ">");
    return BLS_OK;
}

BLStatus BLXmlAddValue(XmlDocument* document, const void* value, uint32_t size, uint8_t type,
                       const XmlValueOptions* options) {
    if (document == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (value == nullptr) {
        return BLS_NOT_FOUND;
    }
    // A reference code passes the address of a string pointer. It is followed once, before the
    // type is looked at, so a null pointer behind it gives BLS_NOT_FOUND just like a null value.
    if (IsIndirectCode(type)) {
        value = *static_cast<const void* const*>(value);
        if (value == nullptr) {
            return BLS_NOT_FOUND;
        }
    }
    if (IsNarrowStringCode(type)) {
        const char* text = static_cast<const char*>(value);
        AppendStringText(document, text, CountedLength(text, size), options);
        return BLS_OK;
    }
    if (IsWideStringCode(type)) {
        return AppendWideText(document, static_cast<const BLWChar*>(value), options);
    }
    if (!IsConvertedCode(type)) {
        return BLS_FAILED;
    }
    // The form bits are combined with the type for the converter alone; string values ignore them.
    const uint16_t form = options != nullptr ? options->form : 0;
    return AppendConverted(document, value, size, type, static_cast<ValueType>(type | form));
}

BLStatus BLXmlAddElement(XmlDocument* document, const char* name, const XmlDocument* attributes,
                         const void* value, uint32_t size, uint8_t type,
                         const XmlValueOptions* options) {
    BLStatus status = BLXmlOpenElement(document, name, attributes);
    if (status != BLS_OK) {
        return status;
    }
    status = BLXmlAddValue(document, value, size, type, options);
    // A missing value is not an error here: the element is closed and stays empty, as in
    // "<Link></Link>". On another error the start tag has already been written and has no end tag.
    if (status != BLS_OK && status != BLS_NOT_FOUND) {
        return status;
    }
    return BLXmlCloseElement(document, name);
}

// Builds a list such as a="1" b="2", with a blank only between items, since AppendTagStart puts
// one in front of the list. The list must be created without a declaration because its whole text
// is copied into the tag. A string value that may contain a quote needs at least one escaping
// pass.
BLStatus BLXmlAddAttribute(XmlDocument* list, const char* name, const void* value, uint32_t size,
                           uint8_t type, const XmlValueOptions* options) {
    if (list == nullptr || name == nullptr || value == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (list->length > 0) {
        Append(list, " ");
    }
    Append(list, name);
    Append(list, "=\"");
    const BLStatus status = BLXmlAddValue(list, value, size, type, options);
    // Written even if the value failed, so the quotes stay paired and later attributes can follow.
    Append(list, "\"");
    return status;
}

// On entry length holds the starting capacity, which must not be 0; on success it receives the
// length of the result. The caller frees the result with BLXmlFreeText.
char* BLXmlEscape(const char* text, uint32_t* length, uint8_t passes) {
    if (text == nullptr || length == nullptr || passes == 0) {
        return nullptr;
    }
    return EscapeCounted(text, static_cast<uint32_t>(strlen(text)), *length, passes, length);
}

} // extern "C"
