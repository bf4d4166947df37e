#pragma once
// Random version-4 identifiers and the recognised text forms of a UUID.

#include <string>
#include <string_view>

namespace qv::platform {

// A random version-4 UUID: 36 characters, lower-case hexadecimal, hyphenated. Never fails: without
// an entropy source the process ends.
std::string new_uuid_v4();

// True for 32 hexadecimal digits of either case, plain or hyphenated 8-4-4-4-12, that hyphenated
// form in braces, or as "urn:uuid:" followed by the hyphenated form.
bool is_uuid_text(std::string_view text);

// True only for the form new_uuid_v4 writes: 36 characters, lower-case, version 4, RFC variant.
bool is_new_uuid_form(std::string_view text);

}  // namespace qv::platform
