# Quillfen zsh integration (placeholder until the full script lands).
typeset -g _quillfen_dir=${${(%):-%x}:A:h}
[[ -d $_quillfen_dir/bin && ${path[(Ie)$_quillfen_dir/bin]} -eq 0 ]] && path=("$_quillfen_dir/bin" $path)
