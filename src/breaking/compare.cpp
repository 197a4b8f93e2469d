/*
 * Compares an older and a newer contract and returns the list of changes, each marked breaking or
 * safe, with a direction, a place and a reason. Both contracts are first indexed by name, and the
 * action inputs, queries and outputs are followed through the models to learn who reads each type.
 * Comparer then walks modules, models and enums in that order, appending to one shared list.
 * Severity mostly depends on the older contract's usage: what breaks a type that clients read may
 * be harmless for one only servers read. The indexes point into the two contracts, which must stay
 * alive and unchanged during the comparison.
 */
#include "breaking/compare.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "emitter/path_template.h"
#include "support/goquote.h"

namespace zarn::breaking {
namespace {

// Where a type travels: read by the server (action inputs and queries) or
// by clients (action outputs). Bit flags, so one type can be both.
enum Usage : unsigned { kUnused = 0, kRequest = 1, kResponse = 2 };

// Translates the internal bit set into the public enum. The combined case is spelled out because a
// switch compares whole values, not single bits.
Direction toDirection(unsigned u) {
    switch (u) {
        case kRequest: return Direction::Request;
        case kResponse: return Direction::Response;
        case kRequest | kResponse: return Direction::Both;
        default: return Direction::None;
    }
}

// Lookups over one contract, built once per side.
struct Side {
    // The maps hold views and pointers into this contract and copy no names, so the contract must
    // outlive the Side. If a name is declared twice, emplace keeps the first declaration.
    const ast::AST* contract = nullptr;
    std::unordered_map<std::string_view, const ast::Model*> models;
    std::unordered_map<std::string_view, const ast::Enum*> enums;
    std::unordered_map<std::string_view, const ast::Module*> modules;
    std::unordered_map<std::string_view, unsigned> usage;  // model or enum name -> Usage bits

    explicit Side(const ast::AST& a) : contract(&a) {
        models.reserve(a.Models.size());
        for (const auto& m : a.Models) models.emplace(m.Name, &m);
        for (const auto& e : a.Enums) enums.emplace(e.Name, &e);
        for (const auto& m : a.Modules) modules.emplace(m.Name, &m);
        // Has to come last, because it looks up models through the map filled above.
        markUsage();
    }

    // A name that no action reaches has no entry and counts as unused. Using find rather than the
    // index operator keeps the lookup const and adds no entries.
    unsigned usageOf(std::string_view name) const {
        auto it = usage.find(name);
        return it == usage.end() ? kUnused : it->second;
    }

private:
    // markUsage spreads each action's direction through field types, map
    // values and parents, so a nested or inherited type gets the directions
    // of every action that reaches it.
    void markUsage() {
        std::vector<std::pair<std::string_view, unsigned>> work;
        // A name is queued only when it gains a direction it lacked. With two possible bits, it
        // enters the list at most twice, so models that refer to each other in a circle still come
        // to an end.
        auto reach = [&](std::string_view name, unsigned dir) {
            if (name.empty() || ast::isScalarType(std::string(name))) return;
            unsigned& u = usage[name];
            if ((u & dir) == dir) return;
            u |= dir;
            work.emplace_back(name, dir);
        };
        for (const auto& mod : contract->Modules) {
            for (const auto& a : mod.Actions) {
                reach(a.Input, kRequest);
                reach(a.Query, kRequest);
                reach(a.Output, kResponse);
            }
        }
        while (!work.empty()) {
            auto [name, dir] = work.back();
            work.pop_back();
            auto it = models.find(name);
            // Enum names end here: they have received their usage bits but contain nothing to
            // follow. Undeclared names stop here too.
            if (it == models.end()) continue;
            const ast::Model& m = *it->second;
            // Usage goes from child to parent and not back. If an action returns User, which
            // extends Base and has a field of type Address, then User, Base and Address are all
            // marked as response, but other children of Base are not.
            reach(m.Extends, dir);
            for (const auto& f : m.Fields) reach(f.IsMap ? std::string_view(f.MapValueType) : f.Type, dir);
        }
    }
};

// A field as it appears on the wire: inherited fields included, with the
// model that declares it.
struct FlatField {
    const ast::Field* field;
    const ast::Model* owner;
};

// flatten lists a model's fields on the wire: the ancestors' first, a field
// redeclared by a descendant taking the place of the inherited one.
std::vector<FlatField> flatten(const Side& side, const ast::Model& m) {
    // Shortcut for a model without a parent: its own fields, in declared order, need no merging.
    if (m.Extends.empty()) {
        std::vector<FlatField> own;
        own.reserve(m.Fields.size());
        for (const auto& f : m.Fields) own.push_back({&f, &m});
        return own;
    }
    // The chain is collected from the model up to its root and read backwards below. An undeclared
    // parent ends it, and so does a model already seen, which stops circular inheritance from
    // looping.
    std::vector<const ast::Model*> chain{&m};
    std::unordered_set<const ast::Model*> seen{&m};
    for (const ast::Model* cur = &m; !cur->Extends.empty();) {
        auto it = side.models.find(cur->Extends);
        if (it == side.models.end() || !seen.insert(it->second).second) break;
        cur = it->second;
        chain.push_back(cur);
    }
    std::vector<FlatField> out;
    std::unordered_map<std::string_view, std::size_t> index;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : (*it)->Fields) {
            // The position is the current length of out, so a fresh name points at the entry
            // pushed next. With Base {id, name} and User {name, email}, the result is id from
            // Base, then name and email from User, with name still in second place.
            auto [pos, fresh] = index.emplace(f.Name, out.size());
            if (fresh)
                out.push_back({&f, *it});
            else
                out[pos->second] = {&f, *it};
        }
    }
    return out;
}

