#pragma once

// A CII text of any number of line items for the tests and benchmarks of the hybrid PDF: an official CII sample
// with its first line item repeated. Only its size and shape matter there; its totals do not add up.

#include <string>

namespace ciifactory {

inline std::string withLineItems(const std::string& sample, int items)
{
    const std::string open = "<ram:IncludedSupplyChainTradeLineItem>";
    const std::string close = "</ram:IncludedSupplyChainTradeLineItem>";
    const std::size_t begin = sample.find(open);
    const std::size_t end = sample.find(close, begin);
    if (begin == std::string::npos || end == std::string::npos)
        return sample;
    const std::string item = sample.substr(begin, end + close.size() - begin) + "\n";
    std::string result = sample.substr(0, begin);
    result.reserve(sample.size() + item.size() * static_cast<std::size_t>(items));
    for (int i = 0; i < items; ++i)
        result += item;
    result += sample.substr(end + close.size());
    return result;
}

} // namespace ciifactory
