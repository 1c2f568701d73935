/*
 * Turns raw MIME bytes into readable text, an attachment list or the fields of a delivery report,
 * with GMime loaded at run time. The public methods start with InitialiseOnce, and without the
 * library they return false or hand the input back unchanged. ReadText and ReadReport parse the
 * bytes into a CParsedEntity, then walk its tree recursively through CCollector or CollectReport.
 * What the walks find is copied into std::string before the parsed objects are released. The state
 * that outlives a call is the library handle, the initialisation result and the function
 * addresses, each filled at first use.
 */
#include "processing/MimeReader.h"

// The type casts of GLib's macros become plain casts: no type lookups.
#define G_DISABLE_CAST_CHECKS
#include <dlfcn.h>
#include <gmime/gmime.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "processing/HtmlText.h"

namespace lorrow {

namespace {

// GMime is loaded at its first use rather than linked: it brings GIO, GPGME
// and their libraries, whose loading would lengthen every start of the
// programs, while a start reads no MIME. Each function used here is an object
// of the same name as GMime's (or GLib's) own, which it hides in this file:
// the calls, and those in GMime's macros, go through it (an object, so that
// no argument-dependent lookup finds the library's own declaration).
constexpr const char* kGMimeLibrary = "libgmime-3.0.so.0";

// The static local is set by one thread while others wait, and it keeps a failed load too: the
// load is tried once and reported once per process. The handle is not closed, so the addresses
// taken from it stay valid until exit.
void* GMime() {
    static void* const library = [] {
        // RTLD_NOW makes a library with unresolved symbols fail here, where it can be reported,
        // and not at a later call. RTLD_LOCAL keeps its symbols out of the global scope, so they
        // are looked up through this handle; that lookup also covers the libraries it depends on,
        // which is how the GLib names are found.
        void* loaded = ::dlopen(kGMimeLibrary, RTLD_NOW | RTLD_LOCAL);
        if (loaded == nullptr) {
            // Reading dlerror also clears it, so the text is taken once and kept; it may be null.
            const char* reason = ::dlerror();
            std::fprintf(stderr,
                         "Lorrow: the MIME library %s cannot be loaded%s%s; MIME posts are read undecoded\n",
                         kGMimeLibrary, reason != nullptr ? ": " : "", reason != nullptr ? reason : "");
        }
        return loaded;
    }();
    return library;
}

template <typename F>
class CGMimeFunction;

// Splits a function pointer type into its result and argument types, so that a call through the
// object is checked by the compiler against the signature in the library's header.
template <typename R, typename... A>
class CGMimeFunction<R (*)(A...)> {
public:
    // Being constexpr, it lets the objects below be set up at compile time, so they are ready even
    // for code that runs during static initialisation. Just the pointer is kept: the name must be
    // a string that lives on, such as a literal.
    explicit constexpr CGMimeFunction(const char* name) : name_(name) {}
    R operator()(A... arguments) const {
        // Two threads may both find null here and look the name up twice; they store the same
        // address, so no lock is needed. The library must have loaded before the first call, which
        // is why the entry points ask InitialiseOnce first.
        auto* function = function_.load(std::memory_order_acquire);
        if (function == nullptr) {
            function = reinterpret_cast<R (*)(A...)>(::dlsym(GMime(), name_));
            function_.store(function, std::memory_order_release);
        }
        return function(arguments...);
    }

private:
    const char* name_;
    mutable std::atomic<R (*)(A...)> function_{nullptr};
};

// decltype reads the type from the header without using the function, so nothing has to be linked.
// The same word serves as the string given to dlsym and must be the exported name. The list also
// holds what GMime's macros call, such as the type getters behind GMIME_IS_PART; a function newly
// used in this file needs its line here, or the call goes to the library's own declaration and has
// to be linked.
#define LORROW_GMIME(name) const CGMimeFunction<decltype(&::name)> name{#name};
LORROW_GMIME(g_mime_init)
LORROW_GMIME(g_object_unref)
LORROW_GMIME(g_free)
LORROW_GMIME(g_ascii_tolower)
LORROW_GMIME(g_ascii_strcasecmp)
LORROW_GMIME(g_ascii_strncasecmp)
LORROW_GMIME(g_type_check_instance_is_a)
LORROW_GMIME(g_mime_multipart_get_type)
LORROW_GMIME(g_mime_message_part_get_type)
LORROW_GMIME(g_mime_part_get_type)
LORROW_GMIME(g_mime_text_part_get_type)
LORROW_GMIME(g_mime_stream_null_new)
LORROW_GMIME(g_mime_stream_mem_new)
LORROW_GMIME(g_mime_stream_mem_new_with_buffer)
LORROW_GMIME(g_mime_stream_mem_get_byte_array)
LORROW_GMIME(g_mime_part_get_content)
LORROW_GMIME(g_mime_part_is_attachment)
LORROW_GMIME(g_mime_part_get_filename)
LORROW_GMIME(g_mime_parser_new_with_stream)
LORROW_GMIME(g_mime_parser_construct_part)
LORROW_GMIME(g_mime_multipart_get_part)
LORROW_GMIME(g_mime_multipart_get_count)
LORROW_GMIME(g_mime_message_part_get_message)
LORROW_GMIME(g_mime_data_wrapper_write_to_stream)
LORROW_GMIME(g_mime_content_type_is_type)
LORROW_GMIME(g_mime_content_type_get_parameter)
LORROW_GMIME(g_mime_content_type_get_mime_type)
LORROW_GMIME(g_mime_content_type_parse)
LORROW_GMIME(g_mime_content_encoding_from_string)
LORROW_GMIME(g_mime_object_get_content_type)
LORROW_GMIME(g_mime_object_write_to_stream)
LORROW_GMIME(g_mime_object_get_header_list)
LORROW_GMIME(g_mime_object_get_header)
LORROW_GMIME(g_mime_object_get_content_disposition_parameter)
LORROW_GMIME(g_mime_header_list_get_header_at)
LORROW_GMIME(g_mime_header_list_get_count)
LORROW_GMIME(g_mime_header_get_raw_value)
LORROW_GMIME(g_mime_header_get_name)
LORROW_GMIME(g_mime_format_options_new)
LORROW_GMIME(g_mime_format_options_free)
LORROW_GMIME(g_mime_format_options_set_newline_format)
LORROW_GMIME(g_mime_text_part_get_text)
LORROW_GMIME(g_mime_utils_header_encode_phrase)
LORROW_GMIME(g_mime_utils_header_decode_text)
LORROW_GMIME(g_mime_utils_decode_8bit)
LORROW_GMIME(g_utf8_validate)
#undef LORROW_GMIME

// InitialiseOnce - false when GMime cannot be used (not loaded: reported once).
bool InitialiseOnce() {
    static const bool usable = [] {
        if (GMime() == nullptr) {
            return false;
        }
        // Has to come before the other GMime calls; the static local makes it run once.
        g_mime_init();
        return true;
    }();
    return usable;
}

// Owns one GObject reference.
template <typename T>
class CRef {
public:
    // Takes over a reference the caller already owns and adds none. A pointer merely borrowed from
    // a getter must not be passed in, or it would be released twice.
    explicit CRef(T* object) : object_(object) {}
    ~CRef() {
        // The parser gives null for an entity it cannot read, and g_object_unref does not accept
        // null.
        if (object_ != nullptr) {
            g_object_unref(object_);
        }
    }
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;
    T* get() const { return object_; }

private:
    T* object_;
};

// One MIME entity parsed from its bytes; Root() is null when it cannot be.
// The stream and the parser live as long as the parts read from them.
class CParsedEntity {
public:
    explicit CParsedEntity(std::string_view entity)
        : stream_(g_mime_stream_mem_new_with_buffer(entity.data(), entity.size())),
          parser_(g_mime_parser_new_with_stream(stream_.get())),
          root_(g_mime_parser_construct_part(parser_.get(), nullptr)) {}
    GMimeObject* Root() const { return root_.get(); }

private:
    // The order of these fields matters: they are initialised from top to bottom, each from the
    // one before, and released in reverse, the root before the parser and the parser before the
    // stream.
    CRef<GMimeStream> stream_;
    CRef<GMimeParser> parser_;
    CRef<GMimeObject> root_;
};

// Owns one string that GLib allocated.
class CText {
public:
    explicit CText(char* text) : text_(text) {}
    ~CText() { g_free(text_); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    // Copies up to the first NUL byte; null becomes an empty string, so callers need no check of
    // their own.
    std::string str() const { return text_ == nullptr ? std::string() : std::string(text_); }

private:
    char* text_;
};

// Null gives an empty string, which ReadReport relies on when the parameter is absent. Only A to Z
// change, whatever the locale, so the results can be compared with fixed type names.
std::string Lower(const char* text) {
    std::string out = text == nullptr ? "" : text;
    for (char& c : out) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    return out;
}

// Decodes the content into a stream that counts bytes and stores none, so a large attachment needs
// no buffer for its result. Base64 content "SGVsbG8=" counts 5, the length of "Hello", and not 8.
size_t DecodedSize(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return 0;
    }
    CRef<GMimeStream> sink(g_mime_stream_null_new());
    g_mime_data_wrapper_write_to_stream(content, sink.get());
    return static_cast<size_t>(GMIME_STREAM_NULL(sink.get())->written);
}

// MessageSize - the bytes of an enclosed message as it stands in the post,
// CR LF line ends included.
size_t MessageSize(GMimeMessagePart* part) {
    GMimeMessage* message = g_mime_message_part_get_message(part);
    if (message == nullptr) {
        return 0;
    }
    // The options are no GObject, so CRef cannot hold them; they are freed by hand once the write
    // is done.
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    CRef<GMimeStream> sink(g_mime_stream_null_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message), format, sink.get());
    g_mime_format_options_free(format);
    return static_cast<size_t>(GMIME_STREAM_NULL(sink.get())->written);
}

// IsUntypedText - the part's Content-Type is "text" with no subtype, which
// does not parse; RFC 2045 section 5.2 reads a Content-Type that does not
// parse as text/plain, and this one says text plainly.
bool IsUntypedText(GMimeObject* object) {
    // The raw field is read because the parsed type no longer shows what was written. "Text;
    // charset=utf-8" is cut at the semicolon to "Text" and matches; "text/plain" has ten
    // characters and does not.
    const char* raw = g_mime_object_get_header(object, "Content-Type");
    if (raw == nullptr) {
        return false;
    }
    std::string_view value(raw);
    value = value.substr(0, value.find(';'));
    size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return false;
    }
    value = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    // The length is tested first: the view has no NUL at its end, and comparing four characters
    // alone would also accept a longer word such as "textual".
    return value.size() == 4 && g_ascii_strncasecmp(value.data(), "text", 4) == 0;
}

