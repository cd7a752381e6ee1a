# Quillfen integration for zsh: prompt themes, terminal colours, the tab title and the
# live channel to the Quillfen app (autocomplete, prompt values).
# Sourced from ~/.zshrc (and, for the instant prompt, near its top with QUILLFEN_FIRST=1).
# Safe to source again. Every function and variable it defines starts with _quillfen_.

[[ -o interactive ]] || return 0

# ---------------------------------------------------------------------------------------
# Shared set-up (both the instant-prompt pass and the full pass).

typeset -g _quillfen_shell_dir
() {
  local self=${(%):-%x}
  if [[ ${self:t} == quillfen.zsh ]]; then
    _quillfen_shell_dir=${self:h}
  else
    # Loaded some other way (for example from `quillfen hook zsh`).
    _quillfen_shell_dir=${XDG_CONFIG_HOME:-$HOME/.config}/quillfen/shell
  fi
}

zmodload zsh/datetime 2>/dev/null
zmodload zsh/system 2>/dev/null
zmodload zsh/zselect 2>/dev/null
zmodload -F zsh/stat b:zstat 2>/dev/null
zmodload -F zsh/files b:zf_mkdir b:zf_rm 2>/dev/null
zmodload zsh/parameter 2>/dev/null

typeset -gi _quillfen_status=0
typeset -g _quillfen_git_branch= _quillfen_git_root= _quillfen_cmd=
typeset -g _quillfen_d= _quillfen_dh= _quillfen_dt=
typeset -gA _quillfen_v _quillfen_t
(( ${+_quillfen_prompt_loaded} )) || typeset -g _quillfen_prompt_loaded=

# The user's prompt options, noted at each entry point before emulation can hide them,
# with what the escaping below puts for "!", "\\", "$" and "`" under them.
# Set element by element, counted from the end so that the user's KSH_ARRAYS cannot shift
# them: an array assignment blocks and unblocks signals, an element assignment does not.
typeset -gi _quillfen_bang=0 _quillfen_subst=0
typeset -ga _quillfen_e=('!' '\' '$' '`')
_quillfen_prompt_opts() {
  _quillfen_bang=0 _quillfen_subst=0 _quillfen_e[-4]='!' _quillfen_e[-3]='\' _quillfen_e[-2]='$' _quillfen_e[-1]='`'
  [[ -o prompt_bang ]] && _quillfen_bang=1 _quillfen_e[-4]='!!'
  [[ -o prompt_subst ]] && _quillfen_subst=1 _quillfen_e[-3]='\\' _quillfen_e[-2]='\$' _quillfen_e[-1]='\`'
}
_quillfen_prompt_opts

