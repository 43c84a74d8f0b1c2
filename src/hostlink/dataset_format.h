#pragma once

#include "common/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TVirtualDataSet;

// A damaged or foreign dataset file. The message is "SReadError" when the file ends early, otherwise
// "TXReader.EReadError: <detail> At <stream position>" (details such as "SInvalidImage").
class EReadError : public EKMError
{
public:
    using EKMError::EKMError;
};

// Type bytes of the value encoding of Kalmora's dataset file.
namespace dataset_value {
inline constexpr std::uint8_t kNull = 0x00;     // end of list
inline constexpr std::uint8_t kList = 0x01;     // items follow up to the matching end of list
inline constexpr std::uint8_t kInt8 = 0x02;     // 1 byte, signed
inline constexpr std::uint8_t kInt16 = 0x03;    // 2 bytes, signed
inline constexpr std::uint8_t kInt32 = 0x04;    // 4 bytes, signed
inline constexpr std::uint8_t kExtended = 0x05; // 10 bytes, x87 80-bit extended precision
inline constexpr std::uint8_t kString = 0x06;   // 1 byte length, then Windows-1252 bytes
inline constexpr std::uint8_t kFalse = 0x08;
inline constexpr std::uint8_t kTrue = 0x09;
inline constexpr std::uint8_t kLString = 0x0C; // 4 byte signed length, then Windows-1252 bytes
inline constexpr std::uint8_t kWString = 0x12; // 4 byte count of UTF-16 code units, then UTF-16LE
inline constexpr std::uint8_t kInt64 = 0x13;   // 8 bytes, signed
inline constexpr std::uint8_t kUtf8 = 0x14;    // 4 byte length in bytes, then UTF-8
} // namespace dataset_value

// The 4-byte signature of a dataset file.
inline constexpr std::string_view kDatasetSignature = "TPF0";

// Reads Kalmora's dataset file ("vds") into an open TVirtualDataSet whose fields were defined beforehand: the file
// carries no names or types, each value is read by the type code of its field. Every length in the file is checked
// against the bytes that remain before anything is allocated for it.
class TBinaryStreamFormat
{
public:
    // The stream positions in error messages advance in steps of this size (the reader's buffer).
    static constexpr std::size_t kBufferSize = 16384;
    // Attempts to open and map a file, and the pause between two of them.
    static constexpr int kMapAttempts = 5;
    static constexpr std::uint32_t kMapRetryMs = 50;

    // Maps the file read-only through the platform (5 attempts, 50 ms apart; a file that cannot be mapped reads as
    // empty) and loads it into the table. Throws EReadError for a damaged file, keeping the rows read before the
    // damage; EDatabaseError when the table is closed.
    void loadFile(TVirtualDataSet& table, const std::filesystem::path& path);
    // Loads the bytes of a dataset file already in memory; fails as loadFile.
    void loadBytes(TVirtualDataSet& table, std::string_view bytes);
};

// The 80-bit float codec, for the files that found it here.
#include "hostlink/extended_float.h"
