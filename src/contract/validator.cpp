#include "contract/validator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "contract/scalar_text.h"
#include "contract/scalars.h"
#include "support/fsutil.h"
#include "support/goquote.h"
#include "support/namehash.h"
#include "support/utf8.h"

namespace zarn::validator {
namespace {

// QuotedName prints as quote(text), worked out only when a message is
// written: most fields and actions never need theirs.
struct QuotedName {
    std::string_view text;
};

}  // namespace
}  // namespace zarn::validator

template <>
struct fmt::formatter<zarn::validator::QuotedName> : fmt::formatter<std::string_view> {
    auto format(const zarn::validator::QuotedName& q, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(zarn::quote(q.text), ctx);
    }
};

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

std::string Diagnostic::Text() const {
    std::string s = loc(File, Line) + Message;
    if (!Suggestion.empty()) s += fmt::format(" (did you mean {}?)", quote(Suggestion));
    return s;
}

std::vector<std::string> Messages(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> out;
    out.reserve(diagnostics.size());
    for (const auto& d : diagnostics) out.push_back(d.Text());
    return out;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// wholeNumberEnd skips "-?(0|[1-9][0-9]*)" from the start of s and returns
// where it ends, or npos. Leading zeros are refused: several target
// languages read 007 as octal or reject it outright.
std::size_t wholeNumberEnd(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size() || !isDigit(s[i])) return std::string_view::npos;
    if (s[i] == '0') return i + 1 < s.size() && isDigit(s[i + 1]) ? std::string_view::npos : i + 1;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i;
}

bool hasLeadingZero(std::string_view s) {
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    return i + 1 < s.size() && s[i] == '0' && isDigit(s[i + 1]);
}

