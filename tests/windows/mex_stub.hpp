// A stand-in for the host's mx and mex calls, as a DLL that the Windows MEX
// files of the tests link against: the MEX files are built against the
// host's own mex.h, and the linker refuses any host call the stub lacks.
// Arrays hold real or complex doubles, text (one byte per character, as
// mxArrayToString hands it out) or nothing readable (a cell, say).
//
// The test side calls a MEX file's mexFunction through flowlink_stub_call,
// which turns the host error raised by mexErrMsgIdAndTxt into a returned
// identifier and message, as the host would, and counts what the call
// leaves allocated.
#pragma once

#include <cstddef>

#include "mex.h"

#if defined(FLOWLINK_MEX_STUB_BUILD)
#define FLOWLINK_MEX_STUB_API __declspec(dllexport)
#else
#define FLOWLINK_MEX_STUB_API __declspec(dllimport)
#endif

extern "C" {

using flowlink_mex_function = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// What one call of a mexFunction ended with.
struct flowlink_stub_outcome {
    int raised;              // nonzero: the MEX file raised a host error
    char id[128];            // its identifier ("" for none)
    char message[2048];      // its message
};

// Runs f; a host error ends it as it ends a call in the host.
FLOWLINK_MEX_STUB_API flowlink_stub_outcome flowlink_stub_call(flowlink_mex_function f, int nlhs, mxArray* plhs[],
                                                               int nrhs, const mxArray* prhs[]);
// Arrays and mxArrayToString texts alive now.
FLOWLINK_MEX_STUB_API std::size_t flowlink_stub_live_arrays();
FLOWLINK_MEX_STUB_API std::size_t flowlink_stub_live_texts();
// What mexPrintf printed since the last call of this function.
FLOWLINK_MEX_STUB_API const char* flowlink_stub_take_printed();
}