// PartText - a text part decoded to UTF-8; text without a charset that is
// no UTF-8 is read in the parser's fallback charsets.
std::string PartText(GMimeTextPart* part) {
    CText text(g_mime_text_part_get_text(part));
    std::string out = text.str();
    // Valid UTF-8, which includes plain ASCII, is returned untouched; other bytes go through the
    // 8-bit decoder.
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
        CText decoded(g_mime_utils_decode_8bit(nullptr, out.data(), out.size()));
        out = decoded.str();
    }
    return out;
}

// Collects the texts and attachments of an entity, depth first.
class CCollector {
public:
    // Attachments go straight into `out` during Walk, while the text is set by Finish. Call Walk
    // on the root first and Finish once after it; `out` must outlive the collector.
    explicit CCollector(CMimeText& out) : out_(out) {}

    void Walk(GMimeObject* object) {
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i) {
                // The child is borrowed from the multipart, so it is not wrapped in CRef.
                Walk(g_mime_multipart_get_part(multipart, i));
            }
            return;
        }
        GMimeContentType* contentType = g_mime_object_get_content_type(object);
        CText mimeType(contentType == nullptr ? nullptr : g_mime_content_type_get_mime_type(contentType));
        std::string type = Lower(mimeType.str().c_str());
        // An enclosed message is listed as one attachment, whatever its disposition, and is not
        // walked into: its texts do not mix with those of the outer post.
        if (GMIME_IS_MESSAGE_PART(object)) {
            const char* filename = g_mime_object_get_content_disposition_parameter(object, "filename");
            out_.attachments.push_back(CMimeAttachment{filename == nullptr ? "" : filename,
                                                       type.empty() ? "message/rfc822" : type,
                                                       MessageSize(GMIME_MESSAGE_PART(object))});
            return;
        }
        if (!GMIME_IS_PART(object)) {
            return;
        }
        GMimePart* part = GMIME_PART(object);
        const bool textPart = GMIME_IS_TEXT_PART(object);
        if (textPart && IsUntypedText(object)) {
            type = "text/plain";
        }
        const char* filename = g_mime_part_get_filename(part);
        // Plain text is shown unless it is marked as an attachment (RFC 2183
        // section 2.2); a file name alone does not make it one.
        const bool attachment = g_mime_part_is_attachment(part);
        if (textPart && !attachment && type == "text/plain") {
            // "Hello\r\n" and "Bye\r\n" become "Hello\r\n\r\nBye\r\n", with an empty line between
            // them. While nothing has been gathered yet, no separator is put in front.
            if (!plain_.empty()) {
                plain_ += "\r\n";
            }
            plain_ += PartText(GMIME_TEXT_PART(object));
            return;
        }
        // Unlike plain text, HTML with a file name falls through to the attachments. A second
        // inline HTML part is dropped: it is neither shown nor listed.
        if (textPart && !attachment && filename == nullptr && type == "text/html") {
            if (!sawHtml_) {
                html_ = PartText(GMIME_TEXT_PART(object));
                sawHtml_ = true;
            }
            return;
        }
        // Reached by what was not taken as text: parts that are no text, text marked as an
        // attachment, named HTML and other text subtypes.
        out_.attachments.push_back(
            CMimeAttachment{filename == nullptr ? "" : filename, type, DecodedSize(part)});
    }

    void Finish() {
        // HTML is used when it was seen and the plain text is empty, so an empty text/plain part
        // does not hide it. With neither, the text is empty and fromHtml stays false.
        if (!plain_.empty() || !sawHtml_) {
            out_.text = plain_;
            out_.fromHtml = false;
        } else {
            out_.text = HtmlText(html_);
            out_.fromHtml = true;
        }
    }

