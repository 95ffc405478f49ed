#pragma once
// The two files of a record-file store, byte for byte. Existing files must stay readable, so
// nothing here may change. All integers are little-endian int32 unless noted; texts are GBK.
//
// TABLE FILE (<name>.edb): a header, the field descriptors, then fixed-length records.
//
//   offset  size  field
//   ------  ----  -----------------------------------------------------------------------
//        0     4  magic, the ASCII bytes "WEDB"
//        4     4  format version; we read versions up to 0x00010000
//        8     8  creation time: IEEE double, days since 1899-12-30 00:00
//       16     4  record count, marked-deleted records included   (store lock bytes 16..18)
//       20     4  next RecordId, at least 1
//       24     4  record length in bytes
//       28    84  reserved, zero
//      112     4  field count n
//      116  72*n  field descriptors, in field order
//   116+72n       record 0, record 1, ... each `record length` bytes; nothing after the last
//
//   Field descriptor (72 bytes):
//        0    20  field name, GBK, zero-filled; a zero byte within the first 17 bytes
//       20     4  type code, 1..12 (slot sizes below)
//       24     4  offset of the field's slot within the record
//       28     4  width in bytes: type 10 only, 0 otherwise
//       32    40  reserved, zero
//
//   Type codes and slot sizes: 1 byte 1, 2 short 2, 3 integer 4, 4 long 8, 5 float 4,
//   6 double 8, 7 boolean 1 (0 or 1), 8 date-time 8, 9 procedure reference 4,
//   10 fixed-width text `width`, 11 byte set 4, 12 memo text 4. Types 11 and 12 hold the
//   number of the first block of the value's chain in the block file, 0 for an empty value.
//
//   Record: bytes 0..3 are the RecordId, a positive serial number given on append and
//   negated while the record is marked deleted; the slots follow at their offsets. A text
//   slot holds the text and zero bytes up to the width; a text of `width` bytes or more is
//   stored as its first `width` bytes with no terminator.
//
// BLOCK FILE (<name>.edt): 512-byte blocks; block n lies at offset 512*n.
//
//   Block 0, the header:
//        0     4  magic, the ASCII bytes "WEDT"
//        4     4  format version; must equal the table file's
//        8     8  creation time, as above
//       16     4  total number of blocks, block 0 included
//       20     4  number of free blocks
//       24     4  first block of the free list, 0 = none
//       28   484  reserved, zero
//
//   Every other block:
//        0     4  previous block in the same list, 0 for the first
//        4     4  next block in the same list, 0 for the last
//        8     4  data bytes used, 0..500; 0 marks a free block
//       12   500  data, zero after the used bytes
//
//   A value is a chain of blocks holding 500 bytes each, the last one the rest. Free blocks
//   form the free list, doubly linked through the same fields, with zero data.
//
// Both files are read and changed only under the store lock of the table file (StoreLock.h),
// and every change goes through the journal beside them (RecordFileJournal.h), which a
// clean commit removes: a pair at rest is exactly the two files described here.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tamsel::history::format {

inline constexpr std::string_view kTableMagic = "WEDB";
inline constexpr std::string_view kBlockMagic = "WEDT";
inline constexpr std::uint32_t kVersion = 0x00010000;

inline constexpr std::int64_t kTableHeaderSize = 112;
inline constexpr std::int64_t kVersionOffset = 4;
inline constexpr std::int64_t kCreatedOffset = 8;
inline constexpr std::int64_t kCountOffset = 16;
inline constexpr std::int64_t kNextIdOffset = 20;
inline constexpr std::int64_t kRecordLengthOffset = 24;
inline constexpr std::int64_t kFieldCountOffset = 112;
inline constexpr std::int64_t kDescriptorsOffset = 116;
inline constexpr std::int64_t kDescriptorSize = 72;
inline constexpr std::int64_t kNameSize = 20;
inline constexpr std::int64_t kNameMaxLength = 16;  // so a zero byte occurs within 17
inline constexpr std::int64_t kTypeOffset = 20;
inline constexpr std::int64_t kSlotOffsetOffset = 24;
inline constexpr std::int64_t kWidthOffset = 28;

