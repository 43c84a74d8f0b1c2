/*
 * Pulls the electronic invoice XML out of a hybrid PDF. The input is checked for size and for a
 * PDF header, then qpdf parses it from memory, and encrypted or password-protected files are
 * refused. invoiceFiles collects embedded files that carry one of the three invoice names, putting
 * those from the catalog's /AF array ahead of those from the name tree. decodedInvoice decodes the
 * first candidate under kHybridMaxInvoiceSize, and when there are several candidates a notice
 * lists them all. Every failure reaches the caller as an EKMError with a German message.
 */
#include "hybrid/hybrid_extract.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"

namespace {

// These are lower case because isInvoiceName compares a lower-cased copy, so "Factur-X.XML"
// matches as well.
constexpr std::string_view kInvoiceNames[] = {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"};

std::string megabytes(std::uintmax_t bytes)
{
    // Integer division rounds down, so 1.5 MiB shows as "1 MB".
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

bool isInvoiceName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(kInvoiceNames), std::end(kInvoiceNames), name) != std::end(kInvoiceNames);
}

// Collects a stream's decoded bytes up to a limit and stops the decoding beyond it, so that a small stream
// that inflates to gigabytes (a zip bomb) costs no more memory than the limit.
class LimitedBuffer : public Pipeline
{
public:
    // Passing nullptr as the next pipeline makes this the end of the chain; the decoded bytes go
    // into the caller's string.
    LimitedBuffer(std::string& out, std::uintmax_t limit)
        : Pipeline("limited buffer", nullptr), m_out(out), m_limit(limit)
    {
    }

    void write(unsigned char const* data, size_t len) override
    {
        // The limit is checked before appending, so the string never exceeds it. For example, with
        // a limit of 10, 8 bytes held and 3 arriving, it throws and keeps the 8. The flag outlives
        // the exception that decodedInvoice catches, so an oversized stream can be told apart from
        // a damaged one.
        if (m_out.size() + len > m_limit) {
            m_exceeded = true;
            throw std::length_error("embedded file above the limit");
        }
        m_out.append(reinterpret_cast<const char*>(data), len);
    }

    void finish() override {}

    [[nodiscard]] bool exceeded() const { return m_exceeded; }

private:
    std::string& m_out;
    std::uintmax_t m_limit;
    bool m_exceeded = false;
};

struct Candidate
{
    std::string name;
    QPDFObjectHandle fileSpec;
    // fromAf decides which reason the notice gives for the file it shows.
    bool fromAf = false;
};

std::string fileNameOf(QPDFObjectHandle fileSpec, const std::string& fallback)
{
    // A value that is not a dictionary, or a spec without a file name, takes the fallback: the
    // name-tree key, or "" for /AF entries.
    if (!fileSpec.isDictionary())
        return fallback;
    QPDFFileSpecObjectHelper helper(fileSpec);
    const std::string name = helper.getFilename();
    return name.empty() ? fallback : name;
}

std::string decodedInvoice(const Candidate& candidate)
{
    const std::string shown = "Die Rechnungsdatei " + toCp1252FromUtf8(candidate.name) + " im PDF";
    QPDFFileSpecObjectHelper helper(candidate.fileSpec);
    QPDFObjectHandle stream = helper.getEmbeddedFileStream();
    if (!stream.isStream())
        throw EKMError(shown + " hat keinen Inhalt (kein eingebetteter Datenstrom).");
    // The declared sizes refuse an oversized file before anything is decoded.
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle params = dict.getKey("/Params");
    // Both /Length and /Params /Size are checked. Missing, non-integer or non-positive values pass
    // here, and the streaming limit below still applies to them.
    for (QPDFObjectHandle declared :
         {dict.getKey("/Length"), params.isDictionary() ? params.getKey("/Size") : QPDFObjectHandle::newNull()})
        if (declared.isInteger() && declared.getIntValue() > 0 &&
            static_cast<std::uintmax_t>(declared.getIntValue()) > kHybridMaxInvoiceSize)
            throw EKMError(shown +
                           " ist gr\xf6\xdf"
                           "er als die Grenze von " +
                           megabytes(kHybridMaxInvoiceSize) + " und wird nicht gelesen.");
    std::string bytes;
    LimitedBuffer buffer(bytes, kHybridMaxInvoiceSize);
    bool decoded = false;
    try {
        // qpdf_dl_all has every filter of the stream applied, so the limit counts decoded bytes,
        // not stored ones.
        decoded = stream.pipeStreamData(&buffer, 0, qpdf_dl_all, true, true);
    } catch (const std::exception&) {
        decoded = false;
    }
    // This is checked before decoded, because the limit's exception also makes pipeStreamData
    // fail, and the size message is the more precise one.
    if (buffer.exceeded())
        throw EKMError(shown +
                       " ist entpackt gr\xf6\xdf"
                       "er als die Grenze von " +
                       megabytes(kHybridMaxInvoiceSize) + " und wird nicht gelesen.");
    if (!decoded)
        throw EKMError(shown + " ist besch\xe4"
                               "digt und kann nicht entpackt werden.");
    return bytes;
}

// The invoice files of the catalog's /AF array first, then those of the name tree not named there; and the names
// of every other embedded file, for the message when there is no invoice.
std::vector<Candidate> invoiceFiles(QPDF& pdf, std::vector<std::string>& others)
{
    std::vector<Candidate> found;
    // Holds the object numbers of the /AF specs, so a spec reached again through the name tree is
    // not listed twice.
    std::vector<QPDFObjGen> seen;
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle af = root.getKey("/AF");
    if (af.isArray()) {
        for (int i = 0; i < af.getArrayNItems(); ++i) {
            QPDFObjectHandle spec = af.getArrayItem(i);
            if (!spec.isDictionary())
                continue;
            const std::string name = fileNameOf(spec, {});
            seen.push_back(spec.getObjGen());
            if (isInvoiceName(name))
                found.push_back({name, spec, true});
            else if (!name.empty())
                others.push_back(name);
        }
    }
    QPDFEmbeddedFileDocumentHelper tree(pdf);
    if (tree.hasEmbeddedFiles()) {
        for (const auto& [key, helper] : tree.getEmbeddedFiles()) {
            QPDFObjectHandle spec = helper->getObjectHandle();
            // Only indirect specs are compared, since a direct object has no object number of its
            // own to match.
            if (spec.isIndirect() && std::find(seen.begin(), seen.end(), spec.getObjGen()) != seen.end())
                continue;
            const std::string name = fileNameOf(spec, key);
            if (isInvoiceName(name))
                found.push_back({name, spec, false});
            else if (std::find(others.begin(), others.end(), name) == others.end())
                others.push_back(name);
        }
    }
    return found;
}

} // namespace

