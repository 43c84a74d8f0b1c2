#pragma once

#include <stdexcept>
#include <string>

// The system's own failures: a German (or data-layer English) message in Windows-1252.
class EKMError : public std::runtime_error
{
public:
    explicit EKMError(const std::string& message) : std::runtime_error(message) {}
};
