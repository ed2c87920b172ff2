#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and moves the result elsewhere, then checks that
# it holds what it should and nothing else, works on its own, names no path of the build tree,
# and that its man page and completion cover every command and option the program's help lists.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR APP_BUILT(ON|OFF)
set -euo pipefail
cmake=$1 build=$2 source=$3 app=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/stage" >/dev/null
# Moved, so that the programs can find their library only relative to their own folder.
mv "$tmp/stage" "$tmp/moved"
p=$tmp/moved

expected=(bin/blockbench-cli lib/blockbench/libquicklz150_64_1.so share/man/man1/blockbench-cli.1.gz
          share/bash-completion/completions/blockbench-cli share/doc/blockbench/copyright
          share/doc/blockbench/changelog.gz)
if [[ $app == ON ]]; then
  expected+=(bin/blockbench share/applications/blockbench.desktop
             share/icons/hicolor/scalable/apps/blockbench.svg share/man/man1/blockbench.1.gz)
fi
for f in "${expected[@]}"; do [[ -f $p/$f ]] || fail "not installed: $f"; done
installed=$(find "$p" -type f -o -type l | sed "s|^$p/||" | sort)
[[ $(wc -l <<<"$installed") -eq ${#expected[@]} ]] || fail "installed files other than expected:"$'\n'"$installed"

for dir in "$build" "$(cd "$build" && pwd -P)"; do
  if grep -rlF "$dir" "$p"; then fail "the files above name the build tree ($dir)"; fi
done
# DT_RPATH, not DT_RUNPATH: it must also hold for a dlopen made through a sanitizer's interceptor.
for exe in "$p"/bin/*; do
  readelf -d "$exe" | grep -q '(RPATH).*\[\$ORIGIN/' || fail "$exe: no DT_RPATH relative to \$ORIGIN"
done

cp "$source/samples/medium.json" "$tmp/medium.json"
out=$(cd "$tmp" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld" "$p/bin/blockbench-cli" run -n 2 QuickLZ medium.json) ||
  fail "installed blockbench-cli run failed: $out"
grep -q '^QuickLZ size: ' <<<"$out" || fail "no size line: $out"
cmp -s "$tmp/medium.json" "$tmp/medium.quicklz.json" || fail "restored file differs from the source"
grep -qF "calling init: $p/bin/../lib/blockbench/libquicklz150_64_1.so" "$tmp"/ld.* ||
  fail "QuickLZ library not loaded from the installed tree: $(grep -h 'init:.*quicklz' "$tmp"/ld.* || true)"

# Completion: a codec after run's options, in any case, and the last name of a --codecs list.
completion=$p/share/bash-completion/completions/blockbench-cli
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _blockbench_cli; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
[[ $(complete_words blockbench-cli run -n 5 syn) == SynLZ ]] || fail "run -n 5 syn does not complete to SynLZ"
[[ $(complete_words blockbench-cli compare --codecs lz4,q) == lz4,QuickLZ ]] ||
  fail "compare --codecs lz4,q does not complete to lz4,QuickLZ"
# compare's names are the catalogue's as the program lists them, and all; the names the completion
# falls back on when it cannot ask the program are the same.
[[ $(complete_words "$p/bin/blockbench-cli" compare --codecs zstd:1,BRO) == zstd:1,brotli ]] ||
  fail "compare --codecs zstd:1,BRO does not complete to zstd:1,brotli"
[[ $(complete_words "$p/bin/blockbench-cli" compare --codecs a) == all ]] || fail "compare --codecs a does not give all"
asked=$(complete_words "$p/bin/blockbench-cli" compare --codecs '')
[[ $asked == *" xz "* && $asked == *" memcpy all" ]] || fail "compare --codecs offers: $asked"
[[ $(complete_words "$tmp/no-such-program" compare --codecs '') == "$asked" ]] ||
  fail "the completion's own names differ from list's: $(complete_words "$tmp/no-such-program" compare --codecs '')"

# The man pages are installed gzipped, as Debian wants them.
for page in "$p"/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1) || fail "groff failed on $page: $warnings"
  [[ -z $warnings ]] || fail "$page: man page warnings: $warnings"
done
man=$tmp/blockbench-cli.1
zcat "$p/share/man/man1/blockbench-cli.1.gz" >"$man"
# Every command and long option that --help lists has an entry of its own in the man page and is
# offered by the completion.
entries=$(awk 'previous ~ /^\.T[PQ]/ { print } { previous = $0 }' "$man")
help=$("$p/bin/blockbench-cli" --help)
words=$( (grep -oE '^  blockbench-cli [a-z]+' <<<"$help" | cut -d' ' -f4; grep -oE -- '--[a-z][a-z-]*' <<<"$help") | sort -u)
[[ -n $words ]] || fail "no commands found in --help"
offered=" $(complete_words blockbench-cli '') $(complete_words blockbench-cli compare --) $(complete_words blockbench-cli choose --) $(complete_words blockbench-cli report --) "
for w in $words; do
  grep -qwF -- "${w//-/\\-}" <<<"$entries" || fail "the man page has no entry for $w"
  [[ $offered == *" $w "* ]] || fail "the completion does not offer $w"
done

if [[ $app == ON ]]; then
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$p/share/applications/blockbench.desktop" 2>&1) || fail "desktop entry: $out"
    [[ -z $out ]] || fail "desktop entry: $out"
  else
    echo "desktop-file-validate not installed: desktop entry not checked"
  fi
fi
echo "installed tree checked"
