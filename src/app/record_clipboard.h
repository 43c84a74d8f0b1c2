#pragma once

class TCustomerSetup;

// The clipboard format of an order's data: the record's JSON file as it is. Qt on Windows registers this name
// as the clipboard format "CF_XCustomSetup"; elsewhere it is the name of the format between programs.
inline constexpr const char* kCustomSetupMimeType = "application/x-qt-windows-mime;value=\"CF_XCustomSetup\"";

// Puts the record on the clipboard as its only content (through the transfer file "clp.file" in the
// program temporary folder's "XRE", deleted afterwards). A failure leaves the clipboard as it was.
void CopyToClipboard(TCustomerSetup& record);
// Loads the record from the clipboard's order data; false (record untouched) when the clipboard holds none
// or it cannot be read.
[[nodiscard]] bool PasteFromClipboard(TCustomerSetup& record);
