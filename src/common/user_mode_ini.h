#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The user-settings store "UserMode.INI": plain INI text as Windows' profile functions read and write it
// ("[MODE]", then "key=value" lines, CR LF), sections and keys found with letter case ignored. Keys and values
// are Windows-1252 text. A value written in double (or single) quotation marks is read without them, as
// GetPrivateProfileString does; writeString stores the value as given, writeQuoted puts it in double quotes.
// The store is pointed at a folder and reads and writes "UserMode.INI" there on every call. A damaged file
// (binary bytes, an endless line, text outside any section, larger than 1 MB) reads as empty and the next
// write replaces it with a sane file.
class UserSettingsStore
{
public:
    static constexpr const char* kFileName = "UserMode.INI";
    static constexpr const char* kSection = "MODE";

    // Sets the folder of the program's executable, whose "UserMode.INI" seeds a folder that has none.
    void setProgramFolder(const std::filesystem::path& folder) { m_programFolder = folder; }
    // Points the store at folder; when the folder holds no "UserMode.INI" while the program's folder does,
    // that file is first copied into the folder (a failed copy is silent).
    void pointAt(const std::filesystem::path& folder);
    // The file the store reads and writes now; empty before the store was pointed anywhere.
    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

    // The value of key in section, without one pair of enclosing quotation marks; fallback when there is none.
    [[nodiscard]] std::string readString(std::string_view key, std::string_view fallback = {},
                                         std::string_view section = kSection) const;
    // The value read as a whole decimal number; fallback when there is none or it is no number.
    [[nodiscard]] int readInteger(std::string_view key, int fallback, std::string_view section = kSection) const;
    // Stores value under key in section, replacing an earlier value, and writes the file. False (nothing
    // written) without a folder, for a key or section that an INI line cannot hold ("=", "[", "]", line ends,
    // empty) or a value with a line end, and when the file cannot be written.
    bool writeString(std::string_view key, std::string_view value, std::string_view section = kSection);
    // writeString with the value in double quotation marks.
    bool writeQuoted(std::string_view key, std::string_view value, std::string_view section = kSection);
    bool writeInteger(std::string_view key, int value, std::string_view section = kSection);

private:
    std::filesystem::path m_programFolder;
    std::filesystem::path m_file;
};

// The process-wide store of the program (pointed at the program temporary folder by the editor window).
[[nodiscard]] UserSettingsStore& userSettings();

// Points the process-wide store at a folder for the life of this object and back at the folder it pointed at
// before (the order's setup folder around the attachment file dialog).
class ScopedUserSettingsFolder
{
public:
    explicit ScopedUserSettingsFolder(const std::filesystem::path& folder);
    ~ScopedUserSettingsFolder();
    ScopedUserSettingsFolder(const ScopedUserSettingsFolder&) = delete;
    ScopedUserSettingsFolder& operator=(const ScopedUserSettingsFolder&) = delete;

private:
    std::filesystem::path m_previousFolder;
};
