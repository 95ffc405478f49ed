/*
 * Converts between UTF-8 and GBK with one iconv call and throws when the converter cannot be
 * opened or the conversion fails; Hex writes bytes as uppercase hex pairs separated by spaces.
 */
#include "support/Gbk.h"

#include <iconv.h>

#include <cstdio>
#include <stdexcept>

namespace tamsel::test {
namespace {

std::string Convert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv_open failed");
    }
    // Four bytes per input byte, plus four: 6 input bytes give a 28-byte buffer, a 4-byte result
    // leaves dstLeft at 24, and the resize keeps 28 − 24 = 4.
    std::string out(in.size() * 4 + 4, '\0');
    // glibc's iconv takes the input as char**; the bytes are only read.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // iconv reports invalid or incomplete input, or a full output buffer, as (size_t)-1.
    if (rc == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv could not convert a test literal");
    }
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::string G(std::string_view utf8) {
    return Convert(utf8, "GBK", "UTF-8");
}
std::string Utf8(std::string_view gbk) {
    return Convert(gbk, "UTF-8//TRANSLIT", "GBK");
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // Bytes 0x0A and 0xFF give "0A FF"; buf holds two digits and the terminator.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!out.empty()) {
            out += ' ';
        }
        out += buf;
    }
    return out;
}

}  // namespace tamsel::test
