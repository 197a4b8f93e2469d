// breaking: compare the contract with an older version of it and list the
// changes that can break clients or servers built from the older one.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "breaking/compare.h"
#include "breaking/gitsource.h"
#include "cli/commands.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "support/fsutil.h"
#include "support/jsonwriter.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

// One side of the comparison: where its entry file is and how its imports
// resolve.
struct SideSpec {
    std::string label;  // "current contract", "older contract (git:main)"
    std::string entry;
    std::optional<loader::AliasMap> aliases;  // none: alias names are folders beside the entry
    std::string configFile;                   // the zarn.config.json it was found through, if any
};

// The pointer refers into `s`, so the SideSpec has to outlive every use of it. Null is how the
// loader and CheckoutContract are told there is no alias table.
const loader::AliasMap* aliasesOf(const SideSpec& s) { return s.aliases ? &*s.aliases : nullptr; }

// Defaults go in first and the configuration's entries are written over them, so a project can
// redefine a default alias, while defaults it does not mention keep working.
loader::AliasMap aliasTable(const config::RawConfig& raw) {
    loader::AliasMap m = config::DefaultAliases();
    for (const auto& [k, v] : raw.Aliases) m[k] = v;
    return m;
}

// currentSide finds the newer contract: the file argument as validate takes
// it, else the configuration's input with its alias table, as generate does.
Result<SideSpec> currentSide(const std::vector<std::string>& args) {
    if (args.size() > 1) return errorf("accepts at most {} arg(s), received {}", 1, args.size());
    SideSpec s{"current contract", "", std::nullopt, ""};
    if (args.size() == 1) {
        // With a file argument no configuration is looked up: aliases stay unset and configFile
        // stays empty, so a git checkout of the older side does not consult an earlier
        // configuration either.
        s.entry = args[0];
        return s;
    }
    auto found = config::FindConfig();
    if (!found.ok()) return found.error();
    if (found->raw.Input.empty()) return Error("no input file specified and no zarn.config.json found");
    // The input is resolved against the folder of the configuration, not the current folder, so
    // the command gives the same entry from any subfolder the configuration is found from.
    s.entry = fs::join(found->dir, found->raw.Input);
    s.aliases = aliasTable(found->raw);
    s.configFile = fs::join(found->dir, "zarn.config.json");
    return s;
}

// olderSide reads --against: a folder holding zarn.config.json (directly or
// in its zarn/ folder) or an entry file. The git form is handled apart.
Result<SideSpec> olderSide(const std::string& against, const SideSpec& current) {
    // Start as if `against` were an entry file, read with the current side's aliases; a folder
    // replaces both the entry and the aliases with those of its own configuration.
    SideSpec s{"older contract (" + against + ")", against, current.aliases, ""};
    if (!fs::stat(against).isDir) return s;
    for (const char* candidate : {"zarn.config.json", "zarn/zarn.config.json"}) {
        std::string path = fs::join(against, candidate);
        auto read = config::ReadRawConfig(path);
        if (!read.ok()) return read.error();
        // No configuration at this place: try the next one. A file directly in the folder
        // therefore wins over one in zarn/.
        if (!read->has_value()) continue;
        const config::RawConfig* raw = &**read;
        if (raw->Input.empty()) return errorf("{} names no input file", path);
        // Relative to the configuration found, not to `against`: for ../v1 with
        // zarn/zarn.config.json and input app.zarn, the entry is ../v1/zarn/app.zarn.
        s.entry = fs::join(fs::dir(path), raw->Input);
        s.aliases = aliasTable(*raw);
        return s;
    }
    return errorf("no zarn.config.json in {}", against);
}

// loadValid loads and validates one side. Validation errors are printed
// with their source lines, and the side is named in the returned error.
Result<loader::LoadResult> loadValid(const SideSpec& side, const breaking::Snapshot* snap) {
    auto loaded = loader::Parse(side.entry, aliasesOf(side));
    if (!loaded.error.ok()) {
        std::string msg = loaded.error.error().message();
        // The loader saw the temporary copy, so its message holds paths there; they are turned
        // into the "main:zarn/app.zarn" form before the user sees them.
        if (snap) msg = snap->Unmask(msg);
        return Error(side.label + ": " + msg);
    }
    auto errors = validator::Validate(loaded.contract);
    if (!errors.empty()) {
        printValidationErrors(errors, loaded.files);
        return errorf("{} is not valid ({} error(s))", side.label, errors.size());
    }
    return loaded;
}

// `change` points into the vector Compare returned, which must stay alive and unmodified until the
// rows are rendered.
struct Row {
    std::string file;
    const breaking::Change* change;
};

// `breaks` and `safe` count all changes, not just `rows`: without --all the safe ones are left out
// of the rows but still counted in the summary. One breaking and three safe changes give one line,
// then "1 breaking change, 3 safe (--all lists them)".
std::string renderText(const std::vector<Row>& rows, std::size_t breaks, std::size_t safe, bool all) {
    std::string out;
    for (const auto& r : rows) {
        const auto& c = *r.change;
        std::string label = c.Level == breaking::Severity::Breaking ? term::red("breaking") : term::green("safe");
        out += r.file + ":" + std::to_string(c.Where.Line) + ": " + label + ": " + c.Message() + "\n";
    }
    std::string summary = std::to_string(breaks) + (breaks == 1 ? " breaking change, " : " breaking changes, ") +
                          std::to_string(safe) + " safe";
    if (breaks == 0) summary = term::green("✓") + " " + summary;
    if (safe > 0 && !all) summary += term::dim(" (--all lists them)");
    return out + summary + "\n";
}

