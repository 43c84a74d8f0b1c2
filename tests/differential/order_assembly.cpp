/*
 * Builds one random test order as JSON text: assembleOrder hands the random source, the switches
 * and the output record to a Builder, whose build() runs its steps in a fixed order. The fault and
 * tax mode come first because later steps test them; positions come before the advance, which sums
 * them by rate; the address, seller and attachments come before the customer record, which reads
 * the delivery flag, the seller's VAT-id flag and the attachment list they leave behind. m_order
 * and m_address gather members across steps, and finish() closes them into orderJson, while the
 * seller and customer records become JSON texts of their own.
 */
#include "differential/order_assembly.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "differential/injected_faults.h"
#include "differential/json_text.h"
#include "differential/random_values.h"

using json_text::Members;

namespace generator {

namespace {

// One line of the order's Parts array as finish() writes it; lines with text set are skipped by
// numbering, by the sums per rate and by firstPosition().
struct Position
{
    bool text = false; // a text line of Kalmora's layout, no invoice position
    std::string typLine;
    std::string number;
    std::string name;
    std::string longText;
    std::string article;
    std::string unit;
    double quantity = 0;
    double price = 0;
    double discount = 0;
    double rate = 0;
    double total = 0;
};

// Kalmora's line amount: quantity x price less the discount, rounded to cents.
double lineTotal(double quantity, double price, double discount)
{
    // Computed in long double and rounded once at the end. Example: quantity 3, price 19.99,
    // discount 10 gives 3 x 19.99 x 90 / 100 = 53.973, then round(5397.3) / 100 = 53.97. A
    // negative discount (a surcharge) raises the factor above 100, and a discount of 100 gives 0.
    const long double exact = static_cast<long double>(quantity) * price * (100 - discount) / 100;
    return static_cast<double>(std::round(exact * 100) / 100);
}

double cents(double value)
{
    // Rounds to two decimals in double, e.g. 123.456 becomes 123.46; used for the advance amounts.
    return std::round(value * 100) / 100;
}

// Chosen once in chooseTaxMode(); in both tax-free modes lineRate() gives 0 for every position and
// makeCustomer() puts a buyer VAT id in, and EuSupply also forces delivery data on.
enum class TaxMode
{
    Taxed,
    ReverseCharge, // tax-free, "AE", chosen or by default
    EuSupply       // tax-free, "K"
};

// Picked per position, an empty unit among them; literals are split after a hex escape such as
// "\xfc" because the following letters are hex digits and would otherwise be read into the escape.
const std::vector<std::string> kUnits = {"Stunde",
                                         "St\xfc"
                                         "ck",
                                         "stk",
                                         "Liter",
                                         "Pauschale",
                                         "Kubikmeter m\xb3",
                                         "Quadratmeter m\xb2",
                                         "Tag",
                                         "Flasche",
                                         "Kiste",
                                         "Palette",
                                         "KISTE",
                                         "",
                                         "ml",
                                         "Meter lfm",
                                         "Satz"};

// Fields that may hold a text that escapes to nothing (the "not" sign, Kalmora's page-break marker):
// required ones, which the system must refuse or write validly, and optional ones, which it must leave out.
enum class NothingField
{
    // Declaration order matters: build() picks values from BuyerCompany up to the one before
    // Count, and counts every value before OrderReference as required.
    None,
    BuyerCompany,
    BuyerTown,
    SellerStreet,
    SellerCity,
    SellerCompany,
    // First optional field; BuyerCompany to SellerCompany are the required ones, so a new required
    // field must go above this one.
    OrderReference,
    ProjectReference,
    ArticleNumber,
    LongText,
    // Not a field: it only bounds the random pick in build(), so it has to stay last.
    Count
};

// Builds one order; every choice lands in the feature list.
class Builder
{
public:
    // Holds references to random, switches and out, which must outlive the Builder; the TextMaker
    // draws from the same random source, so its draws interleave with the Builder's own.
    Builder(Random& random, const GeneratorSwitches& switches, GeneratedOrder& out)
        : m_random(random), m_switches(switches), m_text(random, switches), m_out(out)
    {
    }