// allDigits: an optional minus sign, then ASCII digits only.
bool allDigits(std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

bool isIntLiteral(std::string_view s) { return wholeNumberEnd(s) == s.size(); }

bool isFloatLiteral(std::string_view s) {
    std::size_t i = wholeNumberEnd(s);
    if (i == std::string_view::npos) return false;
    if (i == s.size()) return true;
    if (s[i] != '.' || i + 1 == s.size()) return false;
    for (++i; i < s.size(); ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

// fitsInt64 tells whether an int literal (isIntLiteral) is a 64-bit integer,
// the widest every target language holds.
bool fitsInt64(std::string_view s) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

// fitsDouble tells whether a float literal (isFloatLiteral) is a finite
// double that is not a non-zero number rounded to zero: compilers refuse
// such literals ("floating-point number too large" or "too small").
bool fitsDouble(std::string_view s) {
    const std::string text(s);
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return false;
    if (v == 0.0) return std::all_of(s.begin(), s.end(), [](char c) { return c < '1' || c > '9'; });
    return true;
}


// typeText shows a field's type as written: int[], Map<string, User>, Role.
std::string typeText(const ast::Field& f) {
    if (f.IsMap) return "Map<string, " + f.MapValueType + ">";
    return f.IsArray ? f.Type + "[]" : f.Type;
}

// sameType tells whether two fields show the same typeText, without
// building either.
bool sameType(const ast::Field& a, const ast::Field& b) {
    if (a.IsMap != b.IsMap) return false;
    if (a.IsMap) return a.MapValueType == b.MapValueType;
    return a.IsArray == b.IsArray && a.Type == b.Type;
}

// SeenNames tells repeated names apart within one declaration (its fields,
// values or actions): a plain scan over the usual handful, a hash set past
// that, so no declaration costs quadratic time. One instance is reused for
// every declaration, so checking allocates nothing once it has grown.
class SeenNames {
public:
    void clear() {
        small_.clear();
        large_.clear();
    }

    // insert tells whether the name is new.
    bool insert(std::string_view name) {
        if (small_.size() < kSmall) {
            for (std::string_view s : small_)
                if (s == name) return false;
            small_.push_back(name);
            return true;
        }
        if (large_.empty()) large_.insert(small_.begin(), small_.end());
        return large_.insert(name).second;
    }

private:
    static constexpr std::size_t kSmall = 24;
    std::vector<std::string_view> small_;
    NameSet large_;
};

class Checker {
    using Inherited = std::pair<const ast::Model*, const ast::Field*>;

public:
    explicit Checker(const ast::AST& a) : a_(a) {}

    std::vector<Diagnostic> run() {
        enums_.reserve(a_.Enums.size());
        models_.reserve(a_.Models.size());
        checkEnums();
        checkModelNames();
        checkModels();
        checkModules();
        return std::move(diags_);
    }

private:
    template <typename... Args>
    void report(const std::string& file, std::int64_t line, fmt::format_string<Args...> f, Args&&... args) {
        diags_.push_back({file, line, fmt::format(f, std::forward<Args>(args)...), ""});
    }

    // reportUnknown reports an unknown type name with the closest declared
    // name as its suggestion.
    template <typename... Args>
    void reportUnknown(const std::string& file, std::int64_t line, const std::string& name,
                       fmt::format_string<Args...> f, Args&&... args) {
        if (!suggester_) {
            buildCandidates();
            suggester_.emplace(candidates_);
        }
        diags_.push_back({file, line, fmt::format(f, std::forward<Args>(args)...), suggester_->find(name)});
    }

    // model and enumNamed give the first declaration of a name, or null.
    const ast::Model* model(std::string_view n) const {
        auto p = models_.find(n);
        return p ? *p : nullptr;
    }
    const ast::Enum* enumNamed(std::string_view n) const {
        auto p = enums_.find(n);
        return p ? *p : nullptr;
    }
    bool isModel(std::string_view n) const { return models_.find(n) != nullptr; }
    bool isEnum(std::string_view n) const { return enums_.find(n) != nullptr; }
    bool isKnownType(std::string_view n) const { return ast::IsScalar(n) || isModel(n) || isEnum(n); }

    // spelling reports a name holding a character some target language
    // cannot put in an identifier; `what` names the declaration.
    template <typename... Args>
    void spelling(const std::string& file, std::int64_t line, std::string_view name,
                  fmt::format_string<Args...> what, Args&&... args) {
        const char32_t c = utf8::unspellable(name);
        if (c == 0) return;
        report(file, line, "{}: the name holds U+{:04X}, which not every target language accepts in a name",
               fmt::format(what, std::forward<Args>(args)...), static_cast<std::uint32_t>(c));
    }

    void checkEnums() {
        for (const auto& e : a_.Enums) {
            const auto& file = e.SourceFile;
            if (!enums_.emplace(e.Name, &e)) report(file, e.Line, "duplicate enum name: {}", quote(e.Name));
            if (e.Values.empty()) report(file, e.Line, "enum {} has no values", quote(e.Name));
            spelling(file, e.Line, e.Name, "enum {}", quote(e.Name));
            seen_.clear();
            for (const auto& v : e.Values) {
                if (!seen_.insert(v)) {
                    report(file, e.Line, "enum {}: duplicate value {}", quote(e.Name), quote(v));
                }
                spelling(file, e.Line, v, "enum {}, value {}", quote(e.Name), quote(v));
            }
        }
    }

    void checkModelNames() {
        for (const auto& m : a_.Models) {
            if (!models_.emplace(m.Name, &m)) {
                report(m.SourceFile, m.Line, "duplicate model name: {}", quote(m.Name));
            }
            if (isEnum(m.Name)) {
                report(m.SourceFile, m.Line, "name collision: {} is defined as both model and enum", quote(m.Name));
            }
            spelling(m.SourceFile, m.Line, m.Name, "model {}", quote(m.Name));
            for (const auto& f : m.Fields)
                spelling(m.SourceFile, f.Line, f.Name, "model {}, field {}", quote(m.Name), quote(f.Name));
        }
    }

    // buildCandidates lists the declared names for suggestions, once the
    // first unknown name needs them.
    void buildCandidates() {
        NameSet seen;
        for (const auto& m : a_.Models)
            if (seen.insert(m.Name).second) candidates_.push_back(m.Name);
        for (const auto& e : a_.Enums)
            if (seen.insert(e.Name).second) candidates_.push_back(e.Name);
    }

    // checkInheritance reports a cycle in the model's chain of parents and
    // tells whether the chain is sound (ends without a cycle).
    bool checkInheritance(const ast::Model& m) {
        std::unordered_set<std::string> seen{m.Name};
        std::string current = m.Extends;
        while (!current.empty()) {
            if (seen.count(current)) {
                report(m.SourceFile, m.Line, "model {}: circular inheritance detected via {}", quote(m.Name),
                       quote(current));
                return false;
            }
            seen.insert(current);
            const ast::Model* parent = model(current);
            if (parent == nullptr) return true;
            current = parent->Extends;
        }
        return true;
    }

    // inheritedField finds the nearest ancestor's field of that name.
    std::pair<const ast::Model*, const ast::Field*> inheritedField(const ast::Model& m,
                                                                   const std::string& name) const {
        std::unordered_set<std::string_view> seen{m.Name};
        for (const ast::Model* p = model(m.Extends); p != nullptr && seen.insert(p->Name).second;
             p = model(p->Extends)) {
            for (const auto& f : p->Fields)
                if (f.Name == name) return {p, &f};
        }
        return {nullptr, nullptr};
    }

    // cycleEntry gives, for a model declared first under its name, the name at
    // which its extends walk runs into a cycle (the model itself when it lies
    // on one), or nullptr when the walk ends. Each chain is walked once and
    // the answers are kept, so long chains and rings cost linear time.
    const std::string* cycleEntry(const ast::Model& m) {
        if (entry_.empty()) entry_.assign(a_.Models.size(), kUnvisited);
        auto indexOf = [&](const ast::Model* p) { return static_cast<std::size_t>(p - a_.Models.data()); };
        auto parent = [&](std::size_t i) -> const ast::Model* {
            return model(a_.Models[i].Extends);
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

    // nearestInherited answers inheritedField for a model declared first
    // under its name whose chain of parents ends. One walk down the
    // inheritance forest keeps, per field name, the ancestors declaring it,
    // so every answer is ready at once and a long chain costs linear time.
    Inherited nearestInherited(const ast::Model& m, const ast::Field& f) {
        auto indexOf = [&](const ast::Model* p) { return static_cast<std::size_t>(p - a_.Models.data()); };
        if (nearest_.empty()) {
            const std::size_t n = a_.Models.size();
            nearest_.resize(n);
            std::vector<std::vector<std::size_t>> children(n);
            std::vector<std::size_t> roots;
            for (std::size_t i = 0; i < n; ++i) {
                const ast::Model& x = a_.Models[i];
                if (model(x.Name) != &x) continue;
                const ast::Model* parent = model(x.Extends);
                if (parent == nullptr)
                    roots.push_back(i);
                else
                    children[indexOf(parent)].push_back(i);
            }
            NameMap<std::vector<Inherited>> declared;  // along the current path
            struct Frame {
                std::size_t node;
                std::size_t nextChild = 0;
                std::vector<std::vector<Inherited>*> pushed;  // entries of declared to pop
            };
            for (std::size_t root : roots) {
                if (children[root].empty()) continue;  // nobody inherits from it
                std::vector<Frame> stack;
                auto enter = [&](std::size_t i) {
                    const ast::Model& x = a_.Models[i];
                    Frame fr{i, 0, {}};
                    nearest_[i].reserve(x.Fields.size());
                    for (const auto& field : x.Fields) {
                        auto it = declared.find(field.Name);
                        nearest_[i].push_back(it == declared.end() || it->second.empty() ? Inherited{nullptr, nullptr}
                                                                                         : it->second.back());
                    }
                    // An ancestor answers with its first field of a name; a
                    // model nobody extends answers nothing.
                    if (!children[i].empty()) {
                        for (const auto& field : x.Fields) {
                            auto& st = declared[field.Name];
                            if (!st.empty() && st.back().first == &x) continue;
                            st.push_back({&x, &field});
                            fr.pushed.push_back(&st);
                        }
                    }
                    stack.push_back(std::move(fr));
                };
                enter(root);
                while (!stack.empty()) {
                    Frame& top = stack.back();
                    if (top.nextChild < children[top.node].size()) {
                        enter(children[top.node][top.nextChild++]);
                        continue;
                    }
                    for (auto* st : top.pushed) st->pop_back();
                    stack.pop_back();
                }
            }
        }
        const auto& mine = nearest_[indexOf(&m)];
        std::size_t k = static_cast<std::size_t>(&f - m.Fields.data());
        return k < mine.size() ? mine[k] : Inherited{nullptr, nullptr};
    }

    void checkModels() {
        for (const auto& m : a_.Models) {
            const auto& file = m.SourceFile;
            bool soundParents = false;
            if (!m.Extends.empty()) {
                if (!isModel(m.Extends)) {
                    report(file, m.Line, "model {}: extends unknown model {}", quote(m.Name), quote(m.Extends));
                } else if (model(m.Name) != &m) {
                    soundParents = checkInheritance(m);  // a duplicate declaration walks its own chain
                } else if (const std::string* via = cycleEntry(m)) {
                    report(file, m.Line, "model {}: circular inheritance detected via {}", quote(m.Name),
                           quote(*via));
                } else {
                    soundParents = true;
                }
            }
            seen_.clear();
            for (const auto& f : m.Fields) {
                if (!seen_.insert(f.Name)) {
                    report(file, f.Line, "model {}: duplicate field name {}", quote(m.Name), quote(f.Name));
                }
                if (f.IsMap) {
                    if (!isKnownType(f.MapValueType)) {
                        report(file, f.Line, "model {}, field {}: undefined Map value type {}", quote(m.Name),
                               quote(f.Name), quote(f.MapValueType));
                    }
                } else if (!isKnownType(f.Type)) {
                    reportUnknown(file, f.Line, f.Type, "model {}, field {}: undefined type {}", quote(m.Name),
                                  quote(f.Name), quote(f.Type));
                }
                if (!f.Default.empty()) checkDefault(m, f);
                if (soundParents) checkRedeclared(m, f);
            }
        }
    }

    // checkRedeclared reports a field that an ancestor already declares
    // with another type: no target language can hold both. Narrowing a
    // string to an enum (of the same list or map shape) is no change of
    // type on the wire, and is how published APIs specialise a base object,
    // so it stands; so does a change of optionality, either way.
    void checkRedeclared(const ast::Model& m, const ast::Field& f) {
        auto [parent, inherited] =
            model(m.Name) == &m ? nearestInherited(m, f) : inheritedField(m, f.Name);
        if (inherited == nullptr) return;
        if (sameType(f, *inherited) || narrowsToEnum(f, *inherited)) return;
        std::string mine = typeText(f), theirs = typeText(*inherited);
        report(m.SourceFile, f.Line, "model {}, field {}: redeclares the field of {} with type {} instead of {}",
               quote(m.Name), quote(f.Name), quote(parent->Name), mine, theirs);
    }

    bool narrowsToEnum(const ast::Field& mine, const ast::Field& theirs) const {
        if (mine.IsMap != theirs.IsMap) return false;
        if (mine.IsMap) return theirs.MapValueType == "string" && isEnum(mine.MapValueType);
        return mine.IsArray == theirs.IsArray && theirs.Type == "string" && isEnum(mine.Type);
    }

    void checkDefault(const ast::Model& m, const ast::Field& f) {
        const std::string& d = f.Default;
        const std::string& file = m.SourceFile;
        bool quoted = !d.empty() && d[0] == '"';
        std::string_view text = quoted && d.size() >= 2 ? std::string_view(d).substr(1, d.size() - 2) : "";
        std::string_view t = f.Type;
        QuotedName mn{m.Name}, fn{f.Name};
        if (f.IsMap) {
            report(file, f.Line, "model {}, field {}: @default cannot be used on a map field, got {}", mn, fn, d);
        } else if (f.IsArray) {
            report(file, f.Line, "model {}, field {}: @default cannot be used on a list field, got {}", mn, fn, d);
        } else if (t == "int") {
            if (quoted) report(file, f.Line, "model {}, field {}: @default for int must be a number, got {}", mn, fn, d);
            if (d.find('.') != std::string::npos) {
                report(file, f.Line, "model {}, field {}: @default for int must be a whole number, got {}", mn, fn, d);
            } else if (!quoted && !isIntLiteral(d)) {
                if (hasLeadingZero(d) && allDigits(d)) {
                    report(file, f.Line,
                           "model {}, field {}: @default for int must be a number without leading zeros, got {}", mn,
                           fn, d);
                } else {
                    report(file, f.Line, "model {}, field {}: @default for int must be a number, got {}", mn, fn, d);
                }
            } else if (!quoted && !fitsInt64(d)) {
                report(file, f.Line,
                       "model {}, field {}: @default for int must fit in 64 bits "
                       "(-9223372036854775808 to 9223372036854775807), got {}",
                       mn, fn, d);
            }
        } else if (t == "float") {
            if (quoted || !isFloatLiteral(d)) {
                report(file, f.Line, "model {}, field {}: @default for float must be a number, got {}", mn, fn, d);
            } else if (!fitsDouble(d)) {
                report(file, f.Line,
                       "model {}, field {}: @default for float must be within the range of a 64-bit float, got {}",
                       mn, fn, d);
            }
        } else if (t == "bool") {
            if (d != "true" && d != "false") {
                report(file, f.Line, "model {}, field {}: @default for bool must be true or false, got {}", mn, fn, d);
            }
        } else if (t == "string" || t == "date" || t == "datetime" || t == "uuid") {
            if (!quoted) {
                report(file, f.Line, "model {}, field {}: @default for {} must be a string, got {}", mn, fn, t, d);
            } else if (t == "date" && !ast::IsDateText(text)) {
                report(file, f.Line, "model {}, field {}: @default for date must be a date written YYYY-MM-DD, got {}",
                       mn, fn, d);
            } else if (t == "datetime" && !ast::IsDateTimeText(text)) {
                report(file, f.Line,
                       "model {}, field {}: @default for datetime must be a date and time written "
                       "YYYY-MM-DDTHH:MM:SSZ or with an offset, got {}",
                       mn, fn, d);
            } else if (t == "uuid" && !ast::IsUUIDText(text)) {
                report(file, f.Line,
                       "model {}, field {}: @default for uuid must be a UUID written "
                       "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, got {}",
                       mn, fn, d);
            }
        } else if (const ast::Enum* e = enumNamed(t)) {
            const auto& values = e->Values;
            if (std::find(values.begin(), values.end(), d) == values.end()) {
                // The nearest value is the "did you mean", also for a value
                // written as a string.
                std::string_view bare = d;
                if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') bare = bare.substr(1, bare.size() - 2);
                diags_.push_back({file, f.Line,
                                  fmt::format("model {}, field {}: @default({}) is not a valid value for enum {}", mn,
                                              fn, d, quote(t)),
                                  findSuggestion(bare, values)});
            }
        } else if (isModel(t)) {
            report(file, f.Line, "model {}, field {}: @default cannot be used on a model field, got {}", mn, fn, d);
        }
    }

    void checkModules() {
        NameSet moduleNames;
        moduleNames.reserve(a_.Modules.size());
        for (const auto& mod : a_.Modules) {
            const auto& file = mod.SourceFile;
            if (!moduleNames.insert(mod.Name).second) {
                report(file, mod.Line, "duplicate module name: {}", quote(mod.Name));
            }
            spelling(file, mod.Line, mod.Name, "module {}", quote(mod.Name));
            seen_.clear();
            for (const auto& ac : mod.Actions) {
                QuotedName mn{mod.Name}, an{ac.Name};
                if (!seen_.insert(ac.Name)) {
                    report(file, ac.Line, "module {}: duplicate action name: {}", mn, an);
                }
                spelling(file, ac.Line, ac.Name, "module {}, action {}", mn, an);
                if (!ac.Input.empty() && !isModel(ac.Input)) {
                    reportUnknown(file, ac.Line, ac.Input, "module {}, action {}: undefined input type {}", mn, an,
                                  quote(ac.Input));
                }
                if (!ac.Output.empty() && !isKnownType(ac.Output)) {
                    reportUnknown(file, ac.Line, ac.Output, "module {}, action {}: undefined output type {}", mn, an,
                                  quote(ac.Output));
                }
                if (!ac.Query.empty() && !isModel(ac.Query)) {
                    reportUnknown(file, ac.Line, ac.Query, "module {}, action {}: undefined query type {}", mn, an,
                                  quote(ac.Query));
                }
            }
        }
        checkRoutes();
    }

    // routeShape is a full path with every parameter name left out
    // (/t/:id and /t/:tid are both /t/:), the part a router matches on.
    static std::string routeShape(std::string_view path) {
        std::string shape;
        shape.reserve(path.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            shape += path[i];
            if (path[i] != ':' || (i > 0 && path[i - 1] != '/')) continue;
            while (i + 1 < path.size() && path[i + 1] != '/') ++i;
        }
        return shape;
    }

    // pathProblem tells what is wrong with a prefix or an action path, "" if
    // nothing: every segment is a parameter (":" and a name) or a run of
    // the characters no router gives a meaning (letters, digits, "-", ".",
    // "_", "~" and "@", as in /users/@me; never "." or ".." alone, which
    // clients fold away); only the last segment may be empty (a trailing "/").
    static std::string pathProblem(std::string_view path) {
        if (path.empty()) return "";
        if (path[0] != '/') return "it does not begin with \"/\"";
        std::size_t start = 1;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            const std::string_view seg = path.substr(start, end - start);
            const bool last = end == path.size();
            if (seg.empty() && !last) return "it has an empty segment (\"//\")";
            if (seg == "." || seg == "..") return fmt::format("it has a segment {}", quote(seg));
            if (!seg.empty() && seg[0] == ':') {
                bool ok = seg.size() > 1 && (std::isalpha(static_cast<unsigned char>(seg[1])) || seg[1] == '_');
                for (std::size_t i = 2; ok && i < seg.size(); ++i)
                    ok = std::isalnum(static_cast<unsigned char>(seg[i])) || seg[i] == '_';
                if (!ok) return fmt::format("{} is not a whole segment of \":\" and a name", quote(seg));
            } else {
                for (std::size_t i = 0; i < seg.size(); ++i) {
                    const unsigned char c = static_cast<unsigned char>(seg[i]);
                    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') continue;
                    std::size_t width = 0;
                    const char32_t rune = utf8::decodeOne(seg, i, &width);
                    return fmt::format("it holds {}, which routers read as syntax or clients encode; "
                                       "a path holds letters, digits, \"-\", \".\", \"_\", \"~\", \"@\" and :parameters",
                                       quoteRune(rune));
                }
            }
            start = end + 1;
        }
        return "";
    }

    // checkRoutes refuses two routes of one shape under other parameter
    // names: an OpenAPI document cannot hold both path keys and several
    // routers cannot tell them apart. Naming the parameters alike fixes it.
    void checkRoutes() {
        struct Route {
            std::string path;
            const ast::Module* mod;
            const ast::Action* action;
        };
        std::unordered_map<std::string, Route> shapes;
        for (const auto& mod : a_.Modules) {
            if (auto why = pathProblem(mod.Prefix); !why.empty())
                report(mod.SourceFile, mod.Line, "module {}: prefix {}: {}", quote(mod.Name), quote(mod.Prefix), why);
            for (const auto& ac : mod.Actions) {
                if (auto why = pathProblem(ac.Path); !why.empty()) {
                    report(mod.SourceFile, ac.Line, "module {}, action {}: path {}: {}", quote(mod.Name),
                           quote(ac.Name), quote(ac.Path), why);
                    continue;
                }
                std::string full = mod.Prefix + ac.Path;
                std::string shape = routeShape(full);
                const auto [it, fresh] = shapes.try_emplace(std::move(shape), Route{full, &mod, &ac});
                if (fresh || it->second.path == full) continue;
                const Route& first = it->second;
                report(mod.SourceFile, ac.Line,
                       "module {}, action {}: path {} matches the same requests as {} (module {}, action {}, {}:{}) "
                       "under other parameter names; name the parameters alike",
                       quote(mod.Name), quote(ac.Name), quote(full), quote(first.path), quote(first.mod->Name),
                       quote(first.action->Name), fs::base(first.mod->SourceFile), first.action->Line);
            }
        }
    }

    const ast::AST& a_;
    NameIndex<const ast::Enum*> enums_;    // first declaration wins
    NameIndex<const ast::Model*> models_;  // first declaration wins
    SeenNames seen_;
    std::vector<std::string> candidates_;
    std::optional<Suggester> suggester_;  // built on the first unknown name
    static constexpr std::size_t kUnvisited = static_cast<std::size_t>(-1);
    static constexpr std::size_t kOnPath = static_cast<std::size_t>(-2);
    static constexpr std::size_t kNoCycle = static_cast<std::size_t>(-3);
    std::vector<std::size_t> entry_;  // per model: index of its cycle entry, or one of the marks above
    std::vector<std::vector<Inherited>> nearest_;  // per model and own field: what it redeclares
    std::vector<Diagnostic> diags_;
};

}  // namespace

std::vector<Diagnostic> Validate(const ast::AST& contract) { return Checker(contract).run(); }

}  // namespace zarn::validator
