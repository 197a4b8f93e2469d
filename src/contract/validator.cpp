#include "contract/validator.h"

#include <algorithm>
#include <optional>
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

// Suggestions further away than this are noise, and the bound keeps one
// comparison linear in the name's length.
constexpr std::size_t kMaxSuggestionDistance = 4;

// boundedLevenshtein is levenshtein when that is below limit, else limit.
// Only the band of cells within limit of the diagonal is computed, and the
// walk stops as soon as a whole row is out of reach; cells counts the work.
std::size_t boundedLevenshtein(std::string_view a, std::string_view b, std::size_t limit, std::size_t& cells) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() >= limit) return limit;
    if (a.empty()) return b.size();
    const std::size_t inf = limit;
    std::vector<std::size_t> prev(b.size() + 1, inf), cur(b.size() + 1, inf);
    for (std::size_t j = 0; j <= b.size() && j < limit; ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t lo = i >= limit ? i - limit + 1 : 1;
        std::size_t hi = std::min(b.size(), i + limit - 1);
        std::fill(cur.begin() + static_cast<std::ptrdiff_t>(lo - 1), cur.begin() + static_cast<std::ptrdiff_t>(std::min(hi + 2, cur.size())), inf);
        cur[lo - 1] = lo == 1 ? std::min(i, inf) : inf;
        std::size_t rowMin = cur[lo - 1];
        for (std::size_t j = lo; j <= hi; ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t v = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + cost});
            cur[j] = std::min(v, inf);
            rowMin = std::min(rowMin, cur[j]);
        }
        cells += hi - lo + 1;
        if (rowMin >= limit) return limit;
        std::swap(prev, cur);
    }
    return std::min(prev[b.size()], limit);
}

// Suggester answers findSuggestion for one validation run: the candidates
// are lowered once and grouped by length, so a name is compared only with
// candidates whose length leaves a chance, and each name is searched once.
// The whole run shares a work budget: past it (a contract with tens of
// thousands of unknown names) the remaining names get no suggestion, so no
// contract makes the search quadratic.
class Suggester {
public:
    explicit Suggester(const std::vector<std::string>& candidates) : candidates_(candidates) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            std::string lc = lower(candidates[i]);
            byLength_[lc.size()].push_back({std::move(lc), i});
        }
    }

    const std::string& find(const std::string& name) {
        auto [it, fresh] = memo_.try_emplace(name);
        if (fresh) it->second = search(name);
        return it->second;
    }

private:
    struct Lowered {
        std::string text;
        std::size_t index;  // into candidates_
    };

    std::string search(std::string_view name) {
        if (spent_ >= kBudget) return "";
        std::string low = lower(name);
        std::size_t best = std::min(name.size() / 2 + 1, kMaxSuggestionDistance + 1);
        std::size_t bestIndex = candidates_.size();
        const std::size_t from = low.size() >= best ? low.size() - best : 0;
        const std::size_t to = low.size() + best;
        for (std::size_t len = from; len <= to && spent_ < kBudget; ++len) {
            auto bucket = byLength_.find(len);
            if (bucket == byLength_.end()) continue;
            const std::size_t gap = len > low.size() ? len - low.size() : low.size() - len;
            for (const auto& c : bucket->second) {
                // Candidates are visited by length, not in list order: one as
                // close as the best so far still wins when it comes earlier.
                bool earlier = bestIndex < candidates_.size() && c.index < bestIndex;
                std::size_t limit = earlier ? best + 1 : best;
                if (gap >= limit) continue;
                std::size_t d = boundedLevenshtein(low, c.text, limit, spent_);
                ++spent_;
                if (d < limit) {
                    best = d;
                    bestIndex = c.index;
                }
                if (spent_ >= kBudget) break;
            }
        }
        return bestIndex < candidates_.size() ? candidates_[bestIndex] : "";
    }

    static constexpr std::size_t kBudget = std::size_t{1} << 25;  // cells: a tenth of a second or so

    const std::vector<std::string>& candidates_;
    std::unordered_map<std::size_t, std::vector<Lowered>> byLength_;
    std::unordered_map<std::string, std::string> memo_;
    std::size_t spent_ = 0;
};

}  // namespace

std::string findSuggestion(std::string_view name, const std::vector<std::string>& candidates) {
    return Suggester(candidates).find(std::string(name));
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

    std::string withSuggestion(const std::string& name) {
        if (!suggester_) suggester_.emplace(candidates_);
        const std::string& s = suggester_->find(name);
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

    // cycleEntry gives, for a model declared first under its name, the name at
    // which its extends walk runs into a cycle (the model itself when it lies
    // on one), or nullptr when the walk ends. Each chain is walked once and
    // the answers are kept, so long chains and rings cost linear time.
    const std::string* cycleEntry(const ast::Model& m) {
        if (entry_.empty()) entry_.assign(a_.Models.size(), kUnvisited);
        auto indexOf = [&](const ast::Model* p) { return static_cast<std::size_t>(p - a_.Models.data()); };
        auto parent = [&](std::size_t i) -> const ast::Model* {
            auto it = models_.find(a_.Models[i].Extends);
            return it == models_.end() ? nullptr : it->second;
        };
        std::vector<std::size_t> path;
        const ast::Model* x = &m;
        while (x != nullptr && entry_[indexOf(x)] == kUnvisited) {
            entry_[indexOf(x)] = kOnPath;
            path.push_back(indexOf(x));
            x = parent(indexOf(x));
        }
        std::size_t answer = kNoCycle;
        std::size_t tail = path.size();
        if (x != nullptr && entry_[indexOf(x)] == kOnPath) {
            // The walk closed a ring: its members report themselves, and the
            // models leading into it report where they enter it.
            answer = indexOf(x);
            tail = static_cast<std::size_t>(std::find(path.begin(), path.end(), answer) - path.begin());
            for (std::size_t k = tail; k < path.size(); ++k) entry_[path[k]] = path[k];
        } else if (x != nullptr) {
            answer = entry_[indexOf(x)];
        }
        for (std::size_t k = 0; k < tail; ++k) entry_[path[k]] = answer;
        std::size_t mine = entry_[indexOf(&m)];
        return mine == kNoCycle ? nullptr : &a_.Models[mine].Name;
    }

    void checkModels() {
        for (const auto& m : a_.Models) {
            auto at = [&] { return loc(m.SourceFile, m.Line); };
            if (!m.Extends.empty()) {
                if (!isModel(m.Extends)) {
                    report("{}model {}: extends unknown model {}", at(), quote(m.Name), quote(m.Extends));
                } else if (models_.find(m.Name)->second != &m) {
                    checkInheritance(m);  // a duplicate declaration walks its own chain
                } else if (const std::string* via = cycleEntry(m)) {
                    report("{}model {}: circular inheritance detected via {}", at(), quote(m.Name), quote(*via));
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
    std::optional<Suggester> suggester_;  // built on the first unknown name
    static constexpr std::size_t kUnvisited = static_cast<std::size_t>(-1);
    static constexpr std::size_t kOnPath = static_cast<std::size_t>(-2);
    static constexpr std::size_t kNoCycle = static_cast<std::size_t>(-3);
    std::vector<std::size_t> entry_;  // per model: index of its cycle entry, or one of the marks above
    std::vector<std::string> errs_;
};

}  // namespace

std::vector<std::string> Validate(const ast::AST& contract) { return Checker(contract).run(); }

}  // namespace zarn::validator
