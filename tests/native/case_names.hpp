#pragma once

// Names for the cases of parameterised tests, given as the name generator of INSTANTIATE_TEST_SUITE_P.
// Without one, a case is named after its parameter, and a struct without PrintTo by its bytes, padding
// included, so the name could change from one build to the next. A name built here says what the case
// tests and holds only letters, digits and underscores, as GoogleTest requires, so `ctest -R` selects it.

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace case_names {

/// A number in its shortest form that reads back as the same value: 9.5 as "9_5", -0.5 as
/// "Minus0_5", 1e-7 as "1eMinus07", infinities as "Inf" and "MinusInf", NaN as "NaN".
template <typename Number>
std::string number(Number value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "MinusInf" : "Inf";
    }
    std::string name;
    for (const char c : fmt::format("{}", value)) {
        if (c == '-') {
            name += "Minus";
        } else if (c == '.') {
            name += '_';
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;  // the sign of a positive exponent is left out
        }
    }
    return name;
}

/// Words as a name: each run of other characters between them becomes one underscore, so
/// "ahead, facing +y" is "ahead_facing_y".
inline std::string words(std::string_view text) {
    std::string name;
    bool apart = false;
    for (const char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            apart = true;
            continue;
        }
        if (apart && !name.empty()) {
            name += '_';
        }
        name += c;
        apart = false;
    }
    return name;
}

/// The name generator for cases that carry their description in a `name` member.
struct ByName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return words(info.param.name);
    }
};

}  // namespace case_names