    void build()
    {
        chooseFault();
        chooseTaxMode();
        if (m_random.chance(5)) {
            // A field from BuyerCompany to LongText, never None or Count.
            m_nothing = static_cast<NothingField>(m_random.between(1, static_cast<int>(NothingField::Count) - 1));
            const bool required = m_nothing < NothingField::OrderReference;
            // With the matching switch off the field is dropped, not drawn again, so such orders
            // become rarer rather than moved to another field.
            if (!on(required ? "requiredTextsEscapingToNothing" : "optionalTextsEscapingToNothing"))
                m_nothing = NothingField::None;
        }
        if (m_nothing != NothingField::None) {
            // A required field that ends up empty in the file: refusing it with the field's message is as
            // sound as any valid way of writing it.
            m_out.refusalAllowed = m_nothing < NothingField::OrderReference;
            // The feature holds the enum's integer, e.g. 3 for SellerStreet, so reordering
            // NothingField changes the feature texts.
            note("a text escaping to nothing in field " + std::to_string(static_cast<int>(m_nothing)));
        }
        makePositions();
        makeOrderHead();
        makeAdvance();
        makeCashDiscount();
        makeAddress();
        makeSeller();
        makeAttachments();
        makeCustomer();
        finish();
    }

private:
    // m_out.fault stays empty when no fault was chosen, so every test here is then false.
    bool fault(const char* name) const { return m_out.fault == name; }
    // The value of a field, or a text that escapes to nothing when the field was chosen for it.
    std::string orNothing(NothingField field, const std::string& value)
    {
        if (m_nothing != field)
            return value;
        // One of three texts built from the 0xAC byte: the byte alone, the page-break marker, or
        // the byte between spaces.
        return m_random.pick(std::vector<std::string>{"\xac", "<-----NEUE SEITE-----\xac", " \xac \xac "});
    }
    // Features are appended in the order the steps run, so the list follows build()'s sequence.
    void note(const std::string& feature) { m_out.features.push_back(feature); }
    bool on(const char* name) const { return m_switches.on(name); }

    void chooseFault()
    {
        // With no fault chosen, fault and refusal are left as they were; this must run first
        // because nearly every later step tests fault().
        if (const InjectedFault* chosen = chooseInjectedFault(m_random, m_switches)) {
            m_out.fault = chosen->name;
            m_out.refusal = chosen->message;
        }
    }

    void chooseTaxMode()
    {
        // These three faults force their tax mode whatever the switches say; only without them
        // does "taxFree" give a tax-free mode, each of the two in half of those cases.
        if (fault("euSupplyWithoutDelivery") || fault("euSupplyWithoutSellerVatId"))
            m_mode = TaxMode::EuSupply;
        else if (fault("taxFreeWithoutBuyerVatId"))
            m_mode = TaxMode::ReverseCharge;
        else if (on("taxFree") && m_random.chance(15))
            m_mode = m_random.chance(50) ? TaxMode::ReverseCharge : TaxMode::EuSupply;
        // Independent of the tax mode: the pair 16/5 replaces 19/7, is written as Setup.TaxH and
        // Setup.TaxL and is the pair lineRate() and makeAdvance() work with.
        if (m_random.chance(15)) {
            m_rateHigh = 16;
            m_rateLow = 5;
        }
        note(m_mode == TaxMode::Taxed ? "taxed" : m_mode == TaxMode::ReverseCharge ? "reverse charge" : "EU supply");
    }

    double lineRate()
    {
        if (m_mode != TaxMode::Taxed)
            return 0;
        // Rolls 0 to 4 give the high rate, 5 to 7 the low one, 8 gives 0, and 9 gives 0 too unless
        // "oddRates" is on; with defaults a roll of 6 gives 7.
        const int roll = m_random.between(0, 9);
        if (roll < 5)
            return m_rateHigh;
        if (roll < 8)
            return m_rateLow;
        if (roll < 9 || !on("oddRates"))
            return 0;
        // Some of these match neither setup rate; 0.5 is the smallest that makePositions() still
        // counts as taxed.
        return m_random.pick(std::vector<double>{16, 5, 10.7, 2.5, 25, 0.5, 20});
    }

    Position makeTextLine()
    {
        Position p;
        p.text = true;
        // Includes the Windows-1252 byte 0x81 and a form with a leading space.
        p.typLine = m_random.pick(std::vector<std::string>{"t", "text", "d", "-", "a", "\x81", " t"});
        p.name = m_text.odd();
        // Text lines carry leftovers of Kalmora's layout, which no sum may take.
        p.quantity = 3;
        // Consistent amounts, 3 x 99.99 = 299.97 at rate 3, so any sum that wrongly took a text
        // line would be off by exactly these numbers.
        p.price = 99.99;
        p.total = 299.97;
        p.rate = 3;
        return p;
    }

