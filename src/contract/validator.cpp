#include "contract/validator.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "support/fsutil.h"
#include "support/goquote.h"
#include "support/utf8.h"

namespace zarn::validator {

std::string loc(const std::string& sourceFile, std::int64_t line) {
    if (line <= 0) return "";
    if (sourceFile.empty()) return fmt::format("line {}: ", line);
    return fmt::format("{}:{}: ", fs::base(sourceFile), line);
}

std::size_t levenshtein(std::string_view a, std::string_view b) {
    if (a.empty()) return b.size();
    if (b.empty()) return a.size();
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            cur[j] = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + cost});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

namespace {

// lower maps every character to lower case, not only ASCII letters, so that
// "ÉCOLE" and "école" count as equal when measuring.
std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : utf8::decode(s)) utf8::append(out, utf8::toLower(c));
    return out;
}

}  // namespace

std::string findSuggestion(std::string_view name, const std::vector<std::string>& candidates) {
    std::string low = lower(name);
    std::size_t best = name.size() / 2 + 1;
    std::string out;
    for (const auto& c : candidates) {
        std::string lc = lower(c);
        // Lengths alone bound the distance from below; skip hopeless ones cheaply.
        std::size_t gap = lc.size() > low.size() ? lc.size() - low.size() : low.size() - lc.size();
        if (gap >= best) continue;
        std::size_t d = levenshtein(low, lc);
        if (d < best) {
            best = d;
            out = c;
        }
    }
    return out;
}

namespace {

class Checker {
public:
    explicit Checker(const ast::AST& a) : a_(a) {}

    std::vector<std::string> run() {
        checkEnums();
        checkModelNames();
        buildCandidates();
        checkModels();
        checkModules();
        return std::move(errs_);
    }

private:
    template <typename... Args>
    void report(fmt::format_string<Args...> f, Args&&... args) {
        errs_.push_back(fmt::format(f, std::forward<Args>(args)...));
    }

    std::string withSuggestion(const std::string& name) const {
        std::string s = findSuggestion(name, candidates_);
        if (s.empty()) return "";
        return fmt::format(" (did you mean {}?)", quote(s));
    }

    bool isModel(const std::string& n) const { return models_.count(n) > 0; }
    bool isEnum(const std::string& n) const { return enums_.count(n) > 0; }
    bool isKnownType(const std::string& n) const { return ast::isScalarType(n) || isModel(n) || isEnum(n); }

    void checkEnums() {
        for (const auto& e : a_.Enums) {
            auto at = [&] { return loc(e.SourceFile, e.Line); };
            if (!enums_.emplace(e.Name, &e).second) report("{}duplicate enum name: {}", at(), quote(e.Name));
            if (e.Values.empty()) report("{}enum {} has no values", at(), quote(e.Name));
            std::unordered_set<std::string_view> seen;
            for (const auto& v : e.Values) {
                if (!seen.insert(v).second) report("{}enum {}: duplicate value {}", at(), quote(e.Name), quote(v));
            }
        }
    }

    void checkModelNames() {
        for (const auto& m : a_.Models) {
            auto at = [&] { return loc(m.SourceFile, m.Line); };
            if (!models_.emplace(m.Name, &m).second) report("{}duplicate model name: {}", at(), quote(m.Name));
            if (isEnum(m.Name)) report("{}name collision: {} is defined as both model and enum", at(), quote(m.Name));
        }
    }

    void buildCandidates() {
        std::unordered_set<std::string_view> seen;
        for (const auto& m : a_.Models)
            if (seen.insert(m.Name).second) candidates_.push_back(m.Name);
        for (const auto& e : a_.Enums)
            if (seen.insert(e.Name).second) candidates_.push_back(e.Name);
    }

    void checkInheritance(const ast::Model& m) {
        std::unordered_set<std::string> seen{m.Name};
        std::string current = m.Extends;
        while (!current.empty()) {
            if (seen.count(current)) {
                report("{}model {}: circular inheritance detected via {}", loc(m.SourceFile, m.Line), quote(m.Name), quote(current));
                return;
            }
            seen.insert(current);
            auto it = models_.find(current);
            if (it == models_.end()) return;
            current = it->second->Extends;
        }
    }

