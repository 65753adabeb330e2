// The Windows MEX files, loaded with LoadLibrary and called through their
// exported mexFunction with the host stub's arrays: results, host errors
// (identifier and message), what a call leaves allocated, and the network
// file a linking tool writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/winbadge/windows_api.hpp"

#include "tests/windows/mex_stub.hpp"

namespace {

// A loaded MEX file.
class MexFile {
public:
    // A failed load throws nothing and leaves module_ null, so a test has to check loaded() before
    // it uses entry().
    explicit MexFile(const std::string& name)
    {
        const std::string path = std::string(FLOWLINK_WINDOWS_MEX_DIR) + "\\" + name + ".mexw64";
        // The flag makes Windows look for the file's own DLLs in the directory of the MEX file
        // first. It is meant for absolute paths, so the directory macro has to supply one.
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        // entry_ stays null when the file loads but does not export mexFunction, which keeps the
        // two failures apart.
        if (module_ != nullptr)
            entry_ = reinterpret_cast<flowlink_mex_function>(
                reinterpret_cast<void*>(GetProcAddress(module_, "mexFunction")));
    }
    // A copy would release the same module a second time.
    MexFile(const MexFile&) = delete;
    MexFile& operator=(const MexFile&) = delete;
    ~MexFile()
    {
        // Once the module is freed, a pointer obtained from entry() may lead to unmapped code, so
        // it must not outlive this object.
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
    // The values go in column by column: matrix(2, 2, {0, 0, 0, 5}) holds the rows (0, 0) and (0,
    // 5). The copy does not check sizes, so there must be no more than rows * cols values.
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
    // A 1 x k cell array that owns the elements.
    static Arg cell_of(std::vector<Arg> elements)
    {
        Arg a(mxCreateCellMatrix(1, static_cast<mwSize>(elements.size())));
        for (std::size_t k = 0; k < elements.size(); ++k) {
            mxSetCell(a.get(), static_cast<mwIndex>(k), elements[k].array_);
            // The cell now owns the array and destroys it with itself. Without this line the
            // element's destructor would destroy it a second time.
            elements[k].array_ = nullptr;
        }
        return a;
    }

    // A 1 x 1 struct with one field that owns its value.
    static Arg struct_of(const char* field, Arg value)
    {
        // The host expects an array of field names; the address of the one pointer serves as an
        // array of length 1.
        Arg a(mxCreateStructMatrix(1, 1, 1, &field));
        mxSetFieldByNumber(a.get(), 0, 0, value.array_);
        // Ownership has passed to the struct, so the parameter must not destroy the array when the
        // function returns.
        value.array_ = nullptr;
        return a;
    }

    // Leaves the source with null, which its destructor ignores. Since copying is ruled out, this
    // is what lets an Arg be returned and stored in a vector.
    Arg(Arg&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg()
    {
        if (array_ != nullptr) mxDestroyArray(array_);
    }
    mxArray* get() const { return array_; }

private:
    // Takes ownership of the array. It is private, so an Arg can be made only through the
    // functions above.
    explicit Arg(mxArray* a) : array_(a) {}
    mxArray* array_;
};

// A result copied out of the host's arrays: a double matrix, or a 1 x 1
// struct with its fields in order.
struct Value {
    bool is_struct = false;
    std::size_t rows = 0, cols = 0;
    std::vector<double> data;  // column-major
    std::vector<std::pair<std::string, Value>> fields;

    // Searches the fields in order and throws when the name is not there, so a misspelt or absent
    // field fails the test instead of reading as an empty value.
    const Value& operator[](const std::string& name) const
    {
        for (const auto& [n, v] : fields)
            if (n == name) return v;
        throw std::out_of_range("no field " + name);
    }
    // Gives the first value and throws on an empty matrix, so an empty field cannot pass for 0.
    double number() const { return data.at(0); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& field : fields) all.push_back(field.first);
        return all;
    }
};

// Copies an array with all it contains, calling itself for each field of a struct, so that the
// host's array can be destroyed afterwards. Of a struct array only element 0 is read. Numbers are
// read as doubles, which suits double matrices alone.
Value value_of(const mxArray* a)
{
    Value v;
    v.rows = mxGetM(a);
    v.cols = mxGetN(a);
    if (mxIsStruct(a)) {
        v.is_struct = true;
        for (int k = 0; k < mxGetNumberOfFields(a); ++k)
            v.fields.emplace_back(mxGetFieldNameByNumber(a, k), value_of(mxGetFieldByNumber(a, 0, k)));
        return v;
    }
    const double* p = mxGetPr(a);
    if (p != nullptr) v.data.assign(p, p + v.rows * v.cols);
    return v;
}

// Slot 0 appears twice: flat in result, rows and cols, and again in results. Slots left unset are
// skipped there, so an index into results equals the slot number only if no earlier slot is empty.
struct Outcome {
    bool raised = false;
    std::string id;
    std::string message;
    std::vector<double> result;  // slot 0, column-major
    std::size_t rows = 0, cols = 0;
    std::vector<Value> results;   // every slot the call set, in order
    std::size_t arrays_left = 0;  // besides the inputs and the results
    std::size_t texts_left = 0;
};

constexpr int MAX_RESULTS = 3;

// Calls the MEX file through the stub, copies the results out and destroys them, and only then
// counts what is still allocated. What remains was neither an input nor a result.
Outcome call(const MexFile& mex, const std::vector<const Arg*>& args, int nlhs = 1)
{
    std::vector<const mxArray*> prhs;
    for (const Arg* a : args) prhs.push_back(a->get());
    mxArray* plhs[MAX_RESULTS] = {nullptr, nullptr, nullptr};
    // Has to come before the call, since a MEX file may write as many slots as it is told there
    // are.
    if (nlhs > MAX_RESULTS) throw std::invalid_argument("more results than the test holds");
    // The inputs already exist at this point, so they cancel out of the difference taken at the
    // end.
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
    }
    // Goes through all three slots and not just the first nlhs, because a MEX file may set slot 0
    // even when no output was asked for.
    for (mxArray*& slot : plhs) {
        if (slot == nullptr) continue;
        out.results.push_back(value_of(slot));
        mxDestroyArray(slot);
        slot = nullptr;
    }
    // The subtraction is unsigned: a call that destroyed one of its inputs would give a huge
    // number and not a negative one, which fails the check for 0 just the same.
    out.arrays_left = flowlink_stub_live_arrays() - before;
    // A plain count with no earlier value taken off, so texts left by a previous call would show
    // up here too.
    out.texts_left = flowlink_stub_live_texts();
    return out;
}

// Equal positions in the two vectors belong together, which gives the pairs 1-4, 2-6, 4-7, 6-10,
// 100-110 and 110-120.
const std::vector<double> chain_links_1{1, 2, 4, 6, 100, 110};
const std::vector<double> chain_links_2{4, 6, 7, 10, 110, 120};

TEST(MexFiles, EveryMexFileLoadsAndExportsMexFunction)
{
    for (const char* name :
         {"pairgaps", "chainsheet", "maxlink", "maxlinkb", "costlink", "costlink_plain", "costlinkb", "winbadge",
          "flowtrack", "flowtrack_write"}) {
        // The object lives for one round, so each file is unloaded before the next one is loaded.
        const MexFile mex(name);
        ASSERT_TRUE(mex.loaded()) << name << ": error " << GetLastError();
        EXPECT_NE(mex.entry(), nullptr) << name;
    }
}

TEST(MexFiles, MaxlinkSolvesTheChainAndWritesItsNetworkFile)
{
    const MexFile mex("maxlink");
    ASSERT_TRUE(mex.loaded());
    // A file left by an earlier run could otherwise satisfy the checks below without this call
    // having written anything.
    std::filesystem::remove("myasiout13.txt");
    const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2);
    const Outcome r = call(mex, {&l1, &l2});
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    EXPECT_EQ(r.rows, 1u);
    // One row of six values with 3 in front and zeros behind it.
    EXPECT_EQ(r.result, (std::vector<double>{3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.texts_left, 0u);
    // Binary mode is needed for the check on '\r': in text mode Windows would turn "\r\n" into
    // "\n" while reading and hide the difference.
    std::ifstream file("myasiout13.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("p max 9 10\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // the same bytes as on Linux
}

TEST(MexFiles, CostlinkReturnsTheChain)
{
    // Both files are given the same call and have to return the same matrix.
    for (const char* name : {"costlink", "costlink_plain"}) {
        const MexFile mex(name);
        ASSERT_TRUE(mex.loaded()) << name;
        const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2), flow = Arg::scalar(3);
        const Outcome r = call(mex, {&l1, &l2, &flow});
        ASSERT_FALSE(r.raised) << name << ": " << r.id << ": " << r.message;
        EXPECT_EQ(r.rows, 2u) << name;
        // Two rows in column-major order: the first reads 2 6 6 10 0 0 and the second 1 4 4 7 0 0.
        // The pairs 2-6, 6-10 and 1-4, 4-7 all occur in the link tables; zeros fill the other
        // columns.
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
    // The entry in row i and column j is b(j) - a(i). The first column is 3 - 1 = 2 and 3 - 4 =
    // -1, the second 0 - 1 = -1 and 0 - 4 = -4, the third 10 - 1 = 9 and 10 - 4 = 6.
    EXPECT_EQ(r.result, (std::vector<double>{2, -1, -1, -4, 9, 6}));
}

TEST(MexFiles, RefusedCallsRaiseTheHostErrorAndLeaveNothingAllocated)
{
    // These arrays serve many cases. The table keeps pointers to them, so they have to outlive it.
    const Arg l1 = Arg::row(chain_links_1), l2 = Arg::row(chain_links_2), flow = Arg::scalar(3);
    const Arg empty = Arg::matrix(0, 6, {}), word = Arg::text("abcdef"), cell = Arg::cell();
    const Arg complex = Arg::complex_row(6);
    const Arg points = Arg::matrix(2, 2, {0, 0.1, 0, 0}), frames = Arg::matrix(2, 1, {1, 2});
    const Arg foo = Arg::text("Foo"), max_gap = Arg::text("MaxGap"), half = Arg::scalar(0.5);
    // An Arg cannot be copied and so cannot come from an initializer list, hence the vector filled
    // inside a lambda. The two cells have 2 and 3 columns, which the refusal names as C{1} and
    // C{2}.
    const Arg ragged = Arg::cell_of([] {
        std::vector<Arg> frames_of;
        frames_of.push_back(Arg::matrix(1, 2, {0, 0}));
        frames_of.push_back(Arg::matrix(1, 3, {0, 0, 0}));
        return frames_of;
    }());
    struct Case {
        const char* mex;
        std::vector<const Arg*> args;
        int nlhs;
        std::string id, message;
    };
    // The winbadge case with nine inputs passes a row of numbers even as the title, so its message
    // shows that the inputs are counted before their classes matter. In the last case the name
    // "abcdef" has no extension from which a format could follow.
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
        {"flowtrack", {&points, &frames, &flow, &foo, &flow}, 3, "flowlink:badInput",
         "unknown option 'Foo' (the options are MaxGap, Motion, Costs, StrictGate, EndCost, GapCost, Divisions, "
         "DivisionCost, Merges, MergeCost, FeatureWeights, MaxCandidates, Threads, Window, Verbose, Features)."},
        {"flowtrack", {&points, &frames, &flow, &max_gap, &half}, 2, "flowlink:badInput",
         "MaxGap must be a whole number from 0 to 2147483647."},
        {"flowtrack", {&ragged, &flow}, 3, "flowlink:badInput",
         "C{2} has 3 columns where C{1} has 2: every frame needs the same dimensions."},
        {"flowtrack", {&points, &flow}, 1, "flowlink:badInput",
         "the function needs X, frame and MaxDistance (or a cell array C and MaxDistance)."},
        {"flowtrack_write", {&word, &points, &frames}, 0, "flowlink:badInput",
         "the function needs a file name, ids, X and frame: flowtrack_write(file, ids, X, frame, ...)."},
        {"flowtrack_write", {&word, &frames, &points, &frames}, 0, "flowlink:badInput",
         "the file name 'abcdef' implies no format: name the file .csv, .xml (TrackMate) or .txt (the Cell "
         "Tracking Challenge's track table), or give 'Format' ('csv', 'trackmate' or 'ctc')."},
    };
    for (const Case& c : cases) {
        const MexFile mex(c.mex);
        ASSERT_TRUE(mex.loaded()) << c.mex;
        const Outcome r = call(mex, c.args, c.nlhs);
        EXPECT_TRUE(r.raised) << c.mex << ": " << c.message;
        EXPECT_EQ(r.id, c.id) << c.mex;
        EXPECT_EQ(r.message, c.message) << c.mex;
        // A refusal has to come before slot 0 is set; with the slot empty, call() leaves result
        // and rows at their defaults.
        EXPECT_TRUE(r.result.empty() && r.rows == 0) << c.mex << ": a failed call returns no result";
        EXPECT_EQ(r.arrays_left, 0u) << c.mex;
        EXPECT_EQ(r.texts_left, 0u) << c.mex;
    }
}

// Two particles over five frames, the first one missed in frame 3 (the
// example of help flowtrack).
const std::vector<double> track_x{0, 1, 3, 4, 0, 1, 2, 3, 4, 0, 0, 0, 0, 5, 5, 5, 5, 5};
// Rows 1 to 4 are the first particle, at y = 0, and rows 5 to 9 the second, at y = 5. Frame 3 is
// absent from the first group.
const std::vector<double> track_frame{1, 2, 4, 5, 1, 2, 3, 4, 5};

TEST(MexFiles, FlowtrackGivesIdsLinksAndInfo)
{
    const MexFile mex("flowtrack");
    ASSERT_TRUE(mex.loaded());
    // The nine x values come first and the nine y values after them, so track_x becomes a 9 x 2
    // matrix. Across the missed frame the first particle moves from 1 to 3, a distance of 2, equal
    // to the radius.
    const Arg x = Arg::matrix(9, 2, track_x), frame = Arg::matrix(9, 1, track_frame), radius = Arg::scalar(2);
    // Written in lower case on purpose: the option is accepted as "maxgap" as well as "MaxGap".
    const Arg max_gap = Arg::text("maxgap"), one = Arg::scalar(1);
    // The costs given, so the figures below hold whatever the defaults are.
    const Arg end_cost = Arg::text("EndCost"), gap_cost = Arg::text("GapCost"), quarter = Arg::scalar(0.25);
    const Arg costs = Arg::text("Costs"), fixed = Arg::text("fixed");
    const Outcome r = call(mex, {&x, &frame, &radius, &max_gap, &one, &end_cost, &one, &gap_cost, &quarter, &costs, &fixed},
                           3);
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    ASSERT_EQ(r.results.size(), 3u);
    const Value& ids = r.results[0];
    EXPECT_EQ(ids.rows, 9u);
    EXPECT_EQ(ids.cols, 1u);
    // One id per detection in the order of the input rows. The first particle keeps id 1 across
    // the missed frame.
    EXPECT_EQ(ids.data, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 2}));
    const Value& links = r.results[1];
    ASSERT_EQ(links.rows, 7u);
    ASSERT_EQ(links.cols, 3u);
    // Links name detections by one-based row. The pair 2 to 3 is the one that bridges frame 3, and
    // there is none from 4 to 5, where the second particle begins.
    const std::vector<double> from{1, 2, 3, 5, 6, 7, 8}, to{2, 3, 4, 6, 7, 8, 9};
    const std::vector<double> cost{0.25, 0.75, 0.25, 0.25, 0.25, 0.25, 0.25};
    // The 7 x 3 matrix is stored by columns, so the sources start at 0, the targets at 7 and the
    // costs at 14.
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(links.data[k], from[k]) << k;
        EXPECT_EQ(links.data[k + 7], to[k]) << k;
        EXPECT_NEAR(links.data[k + 14], cost[k], 1e-9) << k;
    }
    const Value& info = r.results[2];
    ASSERT_TRUE(info.is_struct);
    EXPECT_EQ(info.names(), (std::vector<std::string>{"tracks", "links", "gaps_closed", "divisions", "merges",
                                                      "total_cost", "candidates", "largest_part", "parents",
                                                      "time", "model"}));
    EXPECT_EQ(info["tracks"].number(), 2);
    EXPECT_EQ(info["links"].number(), 7);
    EXPECT_EQ(info["gaps_closed"].number(), 1);
    EXPECT_EQ(info["divisions"].number() + info["merges"].number(), 0);
    // The link costs add up to 6 * 0.25 + 0.75 = 2.25. The remaining 2 equals an EndCost of 1 for
    // each of the two tracks.
    EXPECT_NEAR(info["total_cost"].number(), 4.25, 1e-9);
    // Ten agrees with counting pairs of one particle: six between neighbouring frames (two and
    // four), and four that skip one frame (one and three). The two particles are 5 apart, beyond
    // the radius.
    EXPECT_EQ(info["candidates"].number(), 10);
    // The same as the number of detections of the second particle, the longer of the two.
    EXPECT_EQ(info["largest_part"].number(), 5);
    EXPECT_EQ(info["parents"].rows, 0u);  // no division, no merge: no rows of zeros
    EXPECT_EQ(info["parents"].cols, 2u);
    const Value& time = info["time"];
    ASSERT_TRUE(time.is_struct);
    EXPECT_EQ(time.names(), (std::vector<std::string>{"candidates", "solve", "numbering", "model"}));
    // Times differ from run to run, so nothing more than their sign can be checked.
    for (const auto& [name, seconds] : time.fields) EXPECT_GE(seconds.number(), 0) << name;
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.texts_left, 0u);
}

