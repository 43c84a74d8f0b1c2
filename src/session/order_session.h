#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/kmjson_object.h"
#include "model/settings.h"
#include "session/form_values.h"
#include "writer/attachment_folder.h"

// What a re-activation request found.
enum class ReloadOutcome
{
    SameOrderReloaded, // Kalmora still has this order open: reloaded, auto sources applied to empty fields
    OtherOrder,        // Kalmora has another order open: nothing changed
    Failed             // Kalmora or the order could not be read: nothing changed
};

// What a refill of the auto fields from Kalmora's current data found.
enum class RefillOutcome
{
    Refilled,   // same order: every auto field with a source took Kalmora's value, empty ones included
    OtherOrder, // Kalmora shows another order (or none that is valid): nothing changed
    Failed,     // Kalmora could not be asked or gave no answer: nothing changed
    Unreadable  // Kalmora answered, but its order could not be read or applied (lastRefillError says why)
};

// The result of a generate run, for the front end to show.
struct GenerateOutcome
{
    bool ok = false;
    std::filesystem::path invoiceFile; // the invoice file, written when ok
    int slot = -1;                     // field slot of a rejected value; -1 for other errors
    std::string message;               // the error's message (Windows-1252) when not ok
};

// What the generate step writes: the order's XRechnung as CreateXRechnung writes it (UBL), or a file made from
// it in another format. extension is the invoice file's (".xml", ".pdf"); convert turns the UBL text into the
// file's bytes and raises EKMError with the user's message when it cannot; none keeps the UBL as it is.
struct InvoiceOutput
{
    std::string extension = ".xml";
    std::function<std::string(const std::string& ublText)> convert;
};

// The colour hint of the editor window's header (label markup): faulty fields show red.
inline constexpr const char* kColourHint =
    "Felder mit Fehlern sind <FONT color=\"#FF0000\"><B>rot</B></FONT> hervorgehoben";

// One field check as the window shows it: the slot, whether the slot has a check, and the check's message
// (empty when the text was accepted or the slot has no check).
struct FieldMark
{
    int slot = -1;
    bool checked = false;
    std::string message;
};
// Texts of the editor's fields by slot (Windows-1252).
using SlotTexts = std::array<std::string, kFieldSlotCount>;
// The slots that a change of slot checks, in order: the slot itself, then the seller identification, the own
// VAT identifier and the own tax number, which decide together whether each of them may stay empty.
[[nodiscard]] std::array<int, 4> typedCheckSlots(int slot);

// The road of one open order: load from Kalmora or from files, the form values, generate and save. Owns the
// order document (the process-wide current one), the three settings records and the paths of the order.
// While a session lives, the writer's setup providers return its records; creating one resets the per-order
// process state (current order document, check table, billing references). One session at a time.
class OrderSession
{
public:
    OrderSession();
    ~OrderSession(); // unregisters the providers; deletes Kalmora's order file if it is still there
    OrderSession(const OrderSession&) = delete;
    OrderSession& operator=(const OrderSession&) = delete;

    // The load sequence against the Kalmora instance that started this process: database folder, open order
    // with its billing references, settings records, paths, form values, auto sources. Raises EKMError with
    // "Kalmora nicht erreichbar!", "Die Auftragsdatei ... enthält keinen lesbaren Auftrag von Kalmora.",
    // "Speichern Sie erst in Kalmora den Auftrag", "Speichern Sie vorher den Auftrag in Kalmora.",
    // databaseFolderNameMessage for a database folder whose name Windows-1252 cannot hold, or the error of a
    // host query.
    void loadFromHost();
    // The same without Kalmora: the database folder and an order file (no billing references); the number of
    // leading characters to drop from invoice numbers, which only Kalmora knows, comes from the caller.
    // Raises as loadFromHost, "Der Datenbankordner ... fehlt." for a database folder that does not exist,
    // and "Die Auftragsdatei ... fehlt." / "... ist ein Ordner und keine Datei." for an order path that
    // names no file.
    void loadFromFiles(const std::string& databaseFolder, const std::filesystem::path& orderFile,
                       int invoiceNumberPrefixLength = 0);
    // Re-activation: asks Kalmora (found by this session's database folder) for its open order and reloads
    // when it is this order (the same "LUID" and "ID"); the invoice file name and what else comes from the order
    // follow the reloaded order. Never raises.
    ReloadOutcome reload();

