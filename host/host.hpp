// The host binding every tool uses: read-only views of the arguments, the
// result, printing, and the entry that turns a C++ exception into one host
// error. This header is host-neutral; only mex_binding.cpp sees the host's
// own headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/interrupt.hpp"

namespace flowlink::host {

// A column-major matrix argument: element (i, j) is data[i + j * rows].
struct MatrixView {
    std::size_t rows = 0;
    std::size_t cols = 0;
    const double* data = nullptr;

    std::size_t size() const { return rows * cols; }
    bool empty() const { return size() == 0; }
    double at(std::size_t i, std::size_t j) const { return data[i + j * rows]; }
};

// The zero-filled result matrix, column-major like the arguments.
struct ResultView {
    std::size_t rows = 0;
    std::size_t cols = 0;
    double* data = nullptr;

    std::size_t size() const { return rows * cols; }
};

// One call from the host. Argument indices are 0-based; names are the ones
// the error messages use ("first link table").
class Call {
public:
    virtual ~Call() = default;

    virtual int input_count() const = 0;
    // The number of results the caller asked for (0 is allowed everywhere).
    virtual int output_count() const = 0;

    // Shape of an argument, whatever its class; no data is read.
    virtual std::size_t rows(int i) const = 0;
    virtual std::size_t cols(int i) const = 0;

    // A real, full (not sparse) double array, else BadInput naming it.
    virtual MatrixView matrix(int i, std::string_view name) const = 0;
    // The first element of a real, non-sparse numeric or logical array that
    // has at least one element, as a double; else BadInput naming it.
    virtual double scalar(int i, std::string_view name) const = 0;

    virtual bool is_text(int i) const = 0;
    // The characters of a character array (is_text(i) must hold).
    virtual std::string text(int i) const = 0;

    // Creates result slot 0 as a zero-filled real double matrix.
    virtual ResultView make_result(std::size_t rows, std::size_t cols) = 0;

    // Text on the host's console.
    virtual void print(std::string_view text) const = 0;
};

// Raises BadInput with the message unless the call has exactly `count`
// inputs.
void require_inputs(const Call& call, int count, const char* message);

// A table of candidate links (x0 y0 x1 y1 w0 w1 per row): a real double
// matrix; one that has rows has at least six columns. A table without rows
// has no links.
MatrixView link_table(const Call& call, int i, std::string_view name);

// The result is shaped after this table, so it must have an element.
void require_elements(const MatrixView& table, std::string_view name);

// The host's own interrupt check (Ctrl-C) as a plain poll for core code:
// Octave's quit check, MATLAB's utIsInterruptPending where the MEX file can
// reach it, a poll that never fires elsewhere. A pending interrupt is taken
// over by the poll and ends the call as the host error
// "flowlink:interrupted". Poll from the calling thread only; while nothing
// is pending a poll costs a load or a call.
InterruptPoll interrupt_poll();

}  // namespace flowlink::host

// Each MEX file defines its tool's body. Whatever it throws becomes one host
// error, raised after the call's objects are gone.
void flowlink_tool_main(flowlink::host::Call& call);
