// TypeScriptEmitter writes client/api.ts (and, when no Node types tree is
// generated beside it, client/types.ts).
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emitter/contract_index.h"
#include "emitter/helpers.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "fmt/format.h"
#include "frontend/typescript/client.h"
#include "frontend/typescript/readme.h"
#include "emitter/runtime_files.h"
#include "frontend/typescript/register.h"
#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::typescript {
namespace {

const std::string kBanner = emitter::Banner("//");

// Every request function reads the body as text, so that an empty answer
// (a 204, or an action without output) resolves to undefined instead of
// failing to parse.
constexpr std::string_view kReadBody =
    "  if (!res.ok) throw new ZarnApiError(res.status, await res.text());\n"
    "  const text = await res.text();\n"
    "  return (text ? JSON.parse(text) : undefined) as T;\n"
    "}\n";

// Names an action's arrow function refers to; a path parameter must not
// shadow them, so every action starts with them taken.
const std::vector<std::string> kBodyNames = {"get",   "post",  "put",  "patch", "del", "encodeURIComponent",
                                             "toQuery", "input", "query"};

constexpr std::size_t npos = emitter::ContractIndex::npos;

// kClientNames are what api.ts declares itself and the globals its
// functions call. A model or enum named like one of them is imported under
// another name (LocalNames), so that it hides none of them.
constexpr std::string_view kClientNames[] = {
    "api",   "BASE",   "get",     "post",    "put",           "patch",           "del",
    "toQuery", "ZarnApiError", "Error", "JSON", "fetch", "process", "encodeURIComponent",
    "URLSearchParams", "String", "Object",
};

// LocalNames are the names api.ts knows the contract's types by: their own,
// or, for a type named like something the client declares or calls (a model
// named Error, api or get), the first free numbered name, under which it is
// imported (`import type { Error as Error2 }`). The type keeps its name in
// the types files and on the wire.
class LocalNames {
public:
    LocalNames(const emitter::ContractIndex& index, const std::vector<char>& usedEnums,
               const std::vector<char>& usedModels)
        : index_(index) {
        const ast::AST& contract = index.Contract();
        enums_.resize(contract.Enums.size());
        models_.resize(contract.Models.size());
        bool any = false;
        for (std::size_t i = 0; i < contract.Enums.size() && !any; ++i)
            any = usedEnums[i] && emitter::Listed(kClientNames, contract.Enums[i].Name);
        for (std::size_t i = 0; i < contract.Models.size() && !any; ++i)
            any = usedModels[i] && emitter::Listed(kClientNames, contract.Models[i].Name);
        if (!any) return;
        emitter::NameClaims claims;
        for (auto name : kClientNames) claims.Reserve(name);
        for (auto name : {"Promise", "Record", "Omit"}) claims.Reserve(name);
        for (std::size_t i = 0; i < contract.Enums.size(); ++i)
            if (usedEnums[i]) claims.Reserve(contract.Enums[i].Name);
        for (std::size_t i = 0; i < contract.Models.size(); ++i)
            if (usedModels[i]) claims.Reserve(contract.Models[i].Name);
        for (std::size_t i = 0; i < contract.Enums.size(); ++i)
            if (usedEnums[i] && emitter::Listed(kClientNames, contract.Enums[i].Name))
                enums_[i] = claims.Claim(contract.Enums[i].Name);
        for (std::size_t i = 0; i < contract.Models.size(); ++i)
            if (usedModels[i] && emitter::Listed(kClientNames, contract.Models[i].Name))
                models_[i] = claims.Claim(contract.Models[i].Name);
        for (const auto* names : {&enums_, &models_})
            for (const auto& n : *names)
                if (!n.empty()) aliases_.push_back(n);
    }

    // Aliases lists the local names that differ from the types' own.
    const std::vector<std::string>& Aliases() const { return aliases_; }
    // Enum and Model give the local name of a type by position; "" when it
    // keeps its own.
    const std::string& Enum(std::size_t i) const { return enums_[i]; }
    const std::string& Model(std::size_t i) const { return models_[i]; }

