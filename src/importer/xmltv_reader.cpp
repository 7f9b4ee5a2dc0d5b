#include "importer/xmltv_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// What one read has met so far. libxml2 stops its reader at any error; two
// kinds of attribute trouble, however, cost only the attribute, so their errors
// are forgiven once the element that carried them has been built:
// - a repeated attribute: libxml2 keeps the first occurrence;
// - a value holding a reference that cannot be resolved or decoded (an
//   undeclared entity, a character reference to a character XML does not
//   allow): the whole value counts as empty text. libxml2 reports the byte at
//   which it met the reference, and that byte names the attribute.
struct BadValue {
    std::size_t offset;    // byte of the document inside the attribute's value
    std::string message;   // reported after all when the attribute cannot be found
};

struct ReadState {
    std::string_view text;
    std::optional<std::string> first_error;
    startElementNsSAX2Func reader_start_element = nullptr;
    bool forgive_pending = false;
    std::vector<BadValue> bad_values;
};

thread_local ReadState* active_state = nullptr;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct AttributeAt {
    std::string_view name;
    bool first;  // no attribute of that name stands before it in the tag
};

// The attribute of the start tag around `offset` whose quoted value holds that
// byte. The tag has been read by libxml2 already, so it is well formed apart
// from the references inside its values, and holds no '<' after its first byte.
std::optional<AttributeAt> attribute_at(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return std::nullopt;
    const std::size_t tag = text.rfind('<', offset);
    if (tag == std::string_view::npos) return std::nullopt;
    std::size_t i = tag + 1;
    while (i < text.size() && !is_xml_space(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    std::vector<std::string_view> seen;
    for (;;) {
        while (i < text.size() && is_xml_space(text[i])) ++i;
        if (i >= text.size() || text[i] == '/' || text[i] == '>') return std::nullopt;
        const std::size_t name_begin = i;
        while (i < text.size() && !is_xml_space(text[i]) && text[i] != '=') ++i;
        const std::string_view name = text.substr(name_begin, i - name_begin);
        while (i < text.size() && is_xml_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') return std::nullopt;
        ++i;
        while (i < text.size() && is_xml_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (offset > i && offset <= close)
            return AttributeAt{name, std::find(seen.begin(), seen.end(), name) == seen.end()};
        seen.push_back(name);
        i = close + 1;
    }
}

std::string qualified_name(const xmlChar* prefix, const xmlChar* localname) {
    std::string name;
    if (prefix != nullptr) name = std::string(reinterpret_cast<const char*>(prefix)) + ":";
    if (localname != nullptr) name += reinterpret_cast<const char*>(localname);
    return name;
}

void start_element_forgiving(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                             int nb_defaulted, const xmlChar** attributes) {
    ReadState* state = active_state;
    // libxml2 passes each attribute as five pointers: local name, prefix, URI,
    // value start, value end. A value to be emptied ends where it starts.
    std::vector<const xmlChar*> patched;
    if (!state->bad_values.empty()) {
        patched.assign(attributes, attributes + 5 * static_cast<std::size_t>(nb_attributes));
        for (const BadValue& bad : state->bad_values) {
            const std::optional<AttributeAt> at = attribute_at(state->text, bad.offset);
            if (!at) {
                if (!state->first_error) state->first_error = bad.message;
                continue;
            }
            if (!at->first) continue;  // a repeated attribute, dropped anyway
            for (int a = 0; a < nb_attributes; ++a) {
                const std::size_t k = 5 * static_cast<std::size_t>(a);
                if (qualified_name(patched[k + 1], patched[k]) == at->name) patched[k + 4] = patched[k + 3];
            }
        }
        state->bad_values.clear();
        attributes = patched.data();
    }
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

// Errors of a reference inside an attribute value, which libxml2 recovers
// from by leaving the reference out of the value.
bool is_value_reference_error(int code) {
    switch (code) {
        case XML_ERR_INVALID_HEX_CHARREF:
        case XML_ERR_INVALID_DEC_CHARREF:
        case XML_ERR_INVALID_CHARREF:
        case XML_ERR_INVALID_CHAR:
        case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        case XML_ERR_UNDECLARED_ENTITY:
        // The same, reported as a warning at error level when the document
        // has an external DTD (<!DOCTYPE tv SYSTEM "xmltv.dtd">) that is never
        // loaded and so might have declared the entity.
        case XML_WAR_UNDECLARED_ENTITY:
        case XML_ERR_UNPARSED_ENTITY:
        case XML_ERR_ENTITY_IS_EXTERNAL:
            return true;
        default:
            return false;
    }
}

std::string error_text(const xmlError& error) {
    std::string message = error.message != nullptr ? error.message : "unknown XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    message += " at line " + std::to_string(error.line);
    if (error.int2 > 0) message += " column " + std::to_string(error.int2);
    return message;
}

// Has the parser's start element call go through start_element_forgiving.
bool install_forgiving(ReadState& state, xmlParserCtxtPtr parser) {
    if (parser->sax == nullptr || parser->sax->startElementNs == nullptr) return false;
    if (parser->sax->startElementNs != start_element_forgiving) {
        state.reader_start_element = parser->sax->startElementNs;
        parser->sax->startElementNs = start_element_forgiving;
    }
    state.forgive_pending = true;
    return true;
}

void on_structured_error(void* user, xmlErrorPtr error) {
    auto* state = static_cast<ReadState*>(user);
    if (error == nullptr || state->first_error) return;
    if (error->level < XML_ERR_ERROR) return;              // warnings
    if (error->domain == XML_FROM_NAMESPACE) return;       // prefixes are compared as written
    if (error->domain == XML_FROM_IO) return;              // a DTD or entity that is never loaded
    auto* parser = static_cast<xmlParserCtxtPtr>(error->ctxt);
    if (error->code == XML_ERR_ATTRIBUTE_REDEFINED && parser != nullptr && install_forgiving(*state, parser))
        return;
    if (is_value_reference_error(error->code) && parser != nullptr &&
        parser->instate == XML_PARSER_ATTRIBUTE_VALUE && parser->inputNr == 1 && parser->input != nullptr &&
        parser->input->cur != nullptr && parser->input->base != nullptr && install_forgiving(*state, parser)) {
        const auto offset = static_cast<std::size_t>(parser->input->consumed) +
                            static_cast<std::size_t>(parser->input->cur - parser->input->base);
        state->bad_values.push_back(BadValue{offset, error_text(*error)});
        return;
    }
    state->first_error = error_text(*error);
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
    state.text = text;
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
    // A programme keeps its first title and its first description; later ones
    // (the same text in other languages) are left out.
    bool title_seen = false;
    bool description_seen = false;
    for (;;) {
        const int status = xmlTextReaderRead(handle.reader);
        if (state.first_error) return fail("Invalid XMLTV file: " + *state.first_error);
        if (status == 0) break;
        if (status < 0) return fail("Invalid XMLTV file: the document could not be read");
        const int type = xmlTextReaderNodeType(handle.reader);
        const xmlChar* name = xmlTextReaderConstName(handle.reader);
        switch (type) {
            case XML_READER_TYPE_ELEMENT: {
                if (xmlTextReaderIsEmptyElement(handle.reader) == 1) {
                    // An empty first title or desc is the programme's (empty) one.
                    if (name_is(name, "title")) title_seen = true;
                    else if (name_is(name, "desc")) description_seen = true;
                    break;
                }
                if (name_is(name, "programme")) {
                    // The target stays as it is: a programme opened inside a
                    // title or desc takes that element's text that follows.
                    current.emplace();
                    title_seen = target == Target::Title;
                    description_seen = target == Target::Description;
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
                    target = title_seen ? Target::None : Target::Title;
                    title_seen = true;
                } else if (name_is(name, "desc")) {
                    target = description_seen ? Target::None : Target::Description;
                    description_seen = true;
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
