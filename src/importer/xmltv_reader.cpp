#include "importer/xmltv_reader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/text.h"
#include "platform/file_io.h"

// The document is pushed through libxml2's SAX2 parser piece by piece; no tree
// is built and the file is never held whole. The parser's events are read as a
// pull reader would show them: character data between two pieces of markup is
// one run (a reference does not split it), an empty-element tag is one item of
// its own, and CDATA sections, comments and processing instructions end a run
// and carry nothing.

namespace tolvane {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct AttributeAt {
    std::string_view name;
    bool first;  // no attribute of that name stands before it in the tag
};

// The attribute of the start tag around `offset` whose quoted value holds that
// byte. The tag has been read by libxml2 already, so it is well formed apart
// from the references inside its values, and holds no '<' after its first byte.
// `text` is the part of the document that holds the whole tag.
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

// The bytes handed to the parser at a time.
constexpr std::size_t kPieceSize = 64 * 1024;

enum class Target { None, Title, Description };

// Where one read stands. libxml2 reports every error through the handler; two
// kinds of attribute trouble, however, cost only the attribute:
// - a repeated attribute: the first occurrence counts;
// - a value holding a reference that cannot be resolved or decoded (an
//   undeclared entity, a character reference to a character XML does not
//   allow): the whole value counts as empty text. libxml2 reports the byte at
//   which it met the reference, and that byte names the attribute.
struct BadValue {
    std::string name;  // the attribute whose value is to be emptied
    bool first;        // no attribute of that name stands before it in the tag
};

// The names the reader looks for, as held in the parser's dictionary.
struct Names {
    const xmlChar* programme = nullptr;
    const xmlChar* title = nullptr;
    const xmlChar* desc = nullptr;
    const xmlChar* start = nullptr;
    const xmlChar* stop = nullptr;
};

struct ReadState {
    xmlParserCtxtPtr parser = nullptr;
    Names names;
    const XmltvRowSink* take = nullptr;
    std::optional<std::string> first_error;
    // Memory ran out inside a handler: the exception may not pass through the
    // parser's own code, so it is thrown again once the parser has returned.
    bool out_of_memory = false;
    bool forgive_pending = false;      // the tag being read had an error that is forgiven
    std::vector<BadValue> bad_values;  // of the tag being read