TEST(MexFiles, FlowtrackWarnsOfFramesThatNoLinkJoins)
{
    const MexFile mex("flowtrack");
    ASSERT_TRUE(mex.loaded());
    // Drops what earlier tests printed, so that the text taken after the call belongs to this call
    // alone.
    flowlink_stub_take_printed();
    const Arg x = Arg::matrix(3, 1, {0, 0.1, 0.2}), frame = Arg::matrix(3, 1, {0, 10, 20}), radius = Arg::scalar(1);
    const Outcome r = call(mex, {&x, &frame, &radius});
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    const std::string printed = flowlink_stub_take_printed();
    EXPECT_NE(printed.find("warning: every frame number differs from the next by a multiple of 10"), std::string::npos)
        << printed;
    EXPECT_EQ(r.arrays_left, 0u);
}

TEST(MexFiles, FlowtrackTakesOneCellPerFrame)
{
    const MexFile mex("flowtrack");
    ASSERT_TRUE(mex.loaded());
    // Filled one by one, because an initializer list would need to copy the move-only arrays.
    std::vector<Arg> frames;
    frames.push_back(Arg::matrix(2, 2, {0, 0, 0, 5}));
    frames.push_back(Arg::matrix(2, 2, {1, 1, 0, 5}));
    frames.push_back(Arg::matrix(1, 2, {2, 5}));
    frames.push_back(Arg::matrix(0, 0, {}));  // a frame without detections
    frames.push_back(Arg::matrix(2, 2, {3, 3, 0, 5}));
    frames.push_back(Arg::matrix(2, 2, {4, 4, 0, 5}));
    const Arg c = Arg::cell_of(std::move(frames)), radius = Arg::scalar(2);
    // The empty frame 4 widens the first particle's gap to g = 3.
    const Arg max_gap = Arg::text("MaxGap"), two = Arg::scalar(2);
    // The first particle is absent from frames 3 and 4, so a MaxGap of 2 is just enough to join
    // its two pieces.
    const Outcome r = call(mex, {&c, &radius, &max_gap, &two}, 1);
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    EXPECT_EQ(r.rows, 9u);
    // The ids follow the cells and, within a cell, the rows. The fifth value is the single
    // detection of frame 3, which belongs to the second particle; the empty frame adds nothing.
    EXPECT_EQ(r.result, (std::vector<double>{1, 2, 1, 2, 2, 1, 2, 1, 2}));
    EXPECT_EQ(r.arrays_left, 0u);
}

