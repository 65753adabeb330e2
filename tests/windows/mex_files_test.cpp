// The Windows MEX files, loaded with LoadLibrary and called through their
// exported mexFunction with the host stub's arrays: results, host errors
// (identifier and message), what a call leaves allocated, and the network
// file a linking tool writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tests/windows/mex_stub.hpp"

namespace {

// A loaded MEX file.
class MexFile {
public:
    explicit MexFile(const std::string& name)
    {
        const std::string path = std::string(FLOWLINK_WINDOWS_MEX_DIR) + "\\" + name + ".mexw64";
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module_ != nullptr)
            entry_ = reinterpret_cast<flowlink_mex_function>(
                reinterpret_cast<void*>(GetProcAddress(module_, "mexFunction")));
    }
    MexFile(const MexFile&) = delete;
    MexFile& operator=(const MexFile&) = delete;
    ~MexFile()
    {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    bool loaded() const { return module_ != nullptr; }
    flowlink_mex_function entry() const { return entry_; }

private:
    HMODULE module_ = nullptr;
    flowlink_mex_function entry_ = nullptr;
};

// A host array made by the test, destroyed with the object.
class Arg {
public:
    static Arg matrix(std::size_t rows, std::size_t cols, const std::vector<double>& column_major)
    {
        Arg a(mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL));
        std::copy(column_major.begin(), column_major.end(), mxGetPr(a.get()));
        return a;
    }
    static Arg row(const std::vector<double>& values) { return matrix(1, values.size(), values); }
    static Arg scalar(double value) { return row({value}); }
    static Arg text(const std::string& s) { return Arg(mxCreateString(s.c_str())); }
    static Arg cell() { return Arg(mxCreateCellMatrix(1, 1)); }
    static Arg complex_row(std::size_t n) { return Arg(mxCreateDoubleMatrix(1, static_cast<mwSize>(n), mxCOMPLEX)); }

