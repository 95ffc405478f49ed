#pragma once
// GBK texts for tests, written as readable UTF-8 literals: G("快递") is the GBK bytes BF EC B5 DD.
// The conversion goes through glibc's iconv, independently of the code under test.

#include <string>
#include <string_view>

namespace tamsel::test {

std::string G(std::string_view utf8);
std::string Utf8(std::string_view gbk);   // back, for readable failure messages
std::string Hex(std::string_view bytes);  // "BF EC B5 DD"

}  // namespace tamsel::test
