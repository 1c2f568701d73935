// Base64 encodings (RFC 4648): the padded standard alphabet of SASL
// exchanges and the unpadded URL-safe alphabet of OAuth verifiers and JWTs.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

// Base64 - RFC 4648 section 4 encoding, with padding.
std::string Base64(std::string_view bytes);
// Base64Url - RFC 4648 section 5 encoding, without padding.
std::string Base64Url(std::string_view bytes);

}  // namespace lorrow
