// flowlink._core: the tracker's core for Python. The package's Python code
// (flowlink/__init__.py) checks and converts the user's arrays and tables;
// this module reads the option table out, stores option values through it,
// and runs track_movie() with the GIL released, polling Ctrl-C and handing
// the core's progress lines over from the calling thread.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "track/defaults.hpp"
#include "track/flowtrack.hpp"
#include "track/model.hpp"
#include "track/options.hpp"
#include "track/windows.hpp"

namespace py = pybind11;

namespace flowlink::python {
namespace {

using track::OptionKind;
using track::OptionSpec;
using track::OptionValue;

// The calling thread takes the GIL back this often to look for Ctrl-C and
// hand progress lines to Python: rarely enough that a busy Python thread
// is not slowed, often enough that a call stops well within a second.
constexpr std::chrono::milliseconds POLL_PERIOD{50};

const char* kind_name(OptionKind kind)
{
    switch (kind) {
    case OptionKind::distance: return "distance";
    case OptionKind::number: return "number";
    case OptionKind::whole: return "whole";
    case OptionKind::flag: return "flag";
    case OptionKind::choice: return "choice";
    case OptionKind::weights: return "weights";
    }
    return "";
}

py::object python_value(const OptionSpec& spec, const OptionValue& value)
{
    if (const auto* v = std::get_if<double>(&value)) {
        if (spec.kind == OptionKind::whole) return py::int_(static_cast<long long>(*v));
        return py::float_(*v);
    }
    if (const auto* b = std::get_if<bool>(&value)) return py::bool_(*b);
    if (const auto* t = std::get_if<std::string>(&value)) return py::str(*t);
    py::list axes;
    for (const double v : std::get<std::vector<double>>(value)) axes.append(v);
    return axes;
}

// The table as Python reads it: one dict an option, in the table's order.
py::list option_list()
{
    const track::TrackOptions defaults;
    py::list list;
    for (const OptionSpec& spec : track::option_table()) {
        py::dict d;
        d["name"] = track::spelled(spec.name, track::Spelling::python);
        d["octave_name"] = std::string(spec.name);
        d["kind"] = kind_name(spec.kind);
        d["low"] = spec.low;
        d["high"] = spec.high;
        d["low_open"] = spec.low_open;
        py::list choices;
        for (const std::string_view c : spec.choices) choices.append(std::string(c));
        d["choices"] = choices;
        d["help"] = std::string(spec.help);
        d["must_be"] = track::must_be(spec);
        d["required"] = spec.required;
        // A rule-valued default (MaxCandidates) has no value to show: None.
        d["default"] = spec.default_text.empty() ? python_value(spec, spec.load(defaults)) : py::none();
        d["default_text"] = track::value_text(spec, defaults);
        list.append(d);
    }
    return list;
}

[[noreturn]] void wrong_type(const OptionSpec& spec, std::string_view shown)
{
    throw py::type_error(std::string(shown) + " must be " + track::must_be(spec) + ".");
}

// A Python or numpy number (a 0-d array included), never a bool or text.
bool is_number(py::handle v)
{
    if (PyBool_Check(v.ptr()) || py::isinstance<py::str>(v)) return false;
    if (PyFloat_Check(v.ptr()) || PyLong_Check(v.ptr())) return true;
    if (!PyNumber_Check(v.ptr()) || !py::hasattr(v, "__float__")) return false;
    return !py::hasattr(v, "ndim") || v.attr("ndim").cast<int>() == 0;
}

// A Python number as a double; an int too large for one is infinite, which
// the table then refuses as out of range.
double number_of(py::handle v)
{
    const double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        PyErr_Clear();
        return py::cast<bool>(v.attr("__gt__")(0)) ? HUGE_VAL : -HUGE_VAL;
    }
    return d;
}

bool is_truth(py::handle v)
{
    if (PyBool_Check(v.ptr())) return true;
    // numpy.bool_ is no Python bool, but is what a numpy user passes.
    const py::object type = py::type::of(v);
    return py::str(type.attr("__name__")).cast<std::string>() == "bool_";
}

// The value in the form the table checks; a Python type that the option's
// kind never takes is a TypeError, in the table's words.
OptionValue option_value(py::handle v, const OptionSpec& spec, std::string_view shown)
{
    const bool text = py::isinstance<py::str>(v);
    const bool truth = is_truth(v);
    switch (spec.kind) {
    case OptionKind::choice:
        if (!text) wrong_type(spec, shown);
        return v.cast<std::string>();
    case OptionKind::flag:
        if (truth) return py::cast<bool>(v);
        if (text) return v.cast<std::string>();
        if (is_number(v)) return number_of(v);
        wrong_type(spec, shown);
    case OptionKind::number:
    case OptionKind::whole:
        if (truth || !is_number(v)) wrong_type(spec, shown);
        return number_of(v);
    case OptionKind::distance:
    case OptionKind::weights:
        if (truth || text) wrong_type(spec, shown);
        if (is_number(v)) return number_of(v);
        if (!py::isinstance<py::sequence>(v) && !py::hasattr(v, "__array__")) wrong_type(spec, shown);
        {
            std::vector<double> axes;
            for (const py::handle item : py::iter(v)) {
                if (is_truth(item) || !is_number(item)) wrong_type(spec, shown);
                axes.push_back(number_of(item));
            }
            return axes;
        }
    }
    wrong_type(spec, shown);
}

// options: (name, value, shown) triples, the name in Python's spelling and
// `shown` the keyword the user wrote (memory for max_gap).
track::TrackOptions read_options(const py::list& options)
{
    track::TrackOptions out;
    for (const py::handle item : options) {
        const auto triple = item.cast<py::tuple>();
        const auto name = triple[0].cast<std::string>();
        const auto shown = triple[2].cast<std::string>();
        const OptionSpec* spec = track::find_option(name, track::Spelling::python);
        if (spec == nullptr) throw py::type_error("unknown option " + name);
        track::set_option(out, *spec, option_value(triple[1], *spec, shown), shown);
    }
    return out;
}

// What a call shares with its interrupt poll: the core's progress lines,
// which wait here until the calling thread holds the GIL, and whether the
// poll stopped the call for a Python exception (KeyboardInterrupt, or one
// raised by the progress callback), left pending in the thread's state.
class CallState {
public:
    explicit CallState(py::object progress) : progress_(std::move(progress)) {}