    Position makePosition()
    {
        Position p;
        // Three of five picks leave the type empty.
        p.typLine = m_random.pick(std::vector<std::string>{"", "", "", "T", "p"});
        p.name = m_text.maybeLong(5);
        if (m_random.chance(25))
            p.longText = m_text.maybeLong(30);
        if (m_random.chance(40))
            p.article = m_random.chance(70) ? "ART-" + randomDigits(m_random, 4) : m_text.odd();
        p.unit = m_random.pick(kUnits);
        // Among them repeating fractions and 1e-5, whose line total rounds to zero cents at most
        // prices.
        p.quantity = m_random.pick(std::vector<double>{
            1, 2, 3, 10, 12.5, 0.333, 0.5, 24, 35.03, 7.125, 1000, 250000, 0.01, 1.0 / 3, 2.0 / 3, 1e-5,
            static_cast<double>(m_random.between(1, 100)), m_random.between(1, 99999) / 100.0});
        p.price = m_random.pick(std::vector<double>{58, 7.9, 267.42, 206.017, 12.3456, 0.0437, 99.9999, 19.99, 1.0 / 7,
                                                    m_random.between(1, 500000) / 100.0,
                                                    m_random.between(1, 9999999) / 10000.0});
        // Six of eleven entries are 0, so most positions carry no discount.
        p.discount = m_random.pick(std::vector<double>{0, 0, 0, 0, 0, 0, 10, 12.5, 33.33, 2.5, 50});
        if (on("fullDiscounts") && m_random.chance(4))
            p.discount = 100;
        // Drawn after the full discount and may replace it; a negative discount is a surcharge,
        // e.g. -12.5 multiplies the line by 112.5 / 100.
        if (on("surcharges") && m_random.chance(5))
            p.discount = -m_random.pick(std::vector<double>{5, 12.5, 33.33});
        if (on("zeroQuantities") && m_random.chance(2))
            p.quantity = 0;
        // The rate is drawn before the signs change; a credit keeps its rate.
        p.rate = lineRate();
        // The second branch is only drawn when the first fails; flipping one sign makes the total
        // negative, flipping both leaves it positive.
        if (on("credits") && m_random.chance(12)) {
            // A credit, sent with a negative price or a negative quantity.
            (m_random.chance(50) ? p.price : p.quantity) *= -1;
        } else if (on("credits") && m_random.chance(3)) {
            // No credit, although both signs are negative.
            p.price = -p.price;
            p.quantity = -p.quantity;
        }
        // Computed after every discount and sign change, so Total matches the Quantity, Price and
        // Rabatt written for the line.
        p.total = lineTotal(p.quantity, p.price, p.discount);
        return p;
    }

    void makePositions()
    {
        // The count is of positions only; text lines come on top of it, one before a position when
        // drawn.
        const int count =
            on("manyPositions") && m_random.chance(5) ? m_random.between(30, 80) : m_random.between(1, 10);
        const bool creditInvoice = on("credits") && on("creditInvoices") && m_random.chance(5);
        for (int i = 0; i < count; ++i) {
            if (m_random.chance(15))
                m_positions.push_back(makeTextLine());
            m_positions.push_back(makePosition());
            // Only lines with a positive total are turned; zero and already negative lines stay.
            // Negating the total equals recomputing it because std::round rounds halves away from
            // zero symmetrically.
            if (creditInvoice && m_positions.back().total > 0) {
                m_positions.back().price = -m_positions.back().price;
                m_positions.back().total = -m_positions.back().total;
            }
        }
        if (creditInvoice)
            note("credit invoice");
        // A taxed invoice has at least one taxed position, else the system takes it for a tax-free one.
        if (m_mode == TaxMode::Taxed) {
            // Runs before applyLineFaults(), so the "tinyTaxRate" fault can still push the first
            // position below 0.5 afterwards.
            const bool taxed = std::any_of(m_positions.begin(), m_positions.end(),
                                           [](const Position& p) { return !p.text && p.rate >= 0.5; });
            if (!taxed) {
                for (Position& p : m_positions) {
                    if (!p.text) {
                        // Only the rate changes; the line total does not depend on it.
                        p.rate = m_rateHigh;
                        break;
                    }
                }
            }
        }
        // Numbering comes before the faults so a duplicated position copies its number, and the
        // texts escaping to nothing come last so no fault overwrites them.
        numberPositions();
        applyLineFaults();
        // Null when every line is a text line, as after the "onlyTextLines" fault; the two fields
        // are then left alone.
        if (Position* first = firstPosition()) {
            first->article = orNothing(NothingField::ArticleNumber, first->article);
            first->longText = orNothing(NothingField::LongText, first->longText);
        }
    }

    void numberPositions()
    {
        // Styles 0 and 1 both number 1, 2, 3, so plain numbering comes two times in five. For the
        // third position style 2 gives "30", style 3 "1.3", style 4 "" or "A&B-3".
        const int style = m_random.between(0, 4);
        int n = 0;
        for (Position& p : m_positions) {
            // Text lines get no number and do not advance the count.
            if (p.text)
                continue;
            ++n;
            switch (style) {
            case 0:
            case 1:
                p.number = std::to_string(n);
                break;
            case 2:
                p.number = std::to_string(n * 10);
                break;
            case 3:
                p.number = "1." + std::to_string(n);
                break;
            default:
                p.number = m_random.chance(50) ? "" : "A&B-" + std::to_string(n); // empty: the system numbers it
            }
        }
        note("numbering " + std::to_string(style));
    }

    Position* firstPosition()
    {
        // Returns a pointer into m_positions, which any push_back on the vector can invalidate.
        for (Position& p : m_positions)
            if (!p.text)
                return &p;
        return nullptr;
    }

