/*
 * Lists the faults the differential generator can inject into an order, each paired with the start
 * of the refusal message the system must give, and picks one for an order. chooseInjectedFault
 * returns nullptr unless the refusals switch is on and random.chance(20) succeeds. Otherwise it
 * skips each fault whose needed feature switch is off and draws one of the rest with random.below.
 */
#include "differential/injected_faults.h"

#include "differential/random_values.h"

const std::vector<InjectedFault>& injectedFaults()
{
    // A function-local static builds the table once, on first use, so the pointers handed out stay
    // valid for the rest of the program. Some literals are split right after a hex escape, because
    // the escape would otherwise take the following letter into its value. Several faults share
    // one message, so a refusal message alone does not tell which fault was injected.
    static const std::vector<InjectedFault> faults = {
        {"wrongLeitwegId", "Leitweg-ID ist falsch."},
        {"lowerCaseLeitwegId", "Leitweg-ID ist falsch."},
        {"reversedPeriod", "Abrechnungszeitraum ist falsch."},
        {"wrongIban", "Ihre IBAN ist falsch."},
        {"shortBic", "Ihre BIC ist falsch."},
        {"noSellerStreet", "Ihre Stra\xdf"
                           "e fehlt."},
        {"shortSellerPostalCode", "Ihre Postleitzahl fehlt."},
        {"noSellerEMail", "Ihre Email fehlt."},
        {"noSellerTaxIds", "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden."},
        {"wrongSellerVatId", "Ihre Umsatzsteuer ID scheint falsch zu sein."},
        {"noBuyerTelephone", " Kunde Telefonnummer ist falsch."},
        {"noBuyerEMail", "Kunde Email ist falsch."},
        {"wrongBuyerVatId", "Kunde UID(Steuernummer) fehlt, oder ist falsch."},
        {"noBuyerCompany", "Kunde Name der Firma fehlt."},
        {"noBuyerCity", "Kunde Ort fehlt."},
        {"noBuyerPostalCode", "Kunde Postleitzahl fehlt."},
        {"duplicatePosition", "Positionsnummern m\xfcssen eindeutig sein. [Doppelt:"},
        {"noItemName", "Die Artikel-Bezeichnung fehlt. [Position:"},
        {"onlyTextLines", "Es wurde \xfc"
                          "berhaupt keine Position berechnet."},
        {"grossPrices", "Es werden nur Auftr\xe4ge in Netto unterst\xfctzt."},
        {"discountOver100", "Ein Rabatt \xfc"
                            "ber 100 % ist in einer XRechnung nicht m\xf6glich."},
        {"tinyTaxRate", "Steuers\xe4tze zwischen 0,1 % und 0,5 % sind in einer XRechnung nicht m\xf6glich."},
        {"advanceAtOtherRate", "Rechnung und Akontorechnung(en) liegen nicht im gleichen Steuerbereich."},
        {"euSupplyWithoutDelivery", "Sie haben Innergemeinschaftliche Lieferung gew\xe4hlt, in dem Fall m\xfcssen Sie "
                                    "Lieferangaben machen."},
        {"euSupplyWithoutSellerVatId", "Sie m\xfcssen bei einer EU-Lieferung Ihre eigene Umsatzsteuer ID hinterlegen."},
        {"taxFreeWithoutBuyerVatId",
         "Umsatzsteuer ID des Kunden sollte hinterlegt werden, da anscheinend keine Steuer berechnet wurde."},
        {"noDeliveryTown", "Lieferland Ort muss angegeben werden."},
        {"noDeliveryDate", "Ein Lieferdatum muss angegeben werden."},
        {"unsavedOrder", "Speichern Sie vorher den Auftrag in Kalmora."},
        {"orderWithoutId", "Speichern Sie erst in Kalmora den Auftrag"},
        {"orderGrossPrices", "Es werden nur Auftr\xe4ge in Netto unterst\xfctzt."},
        {"hugePaymentTerm", "Das F\xe4lligkeitsdatum (Rechnungsdatum "},
        {"hugeQuantity", "Menge zu gro\xdf f\xfcr eine XRechnung."},
        {"tooManyAttachments", "Zuviele Anh\xe4nge,oder die Gesamtgr\xf6\xdf"
                               "e \xfc"
                               "berschreitet 20 MB"},
    };
    return faults;
}

const InjectedFault* chooseInjectedFault(generator::Random& random, const GeneratorSwitches& switches)
{
    // When refusals is off, || stops before chance is called, so the random stream also differs
    // between the two settings.
    if (!switches.on("refusals") || !random.chance(20))
        return nullptr;
    std::vector<const InjectedFault*> usable;
    for (const InjectedFault& f : injectedFaults()) {
        const std::string name = f.name;
        // Faults whose names start with euSupply, plus taxFreeWithoutBuyerVatId, need the taxFree
        // switch; the two delivery faults need delivery.
        const bool needsTaxFree = name.rfind("euSupply", 0) == 0 || name == "taxFreeWithoutBuyerVatId";
        const bool needsDelivery = name == "noDeliveryTown" || name == "noDeliveryDate";
        // Skipping these faults keeps the draw to faults the generated order can actually carry.
        if ((needsTaxFree && !switches.on("taxFree")) || (needsDelivery && !switches.on("delivery")) ||
            (name == "advanceAtOtherRate" && !switches.on("advancePayments")) ||
            (name == "reversedPeriod" && !switches.on("invoicePeriods")) ||
            (name == "tooManyAttachments" && !switches.on("attachments")))
            continue;
        usable.push_back(&f);
    }
    // Faults with no switch condition, such as wrongIban, are always added, so usable is never
    // empty and the index from below stays in range.
    return usable[random.below(usable.size())];
}
