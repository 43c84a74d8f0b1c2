#include "mail/accounts.h"

#include "mail/account_file.h"
#include "mail/owner_only_file.h"

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/retry_wait.h"
#include "common/temp_folder.h"
#include "common/unique_name.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int kAccountFileTries = 100;
constexpr std::chrono::milliseconds kAccountFilePause{100};

// The text by which an account is listed.
const std::string& sortKey(const TACC& account)
{
    return account.displayName.empty() ? account.key : account.displayName;
}

// Byte-wise on the Windows-1252 bytes: every upper-case letter sorts before every lower-case one.
bool bytesLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Swaps two records for the life of the object, and back at its end (also when an exception passes).
class ScopedSwap
{
public:
    // The same record twice stays as it is (a record moved onto itself could lose its texts).
    ScopedSwap(TACC& a, TACC& b) : m_a(a), m_b(b)
    {
        if (&m_a != &m_b)
            std::swap(m_a, m_b);
    }
    ~ScopedSwap()
    {
        if (&m_a != &m_b)
            std::swap(m_a, m_b);
    }
    ScopedSwap(const ScopedSwap&) = delete;
    ScopedSwap& operator=(const ScopedSwap&) = delete;

private:
    TACC& m_a;
    TACC& m_b;
};

} // namespace

std::string TAccounts::ItemTemplate1() const
{
    return ::ItemTemplate1();
}

std::string TAccounts::ItemTemplate2() const
{
    return ::ItemTemplate2();
}

TACC* TAccounts::findByKey(std::string_view key)
{
    const std::string wanted = cp1252LowerCase(key);
    for (const auto& account : m_items) {
        if (cp1252LowerCase(account->key) == wanted)
            return account.get();
    }
    return nullptr;
}

void TAccounts::ReadAccounts(std::istream& stream)
{
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    readAccountsText(text);
}

void TAccounts::readAccountsText(std::string_view text)
{
    clear();
    const std::string template1 = ItemTemplate1();
    const std::string template2 = ItemTemplate2();
    for (const std::vector<std::string>& fields : splitAccountRecords(text))
        add(accountFromFields(fields, template1, template2));
}

void TAccounts::WriteAccounts(std::iostream& stream) const
{
    if (auto* stringStream = dynamic_cast<std::stringstream*>(&stream)) {
        stringStream->str(accountsText());
    } else {
        stream.clear();
        stream.seekp(0);
        stream << accountsText();
    }
    stream.clear();
    stream.seekg(0);
    stream.seekp(0);
}

std::string TAccounts::accountsText() const
{
    std::string text;
    for (const auto& account : m_items)
        text += accountRecordText(*account);
    return text;
}

std::string TAccounts::WriteAccountFile(std::string_view key)
{
    TACC* found = findByKey(key);
    if (found == nullptr)
        return {};
    const ScopedSwap front(*m_items.front(), *found);
    const std::string text = accountsText();
    const fs::path folder = programTempFolder();
    // Another program may hold the folder for a moment; each try takes a fresh name, so it never meets an
    // older file.
    for (int attempt = 1;; ++attempt) {
        const fs::path path = folder / (uniqueTempName() + kAccountFileExtension);
        if (saveOwnerOnlyFile(path, text))
            return cp1252FromPath(path);
        if (attempt == kAccountFileTries)
            throw EKMError("Die Kontodatei \"" + cp1252FromPath(path) + "\" kann nicht geschrieben werden.");
        retryWait(kAccountFilePause);
    }
}

void TAccounts::sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return bytesLess(sortKey(*a), sortKey(*b)); });
}

TACC& TAccounts::add(const TACC& account)
{
    m_items.push_back(std::make_unique<TACC>(account));
    return *m_items.back();
}

std::string TAccountsEx::AccountsFolder(std::string_view databasePath)
{
    // Kalmora names the folder in its own (Windows) form; the path conversion makes it a path of this system.
    std::string folder = withWindowsFolderEnd(databasePath) + kAccountsFolderName;
    std::error_code ignored; // a folder that cannot be made shows as a missing list
    fs::create_directories(pathFromCp1252(folder), ignored);
    return folder;
}

std::unique_ptr<TAccounts> TAccountsEx::LoadAccountList(std::string_view databasePath)
{
    auto accounts = std::make_unique<TAccounts>();
    const fs::path file = pathFromCp1252(AccountsFolder(databasePath)) / kAccountListFileName;
    // readFileBytes tries a file that exists but cannot be read 100 times, 100 ms apart.
    const std::optional<std::string> text = readFileBytes(file);
    if (!text) {
        std::error_code error;
        if (fs::exists(file, error))
            throw EKMError("Die Kontenliste \"" + cp1252FromPath(file) + "\" kann nicht gelesen werden.");
        return accounts;
    }
    accounts->readAccountsText(*text);
    accounts->sort();
    return accounts;
}

void removeStaleAccountFiles(fs::file_time_type::duration age)
{
    try {
        const fs::path folder = programTempFolder();
        const fs::file_time_type limit = fs::file_time_type::clock::now() - age;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            std::error_code ignored;
            if (path.extension() != kAccountFileExtension || !it->is_regular_file(ignored) || it->is_symlink(ignored))
                continue;
            const fs::file_time_type written = fs::last_write_time(path, ignored);
            if (!ignored && written < limit)
                fs::remove(path, ignored);
        }
    } catch (const std::exception&) {
        // Tidying is a courtesy; a hand-off never fails for it.
    }
}