    void applyLineFaults()
    {
        // Never null here: makePositions() adds at least one position before this runs.
        Position* first = firstPosition();
        if (fault("duplicatePosition")) {
            // Copied before the push_back, which may move the vector and leave first dangling;
            // first is not used afterwards.
            Position copy = *first;
            // The copy keeps the first position's number, or "auto.1" when the first has none, so
            // two lines share that number.
            copy.number = first->number.empty() ? "auto.1" : first->number;
            m_positions.push_back(copy);
        } else if (fault("noItemName")) {
            first->name = m_random.chance(50) ? "" : "  ";
        } else if (fault("onlyTextLines")) {
            // Replaces every position, so firstPosition() returns null from here on and
            // makeCustomer() gives the buyer a VAT id.
            for (Position& p : m_positions)
                if (!p.text)
                    p = makeTextLine();
        } else if (fault("discountOver100")) {
            // The total turns negative: quantity 2, price 10 and discount 150 give 2 x 10 x (-50)
            // / 100 = -10.
            first->discount = m_random.pick(std::vector<double>{100.5, 150, 200});
            first->total = lineTotal(first->quantity, first->price, first->discount);
        } else if (fault("hugeQuantity")) {
            // Kalmora's total stays small: a tiny price.
            first->quantity = 1e22;
            // The product is 1e22 x 1e-20 = 100, so the line total stays at 100 before the
            // discount.
            first->price = 1e-20;
            first->total = lineTotal(first->quantity, first->price, first->discount);
        } else if (fault("tinyTaxRate")) {
            first->rate = m_random.pick(std::vector<double>{0.2, 0.3, 0.49});
        }
    }

    void makeOrderHead()
    {
        // Id 0 marks the "orderWithoutId" fault; otherwise any id from 1 to 999999.
        m_out.id = fault("orderWithoutId") ? 0 : m_random.between(1, 999999);
        // Days 1 to 28 are valid in every month; m_date is a day number, so the later offsets are
        // plain subtraction and addition.
        m_date = daysFromCivil({m_random.between(2000, 2030), m_random.between(1, 12), m_random.between(1, 28)});
        const std::string uid = m_random.pick(std::vector<std::string>{"R2024-" + randomDigits(m_random, 4),
                                                                       "RE/" + randomDigits(m_random, 5),
                                                                       randomDigits(m_random, 6), "R-" + m_text.odd()});
        // PrintUID and UID carry the same text unless "unsavedOrder" sets PrintUID to "-1".
        m_order.number("ID", m_out.id)
            .text("LUID", "{5B0C2F6E-0000-4000-8000-" + randomDigits(m_random, 12) + "}")
            .text("PrintUID", fault("unsavedOrder") ? "-1" : uid)
            .text("UID", uid)
            .text("Date", isoText(m_date, m_random.chance(30) ? "13:45:12.345" : "00:00:00.000", m_random.chance(20)))
            .number("zz.days",
                    fault("hugePaymentTerm") ? 4000000 : m_random.pick(std::vector<double>{0, 0, 14, 30, 60, 90, 7}));
        std::string header, footer;
        if (m_random.chance(50))
            header = m_text.maybeLong(20);
        if (m_random.chance(50))
            footer = m_text.maybeLong(20);
        // The RTF text replaces any plain header drawn above.
        if (on("rtfTexts") && m_random.chance(15)) {
            header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Sehr geehrte Damen und Herren,\\par wir "
                     "berechnen f\\'fcr {\\b Schule} \\{Nord\\}.\\par}";
            note("RTF header");
        }
        m_order.text("HeaderText", header).text("FooterText", footer);
        // NettoPrices here belongs to the "orderGrossPrices" fault; finish() writes a second
        // NettoPrices at the root for "grossPrices".
        m_order.text("ReferenzDate", isoText(m_date - m_random.between(0, 30)))
            .boolean("NettoPrices", !fault("orderGrossPrices"))
            .number("Setup.TaxH", m_rateHigh)
            .number("Setup.TaxL", m_rateLow)
            .text("InfoLines", "");
    }

    // Net sum per rate in cents of the position lines.
    std::map<double, long long> netByRate() const
    {
        // Keyed by the exact rate value; totals become whole cents through llround, e.g. lines of
        // 53.97 and 10 at rate 19 give {19: 6397}. Credit lines subtract.
        std::map<double, long long> sums;
        for (const Position& p : m_positions)
            if (!p.text)
                sums[p.rate] += std::llround(p.total * 100);
        return sums;
    }