// Enough detections that the candidate search and the solve run on
// several threads (the -posix runtime's), with the same ids as on one.
TEST(MexFiles, FlowtrackGivesTheSameTracksOnOneThreadAndOnMany)
{
    const MexFile mex("flowtrack");
    ASSERT_TRUE(mex.loaded());
    const std::size_t particles = 400, frames = 150, n = particles * frames;
    std::vector<double> x(2 * n), frame(n), expected(n);
    // A fixed start value makes the positions the same on every run. The generator relies on
    // unsigned arithmetic wrapping modulo 2^64.
    std::uint64_t state = 12345;
    const auto jitter = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves 53 bits, as many as a double holds exactly. Dividing by 2^53 gives a
        // value from 0 to just under 1, and the subtraction moves it to -0.5 up to just under 0.5.
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t p = 0; p < particles; ++p) {
            const std::size_t i = f * particles + p;
            // The particles stand on a 20 x 20 grid with a spacing of 10. Between frames one moves
            // at most 0.1 + 1 in x and 1 in y, about 1.5 in all, while its neighbours stay at
            // least 8.9 away. With a radius of 3 the right link is thus the only one possible.
            x[i] = 10.0 * static_cast<double>(p % 20) + 0.1 * static_cast<double>(f) + jitter();
            x[i + n] = 10.0 * static_cast<double>(p / 20) + jitter();
            frame[i] = static_cast<double>(f);
            // Every particle is present in frame 0, in the order of p, so its track is expected to
            // carry the number p + 1.
            expected[i] = static_cast<double>(p + 1);
        }
    const Arg xs = Arg::matrix(n, 2, x), fs = Arg::matrix(n, 1, frame), radius = Arg::scalar(3);
    const Arg threads = Arg::text("Threads"), verbose = Arg::text("Verbose"), one = Arg::scalar(1);
    const Arg many = Arg::scalar(4);
    flowlink_stub_take_printed();
    const Outcome alone = call(mex, {&xs, &fs, &radius, &threads, &one});
    ASSERT_FALSE(alone.raised) << alone.id << ": " << alone.message;
    // Both runs are held against the known answer and not merely against each other, so an error
    // common to the two would still show.
    EXPECT_EQ(alone.result, expected);
    // Without Verbose the call prints nothing. This also empties the buffer for the second call.
    EXPECT_EQ(std::string(flowlink_stub_take_printed()), "");
    const Outcome shared = call(mex, {&xs, &fs, &radius, &threads, &many, &verbose, &one});
    ASSERT_FALSE(shared.raised) << shared.id << ": " << shared.message;
    EXPECT_EQ(shared.result, expected);
    const std::string printed = flowlink_stub_take_printed();
    // rfind with position 0 can match at the start alone, so this checks that the output begins
    // with the line. 60000 is 400 * 150.
    EXPECT_EQ(printed.rfind("flowtrack: 60000 detections in 150 frames, 2-D; 4 threads\n", 0), 0u) << printed;
    EXPECT_EQ(shared.arrays_left, 0u);
}

