/* XML document builder and XML event log.
 *
 * The builder appends start tags, end tags, empty elements, attributes and typed values to a
 * growable narrow (UTF-8) text in order; there is no tree and no parser, and no line breaks or
 * indentation are added. When the text cannot grow it stays as it was and the builder goes on.
 *
 * The XML log writer appends one LogEntry element to a file that is always a single EventLog
 * element: the 38-byte declaration, "<EventLog>", the entries, "</EventLog>" (see docs/xml.md).
 *
 * Thread safety: a document is not safe for use by two threads at once. The log writer and the
 * clear function may be called from any thread of any process; the file lock named after the
 * path serialises the file work. */
#ifndef BRENLIB_LOG_BLXML_H
#define BRENLIB_LOG_BLXML_H

#include "brenlib/core/blcore.h"
#include "brenlib/text/bltext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A document is a text buffer in its own heap record; data is always zero-terminated. */
typedef TextBuffer XmlDocument;

typedef struct XmlValueOptions {
    uint16_t form;        /* number form OR-ed into the value-type word, e.g. BLF_HEX */
    uint8_t escapePasses; /* times BLXmlEscape is applied to string values; 0: none */
} XmlValueOptions;

/* Indirect string codes: the value is the address of a pointer to the string. */
#define BLT_XML_STRING_REF 48u  /* narrow */
#define BLT_XML_WSTRING_REF 49u /* UTF-16 */
#define BLT_XML_STRING_REF2 50u /* narrow */

#define BL_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
#define BL_XML_MIN_CAPACITY 64u

/* ---- Documents ---- */
/* Null when there is no memory; a capacity below 64 is raised to 64. declaration 1: the text
 * starts with the XML declaration. */
XmlDocument* BLXmlCreate(uint32_t capacity, uint16_t declaration);
/* Frees the old text and starts again with the capacity as given; the new text or null. */
char* BLXmlReset(XmlDocument* document, uint32_t capacity, uint16_t declaration);
/* Frees the record; keep 1 hands the text to the caller (free it with BLXmlFreeText), otherwise
 * the text is freed and the result is null. */
char* BLXmlDestroy(XmlDocument* document, uint16_t keep);
void BLXmlFreeText(char* text); /* null is ignored */

/* ---- Tags: BLS_INVALID_PARAM for a null document or name, else BLS_OK ----
 * attributes is a document holding an attribute list, or null. */
BLStatus BLXmlOpenElement(XmlDocument* document, const char* name, const XmlDocument* attributes);
BLStatus BLXmlCloseElement(XmlDocument* document, const char* name);
BLStatus BLXmlEmptyElement(XmlDocument* document, const char* name, const XmlDocument* attributes);

/* ---- Values ----
 * type is a ValueType code 0-14 or an indirect string code; options may be null. A null value
 * is BLS_NOT_FOUND with nothing appended; an unknown code BLS_FAILED. */
BLStatus BLXmlAddValue(XmlDocument* document, const void* value, uint32_t size, uint8_t type,
                       const XmlValueOptions* options);
/* Start tag, value, end tag; a null value gives an empty element. A value failure other than
 * BLS_NOT_FOUND is returned at once, leaving the start tag without its end tag. */
BLStatus BLXmlAddElement(XmlDocument* document, const char* name, const XmlDocument* attributes,
                         const void* value, uint32_t size, uint8_t type,
                         const XmlValueOptions* options);
/* name="value", preceded by a space when the list already holds text; the value's status. */
BLStatus BLXmlAddAttribute(XmlDocument* list, const char* name, const void* value, uint32_t size,
                           uint8_t type, const XmlValueOptions* options);

/* & < > " ' as entities, passes times (at most 16). *length in: the capacity to start with
 * (0 gives null); out: the escaped length. The result is the caller's (BLXmlFreeText); null for
 * 0 passes or no memory. */
char* BLXmlEscape(const char* text, uint32_t* length, uint8_t passes);

/* ---- XML event log ---- */
/* Appends one LogEntry element. userInfo, source, description, link may be null (an empty
 * element); data may be null with dataSize 0. limit is the file's size limit in bytes. */
BLStatus BLWriteXmlLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                            const char* userInfo, const char* source, const char* description,
                            const char* link, const uint8_t* data, uint32_t dataSize,
                            uint32_t limit);
/* Deletes the log and starts it again with a "Log was cleared" entry. */
BLStatus BLClearXmlLog(const char* path, uint16_t category, const char* userInfo,
                       const char* source);

#ifdef __cplusplus
}
#endif

#endif
