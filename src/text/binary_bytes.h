#pragma once
// Whether bytes are text the bridge can show as it is, or binary. Binary
// means a NUL byte or bytes that are not well-formed UTF-8 (no overlong
// forms, no UTF-16 surrogates, nothing above U+10FFFF). Such content would
// reach a page with U+FFFD in place of its bytes, so the reading tools flag
// it and the diff previews refuse it.
#include <cstddef>
#include <string_view>

namespace havrel {

// How the bytes end. CutByLimit: a read limit may have stopped in the middle
// of a character, so a well-formed but incomplete sequence at the very end
// does not make them binary (anything ill-formed there still does).
enum class BytesEnd { Whole, CutByLimit };

bool isBinaryContent(std::string_view bytes, BytesEnd end = BytesEnd::Whole);

// How many bytes of a stream's bytes so far can be shown without cutting a
// character: all of them, less a well-formed but incomplete sequence at the
// very end (its rest may still come). Ill-formed bytes are never held back.
size_t wholeCharactersLength(std::string_view bytes);

}  // namespace havrel