    void makeAdvance()
    {
        double gross = 0, net = 0;
        if (fault("advanceAtOtherRate")) {
            // 100 net with 10, 12, 25 or 3 tax matches neither 19/7 nor 16/5.
            net = 100;
            gross = 100 + m_random.pick(std::vector<double>{10, 12, 25, 3}); // neither 19/7 nor 16/5
        } else if (on("advancePayments") && m_random.chance(20)) {
            // A part of the net sum at one rate of the invoice, as earlier advance invoices billed it.
            std::vector<double> rates;
            // Only rates with at least 20.00 net that are a setup rate or 0 qualify, so odd rates
            // never carry an advance.
            for (const auto& [rate, sum] : netByRate())
                if (sum >= 2000 && (rate == m_rateHigh || rate == m_rateLow || rate == 0))
                    rates.push_back(rate);
            if (on("largeAdvances") && m_random.chance(15)) {
                // An advance at a rate without lines of its own; a negative taxable amount results.
                const double rate = m_random.pick(std::vector<double>{m_rateHigh, m_rateLow, 0});
                // Only in a taxed order and when no line has that rate; otherwise net and gross
                // stay 0. The rates are cleared either way, so the normal advance below is
                // skipped.
                if (!netByRate().count(rate) && m_mode == TaxMode::Taxed) {
                    net = m_random.between(1000, 500000) / 100.0;
                    gross = cents(net * (100 + rate) / 100);
                    note("advance without lines at " + json_text::number(rate));
                }
                rates.clear();
            }
            if (!rates.empty()) {
                const double rate = m_random.pick(rates);
                const double share =
                    m_random.between(10, on("largeAdvances") && m_random.chance(15) ? 150 : 90) / 100.0;
                // Example: 6397 cents at rate 19 with share 0.25 gives 63.97 x 0.25 = 15.9925, so
                // net 15.99 and gross 15.99 x 1.19 = 19.0281, so 19.03.
                net = cents(static_cast<double>(netByRate()[rate]) / 100 * share);
                gross = cents(net * (100 + rate) / 100);
                note("advance at " + json_text::number(rate));
            }
        }
        // Both stay 0 when no advance was drawn.
        m_order.number("Akonto.Value", gross).number("Akonto.Value.Netto", net);
        // The final-invoice titles only come with an advance; without one the titles may still
        // name advance or partial invoices.
        const bool withTitle = gross != 0 && m_random.chance(60);
        m_order.text("PrintName", withTitle ? m_random.pick(std::vector<std::string>{"Schlussrechnung", "Endrechnung"})
                                            : m_random.pick(std::vector<std::string>{
                                                  "Rechnung", "Rechnung", "2. Abschlagsrechnung", "Akontorechnung",
                                                  "Teilrechnung", "Schlu\xdfrechnung nach 2. Abschlag"}));
    }

    void makeCashDiscount()
    {
        double percent = 0;
        std::string date;
        if (on("cashDiscount") && m_random.chance(35)) {
            percent = m_random.pick(std::vector<double>{2, 3, 2.5, 1.75});
            // Mostly ordinary terms; otherwise 0, 101 or -3 days, giving a discount date on, far
            // past or before the order date.
            const int days = m_random.chance(85) ? m_random.pick(std::vector<int>{1, 7, 10, 14, 30, 100})
                                                 : m_random.pick(std::vector<int>{0, 101, -3});
            date = isoText(m_date + days);
            note("cash discount " + std::to_string(days) + " days");
        }
        // Without a cash discount the percent is 0 and the date empty.
        m_order.number("Skonto.Proz", percent).text("Skonto.Date", date);
    }

    void makeAddress()
    {
        // The "noBuyerCompany" fault empties the company before the escaping text could replace
        // it.
        const std::string company =
            fault("noBuyerCompany") ? "" : orNothing(NothingField::BuyerCompany, m_text.word("Stadt Musterstadt"));
        m_address.text("Company", company)
            .text("Street", m_text.word("Rathausplatz 1"))
            .text("Town", fault("noBuyerCity") ? " " : orNothing(NothingField::BuyerTown, m_text.word("Musterstadt")))
            .text("ZipCode", fault("noBuyerPostalCode")
                                 ? ""
                                 : m_random.pick(std::vector<std::string>{"12345", "1010", "D-10115", "75001"}))
            .text("Country", m_random.pick(std::vector<std::string>{"Deutschland", "Deutschland", "\xd6sterreich", "at",
                                                                    "Frankreich", "Niederlande", "Schweiz", "",
                                                                    "Bundesrepublik", "Samoa"}))
            .text("adresssmart", m_text.maybeLong(15));
        // The order's own delivery address; the customer record's delivery data may fall back on it.
        m_orderDelivery = m_random.chance(60) || m_mode == TaxMode::EuSupply;
        const bool noTown = fault("noDeliveryTown");
        // Reads the flag as drawn, before the "noDeliveryTown" override below, so such an order
        // may carry no delivery country or postal code at all.
        m_address
            .text("DeliverCountry",
                  m_orderDelivery ? m_random.pick(std::vector<std::string>{"\xd6sterreich", "FR", "Deutschland"}) : "")
            .text("DeliverTown", m_orderDelivery && !noTown ? TextMaker::oneLine(m_text.word("Wien")) : "")
            .text("DeliverZipCode", m_orderDelivery ? "1220" : "");
        if (noTown)
            m_orderDelivery = true;
    }

