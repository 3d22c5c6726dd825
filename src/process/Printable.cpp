// SPDX-License-Identifier: MIT
#include "Printable.h"

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF, and no C1 control
// (U+0080 to U+009F), which some terminals obey as they obey ESC.
size_t validSequence(const std::string& text, size_t at)
{
    const unsigned char lead = (unsigned char)text[at];
    size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (lead < 0xc2 || lead > 0xf4 || at + length > text.size())
        return 0;
    unsigned long code = lead & (0xff >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3f);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        code <= 0x9f)
        return 0;
    return length;
}

}

std::string printable(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = (unsigned char)text[at];
        if (byte == '\\') {
            shown += "\\\\";
            ++at;
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += char(byte);
            ++at;
        } else if (size_t length = byte >= 0x80 ? validSequence(text, at) : 0) {
            shown.append(text, at, length);
            at += length;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
            ++at;
        }
    }
    return shown;
}