inline constexpr std::int64_t kBlockSize = 512;
inline constexpr std::int64_t kBlockHeaderSize = 32;  // the used part of block 0
inline constexpr std::int64_t kTotalOffset = 16;
inline constexpr std::int64_t kFreeCountOffset = 20;
inline constexpr std::int64_t kFreeHeadOffset = 24;
inline constexpr std::int64_t kPrevOffset = 0;
inline constexpr std::int64_t kNextOffset = 4;
inline constexpr std::int64_t kUsedOffset = 8;
inline constexpr std::int64_t kDataOffset = 12;
inline constexpr std::int64_t kBlockData = 500;

// Our own limit, far above any real table: a larger record length is taken as damage, so a
// damaged header can never make us allocate more than this per record.
inline constexpr std::int64_t kMaxRecordLength = 1 << 20;
// Purge moves records in batches of at most this many bytes (104 history records).
inline constexpr std::int64_t kPurgeBatchBytes = 163840;

enum class FieldType : std::int32_t {
    Byte = 1,
    Short = 2,
    Integer = 3,
    Long = 4,
    Float = 5,
    Double = 6,
    Boolean = 7,
    DateTime = 8,
    ProcedureRef = 9,
    FixedText = 10,
    ByteSet = 11,
    Memo = 12,
};

constexpr bool IsKnownType(std::int32_t code) {
    return code >= 1 && code <= 12;
}
constexpr bool IsChainType(FieldType t) {
    return t == FieldType::ByteSet || t == FieldType::Memo;
}

// Bytes a slot of this type takes in the record; `width` matters for type 10 only.
constexpr std::int64_t SlotSize(FieldType type, std::int64_t width) {
    switch (type) {
        case FieldType::Byte:
        case FieldType::Boolean:
            return 1;
        case FieldType::Short:
            return 2;
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::ProcedureRef:
        case FieldType::ByteSet:
        case FieldType::Memo:
            return 4;
        case FieldType::Long:
        case FieldType::Double:
        case FieldType::DateTime:
            return 8;
        case FieldType::FixedText:
            return width;
    }
    return 0;
}

constexpr std::int64_t RecordStart(std::int64_t fieldCount) {
    return kDescriptorsOffset + kDescriptorSize * fieldCount;
}

inline std::int32_t GetInt32(const void* p) {
    std::uint8_t b[4];
    std::memcpy(b, p, 4);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                     std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

inline void PutInt32(void* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    std::memcpy(p, b, 4);
}

// The journal's 64-bit integers, little-endian like the rest.
inline std::int64_t GetInt64(const void* p) {
    std::uint8_t b[8];
    std::memcpy(b, p, 8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[i];
    }
    return static_cast<std::int64_t>(v);
}

inline void PutInt64(void* p, std::int64_t value) {
    auto v = static_cast<std::uint64_t>(value);
    std::uint8_t b[8];
    for (auto& byte : b) {
        byte = std::uint8_t(v);
        v >>= 8;
    }
    std::memcpy(p, b, 8);
}

// The 12-byte header of a data or free block.
struct BlockLinks {
    std::int32_t prev = 0;
    std::int32_t next = 0;
    std::int32_t used = 0;
};

inline BlockLinks GetLinks(const char* block) {
    return {GetInt32(block + kPrevOffset), GetInt32(block + kNextOffset),
            GetInt32(block + kUsedOffset)};
}

inline void PutLinks(char* block, const BlockLinks& links) {
    PutInt32(block + kPrevOffset, links.prev);
    PutInt32(block + kNextOffset, links.next);
    PutInt32(block + kUsedOffset, links.used);
}

}  // namespace tamsel::history::format
