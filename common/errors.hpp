// The failures a call can meet. Core code throws them; the host binding
// catches them once, releases everything the call made, and raises one host
// error with what() as its text. std::bad_alloc is caught there as well.
#pragma once

#include <stdexcept>
#include <string>

namespace flowlink {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Host error identifier, "flowlink:<kind>".
    virtual const char* id() const noexcept = 0;
};

// The caller passed arguments the tool cannot take.
class BadInput : public Error {
public:
    using Error::Error;
    const char* id() const noexcept override { return "flowlink:badInput"; }
};

// A network file that a reader refused. report() is the text the reader
// printed (line breaks included); what() is that text without line breaks.
class BadFile : public Error {
public:
    BadFile(std::string report, std::string message)
        : Error(std::move(message)), report_(std::move(report)) {}
    const std::string& report() const noexcept { return report_; }
    const char* id() const noexcept override { return "flowlink:badFile"; }

private:
    std::string report_;
};

// No feasible flow: the flow amount cannot be routed through the network.
class Infeasible : public Error {
public:
    Infeasible(int code, const std::string& message) : Error(message), code_(code) {}
    int code() const noexcept { return code_; }
    const char* id() const noexcept override { return "flowlink:infeasible"; }

private:
    int code_;
};

// Memory ran out, or a size cannot be represented.
class OutOfMemory : public Error {
public:
    using Error::Error;
    const char* id() const noexcept override { return "flowlink:outOfMemory"; }
};

// A file could not be created, written, read or renamed.
class FileError : public Error {
public:
    using Error::Error;
    const char* id() const noexcept override { return "flowlink:file"; }
};

// The user interrupted the call (Ctrl-C).
class Interrupted : public Error {
public:
    using Error::Error;
    const char* id() const noexcept override { return "flowlink:interrupted"; }
};

}  // namespace flowlink