    void makeSeller()
    {
        bool lowerIban = false;
        std::string ibanText = iban(m_random, lowerIban);
        // The last character is moved one up, with '9' wrapping to '0', e.g. "...12" becomes
        // "...13".
        if (fault("wrongIban")) {
            char& digit = ibanText[ibanText.size() - 1];
            digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
        }
        std::string vatId = m_random.pick(
            std::vector<std::string>{"DE123456789", "DE 123 456 789", "de123456789", "ATU12345678", "", ""});
        std::string taxNumber = m_random.pick(std::vector<std::string>{"12/345/67890", "", "2893081508152"});
        // Without faults the seller always has at least one of the two tax ids.
        if (vatId.empty() && taxNumber.empty())
            taxNumber = "12/345/67890";
        // An EU supply gets a seller VAT id here; the faults below run after this and may still
        // take it away.
        if (m_mode == TaxMode::EuSupply && vatId.empty())
            vatId = "DE123456789";
        if (fault("noSellerTaxIds"))
            vatId = taxNumber = "";
        if (fault("wrongSellerVatId"))
            vatId = "1234";
        if (fault("euSupplyWithoutSellerVatId")) {
            vatId = "";
            taxNumber = "12/345/67890";
        }
        // Read by makeCustomer(), which always fills SellerIdenfication when the seller has no VAT
        // id.
        m_sellerHasVatId = !vatId.empty();
        const std::string company = orNothing(NothingField::SellerCompany, m_text.word("Muster Bau GmbH"));
        // Either name alone stands for both; one of them is always given.
        const int nameLeftOut = m_random.chance(20) ? m_random.between(1, 2) : 0;
        Members seller;
        seller
            .text("AdressStreetName", fault("noSellerStreet") ? ""
                                                              : orNothing(NothingField::SellerStreet,
                                                                          TextMaker::oneLine(m_text.word("Hauptstra\xdf"
                                                                                                         "e 5"))))
            .text("AdressAdditionalStreetName", m_random.chance(30) ? TextMaker::oneLine(m_text.odd()) : "")
            .text("AdressCityName", orNothing(NothingField::SellerCity, TextMaker::oneLine(m_text.word("Berlin"))))
            .text("AdressPostalZone",
                  fault("shortSellerPostalCode")
                      ? "123"
                      : m_random.pick(std::vector<std::string>{"10115", "101 15", "1010", "D-10115"}))
            .text("AdressIdentificationCode",
                  m_random.pick(std::vector<std::string>{"DE", "DE", "", "Deutschland", "de", "\xd6sterreich"}))
            .text("AdressCompanyID", vatId)
            .text("AdressCompanyIDTax", taxNumber)
            .text("AdressRegistrationName", nameLeftOut == 1 ? "" : company)
            .text("AdressName", nameLeftOut == 2 ? "" : m_text.word("Erika Mustermann"))
            .text("AdressTelephone", m_random.pick(std::vector<std::string>{"030-1234567", "030 1234567",
                                                                            "+49 30 1234567", "(030) 123456"}))
            .text("AdressElectronicMail",
                  fault("noSellerEMail")
                      ? ""
                      : m_random.pick(std::vector<std::string>{"rechnung@musterbau.example",
                                                               "Buchhaltung <re.chnung-1@muster-bau.example>"}))
            .text("IBAN", ibanText)
            .text("KontoName", TextMaker::oneLine(company))
            .text("BIC", fault("shortBic") ? "COBADEF"
                                           : m_random.pick(std::vector<std::string>{"COBADEFFXXX", "cobadeff",
                                                                                    "GIBA AT WW", "BYLADEM1001"}));
        // The seller becomes a JSON text of its own rather than a member of the order object.
        m_out.sellerJson = seller.object();
        note(std::string("seller ") + (vatId.empty() ? "tax number only" : "VAT id"));
    }

    std::string invoicePeriod()
    {
        // The second date lies 30 days before the first, so the period runs backwards.
        if (fault("reversedPeriod"))
            return germanDate(m_date, false) + " " + germanDate(m_date - 30, false);
        if (!on("invoicePeriods") || !m_random.chance(40))
            return "";
        const long start = m_date - m_random.between(0, 60);
        const long end = start + m_random.between(0, 30);
        // A single date, a range, a range padded with extra spaces, or the same start date twice.
        switch (m_random.between(0, 3)) {
        case 0:
            return germanDate(start, false);
        case 1:
            return germanDate(start, true) + " " + germanDate(end, false);
        case 2:
            return "  " + germanDate(start, false) + "   " + germanDate(end, false) + " ";
        default:
            return germanDate(start, false) + " " + germanDate(start, false);
        }
    }

