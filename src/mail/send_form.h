#pragma once

#include "model/settings.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

// What the send dialog shows and does, without the screen: the stored account and recipient, Kalmora's mail
// accounts, the line about the last attempt, the rule that enables sending, and the send itself. The dialog
// only copies between this and its controls.

// The five values the generate step hands to the send dialog.
struct SendDialogValues
{
    std::string databasePath;                // Kalmora's database folder
    std::filesystem::path selfEMailFile;     // the own e-mail settings ("self.email.json")
    std::filesystem::path customerEMailFile; // the recipient settings ("email.json")
    std::string xrechnungFile;               // the file just written, as path text
    std::string buyerReference;              // the order's Leitweg-ID, for the subject
};

class SendForm
{
public:
    explicit SendForm(SendDialogValues values);

    // Loads both records and the account list. Returns the text of the first error ("" when all went well);
    // what could not be read stays empty, and the rest is filled all the same.
    std::string fill();

    // Display names of the accounts in list order (an account without one has an empty entry).
    [[nodiscard]] const std::vector<std::string>& accountNames() const { return m_accountNames; }
    // The entry to select after filling: the stored account (letter case ignored), else the first; -1 for none.
    [[nodiscard]] int initialAccount() const;
    // The stored recipient address.
    [[nodiscard]] const std::string& storedRecipient() const { return m_customer.Email; }
    // The line about the last send attempt, as label markup.
    [[nodiscard]] std::string lastAttemptMarkup() const;

    // Whether the send button is enabled: an account entry is chosen and the address text holds an address.
    // An entry without text names no account and would hand nothing over, so it does not count.
    [[nodiscard]] static bool canSend(const std::string& accountName, const std::string& addressText);
    // The address as it is stored and sent: the address found in the text alone, else the text unchanged.
    [[nodiscard]] static std::string bareAddress(const std::string& addressText);

    // Stores the chosen account and the recipient and saves both records; saving the recipient record sets
    // the moment of this attempt. Returns the address as stored.
    std::string storeChoice(const std::string& accountName, const std::string& addressText);
    // Hands the file to Kalmora's mail service with the stored choice; true when the service took it. Raises
    // EKMError when the file or the account list cannot be read. May wait a minute for the service: call it
    // off the user interface's thread; a stop request ends the wait (not taken).
    bool handOff(const std::stop_token& stop = {});

    [[nodiscard]] const TSelfEMailSetup& self() const { return m_self; }
    [[nodiscard]] const TCustomerEMailSetup& customer() const { return m_customer; }
    [[nodiscard]] const SendDialogValues& values() const { return m_values; }

private:
    SendDialogValues m_values;
    TSelfEMailSetup m_self;
    TCustomerEMailSetup m_customer;
    std::vector<std::string> m_accountNames;
};

// A date value as the German system shows a moment: "dd.mm.yyyy hh:nn:ss", the time left out at exactly
// midnight.
[[nodiscard]] std::string shortDateTimeText(TDateTime value);
