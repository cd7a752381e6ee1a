/*
 * Builds the command vocabulary as a tree of CommandNode values: names, summaries, arguments,
 * options, examples and the marks that hide a command or pass it on. Small helpers fill in one
 * node, argument or flag, builders for the top-level commands combine them, and root() joins the
 * results, with the settings commands generated from the catalog it is given. Nothing here runs a
 * command; the texts are plain data. Nodes hold copies of their parts, so a part must be finished
 * before it is put into its parent. The tables at the end feed the suggested managers and
 * terminals.
 */
#include "cli-commands/CommandTree.hpp"

#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"

namespace quillfen::cli {


namespace {

// The shared shell argument and the one of the hidden `hook` command both quote these, so install,
// uninstall and hook describe the shells alike.
const std::string zshSummary = "Autocomplete, prompt themes, terminal colors and runtime versions";
const std::string bashSummary = "Prompt themes, terminal colors and runtime versions; no autocomplete";

// Sets listsSubcommands, which is false in a bare CommandNode, even for commands without
// subcommands; settingsSetNode turns it off again. The other marks stay false and `external` stays
// unset until a builder assigns them.
CommandNode node(std::string name, std::string summary, std::vector<std::string> details = {}) {
    CommandNode n;
    n.name = std::move(name);
    n.summary = std::move(summary);
    n.details = std::move(details);
    n.listsSubcommands = true;
    return n;
}

// Leaves variadic and onlySuggestions false and the suggestions and template empty, so a builder
// states just what differs. An argument is required unless the third parameter is true.
CommandArgument argument(std::string name, std::string summary, bool optional = false) {
    CommandArgument a;
    a.name = std::move(name);
    a.summary = std::move(summary);
    a.optional = optional;
    return a;
}

CommandOption flag(std::string name, std::string summary) {
    return CommandOption(std::move(name), std::move(summary));
}

// Shared definitions, made once and copied into every node that lists them.
const CommandArgument& sharedShell() {
    // The lambda runs on the first call and its result is kept until the program ends, so the
    // returned reference stays valid. Initialising a local static is thread-safe, so two first
    // calls at once still build one value. The other shared definitions work the same way.
    static const CommandArgument value = [] {
        CommandArgument a = argument("shell", "The shell to set up (zsh when left out)", true);
        a.onlySuggestions = true;
        a.suggestions = {{"zsh", zshSummary}, {"bash", bashSummary}};
        return a;
    }();
    return value;
}

const CommandOption& sharedGlyphs() {
    static const CommandOption value = [] {
        CommandArgument level = argument("level", "What the terminal font can show");
        level.onlySuggestions = true;
        level.suggestions = {
            {"auto", "Icons in terminals that show them (see `quillfen icons`), standard symbols where the "
                     "terminal's font has them, letters elsewhere"},
            {"ascii", "Letters, digits and punctuation only"},
            {"unicode", "Symbols every modern font has (arrows, check marks)"},
            {"nerd", "Nerd Font icons; needs a Nerd Font"},
        };
        // `level` becomes the option's value, so isFlag() is false here, unlike for options made
        // with flag(). The default is only described in the text: the node has no field for one.
        return CommandOption("--glyphs", "What your terminal font can show (default auto, or as chosen before)", level);
    }();
    return value;
}

const CommandOption& sharedSpecs() {
    static const CommandOption value = [] {
        CommandArgument dir = argument("dir", "A folder of exported specs with index.json");
        dir.template_ = Template::folders;
        return CommandOption("--specs", "The spec folder (else $QUILLFEN_SPECS, else the specs folder in Quillfen.app)",
                             dir);
    }();
    return value;
}

const CommandOption& sharedShowBuffer() {
    static const CommandOption value = flag("--show-buffer", "Print the command lines, not their byte counts");
    return value;
}

// Turns each row of iconTerminals() into a suggestion: the id is the value to type and the display
// name its summary, so one row gives `vscode` with "VS Code" beside it. A new row in that table
// reaches `icons on`, `icons off`, `icons font on` and `icons font off` without a change here.
CommandArgument terminalArgument() {
    CommandArgument a = argument("terminal", "A terminal app");
    a.onlySuggestions = true;
    for (const auto& [id, name] : iconTerminals()) {
        a.suggestions.emplace_back(id, name);
    }
    return a;
}

CommandNode installNode() {
    CommandNode n = node(
        "install", "Install the shell integration (zsh when no shell is named)",
        {"zsh: writes ~/.config/quillfen/shell/quillfen.zsh and adds one marked block at the end of ~/.zshrc "
         "(backed up first) that loads it in every new shell. The block also puts quillfen itself on PATH.",
         "bash: writes quillfen.bash, sourced from the end of ~/.bashrc and of the login file (login shells read "
         "that instead); prompt themes, terminal colors and runtime versions only.",
         "The prompt theme and colors chosen earlier are compiled again. Open a new terminal tab to load it. "
         "Quillfen.app installs the zsh block itself at launch unless terminals.integration is off."});
    n.arguments = {sharedShell()};
    n.examples = {{"quillfen install", "Set up zsh"}, {"quillfen install bash", "Set up bash (no autocomplete)"}};
    return n;
}

CommandNode uninstallNode() {
    CommandNode n = node(
        "uninstall", "Remove the shell integration (zsh when no shell is named), or every change with --all",
        {"Removes the marked block from the rc file (backed up first), the script and the compiled theme. Open tabs "
         "keep it until they are closed.",
         "Quillfen.app adds the zsh block back at its next launch while terminals.integration is on: `quillfen "
         "settings set terminals.integration off` removes it and keeps it off.",
         "--all, before removing the app: takes the colors out of each terminal's own config, puts back the icon and "
         "font settings Quillfen changed in a terminal, removes the zsh blocks (with the --instant one) and the bash "
         "block, the PATH links, turns terminals.integration and terminals.zed-input off, and deletes what the popup "
         "learned (popup.learn); then the login entry, and the desktop's accessibility when Quillfen's Allow… turned "
         "it on. One line per step; a failed step does not stop the others, and makes the exit status 1. Your "
         "settings, runtimes and fonts stay, and of each file Quillfen changed the backup from before its first "
         "change; the end of the output lists them."});
    // A copy, so that the new summary leaves the shared argument alone and `install` keeps its own
    // wording. The suggestions and the optional mark come along unchanged.
    CommandArgument shell = sharedShell();
    shell.summary = "The shell to remove it from (zsh when left out)";
    n.arguments = {shell};
    n.options = {flag("--all", "Undo every change Quillfen made outside its own folders (before removing the app)")};
    n.examples = {{"quillfen uninstall", "Take Quillfen out of ~/.zshrc"},
                  {"quillfen uninstall --all", "Undo everything Quillfen changed, before moving the app to the Trash"}};
    return n;
}

CommandNode migrateNode() {
    CommandNode n = node(
        "migrate", "Take over other version managers' versions and turn them off",
        {"For the named managers, else every one found: installs their versions with quillfen-runtimes (an Xcode in "
         "/Applications is kept where it is), makes their defaults the global ones, reinstalls each version's global "
         "npm packages, gems with commands and pip tools into the matching Quillfen version, then turns off their "
         "lines in ~/.zshrc, ~/.zprofile, ~/.bash_profile, ~/.bashrc and ~/.profile (backed up first; each gets "
         "\"#quillfen-off# \" in front).",
         "Bun's and Deno's installers keep their lines: their bin folder holds the commands installed with `bun add "
         "-g` / `deno install -g`. A manager whose default does not install stays on."});
    CommandArgument manager =
        argument("manager", "A version manager to take over (every one found when none is named)", true);
    manager.variadic = true;
    manager.onlySuggestions = true;
    // The suggestions follow the order of legacyManagers(): the raw id is what is typed, and the
    // summary joins the display name with what the manager handles. Up to three tools are spelled
    // out with commas, so `nvm` reads "nvm: node"; from four on, one phrase replaces the list.
    // asdf and mise get that phrase as long as RuntimeTools has at least four tools besides Xcode.
    for (const auto& m : legacyManagers()) {
        std::string handled;
        if (m.tools.size() < 4) {
            for (size_t i = 0; i < m.tools.size(); ++i) {
                handled += (i ? ", " : "") + m.tools[i];
            }
        } else {
            handled = "every language Quillfen has";
        }
        manager.suggestions.emplace_back(m.raw, m.displayName + ": " + handled);
    }
    n.arguments = {manager};
    n.options = {
        flag("--dry-run", "Only print the plan"),
        flag("--undo", "Turn the lines Quillfen turned off back on, byte for byte, for managers still installed"),
        flag("--remove", "Also brew uninstall the managers and move their folders to the Trash, only once every "
                         "version installed and every global package moved"),
    };
    n.examples = {{"quillfen runtime migrate --dry-run", "What would move and which lines would be turned off"},
                  {"quillfen runtime migrate nvm rvm", "Take over nvm and RVM"},
                  {"quillfen runtime migrate --undo", "Turn their lines back on"}};
    return n;
}

CommandNode runtimeNode() {
    CommandNode n = node("runtime", "Language versions: " + shell::RuntimeTools::nameList(),
                         {"Runs quillfen-runtimes: the one in Quillfen.app; a source build's quillfen: "
                          "$QUILLFEN_RUNTIMES_BIN, else the one next to it, else runtimes/target/{release,debug} in "
                          "the source checkout."});
    // helperRoute() gives no route when the second word names a subcommand, so `runtime migrate`
    // is not passed on. Other words, like `install`, are not found here and are. Adding a node to
    // this list therefore also takes its word away from quillfen-runtimes.
    n.subcommands = {migrateNode()};
    // An empty list is not the same as no value: it marks the command as passed on with nothing
    // put in front of the arguments. `runtime install node 22` becomes the name "quillfen runtime"
    // with install, node and 22. The type is spelled out because a plain `= {}` would clear the
    // optional, and helperRoute() would then return nothing.
    n.external = std::vector<std::string>{};
    return n;
}

CommandNode xcodeNode() {
    CommandNode n = node("xcode", "Xcode: the default, first launch, simulator platforms, Apple session",
                         {"Xcode's own steps in quillfen-runtimes; install Xcode versions with `quillfen runtime "
                          "install xcode`. Signing in to Apple happens in Quillfen.app (Settings \u2192 Runtimes)."});
    // The word goes in front of the arguments and takes the place of the command's own word in the
    // name, so the route is named "quillfen" and its first argument is xcode. With an empty list
    // the name would be "quillfen xcode" and the arguments would lack the word.
    n.external = std::vector<std::string>{"xcode"};
    return n;
}

// Takes the other visible commands as a parameter because its suggestions are made from them, each
// name with its summary. Hidden commands and help itself are not among them. Only first words are
// suggested; the argument is variadic since a command is named by a path, so `help colors set`
// passes two words.
CommandNode helpNode(const std::vector<CommandNode>& visible) {
    CommandNode n = node("help", "Show the help of a command",
                         {"`quillfen <command> --help` (or -h) prints the same; `quillfen` alone prints the overview."});
    CommandArgument command = argument("command", "A command and its subcommands, like colors set", true);
    command.variadic = true;
    for (const auto& v : visible) {
        command.suggestions.emplace_back(v.name, v.summary);
    }
    n.arguments = {command};
    n.examples = {{"quillfen help colors set", "The options of colors set"},
                  {"quillfen help runtime install", "quillfen-runtimes' help for install"}};
    return n;
}

// These are complete nodes like the others. The loop at the end marks them hidden, so a node added
// to `out` needs no mark of its own. visibleSubcommands() then skips them, while subcommand()
// still finds them when their name is typed.
std::vector<CommandNode> hiddenNodes() {
    std::vector<CommandNode> out;

    CommandNode complete = node("complete", "Print the suggestions Quillfen would show",
                                {"One line per suggestion: its kind, a tab, its name and its description."});
    complete.arguments = {argument("text-before-cursor", "The command line up to the cursor"),
                          argument("text-after-cursor", "The command line after the cursor", true)};
    complete.options = {sharedSpecs()};
    complete.examples = {{"quillfen complete \"git ch\"", "What the popup would list"}};
    out.push_back(std::move(complete));

    CommandNode preview = node(
        "preview", "Print the popup as text for live shells",
        {"Runs the completion controller against the open shells and prints the popup as text instead of drawing it "
         "(no Accessibility needed). Only one of Quillfen.app, `listen` and `preview` can be attached at a time. "
         "Ctrl-C ends it."});
    preview.options = {sharedSpecs(), sharedShowBuffer()};
    out.push_back(std::move(preview));

    CommandNode listen = node(
        "listen", "Print the frames of shell sessions",
        {"Attaches to the open shells and prints their frames. Ctrl-C ends it and prints keystroke-to-app latency "
         "stats. Command lines are shown as byte counts unless --show-buffer is given."});
    listen.options = {sharedShowBuffer()};
    out.push_back(std::move(listen));

    CommandNode hook = node("hook", "Print a shell integration script");
    // Built anew and not copied from sharedShell(), because here the shell is required.
    CommandArgument shell = argument("shell", "The shell whose script to print");
    shell.onlySuggestions = true;
    shell.suggestions = {{"zsh", zshSummary}, {"bash", bashSummary}};
    hook.arguments = {shell};
    out.push_back(std::move(hook));

    out.push_back(node("dir", "Print the channel directory path",
                       {"The folder in which shells and the app exchange frames ($XDG_RUNTIME_DIR/quillfen, else "
                        "$TMPDIR/quillfen-<uid>)."}));

    CommandNode replace = node("replace", "Ask a shell to replace its command line",
                               {"Applied only if the line still equals the expected halves (else the shell sends N)."});
    // All five are required and their order is the calling convention: process id, the two halves
    // expected on the line, then the two halves to put there. An empty half still needs an empty
    // argument of its own, or the later ones would move up one place.
    replace.arguments = {argument("pid", "The shell's process id"),
                         argument("expect-left", "The text before the cursor now"),
                         argument("expect-right", "The text after the cursor now"),
                         argument("new-left", "The new text before the cursor"),
                         argument("new-right", "The new text after the cursor")};
    out.push_back(std::move(replace));

    out.push_back(node(
        "spec", "Print quillfen's completion spec (JSON)",
        {"The spec the completion popup uses for quillfen itself, made from the same commands as this help; "
         "quillfen-runtimes adds its runtime and xcode commands. The build writes it to "
         "Quillfen.app/Contents/Resources/specs/quillfen.json. Prints nothing and exits with 1 when quillfen-runtimes cannot give its part."}));

    for (auto& n : out) {
        n.hidden = true;
    }
    return out;
}

} // namespace

// ---- theme, colors, icons ----

CommandNode themeNode() {
    CommandNode n = node(
        "theme", "Prompt themes: let Quillfen draw the prompt",
        {"Quillfen draws the prompt from a theme file (JSON, never executed). The prompt engine you have now "
         "(Starship, an oh-my-zsh theme, \u2026) stays installed and gets the prompt back with `quillfen theme off`. "
         "Needs the shell integration (`quillfen install`).",
         "Your own themes: ~/.config/quillfen/themes/<name>.json. The prompt made in Settings is the theme `custom`; "
         "its parts are settings too (`quillfen settings list prompt`)."});
    n.examples = {{"quillfen theme preview", "Every theme drawn with made-up values"},
                  {"quillfen theme set lean --glyphs nerd", "The lean theme with Nerd Font icons"}};

    CommandNode list = node("list", "Show the prompt themes (* = in use)",
                            {"The built-in themes and your own with their description and credit, then the glyph "
                             "level in use."});

    CommandArgument theme = argument("theme", "A theme name from `quillfen theme list`, or a theme file (.json)");
    // The argument takes a name or a path, so it carries the file template and is not marked
    // onlySuggestions.
    theme.template_ = Template::filepaths;
    CommandNode set = node("set", "Let Quillfen draw the prompt with this theme",
                           {"Open shells switch at once (a tab opened before this version of Quillfen needs to be "
                            "reopened). Options you leave out stay as they were.",
                            "--instant adds a second marked block at the top of ~/.zshrc (backed up first; removed by "
                            "--no-instant, `theme off` and `uninstall`); what the file prints while loading appears "
                            "above the prompt."});
    set.arguments = {theme};
    // On and off are separate flags because leaving both out has a meaning of its own: the earlier
    // choice stays. With --transient alone, a plain `theme set pure` could not be told from a wish
    // to turn it off.
    set.options = {
        sharedGlyphs(),
        flag("--transient", "Once a command line is entered, only the prompt's last line (or the theme's short form) "
                            "stays in front of it"),
        flag("--no-transient", "Keep the whole prompt in front of entered lines"),
        flag("--instant", "A new shell shows its first prompt at once, before the rest of ~/.zshrc runs"),
        flag("--no-instant", "Wait for ~/.zshrc again before the first prompt"),
    };
    set.examples = {{"quillfen theme set pure", "Open tabs switch at once"},
                    {"quillfen theme set pure --transient", "Entered lines keep only the prompt symbol"},
                    {"quillfen theme set ~/my-theme.json", "A theme file of your own"}};

    CommandNode off = node("off", "Give the prompt back to your shell setup",
                           {"Starship, oh-my-zsh, \u2026 draw it again; open shells switch at once."});

    CommandNode preview = node("preview", "Print how a theme's prompt looks, with made-up values", {"Nothing is changed."});
    // Starts from the argument of `set` and changes the copy: the file template stays, while the
    // argument becomes optional, since a preview without a name draws every theme. `set` took its
    // own copy above and still requires one.
    CommandArgument previewTheme = theme;
    previewTheme.summary = "A theme name or file; every theme when left out";
    previewTheme.optional = true;
    preview.arguments = {previewTheme};
    preview.options = {sharedGlyphs()};
    preview.examples = {{"quillfen theme preview pure --glyphs nerd", "One theme with Nerd Font icons"}};

    // The braces copy the nodes, so anything set on `list`, `set`, `off` or `preview` after this
    // line would be lost. Their order here is the order visibleSubcommands() returns.
    n.subcommands = {list, set, off, preview};
    return n;
}

CommandNode colorsNode() {
    CommandNode n = node(
        "colors", "Terminal colors: color every terminal with a scheme",
        {"Every shell colors its own terminal with escape sequences, so it works in any terminal without a change to "
         "that terminal's settings (not inside tmux or screen). Needs the shell integration.",
         "Your own schemes: ~/.config/quillfen/colors/<name>.json. The scheme made in Settings is `custom`; its "
         "colors are settings too (`quillfen settings list colors`)."});
    n.examples = {{"quillfen colors preview nord", "Try a scheme in this window only"},
                  {"quillfen colors set tokyo-night", "Every terminal, open tabs at once"}};

    CommandNode list = node("list", "Show the color schemes (* = in use)",
                            {"Each scheme with its appearance (dark or light), then what is in use: the schemes, file "
                             "lists, highlighting and the terminals whose own config has the colors."});

    // One definition for three places: the scheme that `set` takes, the value of its --light
    // option, and the scheme that `preview` takes. In `colors set dracula --light solarized-light`
    // the first word is the scheme for a dark desktop and the option's value the one for a light
    // desktop.
    const CommandArgument scheme = argument("scheme", "A scheme name from `quillfen colors list`");
    CommandNode set = node("set", "Color every terminal with this scheme",
                           {"Open tabs switch at once, new ones when their shell starts. The terminals' own settings "
                            "are not changed (see `quillfen colors native`).",
                            "--lists and --syntax are kept until turned off with --no-lists / --no-syntax; options you "
                            "leave out stay as they were."});
    set.arguments = {scheme};
    set.options = {
        CommandOption("--light", "Use this scheme while the desktop is light and <scheme> while it is dark", scheme),
        flag("--lists", "Also color file lists (ls, completion lists) where nothing else does"),
        flag("--no-lists", "Stop coloring file lists"),
        flag("--syntax", "Also set the colors zsh-syntax-highlighting and zsh-autosuggestions use on the command line"),
        flag("--no-syntax", "Stop coloring the command line's highlighting"),
    };
    set.examples = {{"quillfen colors set dracula --light solarized-light", "One scheme for dark, one for light"},
                    {"quillfen colors set nord --lists --syntax", "Also file lists and the command line"}};

    CommandNode native = node("native", "Also put the colors into a terminal's own config",
                              {"Its windows then open in the colors before a shell starts: one marked block in its "
                               "config, backed up first. `native off` gives the file back as it was. Needs a scheme "
                               "in use."});
    // The optional word comes before the required one. In `native ghostty` the single word is the
    // terminal and `off` is absent; in `native off all` both are there. Whoever reads the words
    // has to test the first one for `off` and can't go by position alone.
    CommandArgument off = argument("off", "Take the colors out of its config again", true);
    off.onlySuggestions = true;
    // The type is named because a bare literal in the braces would need two conversions, to
    // std::string and then to ArgumentValue, and C++ applies only one user-defined conversion by
    // itself.
    off.suggestions = {ArgumentValue("off")};
    CommandArgument terminal = argument("terminal", "The terminal whose config gets the colors");
    terminal.onlySuggestions = true;
    // These get no summary, since the table holds only ids. "all" is added after the loop and is
    // not in nativeTerminals(), so code that walks the table does not meet it as a terminal.
    for (const auto& name : nativeTerminals()) {
        terminal.suggestions.emplace_back(name);
    }
    terminal.suggestions.emplace_back("all", "Every one of them (found on this computer, or with off: every one)");
    native.arguments = {off, terminal};
    native.examples = {{"quillfen colors native ghostty", "Also in Ghostty's own config"},
                       {"quillfen colors native off all", "Every config file as it was"}};

    CommandNode preview = node("preview", "Color this window only, until `quillfen colors reset` or it closes");
    preview.arguments = {scheme};
    preview.examples = {{"quillfen colors preview nord", "Nord in this window"}};

    CommandNode reset = node("reset", "End a preview: this window goes back to the scheme in use or its own colors");
    CommandNode colorsOff = node("off", "Give every terminal its own colors back");

    n.subcommands = {list, set, native, preview, reset, colorsOff};
    return n;
}

CommandNode iconsNode() {
    CommandNode n = node(
        "icons", "Terminal icons: Nerd Font icons in the prompt where a terminal shows them",
        {"A terminal draws an icon only with a font that has it. Quillfen reads each terminal's font setting, installs "
         "a Nerd Font and changes those settings in the terminal's own config: Ghostty, kitty, WezTerm, Rio, "
         "Alacritty, Hyper, Tabby and the terminals of VS Code and the editors built on it. With prompt.glyphs auto, "
         "prompts show icons where they can, standard symbols where the terminal's font has them, and plain "
         "letters elsewhere.",
         "`icons font` picks a Nerd Font with letters for a terminal's text: a separate switch per terminal, undone on "
         "its own.",
         "Without a command: the status of every terminal."});
    n.examples = {{"quillfen icons", "Which terminals show icons, and how to turn them on"},
                  {"quillfen icons setup", "Turn icons on in every terminal Quillfen can"},
                  {"quillfen icons on cursor", "Add the icons font to Cursor's terminal font list"},
                  {"quillfen icons font FiraCode Nerd Font Mono", "Choose the terminal font"}};
    n.runsAlone = true;

    // Built once and copied into the four commands that take it, so they offer the same terminals.
    // It is required in each of them.
    const CommandArgument terminal = terminalArgument();

    CommandNode status = node("status", "The Nerd Fonts on this computer and each terminal's status");

    CommandNode fonts = node("fonts", "The font families of the newest Nerd Fonts release");
    fonts.options = {flag("--refresh", "Ask GitHub for the newest release again instead of the 1-hour cache")};

    CommandNode install = node("install", "Download, check and install a Nerd Font into $XDG_DATA_HOME/fonts",
                               {"Checked against the release's SHA-256 list. Only the single-width (Mono) faces are "
                                "installed; a file of the same name that Quillfen did not install is left alone."});
    install.arguments = {argument(
        "font", "A name from `quillfen icons fonts` (default NerdFontsSymbolsOnly: the icons alone)", true)};
    install.examples = {{"quillfen icons install FiraCode", "FiraCode Nerd Font Mono"}};

    CommandNode remove = node("remove", "Delete the files of a font Quillfen installed");
    remove.arguments = {argument("font", "A font Quillfen installed")};

    CommandNode setup = node("setup", "Turn icons on in every terminal on this computer that Quillfen can",
                             {"`icons on` for each terminal that doesn't show icons yet, except those turned off with "
                              "`icons off`. Tabby is skipped while it runs (it writes its settings back when it "
                              "quits)."});

    CommandNode on = node(
        "on", "Make a terminal show icons",
        {"Installs the icons font when no Nerd Font is there, then: VS Code, Cursor, VSCodium, Windsurf, Kiro, Trae, "
         "Positron, Hyper: adds it to the terminal's font list (comments kept). Tabby: its fallback font. Alacritty: "
         "its font becomes the Nerd Font build of it (installed when missing)."});
    on.arguments = {terminal};

    CommandNode off = node("off", "Make a terminal show standard symbols",
                           {"Puts back what `icons on` changed there; a terminal that shows icons by itself (built in) "
                            "is switched off until `icons on`."});
    off.arguments = {terminal};

    CommandNode font = node(
        "font", "Choose the Nerd Font terminals draw their text with, and switch it per terminal",
        {"Without a family: the chosen font and the installed Nerd Fonts with letters. With one: chooses it (`none` "
         "clears it) and sets it again in every terminal whose font switch is on.",
         "Where the font goes: VS Code, Cursor, VSCodium, Windsurf, Kiro, Trae, Positron, Hyper: first in the "
         "terminal's font list. Alacritty: font.normal.family. Tabby: its font (only while it is not running). "
         "Ghostty, kitty, WezTerm: a marked block in their config."});
    CommandArgument family = argument("family", "An installed Nerd Font from `quillfen icons font`, or none", true);
    // Font family names contain spaces, so the argument is variadic: in `icons font FiraCode Nerd
    // Font Mono` the four words after `font` make up one family and need no quotes. Being optional
    // allows the bare `icons font`.
    family.variadic = true;
    font.arguments = {family};
    font.examples = {{"quillfen icons font", "The chosen font and the ones to choose from"},
                     {"quillfen icons font JetBrainsMono Nerd Font Mono", "Choose a font"},
                     {"quillfen icons font on ghostty", "Ghostty draws its text with the chosen font"},
                     {"quillfen icons font off ghostty", "Ghostty's font as before"}};
    font.runsAlone = true;
    CommandNode fontOn = node("on", "Set the chosen font in a terminal");
    fontOn.arguments = {terminal};
    CommandNode fontOff = node("off", "Put back the font a terminal used before");
    fontOff.arguments = {terminal};
    // resolve() tries these names before a word can count as part of a family. `icons font on
    // ghostty` goes down to `on` and leaves ghostty; `icons font FiraCode Nerd Font Mono` stops at
    // `font`, since FiraCode names no subcommand, and leaves the whole family. A new subcommand
    // here would take over any family name that begins with exactly that word.
    font.subcommands = {fontOn, fontOff};

    CommandNode test = node("test", "Print a few icons here and say what Quillfen knows about this terminal");

    n.subcommands = {status, fonts, install, remove, setup, on, off, font, test};
    return n;
}

// ---- settings ----

CommandNode settingHelpNode(const SettingInfo& info) {
    // The key becomes the command name, so node() can find the help page of a setting by following
    // the words `settings`, `set` and the key.
    CommandNode n = node(info.key, info.summary);
    if (info.details) {
        std::string_view rest = *info.details;
        // Cuts the details at blank lines, one paragraph per entry: "A", a blank line and "B" give
        // two entries. Text without a blank line gives one entry, and an empty text one empty
        // entry. The views point into `info`; emplace_back copies each piece into a string of its
        // own.
        while (true) {
            size_t cut = rest.find("\n\n");
            n.details.emplace_back(rest.substr(0, cut));
            // This test must come before the next substr: npos + 2 wraps round to 1, so the loop
            // would go on with the last paragraph minus its first character, or throw on an empty
            // one.
            if (cut == std::string_view::npos) {
                break;
            }
            rest = rest.substr(cut + 2);
        }
    }
    // The last paragraph is put together from the catalog. A value syntax of `on or off` with the
    // default `on` gives "Values: on or off. Default: on." Without a default, or with an empty
    // one, the second sentence is left out, so no bare "Default: ." appears.
    std::string values = "Values: " + info.valueSyntax + ".";
    if (info.defaultValue && !info.defaultValue->empty()) {
        values += " Default: " + *info.defaultValue + ".";
    }
    n.details.push_back(std::move(values));
    CommandArgument value = argument("value", "The new value: " + info.valueSyntax);
    for (const auto& v : info.values) {
        // An empty summary is left unset: the constructor with two arguments would store an empty
        // string, which code testing the optional would take for a summary.
        value.suggestions.push_back(v.summary.empty() ? ArgumentValue(v.value) : ArgumentValue(v.value, v.summary));
    }
    n.arguments = {value};
    return n;
}

// Gives `set` one subcommand per writable setting, beside the positional key and value. With
// popup.font-size in the catalog, resolve() on `settings set popup.font-size 15` goes down to that
// setting's node and leaves 15, which is the node's single argument. For a key without a node it
// stops at `set` and leaves both words.
CommandNode settingsSetNode(const std::vector<SettingInfo>& settings, const CommandArgument& key,
                            const std::string& sectionTitle, const std::vector<HelpItem>& sectionItems,
                            const std::vector<SettingInfo>& textPartPatterns) {
    CommandNode n = node(
        "set", "Change a setting",
        {"The value is checked first: an invalid one exits with 1 and lists the values allowed. Then it is saved, and "
         "the output says what changed and what follows (\"open shells asked to switch: 3\").",
         "Switches take on or off (also true/false, yes/no, 1/0). Numbers must be in their range. Popup colors: "
         "#rrggbb or #rrggbbaa. Prompt colors: default, a color name (black \u2026 white, bright-<name>), 0\u2013255 "
         "or #rrggbb; none for the terminal's own.",
         "Your own text in the prompt: set prompt.text-1.text (text-2, \u2026 for more); the part is made when first "
         "set, and `quillfen settings reset prompt.text-1` removes it.",
         "`quillfen settings set <key> --help` explains one setting and the values it takes."});
    // Turned off against the default of node(): the subcommands here are one per setting, and the
    // sections below list the groups and text parts instead.
    n.listsSubcommands = false;
    n.arguments = {key, argument("value", "The new value (`quillfen settings set <key> --help` shows what it takes)")};
    n.examples = {{"quillfen settings set popup.font-size 15", "Bigger text in the popup"},
                  {"quillfen settings set prompt.folder.color cyan", "The prompt's folder in cyan"},
                  {"quillfen settings set prompt.text-1.text \"on call\"", "Your own text in the prompt"},
                  {"quillfen settings set app.appearance dark", "Quillfen's window always dark"}};
    for (const auto& info : settings) {
        if (!info.readOnly) {
            n.subcommands.push_back(settingHelpNode(info));
        }
    }
    // Patterns go into a section and not among the subcommands: subcommand() compares whole names,
    // so a node named by a pattern would be found only by typing the pattern itself. With no
    // patterns the section is still added, without items.
    HelpSection textParts{"Text parts", {}};
    for (const auto& info : textPartPatterns) {
        textParts.items.push_back({info.key, info.summary});
    }
    n.sections = {HelpSection{sectionTitle, sectionItems}, textParts};
    return n;
}

CommandNode settingsNode(const SettingsCatalogView& catalog) {
    std::vector<ArgumentValue> settingValues;
    for (const auto& info : catalog.infos) {
        settingValues.emplace_back(info.key, info.summary);
    }
    std::vector<ArgumentValue> groupValues;
    std::vector<HelpItem> groupItems;
    // Each group is stored in two shapes: as a suggestion for `list` and `reset`, and as a help
    // row for the Groups section, which both `settings` and `settings set` carry.
    for (const auto& [prefix, description] : catalog.groups) {
        groupValues.emplace_back(prefix, description);
        groupItems.push_back({prefix, description});
    }
    CommandArgument key = argument("key", "A setting's name, like popup.font-size (`quillfen settings list` shows them all)");
    // Copied, not moved: `settingValues` is needed again for `reset` below, and so is
    // `groupValues` after `list` has used it.
    key.suggestions = settingValues;

    CommandNode n = node(
        "settings", "Show and change every setting of Quillfen.app",
        {"Settings are named group.part.property, like popup.font-size or prompt.folder.color. `quillfen settings` "
         "alone lists them all with their values.",
         "A change applies at once: the running app and the open shells are told. Quillfen.app need not run, but "
         "app.open-at-login and app.accessibility are asked of the running app."});
    n.runsAlone = true;
    n.examples = {{"quillfen settings list popup", "The popup's settings and their values"},
                  {"quillfen settings get popup.font-size", "One value, for scripts"},
                  {"quillfen settings set popup.font-size 15", "Bigger text in the popup"},
                  {"quillfen settings set prompt.folder.color cyan", "The prompt's folder in cyan"},
                  {"quillfen settings set popup.theme --help", "What a setting does and the values it takes"},
                  {"quillfen settings reset popup", "Every popup setting back to its default"}};
    n.sections = {HelpSection{"Groups", groupItems}};

    CommandNode list = node("list", "List the settings with their values",
                            {"Each setting: its name, its value, (default) when it was not changed, and one line on "
                             "what it changes, by group. Prompt parts with your own text are listed with their ids "
                             "(text-1, \u2026)."});
    CommandArgument prefix = argument("key-prefix", "Only the settings under it, like popup or prompt.folder", true);
    prefix.suggestions = groupValues;
    list.arguments = {prefix};

    CommandNode get = node("get", "Print one setting's value (for scripts)",
                           {"Only the value, on one line. An unknown name exits with 1 and names close ones."});
    get.arguments = {key};
    get.examples = {{"quillfen settings get popup.theme", "system, light or dark"}};

    CommandNode set = settingsSetNode(catalog.infos, key, "Groups", groupItems, catalog.textPartPatterns);

    CommandNode reset = node("reset", "Put a setting, or every setting under a prefix, back to its default",
                             {"A prompt part with your own text (prompt.text-1) is removed."});
    CommandArgument resetKey =
        argument("key", "A setting's name, or a prefix like popup or prompt.folder for every setting under it");
    // `reset` takes a prefix or a full name, so its suggestions are the groups followed by the
    // settings: 5 groups and 40 settings would give 45 entries. Nothing is filtered, so a group
    // and a setting of the same name would both be listed.
    resetKey.suggestions = groupValues;
    resetKey.suggestions.insert(resetKey.suggestions.end(), settingValues.begin(), settingValues.end());
    reset.arguments = {resetKey};
    reset.examples = {{"quillfen settings reset prompt.folder", "The prompt's folder part as it came"}};

    n.subcommands = {list, get, set, reset};
    return n;
}

// ---- the trees ----

namespace CommandTree {

// The order of steps matters: help is made from the visible commands, so it has to be built before
// they are moved into the root, after which `visible` must not be read. The hidden commands go
// last. subcommand() returns the first match, so a hidden command with the name of a visible one
// could not be reached.
CommandNode root(const SettingsCatalogView& catalog) {
    std::vector<CommandNode> hidden = hiddenNodes();
    std::vector<CommandNode> visible{installNode(), uninstallNode(), settingsNode(catalog), themeNode(),
                                     colorsNode(),  iconsNode(),     runtimeNode(),         xcodeNode()};
    CommandNode help = helpNode(visible);

    CommandNode r = node(
        "quillfen", "Quillfen: autocomplete, prompt themes, terminal colors and runtime versions",
        {"Quillfen.app shows completions in a popup at the text cursor in any terminal. This command sets up the "
         "shells, chooses the prompt theme and the terminal colors, manages language versions and changes every "
         "setting of the app."});
    r.examples = {{"quillfen install", "Set up zsh: autocomplete, prompt themes, terminal colors and runtime versions"},
                  {"quillfen theme set pure", "Let Quillfen draw the prompt with the pure theme"},
                  {"quillfen colors set tokyo-night", "Color every terminal with Tokyo Night"},
                  {"quillfen runtime install node 22", "Install the newest Node 22"},
                  {"quillfen settings set popup.font-size 15", "Make the popup's text bigger"},
                  {"quillfen help colors set", "The help of one command"}};
    r.runsAlone = true;
    r.subcommands = std::move(visible);
    r.subcommands.push_back(std::move(help));
    for (auto& h : hidden) {
        r.subcommands.push_back(std::move(h));
    }
    return r;
}

// Reads the catalog and builds the whole tree anew on each call. The nodes own their strings, so
// the tree outlives the temporary catalog. Pointers from subcommand() or node() point into the
// returned tree, so it has to be kept in a variable while they are used.
CommandNode root() { return root(currentSettingsCatalog()); }

// A smaller root with just the pass-through commands, made by the same builders as in root(), so
// both describe them alike; `migrate` comes along under `runtime`. It needs no settings catalog.
// The name has to match the full root's for helperRoute() to give the same routes, and
// listsSubcommands is set by hand because node() is not used.
CommandNode runtimesCommands() {
    CommandNode r;
    r.name = "quillfen";
    r.summary = "The commands quillfen-runtimes runs";
    r.listsSubcommands = true;
    r.subcommands = {runtimeNode(), xcodeNode()};
    return r;
}

} // namespace CommandTree

// ---- tables ----

const std::vector<LegacyManagerInfo>& legacyManagers() {
    // Built on the first call, when the tools for asdf and mise are read from RuntimeTools; the
    // list is not refreshed later. Each row holds the id to type, the name to show and the tools
    // the manager handles.
    static const std::vector<LegacyManagerInfo> table = [] {
        // asdf and mise manage every runtime but Xcode.
        std::vector<std::string> every;
        for (const auto& tool : shell::RuntimeTools::all()) {
            if (tool.name != "xcode") {
                every.push_back(tool.name);
            }
        }
        return std::vector<LegacyManagerInfo>{
            {"nvm", "nvm", {"node"}},          {"fnm", "fnm", {"node"}},
            {"volta", "Volta", {"node"}},      {"nodenv", "nodenv", {"node"}},
            {"rvm", "RVM", {"ruby"}},          {"rbenv", "rbenv", {"ruby"}},
            {"chruby", "chruby", {"ruby"}},    {"pyenv", "pyenv", {"python"}},
            {"goenv", "goenv", {"go"}},        {"jenv", "jenv", {"java"}},
            {"sdkman", "SDKMAN!", {"java"}},   {"asdf", "asdf", every},
            {"mise", "mise", every},           {"bun", "Bun installer", {"bun"}},
            {"deno", "Deno installer", {"deno"}}, {"xcodes", "Xcodes", {"xcode"}},
        };
    }();
    return table;
}

// The ids become the suggestions of the icons commands, so changing one changes what is offered
// for typing, while the second string is only the summary beside it. The row order is the order of
// the suggestions.
const std::vector<std::pair<std::string, std::string>>& iconTerminals() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"ghostty", "Ghostty"},   {"kitty", "kitty"},       {"wezterm", "WezTerm"},
        {"rio", "Rio"},           {"cursor", "Cursor"},     {"vscode", "VS Code"},
        {"vscode-insiders", "VS Code Insiders"},            {"vscodium", "VSCodium"},
        {"windsurf", "Windsurf"}, {"kiro", "Kiro"},         {"trae", "Trae"},
        {"positron", "Positron"}, {"alacritty", "Alacritty"}, {"hyper", "Hyper"},
        {"tabby", "Tabby"},
    };
    return table;
}

// Each id also stands in iconTerminals(), so a terminal goes by the same word in `colors native`
// and `icons on`. A terminal added here should keep to that.
const std::vector<std::string>& nativeTerminals() {
    static const std::vector<std::string> table{"ghostty", "kitty", "wezterm", "alacritty"};
    return table;
}

// The braces fill the view by position. settingsSetNode() takes the infos and the text part
// patterns as the same type, so the compiler may not catch a swap, which would turn the patterns
// into subcommands of `set`.
SettingsCatalogView currentSettingsCatalog() {
    return {settings::SettingsCatalog::infos(), settings::SettingsCatalog::groups(),
            settings::SettingsCatalog::textPartPatterns()};
}

} // namespace quillfen::cli