    // Of spells a contract type name in api.ts: a scalar's TypeScript name, a
    // model's or enum's local name.
    std::string_view Of(std::string_view type) const {
        if (const std::size_t p = index_.ModelPos(type); p != npos && !models_[p].empty()) return models_[p];
        if (const std::size_t e = index_.EnumPos(type); e != npos && !enums_[e].empty()) return enums_[e];
        return tshelpers::ScalarTSName(type);
    }

private:
    const emitter::ContractIndex& index_;
    std::vector<std::string> enums_, models_, aliases_;
};

// UsedTypes marks, by contract position, the enums and models any action of
// any module uses: the union over all modules of the types each one uses.
struct UsedTypes {
    std::vector<char> enums, models;
    bool any = false;
};

UsedTypes usedTypes(const emitter::ContractIndex& index) {
    const ast::AST& contract = index.Contract();
    UsedTypes used;
    used.models.assign(contract.Models.size(), 0);
    used.enums.assign(contract.Enums.size(), 0);
    std::vector<std::size_t> work;
    auto markModel = [&](std::size_t p) {
        if (used.models[p]) return;
        used.models[p] = 1;
        work.push_back(p);
    };
    // A name is a model's if some model has it, else an enum's.
    auto mark = [&](std::string_view name) {
        if (const std::size_t p = index.ModelPos(name); p != npos)
            markModel(p);
        else if (const std::size_t e = index.EnumPos(name); e != npos)
            used.enums[e] = 1;
    };
    for (const auto& m : contract.Modules) {
        for (const emitter::ContractIndex::TypeRef& t : index.ActionTypes(m)) {
            if (t.model != npos)
                markModel(t.model);
            else if (t.enm != npos)
                used.enums[t.enm] = 1;
        }
    }
    while (!work.empty()) {
        const std::size_t p = work.back();
        work.pop_back();
        if (const std::size_t parent = index.Parent(p); parent != npos)
            markModel(parent);
        else if (!contract.Models[p].Extends.empty())
            mark(contract.Models[p].Extends);
        for (const auto& f : index.Fields(p)) {
            const emitter::ContractIndex::TypeRef& t = f.isMap ? f.mapValue : f.type;
            if (t.model != npos)
                markModel(t.model);
            else if (t.enm != npos)
                used.enums[t.enm] = 1;
        }
    }
    for (char c : used.enums) used.any |= c != 0;
    for (char c : used.models) used.any |= c != 0;
    return used;
}

// InputTypes are what the client sends where that differs from what it
// receives: a field with a default may be left out, since the server fills
// it in, at any depth. A model gets an input type when one of its fields
// (inherited ones included) has a default or holds such a model, and some
// action's input or query reaches it.
class InputTypes {
public:
    InputTypes(const emitter::ContractIndex& index, const LocalNames& local) : index_(index), local_(&local) {
        const ast::AST& contract = index.Contract();
        const std::size_t n = contract.Models.size();
        // A field a child declares again keeps its type (the validator sees
        // to that), so what the inherited fields refer to is what the
        // parent's fields refer to, and nothing below lists a model's
        // inherited fields: a long chain stays linear.

        // Models with a default among their fields, inherited ones included:
        // one walk down the forest, keeping per field name whether its
        // nearest declaration has a default. A model outside any inheritance
        // has only its own fields to ask.
        std::vector<char> defaulted(n, 0);
        {
            std::unordered_map<std::string_view, std::vector<char>> nearest;
            std::vector<std::vector<char>*> entered;  // the entered models' fields' entries, in order
            std::ptrdiff_t active = 0;  // names whose nearest declaration has a default
            auto top = [&](const std::vector<char>& st) { return st.empty() ? 0 : st.back(); };
            for (std::size_t root = 0; root < n; ++root) {
                if (index.Parent(root) == npos && index.Children(root).empty())
                    for (const auto& f : contract.Models[root].Fields) defaulted[root] |= !f.Default.empty();
            }
            index.WalkInheritance(
                [&](std::size_t x) {
                    for (const auto& f : contract.Models[x].Fields) {
                        auto& st = nearest[f.Name];
                        entered.push_back(&st);
                        active -= top(st);
                        st.push_back(f.Default.empty() ? 0 : 1);
                        active += top(st);
                    }
                    defaulted[x] = active > 0;
                },
                [&](std::size_t x) {
                    for (std::size_t k = contract.Models[x].Fields.size(); k > 0; --k) {
                        auto& st = *entered.back();
                        entered.pop_back();
                        active -= top(st);
                        st.pop_back();
                        active += top(st);
                    }
                });
        }

        // Which models differ as input: those with a defaulted field, then
        // every model holding one of them, walked back along the fields
        // (models may hold one another in cycles); holding one through a
        // field is passed on to every model that inherits the field.
        std::vector<char> differs(n, 0), holds(n, 0);
        std::vector<std::vector<std::size_t>> heldBy(n);
        std::vector<std::size_t> work, inherit;
        for (std::size_t i = 0; i < n; ++i) {
            for (const auto& f : index.Fields(i))
                if (const std::size_t q = modelOf(f); q != npos) heldBy[q].push_back(i);
            if (defaulted[i]) {
                differs[i] = 1;
                work.push_back(i);
            }
        }
        while (!work.empty()) {
            const std::size_t q = work.back();
            work.pop_back();
            for (std::size_t p : heldBy[q]) inherit.push_back(p);
            while (!inherit.empty()) {
                const std::size_t p = inherit.back();
                inherit.pop_back();
                if (holds[p]) continue;
                holds[p] = 1;
                if (!differs[p]) {
                    differs[p] = 1;
                    work.push_back(p);
                }
                for (std::size_t c : index.Children(p)) inherit.push_back(c);
            }
        }

        // Which of them the inputs and queries of actions reach, through
        // their own fields and those they inherit.
        std::vector<char> reached(n, 0), fieldsSeen(n, 0);
        auto reach = [&](std::size_t p) {
            if (p != npos && !reached[p]) {
                reached[p] = 1;
                work.push_back(p);
            }
        };
        for (const auto& m : contract.Modules) {
            const auto types = index.ActionTypes(m);
            for (std::size_t t = 0; t < types.size(); t += 3) {
                reach(types[t].model);      // the input
                reach(types[t + 2].model);  // the query
            }
        }
        while (!work.empty()) {
            std::size_t p = work.back();
            work.pop_back();
            for (; p != npos && !fieldsSeen[p]; p = index.Parent(p)) {
                fieldsSeen[p] = 1;
                for (const auto& f : index.Fields(p)) reach(modelOf(f));
            }
        }

        // Names: the model's name followed by "Input", claimed apart from
        // the contract's types and each other by the shared policy.
        names_.resize(n);
        bool any = false;
        for (std::size_t i = 0; i < n && !any; ++i) any = differs[i] && reached[i];
        if (!any) return;
        emitter::NameClaims taken;
        for (const auto& e : contract.Enums) taken.Reserve(e.Name);
        for (const auto& m : contract.Models) taken.Reserve(m.Name);
        for (std::size_t i = 0; i < n; ++i)
            if (differs[i] && reached[i]) names_[i] = taken.Claim(contract.Models[i].Name + "Input");
    }

