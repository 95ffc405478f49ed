/*
 * Tests ProfileText, which holds the bytes of a profile file and reads or edits them in memory.
 * Get finds a key in a section: it trims blanks, ignores ASCII case, takes off matching quotes,
 * uses the first matching section and key, and cuts long values to the read buffer. GBK
 * double-byte characters are kept whole throughout. Set changes only the one line it writes, or
 * appends a line or section. It refuses, leaving the text as it was, any entry that
 * CheckProfileEntry rejects.
 */
#include "core/settings/ProfileText.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::settings {
namespace {

using test::G;

// Each case gives the file bytes, the requested section and key, and the value, or nullopt when
// the key is not found.
TEST(ProfileTextGet, FollowsTheProfileStringRules) {
    struct Case {
        const char* what;
        std::string file, section, key;
        // nullopt tells "no such key" apart from a key whose value is empty, as in the "empty
        // value" and "line without =" cases.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"LF only", "[S]\nk=v\nx=y\n", "S", "x", "y"},
        {"last line without line end", "[S]\r\nk=v", "S", "k", "v"},
        {"section and key ignore ASCII case", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        {"requested names are trimmed", "[S]\r\nk=v\r\n", " S\t", " k ", "v"},
        {"blanks around key and value", "[S]\r\n  k \t=  v w \t\r\n", "S", "k", "v w"},
        {"blanks before the header", "  [S]\r\nk=v\r\n", "S", "k", "v"},
        {"double quotes removed", "[S]\r\nk=\" v \"\r\n", "S", "k", " v "},
        {"single quotes removed", "[S]\r\nk='v'\r\n", "S", "k", "v"},
        {"unmatched quotes kept", "[S]\r\nk=\"v'\r\n", "S", "k", "\"v'"},
        {"a lone quote kept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"value may hold =", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
        {"line without = is a key", "[S]\r\nk\r\n", "S", "k", ""},
        {"comment is no key", "[S]\r\n;k=v\r\n", "S", ";k", std::nullopt},
        {"key of another section", "[A]\r\nk=v\r\n[B]\r\nx=y\r\n", "B", "k", std::nullopt},
        {"missing section", "[A]\r\nk=v\r\n", "B", "k", std::nullopt},
        {"keys before any section", "k=v\r\n[S]\r\n", "S", "k", std::nullopt},
        {"first key wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        {"first section wins", "[S]\r\nk=1\r\n[s]\r\nk=2\r\nz=3\r\n", "S", "z", std::nullopt},
        {"blank lines inside a section", "[S]\r\n\r\n\r\nk=v\r\n", "S", "k", "v"},
        {"header up to its last ]", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
        {"[ without ] is no header", "[S]\r\n[T\r\nk=v\r\n", "S", "k", "v"},
        {"GBK bytes as they are", G("[常用查询]\r\nButton1=顺丰\r\n"), G("常用查询"), "Button1",
         G("顺丰")},
        // 81 5D is a character whose trail byte is "]": the header closes at the real "]".
        {"] as a trail byte", "[ab]\x81\x5D\r\nk=v\r\n", "ab", "k", "v"},
        // 81 61 has the trail byte "a": case folding must not make it 81 41.
        {"trail bytes are not case-folded", "[S]\r\n\x81\x61=v\r\n", "S", "\x81\x41", std::nullopt},
        {"empty text", "", "S", "k", std::nullopt},
    };
    // Each case parses a fresh ProfileText, and the failure message names the case.
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileText(c.file).Get(c.section, c.key), c.expected) << c.what;
    }
}

TEST(ProfileTextGet, CutsLongValuesToTheReadBuffer) {
    // The 20,000 bytes come back cut to kProfileReadBufferSize - 1 bytes.
    const std::string longAscii(20000, 'x');
    EXPECT_EQ(ProfileText("[S]\r\nk=" + longAscii + "\r\n").Get("S", "k"),
              std::string(kProfileReadBufferSize - 1, 'x'));

    // 10,238 ASCII bytes and then a double-byte character: the character does not fit whole
    // into the last byte, so it is left out rather than split.
    const std::string straddling = std::string(kProfileReadBufferSize - 2, 'x') + G("顺丰");
    // The buffer holds 10,240 bytes, so 10,239 of them can take the value. After 10,238 ASCII
    // bytes only one is left, which is too few for the two-byte 顺, so the result ends before it.
    EXPECT_EQ(ProfileText("[S]\r\nk=" + straddling + "\r\n").Get("S", "k"),
              std::string(kProfileReadBufferSize - 2, 'x'));

    // A value of exactly kProfileReadBufferSize - 1 bytes, with no line end, comes back whole: the
    // cut removes only what does not fit.
    const std::string exact(kProfileReadBufferSize - 1, 'y');
    EXPECT_EQ(ProfileText("[S]\r\nk=" + exact).Get("S", "k"), exact);
}

// Each case gives the text before, the entry and the exact bytes after. Set must succeed, and Get
// must return the value just written.
TEST(ProfileTextSet, ChangesOnlyTheLineItWrites) {
    struct Case {
        const char* what;
        std::string before, section, key, value, after;
    };
    // Some cases show where new text goes. A rewritten line ends in CRLF even among LF lines. It
    // keeps the key's spelling and indentation but drops the blanks around "=". A new key goes
    // after the section's last non-blank line, so it follows "; note". A last line without a line
    // end gets CRLF before anything is appended.
    const Case cases[] = {
        {"new file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"replace a value", "; top\r\n[S]\r\na=1\r\nk=old\r\nb=2\r\n", "S", "k", "new",
         "; top\r\n[S]\r\na=1\r\nk=new\r\nb=2\r\n"},
        {"key keeps its spelling and indentation", "[S]\r\n  KEY = old  \r\n", "s", "key", "v",
         "[S]\r\n  KEY=v\r\n"},
        {"LF-only lines kept", "[S]\nk=old\nz=1\n", "S", "k", "v", "[S]\nk=v\r\nz=1\n"},
        {"new key after the last line of its section", "[A]\r\na=1\r\n; note\r\n\r\n[B]\r\nb=2\r\n",
         "A", "k", "v", "[A]\r\na=1\r\n; note\r\nk=v\r\n\r\n[B]\r\nb=2\r\n"},
        {"new key after a header that ends the file", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"new key in the last section", "[A]\r\n[S]\r\nx=1", "S", "k", "v",
         "[A]\r\n[S]\r\nx=1\r\nk=v\r\n"},
        {"new section at the end", "[A]\r\na=1\r\n", "B", "k", "v", "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        {"new section after a last line without line end", "[A]\r\na=1", "B", "k", "v",
         "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        {"section ending in a \"]\" trail byte", "", "S\x81\x5D", "k", "v",
         "[S\x81\x5D]\r\nk=v\r\n"},
        {"names written trimmed", "", " S ", " k ", "v", "[S]\r\nk=v\r\n"},
        {"empty value", "[S]\r\nk=v\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
        {"GBK value", G("[常用查询]\r\nButton1=圆通\r\n"), G("常用查询"), "button1", G("顺丰"),
         G("[常用查询]\r\nButton1=顺丰\r\n")},
        {"only the first matching section", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", "9",
         "[S]\r\nk=9\r\n[S]\r\nk=2\r\n"},
    };
    for (const Case& c : cases) {
        ProfileText profile(c.before);
        EXPECT_TRUE(profile.Set(c.section, c.key, c.value)) << c.what;
        // bytes() is the whole text after the edit, so any change beyond the one line fails the
        // check.
        EXPECT_EQ(profile.bytes(), c.after) << c.what;
        EXPECT_EQ(profile.Get(c.section, c.key), c.value) << c.what;
    }
}

TEST(ProfileTextSet, RefusesEntriesThatWouldBreakTheLines) {
    struct Case {
        std::string section, key, value;
        ProfileNameError expected;
    };
    // "S\r\n" is accepted because its trailing blanks are trimmed to "S". "S\x81" is refused: its
    // lead byte at the end would pair with the closing "]" (5D) as a trail byte. Keys are refused
    // when they hold "=", start with "[" or ";", or hold a line break.
    const Case cases[] = {
        {"S", "k", "v", ProfileNameError::None},
        {"S", "k", "a\r\n[X]\r\nk=evil", ProfileNameError::BadValue},
        {"S", "k", "a\nb", ProfileNameError::BadValue},
        {"S", "k", std::string("a\0b", 3), ProfileNameError::BadValue},
        {"", "k", "v", ProfileNameError::EmptySection},
        {"  ", "k", "v", ProfileNameError::EmptySection},
        {"S\r\n", "k", "v", ProfileNameError::None},  // trailing blanks are trimmed away
        {"S\nT", "k", "v", ProfileNameError::BadSection},
        {"S\x81", "k", "v", ProfileNameError::BadSection},  // would swallow the "]"
        {"S\x81\x5D", "k", "v", ProfileNameError::None},    // a whole character ending in "]"
        {"S", "", "v", ProfileNameError::EmptyKey},
        {"S", "a=b", "v", ProfileNameError::BadKey},
        {"S", "[k]", "v", ProfileNameError::BadKey},
        {"S", ";k", "v", ProfileNameError::BadKey},
        {"S", "k\nl", "v", ProfileNameError::BadKey},
    };
    // One valid [S] text serves every case, so a refused Set can be checked against these exact
    // bytes.
    const std::string before = "[S]\r\nk=keep\r\n";
    for (const Case& c : cases) {
        EXPECT_EQ(CheckProfileEntry(c.section, c.key, c.value), c.expected)
            << test::Hex(c.section) << " / " << test::Hex(c.key) << " / " << test::Hex(c.value);
        ProfileText profile(before);
        // Set must agree with the check: it returns true only when CheckProfileEntry gives None.
        EXPECT_EQ(profile.Set(c.section, c.key, c.value), c.expected == ProfileNameError::None);
        if (c.expected != ProfileNameError::None) {
            // A refused entry leaves the text byte for byte as it was.
            EXPECT_EQ(profile.bytes(), before);
        }
    }
}

}  // namespace
}  // namespace tamsel::settings
