#pragma once

#include <string>

// The invoice that a PDF/A-3 carries for software, and what its XMP metadata says about it (Factur-X 1.0).
struct EmbeddedInvoiceFile
{
    std::string fileName;         // "factur-x.xml" or "xrechnung.xml"
    std::string xml;              // the invoice's bytes, embedded unchanged
    std::string description;      // the file spec dictionary's /Desc
    std::string relationship;     // /AFRelationship without the slash: "Alternative", "Data" or "Source"
    std::string conformanceLevel; // fx:ConformanceLevel: "EN 16931" or "XRECHNUNG"
    std::string version;          // fx:Version: "1.0" (Factur-X) or the XRechnung version "3.0"
};

// Turns a PDF/A-1b (Qt's output intent, fonts and XMP) into a PDF/A-3b with the invoice embedded: the embedded
// file stream (/Subtype /text#2Fxml, /Params with /ModDate, /Size and /CheckSum), its file spec dictionary (/Filespec) with
// /F, /UF, /Desc and /AFRelationship in the /EmbeddedFiles name tree and the catalog's /AF array; the XMP kept
// with pdfaid:part 3 and the Factur-X extension schema and fields added, the document information's dates
// matching it; written as PDF 1.7 without object streams, with a newline before every endstream. Raises
// EKMError with a German message when the PDF cannot be read or lacks XMP metadata.
[[nodiscard]] std::string pdfa3WithInvoice(const std::string& pdfa1, const EmbeddedInvoiceFile& invoice);

// The XMP packet of a PDF/A-1 made one of PDF/A-3 with the Factur-X fields of the invoice: pdfaid:part 3, the
// extension schema declared in pdfaExtension:schemas and fx:DocumentType, DocumentFileName, Version and
// ConformanceLevel. Raises EKMError when the packet has no pdfaid:part or no rdf:RDF.
[[nodiscard]] std::string facturXMetadata(const std::string& xmp, const EmbeddedInvoiceFile& invoice);
