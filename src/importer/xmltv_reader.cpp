#include "importer/xmltv_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace tolvane {
namespace {

// What one read has met so far. libxml2 stops its reader at any error; a
// repeated attribute, however, costs only the repeated attribute (the first
// occurrence is kept), so that one error is forgiven once the element that
// carried it has been built.
struct ReadState {
    std::optional<std::string> first_error;
    startElementNsSAX2Func reader_start_element = nullptr;
    bool forgive_pending = false;
};

thread_local ReadState* active_state = nullptr;

void start_element_forgiving(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                             int nb_defaulted, const xmlChar** attributes) {
    ReadState* state = active_state;
    state->reader_start_element(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                                nb_defaulted, attributes);
    if (state->forgive_pending) {
        state->forgive_pending = false;
        if (!state->first_error) {
            auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
            parser->wellFormed = 1;
            parser->errNo = XML_ERR_OK;
        }
    }
}

void on_structured_error(void* user, xmlErrorPtr error) {
    auto* state = static_cast<ReadState*>(user);
    if (error == nullptr || state->first_error) return;
    if (error->level < XML_ERR_ERROR) return;              // warnings
    if (error->domain == XML_FROM_NAMESPACE) return;       // prefixes are compared as written
    if (error->domain == XML_FROM_IO) return;              // a DTD or entity that is never loaded
    if (error->code == XML_ERR_ATTRIBUTE_REDEFINED && error->ctxt != nullptr) {
        auto* parser = static_cast<xmlParserCtxtPtr>(error->ctxt);
        if (parser->sax != nullptr && parser->sax->startElementNs != nullptr) {
            if (parser->sax->startElementNs != start_element_forgiving) {
                state->reader_start_element = parser->sax->startElementNs;
                parser->sax->startElementNs = start_element_forgiving;
            }
            state->forgive_pending = true;
            return;
        }
    }
    std::string message = error->message != nullptr ? error->message : "unknown XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    message += " at line " + std::to_string(error->line);
    if (error->int2 > 0) message += " column " + std::to_string(error->int2);
    state->first_error = std::move(message);
}

struct ActiveState {
    explicit ActiveState(ReadState* state) { active_state = state; }
    ~ActiveState() { active_state = nullptr; }
};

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

struct TextSource {
    std::string_view rest;
};

int read_slice(void* context, char* buffer, int len) {
    auto* source = static_cast<TextSource*>(context);
    const std::size_t n = std::min(source->rest.size(), static_cast<std::size_t>(len > 0 ? len : 0));
    std::memcpy(buffer, source->rest.data(), n);
    source->rest.remove_prefix(n);
    return static_cast<int>(n);
}

}  // namespace

Result<std::vector<EventRecord>> read_xmltv_records(std::string_view text) {
    xmlInitParser();
    LoaderGuard loader;
    ReadState state;
    ActiveState active(&state);
    // Internal entities are expanded so that a reference never splits a run of
    // text; entity expansion stays within libxml2's amplification limits.
    // Recovery keeps the parser going after a forgiven repeated attribute; every
    // other error is caught by the handler and ends the read below.
    const int options = XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
    // The text is handed over in slices, as from a file, so that libxml2 never
    // holds a second copy of the whole document. It has been checked as UTF-8
    // already, and is read as UTF-8 whatever its declaration says.
    TextSource source{text};
    ReaderHandle handle{xmlReaderForIO(read_slice, nullptr, &source, nullptr, "UTF-8", options)};
    if (handle.reader == nullptr) return fail("Invalid XMLTV file: the XML reader could not be started");
    xmlTextReaderSetStructuredErrorHandler(handle.reader, on_structured_error, &state);

    std::vector<EventRecord> records;
    std::optional<EventRecord> current;
    Target target = Target::None;
    for (;;) {
        const int status = xmlTextReaderRead(handle.reader);
        if (state.first_error) return fail("Invalid XMLTV file: " + *state.first_error);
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
                    // A repeated attribute is kept in libxml2's list after its
                    // first occurrence; only the first one counts.
                    bool seen_start = false;
                    bool seen_stop = false;
                    while (xmlTextReaderMoveToNextAttribute(handle.reader) == 1) {
                        const xmlChar* attr = xmlTextReaderConstName(handle.reader);
                        const xmlChar* value = xmlTextReaderConstValue(handle.reader);
                        const std::string v = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                        if (name_is(attr, "start") && !seen_start) {
                            current->start = v;
                            seen_start = true;
                        } else if (name_is(attr, "stop") && !seen_stop) {
                            current->end = v;
                            seen_stop = true;
                        }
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