    void makeCustomer()
    {
        std::string buyerReference = leitwegId(m_random);
        // Changes only the last character, with '9' wrapping to '0'.
        if (fault("wrongLeitwegId"))
            buyerReference[buyerReference.size() - 1] =
                buyerReference.back() == '9' ? '0' : static_cast<char>(buyerReference.back() + 1);
        if (fault("lowerCaseLeitwegId"))
            buyerReference = "04011000-abc12-" + buyerReference.substr(buyerReference.size() - 2);

        std::string buyerVatId =
            m_random.pick(std::vector<std::string>{"", "", "DE987654321", "de987654321", "ATU87654321"});
        // Tax-free orders and orders with only text lines get a buyer VAT id when none was drawn;
        // the two VAT-id faults below override it.
        if ((m_mode != TaxMode::Taxed || fault("onlyTextLines")) && buyerVatId.empty())
            buyerVatId = "ATU87654321";
        if (fault("taxFreeWithoutBuyerVatId"))
            buyerVatId = "";
        if (fault("wrongBuyerVatId"))
            buyerVatId = "DE12345678";

        std::string taxCode;
        // A reverse charge may come with no tax code at all.
        if (m_mode == TaxMode::ReverseCharge)
            taxCode = m_random.pick(std::vector<std::string>{"", "Reverse Charge \xa7 13b UstG [AE]"});
        else if (m_mode == TaxMode::EuSupply)
            taxCode = "Innergemeinschaftliche Lieferung [K]";
        else if (!fault("onlyTextLines") && m_random.chance(10))
            taxCode = "Innergemeinschaftliche Lieferung [K]"; // ignored on a taxed invoice

        // Delivery data: off, the record's own, or a partly filled record that falls back on the order's.
        bool enabled = on("delivery") && m_random.chance(30);
        // These modes and faults need delivery data on, and "euSupplyWithoutDelivery" then forces
        // it off, so that fault wins.
        if (m_mode == TaxMode::EuSupply || fault("noDeliveryTown") || fault("noDeliveryDate"))
            enabled = true;
        if (fault("euSupplyWithoutDelivery"))
            enabled = false;
        // A full record is forced when the order has no delivery address of its own to fall back
        // on.
        bool full = enabled && (m_random.chance(70) || !m_orderDelivery);
        if (fault("noDeliveryTown"))
            full = false;
        if (fault("noDeliveryDate"))
            full = true;
        // The delivery day lies 0 to 20 days before the order date.
        const long deliveryDay = m_date - m_random.between(0, 20);
        std::string date = enabled ? isoText(deliveryDay, "00:00:00.000", true) : "";
        // A text that is no date, for the "noDeliveryDate" fault.
        if (fault("noDeliveryDate"))
            date = "kein Datum";
        const std::string town = enabled ? TextMaker::oneLine(m_text.word("Wien")) : "";
        if (enabled)
            note(full ? "delivery from the record" : "delivery from the order");

        Members customer;
        customer
            .text("SellerIdenfication",
                  m_random.chance(40) || !m_sellerHasVatId ? TextMaker::oneLine(m_text.word("K-4711")) : "")
            .text("OrderReference", orNothing(NothingField::OrderReference,
                                              m_random.chance(40) ? TextMaker::oneLine(m_text.word("B-2024-17")) : ""))
            .text("OriginatorDocumentReference", m_random.chance(20) ? TextMaker::oneLine(m_text.odd()) : "")
            .text("ContractDocumentReference", m_random.chance(20) ? TextMaker::oneLine(m_text.odd()) : "")
            .text("ProjectReference", orNothing(NothingField::ProjectReference,
                                                m_random.chance(20) ? TextMaker::oneLine(m_text.odd()) : ""))
            .text("BuyerReference", m_random.chance(20) ? " " + buyerReference + " " : buyerReference)
            .text("AdressTelephone",
                  fault("noBuyerTelephone")
                      ? ""
                      : m_random.pick(std::vector<std::string>{"0711-555123", "030 1234567", "+49 30 1234567",
                                                               "030 / 123 45-6", "+43-1-4000"}))
            .text("AdressElectronicMail",
                  fault("noBuyerEMail") ? "keine Angabe"
                                        : m_random.pick(std::vector<std::string>{
                                              "einkauf@musterstadt.example", "Einkauf <einkauf@musterstadt.example>",
                                              "a.b-c_d@sub.stadt.example"}))
            .text("Attachments", m_attachmentList)
            .text("CompanyID", buyerVatId)
            .text("Tax0CodeID", taxCode)
            .text("InvoicePeriod", invoicePeriod())
            .boolean("Mail", m_random.chance(20))
            .text("SalesOrderID", m_random.chance(30) ? TextMaker::oneLine(m_text.word("AB-1001")) : "")
            .text("DeliverReferenzDate", date)
            .text("DeliverCountry",
                  enabled ? m_random.pick(std::vector<std::string>{"AT", "\xd6sterreich", "FR", "Frankreich", "DE"})
                          : "")
            .text("DeliverTown", town)
            .text("DeliverZipCode",
                  enabled && full ? m_random.pick(std::vector<std::string>{"1220", "75001", "10115"}) : "")
            .boolean("EnabledDeliver", enabled);
        m_out.customerJson = customer.object();
    }

    // Every file lands in attachments, but only listed names join the CRLF-separated list written
    // into the customer record.
    void addFile(const std::string& name, const std::string& bytes, bool listed)
    {
        m_out.attachments.push_back({name, bytes});
        if (listed)
            m_attachmentList += name + "\r\n";
    }

