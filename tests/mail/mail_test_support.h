#pragma once

#include "mail/accounts.h"

#include <ostream>
#include <string>
#include <vector>

namespace mailtest {

// An account with every column set to something that survives the reading rules unchanged.
inline TACC sampleAccount(const std::string& name, const std::string& key)
{
    TACC a;
    a.flag0 = true;
    a.text1 = "smtp.example.de";
    a.text2 = "587";
    a.text3 = "rechnung@example.de";
    a.secret4 = "Pa\xdfwort-" + key;
    a.flag5 = true;
    a.text6 = "pop.example.de";
    a.text7 = "995";
    a.text8 = "rechnung";
    a.secret9 = "pop-secret";
    a.fileName11 = "signatur.htm";
    a.colour12 = 0x0000FF;
    a.colour13 = 0x123456;
    a.itemTemplate14 = "<b>[NAME]</b>";
    a.itemTemplate15 = "<i>[NAME]</i>";
    a.number16 = 1;
    a.key = key;
    a.flag21 = true;
    a.senderAddress = "rechnung@example.de";
    a.text23 = "twenty-three";
    a.imap.text1 = "imap.example.de";
    a.imap.text2 = "993";
    a.imap.secret = "imap-secret";
    a.imap.text4 = "INBOX";
    a.imap.flag2 = true;
    a.imap.text5 = "Sent";
    a.displayName = name;
    a.text36 = "last";
    return a;
}

// The display names of a list in list order.
inline std::vector<std::string> displayNames(const TAccounts& accounts)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < accounts.count(); ++i)
        names.push_back(accounts.item(i).displayName);
    return names;
}

} // namespace mailtest

// Readable failures: the account as its record text.
inline void PrintTo(const TACC& account, std::ostream* os)
{
    TAccounts one;
    one.add(account);
    *os << one.accountsText();
}