// A division in the track table, written over an older file through the
// temporary file and its rename; parents come from a struct argument.
TEST(MexFiles, FlowtrackWriteReplacesTheFile)
{
    const MexFile mex("flowtrack_write");
    ASSERT_TRUE(mex.loaded());
    const std::filesystem::path file = "res_track.txt";
    // The temporary stream is closed at the end of this statement, so the old table is on disk and
    // no longer open when the MEX file replaces it. Being longer than the new one, it would leave
    // a tail if it were overwritten in place.
    std::ofstream(file) << "an older table, longer than the new one\n";
    // Track 1 covers frames 0 and 1; tracks 2 and 3 have one detection each, in frame 2.
    const Arg name = Arg::text(file.string()), ids = Arg::matrix(4, 1, {1, 1, 2, 3});
    const Arg x = Arg::matrix(4, 1, {0, 0, -1, 1}), frame = Arg::matrix(4, 1, {0, 1, 2, 2});
    const Arg info_word = Arg::text("Info");
    const char* field = "parents";
    // Stored by columns, the rows are (0, 0), (1, 0) and (1, 0): track 1 has no parent, and tracks
    // 2 and 3 both come from track 1.
    Arg info = Arg::struct_of(field, Arg::matrix(3, 2, {0, 1, 1, 0, 0, 0}));
    const Outcome r = call(mex, {&name, &ids, &x, &frame, &info_word, &info}, 0);
    ASSERT_FALSE(r.raised) << r.id << ": " << r.message;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each line holds the track, its first frame, its last frame and its parent, so "2 2 2 1" is
    // track 2, seen in frame 2 only, with parent 1.
    EXPECT_EQ(text, "1 0 1 0\n2 2 2 1\n3 2 2 1\n");
    std::size_t beside = 0;
    // Counts the names that begin with the file's own name. The file itself is one of them, so a
    // leftover with a suffix would make it two.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        beside += entry.path().filename().string().rfind("res_track.txt", 0) == 0;
    EXPECT_EQ(beside, 1u) << "a temporary file is left";
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.texts_left, 0u);
}