private:
    CMimeText& out_;
    std::string plain_;
    std::string html_;
    // Kept apart from html_ because the first HTML part may be empty and still counts as the one
    // found.
    bool sawHtml_ = false;
};

}  // namespace

bool CMimeReader::IsPlainAsciiText(std::string_view contentType, std::string_view transferEncoding,
                                   bool bodyIsAscii) {
    if (!InitialiseOnce()) {
        return false;  // read as MIME, which then finds no text: shown as it came
    }
    if (!transferEncoding.empty()) {
        std::string encoding(transferEncoding);
        // An unknown encoding name gives the default value, none of the three below, so it counts
        // as needing MIME, just as base64 and quoted-printable do.
        GMimeContentEncoding parsed = g_mime_content_encoding_from_string(encoding.c_str());
        if (parsed != GMIME_CONTENT_ENCODING_7BIT && parsed != GMIME_CONTENT_ENCODING_8BIT &&
            parsed != GMIME_CONTENT_ENCODING_BINARY) {
            return false;
        }
    }
    if (contentType.empty()) {
        return true;
    }
    std::string value(contentType);
    CRef<GMimeContentType> type(g_mime_content_type_parse(nullptr, value.c_str()));
    if (type.get() == nullptr || !g_mime_content_type_is_type(type.get(), "text", "plain")) {
        return false;
    }
    // The string belongs to `type`, which stays alive to the end of the function. For "text/plain;
    // charset=utf-8" the answer is true with bodyIsAscii and false without it.
    const char* charset = g_mime_content_type_get_parameter(type.get(), "charset");
    return bodyIsAscii || charset == nullptr || g_ascii_strcasecmp(charset, "us-ascii") == 0 ||
           g_ascii_strcasecmp(charset, "ascii") == 0;
}