    // Name is the type the client sends for a type name that resolves to
    // model position p (npos for none): its input type, or the name itself.
    std::string_view Name(std::string_view type, std::size_t p) const {
        if (p == npos || names_[p].empty()) return local_->Of(type);
        return names_[p];
    }

    // Write declares the input types, in contract order.
    void Write(std::string& out) const {
        const ast::AST& contract = index_.Contract();
        const Inherited inherited = inheritedChanges();
        std::vector<Member> members, changed;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].empty()) continue;
            const ast::Model& m = contract.Models[i];
            changed.clear();
            if (index_.Parent(i) != npos && inherited.done[i]) {
                changed = inherited.lists[i];
            } else {
                effectiveFields(i, members);
                for (const Member& f : members)
                    if (changes(f)) changed.push_back(f);
            }
            out += "\n/** ";
            tshelpers::AppendDocText(out, m.Name);
            emitter::Append(out, " as the client sends it: a field with a default may be left out. */\nexport type ", names_[i],
                " = Omit<", local_->Of(m.Name), ", ");
            for (std::size_t k = 0; k < changed.size(); ++k) {
                if (k > 0) out += " | ";
                tshelpers::AppendQuoted(out, changed[k].field->Name);
            }
            out += "> & {\n";
            for (const Member& c : changed) {
                const ast::Field& f = *c.field;
                const bool optional = f.Optional || !f.Default.empty();
                // __proto__ quoted, so no reader takes it for the prototype.
                out += "  ";
                if (f.Name == "__proto__")
                    tshelpers::AppendQuoted(out, f.Name);
                else
                    out += f.Name;
                out += optional ? "?: " : ": ";
                if (f.IsMap) out += "Record<string, ";
                // The element type as sent: the input type of a model, else
                // the TypeScript type of the scalar or enum.
                if (c.model != npos && !names_[c.model].empty())
                    out += names_[c.model];
                else
                    out += local_->Of(f.IsMap ? f.MapValueType : f.Type);
                if (f.IsMap) out += '>';
                if (f.IsArray) out += "[]";
                out += ";\n";
            }
            out += "};\n";
        }
    }