    // One row is filled at a time and handed over at its end tag; its time
    // texts keep their buffers from one programme to the next.
    EventRecord current;
    bool in_programme = false;
    Target target = Target::None;
    // A programme keeps its first title and its first description; later ones
    // (the same text in other languages) are left out.
    bool title_seen = false;
    bool description_seen = false;
    // The end of an empty-element tag, which is no item of its own.
    bool skip_end = false;
    // The run of character data being read into the target field: where it
    // began in the field, with its leading white space left out as it comes
    // and its trailing white space cut when the run ends.
    std::string* run_field = nullptr;
    std::size_t run_start = 0;
    // The bytes of the run being read, wherever it stands.
    std::size_t run_length = 0;
};

// libxml2's own handlers, which keep the document's entity declarations, take
// the parser as their context; ours find the read they serve through it.
ReadState& state_of(void* parser) { return *static_cast<ReadState*>(static_cast<xmlParserCtxtPtr>(parser)->_private); }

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

// Stops the read: nothing after the first error counts.
void stop(ReadState& state, std::string error) {
    if (!state.first_error) state.first_error = std::move(error);
    xmlStopParser(state.parser);
}

// The read this thread is doing, for the error handler: not every error comes
// with the parser it stems from.
thread_local ReadState* active_read = nullptr;

struct ActiveRead {
    explicit ActiveRead(ReadState& state) { active_read = &state; }
    ~ActiveRead() { active_read = nullptr; }
    ActiveRead(const ActiveRead&) = delete;
    ActiveRead& operator=(const ActiveRead&) = delete;
};

void on_structured_error(void*, xmlErrorPtr error) {
    ReadState* state = active_read;
    if (error == nullptr || state == nullptr || state->first_error) return;
    if (error->code == XML_ERR_NO_MEMORY) {
        state->out_of_memory = true;
        return stop(*state, "out of memory");
    }
    if (error->level < XML_ERR_ERROR) return;              // warnings
    if (error->domain == XML_FROM_NAMESPACE) return;       // prefixes are compared as written
    if (error->domain == XML_FROM_IO) return;              // a DTD or entity that is never loaded
    auto* parser = static_cast<xmlParserCtxtPtr>(error->ctxt);
    if (error->code == XML_ERR_ATTRIBUTE_REDEFINED && parser == state->parser) {
        state->forgive_pending = true;
        return;
    }
    if (is_value_reference_error(error->code) && parser == state->parser && parser != nullptr &&
        parser->instate == XML_PARSER_ATTRIBUTE_VALUE && parser->inputNr == 1 && parser->input != nullptr &&
        parser->input->cur != nullptr && parser->input->base != nullptr && parser->input->end != nullptr) {
        // The parser holds the whole start tag in its buffer while it reads the
        // tag's attributes; the tag names the attribute of the bad value.
        const auto* base = reinterpret_cast<const char*>(parser->input->base);
        const std::string_view held(base, static_cast<std::size_t>(parser->input->end - parser->input->base));
        if (const auto at = attribute_at(held, static_cast<std::size_t>(parser->input->cur - parser->input->base))) {
            state->forgive_pending = true;
            state->bad_values.push_back(BadValue{std::string(at->name), at->first});
            return;
        }
    }
    stop(*state, error_text(*error));
}

// External entities and DTDs are never fetched: a schedule file cannot make the
// importer read other files or the network.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

struct LoaderGuard {
    xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
    LoaderGuard() { xmlSetExternalEntityLoader(refuse_external_entity); }
    ~LoaderGuard() { xmlSetExternalEntityLoader(previous); }
};

// A prefixed name never matches: names are compared as written. The parser
// hands over every name from its dictionary, where each name is held once, so
// a name is the one looked up there when it is the same pointer.
bool is_named(const xmlChar* prefix, const xmlChar* localname, const xmlChar* expected) {
    return prefix == nullptr && localname == expected;
}

// Ends the run of character data, if one is being read: its trailing white
// space is cut.
void end_run(ReadState& state) {
    state.run_length = 0;
    if (state.run_field == nullptr) return;
    std::string& field = *state.run_field;
    std::size_t end = field.size();
    while (end > state.run_start && is_xml_space(field[end - 1])) --end;
    field.resize(end);
    state.run_field = nullptr;
}

// Runs a handler's work; memory running out stops the read instead of
// unwinding through the parser.
template <class Work>
void guarded(ReadState& state, Work work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        state.out_of_memory = true;
        stop(state, "out of memory");
    }
}

void append_characters(ReadState& state, const xmlChar* text, int length) {
    if (state.first_error) return;
    // libxml2 keeps no longer run of text in a document tree; neither do we,
    // wherever it stands.
    state.run_length += static_cast<std::size_t>(length);
    if (state.run_length > XML_MAX_TEXT_LENGTH) {
        return stop(state, "a run of text is longer than " + std::to_string(XML_MAX_TEXT_LENGTH) + " bytes at line " +
                               std::to_string(xmlSAX2GetLineNumber(state.parser)));
    }
    if (!state.in_programme || state.target == Target::None) return;
    std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (state.run_field == nullptr) {
        state.run_field = state.target == Target::Title ? &state.current.title : &state.current.description;
        state.run_start = state.run_field->size();
    }
    if (state.run_field->size() == state.run_start) {
        while (!piece.empty() && is_xml_space(piece.front())) piece.remove_prefix(1);
    }
    state.run_field->append(piece);
}

void on_characters(void* user, const xmlChar* text, int length) {
    ReadState& state = state_of(user);
    guarded(state, [&] { append_characters(state, text, length); });
}