# Copies into a function the bodies of the functions it calls alone on a line with no
# arguments (NAME STEP...): what a hook runs before every prompt stays written as small
# functions, yet the hook makes no calls for them, as every zsh function call maps and
# unmaps a heap and blocks and unblocks signals. A step so copied takes no `return` (it
# would leave the hook), shares the hook's locals, and its own `emulate -L zsh` goes
# where the hook has set it already. The body goes in as its lines, in no block: a block
# holding a builtin costs a signal-mask round of its own.
_quillfen_inline() {
  emulate -L zsh
  setopt extended_glob
  local name=$1 line step body
  local -a out=()
  shift
  for line in "${(@f)functions[$name]}"; do
    step=${line##[[:space:]]#}
    if (( ${argv[(Ie)$step]} )); then
      body=$functions[$step]
      out+=("${body#$'\t'emulate -L zsh$'\n'}")
    else
      out+=("$line")
    fi
  done
  _quillfen_define $name "${(F)out}"
}

# Defines a function from the text of its body. Through eval: an assignment to
# $functions garbles the multibyte characters a theme's glyphs are made of.
_quillfen_define() {
  eval "$1() {"$'\n'"$2"$'\n'"}"
}

# The prompt hook with the loaded theme's build copied in, from the hook as written
# (_quillfen_precmd_plain, once the full set-up defined it).
typeset -gi _quillfen_reloaded=0
_quillfen_hook_theme() {
  if (( $+functions[_quillfen_precmd_plain] )); then
    _quillfen_define _quillfen_precmd "$functions[_quillfen_precmd_plain]"
    (( $+functions[_quillfen_theme_build] )) && _quillfen_inline _quillfen_precmd _quillfen_theme_build
  fi
  return 0
}

# Makes any value inert inside a prompt: control characters become "?", "%" and (with
# PROMPT_BANG) "!" are doubled, and with PROMPT_SUBST the characters that start an
# expansion are escaped. _quillfen_text_reply does it to every value in reply in one
# statement, which prompt code runs in place with eval: a function call costs more than
# all the rest of a prompt (zsh maps and unmaps a heap for every call, and for every
# 16 KiB it uses, which the escaping's passes would when a value needs them).
# _quillfen_text_unsafe matches a text that holds a character the escaping changes.
typeset -g _quillfen_text_unsafe='*[[:cntrl:]%!\\\$\`]*'
typeset -g _quillfen_text_reply='[[ ${(j::)reply} != $~_quillfen_text_unsafe ]] || reply=("${(@)${(@)${(@)${(@)${(@)${(@)reply//[[:cntrl:]]/?}//\%/%%}//\!/$_quillfen_e[1]}//\\/$_quillfen_e[2]}//\$/$_quillfen_e[3]}//\`/$_quillfen_e[4]}")'
# The same for any number of values: REPLY is the first made safe and reply all of them.
_quillfen_text() {
  reply=("$@")
  eval $_quillfen_text_reply
  REPLY=${reply[1]-}
}

# Columns taken by prompt texts once shown. _quillfen_width_reply turns every text in
# reply into its count, for prompt code to run in place with eval where options are
# local (it sets extended_glob). The escapes _quillfen_text adds under the user's
# PROMPT_SUBST and PROMPT_BANG are undone first: the shell drops them when it shows the
# prompt, but (%) here runs under emulation, where neither option is on.
typeset -g _quillfen_esc=$'\e' _quillfen_bel=$'\a'
# Each text is replaced by its count in place, with assignments only (see
# _quillfen_report_edit), in the working variables _quillfen_ws and _quillfen_wi; the
# status is 0 when (%) expands a text, as it was before any of this.
typeset -g _quillfen_ws=
typeset -gi _quillfen_wi=0
typeset -g _quillfen_width_reply='setopt extended_glob
for (( _quillfen_wi = 1; _quillfen_wi <= $#reply; _quillfen_wi++ )); do
_quillfen_ws=$reply[_quillfen_wi]
(( ! _quillfen_subst )) || _quillfen_ws=${_quillfen_ws//(#b)\\([\\\$\`])/$match[1]}
(( ! _quillfen_bang )) || _quillfen_ws=${_quillfen_ws//!!/!}
_quillfen_ws=${${${(%)_quillfen_ws}//$_quillfen_esc\[[0-9;:?]#[a-zA-Z]/}//$_quillfen_esc\][^$_quillfen_bel]#$_quillfen_bel/}
reply[_quillfen_wi]=${(m)#_quillfen_ws}
done'
# The same as a call: reply holds one count per text, REPLY the first.
_quillfen_width() {
  emulate -L zsh
  reply=("$@")
  eval $_quillfen_width_reply
  REPLY=${reply[1]-}
}

# The folders from $PWD up to "/", nearest first: every prompt looks for its repository
# and pin files there, so the list is worked out again only after a change of folder.
typeset -g _quillfen_up_pwd=
typeset -ga _quillfen_up=()
_quillfen_up_folders() {
  local d=$PWD
  _quillfen_up=("$d")
  while [[ -n $d && $d != / ]]; do
    d=${d:h}
    _quillfen_up+=("$d")
  done
  _quillfen_up_pwd=$PWD
}

# Finds the git repository holding $PWD and its branch by reading files only. Each
# statement costs a few system calls, so the folders are tried in one glob. Copied into
# the prompt hook (_quillfen_splice): no `return`.
_quillfen_git_scan() {
  emulate -L zsh
  local gitdir= line= REPLY=
  _quillfen_git_branch= _quillfen_git_root=
  [[ $_quillfen_up_pwd == $PWD ]] || _quillfen_up_folders
  # The nearest .git that is a folder or a file (a link counts as what it points to).
  local -a found=(${^_quillfen_up}/.git(N-/,-.))
  _quillfen_scan_git=1
  gitdir=${found[1]-}
  if [[ -n $gitdir && ! -d $gitdir ]]; then
    REPLY=
    [[ -r $gitdir ]] && (( $+builtins[sysread] )) && sysread -s 4096 REPLY <"$gitdir"
    line=${REPLY%%$'\n'*}
    if [[ $line == gitdir:\ * ]]; then
      gitdir=${line#gitdir: }
      [[ $gitdir == /* ]] || gitdir=${found[1]%/.git}/$gitdir
    else
      gitdir=
    fi
  fi
  if [[ -n $gitdir ]]; then
    _quillfen_scan_found+=("$found[1]" "$gitdir/HEAD")
    # A .git folder's own stamp is not kept: git writes in it at every status, commit and
    # fetch, while what the prompt reads there is HEAD, stamped on its own, and a .git
    # made, removed or replaced changes the folder that holds it.
    [[ $gitdir != $found[1] ]] || _quillfen_scan_inner=$gitdir
    _quillfen_git_root=${found[1]%/.git}
    # HEAD comes with the folder too: read like a pin file, never a FIFO or a device.
    REPLY=
    [[ -f $gitdir/HEAD && -r $gitdir/HEAD ]] && (( $+builtins[sysread] )) && sysread -s 4096 REPLY <"$gitdir/HEAD"
    line=${REPLY%%$'\n'*}
    if [[ $line == ref:\ refs/heads/* ]]; then
      _quillfen_git_branch=${line#ref: refs/heads/}
    elif [[ $line == ref:\ * ]]; then
      _quillfen_git_branch=${line#ref: }
    else
      _quillfen_git_branch=${line[1,7]}
    fi
    _quillfen_git_branch=${_quillfen_git_branch//[[:cntrl:]]/}
  fi
}

# The folder as the prompt shows it: "~" for home, optionally from the repository's
# folder, cut to the last M folders behind the prefix P.
_quillfen_dir_parts() {
  emulate -L zsh
  local max=${1:-0} fromrepo=${2:-0} prefix=${3-} s=$PWD
  if [[ $fromrepo == 1 && -n $_quillfen_git_root && $_quillfen_git_root != / ]]; then
    s=${_quillfen_git_root:t}${PWD#$_quillfen_git_root}
  elif [[ -n $HOME && $HOME != / ]] && [[ $s == $HOME || $s == $HOME/* ]]; then
    s=\~${s#$HOME}
  fi
  local head= tail=
  if [[ $s == / ]]; then
    tail=/
  else
    local -a parts=("${(@s:/:)s}")
    local lead=
    if [[ -z ${parts[1]} ]]; then
      lead=/
      shift parts
    fi
    parts=(${parts:#})
    if (( max > 0 && $#parts > max )); then
      parts=(${parts[-max,-1]})
      lead=$prefix
    fi
    tail=${parts[-1]}
    if (( $#parts > 1 )); then
      head=$lead${(j:/:)parts[1,-2]}/
    else
      head=$lead
    fi
  fi
  reply=("$head" "$tail")
}

_quillfen_dir() {
  local REPLY
  local -a reply
  _quillfen_dir_parts "$@"
  _quillfen_text "$reply[1]" "$reply[2]"
  _quillfen_dh=$reply[1] _quillfen_dt=$reply[2]
  _quillfen_d=$_quillfen_dh$_quillfen_dt
}

# Run time of the last command: whole units, days only from one day on.
_quillfen_duration() {
  local -i min=${1:-2} secs=${_quillfen_last_secs:-0}
  local sep=${2-}
  REPLY=
  (( _quillfen_ran && secs >= 1 && secs >= min )) || return 0
  local -i d=$(( secs / 86400 )) h=$(( secs % 86400 / 3600 )) m=$(( secs % 3600 / 60 )) s=$(( secs % 60 ))
  local -a u=()
  (( d )) && u+=(${d}d)
  (( d || h )) && u+=(${h}h)
  (( d || h || m )) && u+=(${m}m)
  u+=(${s}s)
  REPLY=${(pj:$sep:)u}
}

_quillfen_venv() {
  local v=${VIRTUAL_ENV:t}
  [[ -z $v ]] && v=${CONDA_DEFAULT_ENV-}
  _quillfen_text "$v"
}

# Tool versions come from the pin files of the folder and its parents: the nearest
# folder with a pin for a tool wins, and in one folder the tool's own file wins over
# .tool-versions. Runs before every prompt, so the files that could be there are tried
# with one glob a folder and only the ones found cost more. Pin files come with whatever
# folder the shell is in: only the first 4 KiB of a regular file are read, as a FIFO
# would hang the prompt and a device or a huge file keep it reading. Copied into the
# prompt hook: no `return`.
typeset -gA _quillfen_pin_files=(node '.nvmrc .node-version' python .python-version ruby .ruby-version
  go .go-version java .java-version deno .dvmrc bun .bun-version)
typeset -gA _quillfen_pin_tool=(.nvmrc node .node-version node .python-version python .ruby-version ruby
  .go-version go .java-version java .dvmrc deno .bun-version bun)
typeset -gA _quillfen_asdf_name=(node nodejs go golang)
_quillfen_tool_versions() {
  emulate -L zsh
  _quillfen_t=()
  if (( ${#_quillfen_theme_tools} && $+builtins[sysread] )); then
    [[ $_quillfen_up_pwd == $PWD ]] || _quillfen_up_folders
    local d= f= line= tool= REPLY=
    local -a names=() files=() lines=() known=()
    for tool in $_quillfen_theme_tools; names+=(${=_quillfen_pin_files[$tool]-})
    names+=(.tool-versions)
    _quillfen_scan_names=($names)
    # One glob over all the folders would take more than the 16 KiB zsh maps at a time.
    for d in $_quillfen_up; files+=($d/${^names}(N-.))
    _quillfen_scan_found+=($files)
    for f in $files; do
      [[ -r $f ]] || continue
      REPLY=
      sysread -s 4096 REPLY <"$f"
      if [[ ${f:t} != .tool-versions ]]; then
        tool=$_quillfen_pin_tool[${f:t}]
        (( ${+_quillfen_t[$tool]} )) || _quillfen_t[$tool]=${${${REPLY%%$'\n'*}//[[:cntrl:]]/}##v}
        continue
      fi
      lines=("${(@)${(@f)REPLY}//[[:cntrl:]]/}")
      known=(${(k)_quillfen_t})
      for tool in ${_quillfen_theme_tools:|known}; do
        line=${lines[(r)($tool|${_quillfen_asdf_name[$tool]-$tool}) *]}
        [[ -n $line ]] && _quillfen_t[$tool]=${${line#* }%% *}
      done
    done
  fi
}

# The repository and pin files found for a folder are looked for again only when the
# folder, one above it or a file found changed (its ctime: a write, a new or gone entry,
# a chmod), or the look-up itself changed: one zstat instead of a stat for every file
# that could be in every folder up to "/". Stamps taken while changes could still fall
# into the same second as the look-up (the racy case) are not trusted: they are kept as
# "r", which no stamp matches. The same stamps cover the shell folder and its generation
# file, so while nothing changed a prompt reads no file at all, and the check is one
# builtin. A folder that changed is looked in again on its own (_quillfen_scan_recheck):
# other programs change /tmp and the like all the time, and what they make there is
# rarely a repository or a pin file. Copied into the prompt hook: no `return`;
# _quillfen_scan_key first, and _quillfen_scan_start when not fresh.
typeset -gi _quillfen_fresh=0 _quillfen_scan_read=0 _quillfen_scan_git=0
typeset -g _quillfen_scan_at= _quillfen_scan_stamps= _quillfen_key= _quillfen_scan_inner=
typeset -ga _quillfen_scan_found=() _quillfen_scan_paths=() _quillfen_stamps=() _quillfen_scan_names=()
_quillfen_scan_key() {
  _quillfen_key=$PWD$'\0'$_quillfen_theme_git$_quillfen_title_on${#_quillfen_theme_wants}$_quillfen_prompt_loaded$'\0'$_quillfen_theme_tools
}
_quillfen_scan_check() {
  _quillfen_fresh=0 _quillfen_scan_read=0
  [[ -n $_quillfen_scan_stamps && $_quillfen_scan_at == $_quillfen_key && -z ${_quillfen_reload-} ]] &&
    zstat -A _quillfen_stamps +ctime -- $_quillfen_scan_paths 2>/dev/null && _quillfen_scan_read=1 &&
    [[ ${(j: :)_quillfen_stamps} == $_quillfen_scan_stamps ]] && _quillfen_fresh=1
}
# The stamps just read differ: when only folders changed and each still holds the
# repository and pin files it held (the same names, as files or folders as before),
# what was found stands and the new stamps are kept. A changed file found, the shell
# folder or the generation file take the whole look-up.
_quillfen_scan_recheck() {
  local -a old=(${(s: :)_quillfen_scan_stamps}) seen=()
  local -i i n=$#_quillfen_up now=${EPOCHSECONDS:-0}
  local d=
  _quillfen_fresh=1
  for (( i = 1; i <= $#_quillfen_stamps && _quillfen_fresh; i++ )); do
    [[ $_quillfen_stamps[i] == $old[i] ]] && continue
    if (( i > n )); then
      _quillfen_fresh=0
    else
      d=$_quillfen_up[i] seen=()
      (( ! _quillfen_scan_git )) || seen=($d/.git(N-/,-.))
      (( ! $#_quillfen_scan_names )) || seen+=($d/${^_quillfen_scan_names}(N-.))
      if [[ ${(pj:\0:)seen} == ${(pj:\0:)${${(M)_quillfen_scan_found:#$d/*}:#$d/*/*}} ]]; then
        old[i]=$_quillfen_stamps[i]
        (( old[i] < now - 1 )) || old[i]=r
      else
        _quillfen_fresh=0
      fi
    fi
  done
  (( ! _quillfen_fresh )) || _quillfen_scan_stamps=${(j: :)old}
}
_quillfen_scan_start() {
  _quillfen_scan_at=$_quillfen_key _quillfen_scan_stamps= _quillfen_scan_found=() _quillfen_scan_git=0 _quillfen_scan_names=()
  _quillfen_scan_inner=
}
typeset -gi _quillfen_scan_started=0
_quillfen_scan_note() {
  emulate -L zsh
  if (( $+builtins[zstat] )); then
    local -a stamps=()
    [[ $_quillfen_up_pwd == $PWD ]] || _quillfen_up_folders
    _quillfen_scan_paths=($_quillfen_up ${_quillfen_scan_found:#$_quillfen_scan_inner} $_quillfen_shell_dir(N/)
      $_quillfen_shell_dir/generation(N))
    if zstat -A stamps +ctime -- $_quillfen_scan_paths 2>/dev/null; then
      _quillfen_scan_stamps=${(j: :)${(@)stamps:/${~:-<$(( _quillfen_scan_started - 1 ))->}/r}}
    fi
  fi
}

# Whether the terminal this shell runs in is listed in the shell folder's file $1
# (icon-terminals: its icon font is set up; ascii-terminals: its font lacks the plain
# prompt's symbols). The terminal is the one the system's identifier names, else the
# process that started the shell's session (or one between), else TERM_PROGRAM: the
# names such a file lists.
_quillfen_listed_terminal() {
  local file=$_quillfen_shell_dir/$1 line stat name pid=$$ step leader
  local -a names fields
  [[ -r $file ]] || return 1
  [[ -n ${__CFBundleIdentifier-} ]] && names+=($__CFBundleIdentifier)
  for (( step = 0; step < 64; step++ )); do
    IFS= read -r stat <"/proc/$pid/stat" 2>/dev/null || break
    fields=(${=stat##*\) })
    leader=$(( fields[4] == pid ))
    pid=${fields[2]}
    (( pid > 0 )) || break
    IFS= read -r stat <"/proc/$pid/stat" 2>/dev/null || break
    name=${stat#*\(}
    names+=("process:${name%\)*}")
    (( leader )) && break
  done
  [[ -n ${TERM_PROGRAM-} ]] && names+=("term-program:${(L)TERM_PROGRAM}")
  while IFS= read -r line; do
    (( ${names[(Ie)$line]} )) && return 0
  done <"$file"
  return 1
}

# Loads the compiled prompt file; the plain twin when the terminal has no icon font set
# up, and the letters-only twin when its font lacks the plain twin's symbols too.
_quillfen_prompt_file() {
  local zf=$_quillfen_shell_dir/prompt.zsh pf=$_quillfen_shell_dir/prompt.plain.zsh
  local af=$_quillfen_shell_dir/prompt.ascii.zsh
  REPLY=
  [[ -r $zf ]] || return 1
  REPLY=$zf
  if [[ -r $pf ]] && ! _quillfen_listed_terminal icon-terminals; then
    REPLY=$pf
    [[ -r $af ]] && _quillfen_listed_terminal ascii-terminals && REPLY=$af
  fi
  return 0
}

# The compiled build runs the escaping and the measuring it asks the integration for
# (eval ${_quillfen_text_reply:?} and eval ${_quillfen_width_reply:?}) as its own code:
# parsed once here, not at every prompt.
_quillfen_load_prompt() {
  unset -f _quillfen_theme_build 2>/dev/null
  typeset -ga _quillfen_theme_wants=() _quillfen_theme_tools=() _quillfen_theme_cmds=() _quillfen_theme_dir=()
  typeset -g _quillfen_theme_git=0 _quillfen_theme_api= _quillfen_dir_at=
  local REPLY
  if _quillfen_prompt_file; then
    source "$REPLY" 2>/dev/null
  fi
  if (( $+functions[_quillfen_theme_build] )) && [[ $_quillfen_theme_api == 1 ]]; then
    REPLY=${functions[_quillfen_theme_build]//'eval ${_quillfen_text_reply:?}'/$_quillfen_text_reply}
    _quillfen_define _quillfen_theme_build "${REPLY//'eval ${_quillfen_width_reply:?}'/$_quillfen_width_reply}"
    if [[ -z $_quillfen_prompt_loaded ]]; then
      # Keep the user's own prompt to give it back when the theme is turned off.
      typeset -g _quillfen_user_ps1=$PS1 _quillfen_user_rps1=$RPS1 _quillfen_user_ps2=$PS2
    fi
    _quillfen_prompt_loaded=1
  else
    unset -f _quillfen_theme_build 2>/dev/null
    if [[ -n $_quillfen_prompt_loaded ]]; then
      PS1=$_quillfen_user_ps1 RPS1=$_quillfen_user_rps1 PS2=$_quillfen_user_ps2
    fi
    _quillfen_prompt_loaded=
  fi
  _quillfen_hook_theme
}

# The folder as the theme cuts it (_quillfen_theme_dir holds the arguments of
# _quillfen_dir_parts) goes to the theme in _quillfen_dp, worked out again only when the
# folder, the repository or HOME changed. Copied into the prompt hook: no `return`, and
# no redirection around the theme's build (a redirection costs a handful of system
# calls; the compiled code writes nothing).
typeset -g _quillfen_transient= _quillfen_dir_at=
typeset -ga _quillfen_dp=()
_quillfen_build_prompt() {
  emulate -L zsh
  (( ! $+functions[_quillfen_theme_build] )) || {
    local -a reply
    (( $#_quillfen_theme_dir )) && [[ $_quillfen_dir_at != $PWD$'\0'$_quillfen_git_root$'\0'$HOME ]] && {
      _quillfen_dir_parts "$_quillfen_theme_dir[@]"
      _quillfen_dp=("$reply[@]") _quillfen_dir_at=$PWD$'\0'$_quillfen_git_root$'\0'$HOME
    }
    if (( _quillfen_reloaded )); then
      # Quoted, so not copied: the hook running now holds the build loaded before.
      "_quillfen_theme_build"
    else
      _quillfen_theme_build
    fi
    (( $#reply != 4 )) || PS1=$reply[1] RPS1=$reply[2] PS2=$reply[3] _quillfen_transient=$reply[4]
  }
}

# ---------------------------------------------------------------------------------------
# Instant prompt: the first prompt, shown before the rest of ~/.zshrc runs.

if [[ ${QUILLFEN_FIRST-} == 1 ]]; then
  if [[ -z ${_quillfen_instant-} && ${TERM-} != dumb ]]; then
    _quillfen_load_prompt
    if [[ -n $_quillfen_prompt_loaded ]]; then
      _quillfen_prompt_opts
      [[ $_quillfen_theme_git == 1 ]] && _quillfen_git_scan
      _quillfen_build_prompt
      typeset -g _quillfen_instant=${(%)PS1}
      print -rn -- $_quillfen_instant
      # The rest of the start-up file may set a prompt of its own: the full pass notes
      # the prompt it finds then as the user's, to give back when the theme goes.
      PS1=$_quillfen_user_ps1 RPS1=$_quillfen_user_rps1 PS2=$_quillfen_user_ps2
      _quillfen_prompt_loaded=
    fi
  fi
  return 0
fi

# ---------------------------------------------------------------------------------------
# Full set-up.

# The command-line tool and the short name.
if [[ -d $_quillfen_shell_dir/bin ]] && (( ! ${path[(Ie)$_quillfen_shell_dir/bin]} )); then
  path+=("$_quillfen_shell_dir/bin")
fi

# Outside tmux and screen the shell may talk to the terminal itself (title, colours).
_quillfen_own_terminal() {
  [[ -z ${TMUX-} && -z ${STY-} && ${TERM-dumb} != (dumb|screen*|tmux*) ]]
}

# --- channel to the app --------------------------------------------------------------

typeset -g _quillfen_upfd=0 _quillfen_dnfd=0
typeset -gi _quillfen_attached=0 _quillfen_seq=0
typeset -gi _quillfen_serial=0 _quillfen_popup=0 _quillfen_routes_enter=0 _quillfen_grid_ok=1
typeset -g _quillfen_chan= _quillfen_inbuf= _quillfen_sent_left=$'\0' _quillfen_sent_right= _quillfen_sent_ctx=
typeset -g _quillfen_keymap=main _quillfen_paths_sent= _quillfen_names_sent=

# Writes one frame; reserved bytes are dropped from every field. A reader that stopped
# reading never blocks the shell: the pipe is non-blocking and a full pipe ends the try.
# Each keystroke sends a frame, so the usual case is one write with no redirection and
# no poll before it: Linux writes at most 4 KiB (a frame of at most 1,024 characters) to
# a non-blocking pipe whole or not at all, and syswrite says nothing when it fails, so a
# full pipe leaves no torn frame for the loop below to resend.
_quillfen_send() {
  (( _quillfen_upfd )) || return 1
  local -a f=("${@//[$'\x1d\x1e\x1f']/}")
  local data=$'\x1d'${(pj:\x1f:)f}$'\x1e'
  (( $#data <= 1024 )) && syswrite -o $_quillfen_upfd -- "$data" && return 0
  setopt localoptions no_multibyte
  local -i n=0 tries=0
  while :; do
    syswrite -c n -o $_quillfen_upfd -- "$data" 2>/dev/null && return 0
    (( n > 0 )) && data=${data[n+1,-1]}
    # Nothing went through while attached: give the app a moment, a few times.
    (( _quillfen_attached && ++tries <= 20 )) || break
    zselect -t 1 2>/dev/null
  done
  if (( ! n && tries )); then
    # The app stopped reading; forget what piled up and wait for its next introduce.
    _quillfen_attached=0
    _quillfen_drain_up
  fi
  return 1
}

_quillfen_drain_up() {
  local junk
  while sysread -i $_quillfen_upfd -s 65536 junk 2>/dev/null; do :; done
}

_quillfen_channel_close() {
  (( _quillfen_dnfd )) && { zle -F $_quillfen_dnfd 2>/dev/null; exec {_quillfen_dnfd}>&- 2>/dev/null }
  (( _quillfen_upfd )) && exec {_quillfen_upfd}>&- 2>/dev/null
  _quillfen_upfd=0 _quillfen_dnfd=0 _quillfen_attached=0
  if [[ -n $_quillfen_chan ]]; then
    zf_rm -f -- $_quillfen_chan/$$.up $_quillfen_chan/$$.dn 2>/dev/null
  fi
}

_quillfen_channel_open() {
  emulate -L zsh
  (( _quillfen_upfd )) && [[ ${_quillfen_chan_pid-} == $$ ]] && return 0
  local dir=${QUILLFEN_DIR-}
  if [[ -z $dir ]]; then
    # The runtime folder first: a setgid terminal (urxvt) starts its shell without TMPDIR.
    local run=${XDG_RUNTIME_DIR-}
    if [[ $run == /* && -d $run && -O $run ]]; then
      while [[ $run == */ && $run != / ]]; do run=${run%/}; done
      dir=${run%/}/quillfen
    else
      dir=${TMPDIR-/tmp}
      dir=${dir%/}/quillfen-$UID
    fi
  fi
  (( $+builtins[sysopen] && $+builtins[zf_mkdir] && $+builtins[zstat] )) || return 1
  zf_mkdir -m 700 -- $dir 2>/dev/null
  # Only a private folder of ours carries the channel.
  [[ -d $dir && ! -L $dir && -O $dir ]] || return 1
  local -a st
  zstat -L -A st +mode -- $dir 2>/dev/null || return 1
  (( (st[1] & 8#077) == 0 )) || return 1
  local up=$dir/$$.up dn=$dir/$$.dn
  zf_rm -f -- $up $dn 2>/dev/null
  command mkfifo -m 600 -- $dn $up 2>/dev/null || return 1
  _quillfen_chan=$dir
  typeset -g _quillfen_chan_pid=$$
  # Read-write opens of a FIFO never wait for the other end, and holding both ends
  # means a write can never raise SIGPIPE.
  if ! sysopen -r -w -o nonblock,cloexec,nofollow -u _quillfen_upfd -- $up 2>/dev/null ||
     ! sysopen -r -w -o nonblock,cloexec,nofollow -u _quillfen_dnfd -- $dn 2>/dev/null; then
    _quillfen_channel_close
    return 1
  fi
  return 0
}

_quillfen_hello() {
  local features=
  (( $+functions[_main_complete] )) && features=capture
  _quillfen_send H $$ "${TTY-}" zsh "$ZSH_VERSION" "$features"
}

# Executables on PATH and the commands the shell completes itself.
_quillfen_send_commands() {
  emulate -L zsh
  local -a paths=(${(v)commands}) done=()
  (( $+_comps )) && done=(${(k)_comps:#-*})
  _quillfen_paths_sent=$PATH
  _quillfen_send L $#paths $paths $done
}

# Copied into the prompt hook. The names are counted by key: ${#functions} writes out the
# text of every function to count them, milliseconds at every prompt.
typeset -g _quillfen_names_now=
_quillfen_names_key() {
  _quillfen_names_now="${#${(@k)functions}} ${(kv)aliases}"
}

_quillfen_send_names() {
  emulate -L zsh
  local -a w=() k
  local n
  for n in ${(k)aliases}; do w+=(alias $n "$aliases[$n]"); done
  for n in ${(k)functions:#(_|TRAP|+)*}; do w+=(function $n ''); done
  for n in ${(k)builtins}; do w+=(builtin $n ''); done
  _quillfen_names_key; _quillfen_names_sent=$_quillfen_names_now
  _quillfen_send W $w
}

# --- terminal geometry ----------------------------------------------------------------

# The cursor cell comes from the terminal's answer to a cursor query. Nothing waits for
# it: the answer arrives among the typed keys, and while one is due a binding of its first
# bytes takes it, so typed keys pass through zle at once and in order. A terminal whose
# answer is overdue is not asked again until an answer comes. The text area in pixels is
# read by the app from the terminal device; the terminal is asked for it only until it
# shows that it does not answer that question.
typeset -gF _quillfen_grid_limit=2
typeset -gi _quillfen_grid_line=0 _quillfen_grid_area_ok=1 _quillfen_grid_bound=0
typeset -ga _quillfen_grid_due=()  # per query asked: line, seq, time, asked for the area
typeset -ga _quillfen_grid_lefts=() # per query asked: the left text it measures
typeset -g _quillfen_area=
typeset -ga _quillfen_grid_keymaps=(main vicmd)
# The size when the terminal was last asked, and whether the prompt may have moved since.
typeset -gi _quillfen_grid_rows=0 _quillfen_grid_cols=0 _quillfen_grid_stale=0 _quillfen_prompt_here=0

# Asks the terminal where the cursor is; with "line", for a new command line.
_quillfen_grid() {
  emulate -L zsh
  _quillfen_grid_stale=0 _quillfen_grid_rows=$LINES _quillfen_grid_cols=$COLUMNS
  [[ ${1-} == line ]] && (( ++_quillfen_grid_line ))
  (( _quillfen_attached )) || return 0
  _quillfen_own_terminal || [[ -n ${TMUX-} ]] || return 0
  if (( $#_quillfen_grid_due )); then
    # Still waiting: a terminal that let the limit pass is not asked again for now.
    (( EPOCHREALTIME - _quillfen_grid_due[3] > _quillfen_grid_limit )) && _quillfen_grid_ok=0
    (( $#_quillfen_grid_due >= 8 )) && _quillfen_grid_ok=0
  fi
  (( _quillfen_grid_ok )) || return 0
  local query=$'\e[6n' area=0
  if (( _quillfen_grid_area_ok )); then
    query=$'\e[14t'$query area=1
  fi
  _quillfen_grid_bind 1
  _quillfen_grid_due+=($_quillfen_grid_line $_quillfen_seq $EPOCHREALTIME $area)
  _quillfen_grid_lefts+=("$_quillfen_sent_left")
  print -rn -- $query >/dev/tty 2>/dev/null
}

# Binds (1) or unbinds (0) the first bytes of an answer, "\e[" and a digit, also after
# an Escape typed ahead: zle would take "\e\e" as one unbound key and type the rest.
# Every line binds and unbinds them: one bindkey per keymap takes all the keys (each
# builtin blocks and unblocks signals around it).
typeset -ga _quillfen_grid_keys=() _quillfen_grid_pairs=()
() {
  emulate -L zsh
  local k
  _quillfen_grid_keys=($'\e['{1..9} $'\e\e['{1..9})
  for k in $_quillfen_grid_keys; do
    _quillfen_grid_pairs+=($k _quillfen_grid_answer)
  done
}
_quillfen_grid_bind() {
  (( _quillfen_grid_bound == $1 )) && return 0
  _quillfen_grid_bound=$1
  local km
  for km in $_quillfen_grid_keymaps; do
    if (( $1 )); then
      bindkey -M $km "${_quillfen_grid_pairs[@]}"
    else
      bindkey -M $km -r "${_quillfen_grid_keys[@]}"
    fi
  done
}

# Takes an answer off the input. Its rest follows at once; a key that only starts the
# same way goes where it would have gone without the binding, and an Escape typed ahead
# is read again with the key after the answer.
_quillfen_grid_answer() {
  emulate -L zsh
  setopt extended_glob
  local got=$KEYS c= lead=
  [[ $got == $'\e\e'* ]] && lead=$'\e' got=${got#$'\e'}
  while (( $#got < 32 )) && read -rk 1 -t 0.05 c 2>/dev/null; do
    got+=$c
    [[ $c == [0-9\;] ]] || break
  done
  if [[ $got == $'\e[4;'[0-9]##\;[0-9]##t ]]; then
    _quillfen_area=${got#$'\e['}
  elif [[ $got == $'\e['[0-9]##\;[0-9]##R ]]; then
    _quillfen_grid_report ${${got#$'\e['}%R}
  else
    _quillfen_grid_pass "$lead$got"
    return 0
  fi
  [[ -n $lead ]] && zle -U -- $lead
  return 0
}

# Hands keys that were no answer to what zle would have run for them: the longest start
# of them bound to another widget runs and the rest is read again. The binding itself
# never takes them again, or a key such as "\e[1;5D" would come round for ever.
_quillfen_grid_pass() {
  local keys=$1 p=$1 w=
  while [[ -n $p ]]; do
    w=${${(z)$(bindkey -M $KEYMAP -- $p 2>/dev/null)}[-1]-}
    [[ -n $w && $w != (undefined-key|_quillfen_grid_answer) ]] && break
    p=${p[1,-2]} w=
  done
  if [[ -z $w ]]; then
    # Bound to nothing: as zle does with an unbound key, the keys go.
    zle beep
    return 0
  fi
  [[ $p == $keys ]] || zle -U -- "${keys#$p}"
  zle $w
  return 0
}

# One cursor answer ("row;col"): the oldest query is answered. Keys typed since it was
# asked have moved the cursor; the report is carried over to the latest edit report as
# the app would carry it, so the app can use it.
_quillfen_grid_report() {
  local -i row=${1%%;*} col=${1#*;} line=$_quillfen_grid_due[1] seq=$_quillfen_grid_due[2]
  local -i area=$_quillfen_grid_due[4] aw=0 ah=0 cw=0 ch=0
  local left=$_quillfen_grid_lefts[1] now=$_quillfen_sent_left text=$_quillfen_area
  shift 4 _quillfen_grid_due
  shift _quillfen_grid_lefts
  _quillfen_area=
  _quillfen_grid_ok=1
  (( area )) && [[ -z $text ]] && _quillfen_grid_area_ok=0
  (( $#_quillfen_grid_due )) || _quillfen_grid_bind 0
  (( line == _quillfen_grid_line && _quillfen_attached )) || return 0
  if (( seq != _quillfen_seq )); then
    # Only within the same line of text: count the line feeds.
    [[ $now != $'\0' && ${#left//[^$'\n']/} == ${#now//[^$'\n']/} ]] || return 0
    local -i offset=$(( (row - 1) * COLUMNS + col - 1 - ${(m)#${left##*$'\n'}} + ${(m)#${now##*$'\n'}} ))
    (( offset >= 0 && COLUMNS > 0 )) || return 0
    row=$(( offset / COLUMNS + 1 )) col=$(( offset % COLUMNS + 1 )) seq=$_quillfen_seq
  fi
  if [[ $text == 4\;* ]]; then
    local -a a=(${(s:;:)${text%t}})
    ah=${a[2]:-0} aw=${a[3]:-0}
    (( COLUMNS > 0 )) && cw=$(( aw / COLUMNS ))
    (( LINES > 0 )) && ch=$(( ah / LINES ))
  fi
  _quillfen_send G $seq $row $col $LINES $COLUMNS $cw $ch $aw $ah
}

zle -N _quillfen_grid_answer

# Asked again once the line as it is now is drawn: the answer is then this edit's cell.
# Not after Return, which may have changed the line before accepting it: the answer would
# come once the line ended. The next edit asks.
_quillfen_grid_again() {
  [[ $KEYS == [$'\r\n'] ]] && return 0
  (( _quillfen_attached )) && zle -R
  _quillfen_grid line
}

# Widgets that can draw the prompt on another row than the one the terminal reported for
# this line: clear-screen, and reset-prompt or push-line after the screen was cleared or
# scrolled. The cursor is asked again at the next edit, when the line is known to go on
# (a reset-prompt may come from accepting the line, and an answer after the line ended
# would be typed into the command). Clear-screen comes from a key, so it asks at once.
# A widget of the same name of the user's or a plugin's is kept and called. (NAME ARGS...)
_quillfen_redrawn() {
  local name=$1 kept=_quillfen_user_${1//-/_}
  shift
  if (( ${+widgets[$kept]} )); then
    zle $kept -- "$@" || return
  else
    zle .$name || return
  fi
  (( _quillfen_prompt_here )) && return 0
  _quillfen_grid_stale=1
  [[ $name == clear-screen ]] && _quillfen_grid_again
  return 0
}

# Our own prompt updates draw the prompt where it is.
_quillfen_prompt_in_place() {
  _quillfen_prompt_here=1
  zle reset-prompt 2>/dev/null
  _quillfen_prompt_here=0
}

# --- edit reports -----------------------------------------------------------------------

# Reports the line when it changed since the last report. It runs at every keystroke, so
# it runs one command that zsh runs as a job, the write: every builtin, function call,
# `local` and `return`, and every if, loop or { } with one of those inside, blocks and
# unblocks signals around it (three system calls at least), while assignments, (( ))
# and [[ ]], an if holding only those, and a chain of && and || up to the command it
# runs, cost none. So the frame is made in an if of assignments and the write hangs off
# && and ||. No emulation: the comparisons are quoted, so no user option turns them into
# patterns. The two steps are copied into the report and the keystroke widget, never
# called.
# A widget call gets a heap of its own, and each of its pages costs a page fault when
# first touched, far more than the rest of the widget. Every expansion takes heap: a word
# of many parts copies all of it again for each part, so the frame is joined from the
# fields in one expansion, and the reserved bytes are taken out only when there are any.
# The look at the line and the frame are made in a loop of one turn, which gives its heap
# back before the write (a loop of assignments blocks no signals).
typeset -g _quillfen_data= _quillfen_now= _quillfen_x=$'[\x1d\x1e\x1f]'
# The fields of an edit frame: E, sequence, context, keymap, left, right, time. Set by
# element from the end, as a user's KSH_ARRAYS would shift them from the start.
typeset -ga _quillfen_fields=(E 0 '' '' '' '' '')
_quillfen_report_frame() {
  repeat 1 do
  if [[ $PREBUFFER$LBUFFER != "$_quillfen_sent_left" || $RBUFFER != "$_quillfen_sent_right" ||
        $CONTEXT:$_quillfen_keymap != "$_quillfen_sent_ctx" ]]; then
    _quillfen_sent_left=$PREBUFFER$LBUFFER _quillfen_sent_right=$RBUFFER _quillfen_sent_ctx=$CONTEXT:$_quillfen_keymap
    (( ++_quillfen_seq ))
    _quillfen_now=$EPOCHREALTIME
    _quillfen_fields[-6]=$_quillfen_seq _quillfen_fields[-5]=$CONTEXT _quillfen_fields[-4]=$_quillfen_keymap
    _quillfen_fields[-3]=$_quillfen_sent_left _quillfen_fields[-2]=$_quillfen_sent_right _quillfen_fields[-1]=$_quillfen_now
    if [[ $_quillfen_sent_ctx$_quillfen_sent_left$_quillfen_sent_right != *$~_quillfen_x* ]]; then
      _quillfen_data=$'\x1d'${(pj:\x1f:)_quillfen_fields[@]}$'\x1e'
    else
      _quillfen_data=$'\x1d'${(pj:\x1f:)_quillfen_fields[@]//$~_quillfen_x/}$'\x1e'
    fi
  fi
  done
}
_quillfen_report_send() {
  [[ -n $_quillfen_data ]] && (( _quillfen_upfd && $#_quillfen_data <= 1024 )) &&
    syswrite -o $_quillfen_upfd -- "$_quillfen_data" || [[ -z $_quillfen_data ]] ||
    _quillfen_send E $_quillfen_seq "$CONTEXT" "$_quillfen_keymap" "$_quillfen_sent_left" "$RBUFFER" "$_quillfen_now"
  # A redraw elsewhere or a resize (zsh keeps LINES and COLUMNS) since the terminal was
  # asked: the reported cell is no longer the caret's. Only on a change, as accepting
  # the line changes nothing. Last, and true unless the question fails: a hook widget
  # that returns false stops the hook dispatcher before the widgets after it.
  [[ -z $_quillfen_data ]] ||
    (( ! (_quillfen_grid_stale || LINES != _quillfen_grid_rows || COLUMNS != _quillfen_grid_cols) )) ||
    _quillfen_grid_again
}
_quillfen_report_edit() {
  _quillfen_keymap=$KEYMAP _quillfen_data=
  _quillfen_report_frame
  _quillfen_report_send
}

_quillfen_cmd_word() {
  local w=${${(z)BUFFER}[1]-}
  [[ $w == "$_quillfen_cmd" ]] && return 0
  _quillfen_cmd=$w
  _quillfen_build_prompt
  _quillfen_prompt_in_place
}

# The keystroke widget: the prompt options are noted only when the command word changed
# and the prompt is built again; then the report, whose steps are copied in below rather
# than called, as every zsh function call maps and unmaps a heap.
_quillfen_pre_redraw() {
  (( ${#_quillfen_theme_cmds} )) && [[ ${${(z)BUFFER}[1]-} != "$_quillfen_cmd" ]] && {
    _quillfen_prompt_opts
    _quillfen_cmd_word
  }
  _quillfen_data=
  if (( _quillfen_attached && ! ${_quillfen_capturing:-0} )); then
    _quillfen_keymap=$KEYMAP
    _quillfen_report_frame
  fi
  _quillfen_report_send
}
_quillfen_inline _quillfen_report_edit _quillfen_report_frame _quillfen_report_send
_quillfen_inline _quillfen_pre_redraw _quillfen_report_frame _quillfen_report_send

# The hooks at the start and the end of each line. A widget of the user's own that held
# the hook before ours is kept and run first (see _quillfen_line_hook).
_quillfen_line_init() {
  (( ! ${+widgets[_quillfen_user_line_init]} )) || zle _quillfen_user_line_init -f nolast -N -- "$@" || return
  _quillfen_prompt_opts
  emulate -L zsh
  _quillfen_popup=0
  _quillfen_keymap=$KEYMAP
  _quillfen_sent_left=$'\0'
  (( ${#_quillfen_theme_cmds} )) && _quillfen_cmd_word
  (( _quillfen_attached )) || return 0
  # Asked below, after the report.
  _quillfen_grid_stale=0 _quillfen_grid_rows=$LINES _quillfen_grid_cols=$COLUMNS
  _quillfen_report_edit
  _quillfen_grid line
}
_quillfen_inline _quillfen_line_init _quillfen_prompt_opts

_quillfen_line_finish() {
  (( ! ${+widgets[_quillfen_user_line_finish]} )) || zle _quillfen_user_line_finish -f nolast -N -- "$@" || return
  emulate -L zsh
  _quillfen_popup_off
  if [[ -n $_quillfen_transient && $CONTEXT == start ]]; then
    PS1=$_quillfen_transient RPS1=
    _quillfen_prompt_in_place
  fi
  (( _quillfen_attached )) && _quillfen_send F "$PREBUFFER$BUFFER"
}

# --- popup keys ---------------------------------------------------------------------

# Tab, the arrows, Escape and (when the app asks) Enter go to the app as key frames while
# its popup shows; otherwise they run what they were bound to before.
typeset -gA _quillfen_orig
typeset -ga _quillfen_keys=(tab '^I' $'\t' up '^[[A' $'\e[A' up '^[OA' $'\eOA' down '^[[B' $'\e[B'
  down '^[OB' $'\eOB' enter '^M' $'\r' esc '^[' $'\e')

_quillfen_route() {
  if (( _quillfen_popup )) && [[ $1 != enter || $_quillfen_routes_enter == 1 ]]; then
    _quillfen_send K $1 $_quillfen_seq
    return 0
  fi
  local w=${_quillfen_orig[$2]-}
  [[ -n $w && $w != undefined-key ]] && zle $w
}
_quillfen_key_tab() { _quillfen_route tab "${KEYS}" }

# With the completion system, Tab stays a completion widget (so its suffix handling is
# zsh's own) that only asks the app when the popup shows.
_quillfen_tab_complete() {
  if (( _quillfen_popup )); then
    _quillfen_send K tab $_quillfen_seq
    compstate[insert]=''
    compstate[list]=''
    return 0
  fi
  _main_complete "$@"
}
# Enter ends every line: the keys run the route's steps as their own rather than a call.
() {
  local k
  for k in up down enter esc; do
    _quillfen_define _quillfen_key_$k "set -- $k \"\${KEYS}\""$'\n'"$functions[_quillfen_route]"
  done
}

_quillfen_bind_keys() {
  emulate -L zsh
  local line key w name
  local -a words
  local -A bound
  # One look at the current bindings, at start-up only.
  for line in "${(@f)$(bindkey -M main -L 2>/dev/null)}"; do
    words=(${(z)line})
    (( $#words >= 3 )) || continue
    bound[${(Q)words[-2]}]=$words[-1]
  done
  local -i i
  for (( i = 1; i < $#_quillfen_keys; i += 3 )); do
    name=$_quillfen_keys[i] key=$_quillfen_keys[i+1]
    w=${bound[$key]-}
    # Keyed by the bytes zle reports in $KEYS.
    [[ $w == _quillfen_key_* ]] || _quillfen_orig[$_quillfen_keys[i+2]]=$w
    if [[ $name == tab ]]; then
      w=${_quillfen_orig[$_quillfen_keys[i+2]]-}
      if (( $+functions[_main_complete] )) &&
         [[ ${w#.} == (expand-or-complete|complete-word|menu-complete|menu-expand-or-complete|expand-or-complete-prefix) ]]; then
        zle -C _quillfen_key_tab .${w#.} _quillfen_tab_complete
      else
        zle -N _quillfen_key_tab
      fi
    fi
    bindkey -M main "$key" _quillfen_key_$name
  done
}

_quillfen_popup_on() {
  _quillfen_popup=1 _quillfen_routes_enter=$1
}

_quillfen_popup_off() {
  _quillfen_popup=0 _quillfen_routes_enter=0
}
_quillfen_inline _quillfen_line_finish _quillfen_popup_off

# --- frames from the app ------------------------------------------------------------

_quillfen_apply_replace() {
  local expect_left=$1 expect_right=$2 new_left=$3 new_right=$4
  [[ $PREBUFFER$LBUFFER == $expect_left && $RBUFFER == $expect_right ]] || return 0
  [[ $new_left == $PREBUFFER* ]] || return 0
  LBUFFER=${new_left#$PREBUFFER}
  RBUFFER=$new_right
  zle -R
  _quillfen_report_edit
}

# Collects what the completion system would offer, without showing or inserting it.
_quillfen_compadd() {
  # Options that only ask the completion system something pass straight through.
  local apre= hpre= hsuf= asuf= dname= a opt rest val
  local -i i=1 quoted=0 query=0 files=0
  while (( i <= $# )); do
    a=${@[i]}
    [[ $a == -- || $a != -?* ]] && break
    rest=${a#-}
    while [[ -n $rest ]]; do
      opt=${rest[1]} rest=${rest[2,-1]}
      if [[ $opt == [PSpsiIWdJVXxrRMFOADE] ]]; then
        if [[ -n $rest ]]; then val=$rest rest=; else (( i++ )); val=${@[i]-}; fi
        case $opt in
          P) apre=$val ;; p) hpre=$val ;; s) hsuf=$val ;; S) asuf=$val ;; d) dname=$val ;;
          O|A|D) query=1 ;;
        esac
      elif [[ $opt == o ]]; then
        if [[ -z $rest && ${@[i+1]-} == (match|nosort|numeric|reverse)* ]]; then
          (( i++ ))
        fi
        rest=
      elif [[ $opt == Q ]]; then
        quoted=1
      elif [[ $opt == f ]]; then
        files=1
      fi
    done
    (( i++ ))
  done
  if (( query )); then
    builtin compadd "$@"
    return
  fi
  local -a hits dscr
  [[ -n $dname ]] && dscr=("${(@P)dname}")
  builtin compadd -A hits -D dscr "$@"
  local word display desc ins suffix cont fpath_
  for (( i = 1; i <= $#hits; i++ )); do
    if (( ${#_quillfen_items} >= 500 * 5 )); then
      _quillfen_capture_more=1
      break
    fi
    word=$hits[i]
    suffix=
    [[ $asuf == [/=] ]] && suffix=$asuf
    [[ $hsuf == [/=] ]] && suffix=$hsuf
    if (( quoted )); then ins=$word display=${(Q)word}; else ins=${(q)word} display=$word; fi
    ins=$IPREFIX$apre$hpre$ins
    if (( files )) && [[ -z $suffix ]]; then
      # A folder goes on with "/"; only a leading "~/" is expanded to look.
      fpath_=${(Q)ins}
      [[ $fpath_ == \~/* ]] && fpath_=$HOME${fpath_#\~}
      [[ -d $fpath_ ]] && suffix=/
    fi
    ins+=$suffix
    desc=
    if [[ -n ${dscr[i]-} ]]; then
      if [[ $dscr[i] == *' -- '* ]]; then
        display=${${dscr[i]%% -- *}%%[[:space:]]#}
        desc=${dscr[i]#* -- }
      else
        display=$dscr[i]
      fi
    fi
    cont=0
    if [[ $ins == */ ]]; then
      cont=1
      [[ $display == */ ]] || display+=/
    elif [[ $ins == *= ]]; then
      cont=1
    fi
    _quillfen_items+=("${curtag-}" "$ins" "$display" "$desc" $cont)
  done
  builtin compadd "$@"
}

_quillfen_capture_complete() {
  {
    functions[compadd]=$functions[_quillfen_compadd]
    _main_complete
  } always {
    unfunction compadd 2>/dev/null
  }
  compstate[insert]=''
  compstate[list]=''
}

_quillfen_capture() {
  local id=$1 cmd=$2 line=$3 c=$2
  (( $+aliases[$c] )) && c=${${(z)aliases[$c]}[1]}
  local exe=${commands[$c]-}
  if (( ! $+functions[_main_complete] || ! ${+_comps[$c]} )); then
    _quillfen_send M $id none "$exe"
    return
  fi
  typeset -ga _quillfen_items=()
  typeset -g _quillfen_capture_more=0
  local saved_buffer=$BUFFER saved_cursor=$CURSOR
  typeset -g _quillfen_capturing=1
  BUFFER=$line CURSOR=$#line
  zle _quillfen_capture_widget 2>/dev/null
  BUFFER=$saved_buffer CURSOR=$saved_cursor
  _quillfen_capturing=0
  local st=ok
  (( _quillfen_capture_more )) && st=more
  _quillfen_send M $id $st "$exe" "${_quillfen_items[@]}"
  _quillfen_items=()
}

# One frame from the app; $1 is its type letter.
_quillfen_frame() {
  local in_zle=$1
  shift
  case $1 in
    I)
      _quillfen_attached=1
      _quillfen_hooks
      _quillfen_hello
      _quillfen_send_commands
      _quillfen_send_names
      _quillfen_announce_prompt
      if (( in_zle )); then
        _quillfen_sent_left=$'\0' _quillfen_grid_stale=0 _quillfen_grid_rows=$LINES _quillfen_grid_cols=$COLUMNS
        _quillfen_report_edit
        _quillfen_grid
      fi
      ;;
    T) typeset -g _quillfen_reload=1 ;;
    O)
      (( in_zle )) || return 0
      if [[ $2 == 1 ]]; then _quillfen_popup_on $(( ${3:-0} == 1 )); else _quillfen_popup_off; fi
      ;;
    R) (( in_zle )) && _quillfen_apply_replace "$2" "$3" "$4" "$5" ;;
    C)
      if (( in_zle )); then
        _quillfen_capture "$2" "$3" "$4"
      else
        _quillfen_send M "$2" busy ''
      fi
      ;;
    V)
      [[ $2 == $_quillfen_serial ]] || return 0
      _quillfen_v=()
      local -i i
      for (( i = 3; i < $#; i += 2 )); do
        _quillfen_v[${@[i]}]=${@[i+1]-}
      done
      if (( in_zle )); then
        _quillfen_build_prompt
        _quillfen_prompt_in_place
      fi
      ;;
  esac
}

# Reads whatever the app sent and handles every complete frame. A frame opens at the
# last start byte before its end byte, so what a cut-off writer left before it is dropped.
# The buffer is split once at end bytes and each frame once at start bytes, in linear
# time; removing patterns like ${buf##*x} from a large buffer is quadratic. With
# _quillfen_in_zle set when called from zle. Copied into the prompt hook: no `return`,
# and no redirection (sysread is silent when the pipe is empty). An empty pipe, the
# usual case before a prompt, costs the one read (see _quillfen_report_edit), of one
# byte: sysread takes its buffer from the function's heap, and 4 KiB of it would leave
# the prompt hook too little of its 16 KiB. What was left of a frame before has no end
# byte.
typeset -gi _quillfen_in_zle=0
typeset -g _quillfen_chunk=
_quillfen_read_down() {
  (( _quillfen_dnfd )) && sysread -i $_quillfen_dnfd -s 1 _quillfen_chunk && {
    _quillfen_inbuf+=$_quillfen_chunk
    while sysread -i $_quillfen_dnfd -s 4096 _quillfen_chunk; do
      _quillfen_inbuf+=$_quillfen_chunk
    done
    if [[ $_quillfen_inbuf == *$'\x1e'* ]]; then
      local -a frames=("${(@ps:\x1e:)_quillfen_inbuf}") parts=()
      _quillfen_inbuf=$frames[-1]
      local frame=
      for frame in "${(@)frames[1,-2]}"; do
        parts=("${(@ps:\x1d:)frame}")
        (( $#parts > 1 )) && _quillfen_frame $_quillfen_in_zle "${(@ps:\x1f:)parts[-1]}"
      done
    fi
    (( $#_quillfen_inbuf > 1048576 )) && _quillfen_inbuf=
  }
}

_quillfen_on_down() {
  _quillfen_prompt_opts
  emulate -L zsh
  _quillfen_in_zle=1
  _quillfen_read_down
  _quillfen_in_zle=0
}

# --- colours and tab title ------------------------------------------------------------

typeset -g _quillfen_colors_applied= _quillfen_ls_ours=
_quillfen_load_colors() {
  local f=$_quillfen_shell_dir/colors.zsh
  unset _quillfen_colors_api _quillfen_colors_set _quillfen_colors_ls _quillfen_colors_lsbsd _quillfen_colors_syntax
  [[ -r $f ]] && source "$f" 2>/dev/null
  if [[ ${_quillfen_colors_api-} != 1 ]]; then
    unset _quillfen_colors_set _quillfen_colors_ls _quillfen_colors_lsbsd _quillfen_colors_syntax
  fi
  if _quillfen_own_terminal; then
    if [[ -n ${_quillfen_colors_set-} ]]; then
      [[ $_quillfen_colors_set != $_quillfen_colors_applied ]] && print -rn -- "$_quillfen_colors_set"
      _quillfen_colors_applied=$_quillfen_colors_set
    elif [[ -n $_quillfen_colors_applied ]]; then
      # Colours were turned off: give the terminal its own colours back.
      print -rn -- $'\e]104\a\e]110\a\e]111\a\e]112\a\e]117\a\e]119\a'
      _quillfen_colors_applied=
    fi
  fi
  if [[ -n ${_quillfen_colors_ls-} ]]; then
    if [[ -z ${LS_COLORS-} || $LS_COLORS == $_quillfen_ls_ours ]]; then
      export LS_COLORS=$_quillfen_colors_ls
      _quillfen_ls_ours=$LS_COLORS
      zstyle -t ':completion:*' list-colors || zstyle ':completion:*' list-colors ${(s.:.)LS_COLORS}
    fi
    [[ -z ${LSCOLORS-} ]] && export LSCOLORS=$_quillfen_colors_lsbsd
  elif [[ -n $_quillfen_ls_ours && ${LS_COLORS-} == $_quillfen_ls_ours ]]; then
    unset LS_COLORS LSCOLORS
    _quillfen_ls_ours=
  fi
  if (( ${#_quillfen_colors_syntax} )); then
    typeset -gA ZSH_HIGHLIGHT_STYLES
    local -i i
    for (( i = 1; i < ${#_quillfen_colors_syntax}; i += 2 )); do
      if [[ $_quillfen_colors_syntax[i] == @suggestion ]]; then
        typeset -g ZSH_AUTOSUGGEST_HIGHLIGHT_STYLE=$_quillfen_colors_syntax[i+1]
      else
        ZSH_HIGHLIGHT_STYLES[$_quillfen_colors_syntax[i]]=$_quillfen_colors_syntax[i+1]
      fi
    done
  fi
}

typeset -ga _quillfen_title_parts=()
typeset -g _quillfen_title_sep= _quillfen_title_on=0 _quillfen_title_set=0
_quillfen_load_title() {
  emulate -L zsh
  local f=$_quillfen_shell_dir/tab-title line
  _quillfen_title_parts=() _quillfen_title_on=0
  [[ -r $f ]] || return 0
  {
    IFS= read -r line && [[ $line == 'quillfen-tab-title 1' ]] || return 0
    IFS= read -r _quillfen_title_sep || return 0
    while IFS= read -r line; do
      [[ -n $line ]] && _quillfen_title_parts+=("$line")
    done
  } <"$f"
  _quillfen_title_sep=${_quillfen_title_sep//[[:cntrl:]]/}
  (( ${#_quillfen_title_parts} )) && _quillfen_title_on=1
}

# Sets the tab and window title (OSC 0) from the compiled design; $1 is the running command.
_quillfen_title() {
  emulate -L zsh
  _quillfen_own_terminal || return 0
  if (( ! _quillfen_title_on )); then
    if (( _quillfen_title_set )); then
      # The design went away: the title saved before the first one comes back from the
      # terminal's title stack; one without a stack shows its own for the empty title.
      print -rn -- $'\e]0;\a\e[23;0t' >/dev/tty 2>/dev/null
      _quillfen_title_set=0
    fi
    return 0
  fi
  local -a out=() f
  local part v
  for part in $_quillfen_title_parts; do
    f=("${(@ps:\x1f:)part}")
    v=
    case $f[1] in
      dir)
        local -a reply
        _quillfen_dir_parts ${f[3]:-0} 0 ''
        v=$reply[1]$reply[2]
        ;;
      git_branch) v=$_quillfen_git_branch ;;
      command) v=${1-} ;;
      user) v=$USERNAME ;;
      host) v=${HOST%%.*} ;;
      text) v=${f[3]-} ;;
    esac
    [[ -n $v ]] || continue
    [[ -n ${f[2]-} ]] && v="$f[2] $v"
    out+=("$v")
  done
  local title=${(pj:$_quillfen_title_sep:)out}
  title=${title//[[:cntrl:]]/}
  # The terminal's own title goes on its title stack before the first one of ours.
  (( _quillfen_title_set )) || print -rn -- $'\e[22;0t' >/dev/tty 2>/dev/null
  print -rn -- $'\e]0;'$title$'\a' >/dev/tty 2>/dev/null
  _quillfen_title_set=1
}

# --- hooks ---------------------------------------------------------------------------

# Copied into the prompt hook: no `return`.
typeset -g _quillfen_generation=$'\0' _quillfen_generation_seen=
_quillfen_check_generation() {
  emulate -L zsh
  # With the integration removed, an open shell keeps what it loaded until it closes.
  if [[ -z $_quillfen_generation_seen || -e $_quillfen_shell_dir/quillfen.zsh ]]; then
    _quillfen_generation_seen=1
    local stamp=
    # One read of the file (`read` takes it a byte at a time), then its first line.
    if [[ -r $_quillfen_shell_dir/generation ]]; then
      if (( $+builtins[sysread] )); then
        sysread -s 4096 stamp <"$_quillfen_shell_dir/generation"
        stamp=${stamp%%$'\n'*}
      else
        IFS= read -r stamp <"$_quillfen_shell_dir/generation"
      fi
    fi
    if [[ $stamp != $_quillfen_generation || -n ${_quillfen_reload-} ]]; then
      _quillfen_generation=$stamp
      _quillfen_reload=
      _quillfen_reloaded=1
      _quillfen_load_prompt
      _quillfen_load_colors
      _quillfen_load_title
    fi
  fi
}

typeset -gi _quillfen_ran=0 _quillfen_last_secs=0
typeset -gF _quillfen_started=0
_quillfen_preexec() {
  emulate -L zsh
  _quillfen_ran=1
  _quillfen_started=$EPOCHREALTIME
  (( _quillfen_attached )) && _quillfen_send X
  if (( _quillfen_title_on )); then
    local w=${${(z)1}[1]-}
    _quillfen_title "${w:t}"
  fi
}

# The last command's status and folder, and the values the prompt wants from the app:
# both frames in one write when it can (see _quillfen_report_edit), each sent on its
# own otherwise. Copied into the prompt hook.
_quillfen_announce_prompt() {
  _quillfen_data=$'\x1d'P$'\x1f'$_quillfen_status$'\x1f'${PWD//$~_quillfen_x/}$'\x1e' _quillfen_ask=0
  (( ${_quillfen_theme_wants[(Ie)git]} )) && [[ -n $_quillfen_git_root ]] && _quillfen_ask=1 &&
    _quillfen_data+=$'\x1d'Q$'\x1f'$(( ++_quillfen_serial ))$'\x1f'${PWD//$~_quillfen_x/}$'\x1f'git$'\x1e'
  (( _quillfen_upfd && $#_quillfen_data <= 1024 )) && syswrite -o $_quillfen_upfd -- "$_quillfen_data" || {
    _quillfen_send P $_quillfen_status "$PWD"
    (( ! _quillfen_ask )) || _quillfen_send Q $_quillfen_serial "$PWD" git
  }
}

# Before each prompt. The steps are copied in below, and the theme's build each time a
# theme loads, so that a prompt calls this function alone (and more only when something
# changed, the app is attached or a title is shown). What runs while nothing changed
# keeps to assignments, (( )) and [[ ]] (see _quillfen_report_edit), and blocks that
# hold more come after && or || so that they cost nothing when skipped. Those blocks are
# loops of one turn, as is the check before them: zsh gives back the heap a loop used when
# it ends, so the theme's build finds room in the 16 KiB the call mapped (a page touched
# for the first time, and a heap more, cost far more than the signal-mask round a loop
# takes).
typeset -g _quillfen_root_was=
typeset -gi _quillfen_ask=0
_quillfen_precmd() {
  _quillfen_status=$?
  _quillfen_reloaded=0
  _quillfen_prompt_opts
  emulate -L zsh
  (( ! _quillfen_ran )) || _quillfen_last_secs=$(( ${EPOCHREALTIME:-0} - _quillfen_started ))
  repeat 1 do
    _quillfen_read_down
    _quillfen_scan_key
    _quillfen_scan_check
  done
  (( _quillfen_fresh || ! _quillfen_scan_read )) || repeat 1 do
    _quillfen_scan_recheck
  done
  (( _quillfen_fresh )) || repeat 1 do
    # Before the generation is read: a change from then on is not in the same second.
    _quillfen_scan_started=${EPOCHSECONDS:-0}
    _quillfen_check_generation
    _quillfen_scan_key
    _quillfen_scan_start
    if [[ $_quillfen_theme_git == 1 || $_quillfen_title_on == 1 || ${#_quillfen_theme_wants} -gt 0 ]]; then
      _quillfen_root_was=$_quillfen_git_root
      _quillfen_git_scan
      [[ $_quillfen_root_was == $_quillfen_git_root ]] || _quillfen_v=()
    fi
    if [[ -n $_quillfen_prompt_loaded ]]; then
      _quillfen_tool_versions
    fi
    _quillfen_scan_note
  done
  (( ! _quillfen_attached )) || repeat 1 do
    [[ $PATH == $_quillfen_paths_sent ]] || _quillfen_send_commands
    _quillfen_names_key
    [[ $_quillfen_names_now == $_quillfen_names_sent ]] || _quillfen_send_names
    _quillfen_announce_prompt
  done
  _quillfen_cmd=
  _quillfen_build_prompt
  [[ $_quillfen_hooks_at == $_quillfen_attached${#_quillfen_theme_cmds}:${_quillfen_transient:+1} ]] || _quillfen_hooks
  # None for a title that is off and was never set.
  (( _quillfen_title_on || _quillfen_title_set )) && _quillfen_title
  _quillfen_ran=0
}
_quillfen_inline _quillfen_precmd _quillfen_prompt_opts _quillfen_read_down _quillfen_check_generation \
  _quillfen_scan_key _quillfen_scan_check _quillfen_scan_recheck _quillfen_scan_start _quillfen_git_scan _quillfen_tool_versions _quillfen_scan_note _quillfen_names_key \
  _quillfen_announce_prompt _quillfen_build_prompt
_quillfen_define _quillfen_precmd_plain "$functions[_quillfen_precmd]"

_quillfen_exit() {
  _quillfen_channel_close
}

# ---------------------------------------------------------------------------------------
# Install (idempotent).

autoload -Uz add-zsh-hook add-zle-hook-widget
add-zsh-hook precmd _quillfen_precmd
add-zsh-hook preexec _quillfen_preexec
add-zsh-hook zshexit _quillfen_exit

zle -N _quillfen_key_up
zle -N _quillfen_key_down
zle -N _quillfen_key_enter
zle -N _quillfen_key_esc
zle -N _quillfen_on_down
# A widget of these names of the user's or a plugin's own is kept and called from ours.
() {
  local w f
  for w in clear-screen reset-prompt push-line push-line-or-edit push-input; do
    f=_quillfen_${w//-/_}
    _quillfen_define $f "_quillfen_redrawn $w \"\$@\""
    [[ ${widgets[$w]-} == user:$f ]] && continue
    [[ ${widgets[$w]-builtin} != builtin ]] && zle -A $w _quillfen_user_${w//-/_}
    zle -N $w $f
  done
}
zle -C _quillfen_capture_widget complete-word _quillfen_capture_complete
_quillfen_bind_keys
# The line hooks are zle's hook widgets themselves, as the redraw hook below: the
# dispatcher costs a function call at every line (and every call maps a heap of its own,
# which on some machines costs more than the whole hook). A widget of the user's own in
# the hook (such as the one that switches the keypad mode) is kept under our name and run
# first, as the dispatcher runs it; once a plugin hooks the line through the dispatcher,
# ours is added to its list.
_quillfen_line_hook() {
  local hook=zle-$1 fn=$2 kept=_quillfen_user_${1//-/_}
  local -a hooked
  case ${widgets[$hook]-} in
    (''|user:$fn) zle -N $hook $fn ;;
    (user:azhw:$hook)
      zstyle -a $hook widgets hooked
      (( ${hooked[(I)<->:(user:|)$fn]} )) || add-zle-hook-widget $1 $fn ;;
    (*) _quillfen_chained $hook $fn || { zle -A $hook $kept && zle -N $hook $fn } ;;
  esac
}
# Whether a widget of another name runs our function (HOOK FUNCTION): a terminal's or a
# plugin's own hook that took ours over keeps it under a name of its own and calls it.
# Ours taking the hook back would keep theirs, which calls ours, which calls theirs...
_quillfen_chained() {
  local w
  for w in ${(k)widgets[(R)user:$2]}; do
    [[ $w == "$1" || $w == "$2" ]] || return 0
  done
  return 1
}
# Gives a hook that zle runs as ours back to the widget of the user's own kept for it, or
# to none (HOOK FUNCTION). In the dispatcher's list ours stays.
_quillfen_line_unhook() {
  local hook=zle-$1 kept=_quillfen_user_${1//-/_}
  [[ ${widgets[$hook]-} == user:$2 ]] || return 0
  if (( ${+widgets[$kept]} )); then
    zle -A $kept $hook
  else
    zle -D $hook
  fi
}
_quillfen_line_hook line-init _quillfen_line_init
_quillfen_line_hook line-finish _quillfen_line_finish
# The keystroke widget is the redraw hook itself while no one else wants that hook: the
# dispatcher would cost two more function calls and a style look-up at every key. A
# plugin that adds its own widget later keeps ours first in the dispatcher's list.
_quillfen_redraw_hook() {
  local -a hooked
  if [[ -z ${widgets[zle-line-pre-redraw]-} || ${widgets[zle-line-pre-redraw]} == user:_quillfen_pre_redraw ]]; then
    zle -N zle-line-pre-redraw _quillfen_pre_redraw
  else
    zstyle -a zle-line-pre-redraw widgets hooked
    (( ${hooked[(I)<->:user:_quillfen_pre_redraw]} )) || add-zle-hook-widget line-pre-redraw _quillfen_pre_redraw
  fi
}
_quillfen_redraw_hook
# Each hook of ours that zle runs costs a widget call at every line (a heap mapped and
# unmapped, standard input moved aside and back), yet while no app is attached the line
# hooks and the keystroke widget have nothing to do, unless the theme follows the
# command word (line start and keys) or redraws the accepted line (line end). So they
# are hooked only while they have work: each prompt compares what they were hooked for
# (_quillfen_hooks_at) and an app that attaches hooks them at once.
typeset -g _quillfen_hooks_at=
_quillfen_hooks() {
  _quillfen_hooks_at=$_quillfen_attached${#_quillfen_theme_cmds}:${_quillfen_transient:+1}
  if (( _quillfen_attached || ${#_quillfen_theme_cmds} )); then
    _quillfen_line_hook line-init _quillfen_line_init
    _quillfen_redraw_hook
  else
    _quillfen_line_unhook line-init _quillfen_line_init
    _quillfen_line_unhook line-pre-redraw _quillfen_pre_redraw
  fi
  if (( _quillfen_attached )) || [[ -n $_quillfen_transient ]]; then
    _quillfen_line_hook line-finish _quillfen_line_finish
  else
    _quillfen_line_unhook line-finish _quillfen_line_finish
  fi
  # A popup the app showed before it went is no longer there to take keys.
  (( _quillfen_attached )) || _quillfen_popup_off
  # Enter ends every line and goes to the app only while its popup shows: with no app its
  # widget is a copy of the builtin one it ran before, with no call of ours around it.
  local enter=$'\r'
  enter=${_quillfen_orig[$enter]-}
  if (( ! _quillfen_attached )) && [[ $enter != undefined-key && ${widgets[${enter:-undefined-key}]-} == builtin ]]; then
    zle -A $enter _quillfen_key_enter
  elif [[ ${widgets[_quillfen_key_enter]-} != user:_quillfen_key_enter ]]; then
    zle -N _quillfen_key_enter
  fi
  return 0
}

if [[ ${TERM-} != dumb ]] && _quillfen_channel_open; then
  zle -F -w $_quillfen_dnfd _quillfen_on_down
  _quillfen_hello
fi

_quillfen_check_generation

# Take the place of an instant prompt shown earlier in this start-up.
if [[ -n ${_quillfen_instant-} ]]; then
  () {
    local -i up=${#${(f)_quillfen_instant}}
    (( up > 1 )) && print -rn -- $'\e['$(( up - 1 ))'A'
    print -rn -- $'\r\e[J'
  }
  unset _quillfen_instant
fi