private:
    // A field as a model has it, with the model its type names (npos for
    // a scalar or enum).
    struct Member {
        const ast::Field* field;
        std::size_t model;
    };

    static std::size_t modelOf(const emitter::ContractIndex::FieldRef& f) {
        return f.isMap ? f.mapValue.model : f.type.model;
    }

    // changes tells whether the input type sends a field otherwise: it has a
    // default, or holds a model that has an input type.
    bool changes(const Member& m) const {
        return !m.field->Default.empty() || (m.model != npos && !names_[m.model].empty());
    }

    // Inherited lists, for every model with a parent that gets an input
    // type, the fields its input type changes, inherited ones included, in
    // the order the model has them (done tells which were worked out).
    struct Inherited {
        std::vector<std::vector<Member>> lists;
        std::vector<char> done;
    };

    // inheritedChanges works them out in one walk down the inheritance
    // forest, keeping per field name its nearest declaration and, by where
    // each name first appears, those whose nearest declaration changes: a
    // model costs its own fields and what its input type lists, however
    // long its chain of parents. A model whose parents run into a loop is
    // not reached.
    Inherited inheritedChanges() const {
        const ast::AST& contract = index_.Contract();
        const std::size_t n = names_.size();
        Inherited r;
        r.done.assign(n, 0);
        bool any = false;
        for (std::size_t i = 0; i < n && !any; ++i) any = !names_[i].empty() && index_.Parent(i) != npos;
        if (!any) return r;
        r.lists.resize(n);

        struct Declaration {
            Member member;
            std::size_t order;  // where the name first appears along the walk
        };
        std::unordered_map<std::string_view, std::vector<Declaration>> nearest;
        std::map<std::size_t, Member> active;  // first appearance -> nearest declaration, where that changes
        std::size_t appearances = 0;
        std::vector<std::vector<Declaration>*> entered;  // the entered models' fields' entries, in order
        auto enter = [&](std::size_t x) {
            const auto& fields = contract.Models[x].Fields;
            const auto refs = index_.Fields(x);
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const Member m{&fields[k], modelOf(refs[k])};
                auto& st = nearest[fields[k].Name];
                entered.push_back(&st);
                const std::size_t order = st.empty() ? appearances++ : st.front().order;
                if (!st.empty() && changes(st.back().member)) active.erase(order);
                st.push_back({m, order});
                if (changes(m)) active[order] = m;
            }
            if (!names_[x].empty() && index_.Parent(x) != npos) {
                r.done[x] = 1;
                r.lists[x].reserve(active.size());
                for (const auto& [order, m] : active) r.lists[x].push_back(m);
            }
        };
        auto leave = [&](std::size_t x) {
            for (std::size_t k = contract.Models[x].Fields.size(); k > 0; --k) {
                auto& st = *entered.back();
                entered.pop_back();
                const Declaration top = st.back();
                st.pop_back();
                if (changes(top.member)) active.erase(top.order);
                if (!st.empty() && changes(st.back().member)) active[top.order] = st.back().member;
            }
        };
        index_.WalkInheritance(enter, leave);
        return r;
    }

    // effectiveFields lists a model's fields with the inherited ones, the
    // root's first; a field a child declares again takes the parent's place.
    // Write asks it for the models inheritedChanges does not reach.
    void effectiveFields(std::size_t p, std::vector<Member>& out) const {
        const ast::AST& contract = index_.Contract();
        out.clear();
        auto own = [&](std::size_t q, auto&& add) {
            const auto& fields = contract.Models[q].Fields;
            const auto refs = index_.Fields(q);
            for (std::size_t k = 0; k < fields.size(); ++k) add(Member{&fields[k], modelOf(refs[k])});
        };
        if (index_.Parent(p) == npos) {
            own(p, [&](const Member& m) { out.push_back(m); });
            return;
        }
        std::vector<std::size_t> chain;
        for (std::size_t q = p; q != npos && chain.size() <= contract.Models.size(); q = index_.Parent(q))
            chain.push_back(q);
        std::unordered_map<std::string_view, std::size_t> at;  // field name -> index in out
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            own(*it, [&](const Member& m) {
                auto [slot, fresh] = at.try_emplace(m.field->Name, out.size());
                if (fresh)
                    out.push_back(m);
                else
                    out[slot->second] = m;
            });
        }
    }

    const emitter::ContractIndex& index_;
    const LocalNames* local_;
    std::vector<std::string> names_;
};