    void add_line(std::string_view line)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_ += line;
    }

    // With the GIL held. False, with the exception pending, when the
    // callback raised.
    bool deliver_lines()
    {
        std::string lines;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines.swap(lines_);
        }
        if (lines.empty() || progress_.is_none()) return true;
        try {
            progress_(lines);
        } catch (py::error_already_set& e) {
            e.restore();
            return false;
        }
        return true;
    }

    static bool pending(void* context) { return static_cast<CallState*>(context)->poll(); }

    bool python_error() const { return python_error_; }

private:
    bool poll()
    {
        if (std::this_thread::get_id() != owner_) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < POLL_PERIOD) return false;
        last_ = now;
        const py::gil_scoped_acquire gil;
        python_error_ = !deliver_lines() || PyErr_CheckSignals() != 0;
        return python_error_;
    }

    py::object progress_;
    std::mutex mutex_;
    std::string lines_;
    const std::thread::id owner_ = std::this_thread::get_id();
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    bool python_error_ = false;
};

template <class T>
py::array_t<T> new_array(std::size_t rows, std::size_t cols = 0)
{
    if (cols == 0) return py::array_t<T>(static_cast<py::ssize_t>(rows));
    return py::array_t<T>({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
}

// info["model"]: what the measured costs believed; only "measured" (False)
// with fixed costs. Names as in Octave's info.model.
py::dict model_dict(const track::TrackModel& m, std::size_t rows, bool labels_only)
{
    py::dict model;
    model["measured"] = m.measured;
    if (!m.measured) return model;
    const auto axes = [](const std::vector<double>& v) {
        auto a = new_array<double>(v.size());
        auto at = a.mutable_unchecked<1>();
        for (std::size_t k = 0; k < v.size(); ++k) at(static_cast<py::ssize_t>(k)) = v[k];
        return a;
    };
    model["passes"] = m.passes;
    model["step_scale"] = axes(m.step_scale);
    model["directed_step_scale"] = axes(m.directed_step_scale);
    model["directed_share"] = m.directed_share;
    model["speed"] = m.speed;
    model["speed_spread"] = m.speed_spread;
    model["miss_rate"] = m.miss_rate;
    model["gap_rate"] = m.gap_rate;
    model["gap_continue"] = m.gap_continue;
    model["end_rate"] = m.end_rate;
    model["clutter_rate"] = m.clutter_rate;
    model["near_gate_share"] = m.near_gate_share;
    model["search_range"] = axes(m.search_range);
    model["end_cost"] = m.end_cost;
    model["gap_cost"] = m.gap_cost;
    model["gap_open_cost"] = m.gap_open_cost;
    model["log_gap_cost"] = m.log_gap_cost;
    model["feature_weights"] = axes(m.feature_weights);
    model["feature_step_scale"] = axes(m.feature_step_scale);
    if (labels_only) return model;
    // N x d, from the core's column-major copy.
    const std::size_t dims = rows == 0 ? 0 : m.velocity.size() / rows;
    py::array_t<double> velocity({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(dims)});
    auto v = velocity.mutable_unchecked<2>();
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t d = 0; d < dims; ++d)
            v(static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(d)) = m.velocity[i + d * rows];
    model["velocity"] = velocity;
    return model;
}

// Without divisions and merges every branch is a whole track: parents is
// then 0 x 2, as in Octave. With labels_only the per-link and per-detection
// arrays beside ids (links, link_costs, the model's velocities) are left
// out: flowlink.link returns none of them, and at 10^6 detections they are
// some 40 MB to fill and free.
py::dict result_dict(const track::TrackResult& r, bool branching, bool labels_only)
{
    const std::size_t n = r.ids.size();
    auto ids = new_array<std::int64_t>(n);
    auto id = ids.mutable_unchecked<1>();
    for (std::size_t i = 0; i < n; ++i) id(static_cast<py::ssize_t>(i)) = std::int64_t{r.ids[i]} - 1;

    const std::size_t l = r.links.size();
    py::dict out;
    if (!labels_only) {
        auto links = new_array<std::int64_t>(l, 2);
        auto costs = new_array<double>(l);
        auto link = links.mutable_unchecked<2>();
        auto cost = costs.mutable_unchecked<1>();
        for (std::size_t k = 0; k < l; ++k) {
            const auto row = static_cast<py::ssize_t>(k);
            link(row, 0) = static_cast<std::int64_t>(r.links[k].from);
            link(row, 1) = static_cast<std::int64_t>(r.links[k].to);
            cost(row) = r.links[k].cost;
        }
        out["links"] = links;
        out["link_costs"] = costs;
    }

    auto parents = new_array<std::int64_t>(branching ? r.parents.size() : 0, 2);
    auto parent = parents.mutable_unchecked<2>();
    for (std::size_t b = 0; b < static_cast<std::size_t>(parents.shape(0)); ++b)
        for (py::ssize_t j = 0; j < 2; ++j)
            parent(static_cast<py::ssize_t>(b), j) = std::int64_t{r.parents[b][static_cast<std::size_t>(j)]} - 1;

    py::dict time;
    time["candidates"] = r.time_candidates;
    time["solve"] = r.time_solve;
    time["numbering"] = r.time_numbering;
    time["model"] = r.time_model;
    py::dict info;
    info["tracks"] = r.tracks;
    info["links"] = l;
    info["gaps_closed"] = r.gaps_closed;
    info["divisions"] = r.divisions;
    info["merges"] = r.merges;
    info["total_cost"] = r.total_cost;
    info["candidates"] = r.candidates;
    info["largest_part"] = r.largest_part;
    info["parents"] = parents;
    info["time"] = time;
    info["model"] = model_dict(r.model, n, labels_only);

    out["ids"] = ids;
    out["info"] = info;
    out["branching"] = branching;
    py::list notices;
    for (const track::Notice& notice : r.warnings) notices.append(py::make_tuple(track::kind_name(notice.kind), notice.text));
    out["warnings"] = notices;
    return out;
}

[[noreturn]] void raise_python(PyObject* type, const char* message)
{
    PyErr_SetString(type, message);
    throw py::error_already_set();
}

using Coords = py::array_t<double, py::array::f_style>;
using Frames = py::array_t<double, py::array::c_style>;

// coords: N x d, column-major float64; frames: N float64 whole numbers.
// The package's Python code has converted and checked both.
// features: None, or N x k column-major float64, which the core checks.
// A measured model as a plain dict, and back: flowlink.dask measures it in
// one task and hands it to every window's.
py::list model_list(const track::PassModels& models)
{
    py::list passes;
    for (const track::MotionModel& model : models) {
        py::dict d;
        track::visit_fields(model, [&](const char* name, const auto& field) { d[name] = field; });
        passes.append(d);
    }
    return passes;
}

track::PassModels model_from(const py::list& passes)
{
    track::PassModels models;
    for (const py::handle pass : passes) {
        const auto d = py::cast<py::dict>(pass);
        track::MotionModel& model = models.emplace_back();
        track::visit_fields(model, [&](const char* name, auto& field) {
            if (!d.contains(name)) throw py::value_error(std::string("the model has no field ") + name + ".");
            field = d[name].cast<std::remove_reference_t<decltype(field)>>();
        });
    }
    return models;
}

py::dict track_arrays(const Coords& coords, const Frames& frames, const py::list& options, py::object progress,
                      const std::optional<Coords>& features, const std::optional<py::list>& model,
                      std::optional<std::int64_t> counted_through, bool labels_only)
{
    if (coords.ndim() != 2 || frames.ndim() != 1 || frames.shape(0) != coords.shape(0))
        throw py::value_error("coords must be N x d and frames hold N elements.");
    track::Detections movie;
    movie.count = static_cast<std::size_t>(coords.shape(0));
    movie.dims = static_cast<int>(coords.shape(1));
    movie.coords = coords.data();
    movie.frames = frames.data();
    if (features) {
        if (features->ndim() != 2) throw py::value_error("features must be N x k.");
        movie.features_given = true;
        movie.features = features->data();
        movie.feature_rows = static_cast<std::size_t>(features->shape(0));
        movie.feature_count = static_cast<std::size_t>(features->shape(1));
    }
    track::TrackResult result;
    bool branching = false;
    track::PassModels given;
    track::PassModels measured;
    track::ModelCarry carry;
    try {
        if (model) {
            given = model_from(*model);
            carry.given = &given;
        } else {
            carry.measured = &measured;
        }
        if (counted_through) carry.measured_through = *counted_through;
        const track::TrackOptions settings = read_options(options);
        branching = settings.divisions || settings.merges;
        CallState state(progress);
        track::TrackHooks hooks;
        hooks.spelling = track::Spelling::python;
        hooks.interrupt = InterruptPoll(&CallState::pending, &state);
        if (settings.verbose) hooks.print = [&state](std::string_view line) { state.add_line(line); };
        try {
            const py::gil_scoped_release released;
            if (movie.count > 0) result = track::track_movie(movie, settings, hooks, carry);
        } catch (const Interrupted&) {
            if (state.python_error()) throw py::error_already_set();
            raise_python(PyExc_KeyboardInterrupt, "interrupted by the user.");
        }
        if (!state.deliver_lines()) throw py::error_already_set();
    } catch (const BadInput& e) {
        throw py::value_error(e.what());
    } catch (const OutOfMemory& e) {
        raise_python(PyExc_MemoryError, e.what());
    } catch (const std::bad_alloc&) {
        raise_python(PyExc_MemoryError, "out of memory.");
    } catch (const Error& e) {
        raise_python(PyExc_RuntimeError, e.what());
    } catch (const std::system_error& e) {
        // A worker thread the system had no memory for.
        const std::error_code code = e.code();
        if (code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory)
            raise_python(PyExc_MemoryError, (std::string("out of memory: ") + e.what() + ".").c_str());
        throw;
    }
    py::dict out = result_dict(result, branching, labels_only);
    if (!model && !measured.empty()) out["carried_model"] = model_list(measured);
    return out;
}

// The frame windows that the options make (W, context c, step S), as the
// core's stream cuts them, and what the stitch must know of the model; a
// window too short for MaxGap is a ValueError in the core's words.
// flowlink.dask cuts a movie by this plan.
py::dict window_plan(const py::list& options)
{
    try {
        const track::TrackOptions settings = read_options(options);
        const track::WindowPlan plan = track::plan_windows(settings, track::Spelling::python);
        py::dict d;
        d["width"] = plan.width;
        d["context"] = plan.context;
        d["step"] = plan.step;
        d["divisions"] = settings.divisions;
        d["merges"] = settings.merges;
        d["measured"] = settings.costs == track::Costs::measured;
        return d;
    } catch (const BadInput& e) {
        throw py::value_error(e.what());
    }
}

// Where the stream's calibration of a movie with these frames (ascending,
// each once) and counts ends, and the last frame it counts.
py::tuple calibration_span(const py::list& options, const std::vector<std::int64_t>& frames,
                           const std::vector<std::size_t>& counts)
{
    try {
        const track::TrackOptions settings = read_options(options);
        const track::WindowPlan plan = track::plan_windows(settings, track::Spelling::python);
        if (counts.size() != frames.size()) throw py::value_error("frames and counts differ in length.");
        const track::CalibrationSpan span = track::calibration_span(plan, frames, counts);
        return py::make_tuple(span.end, span.counted_through);
    } catch (const BadInput& e) {
        throw py::value_error(e.what());
    }
}

}  // namespace
}  // namespace flowlink::python

