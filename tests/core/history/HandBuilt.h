/*
 * Builds the history table and block file byte by byte, as little-endian 32-bit integers and
 * zero-padded fixed-width texts, so tests can write sound or spoiled pairs without the engine. A
 * table is HistoryTableHead followed by HistoryRecord calls. A block file is BlockHead followed by
 * DataBlock or FreeBlock calls in block order.
 */
#pragma once
// History files built by hand from the byte layout, without the engine, and small helpers to
// read integers back out of file bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::history::testing {

// Least significant byte first: 0x00010000 gives 00 00 01 00.
inline std::string Le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// bytes.at throws std::out_of_range when fewer than four bytes remain at `at`.
inline std::int32_t At32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + std::size_t(i)));
    }
    return static_cast<std::int32_t>(v);
}

inline void Put32(std::string& bytes, std::size_t at, std::int32_t v) {
    bytes.replace(at, 4, Le32(v));
}

// Cuts to `size` bytes, or pads with zero bytes up to it.
inline std::string Padded(std::string_view bytes, std::size_t size) {
    std::string out(bytes.substr(0, size));
    out.resize(size, '\0');
    return out;
}

// The history table's header and descriptors, from the layout alone.
inline std::string HistoryTableHead(std::int32_t count, std::int32_t nextId) {
    // This header is 116 bytes. 1572 is the record size: the last descriptor's offset 1552 plus
    // width 20.
    std::string out = "WEDB" + Le32(0x00010000) +
                      std::string("\x21\x43\x65\x07\xEB\x34\xE4\x40", 8) + Le32(count) +
                      Le32(nextId) + Le32(1572) + std::string(84, '\0') + Le32(8);
    struct Field {
        const char* name;
        int type, offset, width;
    };
    // Each descriptor is 72 bytes, so the eight end at 116 + 576 = 692, where record 1 begins. The
    // type 11 fields are 4 bytes apart (1004, 1008, 1012) and hold block numbers.
    const Field fields[] = {{"单号", 10, 4, 500},    {"公司", 10, 504, 500},
                            {"时间", 11, 1004, 0},   {"内容", 11, 1008, 0},
                            {"备注", 10, 1012, 500}, {"备用1", 10, 1512, 20},
                            {"备用2", 10, 1532, 20}, {"备用3", 10, 1552, 20}};
    for (const auto& f : fields) {
        out += Padded(test::G(f.name), 20) + Le32(f.type) + Le32(f.offset) + Le32(f.width) +
               std::string(40, '\0');
    }
    return out;
}

inline std::string HistoryRecord(std::int32_t id, std::string_view number, std::string_view company,
                                 std::int32_t timesBlock, std::int32_t descriptionsBlock,
                                 std::string_view remark) {
    // 4 + 500 + 500 + 4 + 4 + 500 + 60 = 1572 bytes. The last 60 are the three 20-byte spare
    // fields, left zero.
    return Le32(id) + Padded(number, 500) + Padded(company, 500) + Le32(timesBlock) +
           Le32(descriptionsBlock) + Padded(remark, 500) + std::string(60, '\0');
}

inline std::string BlockHead(std::int32_t total, std::int32_t freeCount, std::int32_t freeHead) {
    // Exactly 512 bytes, and it forms block 0. `total` counts this header block too.
    return "WEDT" + Le32(0x00010000) + std::string("\x77\x8D\xF9\x3A\xD3\x34\xE4\x40", 8) +
           Le32(total) + Le32(freeCount) + Le32(freeHead) + std::string(484, '\0');
}

inline std::string DataBlock(std::int32_t prev, std::int32_t next, std::string_view data) {
    // The 12-byte links plus 500 data bytes make one 512-byte block. Data longer than 500 bytes is
    // cut.
    return Le32(prev) + Le32(next) + Le32(std::int32_t(data.size())) + Padded(data, 500);
}

inline std::string FreeBlock(std::int32_t prev, std::int32_t next) {
    return DataBlock(prev, next, "");
}

// A block's 12-byte header, read back from block-file bytes.
struct Links {
    std::int32_t prev, next, used;
};
inline Links LinksOf(std::string_view blocks, std::int32_t n) {
    const std::size_t at = std::size_t(n) * 512;
    return {At32(blocks, at), At32(blocks, at + 4), At32(blocks, at + 8)};
}

inline void WriteEmptyHistory(const std::filesystem::path& dir) {
    // Count 0 and next id 1, with a block file holding only its header and no free blocks.
    test::TempDir::WriteFile(dir / "Date.edb", HistoryTableHead(0, 1));
    test::TempDir::WriteFile(dir / "Date.edt", BlockHead(1, 0, 0));
}

}  // namespace tamsel::history::testing