// No totals are written, and with no rows the result is an empty array, so hidden safe changes
// leave no trace here.
std::string renderJSON(const std::vector<Row>& rows) {
    json::Writer w;
    w.beginArray();
    for (const auto& r : rows) {
        const auto& c = *r.change;
        w.beginObject();
        w.field("file", r.file);
        w.key("line");
        w.integer(c.Where.Line);
        w.field("message", c.Message());
        w.field("severity", breaking::SeverityName(c.Level));
        w.field("rule", c.Rule);
        w.field("direction", breaking::DirectionName(c.Dir));
        w.endObject();
    }
    w.endArray();
    return w.take() + "\n";
}

struct Flags {
    std::string against;
    std::string format = "text";
    bool all = false;
};

Status runBreaking(const std::vector<std::string>& args, const Flags& flags) {
    // Checked before any contract is read or git is run, so a mistyped format fails at once.
    if (flags.format != "text" && flags.format != "json")
        return errorf("unknown format \"{}\" (use text or json)", flags.format);
    auto current = currentSide(args);
    if (!current.ok()) return current.error();

    std::unique_ptr<breaking::Snapshot> snap;
    SideSpec older;
    // Only a leading "git:" selects a revision; a folder whose name starts that way can still be
    // given as ./git:name.
    if (flags.against.rfind("git:", 0) == 0) {
        std::string ref = flags.against.substr(4);
        auto checkout = breaking::CheckoutContract(current->entry, ref, aliasesOf(*current), current->configFile);
        if (!checkout.ok()) return wrap(checkout.error(), "older contract ({})", flags.against);
        // Keep the snapshot in the outer scope: its destructor deletes the copied files, which are
        // loaded further down, and `display` needs it as well.
        snap = std::move(checkout).value();
        older = SideSpec{"older contract (" + flags.against + ")", snap->Entry(), std::nullopt, ""};
        if (snap->Aliases()) older.aliases = *snap->Aliases();
    } else {
        auto side = olderSide(flags.against, *current);
        if (!side.ok()) return side.error();
        older = std::move(side).value();
    }

    // Both sides must pass validation before Compare, which requires it. The current contract goes
    // first, so when both are invalid only its errors are printed.
    auto newer = loadValid(*current, nullptr);
    if (!newer.ok()) return newer.error();
    auto old = loadValid(older, snap.get());
    if (!old.ok()) return old.error();

    // The argument order matters: swapped, an added field would be reported as a removed one.
    auto changes = breaking::Compare(old->contract, newer->contract);
    auto cwd = fs::cwd();
    if (!cwd.ok()) return cwd.error();
    // Only locations in the older contract can lie in the snapshot and get the revision form; the
    // others, including those of an older contract on disk, are shown relative to the current
    // folder.
    auto display = [&](const breaking::Location& where) -> std::string {
        if (where.File.empty()) return "";
        if (where.Older && snap) return snap->Display(where.File);
        return fs::rel(*cwd, where.File);
    };

    std::size_t breaks = 0, safe = 0;
    std::vector<Row> rows;
    // Iterate by reference, since the address of `c` is kept in the row.
    for (const auto& c : changes) {
        bool isBreaking = c.Level == breaking::Severity::Breaking;
        (isBreaking ? breaks : safe)++;
        if (isBreaking || flags.all) rows.push_back({display(c.Where), &c});
    }
    std::string out = flags.format == "json" ? renderJSON(rows) : renderText(rows, breaks, safe, flags.all);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (breaks > 0) {
        std::fflush(stdout);
        snap.reset();  // std::exit skips destructors; remove the copy first
        // Status 1 lets a script or CI job stop on breaking changes, in either output format; safe
        // changes alone return normally.
        std::exit(1);
    }
    return ok();
}

}  // namespace

Command addBreaking(CLI::App& root) {
    auto* cmd = root.add_subcommand("breaking", "List contract changes that break existing clients");
    cmd->footer(
        "Examples:\n  zarn breaking --against git:origin/main\n  zarn breaking zarn/app.zarn --against ../v1/zarn\n"
        "  zarn breaking --against git:HEAD~1 --all --format json");
    auto args = addPositionals(*cmd);
    // Shared because parsing fills these values, and the handler reads them, after this function
    // has returned; the options hold references into the object, and the handler's captured copies
    // keep it alive.
    auto flags = std::make_shared<Flags>();
    cmd->add_option("--against", flags->against,
                    "the older contract: an entry file, a folder with zarn.config.json, or git:REF")
        ->required();
    cmd->add_flag("--all", flags->all, "also list the changes that break nothing");
    cmd->add_option("--format", flags->format, "output format: text or json");
    return {cmd, [args, flags]() { return runBreaking(*args, *flags); }};
}

}  // namespace zarn::cli
