#!/usr/bin/env bash
# Checks the Debian package of the release build: installs it into a throwaway root (dpkg -x)
# and looks at what a desktop would use: the program and the libraries it links against, the
# desktop entry and the icon.
#
#   e2e/package/package.test.sh <package.deb>
set -uo pipefail

deb=${1:?usage: $0 <package.deb>}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
ok() { echo "ok - $1"; }
fail() { echo "FAIL - $1${2:+: $2}"; failures=$((failures + 1)); }
check() { if eval "$2"; then ok "$1"; else fail "$1" "${3:-}"; fi; }

field() { dpkg-deb -f "$deb" "$1"; }
# Package names of a Depends field, without versions or alternatives' bars.
depends_names() { tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^[[:space:]]+|[[:space:]]+$//g' | grep -v '^$' | sort -u; }

app_id=com.halvik.velumo-dashboard
check "package name and version" '[[ "$(field Package) $(field Version)" == "velumo-dashboard 0.1.0" ]]'
check "built for this machine's architecture" '[[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]]'
depends=$(field Depends | depends_names)
check "declares its run-time dependencies" '[[ -n "$depends" ]]'
check "no development package among them" '! grep -q -- "-dev$" <<<"$depends"' "$depends"

dpkg -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort)
expected=$(printf '%s\n' ./usr/bin/velumo-dashboard "./usr/share/applications/$app_id.desktop" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  $(for s in 16 24 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png"; done) | sort)
check "exactly the program, its desktop entry and its icons" '[[ "$files" == "$expected" ]]' "$files"

# The program links only against what the package declares.
exe="$root/usr/bin/velumo-dashboard"
check "the program is executable" '[[ -x "$exe" ]]'
check "every library resolves" '! ldd "$exe" | grep -q "not found"' "$(ldd "$exe" | grep 'not found')"
for lib in $(readelf -d "$exe" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
  path=$(ldd "$exe" | awk -v l="$lib" '$1 == l { print $3 }')
  owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null | cut -d: -f1 | head -n1)
  [[ -z "$owner" ]] && owner=$(dpkg -S "$path" 2>/dev/null | cut -d: -f1 | head -n1)
  check "$lib comes from a declared package ($owner)" 'grep -qx -- "$owner" <<<"$depends"'
done
# What dpkg-shlibdeps derives from the program is what the package declares.
mkdir -p "$root/debian" && touch "$root/debian/control"
derived=$(cd "$root" && dpkg-shlibdeps -O usr/bin/velumo-dashboard 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p' | depends_names)
check "Depends is what dpkg-shlibdeps derives" '[[ "$derived" == "$depends" ]]' "$derived"

# The desktop entry and the icon it names.
entry="$root/usr/share/applications/$app_id.desktop"
check "desktop entry passes desktop-file-validate" 'desktop-file-validate "$entry"' "$(desktop-file-validate "$entry")"
value() { sed -n "s/^$1=//p" "$entry"; }
check "entry starts the program by name" '[[ "$(value Exec)" == velumo-dashboard && "$(value Type)" == Application ]]'
check "entry is named Velumo Dashboard" '[[ "$(value Name)" == "Velumo Dashboard" ]]'
check "entry names the packaged icon" '[[ "$(value Icon)" == "$app_id" ]]'
for s in 16 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png"
  check "icon ${s}x${s} is a PNG of that size" '[[ "$(identify -format "%m %wx%h" "$icon" 2>/dev/null)" == "PNG ${s}x${s}" ]]'
done

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
