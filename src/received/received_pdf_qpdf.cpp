/*
 * Moves the hybrid PDF extractor's file name, XML and notice into an EmbeddedInvoice.
 */
#include "hybrid/hybrid_extract.h"
#include "received/received_invoice.h"

EmbeddedInvoice extractEmbeddedInvoice(std::string_view pdf)
{
    HybridInvoice found = extractHybridInvoice(pdf);
    return {std::move(found.fileName), std::move(found.xml), std::move(found.notice)};
}
