// Test doubles for winbadge: a host call with plain inputs that fails the
// test on any read of an input that was not given, and a window system that
// records every call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "host/host.hpp"
#include "tools/winbadge/winbadge.hpp"

namespace winbadge_test {

using flowlink::winbadge::IconHandle;
using flowlink::winbadge::IconSize;
using flowlink::winbadge::WindowHandle;

struct Input {
    enum class Kind { number, text, other } kind = Kind::number;
    double number = 0;
    std::string text;
};

inline Input num(double v)
{
    return {Input::Kind::number, v, {}};
}
inline Input str(std::string s)
{
    return {Input::Kind::text, 0, std::move(s)};
}
// Neither numeric nor text (a cell array, say).
inline Input other()
{
    return {Input::Kind::other, 0, {}};
}

class FakeCall final : public flowlink::host::Call {
public:
    explicit FakeCall(std::vector<Input> inputs, int outputs = 0) : inputs_(std::move(inputs)), outputs_(outputs) {}

    int input_count() const override { return static_cast<int>(inputs_.size()); }
    int output_count() const override { return outputs_; }
    std::size_t rows(int i) const override
    {
        at(i);
        return 1;
    }
    std::size_t cols(int i) const override { return at(i).kind == Input::Kind::text ? at(i).text.size() : 1; }

    flowlink::host::MatrixView matrix(int, std::string_view) const override
    {
        throw std::logic_error("winbadge reads no matrix");
    }

    double scalar(int i, std::string_view name) const override
    {
        const Input& input = at(i);
        // Character arrays are not numeric, as in the host binding.
        if (input.kind != Input::Kind::number)
            throw flowlink::BadInput(std::string(name) + " must be a real, non-sparse numeric or logical value.");
        return input.number;
    }

    bool is_text(int i) const override { return at(i).kind == Input::Kind::text; }
    std::string text(int i) const override
    {
        if (at(i).kind != Input::Kind::text) throw std::logic_error("text() of an input that is not text");
        return at(i).text.substr(0, at(i).text.find('\0'));
    }

    bool is_cell(int i) const override { return at(i).kind == Input::Kind::other; }
    std::size_t cell_count(int) const override { throw std::logic_error("winbadge reads no cell array"); }
    flowlink::host::MatrixView cell_matrix(int, std::size_t, std::string_view) const override
    {
        throw std::logic_error("winbadge reads no cell array");
    }

    using Call::make_result;
    flowlink::host::ResultView make_result(int, std::size_t, std::size_t) override
    {
        throw std::logic_error("winbadge makes no result");
    }
    void make_struct_result(int, const flowlink::host::StructValue&) override
    {
        throw std::logic_error("winbadge makes no result");
    }
    void print(std::string_view) const override {}

    // 0-based indices of the inputs looked at.
    const std::set<int>& touched() const { return touched_; }

private:
    const Input& at(int i) const
    {
        if (i < 0 || i >= static_cast<int>(inputs_.size())) throw std::logic_error("read of a missing input");
        touched_.insert(i);
        return inputs_[static_cast<std::size_t>(i)];
    }

    std::vector<Input> inputs_;
    int outputs_;
    mutable std::set<int> touched_;
};

// Windows 1, 2, ... with the given titles. The log holds "enumerate" for
// each enumeration, "load <source> <small|big>" for each load and
// "set <window> <small|big> <what was loaded, or none>" for each set.
class FakeWindowSystem final : public flowlink::winbadge::WindowSystem {
public:
    explicit FakeWindowSystem(std::vector<std::string> titles) : titles_(std::move(titles)) {}

    // Loads of these sources ("file x.ico", "name X", "id 7") fail.
    std::set<std::string> failing;
    std::vector<std::string> log;
    // Windows handed to visit by the last enumeration.
    std::size_t visited = 0;

    void enumerate_windows(const std::function<bool(WindowHandle)>& visit) override
    {
        log.push_back("enumerate");
        visited = 0;
        for (std::size_t i = 0; i < titles_.size(); ++i) {
            ++visited;
            if (!visit(i + 1)) return;
        }
    }

    std::string window_title(WindowHandle window) override { return titles_.at(window - 1); }

    IconHandle load_stock_icon(std::uint16_t id, IconSize size) override
    {
        return load("stock " + std::to_string(id), size);
    }
    IconHandle load_numbered_icon(std::uint16_t id, IconSize size) override
    {
        return load("id " + std::to_string(id), size);
    }
    IconHandle load_named_icon(const std::string& name, IconSize size) override { return load("name " + name, size); }
    IconHandle load_file_icon(const std::string& path, IconSize size) override { return load("file " + path, size); }

    void set_icon(WindowHandle window, IconSize size, IconHandle icon) override
    {
        const std::string what = icon == flowlink::winbadge::no_icon ? "none" : loaded_.at(icon);
        log.push_back("set " + std::to_string(window) + " " + size_name(size) + " " + what);
        (size == IconSize::small ? small_ : big_)[window] = what;
    }

    // The source of the icon a window has now ("" when never set).
    std::string small_icon(WindowHandle window) const { return find(small_, window); }
    std::string big_icon(WindowHandle window) const { return find(big_, window); }

    // The windows that were given an icon, in the order of their first set.
    std::vector<WindowHandle> changed() const
    {
        std::vector<WindowHandle> windows;
        for (const std::string& entry : log) {
            if (entry.rfind("set ", 0) != 0) continue;
            const WindowHandle w = std::stoul(entry.substr(4));
            if (std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
        }
        return windows;
    }

private:
    static std::string size_name(IconSize size) { return size == IconSize::small ? "small" : "big"; }
    static std::string find(const std::map<WindowHandle, std::string>& icons, WindowHandle window)
    {
        const auto it = icons.find(window);
        return it == icons.end() ? "" : it->second;
    }

    IconHandle load(const std::string& source, IconSize size)
    {
        log.push_back("load " + source + " " + size_name(size));
        if (failing.count(source) != 0) return flowlink::winbadge::no_icon;
        loaded_.push_back(source);
        return loaded_.size() - 1;
    }

    std::vector<std::string> titles_;
    // Handle h names loaded_[h]; entry 0 stands for no_icon.
    std::vector<std::string> loaded_{""};
    std::map<WindowHandle, std::string> small_;
    std::map<WindowHandle, std::string> big_;
};

}  // namespace winbadge_test
