/*
 * Builds the table of 30 auto sources once and derives the source menu, its clicks and the help
 * texts from it. Menu state and clicks both read that shared table and index
 * TAutoFillSetup::Sources by auto field index. A menu item's tag is its position in the table plus
 * one. The bubble slide and the refill question depend only on their numbers.
 */
#include "session/auto_sources.h"

#include <array>
#include <cmath>

#include "common/cp1252_literal.h"
#include "common/encoding.h"

namespace {

// The fields a source of the order may fill (0-6 and 10), and those of an address source (7, 8, 9).
constexpr unsigned kOrderFields = 0x47Fu;
constexpr unsigned kAddressFields = 0x380u;

// Tags follow the push order (1-10, 11-20, 21-30), so the source with tag n sits at position n -
// 1, which chooseAutoSource relies on.
std::vector<TAutoSourceField> makeSources()
{
    std::vector<TAutoSourceField> sources;
    for (int i = 1; i <= 10; ++i)
        sources.push_back({i, "Info" + std::to_string(i), "Auftrag Info" + std::to_string(i), kOrderFields});
    for (int i = 1; i <= 10; ++i)
        sources.push_back({10 + i, "R" + std::to_string(i), "Adresse rechts " + std::to_string(i), kAddressFields});
    for (int i = 1; i <= 10; ++i)
        sources.push_back({20 + i, "L" + std::to_string(i), "Adresse links " + std::to_string(i), kAddressFields});
    return sources;
}

// Indexed by auto field index, so the entries must stay in the order of the fields.
const std::array<const char*, kAutoFieldCount> kHelpTexts = {
    "BT-29(SellerIdenfication) Kennung: Geben Sie hier Ihre Kreditorennummer ein, die Ihnen vom Käufer mitgeteilt "
    "wurde."_cp1252,
    "BT-73+BT-74(InVoicePeriod) Abrechnungszeitraum: (von bis) Beispiel:<br>1.1.20 12.5.2020<br>oder nur ein "
    "Datum.",
    "BT-13(OrderReference) Bestellnummer: Geben Sie hier die Nummer der Bestellung des Käufers ein, in deren Rahmen "
    "die Rechnung gestellt wird."_cp1252,
    "BT-17(OriginatorDocumentReference) Vergabenummer: Geben Sie hier die Vergabenummer ein, wenn die Rechnung im "
    "Rahmen einer Ausschreibung oder eines Loses einer Ausschreibung gestellt wird.",
    "BT-12(ContractDocumentReference) Vertragsnummer: Geben Sie hier die Nummer  des Vertrages ein, in dessen "
    "Rahmen die Rechnung gestellt wird.",
    "BT-11(ProjectReference) Projektnummer: Geben Sie hier die Nummer des Projekts ein, in dessen Rahmen die "
    "Rechnung gestellt wird.",
    "BT-10(BuyerReference) Käuferreferenz: Es handelt sich um eine Pflichtangabe. Bitte geben Sie diese Leitweg-ID "
    "auf allen elektronischen Rechnungen an."_cp1252,
    "BT-57(AdressTelephone) Telefon: Geben Sie hier die Telefonnummer der Ansprechperson ein.",
    "BT-58(AdressElectronicMail) E-Mail-Adresse: Geben Sie hier die E-Mail-Adresse der Ansprechperson ein.",
    "BT-48(AdressCompanyID) Umsatzsteuer-ID: Geben Sie hier die Umsatzsteuer-Identifikationsnummer des Käufers ein. "
    "(EU/13b)"_cp1252,
    "BT-14(SalesOrderID) Auftragsnummer: Geben Sie hier die Nummer des Auftrages ein, in dessen Rahmen die Rechnung "
    "gestellt wird.",
};

} // namespace

const std::vector<TAutoSourceField>& TAutoSourceFields()
{
    // Built on the first call only; every later call returns the same vector.
    static const std::vector<TAutoSourceField> sources = makeSources();
    return sources;
}