// The buffers writeEntry fills afresh for every action, kept from one to
// the next.
struct EntryScratch {
    std::string fullPath, params, path;
};

// appendRequestFunction names the helper an action calls for its method:
// the method in lower case, but del for DELETE (delete is a keyword).
void appendRequestFunction(std::string& out, std::string_view method) {
    if (method == "DELETE")
        out += "del";
    else
        out += emitter::AsciiLower(method);
}

// writeEntry writes an action's client function; types are its resolved
// input, output and query.
void writeEntry(std::string& out, const InputTypes& inputs, const LocalNames& local, const ast::Module& module,
                const ast::Action& a, std::span<const emitter::ContractIndex::TypeRef> types, EntryScratch& s) {
    s.fullPath.assign(module.Prefix);
    s.fullPath += a.Path;
    if (!a.Description.empty()) {
        out += "    /** ";
        tshelpers::AppendDocText(out, a.Description);
        out += " */\n";
    }

    s.params.clear();
    auto param = [&](std::string_view head, std::string_view tail) {
        if (!s.params.empty()) s.params += ", ";
        emitter::Append(s.params, head, tail);
    };
    // The path: literal text escaped for a template literal, every parameter
    // percent-encoded so that its value stays one path segment.
    const emitter::PathTemplate tmpl(s.fullPath);
    tshelpers::ParamNames names(kBodyNames);
    // A parameter is named apart from the local names of types, too.
    for (const auto& alias : local.Aliases()) names.Take(alias);
    bool hasParams = false;
    s.path.clear();
    for (const emitter::PathPart& part : tmpl.Parts()) {
        if (!part.IsParam) {
            tshelpers::AppendTemplateText(s.path, part.Text);
            continue;
        }
        const std::string name = names.Next(std::string(part.Text));
        param(name, ": string");
        emitter::Append(s.path, "${encodeURIComponent(", name, ")}");
        hasParams = true;
    }

    if (!a.Input.empty()) param("input: ", inputs.Name(a.Input, types[0].model));
    if (!a.Query.empty()) param("query?: ", inputs.Name(a.Query, types[2].model));
    std::string_view querySuffix;
    if (a.Method == "GET" && !a.Input.empty()) {
        // A GET request carries no body: its input travels in the query
        // string, beside the query if there is one.
        querySuffix = a.Query.empty() ? " + toQuery(input)" : " + toQuery({ ...input, ...query })";
    } else if (!a.Query.empty()) {
        querySuffix = " + toQuery(query)";
    }

    emitter::Append(out, "    ", a.Name, ": (", s.params, "): Promise<");
    if (a.Output.empty()) {
        out += "void";
    } else {
        out += local.Of(a.Output);
        if (a.OutputArray) out += "[]";
    }
    out += "> =>\n";
    auto pathExpr = [&] {
        if (hasParams)
            emitter::Append(out, '`', s.path, '`');
        else
            tshelpers::AppendQuoted(out, s.fullPath);
    };
    if (a.Method == "GET") {
        out += "      get(";
        pathExpr();
        emitter::Append(out, querySuffix, "),\n");
    } else {
        out += "      ";
        appendRequestFunction(out, a.Method);
        out += '(';
        pathExpr();
        emitter::Append(out, querySuffix, ", ", a.Input.empty() ? "{}" : "input", "),\n");
    }
}

