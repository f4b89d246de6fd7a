#pragma once
// Unicode simple lower-casing, one code point at a time. Bytes that are not
// valid UTF-8 are kept as they are.
#include <span>
#include <string>
#include <string_view>

namespace havrel {

std::string unicodeLower(std::string_view text);
// Appends the lowered text to out.
void appendUnicodeLower(std::string_view text, std::string& out);

bool isAscii(std::string_view text);

// UTF-8 forms of the code points above ASCII whose lower case is ASCII
// (KELVIN SIGN lowers to "k"). Only where one of these appears can a
// non-ASCII byte take part in matching an ASCII query.
std::span<const std::string> nonAsciiLoweringToAscii();

// Writes the ASCII lower case of n bytes of source to destination (other
// bytes copied) and answers whether any byte was outside ASCII.
bool asciiLowerInto(const char* source, size_t n, char* destination);

}  // namespace havrel