std::vector<AutoSourceItemState> autoSourceMenuState(const TAutoFillSetup& autoFill, int autoFieldIndex)
{
    // Sized before the range check, so an index outside the fields still gives one disabled,
    // unticked item per source.
    std::vector<AutoSourceItemState> items(TAutoSourceFields().size());
    if (autoFieldIndex < 0 || autoFieldIndex >= kAutoFieldCount)
        return items;
    const std::string& source = autoFill.Sources[static_cast<std::size_t>(autoFieldIndex)];
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TAutoSourceField& entry = TAutoSourceFields()[i];
        items[i].enabled = entry.mayFill(autoFieldIndex);
        // Exact comparison: a stored source that differs only in letter case ticks no item.
        items[i].checked = entry.key == source;
    }
    return items;
}

bool chooseAutoSource(TAutoFillSetup& autoFill, int autoFieldIndex, int tag)
{
    const auto& sources = TAutoSourceFields();
    if (autoFieldIndex < 0 || autoFieldIndex >= kAutoFieldCount || tag < 1 || tag > static_cast<int>(sources.size()))
        return false;
    std::string& source = autoFill.Sources[static_cast<std::size_t>(autoFieldIndex)];
    const std::string& key = sources[static_cast<std::size_t>(tag - 1)].key;
    // A click on the item already chosen clears the source. With Sources[2] "Info3", tag 3 finds
    // key "Info3", so ticked is false and the source becomes empty. Tag 11 instead stores "R1" and
    // returns true; whether that source may fill the field is not checked here.
    const bool ticked = source != key;
    source = ticked ? key : std::string();
    return ticked;
}

std::string autoFieldHelpText(int autoFieldIndex)
{
    if (autoFieldIndex < 0 || autoFieldIndex >= kAutoFieldCount)
        return {};
    return kHelpTexts[static_cast<std::size_t>(autoFieldIndex)];
}

std::string deliveryHelpText()
{
    return "Sind nur in bestimmten Fällen Pflicht. Einige Auftraggeber verlangen die Angaben aber immer. Füllen Sie im "
           "Zweifel alles aus."_cp1252;
}

std::string helpBubbleCaption(std::string_view labelText)
{
    std::string caption;
    for (std::size_t i = 0; i < labelText.size();) {
        // Each four-character window is compared without letter case and skipped whole, so
        // "AutoBestellnummer:" becomes "Bestellnummer:"; characters outside a match are copied one
        // by one.
        if (i + 4 <= labelText.size() && sameTextAscii(labelText.substr(i, 4), "auto")) {
            i += 4;
            continue;
        }
        caption += labelText[i++];
    }
    return caption;
}

std::string helpBubbleMarkup(std::string_view caption, std::string_view text)
{
    return "<b>" + std::string(caption) + "</b><br>" + std::string(text);
}

int helpBubbleTop(int finalTop, int elapsedMs)
{
    if (elapsedMs <= 0)
        return 0;
    if (elapsedMs >= kHelpBubbleSlideMs)
        return finalTop;
    // t runs from -1 at the start to 0 at the end, so 1 + t^5 rises from 0 to 1, fast at first.
    // For finalTop 200 at 150 ms, t = -0.5, 1 - 0.03125 = 0.96875, and 193.75 rounds to 194.
    const double t = static_cast<double>(elapsedMs) / kHelpBubbleSlideMs - 1.0;
    return static_cast<int>(std::lround(finalTop * (1.0 + t * t * t * t * t)));
}

std::string refillQuestion(int assignedCount)
{
    std::string question = "</b>Felder mit den <b>Werten aus Kalmora</b> neu befüllen?"_cp1252;
    // Only exactly one gets the singular wording; zero and every other count show the number with
    // "Felder".
    if (assignedCount == 1)
        question += "<br><b>(Ein</b> Feld)";
    else
        question += "<br><b>(" + std::to_string(assignedCount) + "</b> Felder)";
    return question;
}
