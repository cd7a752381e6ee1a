# Quillfen integration for bash: prompt themes, terminal colours, the tab title, and prompt
# values from the Quillfen app. Autocomplete needs zsh.
# Sourced from ~/.bashrc and from the login file; loading it twice changes nothing.
# Every function and variable it defines starts with _quillfen_.

case $- in *i*) ;; *) return 0 ;; esac
[ -n "${BASH_VERSION-}" ] || return 0

if [[ ${BASH_SOURCE[0]-} == */quillfen.bash ]]; then
  _quillfen_shell_dir=${BASH_SOURCE[0]%/*}
else
  # Loaded some other way (for example from `quillfen hook bash`).
  _quillfen_shell_dir=${XDG_CONFIG_HOME:-$HOME/.config}/quillfen/shell
fi

# The command-line tool and the short name.
if [[ -d $_quillfen_shell_dir/bin && :$PATH: != *":$_quillfen_shell_dir/bin:"* ]]; then
  PATH=$PATH:$_quillfen_shell_dir/bin
fi

# --- values the compiled prompt reads ----------------------------------------------------

_quillfen_status=0
_quillfen_git_branch= _quillfen_git_root=
_quillfen_d= _quillfen_dh= _quillfen_dt=
_quillfen_s=()
_quillfen_j=0

# Makes a value inert in a prompt. With promptvars on (bash's default) the prompt only
# refers to the value, which bash expands once and never again; otherwise its
# backslashes are doubled. Control characters become "?".
_quillfen_put() {
  local v=${1//[$'\001'-$'\037'$'\177']/?}
  _quillfen_n=${#v}
  if shopt -q promptvars; then
    _quillfen_s+=("$v")
    REPLY='${_quillfen_s['$(( ${#_quillfen_s[@]} - 1 ))']}'
  else
    REPLY=${v//\\/\\\\}
  fi
}

# Finds the git repository holding $PWD and its branch by reading files only.
_quillfen_git_scan() {
  local d=$PWD gitdir= line
  _quillfen_git_branch= _quillfen_git_root=
  while :; do
    if [[ -d $d/.git ]]; then
      gitdir=$d/.git
      break
    elif [[ -f $d/.git ]]; then
      line=
      _quillfen_read_head "$d/.git"
      line=${REPLY%%$'\n'*}
      [[ $line == 'gitdir: '* ]] || return 0
      gitdir=${line#gitdir: }
      [[ $gitdir == /* ]] || gitdir=$d/$gitdir
      break
    fi
    [[ -z $d || $d == / ]] && return 0
    d=${d%/*}
    [[ -z $d ]] && d=/
  done
  _quillfen_git_root=$d
  line=
  # HEAD comes with the folder too: read like a pin file, never a FIFO or a device.
  _quillfen_read_head "$gitdir/HEAD"
  line=${REPLY%%$'\n'*}
  if [[ $line == 'ref: refs/heads/'* ]]; then
    _quillfen_git_branch=${line#ref: refs/heads/}
  elif [[ $line == 'ref: '* ]]; then
    _quillfen_git_branch=${line#ref: }
  else
    _quillfen_git_branch=${line:0:7}
  fi
  _quillfen_git_branch=${_quillfen_git_branch//[$'\001'-$'\037'$'\177']/}
}

# The folder as the prompt shows it: "~" for home, optionally from the repository's
# folder, cut to the last M folders behind the prefix P. Sets _quillfen_dh and _quillfen_dt.
_quillfen_dir_parts() {
  local max=${1:-0} fromrepo=${2:-0} prefix=${3-} s=$PWD
  if [[ $fromrepo == 1 && -n $_quillfen_git_root && $_quillfen_git_root != / ]]; then
    s=${_quillfen_git_root##*/}${PWD#"$_quillfen_git_root"}
  elif [[ -n $HOME && $HOME != / ]] && [[ $s == "$HOME" || $s == "$HOME"/* ]]; then
    s="~${s#"$HOME"}"
  fi
  _quillfen_dh= _quillfen_dt=
  if [[ $s == / ]]; then
    _quillfen_dt=/
    return 0
  fi
  local lead= part
  local -a parts=()
  [[ $s == /* ]] && lead=/
  local IFS=/
  for part in $s; do
    [[ -n $part ]] && parts+=("$part")
  done
  unset IFS
  local n=${#parts[@]}
  if (( max > 0 && n > max )); then
    parts=("${parts[@]:n-max}")
    n=$max
    lead=$prefix
  fi
  _quillfen_dt=${parts[n-1]}
  _quillfen_dh=$lead
  local i
  for (( i = 0; i < n - 1; i++ )); do
    _quillfen_dh+=${parts[i]}/
  done
}

_quillfen_dir() {
  _quillfen_dir_parts "$@"
  _quillfen_dh=${_quillfen_dh//[$'\001'-$'\037'$'\177']/?}
  _quillfen_dt=${_quillfen_dt//[$'\001'-$'\037'$'\177']/?}
  _quillfen_d=$_quillfen_dh$_quillfen_dt
}

_quillfen_time() { printf -v REPLY "%($1)T" -1; }

_quillfen_jobs() {
  local j='\j'
  _quillfen_j=${j@P}
}

# Run time of the last command: whole units, days only from one day on.
_quillfen_duration() {
  local min=${1:-2} sep=${2-} secs=$_quillfen_last_secs
  REPLY=
  (( _quillfen_ran && secs >= 1 && secs >= min )) || return 0
  local d=$(( secs / 86400 )) h=$(( secs % 86400 / 3600 )) m=$(( secs % 3600 / 60 )) s=$(( secs % 60 ))
  local out=
  (( d )) && out+=${d}d$sep
  (( d || h )) && out+=${h}h$sep
  (( d || h || m )) && out+=${m}m$sep
  REPLY=$out${s}s
}

_quillfen_venv() {
  REPLY=${VIRTUAL_ENV##*/}
  [[ -z $REPLY ]] && REPLY=${CONDA_DEFAULT_ENV-}
}

# The first 4 KiB of a regular file, up to a NUL byte, in REPLY. Pin files come with
# whatever folder the shell is in: a FIFO would hang the prompt, a device or a huge file
# keep it reading.
_quillfen_read_head() {
  REPLY=
  [[ -f $1 && -r $1 ]] || return 1
  IFS= read -r -d '' -n 4096 REPLY <"$1"
  return 0
}

# The version that the .tool-versions text $2 gives the tool $1, in REPLY.
_quillfen_tool_line() {
  local - IFS=$'\n' line
  set -f
  for line in $2; do
    line=${line//[$'\001'-$'\037'$'\177']/}
    if [[ $line == "$1 "* || ($1 == node && $line == 'nodejs '*) || ($1 == go && $line == 'golang '*) ]]; then
      line=${line#* }
      REPLY=${line%% *}
      return 0
    fi
  done
  return 1
}

# Tool versions come from the pin files of the folder and its parents.
_quillfen_tool_versions() {
  local tool d f line found REPLY
  for tool in $_quillfen_theme_tools; do
    [[ $tool =~ ^[a-z]+$ ]] || continue
    printf -v "_quillfen_t_$tool" '%s' ''
    d=$PWD found=
    while [[ -z $found ]]; do
      for f in ".$tool-version" ".nvmrc" ".tool-versions"; do
        [[ $f == .nvmrc && $tool != node ]] && continue
        _quillfen_read_head "$d/$f" && [[ -n $REPLY ]] || continue
        if [[ $f == .tool-versions ]]; then
          _quillfen_tool_line "$tool" "$REPLY" || continue
          line=$REPLY
        else
          line=${REPLY%%$'\n'*}
          line=${line//[$'\001'-$'\037'$'\177']/}
        fi
        printf -v "_quillfen_t_$tool" '%s' "${line#v}"
        found=1
        break
      done
      [[ -z $d || $d == / ]] && break
      d=${d%/*}
      [[ -z $d ]] && d=/
    done
  done
}

# --- compiled files of the shell folder ----------------------------------------------

# Whether the terminal this shell runs in is listed in the shell folder's file $1
# (icon-terminals: its icon font is set up; ascii-terminals: its font lacks the plain
# prompt's symbols). The terminal is the one the system's identifier names, else the
# process that started the shell's session (or one between), else TERM_PROGRAM: the
# names such a file lists.
_quillfen_listed_terminal() {
  local file=$_quillfen_shell_dir/$1 line stat name pid=$$ step leader
  local -a names=() fields
  [[ -r $file ]] || return 1
  [[ -n ${__CFBundleIdentifier-} ]] && names+=("$__CFBundleIdentifier")
  for (( step = 0; step < 64; step++ )); do
    IFS= read -r stat <"/proc/$pid/stat" 2>/dev/null || break
    IFS=' ' read -r -a fields <<<"${stat##*) }"
    leader=$(( fields[3] == pid ))
    pid=${fields[1]}
    (( pid > 0 )) || break
    IFS= read -r stat <"/proc/$pid/stat" 2>/dev/null || break
    name=${stat#*(}
    names+=("process:${name%)*}")
    (( leader )) && break
  done
  [[ -n ${TERM_PROGRAM-} ]] && names+=("term-program:${TERM_PROGRAM,,}")
  while IFS= read -r line; do
    for name in "${names[@]}"; do
      [[ $line == "$name" ]] && return 0
    done
  done <"$file"
  return 1
}

_quillfen_prompt_loaded=
_quillfen_load_prompt() {
  unset -f _quillfen_theme_build
  _quillfen_theme_api= _quillfen_theme_git=0 _quillfen_theme_status=0 _quillfen_theme_tools=
  local f=$_quillfen_shell_dir/prompt.bash pf=$_quillfen_shell_dir/prompt.plain.bash
  local af=$_quillfen_shell_dir/prompt.ascii.bash
  if [[ -r $pf ]] && ! _quillfen_listed_terminal icon-terminals; then
    # The plain twin unless the terminal has its icon font set up; the letters-only twin
    # when its font lacks the plain twin's symbols too.
    f=$pf
    [[ -r $af ]] && _quillfen_listed_terminal ascii-terminals && f=$af
  fi
  [[ -r $f ]] && . "$f" 2>/dev/null
  if declare -F _quillfen_theme_build >/dev/null && [[ $_quillfen_theme_api == 1 ]]; then
    if [[ -z $_quillfen_prompt_loaded ]]; then
      # Keep the user's own prompt to give it back when the theme is turned off.
      _quillfen_user_ps1=$PS1 _quillfen_user_ps2=$PS2
    fi
    _quillfen_prompt_loaded=1
  else
    unset -f _quillfen_theme_build
    if [[ -n $_quillfen_prompt_loaded ]]; then
      PS1=$_quillfen_user_ps1 PS2=$_quillfen_user_ps2
    fi
    _quillfen_prompt_loaded=
  fi
}

# Outside tmux and screen the shell may talk to the terminal itself (title, colours).
_quillfen_own_terminal() {
  [[ -z ${TMUX-} && -z ${STY-} && ${TERM-dumb} != dumb && ${TERM-} != screen* && ${TERM-} != tmux* ]]
}

_quillfen_colors_applied= _quillfen_ls_ours=
_quillfen_load_colors() {
  unset _quillfen_colors_api _quillfen_colors_set _quillfen_colors_ls _quillfen_colors_lsbsd _quillfen_colors_syntax
  # The colour file only sets variables, in a form bash reads too.
  [[ -r $_quillfen_shell_dir/colors.zsh ]] && . "$_quillfen_shell_dir/colors.zsh" 2>/dev/null
  if [[ ${_quillfen_colors_api-} != 1 ]]; then
    unset _quillfen_colors_set _quillfen_colors_ls _quillfen_colors_lsbsd
  fi
  if _quillfen_own_terminal; then
    if [[ -n ${_quillfen_colors_set-} ]]; then
      [[ $_quillfen_colors_set != "$_quillfen_colors_applied" ]] && printf '%s' "$_quillfen_colors_set"
      _quillfen_colors_applied=$_quillfen_colors_set
    elif [[ -n $_quillfen_colors_applied ]]; then
      # Colours were turned off: give the terminal its own colours back.
      printf '\e]104\a\e]110\a\e]111\a\e]112\a\e]117\a\e]119\a'
      _quillfen_colors_applied=
    fi
  fi
  if [[ -n ${_quillfen_colors_ls-} ]]; then
    if [[ -z ${LS_COLORS-} || $LS_COLORS == "$_quillfen_ls_ours" ]]; then
      export LS_COLORS=$_quillfen_colors_ls
      _quillfen_ls_ours=$LS_COLORS
    fi
    [[ -z ${LSCOLORS-} ]] && export LSCOLORS=$_quillfen_colors_lsbsd
  elif [[ -n $_quillfen_ls_ours && ${LS_COLORS-} == "$_quillfen_ls_ours" ]]; then
    unset LS_COLORS LSCOLORS
    _quillfen_ls_ours=
  fi
}

_quillfen_title_parts=() _quillfen_title_sep= _quillfen_title_on=0 _quillfen_title_set=0
_quillfen_load_title() {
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
  _quillfen_title_sep=${_quillfen_title_sep//[$'\001'-$'\037'$'\177']/}
  (( ${#_quillfen_title_parts[@]} )) && _quillfen_title_on=1
}

# Sets the tab and window title (OSC 0) from the compiled design.
_quillfen_title() {
  _quillfen_own_terminal || return 0
  if (( ! _quillfen_title_on )); then
    if (( _quillfen_title_set )); then
      # The design went away: the title saved before the first one comes back from the
      # terminal's title stack; one without a stack shows its own for the empty title.
      printf '\e]0;\a\e[23;0t'
      _quillfen_title_set=0
    fi
    return 0
  fi
  local part kind icon value v title= first=1
  for part in "${_quillfen_title_parts[@]}"; do
    IFS=$'\x1f' read -r kind icon value <<<"$part"
    v=
    case $kind in
      dir) _quillfen_dir_parts "${value:-0}" 0 ''; v=$_quillfen_dh$_quillfen_dt ;;
      git_branch) v=$_quillfen_git_branch ;;
      user) v=${USER-} ;;
      host) v=${HOSTNAME%%.*} ;;
      text) v=$value ;;
    esac
    [[ -n $v ]] || continue
    [[ -n $icon ]] && v="$icon $v"
    (( first )) || title+=$_quillfen_title_sep
    title+=$v first=0
  done
  # The terminal's own title goes on its title stack before the first one of ours.
  (( _quillfen_title_set )) || printf '\e[22;0t'
  printf '\e]0;%s\a' "${title//[$'\001'-$'\037'$'\177']/}"
  _quillfen_title_set=1
}

_quillfen_generation=$'\001' _quillfen_generation_seen=
_quillfen_check_generation() {
  # With the integration removed, an open shell keeps what it loaded until it closes.
  [[ -n $_quillfen_generation_seen && ! -e $_quillfen_shell_dir/quillfen.bash ]] && return 0
  _quillfen_generation_seen=1
  local stamp=
  [[ -r $_quillfen_shell_dir/generation ]] && IFS= read -r stamp <"$_quillfen_shell_dir/generation"
  if [[ $stamp != "$_quillfen_generation" || -n ${_quillfen_reload-} ]]; then
    _quillfen_generation=$stamp _quillfen_reload=
    _quillfen_load_prompt
    _quillfen_load_colors
    _quillfen_load_title
  fi
}

# --- channel to the app --------------------------------------------------------------

_quillfen_upfd= _quillfen_dnfd= _quillfen_attached=0 _quillfen_serial=0 _quillfen_stale=0 _quillfen_fresh=0
_quillfen_waits=1 _quillfen_answered= _quillfen_inbuf=

_quillfen_channel_open() {
  [[ -n $_quillfen_upfd && ${_quillfen_chan_pid-} == $$ ]] && return 0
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
  [[ -e $dir ]] || command mkdir -m 700 -- "$dir" 2>/dev/null
  # Only a private folder of ours carries the channel.
  [[ -d $dir && ! -L $dir && -O $dir ]] || return 1
  local mode
  mode=$(command stat -c %a -- "$dir" 2>/dev/null) || return 1
  [[ $mode == *00 ]] || return 1
  local up=$dir/$$.up dn=$dir/$$.dn
  command rm -f -- "$up" "$dn" 2>/dev/null
  command mkfifo -m 600 -- "$dn" "$up" 2>/dev/null || return 1
  _quillfen_chan=$dir _quillfen_chan_pid=$$
  # Read-write opens of a FIFO never wait for the other end.
  exec {_quillfen_upfd}<>"$up" {_quillfen_dnfd}<>"$dn" || return 1
  _quillfen_tty=$(command tty 2>/dev/null)
  return 0
}

_quillfen_exit() {
  [[ ${_quillfen_chan_pid-} == $$ && -n ${_quillfen_chan-} ]] || return 0
  command rm -f -- "$_quillfen_chan/$$.up" "$_quillfen_chan/$$.dn" 2>/dev/null
}

# Writes one frame; reserved bytes are dropped from every field. Frames are small and
# written only at a prompt, and nothing is written while earlier ones sit unread, so a
# write never waits for a full pipe.
_quillfen_send() {
  [[ -n $_quillfen_upfd ]] || return 1
  local f out=$'\x1d' sep=
  for f in "$@"; do
    out+=$sep${f//[$'\x1d\x1e\x1f']/}
    sep=$'\x1f'
  done
  printf '%s\x1e' "$out" >&"$_quillfen_upfd"
}

# Whether the app still reads: what the shell wrote at its last prompt must be gone.
_quillfen_reader_alive() {
  [[ -n $_quillfen_upfd ]] || return 1
  if read -r -t 0 -u "$_quillfen_upfd"; then
    if (( ++_quillfen_stale >= 2 )); then
      # Nobody has read for a whole prompt: empty the pipe, wait for a new introduce.
      local junk
      while read -r -t 0 -u "$_quillfen_upfd"; do read -r -t 1 -d $'\x1e' -u "$_quillfen_upfd" junk; done
      _quillfen_attached=0 _quillfen_stale=0
    fi
    return 1
  fi
  _quillfen_stale=0
  return 0
}

_quillfen_hello() {
  _quillfen_send H $$ "${_quillfen_tty-}" bash "$BASH_VERSION" ''
}

_quillfen_frame() {
  case $1 in
    I)
      _quillfen_attached=1 _quillfen_fresh=1 _quillfen_stale=0 _quillfen_waits=1
      _quillfen_hello
      ;;
    T) _quillfen_reload=1 ;;
    V)
      [[ $2 == "$_quillfen_serial" ]] || return 0
      _quillfen_clear_values
      shift 2
      while (( $# >= 2 )); do
        # Keys name shell variables: only plain value names are taken.
        [[ $1 =~ ^[a-z][a-z0-9_]*$ ]] && printf -v "_quillfen_v_$1" '%s' "$2"
        shift 2
      done
      _quillfen_answered=1 _quillfen_waits=1
      ;;
    C) _quillfen_send M "$2" none '' ;;
  esac
}

_quillfen_clear_values() {
  local v
  for v in ${!_quillfen_v_*}; do unset "$v"; done
}

# The fields of the frame whose bytes before the end byte are $1, in _quillfen_fields;
# fails when $1 holds no start byte. The frame opens at the last start byte, so what a
# cut-off writer left before it is dropped. Word splitting takes the bytes apart in
# linear time, where removing patterns like ${1##*x} is quadratic; a non-whitespace
# delimiter ends one field each, so a trailing one keeps an empty last field.
_quillfen_fields_of() {
  local - IFS=$'\x1d' s=$1$'\x1d'
  set -f
  local -a parts=($s)
  (( ${#parts[@]} > 1 )) || return 1
  IFS=$'\x1f' s=${parts[${#parts[@]}-1]}$'\x1f'
  _quillfen_fields=($s)
}

# Reads up to the next end byte, for at most $1 seconds, and handles the frame it ends.
# What was read by then waits for the rest of its frame: bash takes a pipe a byte at a
# time, so a large frame can take several tries.
_quillfen_read_frame() {
  local part=
  if IFS= read -r -t "$1" -d $'\x1e' -u "$_quillfen_dnfd" part; then
    part=$_quillfen_inbuf$part
    _quillfen_inbuf=
    _quillfen_fields_of "$part" && _quillfen_frame "${_quillfen_fields[@]}"
    return 0
  fi
  _quillfen_inbuf+=$part
  (( ${#_quillfen_inbuf} > 1048576 )) && _quillfen_inbuf=
  return 1
}

# Handles every frame the app sent; given a time limit, first waits that long for one.
_quillfen_read_down() {
  [[ -n $_quillfen_dnfd ]] || return 0
  [[ -n ${1-} ]] && _quillfen_read_frame "$1"
  while read -r -t 0 -u "$_quillfen_dnfd"; do
    _quillfen_read_frame 0.1
  done
  return 0
}

# --- prompt hooks --------------------------------------------------------------------

_quillfen_ran=0 _quillfen_t0=0 _quillfen_last_secs=0 _quillfen_nil=

_quillfen_prompt() {
  _quillfen_status=$?
  if (( _quillfen_ran )); then
    _quillfen_last_secs=$(( EPOCHSECONDS - _quillfen_t0 ))
  fi
  # Judged before reading: an introduce read now means the app is there.
  local alive=0
  (( _quillfen_attached )) && _quillfen_reader_alive && alive=1
  _quillfen_fresh=0
  _quillfen_read_down
  _quillfen_check_generation
  if [[ $_quillfen_theme_git == 1 || $_quillfen_theme_status == 1 || $_quillfen_title_on == 1 ]]; then
    local old_root=$_quillfen_git_root
    _quillfen_git_scan
    [[ $old_root == "$_quillfen_git_root" ]] || _quillfen_clear_values
  fi
  [[ -n $_quillfen_prompt_loaded ]] && _quillfen_tool_versions
  if (( _quillfen_attached && (alive || _quillfen_fresh) )); then
    _quillfen_send P "$_quillfen_status" "$PWD"
    if [[ $_quillfen_theme_status == 1 && -n $_quillfen_git_root ]]; then
      _quillfen_send Q $(( ++_quillfen_serial )) "$PWD" git
      # Bash cannot redraw its prompt later, so the answer is awaited briefly; an app
      # that let a question go unanswered is not waited for again until it answers.
      if (( _quillfen_waits )); then
        _quillfen_answered=
        _quillfen_read_down 0.5
        [[ -n $_quillfen_answered ]] || _quillfen_waits=0
      fi
    fi
  fi
  if [[ -n $_quillfen_prompt_loaded ]]; then
    _quillfen_s=()
    _quillfen_theme_build 2>/dev/null && PS1=$_quillfen_p PS2=$_quillfen_c
  fi
  _quillfen_title
  _quillfen_ran=0
}

# --- install (once per shell) ----------------------------------------------------------

if [[ -z ${_quillfen_installed-} ]]; then
  _quillfen_installed=1
  if [[ ${PROMPT_COMMAND@a} == *a* ]]; then
    PROMPT_COMMAND=(_quillfen_prompt "${PROMPT_COMMAND[@]}")
  else
    PROMPT_COMMAND="_quillfen_prompt${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
  fi
  # The start of each command, noted without running anything.
  PS0='${_quillfen_nil:$((_quillfen_t0=EPOCHSECONDS,_quillfen_ran=1,0))}'${PS0-}
  [[ -z $(trap -p EXIT) ]] && trap _quillfen_exit EXIT
  if [[ ${TERM-} != dumb ]] && _quillfen_channel_open; then
    _quillfen_hello
  fi
fi
_quillfen_check_generation