    // Refill ("Erweitert"): asks Kalmora for its open order and, when it is this order, reloads it and applies
    // the auto sources overwriting filled fields. Never raises.
    RefillOutcome refillAutoFields();
    // Why the last refill ended Unreadable (Windows-1252); empty after any other outcome.
    [[nodiscard]] const std::string& lastRefillError() const { return m_refillError; }

    // Generate steps up to the hand-off: stores the form into the records and saves them (the seller's changed
    // fields onto the seller's record as it is on disk now; the writer uses that merged record), runs the
    // writer, writes the invoice file, the records again, "kalmora/source.json", "lesen!.txt" and the temporary
    // "xre.xml". Never raises; the form's attachment list takes what the writer kept. When the order record could not
    // be read at the load, no file of the attachment folder is deleted.
    GenerateOutcome generate();
    // The form into the records (not saved), then the writer, its file written to out; no settings, notes or
    // companion files are written. Refuses at once an out that is a folder, lies below a file, is the order
    // file (or its twin) or lies in the work folder (settings, notes, attachments). Never raises.
    GenerateOutcome generateTo(const std::filesystem::path& out);
    // The invoice the generate step would write now, from the current form, into invoiceText (UTF-8) only:
    // no file is written and the records keep their values. Never raises.
    GenerateOutcome previewInvoice(std::string& invoiceText);
    // Chooses what generate and generateTo write; the invoice file takes the output's extension.
    void setInvoiceOutput(InvoiceOutput output);
    // The customer e-mail settings file for the form's Leitweg-ID (by the cleaned Leitweg-ID, else per order).
    [[nodiscard]] std::filesystem::path customerEMailFile() const;
    // Ends a generate run: the "Zuletzt erzeugt: " line (and "Email senden: " when customerEMailFile is given
    // and its record holds a moment) at the top of the notes, then "note.txt". Raises EKMError when
    // "note.txt" cannot be written.
    void finishGenerate(const std::optional<std::filesystem::path>& customerEMailFile);

    // Keeps what was typed without generating, for a close that nobody can answer: the form into the order
    // record, the seller's changed fields onto the seller's record as it is on disk now (both saved), and the
    // notes into "note.txt" when withNotes is set and they changed. The slots in leaveOut (texts the records
    // cannot hold) keep what was last loaded or saved. Raises EKMError when "note.txt" cannot be written.
    void keepTypedValues(const std::vector<int>& leaveOut, bool withNotes);

