#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there: exactly the programs,
# desktop files, icons, man pages, completion and systemd user units (never a development
# tool), the desktop entry and metainfo through their validators, the icon sizes, the man pages
# through man and the completion through bash-completion.
#
#   check_install.sh CMAKE BUILD_DIR APP_ID VERSION GUI(0|1)
set -uo pipefail
cmake=$1 build=$2 appId=$3 version=$4 gui=$5

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$prefix.log"

# Every installed file, and nothing else.
expected=(
  bin/vantrel-cli
  lib/systemd/user/vantrel-track.service
  lib/systemd/user/vantrel-track.timer
  share/bash-completion/completions/vantrel-cli
  share/man/man1/vantrel-cli.1
)
if [[ $gui == 1 ]]; then
  expected+=(
    bin/vantrel
    "share/applications/$appId.desktop"
    "share/metainfo/$appId.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$appId.svg"
    share/man/man1/vantrel.1
  )
  for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$appId.png")
  done
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ "$actual" != "$wanted" ]]; then
  fail "installed files differ from the expected list (< expected, > installed):"
  diff <(echo "$wanted") <(echo "$actual") >&2
fi
for program in bin/vantrel bin/vantrel-cli; do
  [[ $program == bin/vantrel && $gui != 1 ]] && continue
  [[ -x "$prefix/$program" ]] || fail "$program is not executable"
done

if [[ $gui == 1 ]]; then
  desktop="$prefix/share/applications/$appId.desktop"
  metainfo="$prefix/share/metainfo/$appId.metainfo.xml"
  if ! out=$(desktop-file-validate "$desktop" 2>&1) || [[ -n "$out" ]]; then
    fail "desktop-file-validate: $out"
  fi
  grep -qx "Icon=$appId" "$desktop" || fail "the desktop entry names another icon"
  if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate: $out"
  fi
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo lists no release $version"

  # Each PNG is the size its folder says (width and height from the IHDR chunk).
  for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$appId.png"
    [[ -f $png ]] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ "$width $height" == "$size $size" ]] || fail "the ${size}x${size} icon is ${width}x${height}"
  done
fi

# The man pages format without warnings (when man is there to read them).
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [[ -n "$out" ]]; then
      fail "man $(basename "$page"): $out"
    fi
  done
fi

# The completion offers the commands, the options and the --format values.
completion=/usr/share/bash-completion/bash_completion
if [[ -f $completion ]]; then
  complete_words() {
    bash --norc --noprofile -c '
      source "$1"; source "$2"; shift 2
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _vantrel_cli vantrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' complete "$completion" "$prefix/share/bash-completion/completions/vantrel-cli" "$@"
  }
  checks=(
    "vantrel-cli |batch bids categories category history search suggest track "
    "vantrel-cli cat|categories category "
    "vantrel-cli --format |csv json jsonl table tsv xlsx "
    "vantrel-cli search x --format=j|json jsonl "
    "vantrel-cli categories 12 --level |2 3 "
    "vantrel-cli batch --|--bom --cacert --cookies --format --help --history --locate --no-record --output --overview --proxy --quality --timeout "
    "vantrel-cli categories --|--bom --cacert --cookies --format --help --history --level --no-record --output --proxy --timeout "
    "vantrel-cli --|--bom --cacert --cookies --format --help --history --no-record --output --proxy --timeout --version "
    "vantrel-cli history 7 --|--bom --cacert --cookies --format --help --history --keyword --locate --no-record --output --overview --proxy --quality --since --timeout --until "
    "vantrel-cli track list.txt --|--alert --bom --cacert --cookies --format --goods --help --history --no-record --output --proxy --timeout "
    "vantrel-cli bids x --|--bom --cacert --cookies --format --goods --help --history --no-record --output --proxy --quality --timeout "
    "vantrel-cli search x --proxy |http:// none socks5:// system "
  )
  for check in "${checks[@]}"; do
    line=${check%%|*} want=${check#*|}
    read -ra words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    got=$(complete_words "${words[@]}")
    [[ "$got" == "$want" ]] || fail "completing '$line': got '$got', want '$want'"
  done
else
  echo "note: $completion is missing; the completion was not tried"
fi

[[ $failures -eq 0 ]] || exit 1
echo "installed layout checked in a scratch prefix"
