# Sourced by the scripts that run tests: points HOME, the XDG folders and QUENLO_TEST_TMP at a
# fresh folder (removed when the calling script exits), so no test sees the real home folder.
# $1: the folder name's prefix.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export QUENLO_TEST_TMP="$scratch"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
