// Shell completion generated from the command tree.
#include "cli/commands.h"

namespace zarn::cli {

// Collects the command names and one case branch per command, then splices both into a fixed bash
// script, so a newly added command or flag is completed without changes here.
std::string bashCompletion(const CLI::App& root) {
    std::string commands;
    std::string cases;
    // The filter that accepts everything is needed: without an argument, CLI11 returns only the
    // subcommands that were parsed on this run.
    for (const CLI::App* sub : root.get_subcommands([](const CLI::App*) { return true; })) {
        const std::string& name = sub->get_name();
        if (!commands.empty()) commands += " ";
        commands += name;
        // Help is listed up front for every command, so the loops below skip its long and short
        // names to avoid offering it twice.
        std::string flags = "--help";
        for (const CLI::Option* opt : sub->get_options()) {
            for (const auto& l : opt->get_lnames()) {
                if (l == "help") continue;
                flags += " --" + l;
            }
            for (const auto& s : opt->get_snames()) {
                if (s == "h") continue;
                flags += " -" + s;
            }
        }
        // A command x with the flag --all yields the branch x) opts="--help --all" ;;.
        cases += "        " + name + ") opts=\"" + flags + "\" ;;\n";
    }
    // The script takes the first word before the cursor that doesn't start with a dash as the
    // command. Until there is one it offers command names; after it, flags if the current word
    // starts with a dash, otherwise file names.
    return "# bash completion for zarn\n"
           "# Load it with:  source <(zarn completion bash)\n"
           "_zarn() {\n"
           "    local cur cmd opts i\n"
           "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
           "    cmd=\"\"\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"${COMP_WORDS[i]}\" in\n"
           "            -*) ;;\n"
           "            *) cmd=\"${COMP_WORDS[i]}\"; break ;;\n"
           "        esac\n"
           "    done\n"
           "    if [[ -z \"$cmd\" ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" + commands + " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case \"$cmd\" in\n" + cases +
           "        *) opts=\"--help\" ;;\n"
           "    esac\n"
           "    if [[ \"$cur\" == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _zarn zarn\n";
}

}  // namespace zarn::cli