    Arg(Arg&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg()
    {
        if (array_ != nullptr) mxDestroyArray(array_);
    }
    mxArray* get() const { return array_; }

private:
    explicit Arg(mxArray* a) : array_(a) {}
    mxArray* array_;
};

struct Outcome {
    bool raised = false;
    std::string id;
    std::string message;
    std::vector<double> result;  // slot 0, column-major
    std::size_t rows = 0, cols = 0;
    std::size_t arrays_left = 0;  // besides the inputs and the result
    std::size_t texts_left = 0;
};

Outcome call(const MexFile& mex, const std::vector<const Arg*>& args, int nlhs = 1)
{
    std::vector<const mxArray*> prhs;
    for (const Arg* a : args) prhs.push_back(a->get());
    mxArray* plhs[1] = {nullptr};
    const std::size_t before = flowlink_stub_live_arrays();
    const flowlink_stub_outcome o =
        flowlink_stub_call(mex.entry(), nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
    Outcome out;
    out.raised = o.raised != 0;
    out.id = o.id;
    out.message = o.message;
    if (plhs[0] != nullptr) {
        out.rows = mxGetM(plhs[0]);
        out.cols = mxGetN(plhs[0]);
        const double* p = mxGetPr(plhs[0]);
        if (p != nullptr) out.result.assign(p, p + out.rows * out.cols);
        mxDestroyArray(plhs[0]);
    }
    out.arrays_left = flowlink_stub_live_arrays() - before;
    out.texts_left = flowlink_stub_live_texts();
    return out;
}

const std::vector<double> chain_links_1{1, 2, 4, 6, 100, 110};
const std::vector<double> chain_links_2{4, 6, 7, 10, 110, 120};

TEST(MexFiles, EveryMexFileLoadsAndExportsMexFunction)
{
    for (const char* name :
         {"pairgaps", "chainsheet", "maxlink", "maxlinkb", "costlink", "costlink_plain", "costlinkb", "winbadge"}) {
        const MexFile mex(name);
        ASSERT_TRUE(mex.loaded()) << name << ": error " << GetLastError();
        EXPECT_NE(mex.entry(), nullptr) << name;
    }
}

TEST(MexFiles, MaxlinkSolvesTheChainAndWritesItsNetworkFile)
{
    const MexFile mex("maxlink");
    ASSERT_TRUE(mex.loaded());
    std::filesystem::remove("myasiout13.txt");
    const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2);
    const Outcome r = call(mex, {&l1, &l2});
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    EXPECT_EQ(r.rows, 1u);
    EXPECT_EQ(r.result, (std::vector<double>{3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.texts_left, 0u);
    std::ifstream file("myasiout13.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("p max 9 10\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // the same bytes as on Linux
}

TEST(MexFiles, CostlinkReturnsTheChain)
{
    for (const char* name : {"costlink", "costlink_plain"}) {
        const MexFile mex(name);
        ASSERT_TRUE(mex.loaded()) << name;
        const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2), flow = Arg::scalar(3);
        const Outcome r = call(mex, {&l1, &l2, &flow});
        ASSERT_FALSE(r.raised) << name << ": " << r.id << ": " << r.message;
        EXPECT_EQ(r.rows, 2u) << name;
        EXPECT_EQ(r.result, (std::vector<double>{2, 1, 6, 4, 6, 4, 10, 7, 0, 0, 0, 0})) << name;
    }
}

TEST(MexFiles, PairgapsReturnsSignedDifferencesIn1D)
{
    const MexFile mex("pairgaps");
    ASSERT_TRUE(mex.loaded());
    const Arg a = Arg::matrix(2, 1, {1, 4}), b = Arg::matrix(3, 1, {3, 0, 10});
    const Outcome r = call(mex, {&a, &b}, 0);  // no output asked: slot 0 all the same
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.rows, 2u);
    EXPECT_EQ(r.result, (std::vector<double>{2, -1, -1, -4, 9, 6}));
}

TEST(MexFiles, RefusedCallsRaiseTheHostErrorAndLeaveNothingAllocated)
{
    const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2), flow = Arg::scalar(3);
    const Arg empty = Arg::matrix(0, 6, {}), word = Arg::text("abcdef"), cell = Arg::cell();
    const Arg complex = Arg::complex_row(6);
    struct Case {
        const char* mex;
        std::vector<const Arg*> args;
        int nlhs;
        std::string id, message;
    };
    const std::vector<Case> cases{
        {"maxlink", {&l1}, 1, "flowlink:badInput", "The function requires two inputs."},
        {"maxlink", {&empty, &l2}, 1, "flowlink:badInput", "first link table must not be empty."},
        {"maxlink", {&word, &l2}, 1, "flowlink:badInput", "first link table must be a real, full double matrix."},
        {"maxlink", {&l1, &complex}, 1, "flowlink:badInput", "second link table must be a real, full double matrix."},
        {"maxlinkb", {&l1}, 1, "flowlink:badInput", "The function requires two inputs."},
        {"costlink", {&l1, &l2}, 1, "flowlink:badInput", "The function requires three inputs."},
        {"costlinkb", {&l1, &l2, &flow}, 1, "flowlink:badInput", "The function requires 4 inputs."},
        {"pairgaps", {&l1}, 1, "flowlink:badInput", "Two input parameters required."},
        {"winbadge", {&l1, &l1, &l1, &l1, &l1, &l1, &l1, &l1, &l1}, 0, "flowlink:badInput",
         "This function supports at most eight input arguments."},
        {"winbadge", {&word, &flow, &flow, &flow, &flow}, 1, "flowlink:badInput",
         "This function should have no output arguments."},
        {"winbadge", {&word, &cell, &flow, &flow, &flow}, 0, "flowlink:badInput",
         "substring flag must be a real, non-sparse numeric or logical value."},
    };
    for (const Case& c : cases) {
        const MexFile mex(c.mex);
        ASSERT_TRUE(mex.loaded()) << c.mex;
        const Outcome r = call(mex, c.args, c.nlhs);
        EXPECT_TRUE(r.raised) << c.mex << ": " << c.message;
        EXPECT_EQ(r.id, c.id) << c.mex;
        EXPECT_EQ(r.message, c.message) << c.mex;
        EXPECT_TRUE(r.result.empty() && r.rows == 0) << c.mex << ": a failed call returns no result";
        EXPECT_EQ(r.arrays_left, 0u) << c.mex;
        EXPECT_EQ(r.texts_left, 0u) << c.mex;
    }
}

TEST(MexFiles, WinbadgeSetsTheIconOfAWindowOfThisProcess)
{
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"flowlink-mex-test";
    RegisterClassW(&window_class);
    // "Café winbadge", given to the MEX file as UTF-8.
    const HWND window = CreateWindowExW(0, L"flowlink-mex-test", L"Caf\u00e9 winbadge", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                        50, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const MexFile mex("winbadge");
    ASSERT_TRUE(mex.loaded());
    const Arg title = Arg::text("caf\xC3\xA9 WINBADGE"), no = Arg::scalar(0), yes = Arg::scalar(1);
    const Arg warning = Arg::scalar(3), by_name = Arg::scalar(-1), file = Arg::scalar(0);
    const Arg name = Arg::text("IDI_QUESTION");
    Outcome r = call(mex, {&title, &no, &no, &yes, &warning}, 0);
    EXPECT_FALSE(r.raised) << r.message;
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0),
              reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(32515))));
    r = call(mex, {&title, &no, &no, &yes, &by_name, &file, &name}, 0);
    EXPECT_FALSE(r.raised) << r.message;
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(32514))));
    EXPECT_EQ(r.texts_left, 0u);
    EXPECT_EQ(r.arrays_left, 0u);
    DestroyWindow(window);
}

}  // namespace