bool looksLikePdf(std::string_view bytes)
{
    // Readers accept the header within the first kilobyte.
    return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

HybridInvoice extractHybridInvoice(std::string_view bytes)
{
    // The size limit is checked before qpdf touches the bytes.
    if (bytes.size() > kHybridMaxPdfSize)
        throw EKMError("Das PDF ist mit " + megabytes(bytes.size()) +
                       " gr\xf6\xdf"
                       "er als die Grenze von " +
                       megabytes(kHybridMaxPdfSize) + " und wird nicht gelesen.");
    if (!looksLikePdf(bytes))
        throw EKMError("Die Datei ist kein PDF-Dokument.");
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    std::vector<Candidate> found;
    std::vector<std::string> others;
    try {
        // The name passed here is only a label for qpdf's messages about this in-memory buffer.
        pdf.processMemoryFile("rechnung.pdf", bytes.data(), bytes.size());
        if (pdf.isEncrypted())
            throw EKMError("Das PDF ist verschl\xfcsselt. Eine ZUGFeRD- oder Factur-X-Rechnung (PDF/A-3) ist nie "
                           "verschl\xfcsselt; ihre Rechnungsdaten werden nicht gelesen.");
        found = invoiceFiles(pdf, others);
        if (found.empty()) {
            std::string list;
            for (const auto& name : others)
                list += (list.empty() ? "" : ", ") + toCp1252FromUtf8(name);
            throw EKMError("Das PDF enth\xe4lt keine elektronische Rechnung (keine eingebettete Datei factur-x.xml, "
                           "xrechnung.xml oder zugferd-invoice.xml)" +
                           (list.empty() ? std::string(".") : "; eingebettet ist nur: " + list + "."));
        }
        HybridInvoice result;
        // Whenever /AF named any invoice file, the first candidate is an /AF entry, because
        // invoiceFiles lists those first.
        result.fileName = found.front().name;
        result.xml = decodedInvoice(found.front());
        if (found.size() > 1) {
            std::string names;
            for (const auto& candidate : found)
                names += (names.empty() ? "" : ", ") + toCp1252FromUtf8(candidate.name);
            result.notice = "Das PDF enth\xe4lt " + std::to_string(found.size()) + " Rechnungsdateien (" + names +
                            "); gezeigt wird " + toCp1252FromUtf8(found.front().name) +
                            (found.front().fromAf ? ", die der Katalog des PDF (/AF) als Rechnung nennt."
                                                  : ", die erste im Verzeichnis der eingebetteten Dateien.");
        }
        return result;
    } catch (const QPDFExc& error) {
        // qpdf_e_password marks a PDF that cannot be opened without a password; any other qpdf
        // error is reported as damage.
        if (error.getErrorCode() == qpdf_e_password)
            throw EKMError("Das PDF ist verschl\xfcsselt (kennwortgesch\xfctzt) und wird nicht gelesen.");
        throw EKMError("Das PDF ist besch\xe4"
                       "digt und kann nicht gelesen werden.");
    } catch (const EKMError&) {
        // EKMErrors thrown above, for encryption, no invoice, size or decoding, pass through
        // unchanged instead of reaching the general handler below.
        throw;
    } catch (const std::exception&) {
        throw EKMError("Das PDF ist besch\xe4"
                       "digt und kann nicht gelesen werden.");
    }
}

HybridInvoice extractHybridInvoiceFile(const std::filesystem::path& file)
{
    std::error_code error;
    // The size is read first, so an oversized file is refused before buffer space is allocated and
    // its bytes are read.
    const auto size = std::filesystem::file_size(file, error);
    const std::string name = cp1252FromPath(file);
    if (error)
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    if (size > kHybridMaxPdfSize)
        throw EKMError("Das PDF " + name + " ist mit " + megabytes(size) +
                       " gr\xf6\xdf"
                       "er als die Grenze von " +
                       megabytes(kHybridMaxPdfSize) + " und wird nicht gelesen.");
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A read that delivers fewer bytes than file_size reported fails the stream, so a file that
    // shrank in the meantime is reported as unreadable.
    if (!stream || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    return extractHybridInvoice(bytes);
}
