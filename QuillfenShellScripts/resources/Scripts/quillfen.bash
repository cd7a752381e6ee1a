# Quillfen bash integration (placeholder until the full script lands).
_quillfen_dir=$(dirname -- "${BASH_SOURCE[0]}")
case ":$PATH:" in *":$_quillfen_dir/bin:"*) ;; *) [ -d "$_quillfen_dir/bin" ] && PATH="$_quillfen_dir/bin:$PATH" ;; esac