PYBIND11_MODULE(_core, m)
{
    using namespace flowlink;
    m.doc() = "The whole-movie tracker's core (use the flowlink package's functions).";
    m.def("options", &python::option_list, "The tracker's option table, one dict an option.");
    m.attr("COORDINATE_LIMIT") = track::COORDINATE_LIMIT;
    m.attr("FRAME_LIMIT") = track::FRAME_LIMIT;
    m.def("track", &python::track_arrays, py::arg("coords"), py::arg("frames"), py::arg("options"),
          py::arg("progress") = py::none(), py::arg("features") = py::none(), py::arg("model") = py::none(),
          py::arg("counted_through") = py::none(), py::arg("labels_only") = false,
          "Tracks checked arrays; see flowlink.track. With measured costs, `model` (the list that an earlier "
          "call returned as carried_model) gives the model instead of measuring it; counted_through is the "
          "last frame the measuring counts. labels_only leaves out links, link_costs and the model's velocity.");
    m.def("calibration_span", &python::calibration_span, py::arg("options"), py::arg("frames"), py::arg("counts"),
          "(end, counted_through) of the model calibration a stream of these frames runs.");
    m.def("window_plan", &python::window_plan, py::arg("options"),
          "width, context and step of the frame windows the options make; divisions, merges.");
}