bool CMimeReader::ReadText(std::string_view entity, CMimeText& out) {
    // Cleared before anything can fail, so a false result leaves no remains of an earlier call.
    out = CMimeText{};
    if (!InitialiseOnce()) {
        return false;
    }
    CParsedEntity parsed(entity);
    GMimeObject* root = parsed.Root();
    if (root == nullptr) {
        return false;
    }
    CCollector collector(out);
    collector.Walk(root);
    collector.Finish();
    // True means the entity was parsed; the text may still be empty, for example when it holds
    // nothing but an image.
    return true;
}

namespace {

// DecodedContent - the decoded bytes of a leaf part.
std::string DecodedContent(GMimePart* part) {
    // Undoes the transfer encoding only. Unlike PartText, it does not convert the charset, so the
    // bytes may not be UTF-8.
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return {};
    }
    CRef<GMimeStream> sink(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, sink.get());
    // The array belongs to the stream and goes with it, hence the copy. The length is passed
    // along, so NUL bytes are kept.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return bytes == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// HeaderSectionOf - the header section of an embedded message, CR LF lines.
std::string HeaderSectionOf(GMimeObject* object) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    if (headers == nullptr) {
        return {};
    }
    std::string text;
    int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = g_mime_header_get_name(header);
        const char* value = g_mime_header_get_raw_value(header);
        // No blank is added after the colon, because the raw value brings its own: "Subject" and "
        // Hi" give "Subject: Hi". The line end is added just when the value lacks one.
        text += std::string(name == nullptr ? "" : name) + ":" + (value == nullptr ? "" : value);
        if (text.empty() || text.back() != '\n') {
            text += "\r\n";
        }
    }
    return text;
}

