// internal/interfaces/<module>.go: the service interface of one module, the
// methods an application implements.
#include "backends/go/go.h"

namespace zarn::go {

// Builds the interface body before the file head, because only the walk over the actions shows
// which packages the signatures name, and Go rejects an unused import as firmly as a missing one.
// Each action adds one method line and may raise the two flags that the import list reads
// afterwards.
std::string interfaceFile(const ast::Module& module, const GoTypes& types) {
    const GoModuleNames& names = types.Names().Module(module);
    const std::string& service = names.Service;
    bool usesModels = false;
    bool usesTime = false;
    codegen::Writer w("\t");
    w.Writeln("// " + service + " defines the contract for " + goComment(module.Name) + " business logic.");
    w.Writeln("// Implement this interface in your application code.");
    w.WriteBlock("type " + service + " interface {", "}", [&] {
        for (std::size_t i = 0; i < module.Actions.size(); ++i) {
            const ast::Action& a = module.Actions[i];
            // Paired by position, so names.Actions must keep the order of module.Actions.
            const GoActionNames& an = names.Actions[i];
            if (!a.Description.empty()) w.Writeln("// " + a.Name + " \xE2\x80\x94 " + goComment(a.Description));
            // With one path parameter id, no input or query and a uuid output, the signature ends
            // up as (ctx context.Context, id string) (string, error).
            std::string params = "ctx context.Context";
            for (const GoParam& p : an.Params) params += ", " + p.Var + " string";
            if (!a.Input.empty()) params += ", input *" + types.Elem(a.Input, true);
            if (!a.Query.empty()) params += ", query *" + types.Elem(a.Query, true);
            std::string result = types.Result(a);
            // An output of date counts too, since its type is declared in models; other scalars do
            // not.
            for (const std::string* t : {&a.Input, &a.Query, &a.Output})
                if (!t->empty() && types.RefersToModels(*t)) usesModels = true;
            // A datetime answer is a time.Time; a date one is the models' Date.
            if (a.Output == "datetime") usesTime = true;
            w.Writeln(an.Method + "(" + params + ") " + result);
        }
    });

    codegen::ImportManager imports;
    // A module without actions yields an empty interface, which never mentions context.
    if (!module.Actions.empty()) imports.Add("context", codegen::GroupStdlib);
    if (usesTime) imports.Add("time", codegen::GroupStdlib);
    if (usesModels) imports.Add(goLocalImport("models"), codegen::GroupLocal);
    return goFileHead("interfaces", imports) + w.Bytes();
}

}  // namespace zarn::go
