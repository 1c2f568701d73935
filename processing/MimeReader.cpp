#include "processing/MimeReader.h"

#include <gmime/gmime.h>

#include <mutex>

#include "processing/HtmlText.h"

namespace lorrow {

namespace {

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <typename T>
class CRef {
public:
    explicit CRef(T* object) : object_(object) {}
    ~CRef() {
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

// Owns one string that GLib allocated.
class CText {
public:
    explicit CText(char* text) : text_(text) {}
    ~CText() { g_free(text_); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    std::string str() const { return text_ == nullptr ? std::string() : std::string(text_); }

private:
    char* text_;
};

std::string Lower(const char* text) {
    std::string out = text == nullptr ? "" : text;
    for (char& c : out) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    return out;
}

size_t DecodedSize(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return 0;
    }
    CRef<GMimeStream> sink(g_mime_stream_null_new());
    g_mime_data_wrapper_write_to_stream(content, sink.get());
    return static_cast<size_t>(GMIME_STREAM_NULL(sink.get())->written);
}

// Collects the texts and attachments of an entity, depth first.
class CCollector {
public:
    explicit CCollector(CMimeText& out) : out_(out) {}

    void Walk(GMimeObject* object) {
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i) {
                Walk(g_mime_multipart_get_part(multipart, i));
            }
            return;
        }
        GMimeContentType* contentType = g_mime_object_get_content_type(object);
        CText mimeType(contentType == nullptr ? nullptr : g_mime_content_type_get_mime_type(contentType));
        std::string type = Lower(mimeType.str().c_str());
        if (GMIME_IS_MESSAGE_PART(object)) {
            out_.attachments.push_back(CMimeAttachment{"", type.empty() ? "message/rfc822" : type, 0});
            return;
        }
        if (!GMIME_IS_PART(object)) {
            return;
        }
        GMimePart* part = GMIME_PART(object);
        const char* filename = g_mime_part_get_filename(part);
        bool attached = g_mime_part_is_attachment(part) || filename != nullptr;
        if (!attached && GMIME_IS_TEXT_PART(object) && (type == "text/plain" || type == "text/html")) {
            CText text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            if (type == "text/plain") {
                if (!plain_.empty()) {
                    plain_ += "\r\n";
                }
                plain_ += text.str();
            } else if (!sawHtml_) {
                html_ = text.str();
                sawHtml_ = true;
            }
            return;
        }
        out_.attachments.push_back(
            CMimeAttachment{filename == nullptr ? "" : filename, type, DecodedSize(part)});
    }

    void Finish() {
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
    bool sawHtml_ = false;
};

}  // namespace

bool CMimeReader::IsPlainAsciiText(std::string_view contentType, std::string_view transferEncoding,
                                   bool bodyIsAscii) {
    InitialiseOnce();
    if (!transferEncoding.empty()) {
        std::string encoding(transferEncoding);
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
    const char* charset = g_mime_content_type_get_parameter(type.get(), "charset");
    return bodyIsAscii || charset == nullptr || g_ascii_strcasecmp(charset, "us-ascii") == 0 ||
           g_ascii_strcasecmp(charset, "ascii") == 0;
}

bool CMimeReader::ReadText(std::string_view entity, CMimeText& out) {
    InitialiseOnce();
    out = CMimeText{};
    CRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.data(), entity.size()));
    CRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    CRef<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
    if (root.get() == nullptr) {
        return false;
    }
    CCollector collector(out);
    collector.Walk(root.get());
    collector.Finish();
    return true;
}

namespace {

// DecodedContent - the decoded bytes of a leaf part.
std::string DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return {};
    }
    CRef<GMimeStream> sink(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, sink.get());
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
        text += std::string(name == nullptr ? "" : name) + ":" + (value == nullptr ? "" : value);
        if (text.empty() || text.back() != '\n') {
            text += "\r\n";
        }
    }
    return text;
}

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
    InitialiseOnce();
    out = CMimeReport{};
    CRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.data(), entity.size()));
    CRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    CRef<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
    if (root.get() == nullptr) {
        return false;
    }
    GMimeContentType* contentType = g_mime_object_get_content_type(root.get());
    if (contentType == nullptr || !g_mime_content_type_is_type(contentType, "multipart", "report")) {
        return false;
    }
    out.reportType = Lower(g_mime_content_type_get_parameter(contentType, "report-type"));
    CollectReport(root.get(), out);
    return true;
}

std::string CMimeReader::Phrase(std::string_view text) {
    InitialiseOnce();
    std::string value(text);
    CText phrase(g_mime_utils_header_encode_phrase(nullptr, value.c_str(), "utf-8"));
    return phrase.str();
}

}  // namespace lorrow