void start_element(ReadState& state, const xmlChar* localname, const xmlChar* prefix, int nb_attributes,
                   const xmlChar** attributes) {
    end_run(state);
    // Errors forgiven inside this tag end with it.
    std::vector<BadValue> bad_values;
    bad_values.swap(state.bad_values);
    if (state.forgive_pending) {
        state.forgive_pending = false;
        if (!state.first_error) {
            state.parser->wellFormed = 1;
            state.parser->errNo = XML_ERR_OK;
        }
    }
    if (state.first_error) return;
    // The parser calls this with the tag read up to its closing "/>" or ">".
    const xmlParserInputPtr input = state.parser->input;
    if (input != nullptr && input->cur != nullptr && input->end - input->cur >= 2 && input->cur[0] == '/' &&
        input->cur[1] == '>') {
        state.skip_end = true;
        // An empty first title or desc is the programme's (empty) one.
        if (is_named(prefix, localname, state.names.title)) state.title_seen = true;
        else if (is_named(prefix, localname, state.names.desc)) state.description_seen = true;
        return;
    }
    if (is_named(prefix, localname, state.names.programme)) {
        // The target stays as it is: a programme opened inside a title or
        // desc takes that element's text that follows.
        state.in_programme = true;
        state.current.start.clear();
        state.current.end.clear();
        state.current.title.clear();
        state.current.description.clear();
        state.title_seen = state.target == Target::Title;
        state.description_seen = state.target == Target::Description;
        // Each attribute comes as five pointers: local name, prefix, URI,
        // value start, value end.
        bool seen_start = false;
        bool seen_stop = false;
        for (int a = 0; a < nb_attributes; ++a) {
            const xmlChar* const* attribute = attributes + 5 * static_cast<std::size_t>(a);
            std::string* field = nullptr;
            if (is_named(attribute[1], attribute[0], state.names.start) && !seen_start) {
                field = &state.current.start;
                seen_start = true;
            } else if (is_named(attribute[1], attribute[0], state.names.stop) && !seen_stop) {
                field = &state.current.end;
                seen_stop = true;
            }
            if (field == nullptr) continue;
            const auto* value = reinterpret_cast<const char*>(attribute[3]);
            const auto* value_end = reinterpret_cast<const char*>(attribute[4]);
            const bool emptied = std::any_of(bad_values.begin(), bad_values.end(), [&](const BadValue& bad) {
                return bad.first && bad.name == reinterpret_cast<const char*>(attribute[0]);
            });
            if (emptied || value == nullptr || value_end == nullptr) field->clear();
            else field->assign(value, static_cast<std::size_t>(value_end - value));
        }
    } else if (is_named(prefix, localname, state.names.title)) {
        state.target = state.title_seen ? Target::None : Target::Title;
        state.title_seen = true;
    } else if (is_named(prefix, localname, state.names.desc)) {
        state.target = state.description_seen ? Target::None : Target::Description;
        state.description_seen = true;
    }
}

void on_start_element(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
                      const xmlChar**, int nb_attributes, int, const xmlChar** attributes) {
    ReadState& state = state_of(user);
    guarded(state, [&] { start_element(state, localname, prefix, nb_attributes, attributes); });
}

void end_element(ReadState& state, const xmlChar* localname, const xmlChar* prefix) {
    end_run(state);
    if (state.skip_end) {
        state.skip_end = false;
        return;
    }
    if (state.first_error) return;
    if (is_named(prefix, localname, state.names.programme)) {
        if (state.in_programme) {
            const long consumed = xmlByteConsumed(state.parser);
            (*state.take)(state.current, consumed > 0 ? static_cast<std::uint64_t>(consumed) : 0);
        }
        state.in_programme = false;
        state.target = Target::None;
    } else if (is_named(prefix, localname, state.names.title) || is_named(prefix, localname, state.names.desc)) {
        state.target = Target::None;
    }
}

void on_end_element(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
    ReadState& state = state_of(user);
    guarded(state, [&] { end_element(state, localname, prefix); });
}

// CDATA sections, comments and processing instructions carry nothing for a
// programme, but they end a run of character data.
void on_cdata(void* user, const xmlChar*, int) { end_run(state_of(user)); }
void on_comment(void* user, const xmlChar*) { end_run(state_of(user)); }
void on_instruction(void* user, const xmlChar*, const xmlChar*) { end_run(state_of(user)); }

struct ParserHandle {
    xmlParserCtxtPtr parser = nullptr;
    ~ParserHandle() {
        if (parser == nullptr) return;
        if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};

// The file's text for the XML reader, read piece by piece and checked as UTF-8
// on the way.
struct FileText {
    platform::InputFile file;
    Utf8PieceCheck utf8;
    std::optional<std::string> read_error;
    bool at_end = false;

    // As an XmltvSource: the count of bytes put into the buffer, 0 at the end,
    // -1 once the file cannot be read or is no UTF-8.
    int read(char* buffer, int size) {
        if (read_error || !utf8.valid) return -1;
        if (at_end) return 0;
        const auto got = platform::read_input_file(file, buffer, static_cast<std::size_t>(size));
        if (!got) {
            read_error = got.error();
            return -1;
        }
        at_end = *got == 0;
        utf8.take(std::string_view(buffer, *got));
        return utf8.valid ? static_cast<int>(*got) : -1;
    }

