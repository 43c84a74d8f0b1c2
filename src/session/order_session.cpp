#include "session/order_session.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "billing/billing_query.h"
#include "common/application_title.h"
#include "common/cp1252_literal.h"
#include "common/date_value.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/local_clock.h"
#include "common/temp_folder.h"
#include "common/text_lines.h"
#include "hostlink/host_commands.h"
#include "model/json_file.h"
#include "model/setup_paths.h"
#include "platform/instance_names.h"
#include "rules/check_table.h"
#include "rules/field_validators.h"
#include "session/answered_file.h"
#include "session/link_anchors.h"
#include "session/notes_lines.h"
#include "writer/attachment_folder.h"
#include "writer/attachments_block.h"
#include "writer/billing_block.h"
#include "writer/create_xrechnung.h"
#include "writer/header_block.h"
#include "writer/invoice_number.h"
#include "writer/per_order_state.h"
#include "writer/tax_totals.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFixedInstanceName = "F5765BA7-BE6E-4B20-83FB-5A11EB8404CA";

bool g_sessionAlive = false;

std::string readMeText(const std::string& invoiceFileName)
{
    return "\r\nDie Datei " + invoiceFileName +
           " enthält die XRechnung.\r\n"
           "Übermitteln Sie diese Datei dem Auftraggeber.\r\n"
           "\r\n"
           "Beachten Sie, das diese Daten unter die gesetzliche Aufbewahrungsfrist fallen.\r\n"_cp1252;
}

void saveOrFail(const fs::path& path, const std::string& bytes)
{
    if (!saveFileBytes(path, bytes))
        throw EKMError("Die Datei " + cp1252FromPath(path) + " kann nicht geschrieben werden.");
}

std::string unreadableOrderMessage(const fs::path& orderFile)
{
    return "Die Auftragsdatei " + cp1252FromPath(orderFile) + " enthält keinen lesbaren Auftrag von Kalmora."_cp1252;
}

// A path that names no file says so; what a file holds is judged by the load.
void checkOrderFilePresent(const fs::path& orderFile)
{
    std::error_code error;
    const fs::file_status status = fs::status(orderFile, error);
    if (fs::is_directory(status))
        throw EKMError("Die Auftragsdatei " + cp1252FromPath(orderFile) + " ist ein Ordner und keine Datei.");
    if (!fs::exists(status))
        throw EKMError("Die Auftragsdatei " + cp1252FromPath(orderFile) + " fehlt.");
}

// A folder name with characters that Windows-1252 cannot hold reaches the core with '?' in their place
// (a character no Windows file name has), and names another folder that does not exist.
void checkDatabaseFolderName(const std::string& databaseFolder)
{
    std::error_code error;
    if (databaseFolder.find('?') != std::string::npos && !fs::is_directory(pathFromCp1252(databaseFolder), error))
        throw EKMError(databaseFolderNameMessage(databaseFolder));
}

// The order checks of the load, after the document was read.
void checkLoadedOrder(const TKMJSONObject& order, const fs::path& orderFile)
{
    if (!order.IsValid())
        throw EKMError(unreadableOrderMessage(orderFile));
    if ((*order.Order())["ID"].asInteger() <= 0)
        throw EKMError("Speichern Sie erst in Kalmora den Auftrag");
    if ((*order.Order())["PrintUID"].asText() == "-1")
        throw EKMError("Speichern Sie vorher den Auftrag in Kalmora.");
}

// The lines of a text file as the notes field holds them: joined by CR LF, without a last line end.
std::string notesFromFile(const std::string& bytes)
{
    return joinLinesCrLf(splitLines(bytes));
}

// The billing references that the last load prepared, kept while a re-activation looks at another order.
struct BillingState
{
    std::vector<BillingRow> rows = billingTable();
    std::string prefixLength = InvoiceNumberPrefixLength();
    void restore() const
    {
        billingTable() = rows;
        InvoiceNumberPrefixLength() = prefixLength;
    }
};

