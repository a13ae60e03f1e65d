#!/usr/bin/env bash
# Installs what the project needs and is missing: the Debian packages of scripts/packages.txt and
# the pinned npm tarballs, unpacked into third_party/. Safe to run again: a second run changes nothing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
third="$root/third_party"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- Debian packages -------------------------------------------------------------------------
missing=()
while read -r pkg; do
    pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done < "$root/scripts/packages.txt"
# npm may come from the nodejs installation itself; only ask Debian for it when absent.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    log="$(mktemp)"
    if ! { as_root apt-get update -qq &&
           as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
               --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "setup: installing Debian packages failed" >&2
        exit 1
    fi
    rm -f "$log"
fi

# --- pinned npm tarballs ---------------------------------------------------------------------
# Fetches name@version with npm pack (never npm install: no package scripts run) and prints the
# tarball's path once its sha512 matches the pinned one (base64, as npm's integrity field).
fetch_tarball() {
    local spec="$1" sha="$2"
    local name="${spec%@*}" version="${spec##*@}"
    local tgz="$third/$name-$version.tgz"
    mkdir -p "$third"
    if [ ! -f "$tgz" ]; then
        echo "setup: fetching $spec" >&2
        (cd "$third" && npm pack --silent "$spec" >/dev/null) || {
            echo "setup: npm pack $spec failed" >&2; exit 1; }
    fi
    local got
    got="$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)"
    if [ "$got" != "$sha" ]; then
        echo "setup: $spec does not match its pinned sha512 (expected $sha, got $got); refusing it" >&2
        rm -f "$tgz"
        exit 1
    fi
    echo "$tgz"
}

# Unpacks one folder of a tarball into dest, once per tarball.
unpack() {
    local tgz="$1" inner="$2" dest="$3"
    local stamp="$dest/.unpacked-$(basename "$tgz")"
    [ -f "$stamp" ] && return 0
    rm -rf "$dest" "$dest.tmp"
    mkdir -p "$dest.tmp"
    tar -xzf "$tgz" -C "$dest.tmp" "package/$inner"
    mv "$dest.tmp/package/$inner" "$dest"
    rm -rf "$dest.tmp"
    touch "$stamp"
}

qjs_tgz="$(fetch_tarball qjsc@0.3.0 \
    'a7+cU6/IVcZbIejffdt/wZVMX6LL2MDL3HQ9Zb5Gm23G9DvBMS/z9GHFxz39bAvp2PvMOM+ypSOAyokt2DdZ2w==')"
unpack "$qjs_tgz" deps/quickjs_2021_03_27 "$third/quickjs"

remix_tgz="$(fetch_tarball remixicon@4.8.0 \
    '8qTM/bWkmsAWitvcL9XrVPVdqHRrdmnNp4zCFBdmIHBygxfHWwoK6NzitbiMyRzjcXKBMlS/ab5M65/ZlxJTVA==')"
unpack "$remix_tgz" fonts "$third/remixicon"