    // Reads what the XML reader left unread, only to check it: bytes that are
    // no UTF-8, or a file that cannot be read to its end, are reported before
    // any error in the XML.
    void read_rest() {
        std::vector<char> piece(kPieceSize);
        while (read(piece.data(), static_cast<int>(piece.size())) > 0) {
        }
    }
};

}  // namespace

Status read_xmltv_rows(const XmltvSource& source, const XmltvRowSink& take) {
    xmlInitParser();
    LoaderGuard loader;
    ReadState state;
    state.take = &take;
    ActiveRead active(state);

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);  // the default handlers keep the document's entity declarations
    sax.startElementNs = on_start_element;
    sax.endElementNs = on_end_element;
    sax.characters = on_characters;
    sax.ignorableWhitespace = on_characters;
    sax.cdataBlock = on_cdata;
    sax.comment = on_comment;
    sax.processingInstruction = on_instruction;
    sax.serror = on_structured_error;
    ParserHandle handle{xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr)};
    if (handle.parser == nullptr) return fail("Invalid XMLTV file: the XML reader could not be started");
    handle.parser->_private = &state;
    state.parser = handle.parser;
    const auto intern = [&handle](const char* name) {
        return xmlDictLookup(handle.parser->dict, reinterpret_cast<const xmlChar*>(name), -1);
    };
    state.names = Names{intern("programme"), intern("title"), intern("desc"), intern("start"), intern("stop")};
    if (handle.parser->dict == nullptr || state.names.programme == nullptr || state.names.title == nullptr ||
        state.names.desc == nullptr || state.names.start == nullptr || state.names.stop == nullptr)
        return fail("Invalid XMLTV file: the XML reader could not be started");
    // Internal entities are expanded so that a reference never splits a run of
    // text; entity expansion stays within libxml2's amplification limits.
    // Recovery keeps the parser going after a forgiven attribute error; every
    // other error is caught by the handler and ends the read. The text is read
    // as UTF-8 whatever its declaration says.
    xmlCtxtUseOptions(handle.parser, XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(handle.parser, XML_CHAR_ENCODING_UTF8);

    std::vector<char> buffer(kPieceSize);
    bool first = true;
    for (;;) {
        int got = source(buffer.data(), static_cast<int>(buffer.size()));
        if (got < 0) return fail("Invalid XMLTV file: the document could not be read");
        std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (first) {
            // A leading byte-order mark is no part of the text.
            first = false;
            while (got > 0 && piece.size() < 3) {
                got = source(buffer.data() + piece.size(), static_cast<int>(buffer.size() - piece.size()));
                if (got < 0) return fail("Invalid XMLTV file: the document could not be read");
                piece = std::string_view(buffer.data(), piece.size() + static_cast<std::size_t>(got));
            }
            if (piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
        }
        xmlParseChunk(handle.parser, piece.data(), static_cast<int>(piece.size()), got == 0 ? 1 : 0);
        if (got == 0 || state.first_error) break;
    }
    // libxml2 may meet the end of its memory where it has no handler to tell.
    if (state.out_of_memory || handle.parser->errNo == XML_ERR_NO_MEMORY) throw std::bad_alloc();
    if (state.first_error) return fail("Invalid XMLTV file: " + *state.first_error);
    return success();
}

Result<std::vector<EventRecord>> read_xmltv_records(std::string_view text) {
    // The text is handed over in slices, as from a file, so that libxml2 never
    // holds a second copy of the whole document.
    const XmltvSource slices = [&text](char* buffer, int size) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size));
        std::memcpy(buffer, text.data(), n);
        text.remove_prefix(n);
        return static_cast<int>(n);
    };
    std::vector<EventRecord> records;
    const Status read =
        read_xmltv_rows(slices, [&records](EventRecord& row, std::uint64_t) { records.push_back(std::move(row)); });
    if (!read) return fail(read.error());
    return records;
}

Status read_xmltv_file(const std::filesystem::path& path, const XmltvRowSink& take) {
    auto file = platform::open_input_file(path);
    if (!file) return fail("Could not read XMLTV file: " + file.error());
    FileText text;
    text.file = std::move(*file);
    const XmltvSource source = [&text](char* buffer, int size) { return text.read(buffer, size); };
    Status read = read_xmltv_rows(source, take);
    text.read_rest();
    if (text.read_error) return fail("Could not read XMLTV file: " + *text.read_error);
    if (!text.utf8.finish()) return fail("Could not read XMLTV file: stream did not contain valid UTF-8");
    return read;
}

}  // namespace tolvane
