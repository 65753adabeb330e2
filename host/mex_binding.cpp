// The only file that sees the host's headers: it implements host::Call on
// the MEX interface and exports mexFunction.
#include "host/host.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "mex.h"

#if defined(HAVE_OCTAVE)
// Octave's signal handler only records a caught SIGINT; its quit check turns
// the record into an interrupt. The MEX file runs that same check.
#include <octave/quit.h>
#elif defined(FLOWLINK_MATLAB_LIBUT)
// MATLAB's interrupt check, in libut, which the build links.
extern "C" bool utIsInterruptPending();
#elif !defined(_WIN32)
// MATLAB's interrupt check where the host process has libut loaded; the
// weak reference stays null in a host without it.
extern "C" bool utIsInterruptPending() __attribute__((weak));
#define FLOWLINK_MATLAB_LIBUT_WEAK 1
#endif

namespace flowlink::host {
namespace {

class MexCall final : public Call {
public:
    MexCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
        : nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

    int input_count() const override { return nrhs_; }
    int output_count() const override { return nlhs_; }

    std::size_t rows(int i) const override { return mxGetM(arg(i)); }
    std::size_t cols(int i) const override { return mxGetN(arg(i)); }

    MatrixView matrix(int i, std::string_view name) const override
    {
        const mxArray* a = arg(i);
        if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
            throw BadInput(std::string(name) + " must be a real, full double matrix.");
        return {mxGetM(a), mxGetN(a), mxGetPr(a)};
    }

    double scalar(int i, std::string_view name) const override
    {
        const mxArray* a = arg(i);
        if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) || mxIsSparse(a))
            throw BadInput(std::string(name) + " must be a real, non-sparse numeric or logical value.");
        if (mxGetNumberOfElements(a) == 0) throw BadInput(std::string(name) + " is empty.");
        return mxGetScalar(a);
    }

    bool is_text(int i) const override { return mxIsChar(arg(i)); }

    std::string text(int i) const override
    {
        char* s = mxArrayToString(arg(i));
        if (s == nullptr) return {};
        std::string copy;
        try {
            copy = s;
        } catch (...) {
            mxFree(s);
            throw;
        }
        mxFree(s);
        return copy;
    }

    ResultView make_result(std::size_t rows, std::size_t cols) override
    {
        discard_result();
        // A host that cannot allocate may raise its own error here, its
        // text already naming the tool: report it as memory running out.
        try {
            plhs_[0] = mxCreateDoubleMatrix(rows, cols, mxREAL);
        } catch (const std::exception&) {
            plhs_[0] = nullptr;
            throw std::bad_alloc();
        }
        if (plhs_[0] == nullptr) throw std::bad_alloc();
        made_result_ = true;
        return {rows, cols, mxGetPr(plhs_[0])};
    }

    void print(std::string_view text) const override
    {
        const std::string s(text);
        mexPrintf("%s", s.c_str());
    }

    // A failed call returns no result.
    void discard_result()
    {
        if (made_result_) {
            mxDestroyArray(plhs_[0]);
            plhs_[0] = nullptr;
            made_result_ = false;
        }
    }

private:
    const mxArray* arg(int i) const { return prhs_[i]; }

    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
    bool made_result_ = false;
};

#if defined(HAVE_OCTAVE)
// An exit that the quit check raised during a call (SIGTERM, SIGHUP): the
// call stops as interrupted, and mexFunction throws the exit on to the host
// once the call's objects are gone. Static because the poll has no call to
// keep it in; it is set and taken within one call.
struct ExitRequest {
    int status;
    bool safe_to_return;
};
std::optional<ExitRequest> exit_requested;

bool interrupt_pending(void*)
{
    if (!octave_signal_caught && octave_interrupt_state <= 0) return false;
    try {
        octave_quit();
    } catch (const octave::interrupt_exception&) {
        // The interrupt is taken over as this call's error, which ends
        // its handling: the state goes back to "none pending", as Octave's
        // own recovery from an interrupt leaves it.
        octave_interrupt_state = 0;
        return true;
    } catch (const octave::exit_exception& e) {
        exit_requested = ExitRequest{e.exit_status(), e.safe_to_return()};
        return true;
    }
    return false;
}

// The exit a poll met, thrown on to the host.
void pass_on_exit()
{
    if (!exit_requested) return;
    const ExitRequest exit = *exit_requested;
    exit_requested.reset();
    throw octave::exit_exception(exit.status, exit.safe_to_return);
}
#elif defined(FLOWLINK_MATLAB_LIBUT) || defined(FLOWLINK_MATLAB_LIBUT_WEAK)
bool interrupt_pending(void*)
{
#if defined(FLOWLINK_MATLAB_LIBUT_WEAK)
    if (utIsInterruptPending == nullptr) return false;
#endif
    return utIsInterruptPending();
}
#endif
#if !defined(HAVE_OCTAVE)
void pass_on_exit() {}
#endif

template <std::size_t N>
void copy_text(char (&to)[N], const char* from)
{
    const std::size_t n = std::min(std::strlen(from), N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

InterruptPoll interrupt_poll()
{
#if defined(HAVE_OCTAVE) || defined(FLOWLINK_MATLAB_LIBUT) || defined(FLOWLINK_MATLAB_LIBUT_WEAK)
    return InterruptPoll(&interrupt_pending, nullptr);
#else
    return InterruptPoll();
#endif
}

}  // namespace flowlink::host

#if defined(_WIN32)
#define FLOWLINK_MEX_EXPORT __declspec(dllexport)
#else
#define FLOWLINK_MEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" FLOWLINK_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                 const mxArray* prhs[])
{
    // The error is raised only once every object of the call is destroyed:
    // the host may leave this frame without unwinding it.
    char id[64] = "";
    char message[2048] = "";
    bool failed = false;
    {
        flowlink::host::MexCall call(nlhs, plhs, nrhs, prhs);
        try {
            flowlink_tool_main(call);
        } catch (const flowlink::Error& e) {
            flowlink::host::copy_text(id, e.id());
            flowlink::host::copy_text(message, e.what());
            failed = true;
        } catch (const std::bad_alloc&) {
            flowlink::host::copy_text(id, "flowlink:outOfMemory");
            flowlink::host::copy_text(message, "out of memory.");
            failed = true;
        } catch (const std::exception& e) {
            flowlink::host::copy_text(id, "flowlink:internal");
            flowlink::host::copy_text(message, e.what());
            failed = true;
        } catch (...) {
            flowlink::host::copy_text(id, "flowlink:internal");
            flowlink::host::copy_text(message, "unexpected internal failure.");
            failed = true;
        }
        if (failed) call.discard_result();
    }
    flowlink::host::pass_on_exit();
    if (failed) mexErrMsgIdAndTxt(id, "%s", message);
}