// Optionality is left out on purpose for the comparison, as compareField reports it under its own
// rules. A list of maps to int reads Map<string, int>[].
std::string typeText(const ast::Field& f) {
    std::string s = f.IsMap ? "Map<string, " + f.MapValueType + ">" : f.Type;
    if (f.IsArray) s += "[]";
    return s;
}

std::string outputText(const ast::Action& a) {
    if (a.Output.empty()) return "(none)";
    return a.OutputArray ? a.Output + "[]" : a.Output;
}

// removedReason explains the removal of a whole model or enum, which breaks
// generated code that names it even where no action uses it.
std::string removedReason(unsigned use);

std::string orNone(const std::string& s) { return s.empty() ? "(none)" : s; }

// readers names who reads a thing used in the given directions.
std::string readers(unsigned u) {
    switch (u) {
        case kRequest: return "servers read it";
        case kResponse: return "clients read it";
        case kRequest | kResponse: return "clients and servers read it";
        default: return "not used by any action";
    }
}

// The unused case has wording of its own because compareModels and compareEnums report the removal
// of a whole type as breaking even then.
std::string removedReason(unsigned use) {
    return use == kUnused ? "removed (generated code may still name it)" : "removed (" + readers(use) + ")";
}

// The path with every parameter name blanked: two paths of one shape match
// the same requests.
std::string pathShape(const std::string& path) {
    return emitter::PathTemplate(path).Render([](std::string_view) { return std::string(":"); });
}

// What a change is about, rendered only when a change is reported:
// `model "User"` or `model "User", field "email"`.
struct Subject {
    // Holds views only, so it is cheap to build for things that turn out unchanged. The names must
    // outlive it; here they belong to the contracts or are literals.
    std::string_view kind, name, memberKind, member;
    std::string str() const {
        std::string s = std::string(kind) + " " + quote(name);
        if (!memberKind.empty()) s += ", " + std::string(memberKind) + " " + quote(member);
        return s;
    }
};

// Good for one run, because run moves the collected changes out of the object.
class Comparer {
public:
    Comparer(const ast::AST& older, const ast::AST& newer) : old_(older), new_(newer) {}

    std::vector<Change> run() {
        compareModules();
        compareModels();
        compareEnums();
        return std::move(out_);
    }

private:
    // The last argument tells which contract the file and line belong to. Removed things are
    // located in the older one, anything that still exists or is new in the newer one.
    static Location at(const std::string& file, std::int64_t line, bool older) { return {file, line, older}; }

