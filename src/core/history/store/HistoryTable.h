#pragma once
// The history table: its eight fields, addressed by name, and the empty images of its two
// files. Writing the images is how the history files are created or reset.

#include <cstdint>
#include <string_view>

namespace tamsel::history {

namespace field {
inline constexpr std::string_view kNumber = "\xB5\xA5\xBA\xC5";        // 单号
inline constexpr std::string_view kCompany = "\xB9\xAB\xCB\xBE";       // 公司
inline constexpr std::string_view kTimes = "\xCA\xB1\xBC\xE4";         // 时间
inline constexpr std::string_view kDescriptions = "\xC4\xDA\xC8\xDD";  // 内容
inline constexpr std::string_view kRemark = "\xB1\xB8\xD7\xA2";        // 备注
inline constexpr std::string_view kSpare1 =
    "\xB1\xB8\xD3\xC3"
    "1";  // 备用1
inline constexpr std::string_view kSpare2 =
    "\xB1\xB8\xD3\xC3"
    "2";  // 备用2
inline constexpr std::string_view kSpare3 =
    "\xB1\xB8\xD3\xC3"
    "3";  // 备用3
}  // namespace field

inline constexpr std::int32_t kHistoryRecordLength = 1572;
// The width of the 单号, 公司 and 备注 slots: a longer text keeps only its first bytes.
inline constexpr std::int32_t kHistoryTextWidth = 500;
inline constexpr std::int64_t kHistoryRecordStart = 692;

// The empty table file: header (count 0, next id 1, record length 1572, created
// 2013-04-19 08:16:18), field count 8 and the eight descriptors. 692 bytes.
std::string_view EmptyTableTemplate();
// The empty block file: block 0 alone (total 1, no free blocks, created 2013-04-18 14:25:22).
// 512 bytes.
std::string_view EmptyBlockTemplate();

}  // namespace tamsel::history