    void makeAttachments()
    {
        // 201 listed files and nothing else; the early return skips all other attachments.
        if (fault("tooManyAttachments")) {
            for (int i = 1; i <= 201; ++i)
                addFile("Blatt-" + std::to_string(i) + ".csv", "a;b\r\n", true);
            return;
        }
        if (!on("attachments") || !m_random.chance(30))
            return;
        static const std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
        // The explicit length keeps the NUL bytes inside the signature, which a plain literal
        // would cut at the first NUL.
        static const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "....";
        static const std::string csv = "Datum;Stunden;T\xe4tigkeit\r\n01.03.2024;8;Malen & Spachteln\r\n";
        static const std::string zip = std::string("PK\x03\x04", 4) + "kleine Tabelle";
        const std::vector<std::pair<std::string, std::string>> files = {
            {"Leistungsnachweis.pdf", pdf},
            {"Foto Baustelle.png", png},
            {"Stundenliste.csv", csv},
            {"Aufma\xdf.xlsx", zip},
            {"Kalkulation.ods", zip},
            {"Angebot (1).pdf", pdf},
            {"Bild.JPG", std::string("\xff\xd8\xff\xe0", 4) + "jpeg"},
            {"\xdc"
             "bersicht & Plan.pdf",
             pdf},
            {"Plan.JPEG", "nicht angenommen"},
            {"Notiz.docx", zip},
        };
        std::vector<std::size_t> chosen;
        const int count = m_random.between(1, 4);
        for (int i = 0; i < count; ++i) {
            // Draws may repeat and repeats are dropped, so fewer than count files can result.
            const std::size_t k = m_random.below(files.size());
            if (std::find(chosen.begin(), chosen.end(), k) == chosen.end())
                chosen.push_back(k);
        }
        for (const std::size_t k : chosen)
            addFile(files[k].first, files[k].second, true);
        if (m_random.chance(20)) {
            // Two names that give the same identifier.
            addFile("Preis liste.pdf", pdf, true);
            addFile("Preis-liste.pdf", pdf, true);
        }
        if (on("links") && m_random.chance(50)) {
            addFile("example.org-verzeichnis.url",
                    "[InternetShortcut]\r\nURL=https://www.example.org/ausschreibung/Leistungsverzeichnis 2024 "
                    "\xdc"
                    "bersicht.pdf?a=1&b=<2>\r\n",
                    true);
            if (m_random.chance(30))
                addFile("kaputt.url", "kein Verweis\r\n", true);
            if (m_random.chance(30))
                addFile("leer.url", "[InternetShortcut]\r\nURL=\r\n", true);
        }
        if (m_random.chance(20))
            addFile("alt.pdf", pdf, false); // unlisted: tidied away
        if (on("emptyFiles") && m_random.chance(10)) {
            // An empty file cannot be embedded; leaving it out and refusing it are both sound.
            addFile("Leer.csv", "", true);
            // An empty file lets the system refuse the order as well as leave the file out.
            m_out.refusalAllowed = true;
            note("empty attachment");
        }
        if (m_random.chance(10)) {
            // Listed, not on disk: refused with its name (another fault of the order may come first).
            m_attachmentList += "verschwunden.pdf\r\n";
            // Only becomes the order's fault when none was chosen; otherwise a refusal becomes
            // acceptable alongside the existing fault.
            if (m_out.fault.empty()) {
                m_out.fault = "vanishedAttachment";
                m_out.refusal = "Die Datei des Anhangs verschwunden.pdf ist nicht mehr im Ordner der Anh\xe4nge.";
            } else {
                m_out.refusalAllowed = true;
            }
        }
        // Counts every added file, unlisted ones included, but not the vanished name that exists
        // only in the list.
        note("attachments " + std::to_string(m_out.attachments.size()));
    }

    void finish()
    {
        // Text lines are written too, with their leftover amounts, in the order of m_positions.
        std::string parts;
        for (const Position& p : m_positions) {
            Members part;
            part.text("TypLine", p.typLine)
                .text("Position", p.number)
                .text("Description1", p.name)
                .number("Quantity", p.quantity)
                .text("Unit", p.unit)
                .number("Price", p.price)
                .number("Rabatt", p.discount)
                .number("Total", p.total)
                .number("TaxRate", p.rate)
                .text("Number", p.article)
                .text("LongText", p.longText)
                .text("L2", "");
            parts += (parts.empty() ? "" : ",") + part.object();
        }
        // The address is wrapped in a one-element array, as is the order under the root.
        m_order.raw("Adress", "[" + m_address.object() + "]").raw("Parts", "[" + parts + "]");
        Members root;
        // This root-level flag is separate from the order's own NettoPrices written in
        // makeOrderHead().
        root.raw("Order", "[" + m_order.object() + "]").boolean("NettoPrices", !fault("grossPrices"));
        m_out.orderJson = root.object();
    }

    Random& m_random;
    const GeneratorSwitches& m_switches;
    TextMaker m_text;
    GeneratedOrder& m_out;
    // Read by lineRate(), makeSeller() and makeCustomer(); set only in chooseTaxMode().
    TaxMode m_mode = TaxMode::Taxed;
    double m_rateHigh = 19;
    double m_rateLow = 7;
    // A day number from daysFromCivil; every later date is an offset from it.
    long m_date = 0;
    bool m_orderDelivery = false;
    bool m_sellerHasVatId = false;
    NothingField m_nothing = NothingField::None;
    std::vector<Position> m_positions;
    // Gathers members across makeOrderHead(), makeAdvance() and makeCashDiscount(), and is closed
    // only in finish().
    Members m_order;
    Members m_address;
    std::string m_attachmentList;
};

} // namespace

} // namespace generator

void assembleOrder(generator::Random& random, const GeneratorSwitches& switches, GeneratedOrder& out)
{
    // A fresh Builder per order; features and attachments are appended to and fault is only set
    // when one is drawn, so a reused out keeps its earlier entries.
    generator::Builder(random, switches, out).build();
}
