// The mail account list on any file: reading never crashes; the list written back reads again to the same
// accounts; an account file for the first account's key holds that account first and the others unchanged,
// and leaves the list as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_routines.h"
#include "fuzz_support.h"
#include "mail/accounts.h"

namespace {

std::vector<TACC> items(const TAccounts& accounts)
{
    std::vector<TACC> all;
    for (std::size_t i = 0; i < accounts.count(); ++i)
        all.push_back(accounts.item(i));
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)fuzzsupport::scratch(); // the account files go to the program temporary folder inside it
    TAccounts accounts;
    std::istringstream in(std::string(fuzzsupport::asText(data, size)));
    accounts.ReadAccounts(in);
    const std::vector<TACC> read = items(accounts);

    TAccounts again;
    again.readAccountsText(accounts.accountsText());
    if (items(again) != read)
        fuzzsupport::fail("the written list reads as other accounts");

    if (!read.empty()) {
        const std::string key = read.front().key;
        std::string file;
        try {
            file = accounts.WriteAccountFile(key);
        } catch (const EKMError&) {
            fuzzsupport::fail("the account file cannot be written");
        }
        if (items(accounts) != read)
            fuzzsupport::fail("writing the account file changed the list");
        if (file.empty())
            fuzzsupport::fail("no account file for the key of an account");
        const std::optional<std::string> bytes = readFileBytes(pathFromCp1252(file));
        std::filesystem::remove(pathFromCp1252(file));
        if (!bytes)
            fuzzsupport::fail("the account file cannot be read");
        TAccounts written;
        written.readAccountsText(*bytes);
        if (written.count() != read.size() || !(written.item(0) == *accounts.findByKey(key)))
            fuzzsupport::fail("the account file does not hold the chosen account first");
    }
    accounts.sort();
    return 0;
}