// The accepted files directly in the attachment folder, by name.
std::vector<std::string> attachmentFolderFiles(const std::string& attachmentsFolder)
{
    std::vector<std::string> names;
    for (const TFolderEntry& entry : listAttachmentFolder(attachmentsFolder)) {
        if (entry.regular && IsAcceptedFile(entry.name))
            names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether two order documents are the same order of Kalmora: the same "LUID" and the same "ID". Orders of
// older databases have no "LUID"; the "ID" keeps them apart.
bool sameOrder(const TKMJSONObject& a, const TKMJSONObject& b)
{
    TJSONValue& first = *a.Order();
    TJSONValue& second = *b.Order();
    return first["LUID"].asText() == second["LUID"].asText() && first["ID"].asText() == second["ID"].asText();
}

// The path with every link and "." or ".." of its existing part resolved; the path itself when that fails.
fs::path resolvedPath(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : resolved;
}

// Whether both paths name the same file: the same place, or (hard links) the same file of the file system.
bool sameFile(const fs::path& a, const fs::path& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    return resolvedPath(a) == resolvedPath(b);
}

bool isInsideFolder(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    // Element by element; a trailing separator adds an empty last element, which names nothing.
    const auto elements = [](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const fs::path& part : p)
            if (!part.empty())
                parts.push_back(part);
        return parts;
    };
    const std::vector<fs::path> inner = elements(resolvedPath(path));
    const std::vector<fs::path> outer = elements(resolvedPath(folder));
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

} // namespace

OrderSession::OrderSession()
{
    if (g_sessionAlive)
        throw std::logic_error("OrderSession: only one session at a time");
    g_sessionAlive = true;
    resetPerOrderState();
    registerSetupProviders([this] { return &m_seller; }, [this] { return &m_customer; });
}

OrderSession::~OrderSession()
{
    registerSetupProviders({}, {});
    if (m_ownsOrderFile)
        deleteAnsweredFile(m_orderFile, false);
    resetPerOrderState();
    g_sessionAlive = false;
}

TKMJSONObject& OrderSession::order()
{
    return currentOrderDocument();
}

void OrderSession::loadFromHost()
{
    (void)FindHostByParentProcess();
    const std::string database = HostRequest("DBPATH");
    if (database.empty())
        throw EKMError("Kalmora nicht erreichbar!");
    checkDatabaseFolderName(database);
    m_database = withFolderEnd(database);

    const std::string answer = HostRequest("GETJSON");
    if (answer.empty())
        throw EKMError("Kalmora hat keinen Auftrag übergeben. Öffnen Sie den Auftrag in Kalmora und versuchen Sie es "
                       "erneut."_cp1252);
    m_orderFile = pathFromCp1252(answer);
    m_ownsOrderFile = true;
    checkOrderFilePresent(m_orderFile);
    try {
        prepareBillingReferences(order(), m_orderFile, m_database);
    } catch (const EKMError& error) {
        // A document that is no order at all gets the editor's own message; query errors pass unchanged.
        if (!order().IsValid() && std::string_view(error.what()) != kOrderFileTooLargeText)
            throw EKMError(unreadableOrderMessage(m_orderFile));
        throw;
    }
    checkLoadedOrder(order(), m_orderFile);
    loadSettingsAndForm();
}

void OrderSession::loadFromFiles(const std::string& databaseFolder, const fs::path& orderFile,
                                 int invoiceNumberPrefixLength)
{
    checkDatabaseFolderName(databaseFolder);
    std::error_code error;
    if (!fs::is_directory(pathFromCp1252(databaseFolder), error))
        throw EKMError("Der Datenbankordner " + databaseFolder + " fehlt.");
    m_database = withFolderEnd(databaseFolder);
    m_orderFile = orderFile;
    m_ownsOrderFile = false;
    billingTable().clear();
    InvoiceNumberPrefixLength() = invoiceNumberPrefixLength > 0 ? std::to_string(invoiceNumberPrefixLength) : "";
    checkOrderFilePresent(orderFile);
    try {
        order().Load(orderFile, true);
    } catch (const EJSONError& error) {
        // An order file without "Order" or "Adress" is as unusable as one that is no JSON at all; one too
        // large to be read says so.
        if (std::string_view(error.what()) == kOrderFileTooLargeText)
            throw;
    }
    checkLoadedOrder(order(), orderFile);
    loadSettingsAndForm();
}

void OrderSession::loadSettingsAndForm()
{
    const std::string orderId = (*order().Order())["ID"].asText();
    m_seller.Load(SetupPaths::selfSetup(m_database));
    m_workFolder = SetupPaths::filesFolder(m_database);
    m_orderFolder = SetupPaths::orderFolder(m_database, orderId);
    m_attachmentsFolder = withFolderEnd(cp1252FromPath(m_orderFolder / "attachments"));
    m_notesFile = m_orderFolder / "setup" / "note.txt";
    m_customer.Load(SetupPaths::customerSetup(m_database, orderId));
    try {
        m_autoFill.Load(SetupPaths::autoFill(m_database));
    } catch (const std::exception&) {
        // A damaged "auto.json" (a root that is no object) means no sources; the next choice writes it anew.
        m_autoFill = TAutoFillSetup();
    }

    m_form = FormValues{};
    fillFormFromRecord(m_customer, order(), m_form);
    // An order record that is there but cannot be read says nothing about the attachments: the folder's own
    // files are shown, and no generate run of this window deletes a file of the folder.
    m_attachmentListRead = !m_customer.loadFailed();
    if (!m_attachmentListRead)
        m_form.attachments = attachmentFolderFiles(m_attachmentsFolder);
    loadNotes();
    fillFormFromSeller(m_seller, m_form);
    applyAutoSources(m_autoFill, order(), m_form);
    deriveFromOrder();
    m_storedSlots = m_form.slots;
    m_loaded = true;
}

void OrderSession::deriveFromOrder()
{
    // The file name carries the print name, number and address; Kalmora may have changed them since the last
    // load (a renumbered order), and the folder stays the order's own by its "ID".
    m_invoiceFile = m_orderFolder / pathFromCp1252(invoiceFileName(order()));
    m_invoiceFile.replace_extension(m_output.extension);
    m_form.taxExemptionEnabled = taxExemptionApplies(order());
}

void OrderSession::loadNotes()
{
    const std::optional<std::string> bytes = readFileBytes(m_notesFile);
    m_form.notes = bytes ? notesFromFile(*bytes) : std::string();
    m_storedNotes = m_form.notes;
}

ReloadOutcome OrderSession::reload()
{
    if (!m_loaded)
        return ReloadOutcome::Failed;
    const BillingState kept;
    fs::path answered;
    ReloadOutcome outcome = ReloadOutcome::Failed;
    try {
        answered = fetchOpenOrderFile();
        if (!answered.empty()) {
            TKMJSONObject opened;
            prepareBillingReferences(opened, answered, m_database);
            if (!opened.IsValid() || !sameOrder(opened, order())) {
                outcome = ReloadOutcome::OtherOrder;
            } else {
                order().Load(answered, true);
                applyAutoSources(m_autoFill, order(), m_form);
                deriveFromOrder();
                outcome = ReloadOutcome::SameOrderReloaded;
            }
        }
    } catch (const std::exception&) {
        outcome = ReloadOutcome::Failed;
    }
    // The billing references belong to this window's order; another order's must not reach its next file.
    if (outcome != ReloadOutcome::SameOrderReloaded)
        kept.restore();
    if (!answered.empty())
        deleteAnsweredFile(answered, true);
    return outcome;
}

fs::path OrderSession::fetchOpenOrderFile()
{
    (void)FindHostByDatabasePath(m_database);
    const std::string answer = HostRequest("GETJSON");
    return answer.empty() ? fs::path() : pathFromCp1252(answer);
}

RefillOutcome OrderSession::refillAutoFields()
{
    if (!m_loaded)
        return RefillOutcome::Failed;
    m_refillError.clear();
    fs::path answered;
    RefillOutcome outcome = RefillOutcome::Failed;
    try {
        answered = fetchOpenOrderFile();
        // No answer: Kalmora is gone, which is no other order.
        if (answered.empty())
            return RefillOutcome::Failed;
        TKMJSONObject opened;
        try {
            opened.Load(answered, true);
        } catch (const EJSONError&) {
            // Not an order document: Kalmora shows no order that could be this one.
        }
        if (!opened.IsValid() || !sameOrder(opened, order())) {
            outcome = RefillOutcome::OtherOrder;
        } else {
            // Everything the window takes from the order is read from the answer first: an order it cannot use
            // leaves the window's order and fields as they were.
            FormValues refilled = m_form;
            m_autoFill.OverwriteFilled = true;
            try {
                applyAutoSources(m_autoFill, opened, refilled);
            } catch (...) {
                m_autoFill.OverwriteFilled = false;
                throw;
            }
            m_autoFill.OverwriteFilled = false;
            (void)invoiceFileName(opened);
            order().Load(answered, true);
            deriveFromOrder();
            m_form = std::move(refilled);
            outcome = RefillOutcome::Refilled;
        }
    } catch (const std::exception& error) {
        // Kalmora answered: what failed is reading or applying its order, which the user is told.
        outcome = answered.empty() ? RefillOutcome::Failed : RefillOutcome::Unreadable;
        if (!answered.empty())
            m_refillError = error.what();
    }
    if (!answered.empty())
        deleteAnsweredFile(answered, true);
    return outcome;
}

void OrderSession::mergeFormIntoRecords()
{
    storeFormIntoRecord(m_form, m_customer);
    // The seller's record is shared by every order of the database: another window may have saved it since this
    // one loaded it. Only what was changed here goes onto the record as it is now.
    m_seller.Load(SetupPaths::selfSetup(m_database));
    if (m_seller.loadFailed())
        storeFormIntoSeller(m_form, m_seller);
    else
        mergeFormIntoSeller(m_form, m_storedSlots, m_seller);
}

void OrderSession::storeFormIntoRecords()
{
    mergeFormIntoRecords();
    saveRecords();
    m_storedSlots = m_form.slots;
}

void OrderSession::saveRecords()
{
    const std::string orderId = (*order().Order())["ID"].asText();
    m_seller.Save(SetupPaths::selfSetup(m_database));
    m_customer.Save(SetupPaths::customerSetup(m_database, orderId));
}

AttachmentTidy OrderSession::attachmentTidy() const
{
    // A list that could not be read is not an empty list: the folder is never tidied on it.
    return m_attachmentListRead ? AttachmentTidy::DeleteUnlisted : AttachmentTidy::KeepUnlisted;
}

GenerateOutcome OrderSession::runWriter(std::string& invoiceText, AttachmentTidy tidy)
{
    GenerateOutcome outcome;
    try {
        XmlLines lines;
        CreateXRechnung(order(), m_seller, m_customer, lines, m_attachmentsFolder, tidy);
        invoiceText = lines.takeText();
        outcome.ok = true;
    } catch (const EXMLException& error) {
        outcome.slot = error.FieldSlot();
        outcome.message = error.what();
    } catch (const std::exception& error) {
        outcome.message = error.what();
    }
    return outcome;
}

GenerateOutcome OrderSession::convertOutput(std::string& invoiceText) const
{
    GenerateOutcome outcome;
    try {
        if (m_output.convert)
            invoiceText = m_output.convert(invoiceText);
        outcome.ok = true;
    } catch (const std::exception& error) {
        outcome.message = error.what();
    }
    return outcome;
}

void OrderSession::setInvoiceOutput(InvoiceOutput output)
{
    m_output = std::move(output);
    if (!m_invoiceFile.empty())
        m_invoiceFile.replace_extension(m_output.extension);
}

GenerateOutcome OrderSession::generate()
{
    if (!m_loaded)
        return {};
    GenerateOutcome outcome;
    try {
        storeFormIntoRecords();

        std::string invoiceText;
        outcome = runWriter(invoiceText, attachmentTidy());
        if (!outcome.ok)
            return outcome;
        outcome = convertOutput(invoiceText);
        if (!outcome.ok)
            return outcome;

        deleteFileRetry(m_invoiceFile, false);
        saveOrFail(m_invoiceFile, invoiceText);
        saveRecords();
        m_form.attachments = splitAttachmentList(m_customer.Attachments);
        const fs::path source = m_orderFolder / "kalmora" / "source.json";
        if (saveJSONFile(source, order().Document(), true))
            (void)copyFileRetry(source, backupPathOf(source));
        saveOrFail(m_orderFolder / "lesen!.txt", readMeText(cp1252FromPath(m_invoiceFile.filename())));
        try {
            (void)copyFileRetry(m_invoiceFile, programTempFolder() / "XRE" / ("xre" + m_output.extension));
        } catch (const std::exception&) {
            // The temporary copy is a convenience; an unusable temporary folder does not fail the run.
        }
        outcome.invoiceFile = m_invoiceFile;
    } catch (const EXMLException& error) {
        outcome = GenerateOutcome{false, {}, error.FieldSlot(), error.what()};
    } catch (const std::exception& error) {
        outcome = GenerateOutcome{false, {}, -1, error.what()};
    }
    return outcome;
}

std::string OrderSession::outputFileRefusal(const fs::path& out) const
{
    const std::string shown = cp1252FromPath(out);
    std::error_code error;
    if (fs::is_directory(out, error))
        return "Die Ausgabedatei " + shown + " ist ein Ordner. Geben Sie einen Dateinamen an.";
    // The nearest folder that exists must be a folder, or the file could never be written.
    const fs::path absolute = fs::absolute(out, error);
    for (fs::path folder = absolute.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const fs::file_status status = fs::status(folder, error);
        if (fs::exists(status)) {
            if (!fs::is_directory(status))
                return "Die Ausgabedatei " + shown + " kann nicht angelegt werden: " + cp1252FromPath(folder) +
                       " ist kein Ordner.";
            break;
        }
        if (folder == folder.parent_path())
            break;
    }
    if (sameFile(out, m_orderFile) || sameFile(out, backupPathOf(m_orderFile)))
        return "Die Ausgabedatei " + shown +
               " ist die Auftragsdatei. Geben Sie eine andere Datei an, sonst ginge der Auftrag verloren.";
    if (isInsideFolder(out, m_workFolder))
        return "Die Ausgabedatei " + shown + " liegt im Ordner " + cp1252FromPath(m_workFolder) +
               ", der die Einstellungen, Notizen und Anhänge hält. Geben Sie eine Datei außerhalb dieses "
               "Ordners an."_cp1252;
    return {};
}

GenerateOutcome OrderSession::generateTo(const fs::path& out)
{
    if (!m_loaded)
        return {};
    if (std::string refusal = outputFileRefusal(out); !refusal.empty())
        return GenerateOutcome{false, {}, -1, std::move(refusal)};
    mergeFormIntoRecords();
    std::string invoiceText;
    GenerateOutcome outcome = runWriter(invoiceText, attachmentTidy());
    if (!outcome.ok)
        return outcome;
    outcome = convertOutput(invoiceText);
    if (!outcome.ok)
        return outcome;
    if (!saveFileBytes(out, invoiceText))
        return GenerateOutcome{false, {}, -1, "Die Datei " + cp1252FromPath(out) + " kann nicht geschrieben werden."};
    outcome.invoiceFile = out;
    return outcome;
}

GenerateOutcome OrderSession::previewInvoice(std::string& invoiceText)
{
    if (!m_loaded)
        return {};
    // The writer and its checks (through the setup providers) read the session's records: the form goes into
    // them for this one run, and their values come back afterwards. A preview writes and deletes nothing: the
    // attachment folder keeps the files its list does not name.
    const TSelfSetup seller = m_seller;
    const TCustomerSetup customer = m_customer;
    GenerateOutcome outcome;
    try {
        mergeFormIntoRecords();
        outcome = runWriter(invoiceText, AttachmentTidy::KeepUnlisted);
    } catch (const std::exception& error) {
        outcome = GenerateOutcome{false, {}, -1, error.what()};
    }
    m_seller = seller;
    m_customer = customer;
    return outcome;
}

fs::path OrderSession::customerEMailFile() const
{
    const std::string orderId = m_loaded ? (*currentOrderDocument().Order())["ID"].asText() : std::string();
    return SetupPaths::customerEMail(m_database, orderId, cleanedBuyerReference(m_form.slots[kSlotBuyerReference]));
}

void OrderSession::finishGenerate(const std::optional<fs::path>& customerEMailFile)
{
    std::string notes = withLineOnTop(notesLine("Zuletzt erzeugt: ", nowLocal()), m_form.notes);
    if (customerEMailFile) {
        TCustomerEMailSetup mail;
        mail.Load(*customerEMailFile);
        if (mail.LastDateTime != 0)
            notes = withLineOnTop(notesLine("Email senden: ", mail.LastDateTime), notes);
    }
    m_form.notes = notes;
    saveOrFail(m_notesFile, notes + "\r\n");
    m_storedNotes = notes;
}

void OrderSession::keepTypedValues(const std::vector<int>& leaveOut, bool withNotes)
{
    if (!m_loaded)
        return;
    for (const int slot : leaveOut) {
        if (slot >= 0 && slot < static_cast<int>(kFieldSlotCount))
            m_form.slots[static_cast<std::size_t>(slot)] = m_storedSlots[static_cast<std::size_t>(slot)];
    }
    storeFormIntoRecords();
    if (withNotes && m_form.notes != m_storedNotes) {
        saveOrFail(m_notesFile, m_form.notes + "\r\n");
        m_storedNotes = m_form.notes;
    }
}

void OrderSession::storeFormForCopy(TCustomerSetup& record)
{
    record.Delivery = m_customer.Delivery;
    storeFormIntoRecord(m_form, record);
}

void OrderSession::takePastedRecord(const TCustomerSetup& record)
{
    m_customer.Delivery = record.Delivery;
    // The attachments belong to this order: the pasted names are another order's files, which this order's
    // folder does not hold, and taking them would make the next generate delete this order's own files.
    std::vector<std::string> ownAttachments = std::move(m_form.attachments);
    fillFormFromRecord(record, order(), m_form);
    m_form.attachments = std::move(ownAttachments);
    m_form.notes.clear();
}

void OrderSession::saveAutoSources()
{
    if (!m_loaded)
        return;
    m_autoFill.Save(SetupPaths::autoFill(m_database));
    applyAutoSources(m_autoFill, order(), m_form);
}

std::string OrderSession::caption() const
{
    return m_loaded ? std::string(kApplicationTitle) + " Datenbank: " + m_database : std::string(kApplicationTitle);
}

std::string OrderSession::hintLabel() const
{
    return hintLabel(hintOrderName());
}

std::string OrderSession::hintLabel(const std::string& shownName) const
{
    return " <b>" + shownName + " </b>| " + kColourHint;
}

std::string OrderSession::hintOrderName() const
{
    return currentOrderDocument().DisplayText();
}

std::string OrderSession::fileLabel() const
{
    return std::string("Die XRechnung liegt <b>nach</b> Erzeugen hier: <A href=\"") + kAnchorOpen + "\">" +
           withFolderEnd(cp1252FromPath(m_invoiceFile.parent_path())) + "</A> , und in der Zwischenablage. <A href=\"" +
           kAnchorClipboardHints + "\">Hinweise</A>";
}

std::string databaseFolderNameMessage(const std::string& databaseFolder)
{
    return "Der Datenbankordner " + databaseFolder +
           " kann nicht benutzt werden: sein Name enthält Zeichen außerhalb von Windows-1252 (hier als ? gezeigt). "
           "Benennen Sie den Ordner um."_cp1252;
}

std::string InstanceName(const TKMJSONObject& order, const std::string& databaseFolder)
{
    std::string name = kFixedInstanceName;
    if (order.IsValid()) {
        const std::string luid = (*order.Order())["LUID"].asText();
        // Without a "LUID" every order would share one name, and a start for another order would make the
        // running editor load it into its own folder. The "ID" is unique within a database; the database
        // folder enters as a hash, which keeps the name short enough for a mutex name.
        name = !luid.empty() ? luid + "XRECHNUNG"
                             : "ID" + (*order.Order())["ID"].asText() + "-" +
                                   instanceNameHashText(withFolderEnd(databaseFolder)) + "XRECHNUNG";
    }
    std::erase(name, '\\');
    return name;
}

std::string probeInstanceName()
{
    TKMJSONObject order;
    std::string database;
    try {
        (void)FindHostByParentProcess();
        const std::string answer = HostRequest("GETJSON");
        if (!answer.empty()) {
            const fs::path answered = pathFromCp1252(answer);
            try {
                order.Load(answered, true);
            } catch (const std::exception&) {
                // A broken order gives the fixed name, as no order does.
            }
            deleteAnsweredFile(answered, true);
        }
        // Only an order without "LUID" is named by its database as well.
        if (order.IsValid() && (*order.Order())["LUID"].asText().empty())
            database = HostRequest("DBPATH");
    } catch (const std::exception&) {
        // Without Kalmora all starts share the fixed name.
    }
    return InstanceName(order, database);
}

std::array<int, 4> typedCheckSlots(int slot)
{
    return {slot, kSlotSellerIdentification, kSlotOwnVatId, kSlotOwnTaxNumber};
}

FieldMark OrderSession::checkSlot(int slot, const std::string& text)
{
    FieldMark mark;
    mark.slot = slot;
    if (slot < 0 || slot >= static_cast<int>(kFieldSlotCount))
        return mark;
    std::string cleaned;
    CheckField(text, slot, nullptr, cleaned, [&mark](int, const std::string& message, TFieldControl) {
        mark.checked = true;
        mark.message = message;
    });
    return mark;
}

std::vector<FieldMark> OrderSession::checkTypedSlot(int slot, const SlotTexts& texts)
{
    m_seller.AdressCompanyID = texts[kSlotOwnVatId];
    m_seller.AdressCompanyIDTax = texts[kSlotOwnTaxNumber];
    std::vector<FieldMark> marks;
    for (const int checked : typedCheckSlots(slot))
        if (checked >= 0 && checked < static_cast<int>(kFieldSlotCount))
            marks.push_back(checkSlot(checked, texts[static_cast<std::size_t>(checked)]));
    return marks;
}
