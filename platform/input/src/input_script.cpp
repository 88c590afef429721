#include "input/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "input/input.h"

namespace ironpaw {

namespace {

/// Splits a line into words; double quotes keep spaces; `#` at the start of a word ends the line.
bool Tokenize(std::string_view line, std::vector<std::string>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "unterminated quoted name";
                return false;
            }
            out.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        out.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

bool ParseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out);
}

}  // namespace

bool InputScript::Parse(std::string_view text, const std::vector<std::string>& inputNames, InputScript& out,
                        std::string& error) {
    out.actions.clear();
    auto known = [&](const std::string& name) {
        return std::find(inputNames.begin(), inputNames.end(), name) != inputNames.end();
    };
    int lineNo = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++lineNo;
        start = end + 1;

        std::vector<std::string> w;
        std::string why;
        auto fail = [&](const std::string& message) {
            error = "line " + std::to_string(lineNo) + ": " + message;
            out.actions.clear();
            return false;
        };
        if (!Tokenize(line, w, why)) return fail(why);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        InputAction a;
        a.line = lineNo;
        if (!ParseNumber(w[0], a.time) || a.time < 0) return fail("malformed time '" + w[0] + "'");
        if (w.size() < 2) return fail("missing action after the time");
        const std::string& verb = w[1];
        const size_t args = w.size() - 2;
        auto expect = [&](size_t n, const char* what) -> bool {
            if (args == n) return true;
            fail("'" + verb + "' takes " + what);
            return false;
        };
        if (verb == "tap") {
            a.kind = InputAction::Kind::Tap;
            if (!expect(1, "an element name")) return false;
            a.name = w[2];
        } else if (verb == "drag") {
            a.kind = InputAction::Kind::Drag;
            if (!expect(4, "an element name, dx, dy and seconds")) return false;
            a.name = w[2];
            double dx, dy, seconds;
            if (!ParseNumber(w[3], dx)) return fail("malformed number '" + w[3] + "'");
            if (!ParseNumber(w[4], dy)) return fail("malformed number '" + w[4] + "'");
            if (!ParseNumber(w[5], seconds) || seconds < 0) return fail("malformed duration '" + w[5] + "'");
            a.delta = {static_cast<float>(dx), static_cast<float>(dy)};
            a.duration = static_cast<float>(seconds);
        } else if (verb == "axis") {
            a.kind = InputAction::Kind::Axis;
            if (!expect(2, "an axis name and a value")) return false;
            a.name = w[2];
            if (!known(a.name)) return fail("unknown axis '" + a.name + "'");
            double v;
            if (!ParseNumber(w[3], v)) return fail("malformed number '" + w[3] + "'");
            a.value = static_cast<float>(v);
        } else if (verb == "press" || verb == "release" || verb == "tap-button") {
            a.kind = verb == "press"     ? InputAction::Kind::Press
                     : verb == "release" ? InputAction::Kind::Release
                                         : InputAction::Kind::TapButton;
            if (!expect(1, "a button or key name")) return false;
            a.name = w[2];
            if (!known(a.name)) {
                if (!KeyFromName(a.name)) return fail("unknown button or key '" + a.name + "'");
                a.isKey = true;
            }
        } else if (verb == "screenshot") {
            a.kind = InputAction::Kind::Screenshot;
            if (!expect(1, "a file name")) return false;
            a.name = w[2];
        } else {
            return fail("unknown action '" + verb + "'");
        }
        out.actions.push_back(std::move(a));
        if (end == text.size()) break;
    }
    std::stable_sort(out.actions.begin(), out.actions.end(),
                     [](const InputAction& x, const InputAction& y) { return x.time < y.time; });
    return true;
}

bool InputScript::Load(const std::string& path, const std::vector<std::string>& inputNames, InputScript& out,
                       std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read input script '" + path + "'";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (!Parse(text.str(), inputNames, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace ironpaw