    // Copies the form into a fresh record with the delivery data of this order (the copy link).
    void storeFormForCopy(TCustomerSetup& record);
    // Takes a pasted record: its delivery data, the form filled from it but for the attachment list, which stays
    // this order's own, the notes cleared (the paste link).
    void takePastedRecord(const TCustomerSetup& record);
    // The check of one slot's text; a slot without a check is accepted unchecked.
    [[nodiscard]] static FieldMark checkSlot(int slot, const std::string& text);
    // The field check of a typed slot: the own VAT identifier and tax number as typed (texts) go into the
    // seller's record, whose checks read them, then checkSlot for each of typedCheckSlots(slot) with its text.
    [[nodiscard]] std::vector<FieldMark> checkTypedSlot(int slot, const SlotTexts& texts);
    // Saves the auto sources and applies them to the empty fields (a changed source).
    void saveAutoSources();

    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] FormValues& form() { return m_form; }
    [[nodiscard]] TKMJSONObject& order();
    [[nodiscard]] const TSelfSetup& seller() const { return m_seller; }
    [[nodiscard]] const TCustomerSetup& customer() const { return m_customer; }
    // The order record's separate delivery data, which the delivery dialog edits in place.
    [[nodiscard]] TDeliveryEx& delivery() { return m_customer.Delivery; }
    [[nodiscard]] TAutoFillSetup& autoFill() { return m_autoFill; }

    [[nodiscard]] const std::string& databaseFolder() const { return m_database; } // with its folder end
    [[nodiscard]] const std::filesystem::path& orderFile() const { return m_orderFile; }
    [[nodiscard]] const std::filesystem::path& workFolder() const { return m_workFolder; }
    [[nodiscard]] const std::filesystem::path& orderFolder() const { return m_orderFolder; }
    [[nodiscard]] const std::string& attachmentsFolder() const { return m_attachmentsFolder; } // with its end
    [[nodiscard]] const std::filesystem::path& invoiceFile() const { return m_invoiceFile; }
    [[nodiscard]] const std::filesystem::path& notesFile() const { return m_notesFile; }
    // The window caption "XRechnung Datenbank: " + the database folder, the hint label and the file label (label
    // markup).
    [[nodiscard]] std::string caption() const;
    [[nodiscard]] std::string hintLabel() const;
    // The same hint with shownName in place of the order's display name (a window shortens it to fit).
    [[nodiscard]] std::string hintLabel(const std::string& shownName) const;
    [[nodiscard]] std::string hintOrderName() const;
    [[nodiscard]] std::string fileLabel() const;

private:
    std::filesystem::path fetchOpenOrderFile();
    void loadOrderFile(const std::filesystem::path& orderFile, bool withBilling);
    void loadSettingsAndForm();
    void deriveFromOrder();
    void loadNotes();
    // The form into the order's record and, merged onto the seller's record as it is on disk now, into the
    // seller's record; nothing saved.
    void mergeFormIntoRecords();
    // mergeFormIntoRecords, both records saved, the form remembered as stored.
    void storeFormIntoRecords();
    void saveRecords();
    [[nodiscard]] AttachmentTidy attachmentTidy() const;
    GenerateOutcome runWriter(std::string& invoiceText, AttachmentTidy tidy);
    // The output's conversion of the writer's UBL text (nothing for the UBL itself); a refusal in the outcome.
    GenerateOutcome convertOutput(std::string& invoiceText) const;
    [[nodiscard]] std::string outputFileRefusal(const std::filesystem::path& out) const;

    bool m_loaded = false;
    bool m_ownsOrderFile = false; // Kalmora's answer file, deleted with the session
    std::string m_refillError;
    bool m_attachmentListRead = true; // false: the order record could not be read; nothing is tidied away
    FormValues m_form;
    std::array<std::string, kFieldSlotCount> m_storedSlots; // the slots as last loaded or saved
    std::string m_storedNotes;                              // the notes as last loaded or saved
    TSelfSetup m_seller;
    TCustomerSetup m_customer;
    TAutoFillSetup m_autoFill;
    std::string m_database;
    std::filesystem::path m_orderFile;
    std::filesystem::path m_workFolder;
    std::filesystem::path m_orderFolder;
    std::string m_attachmentsFolder;
    std::filesystem::path m_invoiceFile;
    std::filesystem::path m_notesFile;
    InvoiceOutput m_output;
};

// The refusal of a database folder whose name Windows-1252 cannot hold, shown with '?' for those characters.
[[nodiscard]] std::string databaseFolderNameMessage(const std::string& databaseFolder);
// The single-instance name of an order: its "LUID" + "XRECHNUNG"; for an order without "LUID", "ID", its "ID",
// "-", a hash of its database folder and "XRECHNUNG"; the fixed name for an order document that is not valid.
// Backslashes removed.
[[nodiscard]] std::string InstanceName(const TKMJSONObject& order, const std::string& databaseFolder = {});
// Start-up's probe: asks the Kalmora instance that started this process for its open order and returns the
// instance name; the fixed name when anything fails. Deletes the answered order file.
[[nodiscard]] std::string probeInstanceName();