// Walks the report depth first. The first non-empty source wins for the returned headers and for
// the human text, while several delivery-status parts are appended to each other in order.
void CollectReport(GMimeObject* object, CMimeReport& out) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            CollectReport(g_mime_multipart_get_part(multipart, i), out);
        }
        return;
    }
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    CText mimeType(contentType == nullptr ? nullptr : g_mime_content_type_get_mime_type(contentType));
    std::string type = Lower(mimeType.str().c_str());
    // The returned message gives its headers and is not walked into, so its own text/plain part
    // cannot be taken for the report's human text.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (message != nullptr && out.returnedHeaders.empty()) {
            out.returnedHeaders = HeaderSectionOf(GMIME_OBJECT(message));
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart* part = GMIME_PART(object);
    if (type == "message/delivery-status" || type == "message/global-delivery-status") {
        out.deliveryStatus += DecodedContent(part);
    } else if (type == "text/rfc822-headers" || type == "text/global-headers") {
        if (out.returnedHeaders.empty()) {
            out.returnedHeaders = DecodedContent(part);
        }
    } else if (type == "text/plain" && out.humanText.empty()) {
        out.humanText = DecodedContent(part);
    }
}

}  // namespace

bool CMimeReader::ReadReport(std::string_view entity, CMimeReport& out) {
    out = CMimeReport{};
    if (!InitialiseOnce()) {
        return false;
    }
    CParsedEntity parsed(entity);
    GMimeObject* root = parsed.Root();
    if (root == nullptr) {
        return false;
    }
    GMimeContentType* contentType = g_mime_object_get_content_type(root);
    // Only the top level is tested: a report wrapped in another multipart is refused. This comes
    // before any field is filled, so `out` is still empty on false.
    if (contentType == nullptr || !g_mime_content_type_is_type(contentType, "multipart", "report")) {
        return false;
    }
    out.reportType = Lower(g_mime_content_type_get_parameter(contentType, "report-type"));
    CollectReport(root, out);
    return true;
}

std::string CMimeReader::Phrase(std::string_view text) {
    if (!InitialiseOnce()) {
        return std::string(text);
    }
    // The copy supplies the closing NUL that the C function needs and a string_view does not
    // promise.
    std::string value(text);
    CText phrase(g_mime_utils_header_encode_phrase(nullptr, value.c_str(), "utf-8"));
    return phrase.str();
}

std::string CMimeReader::HeaderText(std::string_view value) {
    if (!InitialiseOnce()) {
        return std::string(value);
    }
    std::string raw(value);
    // "=?utf-8?Q?Caf=C3=A9?=" comes back as "Café". The null first argument selects the default
    // parser options.
    CText decoded(g_mime_utils_header_decode_text(nullptr, raw.c_str()));
    return decoded.str();
}

}  // namespace lorrow
