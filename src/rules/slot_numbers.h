/*
 * Gives each editable invoice value a fixed slot number from 0 to 30, and gives the number of
 * slots. The numbers run without gaps, so a slot can index an array of kFieldSlotCount entries.
 * EXMLException carries one in a std::uint8_t to name the editor field that a writer failure
 * concerns.
 */
#pragma once

#include <cstddef>

// Field slots: the editable values of an invoice, one row of the check table each.
inline constexpr int kSlotSellerIdentification = 0;
inline constexpr int kSlotOrderReference = 1;
inline constexpr int kSlotOriginatorReference = 2;
inline constexpr int kSlotContractReference = 3;
inline constexpr int kSlotProjectReference = 4;
inline constexpr int kSlotBuyerReference = 5; // Leitweg-ID
inline constexpr int kSlotInvoicePeriod = 6;
inline constexpr int kSlotBuyerCompany = 7;
inline constexpr int kSlotBuyerStreet = 8;
inline constexpr int kSlotBuyerCity = 9;
inline constexpr int kSlotBuyerPostalCode = 10;
inline constexpr int kSlotCustomerTelephone = 11;
inline constexpr int kSlotCustomerEMail = 12;
inline constexpr int kSlotCustomerVatId = 13;
inline constexpr int kSlotIBAN = 14;
inline constexpr int kSlotAccountHolder = 15;
inline constexpr int kSlotBIC = 16;
inline constexpr int kSlotOwnStreet = 17;
inline constexpr int kSlotOwnAdditionalStreet = 18;
inline constexpr int kSlotOwnPostalCode = 19;
inline constexpr int kSlotOwnCity = 20;
inline constexpr int kSlotOwnCountryCode = 21;
inline constexpr int kSlotOwnVatId = 22;
inline constexpr int kSlotOwnTaxNumber = 23;
inline constexpr int kSlotOwnTelephone = 24;
inline constexpr int kSlotOwnEMail = 25;
inline constexpr int kSlotOwnCompanyName = 26;
inline constexpr int kSlotOwnContactName = 27;
inline constexpr int kSlotDelivery = 28;        // no control in the editor (kSlotControls)
inline constexpr int kSlotAdvanceInvoices = 29; // no control in the editor (kSlotControls)
inline constexpr int kSlotSalesOrderID = 30;
// One more than the highest slot, 30. A new slot takes the next number and raises this count;
// otherwise arrays sized by it would be indexed past their end.
inline constexpr std::size_t kFieldSlotCount = 31;
