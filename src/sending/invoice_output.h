#pragma once

#include <string>
#include <string_view>

#include "invoice/invoice_model.h"
#include "session/order_session.h"
#include "syntax/invoice_format.h"

// One source of truth for every format: the order's invoice is written in UBL by CreateXRechnung, read into the
// invoice model by the UBL reader and written from the model in the format chosen, so all formats say the same.

// The invoice of the model in the format: UBL or CII text (UTF-8), or the bytes of the ZUGFeRD PDF. Raises
// EKMError naming the terms the format requires and the invoice lacks, or the terms the syntax cannot hold.
[[nodiscard]] std::string renderInvoice(const Invoice& invoice, InvoiceFormat format);
// The file of the order's invoice in the format, from the UBL text of CreateXRechnung: that text byte for byte
// for XRechnung (UBL), otherwise renderInvoice of what the UBL reader reads from it. Raises EKMError.
[[nodiscard]] std::string invoiceFromOrderUbl(const std::string& ublText, InvoiceFormat format);
// What the order session writes for the format (its file extension and the conversion of the UBL text).
[[nodiscard]] InvoiceOutput invoiceOutputFor(InvoiceFormat format);
// Any e-invoice (UBL, CII, or a hybrid PDF carrying one) in the format. Raises EKMError with a German message for
// input that is no invoice, a PDF without one, and an invoice the format's rules refuse.
[[nodiscard]] std::string convertInvoice(std::string_view input, InvoiceFormat format);