    void checkModels() {
        for (const auto& m : a_.Models) {
            auto at = [&] { return loc(m.SourceFile, m.Line); };
            if (!m.Extends.empty()) {
                if (!isModel(m.Extends)) {
                    report("{}model {}: extends unknown model {}", at(), quote(m.Name), quote(m.Extends));
                } else {
                    checkInheritance(m);
                }
            }
            std::unordered_set<std::string_view> fieldNames;
            for (const auto& f : m.Fields) {
                auto fat = [&] { return loc(m.SourceFile, f.Line); };
                if (!fieldNames.insert(f.Name).second) {
                    report("{}model {}: duplicate field name {}", fat(), quote(m.Name), quote(f.Name));
                }
                if (f.IsMap) {
                    if (!isKnownType(f.MapValueType)) {
                        report("{}model {}, field {}: undefined Map value type {}", fat(), quote(m.Name),
                               quote(f.Name), quote(f.MapValueType));
                    }
                    continue;
                }
                if (!isKnownType(f.Type)) {
                    report("{}model {}, field {}: undefined type {}{}", fat(), quote(m.Name), quote(f.Name),
                           quote(f.Type), withSuggestion(f.Type));
                }
                if (!f.Default.empty()) checkDefault(m, f, fat);
            }
        }
    }

    template <typename At>
    void checkDefault(const ast::Model& m, const ast::Field& f, const At& at) {
        const std::string& d = f.Default;
        bool quoted = !d.empty() && d[0] == '"';
        const std::string& t = f.Type;
        if (t == "int") {
            if (quoted) report("{}model {}, field {}: @default for int must be a number, got {}", at(), quote(m.Name), quote(f.Name), d);
            if (d.find('.') != std::string::npos) {
                report("{}model {}, field {}: @default for int must be a whole number, got {}", at(), quote(m.Name),
                       quote(f.Name), d);
            }
        } else if (t == "float") {
            if (quoted) report("{}model {}, field {}: @default for float must be a number, got {}", at(), quote(m.Name), quote(f.Name), d);
        } else if (t == "bool") {
            if (d != "true" && d != "false") {
                report("{}model {}, field {}: @default for bool must be true or false, got {}", at(), quote(m.Name),
                       quote(f.Name), d);
            }
        } else if (t == "string" || t == "date" || t == "datetime" || t == "uuid") {
            if (!quoted) {
                report("{}model {}, field {}: @default for {} must be a string, got {}", at(), quote(m.Name),
                       quote(f.Name), t, d);
            }
        } else if (auto it = enums_.find(t); it != enums_.end()) {
            const auto& values = it->second->Values;
            if (std::find(values.begin(), values.end(), d) == values.end()) {
                report("{}model {}, field {}: @default({}) is not a valid value for enum {}", at(), quote(m.Name),
                       quote(f.Name), d, quote(t));
            }
        }
    }

    void checkModules() {
        std::unordered_set<std::string_view> moduleNames;
        for (const auto& mod : a_.Modules) {
            if (!moduleNames.insert(mod.Name).second) {
                report("{}duplicate module name: {}", loc(mod.SourceFile, mod.Line), quote(mod.Name));
            }
            std::unordered_set<std::string_view> actionNames;
            for (const auto& ac : mod.Actions) {
                auto at = [&] { return loc(mod.SourceFile, ac.Line); };
                if (!actionNames.insert(ac.Name).second) {
                    report("{}module {}: duplicate action name: {}", at(), quote(mod.Name), quote(ac.Name));
                }
                if (!ac.Input.empty() && !isModel(ac.Input)) {
                    report("{}module {}, action {}: undefined input type {}{}", at(), quote(mod.Name), quote(ac.Name),
                           quote(ac.Input), withSuggestion(ac.Input));
                }
                if (!ac.Output.empty() && !isKnownType(ac.Output)) {
                    report("{}module {}, action {}: undefined output type {}{}", at(), quote(mod.Name),
                           quote(ac.Name), quote(ac.Output), withSuggestion(ac.Output));
                }
                if (!ac.Query.empty() && !isModel(ac.Query)) {
                    report("{}module {}, action {}: undefined query type {}{}", at(), quote(mod.Name), quote(ac.Name),
                           quote(ac.Query), withSuggestion(ac.Query));
                }
            }
        }
    }

    const ast::AST& a_;
    std::unordered_map<std::string, const ast::Enum*> enums_;    // first declaration wins
    std::unordered_map<std::string, const ast::Model*> models_;  // first declaration wins
    std::vector<std::string> candidates_;
    std::vector<std::string> errs_;
};

}  // namespace

std::vector<std::string> Validate(const ast::AST& contract) { return Checker(contract).run(); }

}  // namespace zarn::validator