TEST(MexFiles, WinbadgeSetsTheIconOfAWindowOfThisProcess)
{
    WNDCLASSW window_class{};
    // The default procedure stores the icons it gets through WM_SETICON and returns them for
    // WM_GETICON, so the test needs no window procedure of its own. Messages sent from the
    // window's own thread call it directly, without a message loop.
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"flowlink-mex-test";
    // The result is not looked at here; if the class could not be registered, creating the window
    // fails and the check on its handle reports it.
    RegisterClassW(&window_class);
    // "Café winbadge", given to the MEX file as UTF-8.
    const HWND window = CreateWindowExW(0, L"flowlink-mex-test", L"Caf\u00e9 winbadge", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                        50, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const MexFile mex("winbadge");
    ASSERT_TRUE(mex.loaded());
    // Differs from the window's title in the case of ASCII letters alone, and the accented letter
    // is the same in both. The call therefore matches exactly, with the case flag off, once the
    // UTF-8 text has been converted.
    const Arg title = Arg::text("caf\xC3\xA9 WINBADGE"), no = Arg::scalar(0), yes = Arg::scalar(1);
    // In mode -1 input 6 has to be present. As a number it names no file, so the name step is the
    // last to set an icon.
    const Arg warning = Arg::scalar(3), by_name = Arg::scalar(-1), file = Arg::scalar(0);
    const Arg name = Arg::text("IDI_QUESTION");
    Outcome r = call(mex, {&title, &no, &no, &yes, &warning}, 0);
    EXPECT_FALSE(r.raised) << r.message;
    // LoadIconW with a null instance returns a shared handle for a stock icon, so the handle set
    // by the MEX file and the one loaded here can be compared directly. Mode 3 stands for id
    // 32515.
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0),
              reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(32515))));
    r = call(mex, {&title, &no, &no, &yes, &by_name, &file, &name}, 0);
    EXPECT_FALSE(r.raised) << r.message;
    // The second call replaced the icon of the first: IDI_QUESTION is id 32514. The first call was
    // checked on the big icon and this one on the small, so both sizes are covered.
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(LoadIconW(nullptr, MAKEINTRESOURCEW(32514))));
    EXPECT_EQ(r.texts_left, 0u);
    EXPECT_EQ(r.arrays_left, 0u);
    DestroyWindow(window);
}

}  // namespace