std::string renderTypesFile(const emitter::ContractIndex& index, const UsedTypes& used) {
    if (!used.any) return "";
    const ast::AST& contract = index.Contract();
    const auto loosened = tshelpers::LoosenedFields(index);
    std::string out(kBanner);
    for (std::size_t i = 0; i < contract.Enums.size(); ++i)
        if (used.enums[i]) tshelpers::WriteEnumType(out, contract.Enums[i]);
    for (std::size_t i = 0; i < contract.Models.size(); ++i)
        if (used.models[i]) tshelpers::WriteInterface(out, contract.Models[i], loosened[i]);
    return out;
}

std::string renderClient(const emitter::ContractIndex& index, const UsedTypes& used,
                         const emitter::EmitOptions& options, TypesSource types) {
    const ast::AST& contract = index.Contract();
    std::size_t actions = 0;
    for (const auto& m : contract.Modules) actions += m.Actions.size();
    std::string out(kBanner);
    out.reserve(4096 + 256 * actions);

    const LocalNames local(index, used.enums, used.models);
    if (used.any) {
        out += "import type { ";
        bool first = true;
        auto name = [&](const std::string& n, const std::string& as) {
            if (!first) out += ", ";
            first = false;
            out += n;
            if (!as.empty()) emitter::Append(out, " as ", as);
        };
        for (std::size_t i = 0; i < contract.Enums.size(); ++i)
            if (used.enums[i]) name(contract.Enums[i].Name, local.Enum(i));
        for (std::size_t i = 0; i < contract.Models.size(); ++i)
            if (used.models[i]) name(contract.Models[i].Name, local.Model(i));
        emitter::Append(out, " } from '", types == TypesSource::Node ? "../types" : "./types", "';\n");
    }

    const InputTypes inputs(index, local);
    inputs.Write(out);

    out += emitter::RuntimeFile("typescript", "error_class.ts");
    if (!options.BaseUrl.empty()) {
        out += "\nconst BASE = ";
        tshelpers::AppendQuoted(out, options.BaseUrl);
        out += ";\n";
    } else {
        out += "\nconst BASE = (typeof process !== 'undefined' && process.env?.ZARN_API_URL) || '';\n";
    }

    bool methods[5] = {false, false, false, false, false};  // GET POST PUT PATCH DELETE
    bool anyQuery = false;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            if (a.Method == "GET") methods[0] = true;
            if (a.Method == "POST") methods[1] = true;
            if (a.Method == "PUT") methods[2] = true;
            if (a.Method == "PATCH") methods[3] = true;
            if (a.Method == "DELETE") methods[4] = true;
            anyQuery |= !a.Query.empty() || (a.Method == "GET" && !a.Input.empty());
        }
    }
    if (methods[0]) {
        out += "\nasync function get<T>(path: string): Promise<T> {\n"
               "  const res = await fetch(BASE + path);\n";
        out += kReadBody;
    }
    static constexpr std::string_view kNames[] = {"", "post", "put", "patch", "del"};
    static constexpr std::string_view kMethods[] = {"", "POST", "PUT", "PATCH", "DELETE"};
    for (int i = 1; i < 5; ++i) {
        if (!methods[i]) continue;
        emitter::Append(out, "\nasync function ", kNames[i],
            "<T>(path: string, body?: unknown): Promise<T> {\n"
            "  const res = await fetch(BASE + path, {\n"
            "    method: '",
            kMethods[i],
            "',\n"
            "    headers: { 'Content-Type': 'application/json' },\n"
            "    body: body !== undefined ? JSON.stringify(body) : undefined,\n"
            "  });\n",
            kReadBody);
    }
    if (anyQuery) out += emitter::RuntimeFile("typescript", "to_query.ts");

    out += "\nexport const api = {\n";
    EntryScratch scratch;
    for (const auto& m : contract.Modules) {
        emitter::Append(out, "  ", m.Name, ": {\n");
        const auto types = index.ActionTypes(m);
        for (std::size_t ai = 0; ai < m.Actions.size(); ++ai)
            writeEntry(out, inputs, local, m, m.Actions[ai], types.subspan(3 * ai, 3), scratch);
        out += "  },\n";
    }
    out += "};\n";
    return out;
}

}  // namespace

