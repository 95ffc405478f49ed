/*
 * Builds the byte images of the empty history table and block files at compile time and hands them
 * out as views. MakeTable writes the table header and one descriptor per entry of kFields at the
 * offsets RecordFileFormat.h defines, and MakeBlock writes block 0 with no free blocks. Both
 * images are constexpr globals, so the returned views stay valid for the whole run.
 */
#include "core/history/store/HistoryTable.h"

#include <array>

#include "core/history/recordfile/RecordFileFormat.h"

namespace tamsel::history {
namespace {

using format::FieldType;

struct FieldSpec {
    std::string_view name;
    FieldType type;
    std::int32_t offset;
    std::int32_t width;
};

// The slots follow each other: 单号 at 4 runs to 504, 公司 to 1004, the two ByteSet slots take 4 bytes
// each up to 1012, 备注 runs to 1512, and the three 20-byte spares end at 1572, which is
// kHistoryRecordLength.
constexpr std::array<FieldSpec, 8> kFields = {{
    {field::kNumber, FieldType::FixedText, 4, kHistoryTextWidth},
    {field::kCompany, FieldType::FixedText, 504, kHistoryTextWidth},
    {field::kTimes, FieldType::ByteSet, 1004, 0},
    {field::kDescriptions, FieldType::ByteSet, 1008, 0},
    {field::kRemark, FieldType::FixedText, 1012, kHistoryTextWidth},
    {field::kSpare1, FieldType::FixedText, 1512, 20},
    {field::kSpare2, FieldType::FixedText, 1532, 20},
    {field::kSpare3, FieldType::FixedText, 1552, 20},
}};

// Writes the value little-endian, low byte first, through uint32 so a negative value keeps its
// two's-complement bits; 1572 (0x624) becomes 24 06 00 00.
constexpr void Put(auto& image, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        image[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Copies without a terminator; the image starts zeroed, so shorter names stay zero-padded inside
// their descriptor.
constexpr void PutBytes(auto& image, std::size_t at, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image[at + i] = bytes[i];
    }
}

constexpr std::array<char, kHistoryRecordStart> MakeTable() {
    std::array<char, kHistoryRecordStart> image{};
    PutBytes(image, 0, format::kTableMagic);
    Put(image, format::kVersionOffset, format::kVersion);
    PutBytes(image, format::kCreatedOffset, "\x21\x43\x65\x07\xEB\x34\xE4\x40");
    Put(image, format::kCountOffset, 0);
    Put(image, format::kNextIdOffset, 1);
    Put(image, format::kRecordLengthOffset, kHistoryRecordLength);
    Put(image, format::kFieldCountOffset, std::int32_t(kFields.size()));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        // Descriptor i starts kDescriptorSize * i bytes after kDescriptorsOffset.
        const std::size_t d = format::kDescriptorsOffset + format::kDescriptorSize * i;
        PutBytes(image, d, kFields[i].name);
        Put(image, d + format::kTypeOffset, std::int32_t(kFields[i].type));
        Put(image, d + format::kSlotOffsetOffset, kFields[i].offset);
        Put(image, d + format::kWidthOffset, kFields[i].width);
    }
    return image;
}

constexpr std::array<char, format::kBlockSize> MakeBlock() {
    std::array<char, format::kBlockSize> image{};
    PutBytes(image, 0, format::kBlockMagic);
    Put(image, format::kVersionOffset, format::kVersion);
    PutBytes(image, format::kCreatedOffset, "\x77\x8D\xF9\x3A\xD3\x34\xE4\x40");
    Put(image, format::kTotalOffset, 1);
    Put(image, format::kFreeCountOffset, 0);
    Put(image, format::kFreeHeadOffset, 0);
    return image;
}

constexpr auto kTable = MakeTable();
constexpr auto kBlock = MakeBlock();
// Keeps kHistoryRecordStart (692) equal to the length the format derives for a header with eight
// descriptors, so the table image ends exactly where records begin.
static_assert(format::RecordStart(kFields.size()) == kHistoryRecordStart);

}  // namespace

std::string_view EmptyTableTemplate() {
    return {kTable.data(), kTable.size()};
}
std::string_view EmptyBlockTemplate() {
    return {kBlock.data(), kBlock.size()};
}

}  // namespace tamsel::history
