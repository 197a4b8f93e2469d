// The seven scalar types of the contract language, named once. Each target
// language spells them through a ScalarTable, whose constructor takes all
// seven spellings, so a table that forgets one does not compile.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn::ast {

enum class Scalar : std::uint8_t { String, Int, Float, Bool, Date, DateTime, Uuid };

inline constexpr std::array<std::string_view, 7> kScalarNames = {"string", "int",      "float", "bool",
                                                                 "date",   "datetime", "uuid"};

constexpr std::optional<Scalar> ParseScalar(std::string_view n) {
    switch (n.size()) {
        case 3: if (n == "int") return Scalar::Int; break;
        case 4:
            if (n == "bool") return Scalar::Bool;
            if (n == "date") return Scalar::Date;
            if (n == "uuid") return Scalar::Uuid;
            break;
        case 5: if (n == "float") return Scalar::Float; break;
        case 6: if (n == "string") return Scalar::String; break;
        case 8: if (n == "datetime") return Scalar::DateTime; break;
        default: break;
    }
    return std::nullopt;
}

constexpr bool IsScalar(std::string_view name) { return ParseScalar(name).has_value(); }

class ScalarTable {
public:
    constexpr ScalarTable(std::string_view string, std::string_view int_, std::string_view float_,
                          std::string_view bool_, std::string_view date, std::string_view datetime,
                          std::string_view uuid)
        : names_{string, int_, float_, bool_, date, datetime, uuid} {}

    constexpr std::string_view operator[](Scalar s) const { return names_[static_cast<std::size_t>(s)]; }
    // Find spells a contract type name when it is a scalar.
    constexpr std::optional<std::string_view> Find(std::string_view name) const {
        if (auto s = ParseScalar(name)) return (*this)[*s];
        return std::nullopt;
    }

private:
    std::array<std::string_view, 7> names_;
};

}  // namespace zarn::ast
