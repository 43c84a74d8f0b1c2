#pragma once

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

// Hybrid PDFs for the tests, made with qpdf: one blank page and the embedded files asked for, each named in the
// catalog's /AF array, in the /EmbeddedFiles name tree, or both; encrypted when asked.
namespace hybridpdf {

struct Embedded
{
    std::string name;
    std::string content;
    bool inAf = true;
    bool inTree = true;
    bool declareSize = true; // /Params /Size; a zip bomb does not say how large it is
};

struct Options
{
    std::string userPassword, ownerPassword; // encryption when either is set
};

inline std::string deflated(const std::string& data)
{
    std::string out;
    Pl_String sink("out", nullptr, out);
    Pl_Flate flate("flate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    return out;
}

inline std::string make(const std::vector<Embedded>& files, const Options& options = {})
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFObjectHandle af = QPDFObjectHandle::newArray();
    QPDFEmbeddedFileDocumentHelper tree(pdf);
    for (const auto& file : files) {
        QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, file.content);
        stream.setSubtype("text/xml");
        if (!file.declareSize) {
            stream.getObjectHandle().replaceStreamData(
                deflated(file.content), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            stream.getObjectHandle().getDict().removeKey("/Params");
        }
        QPDFFileSpecObjectHelper spec = QPDFFileSpecObjectHelper::createFileSpec(pdf, file.name, stream);
        spec.getObjectHandle().replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Data"));
        if (file.inAf)
            af.appendItem(spec.getObjectHandle());
        if (file.inTree)
            tree.replaceEmbeddedFile(file.name, spec);
    }
    if (af.getArrayNItems() > 0)
        pdf.getRoot().replaceKey("/AF", af);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setDecodeLevel(qpdf_dl_none); // the streams as made: a zip bomb stays one
    if (!options.userPassword.empty() || !options.ownerPassword.empty())
        writer.setR6EncryptionParameters(options.userPassword.c_str(), options.ownerPassword.c_str(), true, true, true,
                                         true, true, true, qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

} // namespace hybridpdf
