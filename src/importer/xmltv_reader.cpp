#include "importer/xmltv_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace tolvane {
namespace {

// The first error that ends the read, as the operator will see it.
struct ErrorSink {
    std::optional<std::string> first;
};

void on_structured_error(void* user, xmlErrorPtr error) {
    auto* sink = static_cast<ErrorSink*>(user);
    if (error == nullptr || sink->first) return;
    if (error->level < XML_ERR_ERROR) return;              // warnings
    if (error->domain == XML_FROM_NAMESPACE) return;       // prefixes are compared as written
    if (error->domain == XML_FROM_IO) return;              // a DTD that is not loaded
    std::string message = error->message != nullptr ? error->message : "unknown XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    message += " at line " + std::to_string(error->line);
    if (error->int2 > 0) message += " column " + std::to_string(error->int2);
    sink->first = std::move(message);
}

// External entities and DTDs are never fetched: a schedule file cannot make the
// importer read other files or the network.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

struct LoaderGuard {
    xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
    LoaderGuard() { xmlSetExternalEntityLoader(refuse_external_entity); }
    ~LoaderGuard() { xmlSetExternalEntityLoader(previous); }
};

struct ReaderHandle {
    xmlTextReaderPtr reader;
    ~ReaderHandle() {
        if (reader != nullptr) xmlFreeTextReader(reader);
    }
};

bool name_is(const xmlChar* name, const char* expected) {
    return name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

// XML white space only (space, tab, carriage return, line feed).
std::string_view trim_xml_space(std::string_view s) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

enum class Target { None, Title, Description };

}  // namespace

Result<std::vector<EventRecord>> read_xmltv_records(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail("Invalid XMLTV file: the file is too large");
    xmlInitParser();
    LoaderGuard loader;
    ErrorSink sink;
    // Internal entities are expanded so that a reference never splits a run of
    // text; entity expansion stays within libxml2's amplification limits.
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET;
    ReaderHandle handle{xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options)};
    if (handle.reader == nullptr) return fail("Invalid XMLTV file: the XML reader could not be started");
    xmlTextReaderSetStructuredErrorHandler(handle.reader, on_structured_error, &sink);

    std::vector<EventRecord> records;
    std::optional<EventRecord> current;
    Target target = Target::None;
    for (;;) {
        const int status = xmlTextReaderRead(handle.reader);
        if (sink.first) return fail("Invalid XMLTV file: " + *sink.first);
        if (status == 0) break;
        if (status < 0) return fail("Invalid XMLTV file: the document could not be read");
        const int type = xmlTextReaderNodeType(handle.reader);
        const xmlChar* name = xmlTextReaderConstName(handle.reader);
        switch (type) {
            case XML_READER_TYPE_ELEMENT: {
                if (xmlTextReaderIsEmptyElement(handle.reader) == 1) break;
                if (name_is(name, "programme")) {
                    current.emplace();
                    target = Target::None;
                    while (xmlTextReaderMoveToNextAttribute(handle.reader) == 1) {
                        const xmlChar* attr = xmlTextReaderConstName(handle.reader);
                        const xmlChar* value = xmlTextReaderConstValue(handle.reader);
                        const std::string v = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                        if (name_is(attr, "start")) current->start = v;
                        else if (name_is(attr, "stop")) current->end = v;
                    }
                    xmlTextReaderMoveToElement(handle.reader);
                } else if (name_is(name, "title")) {
                    target = Target::Title;
                } else if (name_is(name, "desc")) {
                    target = Target::Description;
                }
                break;
            }
            case XML_READER_TYPE_END_ELEMENT:
                if (name_is(name, "programme")) {
                    if (current) records.push_back(std::move(*current));
                    current.reset();
                    target = Target::None;
                } else if (name_is(name, "title") || name_is(name, "desc")) {
                    target = Target::None;
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
                if (!current || target == Target::None) break;
                const xmlChar* value = xmlTextReaderConstValue(handle.reader);
                if (value == nullptr) break;
                const std::string_view run = trim_xml_space(reinterpret_cast<const char*>(value));
                (target == Target::Title ? current->title : current->description).append(run);
                break;
            }
            default:
                // CDATA sections, comments, processing instructions and
                // declarations carry nothing for a programme.
                break;
        }
    }
    return records;
}

}  // namespace tolvane
