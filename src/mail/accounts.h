#pragma once

#include "mail/account.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Name of Kalmora's account list in the accounts folder.
inline constexpr const char* kAccountListFileName = "all_accounts_km.txt";
// Name of the accounts folder below the database folder.
inline constexpr const char* kAccountsFolderName = "EmailAccounts";
// Extension of the account files handed to Kalmora's mail service.
inline constexpr const char* kAccountFileExtension = ".sac";

// Kalmora's mail accounts in list order; owns its records.
class TAccounts
{
public:
    TAccounts() = default;
    virtual ~TAccounts() = default;
    TAccounts(const TAccounts&) = delete;
    TAccounts& operator=(const TAccounts&) = delete;

    // Template of an account's list item where the account has none (column 15).
    [[nodiscard]] virtual std::string ItemTemplate1() const;
    // Template of an account's list item where the account has none (column 14).
    [[nodiscard]] virtual std::string ItemTemplate2() const;
    // The first account whose key equals the key in lower case; nullptr when none.
    [[nodiscard]] virtual TACC* findByKey(std::string_view key);

    // Replaces the list by the records of the file text (never throws; damaged records read as far as they go).
    void ReadAccounts(std::istream& stream);
    void readAccountsText(std::string_view text);
    // Replaces the stream's content by the file text of the whole list, positioned at its start.
    void WriteAccounts(std::iostream& stream) const;
    [[nodiscard]] std::string accountsText() const;
    // Writes the list, with the account of the key (compared in lower case) moved to the front, into a new
    // account file (mode 0600 on POSIX) in the program temporary folder and returns its path; the list's order
    // is the same afterwards, also when writing fails. "" (and no file) when no account has the key. Throws
    // EKMError when the file cannot be written in 100 tries.
    [[nodiscard]] std::string WriteAccountFile(std::string_view key);

    // Ascending by display name, or by key where the display name is empty; byte-wise (Windows-1252).
    void sort();
    void clear() { m_items.clear(); }
    [[nodiscard]] std::size_t count() const { return m_items.size(); }
    [[nodiscard]] TACC& item(std::size_t index) { return *m_items.at(index); }
    [[nodiscard]] const TACC& item(std::size_t index) const { return *m_items.at(index); }
    // Appends a copy of the account.
    TACC& add(const TACC& account);

private:
    std::vector<std::unique_ptr<TACC>> m_items;
};

// The list-level operations on Kalmora's database folder.
class TAccountsEx
{
public:
    // The database path with a trailing separator, then "EmailAccounts"; the folder is created when missing.
    [[nodiscard]] static std::string AccountsFolder(std::string_view databasePath);
    // A new sorted list from "all_accounts_km.txt" in the accounts folder; an empty list when it is missing.
    // Throws EKMError when the file exists but stays unreadable for 100 tries.
    [[nodiscard]] static std::unique_ptr<TAccounts> LoadAccountList(std::string_view databasePath);
};

// Deletes the account files of this user in the program temporary folder that are older than the age; the
// mail service has long read them. Never throws.
void removeStaleAccountFiles(std::filesystem::file_time_type::duration age = std::chrono::hours(24));