    void add(Severity sev, unsigned dir, std::string rule, Location where, const Subject& subject,
             std::string reason) {
        Change c;
        c.Level = sev;
        c.Dir = toDirection(dir);
        c.Rule = std::move(rule);
        c.Where = std::move(where);
        c.Subject = subject.str();
        c.Reason = std::move(reason);
        out_.push_back(std::move(c));
    }
    void breaks(unsigned dir, std::string rule, Location where, const Subject& subject, std::string reason) {
        add(Severity::Breaking, dir, std::move(rule), std::move(where), subject, std::move(reason));
    }
    void safe(unsigned dir, std::string rule, Location where, const Subject& subject, std::string reason) {
        add(Severity::Safe, dir, std::move(rule), std::move(where), subject, std::move(reason));
    }

    // ---- modules and actions ----

    void compareModules() {
        for (const auto& om : old_.contract->Modules) {
            Subject subject{"module", om.Name, "", ""};
            auto it = new_.modules.find(om.Name);
            if (it == new_.modules.end()) {
                // A removed module is reported as one change; its actions are not listed
                // separately. Both directions are given because its requests and its responses
                // disappear together.
                breaks(kRequest | kResponse, "module-removed", at(om.SourceFile, om.Line, true), subject,
                       "removed with its " + std::to_string(om.Actions.size()) + " action(s)");
                continue;
            }
            const ast::Module& nm = *it->second;
            // Remembers where this module's changes begin, so the prefix change can be moved in
            // front of them once the number of moved routes is known.
            std::size_t first = out_.size();
            std::size_t moved = compareActions(om, nm);
            if (om.Prefix != nm.Prefix) {
                // Reported before the module's actions. A prefix folded into
                // the action paths (or taken out of them) moves no route.
                std::string reason = "prefix changed from " + quote(om.Prefix) + " to " + quote(nm.Prefix);
                Location where = at(nm.SourceFile, nm.Line, false);
                if (moved > 0)
                    breaks(kRequest | kResponse, "prefix-changed", where, subject,
                           reason + " (" + std::to_string(moved) + " route(s) move)");
                else
                    safe(kUnused, "prefix-changed", where, subject, reason + " (every route keeps its full path)");
                // The prefix change was appended last and is rotated to the front of this module's
                // entries. With first at 3 and six entries in total, entry 5 moves to 3 and
                // entries 3 and 4 become 4 and 5.
                std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(first), out_.end() - 1, out_.end());
            }
        }
        for (const auto& nm : new_.contract->Modules) {
            if (!old_.modules.count(nm.Name))
                safe(kUnused, "module-added", at(nm.SourceFile, nm.Line, false), Subject{"module", nm.Name, "", ""},
                     "added");
        }
    }

    // compareActions reports the actions' changes and returns how many
    // surviving routes the module prefix alone moves.
    std::size_t compareActions(const ast::Module& om, const ast::Module& nm) {
        std::size_t moved = 0;
        // Actions are matched by name alone, so a renamed action shows up as one removal and one
        // addition.
        std::unordered_map<std::string_view, const ast::Action*> newActions;
        for (const auto& a : nm.Actions) newActions.emplace(a.Name, &a);
        std::unordered_set<std::string_view> oldNames;
        for (const auto& oa : om.Actions) {
            oldNames.insert(oa.Name);
            Subject subject{"module", om.Name, "action", oa.Name};
            auto it = newActions.find(oa.Name);
            if (it == newActions.end()) {
                breaks(kRequest | kResponse, "action-removed", at(om.SourceFile, oa.Line, true), subject,
                       "removed (clients still call " + oa.Method + " " + om.Prefix + oa.Path + ")");
                continue;
            }
            const ast::Action& na = *it->second;
            Location where = at(nm.SourceFile, na.Line, false);
            if (oa.Method != na.Method)
                breaks(kRequest, "method-changed", where, subject,
                       "method changed from " + oa.Method + " to " + na.Method);
            // Full paths are compared because they are what a client calls. Prefix /api with path
            // /users equals an empty prefix with path /api/users, so nothing is reported for that
            // action.
            std::string oldFull = om.Prefix + oa.Path, newFull = nm.Prefix + na.Path;
            if (oldFull != newFull) {
                // The order of these tests decides the report. Equal shapes can differ only in
                // parameter names; an unchanged action path means the prefix alone moved the
                // route, which is counted for a single prefix report; any other difference is a
                // path change of the action itself.
                if (pathShape(oldFull) == pathShape(newFull))
                    compareParams(oldFull, newFull, where, subject);
                else if (oa.Path == na.Path)
                    ++moved;
                else
                    breaks(kRequest, "path-changed", where, subject,
                           "path changed from " + quote(oldFull) + " to " + quote(newFull));
            }
            // Inputs, queries and outputs are compared by type name only. A change inside a type
            // that keeps its name is reported by compareModels or compareEnums.
            if (oa.Input != na.Input)
                breaks(kRequest, "input-changed", where, subject,
                       "input changed from " + orNone(oa.Input) + " to " + orNone(na.Input));
            if (oa.Query != na.Query)
                breaks(kRequest, "query-changed", where, subject,
                       "query changed from " + orNone(oa.Query) + " to " + orNone(na.Query));
            // Going from one object to a list changes the JSON even when the type name stays, so
            // User against User[] is reported as well.
            if (oa.Output != na.Output || oa.OutputArray != na.OutputArray)
                breaks(kResponse, "output-changed", where, subject,
                       "output changed from " + outputText(oa) + " to " + outputText(na));
        }
        for (const auto& na : nm.Actions) {
            if (!oldNames.count(na.Name))
                safe(kUnused, "action-added", at(nm.SourceFile, na.Line, false),
                     Subject{"module", nm.Name, "action", na.Name}, "added");
        }
        return moved;
    }

    // compareParams reports renamed parameters of two paths of one shape:
    // the same requests match, but generated handlers and client calls name
    // their arguments after the parameters.
    void compareParams(const std::string& oldPath, const std::string& newPath, const Location& where,
                       const Subject& subject) {
        // Parameters are paired by position. From /users/:id to /users/:userId this reports that
        // :id was renamed to :userId; two parameters that swap names give two reports.
        auto op = emitter::PathTemplate(oldPath).Params();
        auto np = emitter::PathTemplate(newPath).Params();
        for (std::size_t i = 0; i < op.size() && i < np.size(); ++i) {
            if (op[i] != np[i])
                breaks(kRequest | kResponse, "path-param-renamed", where, subject,
                       "path parameter :" + op[i] + " renamed to :" + np[i]);
        }
    }

    // ---- models and fields ----

    void compareModels() {
        for (const auto& om : old_.contract->Models) {
            Subject subject{"model", om.Name, "", ""};
            // Usage comes from the older contract, since the programs that could break were built
            // from it. A model that gained its first use in the newer contract counts as unused
            // here.
            unsigned use = old_.usageOf(om.Name);
            auto it = new_.models.find(om.Name);
            if (it == new_.models.end()) {
                breaks(use, "model-removed", at(om.SourceFile, om.Line, true), subject,
                       removedReason(use));
                continue;
            }
            const ast::Model& nm = *it->second;
            // Changing the parent is safe in itself because compareFields works on flattened
            // fields. A field lost or gained through the new parent is reported there on its own.
            if (om.Extends != nm.Extends)
                safe(use, "parent-changed", at(nm.SourceFile, nm.Line, false), subject,
                     "parent changed from " + orNone(om.Extends) + " to " + orNone(nm.Extends) +
                         " (fields are compared one by one)");
            compareFields(om, nm, use);
        }
        for (const auto& nm : new_.contract->Models) {
            if (!old_.models.count(nm.Name))
                safe(kUnused, "model-added", at(nm.SourceFile, nm.Line, false), Subject{"model", nm.Name, "", ""},
                     "added");
        }
    }

    void compareFields(const ast::Model& om, const ast::Model& nm, unsigned use) {
        // Both sides are flattened, so a field moved from a model into its parent still matches by
        // name and is not reported as removed.
        auto oldFields = flatten(old_, om);
        auto newFields = flatten(new_, nm);
        // Most models have a handful of fields: a linear scan beats building
        // a hash table for each; large models get one.
        constexpr std::size_t kScanLimit = 24;
        std::unordered_map<std::string_view, std::size_t> newIndex;
        if (newFields.size() > kScanLimit)
            for (std::size_t i = 0; i < newFields.size(); ++i) newIndex.emplace(newFields[i].field->Name, i);
        // Returns a pointer into newFields, or null if the name is gone. The vector must not grow
        // while these pointers are in use, and the matched flags rely on their offset from its
        // start.
        auto findNew = [&](const std::string& name) -> const FlatField* {
            if (newFields.size() > kScanLimit) {
                auto it = newIndex.find(name);
                return it == newIndex.end() ? nullptr : &newFields[it->second];
            }
            for (const auto& f : newFields)
                if (f.field->Name == name) return &f;
            return nullptr;
        };
        std::vector<char> matched(newFields.size(), 0);
        for (const auto& of : oldFields) {
            const FlatField* nf = findNew(of.field->Name);
            // Marked before the skips below, so that an inherited field judged at its parent is
            // not taken for an added one in the last loop. Judging it there loses no usage,
            // because markUsage gives a parent every direction of its children.
            if (nf) matched[static_cast<std::size_t>(nf - newFields.data())] = 1;
            // A field this model inherits on both sides from the same parent
            // is judged once, at that parent.
            if (nf && of.owner != &om && nf->owner != &nm && of.owner->Name == nf->owner->Name) continue;
            // Likewise a field gone from a parent this model still extends.
            if (!nf && of.owner != &om && new_.models.count(of.owner->Name) && nm.Extends == om.Extends) continue;
            Subject subject{"model", nm.Name, "field", of.field->Name};
            if (!nf) {
                // The field exists only in the older contract, so the place is taken there, in the
                // file of the model that declared it, which may be an ancestor.
                Location where = at(of.owner->SourceFile, of.field->Line, true);
                // Unlike the removal of a whole model, losing a field of a model no action uses is
                // reported as safe.
                if (use == kUnused)
                    safe(use, "field-removed", where, subject, "removed (" + readers(use) + ")");
                else
                    breaks(use, "field-removed", where, subject, "removed (" + readers(use) + ")");
                continue;
            }
            compareField(*of.field, *nf, use, subject);
        }
        for (std::size_t i = 0; i < newFields.size(); ++i) {
            // What remains unmarked has no counterpart in the older model. If the parent changed,
            // fields gained from the new parent are reported on this model.
            if (matched[i]) continue;
            const FlatField& nf = newFields[i];
            // Inherited from a parent that exists on both sides: the addition
            // is reported there.
            if (nf.owner != &nm && old_.models.count(nf.owner->Name) && nm.Extends == om.Extends) continue;
            // A new field breaks only when servers read it and older clients have no way to
            // satisfy it: required, without a default, in a request type. A type used both ways is
            // then reported for the request direction alone; the same field in a response-only
            // type is safe.
            const ast::Field& f = *nf.field;
            Subject subject{"model", nm.Name, "field", f.Name};
            Location where = at(nf.owner->SourceFile, f.Line, false);
            if (!f.Optional && f.Default.empty() && (use & kRequest))
                breaks(kRequest, "required-field-added", where, subject,
                       "added as required without a default (older clients do not send it)");
            else
                safe(use, "field-added", where, subject, f.Optional ? "added as optional" : "added");
        }
    }

    // The checks are independent, so one field can yield several changes, for example a new type
    // and a new default. All of them point at the newer declaration.
    void compareField(const ast::Field& of, const FlatField& nflat, unsigned use, const Subject& subject) {
        const ast::Field& nf = *nflat.field;
        Location where = at(nflat.owner->SourceFile, nf.Line, false);
        // Picks the severity from a condition, so each rule below states only when it breaks and
        // which direction it concerns.
        auto judge = [&](bool broken, unsigned dir, const char* rule, std::string reason) {
            if (broken)
                breaks(dir, rule, where, subject, std::move(reason));
            else
                safe(dir, rule, where, subject, std::move(reason));
        };
        if (std::string ot = typeText(of), nt = typeText(nf); ot != nt)
            judge(use != kUnused, use, "field-type-changed",
                  "type changed from " + ot + " to " + nt + " (" + readers(use) + ")");
        // Tightening a field hurts the sender. It breaks when the type is used in requests and no
        // default fills the gap, and is then reported for requests only, even if the type is also
        // used in responses.
        if (of.Optional && !nf.Optional) {
            bool broken = (use & kRequest) && nf.Default.empty();
            judge(broken, broken ? kRequest : use, "field-now-required",
                  broken ? "became required (older clients may leave it out)" : "became required");
        }
        // The mirror case: loosening a field hurts the reader. Clients that always received the
        // value may now miss it, so the response bit decides, whereas a server accepts a request
        // that still includes it.
        if (!of.Optional && nf.Optional) {
            bool broken = use & kResponse;
            judge(broken, broken ? kResponse : use, "field-now-optional",
                  broken ? "became optional (older clients expect it in every response)" : "became optional");
        }
        // Defaults are compared as written in the contract. Adding one is safe, while changing or
        // dropping one breaks a used type, because the two sides would assume different values for
        // an absent field.
        if (of.Default != nf.Default) {
            if (of.Default.empty())
                safe(use, "default-added", where, subject, "default " + nf.Default + " added");
            else
                judge(use != kUnused, use, "default-changed",
                      "default changed from " + of.Default + " to " + orNone(nf.Default) + " (" + readers(use) + ")");
        }
    }

    // ---- enums ----

    void compareEnums() {
        for (const auto& oe : old_.contract->Enums) {
            Subject subject{"enum", oe.Name, "", ""};
            // As with models, the older contract's usage decides, and removing an enum is breaking
            // even when it is unused.
            unsigned use = old_.usageOf(oe.Name);
            auto it = new_.enums.find(oe.Name);
            if (it == new_.enums.end()) {
                breaks(use, "enum-removed", at(oe.SourceFile, oe.Line, true), subject,
                       removedReason(use));
                continue;
            }
            const ast::Enum& ne = *it->second;
            Location where = at(ne.SourceFile, ne.Line, false);
            // Values are compared as sets, so a new order alone is not reported. The loops run
            // over the original lists to keep the report in declared order.
            std::unordered_set<std::string_view> oldValues(oe.Values.begin(), oe.Values.end());
            std::unordered_set<std::string_view> newValues(ne.Values.begin(), ne.Values.end());
            for (const auto& v : oe.Values) {
                if (newValues.count(v)) continue;
                std::string reason = "value " + v + " removed";
                if (use == kUnused) {
                    safe(use, "enum-value-removed", where, subject, reason + " (not used by any action)");
                    continue;
                }
                // Usage is not zero here, so at least one of the two reasons is pushed and why[0]
                // exists. An enum used both ways gets both, joined by a semicolon.
                std::vector<std::string> why;
                if (use & kRequest) why.push_back("older clients may still send it");
                if (use & kResponse) why.push_back("servers built from the older contract may still return it");
                reason += " (" + why[0] + (why.size() > 1 ? "; " + why[1] : "") + ")";
                breaks(use, "enum-value-removed", where, subject, reason);
            }
            for (const auto& v : ne.Values) {
                if (oldValues.count(v)) continue;
                // A new value breaks those who read it without knowing it. In a response enum,
                // older clients may receive it, so it is breaking; in a request-only enum just the
                // servers receive it, so it is safe.
                if (use & kResponse)
                    breaks(kResponse, "enum-value-added", where, subject,
                           "value " + v + " added (older clients do not know it)");
                else
                    safe(use, "enum-value-added", where, subject,
                         "value " + v + (use == kUnused ? " added" : " added (only servers receive it)"));
            }
        }
        for (const auto& ne : new_.contract->Enums) {
            if (!old_.enums.count(ne.Name))
                safe(kUnused, "enum-added", at(ne.SourceFile, ne.Line, false), Subject{"enum", ne.Name, "", ""},
                     "added");
        }
    }

    // Each Side is built in the constructor, so indexing and usage marking are finished for both
    // contracts before run starts.
    Side old_;
    Side new_;
    std::vector<Change> out_;
};

}  // namespace

// The result lists module changes first, then models, then enums, each group following the older
// contract's order with additions at its end. Identical contracts give an empty list.
std::vector<Change> Compare(const ast::AST& older, const ast::AST& newer) { return Comparer(older, newer).run(); }

const char* SeverityName(Severity s) { return s == Severity::Breaking ? "breaking" : "safe"; }

const char* DirectionName(Direction d) {
    // None leaves the switch and shares the final return, which also covers a value outside the
    // enum.
    switch (d) {
        case Direction::Request: return "request";
        case Direction::Response: return "response";
        case Direction::Both: return "both";
        case Direction::None: break;
    }
    return "none";
}

}  // namespace zarn::breaking