std::string clientTypesFile(const ast::AST& contract) {
    const emitter::ContractIndex index(contract);
    return renderTypesFile(index, usedTypes(index));
}

std::string clientFile(const ast::AST& contract, const emitter::EmitOptions& options, TypesSource types) {
    const emitter::ContractIndex index(contract);
    return renderClient(index, usedTypes(index), options, types);
}

namespace {

// whyUnusable tells why the client cannot import a type of that name, or
// gives null when it can.
const char* whyUnusable(std::string_view name) {
    if (tshelpers::IsReservedWord(name)) return "a reserved word";
    if (tshelpers::IsBuiltinTypeName(name) || name == "Omit") return "a built-in type the generated code uses";
    return nullptr;
}

// anyUnusable tells whether some model or enum has such a name, used or not.
bool anyUnusable(const ast::AST& contract) {
    for (const auto& m : contract.Models)
        if (whyUnusable(m.Name) != nullptr) return true;
    for (const auto& e : contract.Enums)
        if (whyUnusable(e.Name) != nullptr) return true;
    return false;
}

// typeNameDiagnostics reports the models and enums the client imports whose
// names it cannot use: those are the contract's public names, kept as they
// are on both sides of the wire, so they are not renamed.
std::vector<validator::Diagnostic> typeNameDiagnostics(const ast::AST& contract, const UsedTypes& used) {
    std::vector<validator::Diagnostic> out;
    auto check = [&](std::string_view kind, const std::string& name, const std::string& file, std::int64_t line) {
        const char* why = whyUnusable(name);
        if (why == nullptr) return;
        out.push_back({file, line,
                       fmt::format("{} {} cannot be used by the TypeScript client: the name is {}; rename it", kind,
                                   quote(name), why),
                       ""});
    };
    for (std::size_t i = 0; i < contract.Enums.size(); ++i)
        if (used.enums[i]) check("enum", contract.Enums[i].Name, contract.Enums[i].SourceFile, contract.Enums[i].Line);
    for (std::size_t i = 0; i < contract.Models.size(); ++i)
        if (used.models[i])
            check("model", contract.Models[i].Name, contract.Models[i].SourceFile, contract.Models[i].Line);
    return out;
}

class TypeScriptEmitter final : public emitter::FrontendEmitter {
public:
    std::vector<validator::Diagnostic> Check(const ast::AST& contract) const override {
        // Which types the client uses is worked out only when some name
        // would matter.
        if (!anyUnusable(contract)) return {};
        const emitter::ContractIndex index(contract);
        return typeNameDiagnostics(contract, usedTypes(index));
    }

    Status Emit(const ast::AST& contract, emitter::OutputSink& sink, const emitter::EmitOptions& options,
                const emitter::BackendEmitter* backend) const override {
        const bool shared = backend != nullptr && backend->ProvidesTypeScriptTypes();
        TypesSource types = shared ? TypesSource::Node : TypesSource::Own;
        // One index and one walk of the used types serve both files.
        const emitter::ContractIndex index(contract);
        const UsedTypes used = usedTypes(index);
        if (types == TypesSource::Own) {
            std::string decls = renderTypesFile(index, used);
            if (!decls.empty()) {
                if (auto st = sink.Write("client/types.ts", std::move(decls)); !st.ok()) return st;
            }
        }
        return sink.Write("client/api.ts", renderClient(index, used, options, types));
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context,
                                  const emitter::BackendEmitter* backend) const override {
        return clientReadme(contract, context, backend);
    }
};

}  // namespace

void Register(emitter::Registry& registry) {
    registry.AddFrontend("typescript", std::make_unique<TypeScriptEmitter>());
}
}  // namespace zarn::typescript
