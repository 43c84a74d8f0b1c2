#pragma once

#include "mail/colour_text.h"

#include <string>

// The mail server block of an account that Kalmora's mail program also uses for reading (columns 25 to 31 of
// the account file).
struct TIMAPSetup
{
    std::string text1;  // column 25, trimmed on reading
    std::string text2;  // column 26, trimmed on reading
    std::string secret; // column 27, scrambled in the file
    std::string text4;  // column 28
    bool flag1 = false; // column 29
    bool flag2 = false; // column 30
    std::string text5;  // column 31

    bool operator==(const TIMAPSetup&) const = default;
};

// One mail account of Kalmora, one member per column of the account file (see forEachAccountColumn). The
// companion uses the display name, the key and the sender address; everything else is carried unchanged.
// Secrets are plain in memory and scrambled only in the file.
struct TACC
{
    bool flag0 = false;
    std::string text1, text2, text3; // trimmed on reading
    std::string secret4;
    bool flag5 = false;
    std::string text6, text7, text8; // trimmed on reading
    std::string secret9;
    bool flag10 = false;
    std::string fileName11; // a file name only, never a path
    TColor colour12 = 0;
    TColor colour13 = 0;
    std::string itemTemplate14; // ItemTemplate2 when empty
    std::string itemTemplate15; // ItemTemplate1 when empty
    int number16 = 0;           // 0, 1 or 10
    bool flag17 = false;
    std::string key; // column 18: identifies the account for an account file
    bool flag19 = false, flag20 = false, flag21 = false;
    std::string senderAddress; // column 22: empty unless it holds an at sign
    std::string text23, text24;
    TIMAPSetup imap; // columns 25 to 31
    std::string text32, text33;
    std::string displayName; // column 34: shown in the send dialog, first sort key
    std::string text35, text36;

    bool operator==(const TACC&) const = default;
};

// Number of columns of one account record.
inline constexpr int kAccountColumns = 37;

// How a column is read and written.
enum class AccountColumn
{
    flag,          // "1" is true, anything else false
    text,          // carried
    trimmedText,   // trimmed of blanks and control characters on reading
    secret,        // scrambled in the file
    fileName,      // reduced to its file name
    colour,        // colour text; 0 and unreadable texts give the default colour
    largeTemplate, // extended escape; ItemTemplate2 when empty
    smallTemplate, // extended escape; ItemTemplate1 when empty
    number,        // decimal; only 0, 1 and 10
    senderAddress, // emptied without an at sign
};

// Calls visit(kind, member) for the 37 columns in file order; member is bool&, std::string&, TColor& or int&.
// The one place that knows which member stands in which column.
template <class Account, class Visit> void forEachAccountColumn(Account& a, Visit&& visit)
{
    using K = AccountColumn;
    visit(K::flag, a.flag0);
    visit(K::trimmedText, a.text1);
    visit(K::trimmedText, a.text2);
    visit(K::trimmedText, a.text3);
    visit(K::secret, a.secret4);
    visit(K::flag, a.flag5);
    visit(K::trimmedText, a.text6);
    visit(K::trimmedText, a.text7);
    visit(K::trimmedText, a.text8);
    visit(K::secret, a.secret9);
    visit(K::flag, a.flag10);
    visit(K::fileName, a.fileName11);
    visit(K::colour, a.colour12);
    visit(K::colour, a.colour13);
    visit(K::largeTemplate, a.itemTemplate14);
    visit(K::smallTemplate, a.itemTemplate15);
    visit(K::number, a.number16);
    visit(K::flag, a.flag17);
    visit(K::text, a.key);
    visit(K::flag, a.flag19);
    visit(K::flag, a.flag20);
    visit(K::flag, a.flag21);
    visit(K::senderAddress, a.senderAddress);
    visit(K::text, a.text23);
    visit(K::text, a.text24);
    visit(K::trimmedText, a.imap.text1);
    visit(K::trimmedText, a.imap.text2);
    visit(K::secret, a.imap.secret);
    visit(K::text, a.imap.text4);
    visit(K::flag, a.imap.flag1);
    visit(K::flag, a.imap.flag2);
    visit(K::text, a.imap.text5);
    visit(K::text, a.text32);
    visit(K::text, a.text33);
    visit(K::text, a.displayName);
    visit(K::text, a.text35);
    visit(K::text, a.text36);
}
