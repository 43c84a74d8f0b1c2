#pragma once

#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The official XRechnung samples beside the checkout: UBL files, and in cii/ the CII file of the same case.
inline std::filesystem::path officialSamples()
{
    return std::filesystem::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples";
}

// The base names of the official cases ("01.01a-INVOICE") that have a UBL file.
inline std::vector<std::string> officialUblCases()
{
    std::vector<std::string> cases;
    for (const auto& entry : std::filesystem::directory_iterator(officialSamples())) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = "_ubl.xml";
        if (name.size() > suffix.size() && name.ends_with(suffix))
            cases.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

inline std::string fileText(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Every text of an XML document by the path of local names below the root ("ExchangedDocument/ID"), in
// document order: enough to compare the key terms of two files without a reader of their syntax.
inline std::map<std::string, std::vector<std::string>> textsByPath(const std::string& xml)
{
    std::map<std::string, std::vector<std::string>> texts;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::vector<std::string> path;
    QString text;
    bool root = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!root)
                path.push_back(reader.name().toString().toStdString());
            root = false;
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (path.empty())
                break;
            std::string joined;
            for (const auto& step : path)
                joined += (joined.empty() ? "" : "/") + step;
            const QString trimmed = text.trimmed();
            if (!trimmed.isEmpty())
                texts[joined].push_back(trimmed.toStdString());
            text.clear();
            path.pop_back();
            break;
        }
        default:
            break;
        }
    }
    return texts;
}

// A decimal without trailing zeros of its fraction ("30.000" -> "30", "4.50" -> "4.5"); other text unchanged.
inline std::string plainNumber(std::string text)
{
    if (text.find_first_not_of("-0123456789.") != std::string::npos || text.find('.') == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}
