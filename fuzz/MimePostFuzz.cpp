// fuzz_mime_post - a received message of arbitrary bytes through filing, the
// temporary post of a MIME post, the digest text and the loop check.
//
// Beyond "no crash, no read past the data" (the sanitizers' part), checks
// that a filed MIME post always yields a temporary post file that starts
// with its header lines and reads back as MIME.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/DigestText.h"
#include "processing/HtmlText.h"
#include "processing/LoopGuard.h"
#include "processing/MessageIntake.h"
#include "processing/MimeReader.h"
#include "processing/PostEntity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const lorrow::CMessageFields fields{" d", " t", "a@b", " s"};
    std::string received = "+OK\r\n" + std::string(bytes) + "\r\n.\r\n";
    std::string filed = lorrow::CMessageIntake::FiledText(received, fields);
    lorrow::CFiledMimePost post;
    if (lorrow::SplitFiledMimePost(filed, post)) {
        std::string temp = lorrow::MimeTempPostFile(post);
        lorrow::CMimeText text;
        if (lorrow::TempPostHeaderLength(temp) == 0 || !lorrow::CMimeReader::ReadText(temp, text)) {
            __builtin_trap();
        }
    }
    lorrow::DigestText("\r\n<LRW>\r\n" + filed);
    lorrow::LoopReason(received, "list@example.test");
    lorrow::HtmlText(bytes);
    return 0;
}
